#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace quillet
{
/** The queue of received MIDI from the audio thread to the display timer.

    One writer (push, the audio thread) and one reader (pull, the timer on the
    message thread); juce::AbstractFifo makes that safe without a lock. The slots
    are allocated once, here; queuing a message of up to 8 bytes allocates nothing.
    At most kCapacity - 1 messages wait at any time. */
struct MidiMessageFifo
{
    static constexpr int kCapacity = 16384;

    juce::AbstractFifo fifo { kCapacity };
    std::vector<juce::MidiMessage> slots = std::vector<juce::MidiMessage> (kCapacity);

    /** Queues every event of the buffer in order, each stamped with its sample
        position; events that find no free slot are skipped. Audio thread. Never
        blocks; allocates only for messages longer than 8 bytes. */
    void push (const juce::MidiBuffer& buffer) noexcept;

    /** Appends a copy of every ready message, oldest first, and frees their slots.
        Message thread. Allocates as the output grows. */
    void pull (std::vector<juce::MidiMessage>& output);
};
} // namespace quillet
