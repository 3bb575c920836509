#!/usr/bin/env bash
# run-windows-tests.sh BUILD: runs the Windows tests of the build folder with ctest
# under Wine, on the display the caller gives (xvfb-run). Wine's helper processes would inherit the output of the
# first program that starts them and keep ctest waiting, so a persistent
# wineserver and one warm-up run come first; the server is stopped at the end.
set -uo pipefail
build="$1"
wineserver -p
wine cmd /c exit >/dev/null 2>&1 </dev/null
cd "$build"
ctest --output-on-failure --no-tests=error
rc=$?
wineserver -k
exit $rc
