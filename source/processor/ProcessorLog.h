#pragma once

#include "config/DeviceSettings.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace quillet
{
class LogFile;

/** The processor's log: a date-stamped file in <application data>/Marrowick, each
    entry prefixed with the milliseconds since the file was opened and ended with
    CR LF (juce::FileLogger's line end, on every platform), and the one place that
    masks secrets before they are written.

    Threads: Open, RotateIfFull and DeleteOldFiles on the message thread (Open
    before any other thread writes); Write and WriteEntries from any thread (one
    mutex serialises the writes and the swap to a new file). Each write is one
    system call; a new file is made and old ones deleted on the message thread
    only, never under the mutex. */
class ProcessorLog
{
public:
    ProcessorLog();
    ~ProcessorLog();

    /** Opens a new file that begins with the logger's banner and notes the start time. */
    void Open();

    /** When the file has grown past maxFileBytes, RotateIfFull goes on in a new
        date-stamped file. Any thread. */
    void SetMaxFileBytes (std::uint64_t maxFileBytes);

    /** How many log files RotateIfFull keeps (the one in use among them). Any thread. */
    void SetKeepFiles (int keepFiles);

    /** When the file has grown past the bound, makes a new date-stamped file, swaps
        it in (the lines and their times go on as they were) and keeps only the
        newest log files. The processor's timer calls it, so a file grows at most
        one tick's lines past the bound. Message thread. */
    void RotateIfFull();

    /** Keeps the newest keepFiles log files of the folder (the one in use among
        them, whatever its age) and deletes the others. Only files whose whole name
        is one this log makes are counted or deleted; newest is by the time and the
        number in the name. Message thread. */
    void DeleteOldFiles (int keepFiles);

    static constexpr int kDefaultMaxMegabytes = kDefaultLogMaxMegabytes;
    static constexpr int kDefaultKeepFiles = kDefaultLogKeepFiles;

    /** False when the file could not be created or opened, or a write to it failed
        (a full disk): what follows is not logged. */
    bool IsWritable() const;

    /** The number of writes that failed since the file in use was opened. */
    std::uint64_t FailedWrites() const;

    /** Appends "<ms since Open> <message>". Does nothing before Open. Allocates. */
    void Write (std::string_view message);

    /** Writes the prefix and the URL with the password of its user information
        masked: a service URL's password never reaches the log. */
    void WriteUrl (std::string_view prefix, const std::string& url);

    /** Appends to entries the bytes Write would put in the file for the message
        prefix + text, stamped now: the elapsed milliseconds, a space, the text as
        UTF-8 up to a NUL character, CR LF. For gathering entries and writing them
        later with WriteEntries, in one write, with the times they had when they
        happened. Any thread; allocates only when entries has to grow (and for text
        that is not well-formed UTF-8, which goes through juce::String as Write's did). */
    void AppendEntry (std::string& entries, std::string_view prefix, std::string_view text = {}) const;

    /** Writes entries made by AppendEntry, as they are, with one write; a write
        that fails is counted (see FailedWrites). Any thread; allocates nothing. */
    void WriteEntries (std::string_view entries);

    /** The file written to; empty before Open. */
    juce::File GetFile() const;

private:
    mutable std::mutex m_mutex; // guards the file, the byte count and the limit
    std::unique_ptr<LogFile> m_file;
    std::int64_t m_startMs = 0; // written by Open before any other thread writes
    std::uint64_t m_bytes = 0;
    std::uint64_t m_maxFileBytes = (std::uint64_t) kDefaultMaxMegabytes * 1024 * 1024;
    int m_keepFiles = kDefaultKeepFiles;
    std::uint64_t m_failedWrites = 0;

    JUCE_DECLARE_NON_COPYABLE (ProcessorLog)
};
} // namespace quillet
