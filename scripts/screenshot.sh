#!/usr/bin/env bash
# Regenerates docs/screenshot.png: the Quillet window with the example
# configuration after a few MIDI messages, drawn under Xvfb. The user's home is
# /home/musician (made for the picture and removed again) so that the summary
# shows a path as a user would see it; where that cannot be made, a temporary one.
set -euo pipefail
cd "$(dirname "$0")/.."

make build
tmp=$(mktemp -d)
home=/home/musician
made_home=0
if [ ! -e "$home" ] && mkdir -p "$home" 2>/dev/null; then
    made_home=1
else
    home="$tmp/musician"
fi
cleanup() { rm -rf "$tmp"; if [ "$made_home" -eq 1 ]; then rm -rf "$home"; fi; }
trap cleanup EXIT

config="$home/Documents/Marrowick/Quillet"
mkdir -p "$config"
cp examples/*.csv "$config/"
# A control whose command reads an item that never exists: the table shows the error.
echo '1,Controller,21,-,Solo,0,-' >> "$config/MidiMap.csv"
echo 'Solo,{{"mix/chan/{1}/matrix/solo":{3}}},3=Negate' >> "$config/Commands.csv"

# quillet-screenshot points the Service at a local server of its own.
HOME="$home" xvfb-run -a -s "-screen 0 1280x800x24" ./build/bin/quillet-screenshot docs/screenshot.png
