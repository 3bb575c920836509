#include "processor/MidiMessageFifo.h"

namespace quillet
{
void MidiMessageFifo::push (const juce::MidiBuffer& buffer) noexcept
{
    for (const auto metadata : buffer)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToWrite (1, start1, size1, start2, size2);

        if (size1 + size2 == 0)
            continue;

        const auto slot = size1 > 0 ? start1 : start2;

        // A message longer than 8 bytes carries a heap copy; if that allocation
        // fails the event is skipped like one that found no room.
        try
        {
            slots[(size_t) slot] = juce::MidiMessage (metadata.data, metadata.numBytes,
                                                      (double) metadata.samplePosition);
        }
        catch (...)
        {
            continue;
        }

        fifo.finishedWrite (1);
    }
}

void MidiMessageFifo::pull (std::vector<juce::MidiMessage>& output)
{
    const auto ready = fifo.getNumReady();

    if (ready <= 0)
        return;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (ready, start1, size1, start2, size2);

    output.reserve (output.size() + (size_t) (size1 + size2));

    for (int i = 0; i < size1; ++i)
        output.push_back (slots[(size_t) (start1 + i)]);

    for (int i = 0; i < size2; ++i)
        output.push_back (slots[(size_t) (start2 + i)]);

    fifo.finishedRead (size1 + size2);
}
} // namespace quillet
