#!/usr/bin/env bash
# Everything the Windows cross build needs, on Debian: the MinGW-w64 compilers,
# Wine to run the results, and static MinGW builds of the libraries Debian does not
# ship for MinGW (libcurl with Windows' own TLS, libjpeg-turbo and libpng, which
# JUCE's image code needs), built from Debian's own source packages into
# build/windows-deps/prefix. The libraries are built once; a stamp file per library
# keeps them.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
deps="$root/build/windows-deps"
prefix="$deps/prefix"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs="${JOBS:-$(nproc)}"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
apt_install() {
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@"
}

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          wine wine64 libz-mingw-w64-dev dpkg-dev zip cmake ninja-build xvfb xauth
          juce-modules-source juce-tools libfmt-dev nlohmann-json3-dev wixl msitools)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    apt_install "${missing[@]}"
fi

mkdir -p "$deps/src" "$prefix/include"

# {fmt} and nlohmann-json are used header-only: their headers, never the rest of
# /usr/include.
if [ ! -f "$prefix/include/fmt/format.h" ]; then
    cp -r /usr/include/fmt "$prefix/include/"
fi

if [ ! -f "$prefix/include/nlohmann/json.hpp" ]; then
    cp -r /usr/include/nlohmann "$prefix/include/"
fi

# The source entries mirror the machine's own binary entries (deb822 or one-line
# form), so the sources come from the mirror the machine already uses.
ensure_sources() {
    if apt-get source --print-uris curl >/dev/null 2>&1; then
        return
    fi
    local list=/etc/apt/sources.list.d/quillet-deb-src
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed -n '/^Types:/,$p' /etc/apt/sources.list.d/debian.sources \
            | sed 's/^Types:.*/Types: deb-src/' | "${sudo_cmd[@]}" tee "$list.sources" >/dev/null
    fi
    if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
        grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | "${sudo_cmd[@]}" tee "$list.list" >/dev/null
    fi
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
}

# Unpacks the Debian source package into $deps/src/<name> (once).
fetch() {
    local package="$1" name="$2"
    if [ -d "$deps/src/$name" ]; then
        return
    fi
    ensure_sources
    local work="$deps/src/.fetch-$name"
    rm -rf "$work" && mkdir -p "$work"
    # The newest source first; a mirror may lack it (security updates), so every
    # version the sources list is tried in turn.
    local fetched=""
    for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -rV | uniq); do
        if (cd "$work" && apt-get source -qq "$package=$version" >/dev/null 2>&1); then
            fetched="$version"
            break
        fi
        rm -rf "${work:?}"/*
    done
    if [ -z "$fetched" ]; then
        echo "windows-deps: cannot fetch the source of $package" >&2
        exit 1
    fi
    echo "windows-deps: $package $fetched"
    local unpacked
    unpacked="$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)"
    mv "$unpacked" "$deps/src/$name"
    rm -rf "$work"
}

cross_cmake() {
    local source="$1" build="$2"
    shift 2
    cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQUILLET_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
    cmake --build "$build" -j "$jobs" >/dev/null
}

zlib="/usr/x86_64-w64-mingw32/lib/libz.a"

if [ ! -f "$deps/curl.stamp" ]; then
    echo "windows-deps: building libcurl"
    fetch curl curl
    cross_cmake "$deps/src/curl" "$deps/build-curl" \
        -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
        -DCURL_ZLIB=ON -DZLIB_LIBRARY="$zlib" -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
        -DCURL_DISABLE_LDAP=ON -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_BROTLI=OFF \
        -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DENABLE_MANUAL=OFF
    cmake --install "$deps/build-curl" >/dev/null
    touch "$deps/curl.stamp"
fi

if [ ! -f "$deps/jpeg.stamp" ]; then
    echo "windows-deps: building libjpeg-turbo"
    fetch libjpeg-turbo jpeg
    cross_cmake "$deps/src/jpeg" "$deps/build-jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
        -DWITH_TURBOJPEG=OFF -DCMAKE_SYSTEM_PROCESSOR=AMD64
    cmake --install "$deps/build-jpeg" >/dev/null || true
    mkdir -p "$prefix/lib" "$prefix/include"
    cp "$deps/build-jpeg/libjpeg.a" "$prefix/lib/"
    cp "$deps/src/jpeg/"{jpeglib.h,jmorecfg.h,jerror.h,jpegint.h} "$deps/build-jpeg/jconfig.h" "$prefix/include/"
    # JUCE reads jpeglib.h in a namespace of its own after <windows.h>; with GCC the
    # type 'boolean' must exist there too, so jconfig.h declares it unconditionally
    # (the same type that rpcndr.h declares).
    sed -i 's/^#ifndef __RPCNDR_H__.*$/#if 1/' "$prefix/include/jconfig.h" 2>/dev/null || true
    grep -q "typedef unsigned char boolean;" "$prefix/include/jconfig.h" \
        || printf '\n#ifndef HAVE_BOOLEAN\n#define HAVE_BOOLEAN\ntypedef unsigned char boolean;\n#endif\n' >> "$prefix/include/jconfig.h"
    touch "$deps/jpeg.stamp"
fi

if [ ! -f "$deps/png.stamp" ]; then
    echo "windows-deps: building libpng"
    fetch libpng1.6 png
    cross_cmake "$deps/src/png" "$deps/build-png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$zlib" -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DSKIP_INSTALL_PROGRAMS=ON
    cmake --install "$deps/build-png" >/dev/null
    touch "$deps/png.stamp"
fi

echo "windows-deps: ready in $prefix"
