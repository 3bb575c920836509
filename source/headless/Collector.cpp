/*
 * Buffers MIDI messages from any thread under one mutex until the block thread takes them all at
 * once, keeping only the newest kMaxPending.
 */
#include "headless/Collector.h"

#include <utility>

namespace quillet::headless
{
void Collector::Add (std::vector<juce::MidiMessage> messages)
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    m_pending.insert (m_pending.end(), messages.begin(), messages.end());

    // The oldest go first: with 3 over the limit, the front 3 are erased and counted.
    if (m_pending.size() > kMaxPending)
    {
        const auto excess = m_pending.size() - kMaxPending;
        m_pending.erase (m_pending.begin(), m_pending.begin() + (long) excess);
        m_dropped += excess;
    }
}

std::size_t Collector::TakeAll (std::vector<juce::MidiMessage>& out)
{
    out.clear();
    const std::lock_guard<std::mutex> lock (m_mutex);
    std::swap (out, m_pending);
    return std::exchange (m_dropped, 0);
}
} // namespace quillet::headless
