/*
 * Picks a MIDI input by its exact name or by a unique case-insensitive part of it.
 */
#include "headless/MidiInputChoice.h"

namespace quillet::headless
{
MidiInputChoice ChooseMidiInput (const juce::Array<juce::MidiDeviceInfo>& devices, const std::string& name)
{
    MidiInputChoice choice;
    juce::StringArray names, matches;

    for (const auto& device : devices)
    {
        names.add (device.name);

        // An exact, case-sensitive match wins at once, even over part-matches already seen.
        if (device.name == juce::String (name))
        {
            choice.device = device;
            return choice;
        }

        if (device.name.containsIgnoreCase (name))
        {
            matches.add (device.name);
            choice.device = device;
        }
    }

    // With inputs "Keys A" and "Keys B", "keys" matches both and gives status 2, while "a" matches
    // only the first.
    if (matches.size() == 1)
        return choice;

    if (matches.size() > 1)
        return { 2, {}, "\"" + name + "\" names more than one MIDI input: " + matches.joinIntoString (", ").toStdString() };

    return { 3, {}, "no MIDI input matches \"" + name + "\" (" + (names.isEmpty() ? std::string ("no MIDI inputs found") : "inputs: " + names.joinIntoString (", ").toStdString()) + ")" };
}
} // namespace quillet::headless
