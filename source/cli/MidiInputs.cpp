/*
 * Finds chosen MIDI inputs that have gone by looking each up by identifier among the available
 * devices, collecting the names not found in the chosen order.
 */
#include "cli/MidiInputs.h"

namespace quillet::tools
{
juce::StringArray MissingInputs (const std::vector<juce::MidiDeviceInfo>& chosen, const juce::Array<juce::MidiDeviceInfo>& available)
{
    juce::StringArray missing;

    for (const auto& input : chosen)
    {
        const auto there = std::any_of (available.begin(), available.end(), [&] (const juce::MidiDeviceInfo& device) {
            return device.identifier == input.identifier;
        });

        if (! there)
            missing.add (input.name);
    }

    return missing;
}
} // namespace quillet::tools
