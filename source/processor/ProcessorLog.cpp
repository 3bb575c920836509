#include "processor/ProcessorLog.h"

#include "config/ServiceUrl.h"
#include "platform/LogFile.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace quillet
{
namespace
{
std::int64_t WallClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (system_clock::now().time_since_epoch()).count();
}

// True for well-formed UTF-8 without NUL characters (no overlong forms, no
// surrogates, nothing above U+10FFFF): text that juce::String would hand back
// byte for byte. Runs of ASCII, most of what is logged, are checked eight bytes
// at a time.
bool IsWellFormedUtf8 (std::string_view text)
{
    constexpr std::uint64_t ones = 0x0101010101010101u, highBits = 0x8080808080808080u;
    const auto size = text.size();

    for (std::size_t i = 0; i < size;)
    {
        if (size - i >= sizeof (std::uint64_t))
        {
            std::uint64_t word;
            std::memcpy (&word, text.data() + i, sizeof (word));

            // No byte at 0x80 or above, and none that is NUL.
            if ((word & highBits) == 0 && ((word - ones) & ~word & highBits) == 0)
            {
                i += sizeof (word);
                continue;
            }
        }

        const auto lead = (unsigned char) text[i];

        if (lead >= 0x01 && lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t length = 0;
        std::uint32_t codePoint = 0;

        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2, codePoint = lead & 0x1fu;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 3, codePoint = lead & 0x0fu;
        else if (lead >= 0xf0 && lead <= 0xf4)
            length = 4, codePoint = lead & 0x07u;
        else
            return false; // NUL, a continuation byte, an overlong or out-of-range lead

        if (size - i < length)
            return false;

        for (std::size_t k = 1; k < length; ++k)
        {
            const auto next = (unsigned char) text[i + k];

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if ((length == 3 && codePoint < 0x800) || (length == 4 && (codePoint < 0x10000 || codePoint > 0x10ffff))
            || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += length;
    }

    return true;
}

// Appends the text as the log file holds it: UTF-8 read by juce::String, which
// ends it at a NUL and rewrites malformed sequences. Well-formed text (nearly all
// of it) is copied as it is, without the detour.
void AppendLogText (std::string& out, std::string_view text)
{
    if (IsWellFormedUtf8 (text))
        out.append (text);
    else
        out += FromUtf8 (text).toStdString();
}
} // namespace

ProcessorLog::ProcessorLog() = default;
ProcessorLog::~ProcessorLog() = default;

namespace
{
constexpr const char* kFolderName = "Marrowick";
constexpr const char* kFileRoot = "Quillet";
constexpr const char* kFileSuffix = ".txt";

LogFile* CreateLogFile()
{
    return LogFile::CreateDateStamped (kFolderName, kFileRoot, kFileSuffix, "Welcome to Quillet");
}
} // namespace

void ProcessorLog::Open()
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    m_file.reset (CreateLogFile());
    m_startMs = WallClockMs();
    m_bytes = 0;
    m_failedWrites = 0;
}

void ProcessorLog::SetMaxFileBytes (std::uint64_t maxFileBytes)
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    m_maxFileBytes = maxFileBytes;
}

void ProcessorLog::SetKeepFiles (int keepFiles)
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    m_keepFiles = keepFiles;
}

bool ProcessorLog::IsWritable() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_file != nullptr && m_file->IsWritable() && m_failedWrites == 0;
}

std::uint64_t ProcessorLog::FailedWrites() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_failedWrites;
}

void ProcessorLog::Write (std::string_view message)
{
    std::string entry;
    AppendEntry (entry, message);
    WriteEntries (entry);
}

void ProcessorLog::AppendEntry (std::string& entries, std::string_view prefix, std::string_view text) const
{
    char stamp[24];
    const auto end = std::to_chars (stamp, stamp + sizeof (stamp), WallClockMs() - m_startMs).ptr;
    entries.append (stamp, end);
    entries += ' ';

    // The two parts are one message: a NUL in the prefix ends the text as well.
    if (prefix.find ('\0') != std::string_view::npos || text.empty())
    {
        AppendLogText (entries, prefix);
    }
    else if (IsWellFormedUtf8 (prefix) && IsWellFormedUtf8 (text))
    {
        entries.append (prefix);
        entries.append (text);
    }
    else
    {
        std::string message (prefix);
        message.append (text);
        AppendLogText (entries, message);
    }

    entries += "\r\n";
}

void ProcessorLog::WriteEntries (std::string_view entries)
{
    const std::lock_guard<std::mutex> lock (m_mutex);

    if (m_file == nullptr || entries.empty())
        return;

    if (m_file->WriteEntries (entries.data(), entries.size()))
        m_bytes += entries.size();
    else
        ++m_failedWrites;
}

void ProcessorLog::RotateIfFull()
{
    int keepFiles = 0;

    {
        const std::lock_guard<std::mutex> lock (m_mutex);

        if (m_file == nullptr || m_bytes <= m_maxFileBytes)
            return;

        keepFiles = m_keepFiles;
    }

    // The new file is made, and the old one closed, outside the lock: the posting
    // thread only ever waits for a pointer swap.
    std::unique_ptr<LogFile> next (CreateLogFile());

    {
        const std::lock_guard<std::mutex> lock (m_mutex);
        std::swap (m_file, next);
        m_bytes = 0;
        m_failedWrites = 0;
    }

    next.reset();
    DeleteOldFiles (keepFiles);
}

void ProcessorLog::DeleteOldFiles (int keepFiles)
{
    const auto current = GetFile();
    const auto files = LogFile::FindLogFiles (current.getParentDirectory(), kFileRoot, kFileSuffix);

    // Newest first; the file in use is always kept.
    int kept = current.existsAsFile() ? 1 : 0;

    for (int i = files.size(); --i >= 0;)
    {
        if (files[i] == current)
            continue;

        if (kept < keepFiles)
            ++kept;
        else
            files[i].deleteFile();
    }
}

void ProcessorLog::WriteUrl (std::string_view prefix, const std::string& url)
{
    std::string text (prefix);
    text += MaskUrlPassword (url);
    Write (text);
}

juce::File ProcessorLog::GetFile() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_file != nullptr ? m_file->getLogFile() : juce::File();
}
} // namespace quillet
