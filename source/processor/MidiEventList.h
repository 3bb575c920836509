#pragma once

#include "processor/RequestOutcome.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace quillet
{
/** The received messages on display, oldest first, at most kMaxEvents after an
    update, what the posting path did with each (outcomes, kept in step with
    events), and the callback that tells the events table that they changed.
    Message thread only; no lock. */
struct MidiEventList
{
    static constexpr std::size_t kMaxEvents = 1000;

    std::function<void()> onChanged;
    std::vector<juce::MidiMessage> events;
    std::vector<RequestOutcome> outcomes;

    /** The entries removed from the front so far (dropped as the oldest, or
        cleared): events[i] is entry number droppedCount + i for as long as it is
        listed, so a view can keep pointing at the same entries while others come
        and go. */
    std::uint64_t droppedCount = 0;

    /** Events that arrived but never reached the list: the queue from the audio
        thread was full (they came faster than the display takes them). Set to 0
        by Clear. */
    std::uint64_t notQueuedCount = 0;

    /** Appends the newest of the drained messages with their outcomes, dropping the
        oldest entries so that at most kMaxEvents remain. Does not call onChanged. */
    void Append (const std::vector<juce::MidiMessage>& drained, const std::vector<RequestOutcome>& drainedOutcomes);

    /** The rows of the listed events that carry an eventId (plug-in hosts), by
        that number, for giving late outcomes to their events in one pass. */
    std::unordered_map<std::uint64_t, std::size_t> RowsByEventId() const;

    /** Empties the list and the count of events not queued. Does not call onChanged. */
    void Clear();

    /** The outcome of events[index]; an event added without one has none. */
    const RequestOutcome& OutcomeAt (std::size_t index) const;
};
} // namespace quillet
