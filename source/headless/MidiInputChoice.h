#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <string>

namespace quillet::headless
{
/** The MIDI input an --input names, or why there is none. */
struct MidiInputChoice
{
    int status = 0; ///< 0 when found; else the exit status: 2 for a name that fits several, 3 for none
    juce::MidiDeviceInfo device;
    std::string problem; ///< for a status other than 0: the line to print
};

/** The input whose name is name, or else the only one whose name holds it
    (ignoring case). Pure. */
MidiInputChoice ChooseMidiInput (const juce::Array<juce::MidiDeviceInfo>& devices, const std::string& name);
} // namespace quillet::headless
