#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quillet
{
/** Shows a native asynchronous message box with one button and returns at once.
    onClosed, if given, runs on the message thread when the user dismisses the box.
    Where there is no display to show a box on (a server, a terminal session) the
    title and message go to standard error instead and onClosed runs right away.
    Message thread. */
void ShowAsyncMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                          const juce::String& message, std::function<void()> onClosed = {});

/** The one box for configuration problems, a JUCE alert window owned here (a
    native box could not be closed): shows the message unless the box shows it
    already, and closes a box that shows another one first, so that saving a
    broken file twice never stacks two boxes. The box is made once the message
    loop runs, and brought to the front: at start-up that is after the main window
    has appeared, which would otherwise cover it. Without a display the title and
    message go to standard error. Message thread. */
void ShowConfigurationBox (const juce::String& title, const juce::String& message);

/** True when a display is available for windows and message boxes. */
bool IsDisplayAvailable();
} // namespace quillet
