#include "processor/ProcessorLog.h"

#include "config/ServiceUrl.h"
#include "platform/LogFile.h"
#include "platform/Utf8.h"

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

void ProcessorLog::Open()
{
    m_file.reset (LogFile::CreateDateStamped ("Marrowick", "Quillet", ".txt", "Welcome to Quillet"));
    m_startMs = WallClockMs();
}

void ProcessorLog::Write (std::string_view message)
{
    if (m_file == nullptr)
        return;

    auto text = std::to_string (WallClockMs() - m_startMs);
    text += ' ';
    text += message;

    m_file->logMessage (FromUtf8 (text));
}

void ProcessorLog::WriteUrl (std::string_view prefix, const std::string& url)
{
    std::string text (prefix);
    text += MaskUrlPassword (url);
    Write (text);
}

juce::File ProcessorLog::GetFile() const
{
    return m_file != nullptr ? m_file->getLogFile() : juce::File();
}
} // namespace quillet
