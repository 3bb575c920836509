#!/usr/bin/env bash
# package-windows.sh [BUILD]: from BUILD/bin (build/windows by default) packs
# BUILD/Quillet-windows-x64.zip (the four executables, the VST3 plug-in, the
# examples and README.txt for Windows users) and BUILD/Quillet-<version>-x64.msi,
# the installer of the same files (the plug-in into Common Files\VST3). Refuses executables that need a DLL Windows does not have, and any warning
# of wixl (it drops what it does not understand without failing).
# QUILLET_MSI_VERSION overrides the installer's version (the upgrade test).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/windows}"
bin="$build/bin"
version="$(sed -n 's/^project(Quillet VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)"
msi_version="${QUILLET_MSI_VERSION:-$version}"
stage="$build/package/Quillet"
rm -rf "$build/package" && mkdir -p "$stage/examples"

cp "$bin/Quillet.exe" "$bin/quillet-replay.exe" "$bin/quillet-check.exe" "$bin/quillet-bridge.exe" "$stage/"
vst3="$build/Quillet_artefacts/Release/VST3/Quillet.vst3"
cp -r "$vst3" "$stage/"
# Without the debugging sections: 13 MB less for the app alone.
x86_64-w64-mingw32-strip --strip-debug "$stage"/*.exe "$stage/Quillet.vst3/Contents/x86_64-win/Quillet.vst3"
cp examples/DC.csv examples/MidiMap.csv examples/Commands.csv examples/demo.mid "$stage/examples/"
# The examples for other devices, with Windows line ends like the README.
for device in json-rest http-get; do
    mkdir -p "$stage/examples/$device"
    for file in examples/$device/*; do sed 's/$/\r/' "$file" > "$stage/examples/$device/$(basename "$file")"; done
done
sed 's/$/\r/' packaging/windows/README.txt > "$stage/README.txt"

# Only Windows' own DLLs may be imported.
for exe in "$stage"/*.exe "$stage/Quillet.vst3/Contents/x86_64-win/Quillet.vst3"; do
    others=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' \
        | grep -v -E '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|shlwapi|version|winmm|ws2_32|wsock32|crypt32|secur32|bcrypt|imm32|uuid|rpcrt4|wininet|winspool\.drv|dwmapi|msvcrt|iphlpapi|setupapi|opengl32|dxgi|d2d1|dwrite|wldap32|normaliz|usp10|shcore|dbghelp|psapi|uxtheme|mpr|netapi32|userenv|api-ms-win-.*)\.dll$' || true)
    if [ -n "$others" ]; then
        echo "package-windows: $(basename "$exe") needs DLLs Windows does not have: $others" >&2
        exit 1
    fi
done

rm -f "$build/Quillet-windows-x64.zip"
(cd "$build/package" && zip -q -r ../Quillet-windows-x64.zip Quillet)
echo "package-windows: $build/Quillet-windows-x64.zip"

# The installer. A rebuild of the same version must replace the installed one
# too: everything below the next patch version counts as older.
IFS=. read -r major minor patch <<< "$msi_version"
upgrade_below="$major.$minor.$((patch + 1))"
msi="$build/Quillet-$msi_version-x64.msi"
wxs="$build/package/wxs"
mkdir -p "$wxs"
(cd "$stage" && find examples -type f | sort) \
    | wixl-heat -p examples/ --directory-ref ExamplesDir --var var.ExamplesDir --component-group CG.examples --win64 \
    > "$wxs/examples.wxs"
rm -f "$msi"
wixl -a x64 -D Version="$msi_version" -D UpgradeBelow="$upgrade_below" -D StageDir="$stage" \
     -D Win64=yes -D ExamplesDir="$stage/examples" \
     -o "$msi" packaging/windows/quillet.wxs "$wxs/examples.wxs" \
     > "$wxs/wixl.log" 2>&1 || { cat "$wxs/wixl.log" >&2; exit 1; }
if grep -E 'WARNING|CRITICAL|unimplemented' "$wxs/wixl.log" >&2; then
    echo "package-windows: wixl left something out of $msi (above)" >&2
    exit 1
fi
echo "package-windows: $msi"
