#!/usr/bin/env bash
# Starts the real Quillet application on the display given by DISPLAY (Xvfb in
# `make test`) and checks, as a user would see it:
#  1. with a good configuration the window "Quillet" opens and the log shows the
#     configuration loaded;
#  2. with a DC.csv that the reader rejects, the "Unhandled Exception" box appears,
#     no window opens, and dismissing the box ends the application cleanly.
set -uo pipefail

app="$1"
examples="$2"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

wait_for_window() { # name, seconds
    local name="$1" seconds="$2"
    for _ in $(seq $((seconds * 10))); do
        if xdotool search --name "^$name\$" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    return 1
}

# 1. A good configuration.
home=$(mktemp -d)
mkdir -p "$home/Documents/Marrowick/Quillet"
cp "$examples"/*.csv "$home/Documents/Marrowick/Quillet/"
HOME="$home" "$app" >/dev/null 2>&1 &
pid=$!
if wait_for_window "Quillet" 60; then
    log=$(ls "$home"/.config/Marrowick/Quillet*.txt 2>/dev/null | head -1)
    grep -q "LoadAll return true... " "$log" || fail "the log does not show the configuration loaded"
    if xdotool search --name "^Unhandled Exception\$" >/dev/null 2>&1; then fail "an error box appeared"; fi
else
    fail "the Quillet window did not open"
fi
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
rm -rf "$home"

# 2. A DC.csv without the key Service ends construction.
home=$(mktemp -d)
mkdir -p "$home/Documents/Marrowick/Quillet"
printf 'MapFile,MidiMap.csv\nCommandFile,Commands.csv\n' > "$home/Documents/Marrowick/Quillet/DC.csv"
HOME="$home" "$app" >/dev/null 2>&1 &
pid=$!
if wait_for_window "Unhandled Exception" 60; then
    if xdotool search --name "^Quillet\$" >/dev/null 2>&1; then fail "the main window opened without a processor"; fi
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || fail "the application ended before the user dismissed the box"
    xdotool search --name "^Unhandled Exception\$" windowactivate --sync 2>/dev/null
    xdotool key Return
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        fail "the application did not end after the box was dismissed"
        kill "$pid"
    else
        wait "$pid"; rc=$?
        [ "$rc" -eq 0 ] || fail "the application ended with status $rc"
    fi
else
    fail "no Unhandled Exception box"
    kill "$pid" 2>/dev/null
fi
wait "$pid" 2>/dev/null
rm -rf "$home"

echo "$failures failed"
[ "$failures" -eq 0 ]
