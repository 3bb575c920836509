#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace quillet
{
/** The received messages on display, oldest first, at most kMaxEvents after an
    update, and the callback that tells the events table that they changed.
    Message thread only; no lock. */
struct MidiEventList
{
    static constexpr std::size_t kMaxEvents = 1000;

    std::function<void()> onChanged;
    std::vector<juce::MidiMessage> events;

    /** Appends the newest of the drained messages, dropping the oldest entries so
        that at most kMaxEvents remain. Does not call onChanged. */
    void Append (const std::vector<juce::MidiMessage>& drained);
};
} // namespace quillet
