#pragma once

#include "processor/ProcessorLog.h"

#include <string>
#include <string_view>

namespace quillet
{
/** The log entries of one audio block, gathered by the audio thread and written
    with one write at each Flush: the block flushes before a transfer (so the file
    holds everything up to "curl_easy_perform START" while the request is on its
    way) and once at its end. Each entry is stamped when it is added, so the file
    reads as if it had been written entry by entry: the same lines, in the same
    order, with the same times.

    Threads: the audio thread only. Adding allocates only when the buffer has to
    grow past the longest block so far; Flush allocates nothing. */
class BlockLog
{
public:
    explicit BlockLog (ProcessorLog& log) : m_log (log) { m_entries.reserve (kInitialCapacity); }

    /** Adds the entry prefix + text, stamped now. */
    void Add (std::string_view prefix, std::string_view text = {}) { m_log.AppendEntry (m_entries, prefix, text); }

    /** Adds the entry prefix + the number in decimal, stamped now. */
    void Add (std::string_view prefix, long long number);

    /** Writes what was added since the last Flush with one write, if anything. */
    void Flush();

private:
    static constexpr std::size_t kInitialCapacity = 16 * 1024;

    ProcessorLog& m_log;
    std::string m_entries; // keeps its capacity between blocks
};
} // namespace quillet
