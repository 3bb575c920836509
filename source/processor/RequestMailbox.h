#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace quillet
{
/** In a plug-in host, the one slot between the audio thread and the posting
    thread: the last message of the newest block with MIDI, waiting to be turned
    into a request. A newer message replaces one not yet taken (the slot's event
    numbers tell the taker how many were replaced).

    Put: the audio thread (and "Send again" on the message thread); Take: the
    posting thread. Both hold a spin lock only while copying the slot (at most
    kMaxBytes), so neither ever waits for the other's work; nothing allocates.
    Event numbers follow the order of Put, so the letters between two taken ones
    are exactly the replaced ones. */
class RequestMailbox
{
public:
    /** The longest message the slot holds: longer ones (long SysEx) are refused. */
    static constexpr int kMaxBytes = 256;

    struct Letter
    {
        std::uint8_t bytes[kMaxBytes] {};
        int size = 0;
        int blockEvents = 0;       ///< the events of the message's block
        std::uint64_t eventId = 0; ///< the number the display knows the event by
    };

    /** Puts the message into the slot, replacing one not yet taken, and returns
        the event number it gave it (1, 2, 3, ... in the order of Put); 0 (and
        nothing put) for a message longer than kMaxBytes. Never waits longer than
        the other side's copy; no allocation. */
    std::uint64_t Put (const std::uint8_t* bytes, int size, int blockEvents) noexcept
    {
        if (size <= 0 || size > kMaxBytes)
            return 0;

        const SpinLock lock (m_busy);
        std::memcpy (m_slot.bytes, bytes, (std::size_t) size);
        m_slot.size = size;
        m_slot.blockEvents = blockEvents;
        m_slot.eventId = ++m_lastId;
        m_full = true;
        return m_lastId;
    }

    /** Takes the waiting letter, if there is one. */
    bool Take (Letter& letter) noexcept
    {
        const SpinLock lock (m_busy);

        if (! m_full)
            return false;

        letter = m_slot;
        m_full = false;
        return true;
    }

private:
    struct SpinLock
    {
        explicit SpinLock (std::atomic_flag& flag) noexcept
            : m_flag (flag)
        {
            while (m_flag.test_and_set (std::memory_order_acquire))
            {
            }
        }

        ~SpinLock() { m_flag.clear (std::memory_order_release); }

        std::atomic_flag& m_flag;
    };

    std::atomic_flag m_busy = ATOMIC_FLAG_INIT;
    Letter m_slot;              // under m_busy
    bool m_full = false;        // under m_busy
    std::uint64_t m_lastId = 0; // under m_busy
};
} // namespace quillet
