#!/usr/bin/env bash
# Regenerates docs/screenshot.png: the Quillet window with the example
# configuration after a few MIDI messages, drawn under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

make build
tmp=$(mktemp -d)
home="$tmp/musician"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$home/Documents/Marrowick/Quillet"
cp examples/*.csv "$home/Documents/Marrowick/Quillet/"
# Posts go to a port where nothing listens: they fail at once, the table is the same.
sed -i 's|^Service,.*|Service,http://127.0.0.1:9/api/json|' "$home/Documents/Marrowick/Quillet/DC.csv"

HOME="$home" xvfb-run -a -s "-screen 0 1280x800x24" ./build/bin/quillet-screenshot docs/screenshot.png
