#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillet::tools
{
/** Why the bytes are not a Standard MIDI File that can be played as it stands, as
    the user is told it ("track 2 is cut off: it says 420 bytes, 17 are left"),
    or empty when they are one. Checked: the header chunk and its length, a time
    division of 0 ticks per quarter note, the track count against the tracks the
    file holds, every track chunk's length against the file, and every event of
    every track: its delta time, a running status with nothing to run on, and data,
    meta and SysEx lengths that run past the end of the track. Chunks of other
    kinds are skipped, as the standard says. Pure; linear in the bytes. */
std::string MidiFileProblem (const std::uint8_t* data, std::size_t size);
} // namespace quillet::tools
