#pragma once

#include "processor/MidiMessageFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <mutex>
#include <vector>

namespace quillet::headless
{
/** Messages as they arrive from any source, for the block thread to take: at most
    kMaxPending, the newest (the processor queues no more for the display, and only
    the last is posted); older ones are dropped and counted. Any thread; a short
    lock, allocates as the pending list grows. */
class Collector
{
public:
    static constexpr std::size_t kMaxPending = MidiMessageFifo::kCapacity - 1;

    void Add (std::vector<juce::MidiMessage> messages);

    /** Everything pending into out (its storage reused), and how many were
        dropped since the last call. */
    std::size_t TakeAll (std::vector<juce::MidiMessage>& out);

private:
    std::mutex m_mutex;
    std::vector<juce::MidiMessage> m_pending;
    std::size_t m_dropped = 0;
};
} // namespace quillet::headless
