// A block written in linear time holds exactly what juce::MidiBuffer::addEvent makes.

#include "cli/MidiBlock.h"
#include "helpers/TestHelpers.h"

#include <gtest/gtest.h>

using namespace quillet::test;

// Compares, byte for byte, a buffer filled by MidiBlockWriter with one filled by addEvent. The
// events cover channel, SysEx, clock, meta and pitch-wheel messages, plus one event whose time is
// earlier than the one before it.
TEST (MidiBlockWriter, WritesTheSameBufferAsAddEventForEveryKindOfEvent)
{
    const juce::uint8 sysex[] = { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 };
    const juce::uint8 meta[] = { 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 };
    const std::vector<std::pair<juce::MidiMessage, int>> events {
        { juce::MidiMessage::controllerEvent (1, 7, 64), 0 },
        { juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), 0 },
        { juce::MidiMessage (sysex, (int) sizeof (sysex)), 3 },
        { juce::MidiMessage::midiClock(), 3 },
        { juce::MidiMessage (meta, (int) sizeof (meta)), 4 },
        { juce::MidiMessage::pitchWheel (16, 8192), 9 },
        { juce::MidiMessage::programChange (1, 5), 2 }, // earlier than the last: placed by addEvent
        { juce::MidiMessage::controllerEvent (1, 20, 127), 9 },
    };

    juce::MidiBuffer expected, written;
    // This event is added before the writer exists; if it survived, written would hold nine events
    // and its data would be longer than expected's.
    written.addEvent (juce::MidiMessage::noteOff (1, 1), 0); // cleared by the writer

    {
        quillet::tools::MidiBlockWriter writer (written);

        for (const auto& [message, position] : events)
        {
            expected.addEvent (message, position);
            writer.Add (message, position);
        }
    }

    ASSERT_EQ (written.data.size(), expected.data.size());
    EXPECT_EQ (std::memcmp (written.data.begin(), expected.data.begin(), (std::size_t) expected.data.size()), 0);
    // Eight events are added and the earlier note-off is gone; the last time is 9 because the
    // program change at 2 goes earlier in the buffer, not at its end.
    EXPECT_EQ (written.getNumEvents(), 8);
    EXPECT_EQ (written.getLastEventTime(), 9);
}
