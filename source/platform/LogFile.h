#pragma once

#include <juce_core/juce_core.h>

namespace quillet
{
/** The log file: a juce::FileLogger whose file stays open between entries.
    Each entry reaches the operating system in one write before logMessage returns,
    so the file is complete up to the last entry at any moment (also if the process
    dies), without the cost of opening and closing the file for every line: the
    audio thread logs too.

    Any thread; entries are serialised by the logger's own lock. */
class LogFile : public juce::FileLogger
{
public:
    LogFile (const juce::File& file, const juce::String& welcomeMessage);

    /** A new file "<root><local start time %Y-%m-%d_%H-%M-%S><suffix>" in the folder
        subFolderName of the system's log folder (the application-data folder on
        Linux and Windows); a file made in a second that already has one is
        "<root><time>(<n>)<suffix>", n above every number of that second, so the
        newest file always sorts last (see FindLogFiles). Begins with the logger's
        banner holding the welcome message and the start time. Message thread. */
    static LogFile* CreateDateStamped (const juce::String& subFolderName, const juce::String& fileNameRoot,
                                       const juce::String& fileNameSuffix, const juce::String& welcomeMessage);

    /** The files of the folder whose whole name is one CreateDateStamped makes for
        the root and suffix, oldest first: by their time, then by their number (none
        before (2)). Any other file, however it is named, is not listed. */
    static juce::Array<juce::File> FindLogFiles (const juce::File& folder, const juce::String& fileNameRoot,
                                                 const juce::String& fileNameSuffix);

    /** Appends the message and a line end with one write. */
    void logMessage (const juce::String& message) override;

    /** Appends the bytes as they are (whole entries, line ends included) with one
        write. False when the write failed (a full disk, say) or the file is not
        open. Allocates nothing. */
    bool WriteEntries (const char* data, std::size_t size);

    /** False when the file could not be opened for writing (its folder is a file,
        no rights, no space) or a write to it has failed: entries then go nowhere. */
    bool IsWritable() const { return m_stream.openedOk(); }

private:
    juce::CriticalSection m_lock;
    juce::FileOutputStream m_stream;
};
} // namespace quillet
