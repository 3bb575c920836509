#include "processor/MidiEventList.h"

#include <algorithm>

namespace quillet
{
void MidiEventList::Append (const std::vector<juce::MidiMessage>& drained)
{
    const auto add = std::min (drained.size(), kMaxEvents);
    const auto drop = events.size() + add > kMaxEvents ? events.size() + add - kMaxEvents : std::size_t { 0 };

    events.erase (events.begin(), events.begin() + (std::ptrdiff_t) drop);
    events.insert (events.end(), drained.end() - (std::ptrdiff_t) add, drained.end());
}
} // namespace quillet
