#!/usr/bin/env bash
# Makes the Debian package lumodrave_<version>_<arch>.deb from a Release build
# that scripts/build.sh (or scripts/test.sh) has made, and checks it with
# lintian when that is installed. The version is the project's (CMakeLists.txt);
# the dependencies are worked out from the binaries by dpkg-shlibdeps.
#
#   scripts/package.sh [build-dir [output-dir]]     (default: build/ into out/)
#
# Prints lintian's findings, then the package's path on the last line. Changes
# nothing on the machine: installing is `apt-get install ./<file>.deb`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
output=$(realpath -m "${2:-$root/out}")

fail() { echo "package: $*" >&2; exit 1; }

# Each tool with the Debian package that brings it (scripts/setup.sh installs them).
for tool in cmake:cmake cpack:cmake ninja:ninja-build dpkg:dpkg dpkg-shlibdeps:dpkg-dev \
            help2man:help2man gzip:gzip file:file strip:binutils; do
    command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is missing (Debian package ${tool#*:})"
done

cache=$build/CMakeCache.txt
[[ -f $cache ]] || fail "$build has not been built: no CMakeCache.txt (run scripts/build.sh first)"
setting() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
[[ $(setting CMAKE_BUILD_TYPE) == Release ]] || fail "$build is not a Release build (scripts/build.sh makes one)"
[[ -z $(setting LUMODRAVE_SANITIZE) && $(setting LUMODRAVE_FUZZ) != ON ]] \
    || fail "$build is a checked build (sanitizers or fuzzing); package a plain Release build"
for artefact in "LumoDrave_artefacts/Release/VST3/LumoDrave.vst3/Contents/Resources/moduleinfo.json" \
                "LumoDrave_artefacts/Release/LV2/LumoDrave.lv2/manifest.ttl" \
                tools/render/lumodrave-render tools/editor-snapshot/lumodrave-snapshot; do
    [[ -e $build/$artefact ]] || fail "$build has not been built: $artefact is missing (run scripts/build.sh first)"
done

# Brings what goes into the package up to date (the tests are not needed), with
# the man pages and the compressed changelog; then CPack installs and packs it.
cmake --build "$build" --target LumoDrave_VST3 LumoDrave_LV2 lumodrave-render lumodrave-snapshot lumodrave_package_documents >/dev/null
mkdir -p "$output"
log=$output/cpack.log
cpack --config "$build/CPackConfig.cmake" -B "$output" >"$log" 2>&1 || { cat "$log" >&2; fail "cpack failed (log above)"; }
package=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' "$log")
rm -rf "$output/_CPack_Packages" "$log"
[[ -f $package ]] || fail "cpack made no .deb"

if command -v lintian >/dev/null; then
    echo "lintian $(basename "$package"):"
    lintian "$package" 2>&1 | sed '/^running with root privileges/d; s/^/  /' || fail "lintian found errors in $package"
    echo "  (end of lintian's findings)"
else
    echo "lintian is not installed: the package was not checked (Debian package lintian)"
fi
echo "$package"
