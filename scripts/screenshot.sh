#!/usr/bin/env bash
# Regenerates the window's pictures in docs/: the Quillet window with the example
# configuration after a few MIDI messages, drawn under Xvfb at the smallest size
# (screenshot-small.png), the default (screenshot.png) and a large one
# (screenshot-large.png), and the Configuration Error box of a broken map
# (screenshot-box.png). quillet-screenshot works in a scratch home of its own
# (/home/musician when it can make it, so the summary shows a path as a user
# would see it) and never touches yours.
set -euo pipefail
cd "$(dirname "$0")/.."

make build
shot() { xvfb-run -a -s "-screen 0 1920x1200x24" ./build/bin/quillet-screenshot "$@" --examples examples; }
shot docs/screenshot-small.png --size 900x420
shot docs/screenshot.png --size 1024x420 --box docs/screenshot-box.png
shot docs/screenshot-large.png --size 1600x900
