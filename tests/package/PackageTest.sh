#!/usr/bin/env bash
# Installs the built Debian package on this machine as a user would (apt-get pulls
# what it depends on), runs what it installed from /usr/bin, validates the desktop
# entry and the unit, then purges the package and checks that none of its files
# is left. Needs root (or sudo). Refuses to run where quillet is installed already.
set -euo pipefail

deb="$(realpath "$1")"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "PackageTest: FAILED: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' quillet 2>/dev/null | grep -q "install ok installed"; then
    fail "quillet is installed on this machine already; remove it first"
fi

"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" > "$work/install.log" 2>&1 \
    || { cat "$work/install.log"; fail "apt-get install $deb"; }
dpkg-query -L quillet > "$work/files"

# The package, whatever happens next, goes again.
purged=0
purge() {
    [ $purged -eq 1 ] && return
    purged=1
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq quillet > "$work/purge.log" 2>&1 \
        || { cat "$work/purge.log"; fail "apt-get purge quillet"; }
}
trap 'purge; rm -rf "$work"' EXIT

for program in quillet quillet-replay quillet-check quillet-bridge quillet-receiver; do
    [ -x "/usr/bin/$program" ] || fail "/usr/bin/$program is not installed"
    [ -f "/usr/share/man/man1/$program.1.gz" ] || fail "no man page for $program"
done

version="$(/usr/bin/quillet-replay --version)"
[[ "$version" =~ ^quillet-replay\ [0-9]+\.[0-9]+\.[0-9]+\ \([0-9]+\)$ ]] || fail "quillet-replay --version said \"$version\""

# The installed examples check clean (warnings allowed, no error: exit status 0).
export HOME="$work/home"
mkdir -p "$HOME"
for config in /usr/share/doc/quillet/examples/DC.csv /usr/share/doc/quillet/examples/json-rest/DC.csv; do
    /usr/bin/quillet-check --config "$config" > "$work/check.txt" || { cat "$work/check.txt"; fail "quillet-check on $config"; }
done

/usr/bin/quillet-bridge --help | grep -q -- "--raw PATH" || fail "quillet-bridge --help"
man --warnings -l /usr/share/man/man1/quillet-bridge.1.gz > /dev/null 2> "$work/man.txt"
[ ! -s "$work/man.txt" ] || { cat "$work/man.txt"; fail "the bridge's man page has warnings"; }

desktop-file-validate /usr/share/applications/quillet.desktop || fail "desktop-file-validate"
[ -f /usr/lib/vst3/Quillet.vst3/Contents/x86_64-linux/Quillet.so ] || fail "the VST3 plug-in is not in /usr/lib/vst3"
[ -f /usr/lib/lv2/Quillet.lv2/manifest.ttl ] || fail "the LV2 plug-in is not in /usr/lib/lv2"
if command -v lv2ls > /dev/null; then
    lv2ls | grep -qx "https://marrowick.com/plugins/quillet" || fail "lv2ls does not list the installed LV2 plug-in"
fi

# The installed LV2 in a real host: jalv on a JACK server with its dummy backend.
bash "$(dirname "$0")/../plugin/JalvJackTest.sh" /usr/lib/lv2 https://marrowick.com/plugins/quillet /usr/bin/quillet-receiver \
    > "$work/jalv.txt" 2>&1 || { cat "$work/jalv.txt"; fail "the installed LV2 plug-in in jalv under JACK"; }
[ -f /usr/share/icons/hicolor/256x256/apps/quillet.png ] || fail "no icon"
grep -q "ExecStart=/usr/bin/quillet-bridge " /usr/lib/systemd/system/quillet-bridge.service || fail "the unit does not start /usr/bin/quillet-bridge"
if command -v systemctl > /dev/null && [ -d /run/systemd/system ]; then
    [ "$(systemctl is-enabled quillet-bridge 2>/dev/null || true)" = "disabled" ] || fail "the bridge's unit is enabled"
fi

# The completion offers a tool's own options.
completions="$(bash -c 'source /usr/share/bash-completion/completions/quillet-check
                         COMP_WORDS=(quillet-check --f); COMP_CWORD=1; _quillet_tool; echo "${COMPREPLY[*]}"')"
[ "$completions" = "--format" ] || fail "bash completion for \"quillet-check --f\" gave \"$completions\""

purge
shopt -s nocasematch
while read -r path; do
    # Folders the system shares (/usr/bin, /usr/share/man/man1, ...) stay.
    if [ -e "$path" ] && [ ! -d "$path" ]; then
        fail "$path is left after purge"
    fi
    if [ -d "$path" ] && [[ "$path" == *quillet* ]]; then
        fail "the folder $path is left after purge"
    fi
done < "$work/files"

echo "PackageTest: installed, ran and purged $(basename "$deb") ($(wc -l < "$work/files") paths)"
