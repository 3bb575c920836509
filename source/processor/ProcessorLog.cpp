#include "processor/ProcessorLog.h"

#include "config/ServiceUrl.h"
#include "platform/LogFile.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <chrono>

namespace quillet
{
namespace
{
std::int64_t WallClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (system_clock::now().time_since_epoch()).count();
}
} // namespace

ProcessorLog::ProcessorLog() = default;
ProcessorLog::~ProcessorLog() = default;

namespace
{
LogFile* CreateLogFile()
{
    return LogFile::CreateDateStamped ("Marrowick", "Quillet", ".txt", "Welcome to Quillet");
}
} // namespace

void ProcessorLog::Open()
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    m_file.reset (CreateLogFile());
    m_startMs = WallClockMs();
    m_bytes = 0;
}

void ProcessorLog::SetMaxFileBytes (std::uint64_t maxFileBytes)
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    m_maxFileBytes = maxFileBytes;
}

bool ProcessorLog::IsWritable() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_file != nullptr && m_file->IsWritable();
}

void ProcessorLog::Write (std::string_view message)
{
    auto text = std::to_string (WallClockMs() - m_startMs);
    text += ' ';
    text += message;

    const std::lock_guard<std::mutex> lock (m_mutex);

    if (m_file == nullptr)
        return;

    m_file->logMessage (FromUtf8 (text));
    m_bytes += text.size() + 2;

    // A full file is closed and the log goes on in a new one: the lines and their
    // times stay as they are.
    if (m_bytes > m_maxFileBytes)
    {
        m_file.reset (CreateLogFile());
        m_bytes = 0;
    }
}

void ProcessorLog::DeleteOldFiles (int keepFiles)
{
    const auto current = GetFile();
    auto files = current.getParentDirectory().findChildFiles (juce::File::findFiles, false, "Quillet*.txt");

    // Newest first; the file in use is never deleted.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) { return a.getLastModificationTime() > b.getLastModificationTime(); });

    int kept = current.existsAsFile() ? 1 : 0;

    for (const auto& file : files)
    {
        if (file == current)
            continue;

        if (kept < keepFiles)
            ++kept;
        else
            file.deleteFile();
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
