#include "cli/MidiBlock.h"

namespace quillet::tools
{
MidiBlockWriter::MidiBlockWriter (juce::MidiBuffer& buffer)
    : m_buffer (buffer)
{
    m_buffer.clear();
}

void MidiBlockWriter::Add (const juce::MidiMessage& message, int samplePosition)
{
    if (samplePosition < m_lastPosition)
    {
        m_buffer.addEvent (message, samplePosition);
        return;
    }

    // The buffer is its events' records one after another in time order: a record
    // for a position not before the last one's belongs at the end.
    m_one.clear();
    m_one.addEvent (message, samplePosition);
    m_buffer.data.addArray (m_one.data);
    m_lastPosition = samplePosition;
}
} // namespace quillet::tools
