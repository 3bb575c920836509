#!/usr/bin/env bash
# MsiTests.sh MSI OLDER_MSI EXAMPLES: installs Quillet's MSI under Wine as a user
# would (msiexec /i ... /qn) and checks, from the install folder:
#  1. the files, the VST3 plug-in in Common Files\VST3, the Start Menu shortcut
#     and the Apps & features entry (name, version, publisher);
#  2. quillet-replay.exe --version and quillet-check.exe on the installed
#     examples;
#  3. Quillet.exe opens its window (with the installed examples copied to the
#     Documents folder) and closing the window ends it;
#  4. uninstalling (msiexec /x) leaves no file, folder, shortcut or entry;
#  5. OLDER_MSI installed first is replaced by MSI: one entry, the new version.
# Wine's exit codes are mod 256 (1603 reads 67).
set -uo pipefail

msi="$(realpath "$1")"
older="$(realpath "$2")"
source "$(dirname "$0")/WindowHelpers.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A server of its own: the tests before may have left one going down.
restart_wineserver
version="$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p')"
programs="$(wine_folder ProgramW6432)" || { echo "Wine did not say where ProgramW6432 is"; exit 1; }
install_dir="$(unix_path "$programs\\Quillet")"
appdata="$(wine_folder APPDATA)" || { echo "Wine did not say where APPDATA is"; exit 1; }
shortcut="$(unix_path "$appdata")/Microsoft/Windows/Start Menu/Programs/Quillet.lnk"
profile="$(wine_folder USERPROFILE)" || { echo "Wine did not say where USERPROFILE is"; exit 1; }
config="$(unix_path "$profile\\Documents")/Marrowick/Quillet"
echo "MSI $msi (version $version); install folder $install_dir"

# The Apps & features entries of Quillet: "<code>|||Quillet" each.
entries() { wine uninstaller --list 2>/dev/null | tr -d '\r' | grep -c '|||Quillet$'; }
entry_value() { # product code, value name
    wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" /v "$2" 2>/dev/null \
        | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z]* *//p"
}
product_code() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }

[ "$(entries)" -eq 0 ] || { echo "Quillet is installed in this prefix already"; exit 1; }

# 1. Install.
wine msiexec /i "$msi" /qn; rc=$?
[ $rc -eq 0 ] || fail "msiexec /i exited with $rc"
for file in Quillet.exe quillet-replay.exe quillet-check.exe quillet-bridge.exe README.txt examples/DC.csv examples/demo.mid examples/json-rest/light-level.json; do
    [ -f "$install_dir/$file" ] || fail "$file is not installed"
done
[ -f "$shortcut" ] || fail "no Start Menu shortcut at $shortcut"
common="$(wine_folder CommonProgramW6432)" || { echo "Wine did not say where CommonProgramW6432 is"; exit 1; }
vst3="$(unix_path "$common\\VST3\\Quillet.vst3")"
[ -f "$vst3/Contents/x86_64-win/Quillet.vst3" ] || fail "the VST3 plug-in is not in $vst3"
[ "$(entries)" -eq 1 ] || fail "$(entries) Apps & features entries, not 1"
code="$(product_code "$msi")"
[ "$(entry_value "$code" DisplayVersion)" = "$version" ] || fail "the entry's version is \"$(entry_value "$code" DisplayVersion)\""
[ "$(entry_value "$code" Publisher)" = "Marrowick" ] || fail "the entry's publisher is \"$(entry_value "$code" Publisher)\""

# 2. The tools, from the install folder.
said="$(wine "$install_dir/quillet-replay.exe" --version 2>/dev/null | tr -d '\r')"
[[ "$said" == "quillet-replay $version ("*")" ]] || fail "quillet-replay.exe --version said \"$said\""
wine "$install_dir/quillet-check.exe" --config "$programs\\Quillet\\examples\\DC.csv" > /tmp/quillet-msi-check.$$ 2>&1 \
    || { cat /tmp/quillet-msi-check.$$; fail "quillet-check.exe on the installed examples"; }
rm -f /tmp/quillet-msi-check.$$

# 3. The app, from the install folder.
rm -rf "$config" && mkdir -p "$config" && cp "$install_dir"/examples/*.csv "$config/"
wine "$install_dir/Quillet.exe" >/dev/null 2>&1 &
pid=$!
if wait_for_window Quillet 90; then
    close_quillet "$pid" || fail "closing the window did not end the installed Quillet.exe"
else
    fail "the installed Quillet.exe opened no window"
fi
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
rm -rf "$config"

# 4. Uninstall.
wine msiexec /x "$msi" /qn; rc=$?
[ $rc -eq 0 ] || fail "msiexec /x exited with $rc"
[ ! -e "$install_dir" ] || fail "$install_dir is left: $(find "$install_dir" | head -5 | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the shortcut is left"
[ ! -e "$vst3" ] || fail "the VST3 plug-in is left"
[ "$(entries)" -eq 0 ] || fail "the Apps & features entry is left"

# 5. An older version, then this one over it.
wine msiexec /i "$older" /qn; rc=$?
[ $rc -eq 0 ] || fail "installing the older MSI exited with $rc"
wine msiexec /i "$msi" /qn; rc=$?
[ $rc -eq 0 ] || fail "installing over the older version exited with $rc"
[ "$(entries)" -eq 1 ] || fail "after the upgrade: $(entries) Apps & features entries, not 1"
[ "$(entry_value "$code" DisplayVersion)" = "$version" ] || fail "after the upgrade the entry's version is \"$(entry_value "$code" DisplayVersion)\""
# ... and the older one over this one is refused.
wine msiexec /i "$older" /qn; rc=$?
[ $rc -ne 0 ] || fail "the older MSI was installed over the newer one"
wine msiexec /x "$msi" /qn
[ ! -e "$install_dir" ] || fail "$install_dir is left after the upgrade's uninstall"

echo "$failures failed"
[ "$failures" -eq 0 ]
