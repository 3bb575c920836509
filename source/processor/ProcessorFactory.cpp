/*
 * Builds the plug-in's processor from a device config file. When the constructor throws, it shows
 * the exception's text in an asynchronous warning box and returns null. The one-argument overload
 * uses the default config path.
 */
#include "processor/ProcessorFactory.h"

#include "processor/MessageBox.h"
#include "processor/QuilletAudioProcessor.h"

#include <exception>
#include <string>

namespace quillet
{
juce::AudioProcessor* CreateProcessorOrShowError (std::function<void()> onErrorBoxClosed)
{
    return CreateProcessorOrShowError (QuilletAudioProcessor::GetDefaultDeviceConfigFilePath(), std::move (onErrorBoxClosed));
}

juce::AudioProcessor* CreateProcessorOrShowError (const std::string& deviceConfigFilePath, std::function<void()> onErrorBoxClosed)
{
    juce::String message;

    try
    {
        return new QuilletAudioProcessor (deviceConfigFilePath);
    }
    catch (const std::exception& e)
    {
        message = juce::String::fromUTF8 (e.what());
    }
    catch (const std::string& text)
    {
        // A thrown std::string is read as UTF-8 with its length given, so text after a NUL byte is
        // kept.
        message = juce::String::fromUTF8 (text.data(), (int) text.size());
    }
    catch (...)
    {
        // Exceptions of any other type carry no text, so the box repeats its title.
        message = "Unhandled Exception";
    }

    ShowAsyncMessageBox (juce::MessageBoxIconType::WarningIcon, "Unhandled Exception", message,
                         std::move (onErrorBoxClosed));
    // Null tells the caller that no processor exists.
    return nullptr;
}
} // namespace quillet
