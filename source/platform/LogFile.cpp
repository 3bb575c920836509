#include "platform/LogFile.h"

#include <algorithm>

namespace quillet
{
namespace
{
constexpr int kStampLength = 19; // %Y-%m-%d_%H-%M-%S

// The time stamp and the number of a log file's name ("(n)" after the stamp; 1
// without one), or false for a name CreateDateStamped does not make.
bool ReadLogFileName (const juce::String& name, const juce::String& root, const juce::String& suffix, juce::String& stamp, int& number)
{
    if (! name.startsWith (root) || ! name.endsWith (suffix) || name.length() < root.length() + kStampLength + suffix.length())
        return false;

    stamp = name.substring (root.length(), root.length() + kStampLength);
    const auto rest = name.substring (root.length() + kStampLength, name.length() - suffix.length());

    // Digits and separators exactly where the format puts them.
    for (int i = 0; i < kStampLength; ++i)
    {
        const auto c = stamp[i];
        const bool separator = i == 4 || i == 7 || i == 13 || i == 16 ? c == '-' : i == 10 ? c == '_'
                                                                                           : juce::CharacterFunctions::isDigit (c);

        if (! separator)
            return false;
    }

    if (rest.isEmpty())
    {
        number = 1;
        return true;
    }

    const auto digits = rest.substring (1, rest.length() - 1);

    if (! rest.startsWithChar ('(') || ! rest.endsWithChar (')') || digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return false;

    number = digits.getIntValue();
    return number >= 2;
}
} // namespace

LogFile::LogFile (const juce::File& file, const juce::String& welcomeMessage)
    : juce::FileLogger (file, welcomeMessage, 0),
      m_stream (file, 0) // unbuffered: every entry goes to the file as one write, no fsync
{
}

juce::Array<juce::File> LogFile::FindLogFiles (const juce::File& folder, const juce::String& fileNameRoot, const juce::String& fileNameSuffix)
{
    struct Entry
    {
        juce::File file;
        juce::String stamp;
        int number;
    };

    std::vector<Entry> entries;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, fileNameRoot + "*" + fileNameSuffix))
    {
        Entry entry { file, {}, 0 };

        if (ReadLogFileName (file.getFileName(), fileNameRoot, fileNameSuffix, entry.stamp, entry.number))
            entries.push_back (entry);
    }

    // The stamp's fields run from the year down to the second: text order is time order.
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.number < b.number;
    });

    juce::Array<juce::File> files;

    for (const auto& entry : entries)
        files.add (entry.file);

    return files;
}

LogFile* LogFile::CreateDateStamped (const juce::String& subFolderName, const juce::String& fileNameRoot,
                                     const juce::String& fileNameSuffix, const juce::String& welcomeMessage)
{
    const auto folder = getSystemLogFileFolder().getChildFile (subFolderName);
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M-%S");

    // Above every number this second already has, so that the newest sorts last
    // even when an older file of the second has been deleted.
    int number = 0;

    for (const auto& file : FindLogFiles (folder, fileNameRoot, fileNameSuffix))
    {
        juce::String fileStamp;
        int fileNumber = 0;

        if (ReadLogFileName (file.getFileName(), fileNameRoot, fileNameSuffix, fileStamp, fileNumber) && fileStamp == stamp)
            number = std::max (number, fileNumber);
    }

    auto file = folder.getChildFile (fileNameRoot + stamp + (number == 0 ? juce::String() : "(" + juce::String (number + 1) + ")") + fileNameSuffix);

    // Another process may have taken the name meanwhile.
    while (file.exists())
        file = folder.getChildFile (fileNameRoot + stamp + "(" + juce::String (++number + 1) + ")" + fileNameSuffix);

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

bool LogFile::WriteEntries (const char* data, std::size_t size)
{
    const juce::ScopedLock lock (m_lock);

    if (! m_stream.openedOk())
        return false;

    return size == 0 || m_stream.write (data, size);
}
} // namespace quillet
