#pragma once

#include "processor/RequestOutcome.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace quillet
{
/** The queue of received MIDI, with what the posting path did with each event, from
    the audio thread to the display timer.

    One writer (push, the audio thread) and one reader (pull, the timer on the
    message thread); juce::AbstractFifo makes that safe without a lock. Each slot
    holds a message and its outcome side by side; both are written before the
    slot is published with finishedWrite and read before it is released with
    finishedRead. The slots are allocated once, here; queuing a message of up to 8
    bytes allocates nothing, and an outcome's texts are moved in, not copied. At
    most kCapacity - 1 events wait at any time. */
class MidiMessageFifo
{
public:
    static constexpr int kCapacity = 16384;

    /** Queues every event of the buffer in order, each stamped with its sample
        position; the block's last event takes lastOutcome (its texts moved from),
        the others are marked notLast; each is stamped with its arrival (the block's
        start, in ms since 1970, plus its sample position at the sample rate).
        Events that find no free slot are skipped.
        Audio thread. Never blocks; allocates only for messages longer than 8 bytes. */
    void push (const juce::MidiBuffer& buffer, RequestOutcome& lastOutcome, std::int64_t blockStartMs = 0, double sampleRate = 48000.0) noexcept;

    /** Appends a copy of every ready message and its outcome, oldest first, and
        frees their slots. Message thread. Allocates as the outputs grow. */
    void pull (std::vector<juce::MidiMessage>& output, std::vector<RequestOutcome>& outputOutcomes);

    /** The number of events push found no room for since the last call. Any thread. */
    std::uint64_t TakeDropped() noexcept { return m_dropped.exchange (0, std::memory_order_relaxed); }

private:
    juce::AbstractFifo m_fifo { kCapacity };
    std::vector<juce::MidiMessage> m_slots = std::vector<juce::MidiMessage> (kCapacity);
    std::vector<RequestOutcome> m_outcomes = std::vector<RequestOutcome> (kCapacity);
    std::atomic<std::uint64_t> m_dropped { 0 }; // push adds, TakeDropped takes
};
} // namespace quillet
