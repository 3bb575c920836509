#pragma once

// The standalone window needs the plug-in client's modules first.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "processor/QuilletAudioProcessor.h"

#include <memory>

namespace quillet
{
/** The audio device setup the window opens with when no setup has been saved: the
    default output, and no input channels (Quillet takes MIDI only). */
inline juce::AudioDeviceManager::AudioDeviceSetup GetDefaultAudioSetup()
{
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    return setup;
}

/** Quillet's main window: JUCE's standalone window around the processor that
    createPluginFilter() hands over, with its settings in settings (which outlives
    the window). The buses stay stereo in and out, and the user may still pick
    inputs in Options; but the device opens without input channels, and the
    shell's input mute, which guards against a loop from input to output, is off:
    Quillet's output is silence whatever comes in, so there is no loop to guard
    and no "Audio input is muted" notice to show. The processor learns the enabled
    MIDI inputs from the window's device manager, for its summary. Message thread. */
inline std::unique_ptr<juce::StandaloneFilterWindow> CreateMainWindow (const juce::String& title, juce::PropertySet& settings)
{
    settings.setValue ("shouldMuteInput", false);

    const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    const auto setup = GetDefaultAudioSetup();
    auto window = std::make_unique<juce::StandaloneFilterWindow> (title, background, &settings, false, juce::String(), &setup);

    // The summary says which MIDI inputs are enabled: an empty table then has a
    // reason. Set for every processor, also one "Reset to default state" makes.
    QuilletAudioProcessor::SetMidiInputsProvider ([holder = window->pluginHolder.get()] {
        juce::StringArray names;

        for (const auto& device : juce::MidiInput::getAvailableDevices())
            if (holder->deviceManager.isMidiInputDeviceEnabled (device.identifier))
                names.add (device.name);

        return names;
    });

    return window;
}
} // namespace quillet
