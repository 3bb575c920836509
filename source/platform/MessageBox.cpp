#include "platform/MessageBox.h"

#include <iostream>

namespace quillet
{
namespace
{
// The configuration box: the one on screen (or about to be made) and its message.
// Message thread only.
struct ConfigurationBox
{
    juce::Component::SafePointer<juce::AlertWindow> window;
    juce::String message;
    int generation = 0; // the newest request; an older request still queued makes nothing
};

ConfigurationBox& TheConfigurationBox()
{
    static ConfigurationBox box;
    return box;
}
} // namespace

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

void ShowConfigurationBox (const juce::String& title, const juce::String& message)
{
    if (! IsDisplayAvailable())
    {
        // Lines for a terminal or a journal.
        std::cerr << title << ": " << message.replace ("\r\n", "\n") << std::endl;
        return;
    }

    auto& box = TheConfigurationBox();
    const bool open = box.window != nullptr;

    // The same problem again (a file saved twice): the box that says it stays.
    if (box.message == message && (open || box.generation > 0))
        return;

    if (open)
        box.window->exitModalState (0);

    box.message = message;
    const auto generation = ++box.generation;

    juce::MessageManager::callAsync ([title, message, generation] {
        auto& current = TheConfigurationBox();

        if (generation != current.generation)
            return;

        auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::WarningIcon);
        window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey));
        current.window = window;
        window->enterModalState (true, juce::ModalCallbackFunction::create ([generation] (int) {
                                     // Dismissed: the same problem may be shown again later.
                                     auto& now = TheConfigurationBox();

                                     if (now.generation == generation)
                                         now.message.clear();
                                 }),
                                 true);
        window->toFront (true);
    });
}
} // namespace quillet
