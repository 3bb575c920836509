#!/usr/bin/env bash
# demo.sh [QUILLET-REPLAY.EXE]
#
# The main job end to end without MIDI hardware, sound card or display: a local
# quillet-receiver stands in for the device, a temporary DC.csv points the example
# configuration at it, and quillet-replay plays examples/demo.mid through a real
# QuilletAudioProcessor; then the same for a copy of examples/json-rest (a JSON
# REST device: PUT and PATCH with bodies from files and a bearer token), its
# Service pointed at the receiver. Prints what the receiver got. Everything the
# demo writes (its DC.csv, the receiver's output, the logs) stays in build/demo,
# made afresh by each run, so the paths it prints can be opened. Given the Windows
# quillet-replay.exe, the Windows tools run under Wine (the caller sets up Wine's
# environment and a display: JUCE's message loop needs Wine's window station)
# and post to the same Linux receiver.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
windows_replay="${1:-}"

tmp="$PWD/build/demo"
rm -rf "$tmp"
mkdir -p "$tmp"
receiver_pid=""
cleanup() {
    [ -n "$receiver_pid" ] && kill "$receiver_pid" 2>/dev/null && wait "$receiver_pid" 2>/dev/null
    [ -n "$windows_replay" ] && wineserver -k 2>/dev/null
    return 0
}
trap cleanup EXIT

# Port 0: the receiver takes a free port and names it on its first line.
"$bin/quillet-receiver" --port 0 > "$tmp/received.txt" 2>&1 &
receiver_pid=$!
for _ in $(seq 100); do grep -q listening "$tmp/received.txt" && break; sleep 0.05; done
port=$(sed -n 's|.*http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$tmp/received.txt" | head -1)
[ -n "$port" ] || { echo "demo: the receiver did not start" >&2; cat "$tmp/received.txt" >&2; exit 1; }

path() { if [ -n "$windows_replay" ]; then winepath -w "$1" 2>/dev/null | tr -d '\r'; else echo "$1"; fi; }

mkdir -p "$tmp/home"
cat > "$tmp/DC.csv" <<DC
; the demo's device configuration: the example files, posting to the receiver
Service,http://127.0.0.1:$port/api/json
MapFile,$(path "$PWD/examples/MidiMap.csv")
CommandFile,$(path "$PWD/examples/Commands.csv")
DC

if [ -n "$windows_replay" ]; then
    # A persistent wineserver and one warm-up run keep Wine's helper processes off
    # this script's output.
    wineserver -p || true
    wine cmd /c exit >/dev/null 2>&1 </dev/null
    check=(wine "$(dirname "$windows_replay")/quillet-check.exe")
    replay=(wine "$windows_replay")
    echo "== on Windows (Wine): $(wine "$windows_replay" --version 2>/dev/null | tr -d '\r')"
else
    check=("$bin/quillet-check")
    replay=(env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" "$bin/quillet-replay")
fi

echo "== quillet-check"
"${check[@]}" --config "$(path "$tmp/DC.csv")"
echo
echo "== quillet-replay examples/demo.mid --fast"
"${replay[@]}" "$(path "$PWD/examples/demo.mid")" --fast --config "$(path "$tmp/DC.csv")"

# The JSON example as it stands, but for its Service: its body files sit next to its DC.csv.
cp -r examples/json-rest "$tmp/json-rest"
sed -i "s|^Service,http://[^/]*|Service,http://127.0.0.1:$port|" "$tmp/json-rest/DC.csv"
echo
echo "== quillet-check (examples/json-rest)"
"${check[@]}" --config "$(path "$tmp/json-rest/DC.csv")"
echo
echo "== quillet-replay examples/demo.mid --fast (examples/json-rest)"
"${replay[@]}" "$(path "$PWD/examples/demo.mid")" --fast --config "$(path "$tmp/json-rest/DC.csv")"
echo
echo "== what the receiver got"
sleep 0.2
cat "$tmp/received.txt"
echo
echo "== the demo's files stay in build/demo: DC.csv and json-rest/DC.csv (the configurations),"
echo "   received.txt (the receiver's output) and the logs quillet-replay named above"
