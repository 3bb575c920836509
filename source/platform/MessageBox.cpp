#include "platform/MessageBox.h"

#include <iostream>

namespace quillet
{
bool IsDisplayAvailable()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

void ShowAsyncMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                          const juce::String& message, std::function<void()> onClosed)
{
    if (! IsDisplayAvailable())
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
