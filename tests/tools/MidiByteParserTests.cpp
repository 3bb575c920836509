#include "cli/MidiByteParser.h"
#include "cli/MidiHex.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

using quillet::tools::MidiByteParser;

namespace
{
// The messages the parser cuts from the hex bytes (fed in pieces of the given
// size), each as upper-case hex, separated by " | ".
std::string Cut (const std::string& hex, std::size_t piece = 1000)
{
    std::vector<std::uint8_t> bytes;

    for (std::size_t i = 0; i + 1 < hex.size() + 1; i += 3)
        bytes.push_back ((std::uint8_t) std::stoi (hex.substr (i, 2), nullptr, 16));

    MidiByteParser parser;
    std::string out;

    for (std::size_t at = 0; at < bytes.size(); at += piece)
    {
        parser.Feed (bytes.data() + at, std::min (piece, bytes.size() - at), [&] (const std::uint8_t* data, std::size_t size) {
            if (! out.empty())
                out += " | ";

            for (std::size_t i = 0; i < size; ++i)
                out += (i > 0 ? " " : "") + juce::String::toHexString ((int) data[i]).paddedLeft ('0', 2).toUpperCase().toStdString();
        });
    }

    return out;
}
} // namespace

TEST (MidiByteParser, CutsAStreamAsMidiDefinesIt)
{
    const std::pair<const char*, const char*> cases[] = {
        { "B0 14 7F", "B0 14 7F" },
        { "B0 07 40 07 41 14 7F", "B0 07 40 | B0 07 41 | B0 14 7F" },     // running status
        { "90 3C 64 3C 00", "90 3C 64 | 90 3C 00" },                      // note off as running note on
        { "C2 05 06", "C2 05 | C2 06" },                                  // one data byte
        { "B0 F8 07 FE 40", "F8 | FE | B0 07 40" },                       // real time inside a message
        { "F0 7E 7F 06 01 F7 B0 07 40", "F0 7E 7F 06 01 F7 | B0 07 40" }, // SysEx between
        { "B0 07 40 F0 01 F7 07 41", "B0 07 40 | F0 01 F7" },             // SysEx ends running status
        { "F0 01 F8 02 F7", "F8 | F0 01 02 F7" },                         // real time inside SysEx
        { "F0 01 02 B0 07 40", "B0 07 40" },                              // a status byte cuts SysEx off: dropped
        { "F2 10 20 F1 05 F6 F3 01", "F2 10 20 | F1 05 | F6 | F3 01" },   // system common
        { "B0 07 40 F6 07 41", "B0 07 40 | F6" },                         // system common ends running status
        { "07 40 F4 01 F5 B0 07", "" },                                   // no status, undefined, cut short
        { "F7 B0 07 40", "B0 07 40" },                                    // a stray end of SysEx
        // F7 is a status byte: it ends a half-read message and running status.
        { "B0 07 40 F7 07 41", "B0 07 40" },
        { "B0 07 F7 40", "" },
        { "F2 10 F7 20", "" },
        // The undefined real-time bytes are ignored, leaving everything as it was.
        { "B0 07 F9 40 FD 07 41", "B0 07 40 | B0 07 41" },
        { "F9 FD F8", "F8" },
        { "F0 01 F9 02 FD F7", "F0 01 02 F7" },
    };

    // Whole, in pieces of any size, or a byte at a time: the same messages.
    for (const auto& [in, out] : cases)
        for (const std::size_t piece : { 1000u, 1u, 2u, 3u, 5u })
            EXPECT_EQ (Cut (in, piece), out) << in << " fed " << piece << " bytes at a time";
}

TEST (MidiByteParser, IncompleteAndOversizedSysExAreDroppedAndCounted)
{
    const auto parse = [] (const std::vector<std::uint8_t>& bytes, std::vector<std::size_t>& sizes) {
        MidiByteParser parser;
        parser.Feed (bytes.data(), bytes.size(), [&] (const std::uint8_t*, std::size_t size) { sizes.push_back (size); });
        return parser.DroppedSysEx();
    };

    // F0, the data, F7: exactly the bound is delivered, one byte more is not.
    for (const auto total : { MidiByteParser::kMaxSysExBytes, MidiByteParser::kMaxSysExBytes + 1 })
    {
        std::vector<std::uint8_t> bytes (total, 0x01);
        bytes.front() = 0xF0;
        bytes.back() = 0xF7;
        std::vector<std::size_t> sizes;
        const auto dropped = parse (bytes, sizes);
        const bool within = total <= MidiByteParser::kMaxSysExBytes;
        EXPECT_EQ (sizes, within ? std::vector<std::size_t> { total } : std::vector<std::size_t> {}) << total;
        EXPECT_EQ (dropped, within ? 0u : 1u) << total;
    }

    std::vector<std::size_t> sizes;
    EXPECT_EQ (parse ({ 0xF0, 0x01, 0xB0, 0x07, 0x40, 0xF0, 0x02, 0xF7, 0xF0, 0x03, 0xF0 }, sizes), 2u)
        << "cut off by B0 and by F0; the last is still open";
    EXPECT_EQ (sizes, (std::vector<std::size_t> { 3, 3 }));
}

TEST (MidiByteParser, ASysExAboveTheBoundIsDroppedWhole)
{
    std::string hex = "F0";

    for (std::size_t i = 0; i < MidiByteParser::kMaxSysExBytes + 10; ++i)
        hex += " 01";

    EXPECT_EQ (Cut (hex + " F7 B0 07 40"), "B0 07 40");
}
