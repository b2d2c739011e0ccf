#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine,
# then fetches JUCE and builds Steinberg's VST3 validator into third_party/. Safe
# to run again: it skips what is there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
    # unpacking Debian's JUCE source package, and our patches on top
    dpkg-dev debian-archive-keyring patch
    # what JUCE needs on Linux
    libasound2-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    libxcomposite-dev libfreetype-dev libfontconfig1-dev
    libjpeg-dev libpng-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
    # tests, benchmarks and the headless display
    libgtest-dev libgmock-dev libbenchmark-dev valgrind xvfb xauth fonts-dejavu-core
    # a real window manager on a private display, for the editor window tests
    openbox
    # the DAW test: Ardour 7, driven headless through its Lua session tool
    ardour
    # the DAW GUI test (tests/daw-gui): pointer and keys, the window manager's close, window grabs
    xdotool wmctrl x11-apps x11-utils python3
    # the LV2 build's proof: our LV2 host layer on lilv, and Debian's LV2 validator and tools
    liblilv-dev lv2-dev sordi lilv-utils
    # the Debian package (scripts/package.sh): man pages from --help, ELF detection, its check
    help2man file lintian
    # its hardening (hardening-check), where two builds differ (scripts/check-reproducible.sh),
    # and a root of another Debian release to install it in (tests/package/install-roundtrip-in-release.sh)
    devscripts diffoscope-minimal debootstrap
)

# One question to dpkg for all of them, so that a build on a machine that has
# everything (scripts/build.sh runs this first) does not wait for one per package.
declare -A installed=()
while read -r _ state status package; do
    [[ $state == ok && $status == installed ]] && installed[$package]=1
done < <(dpkg-query -W -f='${Status} ${Package}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
    [[ -n ${installed[$p]:-} ]] || missing+=("$p")
done

if ((${#missing[@]})); then
    sudo=""; [[ $(id -u) -eq 0 ]] || sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

"$root/scripts/fetch-juce.sh" >/dev/null
"$root/scripts/fetch-vst3-validator.sh" >/dev/null
