#include "platform/LogFile.h"

namespace quillet
{
LogFile::LogFile (const juce::File& file, const juce::String& welcomeMessage)
    : juce::FileLogger (file, welcomeMessage, 0),
      m_stream (file, 0) // unbuffered: every entry goes to the file as one write, no fsync
{
}

LogFile* LogFile::CreateDateStamped (const juce::String& subFolderName, const juce::String& fileNameRoot,
                                     const juce::String& fileNameSuffix, const juce::String& welcomeMessage)
{
    const auto file = getSystemLogFileFolder()
                          .getChildFile (subFolderName)
                          .getChildFile (fileNameRoot + juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M-%S"))
                          .withFileExtension (fileNameSuffix)
                          .getNonexistentSibling();

    return new LogFile (file, welcomeMessage);
}

void LogFile::logMessage (const juce::String& message)
{
    const juce::ScopedLock lock (m_lock);

    if (! m_stream.openedOk())
        return;

    const auto entry = message + juce::newLine;
    const auto utf8 = entry.toUTF8();
    m_stream.write (utf8.getAddress(), utf8.sizeInBytes() - 1);
}

void LogFile::WriteEntries (const char* data, std::size_t size)
{
    const juce::ScopedLock lock (m_lock);

    if (m_stream.openedOk() && size > 0)
        m_stream.write (data, size);
}
} // namespace quillet
