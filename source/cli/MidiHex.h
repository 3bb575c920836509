#pragma once

#include "cli/Arguments.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillet::tools
{
/** One MIDI message written as hex bytes ("B0 07 40"): each byte two hex digits,
    separated by spaces; the first a defined status byte (80 to EF, F0 to F3, F6,
    F8, FA to FC, FE, FF), the others data bytes (00 to 7F), as many as the status
    byte says (a SysEx message runs from F0 to F7 with any number of data bytes
    between). No running status: each message starts with its own status byte.
    Raises UsageError with the text and what is wrong. Pure; any thread. */
std::vector<std::uint8_t> ParseMidiHex (const std::string& text);

/** The messages of one block written as ParseMidiHex texts separated by ';'
    ("90 3C 64;B0 07 64"). An empty block or an empty message is refused. */
std::vector<std::vector<std::uint8_t>> ParseMidiHexBlock (const std::string& text);
} // namespace quillet::tools
