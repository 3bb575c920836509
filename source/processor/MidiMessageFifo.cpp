#include "processor/MidiMessageFifo.h"

namespace quillet
{
void MidiMessageFifo::push (const juce::MidiBuffer& buffer, RequestOutcome& lastOutcome, std::int64_t blockStartMs, double sampleRate) noexcept
{
    const auto numEvents = buffer.getNumEvents();
    int index = 0;
    std::uint64_t dropped = 0;

    for (const auto metadata : buffer)
    {
        const bool isLast = ++index == numEvents;
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        m_fifo.prepareToWrite (1, start1, size1, start2, size2);

        if (size1 + size2 == 0)
        {
            ++dropped;
            continue;
        }

        const auto slot = (size_t) (size1 > 0 ? start1 : start2);

        // A message longer than 8 bytes carries a heap copy; if that allocation
        // fails the event is skipped like one that found no room.
        try
        {
            // Copied from a local: juce::MidiMessage's move assignment overwrites the
            // heap copy a slot holds for a message longer than 8 bytes without
            // freeing it, so every reuse of a slot that held a SysEx would leak.
            const juce::MidiMessage message (metadata.data, metadata.numBytes, (double) metadata.samplePosition);
            m_slots[slot] = message;
        }
        catch (...)
        {
            ++dropped;
            continue;
        }

        auto& outcome = m_outcomes[slot];

        if (isLast)
        {
            outcome.kind = lastOutcome.kind;
            outcome.httpStatus = lastOutcome.httpStatus;
            outcome.error.swap (lastOutcome.error);
            outcome.innerRequest.swap (lastOutcome.innerRequest);
            outcome.target.swap (lastOutcome.target);
            outcome.eventId = lastOutcome.eventId;
        }
        else
        {
            // Clearing keeps the strings' storage: nothing is freed or allocated.
            outcome.kind = RequestOutcome::Kind::notLast;
            outcome.httpStatus = 0;
            outcome.error.clear();
            outcome.innerRequest.clear();
            outcome.target.clear();
            outcome.eventId = 0;
        }

        outcome.arrivalMs = blockStartMs + (std::int64_t) (metadata.samplePosition * 1000.0 / (sampleRate > 0.0 ? sampleRate : 48000.0));
        m_fifo.finishedWrite (1);
    }

    if (dropped > 0)
        m_dropped.fetch_add (dropped, std::memory_order_relaxed);
}

void MidiMessageFifo::pull (std::vector<juce::MidiMessage>& output, std::vector<RequestOutcome>& outputOutcomes)
{
    const auto ready = m_fifo.getNumReady();

    if (ready <= 0)
        return;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    m_fifo.prepareToRead (ready, start1, size1, start2, size2);

    output.reserve (output.size() + (size_t) (size1 + size2));
    outputOutcomes.reserve (outputOutcomes.size() + (size_t) (size1 + size2));

    const auto take = [&] (int start, int size) {
        for (int i = 0; i < size; ++i)
        {
            output.push_back (m_slots[(size_t) (start + i)]);
            outputOutcomes.push_back (m_outcomes[(size_t) (start + i)]);
        }
    };

    take (start1, size1);
    take (start2, size2);
    m_fifo.finishedRead (size1 + size2);
}
} // namespace quillet
