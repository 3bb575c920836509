/*
 * Builds the processor for the window app and turns any exception its constructor throws into a
 * warning box, so callers only need to test for null. The one-argument overload supplies the
 * platform's default device-config path and forwards to the two-argument one, which does the work.
 */
#include "app/ProcessorFactory.h"

#include "app/WindowReporter.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/Utf8.h"
#include "processor/QuilletAudioProcessor.h"

#include <exception>
#include <string>

namespace quillet
{
juce::AudioProcessor* CreateProcessorOrShowError (std::function<void()> onErrorBoxClosed)
{
    return CreateProcessorOrShowError (platform::GetDefaultDeviceConfigFilePath(), std::move (onErrorBoxClosed));
}

juce::AudioProcessor* CreateProcessorOrShowError (const std::string& deviceConfigFilePath, std::function<void()> onErrorBoxClosed)
{
    juce::String message;

    try
    {
        return new QuilletAudioProcessor (deviceConfigFilePath, WindowReporter::Get());
    }
    catch (const std::exception& e)
    {
        message = FromUtf8 (e.what());
    }
    catch (const std::string& text)
    {
        message = FromUtf8 (text);
    }
    catch (...)
    {
        // Anything else thrown carries no text, so the box title doubles as its message.
        message = "Unhandled Exception";
    }

    ShowAsyncMessageBox (juce::MessageBoxIconType::WarningIcon, "Unhandled Exception", message,
                         std::move (onErrorBoxClosed));
    return nullptr;
}
} // namespace quillet
