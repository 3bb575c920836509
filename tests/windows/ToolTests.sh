#!/usr/bin/env bash
# ToolTests.sh REPLAY.EXE CHECK.EXE BRIDGE.EXE EXAMPLES, with QUILLET_RECEIVER_PORT
# naming a receiver on 127.0.0.1 (with-receiver.sh): the Windows tools under Wine
# check the example configuration, refuse bad arguments, and post the example into
# the Linux receiver.
set -uo pipefail
replay="$1"; check="$2"; bridge="$3"; examples="$4"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
cp "$examples"/MidiMap.csv "$examples"/Commands.csv "$work/"
printf 'Service,http://127.0.0.1:%s/api/json\r\nMapFile,MidiMap.csv\r\nCommandFile,Commands.csv\r\n' "$QUILLET_RECEIVER_PORT" > "$work/DC.csv"
config=$(winepath -w "$work/DC.csv" 2>/dev/null | tr -d '\r')

out=$(wine "$check" --config "$config" 2>/dev/null | tr -d '\r'); rc=$?
[ $rc -eq 0 ] || fail "quillet-check.exe on the example: status $rc"
grep -q "^OK: " <<<"$out" || fail "quillet-check.exe on the example: $out"

out=$(wine "$check" --config "$config" --format json 2>/dev/null | tr -d '\r')
[ "$out" = "[]" ] || fail "quillet-check.exe --format json: $out"

wine "$replay" --sample-rate 48000x --bytes "B0 14 7F" >/dev/null 2>&1; rc=$?
[ $rc -eq 2 ] || fail "quillet-replay.exe --sample-rate 48000x: status $rc"

out=$(wine "$replay" --config "$config" --bytes "B0 14 7F" --bytes "B0 14 7F" --fail-on-error 2>/dev/null | tr -d '\r'); rc=$?
[ $rc -eq 0 ] || fail "quillet-replay.exe: status $rc: $out"
grep -q 'block 0: {"mix/chan/0/matrix/mute":1} -> posted (HTTP 201)' <<<"$out" || fail "quillet-replay.exe did not post: $out"
grep -q 'posted: 2, failed: 0' <<<"$out" || fail "quillet-replay.exe summary: $out"

echo "$out"

# The bridge reads raw MIDI bytes from a file, posts, and ends with the file.
printf '\xB0\x07\x7F' > "$work/fader.mid"
out=$(wine "$bridge" --raw "$(winepath -w "$work/fader.mid" 2>/dev/null | tr -d '\r')" --config "$config" 2>&1 | tr -d '\r'); rc=$?
[ $rc -eq 0 ] || fail "quillet-bridge.exe --raw: status $rc: $out"
grep -q '{"mix/chan/0/matrix/fader":3.995653} -> posted (HTTP 201)' <<<"$out" || fail "quillet-bridge.exe did not post: $out"

wine "$bridge" --block-ms 0 --raw - >/dev/null 2>&1; rc=$?
[ $rc -eq 2 ] || fail "quillet-bridge.exe --block-ms 0: status $rc"

echo "$out"
rm -rf "$work"
echo "$failures failed"
[ "$failures" -eq 0 ]
