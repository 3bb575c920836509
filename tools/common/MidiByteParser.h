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
    - real-time bytes (F8 to FF) are messages of their own, also between the bytes
      of another message, which they do not disturb;
    - system common messages (F1 to F6) take their data bytes and end running
      status; F4 and F5 are undefined and dropped;
    - SysEx runs from F0 to F7; any other status byte ends it as F7 would. A SysEx
      longer than kMaxSysExBytes is dropped whole, so memory stays bounded;
    - data bytes with no status to belong to are dropped.

    One stream per parser; not thread-safe. Feeding allocates only for SysEx. */
class MidiByteParser
{
public:
    static constexpr std::size_t kMaxSysExBytes = 64 * 1024;

    using Handler = std::function<void (const std::uint8_t* bytes, std::size_t size)>;

    /** Reads the bytes and calls onMessage for every message they complete. */
    void Feed (const std::uint8_t* data, std::size_t size, const Handler& onMessage);

private:
    void EndSysEx (const Handler& onMessage);

    std::uint8_t m_status = 0; // the status of the message being read, or 0
    std::uint8_t m_data[2] {};
    std::size_t m_count = 0;    // data bytes read of the message
    std::size_t m_needed = 0;   // data bytes the message takes
    std::uint8_t m_running = 0; // the channel status for running status, or 0
    bool m_inSysEx = false;
    bool m_sysExTooLong = false;
    std::vector<std::uint8_t> m_sysEx;
};
} // namespace quillet::tools
