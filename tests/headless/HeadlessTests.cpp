// The bridge's pieces, driven in-process: choosing MIDI inputs by name, the
// collector's bound, and reading raw MIDI bytes from a file.

#include "headless/Collector.h"
#include "headless/MidiInputChoice.h"
#include "headless/RawReader.h"
#include "helpers/TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using quillet::headless::ChooseMidiInput;
using quillet::headless::Collector;
using quillet::headless::RawReader;

TEST (BridgeInputs, AnExactNameWinsThenAUniquePartOtherwiseTheLineSaysWhy)
{
    juce::Array<juce::MidiDeviceInfo> devices;
    devices.add (juce::MidiDeviceInfo ("nanoKONTROL2 MIDI 1", "20:0"));
    devices.add (juce::MidiDeviceInfo ("nanoKONTROL2", "24:0"));
    devices.add (juce::MidiDeviceInfo ("Launch Control XL", "28:0"));

    struct Case
    {
        const char* name;
        int status;
        const char* identifier; // the device chosen, for status 0
        const char* problem;
    };

    const Case cases[] = {
        { "nanoKONTROL2", 0, "24:0", "" }, // also part of another name: the exact one wins
        { "launch", 0, "28:0", "" },       // a unique part, ignoring case
        { "NANO", 2, "", "\"NANO\" names more than one MIDI input: nanoKONTROL2 MIDI 1, nanoKONTROL2" },
        { "Faderport", 3, "", "no MIDI input matches \"Faderport\" (inputs: nanoKONTROL2 MIDI 1, nanoKONTROL2, Launch Control XL)" },
    };

    for (const auto& c : cases)
    {
        const auto choice = ChooseMidiInput (devices, c.name);
        EXPECT_EQ (choice.status, c.status) << c.name;
        EXPECT_EQ (choice.problem, c.problem) << c.name;

        if (c.status == 0)
        {
            EXPECT_EQ (choice.device.identifier, c.identifier) << c.name;
        }
    }

    EXPECT_EQ (ChooseMidiInput ({}, "x").problem, "no MIDI input matches \"x\" (no MIDI inputs found)");
}

TEST (BridgeCollector, KeepsTheNewestMessagesAndCountsTheDroppedOnce)
{
    Collector collector;
    std::vector<juce::MidiMessage> flood;

    for (std::size_t i = 0; i < Collector::kMaxPending + 5; ++i)
        flood.push_back (juce::MidiMessage::controllerEvent (1, 7, (int) (i % 128)));

    collector.Add (flood);

    std::vector<juce::MidiMessage> taken;
    EXPECT_EQ (collector.TakeAll (taken), 5u);
    ASSERT_EQ (taken.size(), Collector::kMaxPending);
    EXPECT_EQ (taken.front().getControllerValue(), 5) << "the oldest five went";
    EXPECT_EQ (taken.back().getControllerValue(), (int) ((Collector::kMaxPending + 4) % 128));

    EXPECT_EQ (collector.TakeAll (taken), 0u);
    EXPECT_TRUE (taken.empty());
}

TEST (BridgeRawReader, ReadsAFileToItsEndAndSaysWhyAPathCannotBeRead)
{
    const quillet::test::TempFolder folder;
    const auto file = folder.File().getChildFile ("show.raw");
    const std::uint8_t bytes[] = { 0xB0, 0x14, 0x7F, 0x15, 0x00, 0xF8, 0x90, 0x3C };
    ASSERT_TRUE (file.replaceWithData (bytes, sizeof (bytes)));

    auto collector = std::make_shared<Collector>();
    {
        RawReader reader (file.getFullPathName().toStdString(), collector);
        ASSERT_EQ (reader.Open(), "");
        reader.Start();
        ASSERT_TRUE (quillet::test::RunMessageLoopUntil ([&] { return reader.HasEnded(); }));
        EXPECT_EQ (reader.Error(), "") << "the end of a file is no failure";
    }

    std::vector<juce::MidiMessage> taken;
    collector->TakeAll (taken);
    ASSERT_EQ (taken.size(), 3u) << "running status, a real-time byte between, and a cut-off note left out";
    EXPECT_EQ (taken[0].getControllerValue(), 127);
    EXPECT_EQ (taken[1].getControllerNumber(), 0x15);
    EXPECT_TRUE (taken[2].getRawData()[0] == 0xF8);

    EXPECT_EQ (RawReader (folder.Path() + "/nothing.raw", collector).Open(), "No such file or directory");
    EXPECT_EQ (RawReader (folder.Path(), collector).Open(), "it is a folder");
}
