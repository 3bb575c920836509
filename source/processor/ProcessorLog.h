#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillet
{
class LogFile;

/** The processor's log: a date-stamped file in <application data>/Marrowick, each
    entry prefixed with the milliseconds since the file was opened, and the one
    place that masks secrets before they are written.

    Threads: Open on the message thread before any other thread writes; Write from
    any thread (the file serialises entries with its own lock). Writing allocates
    and makes one system call. */
class ProcessorLog
{
public:
    ProcessorLog();
    ~ProcessorLog();

    /** Opens a new file that begins with the logger's banner and notes the start time. */
    void Open();

    /** Appends "<ms since Open> <message>". Does nothing before Open. */
    void Write (std::string_view message);

    /** Writes the prefix and the URL with the password of its user information
        masked: a service URL's password never reaches the log. */
    void WriteUrl (std::string_view prefix, const std::string& url);

    /** The file written to; empty before Open. */
    juce::File GetFile() const;

private:
    std::unique_ptr<LogFile> m_file;
    std::int64_t m_startMs = 0; // written by Open before any other thread writes

    JUCE_DECLARE_NON_COPYABLE (ProcessorLog)
};
} // namespace quillet
