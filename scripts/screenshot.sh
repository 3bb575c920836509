#!/usr/bin/env bash
# Regenerates docs/screenshot.png: the Quillet window with the example
# configuration after a few MIDI messages, drawn under Xvfb. quillet-screenshot
# works in a scratch home of its own (/home/musician when it can make it, so the
# summary shows a path as a user would see it) and never touches yours.
set -euo pipefail
cd "$(dirname "$0")/.."

make build
xvfb-run -a -s "-screen 0 1280x800x24" ./build/bin/quillet-screenshot docs/screenshot.png --examples examples
