#!/usr/bin/env bash
# The Debian packages that make install and make deb need besides the build's:
# help2man for the man pages, dpkg-dev for dpkg-shlibdeps, lintian and
# desktop-file-utils for the package's checks, and jackd2, jalv and
# python3-jack-client to run the installed LV2 plug-in in a real host. Only
# missing ones go to apt-get.
set -euo pipefail

packages=(help2man dpkg-dev lintian desktop-file-utils jackd2 jalv python3-jack-client)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
