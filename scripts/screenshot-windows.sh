#!/usr/bin/env bash
# Regenerates docs/screenshot-windows.png: Quillet.exe (make windows) under Wine on
# Xvfb, with the example configuration in the Documents folder of Wine's user
# profile. Needs xwd (x11-apps) and ImageMagick's convert; run by hand, not in CI.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEPREFIX="$PWD/build/windows-wine" WINEDEBUG=-all HOME="$PWD/build/windows-home" \
       WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d"
mkdir -p "$HOME"

# The persistent wineserver is stopped on every way out, or it would hold the
# output open.
trap 'wineserver -k 2>/dev/null || true' EXIT
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    set -euo pipefail
    wineserver -p || true
    wine cmd /c exit >/dev/null 2>&1 </dev/null
    profile=$(wine cmd /c "echo %USERPROFILE%" 2>/dev/null | tr -d "\r")
    config="$(winepath -u "$profile\\Documents" 2>/dev/null | tr -d "\r")/Marrowick/Quillet"
    mkdir -p "$config" && cp examples/*.csv "$config/"
    wine build/windows/bin/Quillet.exe >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 600); do xdotool search --onlyvisible --name "^Quillet\$" >/dev/null 2>&1 && break; sleep 0.1; done
    sleep 2 # let the first paint finish
    window=$(xdotool search --onlyvisible --name "^Quillet\$" | head -1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xwd -root -silent > build/screen.xwd
    convert build/screen.xwd -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage docs/screenshot-windows.png
    kill "$pid" 2>/dev/null || true
    wineserver -k
    rm -f build/screen.xwd
'
echo "wrote docs/screenshot-windows.png"
