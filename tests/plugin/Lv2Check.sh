#!/usr/bin/env bash
# Lv2Check.sh FOLDER URI: the LV2 bundle in FOLDER as lilv (Debian's lilv-utils)
# reads it: lv2ls lists URI, and lv2info describes it with an event input (MIDI,
# as the bundle says), audio in and out, and prints no warning or error.
set -uo pipefail
folder="$(realpath "$1")"
uri="$2"
export LV2_PATH="$folder"
fail() { echo "FAIL: $*"; exit 1; }

listed="$(lv2ls 2>&1)" || fail "lv2ls: $listed"
[ "$listed" = "$uri" ] || fail "lv2ls listed \"$listed\", not \"$uri\""

info="$(lv2info "$uri" 2> /tmp/lv2info-err.$$)" || fail "lv2info exited with $?"
errors="$(cat /tmp/lv2info-err.$$)"; rm -f /tmp/lv2info-err.$$
[ -z "$errors" ] || fail "lv2info said on standard error: $errors"
if grep -qiE "warn|error" <<< "$info"; then fail "lv2info: $(grep -iE "warn|error" <<< "$info")"; fi
grep -A1 "atom#AtomPort" <<< "$info" | grep -q "lv2core#InputPort" || fail "no event input port"
grep -q "MidiEvent" "$folder"/*.lv2/dsp.ttl || fail "the event input does not take MIDI"
[ "$(grep -c "http://lv2plug.in/ns/lv2core#AudioPort" <<< "$info")" -ge 4 ] || fail "not two audio ports in and two out"
echo "lv2ls and lv2info: $uri, no warning"
