#include "platform/MessageBox.h"

#include <iostream>

namespace quillet
{
namespace
{
bool g_boxesToStandardError = false; // message thread only
} // namespace

void SendMessageBoxesToStandardError()
{
    g_boxesToStandardError = true;
}

bool IsDisplayAvailable()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

void ShowAsyncMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                          const juce::String& message, std::function<void()> onClosed)
{
    if (g_boxesToStandardError || ! IsDisplayAvailable())
    {
        std::cerr << title << ": " << message << std::endl;

        if (onClosed)
            onClosed();

        return;
    }

    juce::ModalComponentManager::Callback* callback = nullptr;

    if (onClosed)
        callback = juce::ModalCallbackFunction::create ([onClosed] (int) { onClosed(); });

    juce::NativeMessageBox::showMessageBoxAsync (icon, title, message, nullptr, callback);
}
} // namespace quillet
