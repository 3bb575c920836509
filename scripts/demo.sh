#!/usr/bin/env bash
# The main job end to end without MIDI hardware, sound card or display: a local
# quillet-receiver stands in for the device, a temporary DC.csv points the example
# configuration at it, and quillet-replay plays examples/demo.mid through a real
# QuilletAudioProcessor. Prints what the receiver got.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin

tmp=$(mktemp -d)
receiver_pid=""
cleanup() {
    [ -n "$receiver_pid" ] && kill "$receiver_pid" 2>/dev/null && wait "$receiver_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

# A free loopback port: the receiver refuses a busy one, so try until one listens.
for _ in $(seq 20); do
    port=$(shuf -i 20000-60000 -n 1)
    "$bin/quillet-receiver" --port "$port" > "$tmp/received.txt" 2>&1 &
    receiver_pid=$!
    sleep 0.3
    if kill -0 "$receiver_pid" 2>/dev/null; then break; fi
    receiver_pid=""
done
[ -n "$receiver_pid" ] || { echo "demo: no free port for the receiver" >&2; exit 1; }

mkdir -p "$tmp/home"
cat > "$tmp/DC.csv" <<DC
; the demo's device configuration: the example files, posting to the receiver
Service,http://127.0.0.1:$port/api/json
MapFile,$PWD/examples/MidiMap.csv
CommandFile,$PWD/examples/Commands.csv
DC

echo "== quillet-check"
"$bin/quillet-check" --config "$tmp/DC.csv"
echo
echo "== quillet-replay examples/demo.mid --fast"
HOME="$tmp/home" "$bin/quillet-replay" examples/demo.mid --fast --config "$tmp/DC.csv"
echo
echo "== what the receiver got"
sleep 0.2
cat "$tmp/received.txt"
