#!/usr/bin/env bash
# AppStartTests.sh QUILLET.EXE EXAMPLES: starts the Windows Quillet.exe under Wine
# on the display given by DISPLAY (Xvfb) and checks, as a user would see it:
#  1. with a good configuration in the Documents folder of Wine's user profile,
#     the window "Quillet" opens, the log in %APPDATA%\Marrowick shows the
#     configuration loaded, and closing the window ends the application
#     and leaves its settings in %APPDATA%\Quillet\Quillet.settings;
#  2. with a DC.csv that the reader rejects, the "Unhandled Exception" box
#     appears, no window opens, and dismissing the box ends the application.
set -uo pipefail

app="$1"
examples="$2"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

source "$(dirname "$0")/WindowHelpers.sh"
profile="$(wine_folder USERPROFILE)" || { echo "Wine did not say where USERPROFILE is"; exit 1; }
appdata="$(wine_folder APPDATA)" || { echo "Wine did not say where APPDATA is"; exit 1; }
config="$(unix_path "$profile\\Documents")/Marrowick/Quillet"
logs="$(unix_path "$appdata")/Marrowick"
settings="$(unix_path "$appdata")/Quillet/Quillet.settings"
echo "Documents config folder: $config; log folder: $logs"

# 1. A good configuration.
rm -rf "$config" "$logs" "$(dirname "$settings")"
mkdir -p "$config"
cp "$examples"/*.csv "$config/"
wine "$app" >/dev/null 2>&1 &
pid=$!
if wait_for_window "Quillet" 90; then
    log=$(ls "$logs"/Quillet*.txt 2>/dev/null | head -1)
    [ -n "$log" ] || fail "no log in $logs"
    grep -q "LoadAll return true... " "$log" 2>/dev/null || fail "the log does not show the configuration loaded"
    if xdotool search --name "^Unhandled Exception\$" >/dev/null 2>&1; then fail "an error box appeared"; fi
    close_quillet "$pid" || fail "closing the window did not end the application"
    [ -f "$settings" ] || fail "no settings file at $settings"
else
    fail "the Quillet window did not open"
fi
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
restart_wineserver

# 2. A DC.csv without the key Service ends construction.
printf 'MapFile,MidiMap.csv\r\nCommandFile,Commands.csv\r\n' > "$config/DC.csv"
wine "$app" >/dev/null 2>&1 &
pid=$!
if wait_for_window "Unhandled Exception" 90; then
    if xdotool search --name "^Quillet\$" >/dev/null 2>&1; then fail "the main window opened without a processor"; fi
    xdotool search --name "^Unhandled Exception\$" windowactivate --sync 2>/dev/null
    xdotool key Return
    for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        fail "the application did not end after the box was dismissed"
        kill "$pid"
    fi
else
    fail "no Unhandled Exception box"
    kill "$pid" 2>/dev/null
fi
wait "$pid" 2>/dev/null
rm -rf "$config"

echo "$failures failed"
[ "$failures" -eq 0 ]
