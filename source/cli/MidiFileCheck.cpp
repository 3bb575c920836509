/*
 * Checks a Standard MIDI File's bytes for structural faults and returns the first one as text, or
 * an empty text when there is none. MidiFileProblem walks the header and then the chunks, checking
 * each declared length against the bytes left. Each MTrk chunk goes to TrackProblem, which walks
 * its events: delta times, meta and SysEx lengths, and channel messages under running status.
 * Every read is bounded by an end pointer, so the walk stops at the buffer's end.
 */
#include "cli/MidiFileCheck.h"

namespace quillet::tools
{
namespace
{
// Bytes are read most significant first: 00 00 00 06 gives 6. The caller makes sure the bytes are
// there.
std::uint32_t BigEndian (const std::uint8_t* p, int bytes)
{
    std::uint32_t value = 0;

    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];

    return value;
}

// A variable-length quantity at p (at most four bytes) before end; false when it
// is cut off or longer.
bool ReadVariableLength (const std::uint8_t*& p, const std::uint8_t* end, std::uint32_t& value)
{
    // Each byte adds 7 bits and its high bit says another follows: 81 00 gives 128. p moves past
    // every byte read, even on failure.
    value = 0;

    for (int i = 0; i < 4; ++i)
    {
        if (p >= end)
            return false;

        const auto byte = *p++;
        value = (value << 7) | (byte & 0x7F);

        if ((byte & 0x80) == 0)
            return true;
    }

    // Reached when the fourth byte still had its high bit set.
    return false;
}

// The data bytes a channel status byte takes.
int DataBytesOf (std::uint8_t status)
{
    const auto kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

std::string TrackProblem (const std::uint8_t* p, const std::uint8_t* end)
{
    std::uint8_t running = 0;
    const auto* const start = p;
    // Offsets count from the track's first byte, so the first event is at byte 0.
    const auto at = [&] (const std::uint8_t* where) { return " at byte " + std::to_string (where - start) + " of the track"; };

    while (p < end)
    {
        const auto* const event = p;
        std::uint32_t delta = 0;

        if (! ReadVariableLength (p, end, delta))
            return "a delta time is cut off or longer than four bytes" + at (event);

        if (p >= end)
            return "an event is cut off after its delta time" + at (event);

        // The byte is not consumed yet: a data byte here is the first data byte under running
        // status.
        auto status = *p;

        // FF is a meta event (with a type byte first), F0 and F7 are SysEx; all three are followed
        // by a variable-length byte count.
        if (status == 0xFF || status == 0xF0 || status == 0xF7)
        {
            ++p;

            if (status == 0xFF)
            {
                if (p >= end)
                    return "a meta event is cut off" + at (event);

                ++p; // its type
            }

            std::uint32_t length = 0;

            if (! ReadVariableLength (p, end, length))
                return std::string (status == 0xFF ? "a meta event's" : "a SysEx's") + " length is cut off" + at (event);

            // The length is compared with the bytes left, so that p += length stays inside the
            // track.
            if (length > (std::uint32_t) (end - p))
                return std::string (status == 0xFF ? "a meta event" : "a SysEx") + " says " + std::to_string (length) + " bytes, "
                       + std::to_string (end - p) + " are left in the track" + at (event);

            // Running status carries on after it, as the readers in use take it.
            p += length;
            continue;
        }

        // A status byte becomes the running status and is consumed; its data bytes follow.
        if ((status & 0x80) != 0)
        {
            if (status >= 0xF0)
                return "a system message byte " + std::to_string (status) + " has no place in a file" + at (event);

            running = status;
            ++p;
        }
        else if (running == 0)
        {
            return "a data byte has no status to belong to" + at (event);
        }

        // running is the status in force, whether just read or carried over from an earlier event.
        const auto needed = DataBytesOf (running);

        if (end - p < needed)
            return "a message is cut off" + at (event);

        // A data byte with its high bit set means a status byte came too early, as in 90 3C 80.
        for (int i = 0; i < needed; ++i)
            if ((p[i] & 0x80) != 0)
                return "a message is cut off by a status byte" + at (event);

        p += needed;
    }

    return {};
}
} // namespace

std::string MidiFileProblem (const std::uint8_t* data, std::size_t size)
{
    const auto* p = data;
    const auto* const end = data + size;

    // 14 bytes cover the tag, the length and the six header bytes that hold format, tracks and
    // division.
    if (size < 14 || BigEndian (p, 4) != 0x4D546864) // "MThd"
        return "it does not start with a MIDI file header (MThd)";

    const auto headerLength = BigEndian (p + 4, 4);

    // size is at least 14 here, so size - 8 cannot wrap; a length above it would run past the end.
    if (headerLength < 6 || headerLength > size - 8)
        return "its header says " + std::to_string (headerLength) + " bytes";

    // Tracks are at offset 10 and division at 12; the format at offset 8 is not checked.
    const auto tracks = BigEndian (p + 10, 2);
    const auto division = BigEndian (p + 12, 2);

    if (division == 0)
        return "its time division is 0 ticks per quarter note";

    // Skips the header by its declared length, including any bytes beyond the six read.
    p += 8 + headerLength;
    std::uint32_t found = 0;

    // A chunk needs 8 bytes for its tag and length; fewer left over are reported after the loop.
    while (end - p >= 8)
    {
        const auto kind = BigEndian (p, 4);
        const auto length = BigEndian (p + 4, 4);
        p += 8;

        if (length > (std::uint32_t) (end - p))
        {
            if (kind != 0x4D54726B) // "MTrk"
                return "a chunk is cut off: it says " + std::to_string (length) + " bytes, " + std::to_string (end - p) + " are left";

            return "track " + std::to_string (found + 1) + " is cut off: it says " + std::to_string (length) + " bytes, "
                   + std::to_string (end - p) + " are left";
        }

        // Chunks that are not MTrk are skipped by their length and not counted as tracks.
        if (kind == 0x4D54726B)
        {
            ++found;

            if (const auto problem = TrackProblem (p, p + length); ! problem.empty())
                return "track " + std::to_string (found) + ": " + problem;
        }

        p += length;
    }

    if (p != end)
        return "it ends in " + std::to_string (end - p) + " bytes that are no chunk";

    // Only fewer tracks than the header says is refused; more pass.
    if (found < tracks)
        return "its header says " + std::to_string (tracks) + " tracks, but it holds " + std::to_string (found);

    return {};
}
} // namespace quillet::tools
