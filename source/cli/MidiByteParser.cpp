#include "cli/MidiByteParser.h"

namespace quillet::tools
{
namespace
{
// The data bytes a status byte takes; for F0 (SysEx) 0, it runs to F7.
std::size_t DataBytesOf (std::uint8_t status)
{
    switch (status & 0xF0)
    {
        case 0xC0:
        case 0xD0:
            return 1;
        case 0xF0:
            return status == 0xF1 || status == 0xF3 ? 1 : status == 0xF2 ? 2
                                                                         : 0;
        default:
            return 2;
    }
}
} // namespace

void MidiByteParser::EndSysEx (bool complete, const Handler& onMessage)
{
    if (complete && ! m_sysExTooLong)
    {
        m_sysEx.push_back (0xF7);
        onMessage (m_sysEx.data(), m_sysEx.size());
    }
    else
    {
        ++m_droppedSysEx;
    }

    m_sysEx.clear();
    m_inSysEx = false;
    m_sysExTooLong = false;
}

void MidiByteParser::Feed (const std::uint8_t* data, std::size_t size, const Handler& onMessage)
{
    for (std::size_t i = 0; i < size; ++i)
    {
        const auto byte = data[i];

        if (byte >= 0xF8)
            RealTimeByte (byte, onMessage);
        else if (byte & 0x80)
            StatusByte (byte, onMessage);
        else
            DataByte (byte, onMessage);
    }
}

void MidiByteParser::RealTimeByte (std::uint8_t byte, const Handler& onMessage)
{
    // At any point, changing nothing; F9 and FD are undefined.
    if (byte != 0xF9 && byte != 0xFD)
        onMessage (&byte, 1);
}

void MidiByteParser::StatusByte (std::uint8_t byte, const Handler& onMessage)
{
    // F7 completes a SysEx; any other status byte cuts it off.
    if (m_inSysEx)
        EndSysEx (byte == 0xF7, onMessage);

    m_count = 0;

    // Outside a SysEx, F7 still ends what was being read.
    if (byte == 0xF7)
    {
        m_status = 0;
        m_running = 0;
        return;
    }

    if (byte == 0xF0)
    {
        m_inSysEx = true;
        m_sysEx.assign (1, byte);
        m_status = 0;
        m_running = 0;
        return;
    }

    if (byte >= 0xF0)
    {
        m_running = 0; // system common ends running status

        if (byte == 0xF4 || byte == 0xF5)
        {
            m_status = 0;
            return;
        }
    }
    else
    {
        m_running = byte;
    }

    m_status = byte;
    m_needed = DataBytesOf (byte);

    if (m_needed == 0) // F6
    {
        onMessage (&byte, 1);
        m_status = 0;
    }
}

void MidiByteParser::DataByte (std::uint8_t byte, const Handler& onMessage)
{
    if (m_inSysEx)
    {
        // Room is kept for the F7: a delivered SysEx is at most kMaxSysExBytes.
        if (m_sysEx.size() + 1 >= kMaxSysExBytes)
            m_sysExTooLong = true;
        else
            m_sysEx.push_back (byte);

        return;
    }

    if (m_status == 0)
    {
        if (m_running == 0)
            return; // nothing to belong to

        m_status = m_running;
        m_needed = DataBytesOf (m_status);
        m_count = 0;
    }

    m_data[m_count++] = byte;

    if (m_count == m_needed)
    {
        const std::uint8_t message[3] = { m_status, m_data[0], m_data[1] };
        onMessage (message, 1 + m_needed);
        m_status = 0;
        m_count = 0;
    }
}
} // namespace quillet::tools
