#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Quillet need:
# the toolchain, JUCE and the libraries it compiles against (the X11 extensions,
# ALSA and FreeType headers its modules include), {fmt}, nlohmann-json (the JSON
# check), libcurl, libmicrohttpd
# (the receiver's HTTP server), GoogleTest and
# Google Benchmark, clang with its sanitizer runtime for the fuzzers, clang-format
# for the style check, Xvfb, xauth and xdotool for the tests with windows,
# lilv-utils for the LV2 bundle's check, and
# Python's requests for the posting benchmark's peer, openssl for the tests'
# self-signed certificates.
# Quick when everything is already there: only missing packages go to apt-get.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    juce-modules-source juce-tools
    libfmt-dev libcurl4-openssl-dev libmicrohttpd-dev nlohmann-json3-dev
    libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format-14
    libasound2-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libxext-dev libfreetype-dev
    xvfb xauth xdotool lilv-utils
    python3-requests openssl
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
