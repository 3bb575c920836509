// Damaged MIDI files are named with their reason before anything is played.

#include "cli/MidiFileCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Builds a 14-byte MThd chunk: the length 6, then format, track count and division as big-endian
// 16-bit values. The format's high byte is always 0; Header (3, 96) writes tracks as 00 03 and
// division as 00 60.
Bytes Header (int tracks, int division, int format = 1)
{
    return { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, (std::uint8_t) format, (std::uint8_t) (tracks >> 8), (std::uint8_t) tracks,
             (std::uint8_t) (division >> 8), (std::uint8_t) division };
}

// The default length 0xFFFFFFFF means the events' real size is used; any other value is written as
// given, so a chunk can claim 420 bytes while only 24 follow.
Bytes Track (const Bytes& events, std::uint32_t length = 0xFFFFFFFF)
{
    if (length == 0xFFFFFFFF)
        length = (std::uint32_t) events.size();

    Bytes chunk { 'M', 'T', 'r', 'k', (std::uint8_t) (length >> 24), (std::uint8_t) (length >> 16), (std::uint8_t) (length >> 8), (std::uint8_t) length };
    chunk.insert (chunk.end(), events.begin(), events.end());
    return chunk;
}

// a is taken by value, so each + returns a new vector and leaves both operands unchanged.
Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// An empty string means the file passed every check.
std::string Problem (const Bytes& file) { return quillet::tools::MidiFileProblem (file.data(), file.size()); }

// Note on, running status note on, a tempo meta event, a SysEx, the end of the track.
const Bytes kGoodEvents { 0x00, 0x90, 0x3C, 0x64, 0x60, 0x3E, 0x64, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                          0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, 0x00, 0xFF, 0x2F, 0x00 };
} // namespace

TEST (MidiFileCheck, AGoodFilePassesAndEachDamageIsNamed)
{
    // The unknown XYZW chunk with one byte of content is skipped and not counted, so two MTrk
    // chunks match Header (2, 96). Offsets in the messages point at the delta time that begins the
    // faulty event. In the SysEx case that is byte 4, right after the four-byte note on. In the
    // delta-time case, 81 80 80 80 still sets the continuation bit after four bytes.
    const std::pair<Bytes, std::string> cases[] = {
        { Header (1, 96) + Track (kGoodEvents), "" },
        { Header (2, 96) + Track (kGoodEvents) + Bytes { 'X', 'Y', 'Z', 'W', 0, 0, 0, 1, 0 } + Track ({ 0x00, 0xFF, 0x2F, 0x00 }), "" },
        { Header (1, 0) + Track (kGoodEvents), "its time division is 0 ticks per quarter note" },
        { Header (3, 96) + Track (kGoodEvents), "its header says 3 tracks, but it holds 1" },
        { Header (1, 96) + Track (kGoodEvents, 420), "track 1 is cut off: it says 420 bytes, 24 are left" },
        { Header (1, 96) + Track ({ 0x00, 0xFF, 0x01, 0x10, 'a', 'b' }), "track 1: a meta event says 16 bytes, 2 are left in the track at byte 0 of the track" },
        { Header (1, 96) + Track ({ 0x00, 0x90, 0x3C, 0x64, 0x00, 0xF0, 0x05, 0x01, 0xF7 }), "track 1: a SysEx says 5 bytes, 2 are left in the track at byte 4 of the track" },
        { Header (1, 96) + Track ({ 0x00, 0x90, 0x3C }), "track 1: a message is cut off at byte 0 of the track" },
        { Header (1, 96) + Track ({ 0x00, 0x3C, 0x64 }), "track 1: a data byte has no status to belong to at byte 0 of the track" },
        { Header (1, 96) + Track ({ 0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x64 }), "track 1: a delta time is cut off or longer than four bytes at byte 0 of the track" },
        { Header (1, 96) + Track (kGoodEvents) + Bytes { 0x00, 0x01 }, "it ends in 2 bytes that are no chunk" },
        { Bytes { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, "it does not start with a MIDI file header (MThd)" },
    };

    for (const auto& [file, problem] : cases)
        EXPECT_EQ (Problem (file), problem);
}
