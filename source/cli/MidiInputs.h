#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

namespace quillet::tools
{
/** The names of the chosen inputs that are no longer among the available ones.
    Compared by identifier: a device plugged in again gets a new one, and an input
    opened on the old one hears nothing. Pure. */
juce::StringArray MissingInputs (const std::vector<juce::MidiDeviceInfo>& chosen, const juce::Array<juce::MidiDeviceInfo>& available);
} // namespace quillet::tools
