// The bridge notices an input that went away by its identifier.

#include "cli/MidiInputs.h"

#include <gtest/gtest.h>

TEST (MidiInputs, AnInputIsMissingWhenItsIdentifierIsGoneAlsoIfItsNameCameBack)
{
    const std::vector<juce::MidiDeviceInfo> chosen { juce::MidiDeviceInfo ("nanoKONTROL2", "20:0"), juce::MidiDeviceInfo ("Launch Control", "24:0") };

    using Device = juce::MidiDeviceInfo;

    struct Case
    {
        std::vector<Device> available;
        juce::StringArray missing;
    };

    const Case cases[] = {
        { { Device ("Midi Through", "14:0"), Device ("nanoKONTROL2", "20:0"), Device ("Launch Control", "24:0") }, {} },
        { { Device ("Midi Through", "14:0"), Device ("Launch Control", "24:0") }, { "nanoKONTROL2" } },
        // Plugged in again: the same name on a new port, which the opened input does not hear.
        { { Device ("nanoKONTROL2", "28:0"), Device ("Launch Control", "24:0") }, { "nanoKONTROL2" } },
        { {}, { "nanoKONTROL2", "Launch Control" } },
    };

    for (const auto& c : cases)
    {
        juce::Array<Device> available;

        for (const auto& device : c.available)
            available.add (device);

        EXPECT_EQ (quillet::tools::MissingInputs (chosen, available), c.missing);
    }
}
