#!/usr/bin/env bash
# Writes examples/demo.mid: a short Standard MIDI File (format 0, 96 ticks per
# quarter note at 120 bpm) that moves the example configuration's controllers:
# the fader up, the Mute button twice, the frequency knob, and a note no row maps.
set -euo pipefail
cd "$(dirname "$0")/.."

# delta-time (ticks, below 128) and event bytes, one per line
events=(
    "00 B0 07 00"
    "18 B0 07 20"
    "18 B0 07 40"
    "18 B0 07 60"
    "18 B0 07 7F"
    "30 B0 14 7F"
    "30 B0 4A 40"
    "30 B0 14 7F"
    "30 90 3C 64"
    "30 80 3C 40"
    "18 C0 05"
    "00 FF 2F 00"
)

track=""
for e in "${events[@]}"; do track+="$e "; done
length=$(wc -w <<< "$track")

hex="4D 54 68 64 00 00 00 06 00 00 00 01 00 60 "          # MThd, format 0, 1 track, 96 ticks
hex+="4D 54 72 6B $(printf '%02X %02X %02X %02X' $((length >> 24 & 255)) $((length >> 16 & 255)) $((length >> 8 & 255)) $((length & 255))) "
hex+="$track"

out=examples/demo.mid
: > "$out"
for byte in $hex; do printf "\\x$byte" >> "$out"; done
echo "wrote $out ($(wc -c < "$out") bytes)"
