#!/usr/bin/env bash
# demo-bridge.sh
#
# quillet-bridge as it runs in a rack, without MIDI hardware: a local
# quillet-receiver stands in for the device, the example configuration points at
# it, and raw MIDI bytes written into a named pipe (as a raw MIDI port would give
# them) reach the bridge, which posts them. Shows what the bridge printed, then a
# reload by SIGHUP and a stop by SIGTERM, and what the receiver got. Its files
# (configuration, outputs, log) stay in build/demo-bridge, made afresh by each run.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin

tmp="$PWD/build/demo-bridge"
rm -rf "$tmp"
mkdir -p "$tmp"
receiver_pid=""
bridge_pid=""
cleanup() {
    [ -n "$bridge_pid" ] && kill "$bridge_pid" 2>/dev/null && wait "$bridge_pid" 2>/dev/null
    [ -n "$receiver_pid" ] && kill "$receiver_pid" 2>/dev/null && wait "$receiver_pid" 2>/dev/null
    return 0
}
trap cleanup EXIT

wait_for() { # wait_for FILE TEXT
    for _ in $(seq 200); do grep -q "$2" "$1" && return 0; sleep 0.05; done
    echo "demo-bridge: no \"$2\" in $1" >&2; cat "$1" >&2; exit 1
}

"$bin/quillet-receiver" --port 0 > "$tmp/received.txt" 2>&1 &
receiver_pid=$!
wait_for "$tmp/received.txt" listening
port=$(sed -n 's|.*http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$tmp/received.txt" | head -1)

mkdir -p "$tmp/home" "$tmp/show"
cp examples/MidiMap.csv examples/Commands.csv "$tmp/show/"
cat > "$tmp/show/DC.csv" <<DC
Service,http://127.0.0.1:$port/api/json
MapFile,MidiMap.csv
CommandFile,Commands.csv
DC

mkfifo "$tmp/midi"
HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" "$bin/quillet-bridge" --raw "$tmp/midi" --config "$tmp/show/DC.csv" > "$tmp/bridge.txt" 2>&1 &
bridge_pid=$!
wait_for "$tmp/bridge.txt" listening

shown=0
show() { # the bridge's lines not shown yet
    sleep 0.2
    tail -n +$((shown + 1)) "$tmp/bridge.txt" | sed 's/^/   /'
    shown=$(wc -l < "$tmp/bridge.txt")
}

send() { # send "B0 14 7F" : the bytes into the pipe, as a MIDI port gives them
    echo "-> $1"
    printf "$(echo "$1" | sed 's/\([0-9A-Fa-f][0-9A-Fa-f]\) */\\x\1/g')" > "$tmp/midi"
    show
}

echo "== quillet-bridge --raw <named pipe>: bytes in, requests out"
show
send "B0 14 7F"           # Mute on
send "B0 07 40"           # the fader to 64
send "07 7F"              # running status: the fader to 127
send "F0 7E 7F 06 01 F7"  # a SysEx the map does not name: nothing is posted
send "B0 14 7F"           # Mute off

echo "== SIGHUP after an edit: the Mute button now mutes channel 1"
sed -i 's/^1,Controller,20,127,Mute,0,-$/1,Controller,20,127,Mute,1,-/' "$tmp/show/MidiMap.csv"
kill -HUP "$bridge_pid"
wait_for "$tmp/bridge.txt" "configuration reloaded"
show
send "B0 14 7F"

echo "== SIGTERM: the bridge finishes its post and ends"
kill -TERM "$bridge_pid"
status=0
wait "$bridge_pid" || status=$?
bridge_pid=""
show
echo "   (exit status $status)"
echo
echo "== what the receiver got"
cat "$tmp/received.txt"
echo
echo "== the demo's files stay in build/demo-bridge: show/ (the configuration), bridge.txt,"
echo "   received.txt and the log quillet-bridge named above"
