#!/usr/bin/env bash
# Packs build/windows/Quillet-windows-x64.zip: the four executables, the examples
# and README.txt for Windows users. Refuses executables that need a DLL Windows
# does not have.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/windows/bin
stage=build/windows/package/Quillet
rm -rf build/windows/package && mkdir -p "$stage/examples"

cp "$bin/Quillet.exe" "$bin/quillet-replay.exe" "$bin/quillet-check.exe" "$bin/quillet-bridge.exe" "$stage/"
cp examples/DC.csv examples/MidiMap.csv examples/Commands.csv examples/demo.mid "$stage/examples/"
# The examples for other devices, with Windows line ends like the README.
for device in json-rest http-get; do
    mkdir -p "$stage/examples/$device"
    for file in examples/$device/*; do sed 's/$/\r/' "$file" > "$stage/examples/$device/$(basename "$file")"; done
done
sed 's/$/\r/' packaging/windows/README.txt > "$stage/README.txt"

# Only Windows' own DLLs may be imported.
for exe in "$stage"/*.exe; do
    others=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' \
        | grep -v -E '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|shlwapi|version|winmm|ws2_32|wsock32|crypt32|secur32|bcrypt|imm32|uuid|rpcrt4|wininet|winspool\.drv|dwmapi|msvcrt|iphlpapi|setupapi|opengl32|dxgi|d2d1|dwrite|wldap32|normaliz|usp10|shcore|dbghelp|psapi|uxtheme|mpr|netapi32|userenv|api-ms-win-.*)\.dll$' || true)
    if [ -n "$others" ]; then
        echo "package-windows: $(basename "$exe") needs DLLs Windows does not have: $others" >&2
        exit 1
    fi
done

rm -f build/windows/Quillet-windows-x64.zip
(cd build/windows/package && zip -q -r ../Quillet-windows-x64.zip Quillet)
echo "package-windows: build/windows/Quillet-windows-x64.zip"
unzip -l build/windows/Quillet-windows-x64.zip
