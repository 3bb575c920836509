#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <string>

namespace quillet
{
/** Creates the window app's processor with new, reporting configuration problems
    in boxes (WindowReporter); the caller owns it. If construction raises, an
    "Unhandled Exception" box shows the error's text (the what() of a
    std::exception, a thrown std::string itself, otherwise "Unhandled Exception")
    and null is returned; onErrorBoxClosed then runs once the user has dismissed the
    box. Message thread. */
juce::AudioProcessor* CreateProcessorOrShowError (std::function<void()> onErrorBoxClosed = {});

/** As above, with the device configuration read from the given path. */
juce::AudioProcessor* CreateProcessorOrShowError (const std::string& deviceConfigFilePath,
                                                  std::function<void()> onErrorBoxClosed = {});
} // namespace quillet
