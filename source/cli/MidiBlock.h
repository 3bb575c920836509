#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <climits>

namespace quillet::tools
{
/** Fills a juce::MidiBuffer with a block's events in time order, in time linear in
    their number. juce::MidiBuffer::addEvent looks for each event's place from the
    start of the buffer, so a burst of n events took n² steps (seconds for tens of
    thousands); here an event whose position is not before the last one's is made
    by addEvent in a buffer of its own and its bytes appended, so the buffer holds
    exactly what addEvent would have made. An earlier position falls back to
    addEvent. For the tools that stand in for an audio host. */
class MidiBlockWriter
{
public:
    /** Clears the buffer, keeping its storage; the buffer outlives the writer. */
    explicit MidiBlockWriter (juce::MidiBuffer& buffer);

    void Add (const juce::MidiMessage& message, int samplePosition);

private:
    juce::MidiBuffer& m_buffer;
    juce::MidiBuffer m_one; // one event as addEvent writes it
    int m_lastPosition = INT_MIN;
};
} // namespace quillet::tools
