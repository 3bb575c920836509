#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quillet::tools
{
/** Cuts a raw MIDI byte stream (a raw MIDI port, a pipe) into messages as MIDI 1.0
    defines them:
    - channel messages take their data bytes; running status repeats the last
      channel status for data bytes that come without one;
    - real-time bytes (F8, FA to FC, FE, FF) are messages of their own, also between
      the bytes of another message, which they do not disturb; the undefined F9
      and FD are ignored just as undisturbingly;
    - system common messages (F1 to F6) take their data bytes and end running
      status; F4 and F5 are undefined and dropped;
    - SysEx runs from F0 to F7. Any other status byte cuts it off: a SysEx that
      never got its F7 is dropped and counted, as is one longer than
      kMaxSysExBytes (F0 and F7 included), so memory stays bounded;
    - F7 outside a SysEx is a status byte too: it ends a half-read message and
      running status;
    - data bytes with no status to belong to are dropped.

    One stream per parser; not thread-safe. Feeding allocates only for SysEx. */
class MidiByteParser
{
public:
    static constexpr std::size_t kMaxSysExBytes = 64 * 1024;

    using Handler = std::function<void (const std::uint8_t* bytes, std::size_t size)>;

    /** Reads the bytes and calls onMessage for every message they complete. */
    void Feed (const std::uint8_t* data, std::size_t size, const Handler& onMessage);

    /** The SysEx messages dropped so far: cut off before their F7, or too long. */
    std::size_t DroppedSysEx() const noexcept { return m_droppedSysEx; }

private:
    // Ends the SysEx being read: delivered when complete (its F7 came) and
    // within the bound, otherwise dropped and counted.
    void EndSysEx (bool complete, const Handler& onMessage);

    // Feed's steps, one byte each.
    static void RealTimeByte (std::uint8_t byte, const Handler& onMessage);
    void StatusByte (std::uint8_t byte, const Handler& onMessage);
    void DataByte (std::uint8_t byte, const Handler& onMessage);

    std::uint8_t m_status = 0; // the status of the message being read, or 0
    std::uint8_t m_data[2] {};
    std::size_t m_count = 0;    // data bytes read of the message
    std::size_t m_needed = 0;   // data bytes the message takes
    std::uint8_t m_running = 0; // the channel status for running status, or 0
    bool m_inSysEx = false;
    bool m_sysExTooLong = false;
    std::vector<std::uint8_t> m_sysEx;
    std::size_t m_droppedSysEx = 0;
};
} // namespace quillet::tools
