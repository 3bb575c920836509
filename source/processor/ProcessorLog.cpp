#include "processor/QuilletAudioProcessor.h"

#include "platform/Platform.h"
#include "processor/LogFile.h"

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

void QuilletAudioProcessor::InitialiseLog()
{
    m_logger.reset (LogFile::CreateDateStamped ("Marrowick", "Quillet", ".txt", "Welcome to Quillet"));
    m_logStartMs = WallClockMs();

    Log ("Project Version: " + std::to_string (kProjectVersion));
    Log ("userApplicationDataDirectory: " + platform::GetUserApplicationDataFolder());
    Log ("userDocumentsDirectory: " + m_userDocumentsDirectory);
    Log ("deviceConfigFilePath: " + m_deviceConfigFilePath);
    Log ("commandFilePath: " + m_commandFilePath);
    Log ("Log Initialised... ");
}

void QuilletAudioProcessor::Log (std::string message)
{
    if (m_logger == nullptr)
        return;

    auto text = std::to_string (WallClockMs() - m_logStartMs);
    text += ' ';
    text += message;

    m_logger->logMessage (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

void QuilletAudioProcessor::Log (const juce::String& message)
{
    Log (message.toStdString());
}

juce::File QuilletAudioProcessor::GetLogFile() const
{
    return m_logger != nullptr ? m_logger->getLogFile() : juce::File();
}
} // namespace quillet
