#include "processor/MidiEventList.h"

#include <algorithm>

namespace quillet
{
namespace
{
// Keeps the newest of the new entries and drops the oldest ones, so that at most
// limit remain.
template <typename T>
void AppendNewest (std::vector<T>& list, const std::vector<T>& added, std::size_t limit)
{
    const auto add = std::min (added.size(), limit);
    const auto drop = list.size() + add > limit ? list.size() + add - limit : std::size_t { 0 };

    list.erase (list.begin(), list.begin() + (std::ptrdiff_t) drop);
    list.insert (list.end(), added.end() - (std::ptrdiff_t) add, added.end());
}
} // namespace

void MidiEventList::Append (const std::vector<juce::MidiMessage>& drained, const std::vector<RequestOutcome>& drainedOutcomes)
{
    // Entries that someone added without outcomes get empty ones first, so that
    // both lists drop the same oldest entries.
    outcomes.resize (events.size());

    auto newOutcomes = drainedOutcomes;
    newOutcomes.resize (drained.size());

    const auto before = events.size();

    AppendNewest (events, drained, kMaxEvents);
    AppendNewest (outcomes, newOutcomes, kMaxEvents);

    const auto kept = std::min (before, kMaxEvents - std::min (drained.size(), kMaxEvents));
    droppedCount += before - kept;
}

void MidiEventList::Clear()
{
    droppedCount += events.size();
    events.clear();
    outcomes.clear();
    notQueuedCount = 0;
}

const RequestOutcome& MidiEventList::OutcomeAt (std::size_t index) const
{
    static const RequestOutcome none;
    return index < outcomes.size() ? outcomes[index] : none;
}
std::unordered_map<std::uint64_t, std::size_t> MidiEventList::RowsByEventId() const
{
    std::unordered_map<std::uint64_t, std::size_t> rows;

    for (std::size_t i = 0; i < outcomes.size(); ++i)
        if (outcomes[i].eventId != 0)
            rows[outcomes[i].eventId] = i;

    return rows;
}
} // namespace quillet
