#!/usr/bin/env bash
# Makes the Debian package lumodrave_<version>_<arch>.deb from a Release build
# that scripts/build.sh (or scripts/test.sh) has made, and checks it with
# lintian when that is installed. The version is the project's (CMakeLists.txt);
# the dependencies are worked out from the binaries by dpkg-shlibdeps.
#
#   scripts/package.sh [build-dir [output-dir]]     (default: build/ into out/)
#
# The same commit gives the same bytes, wherever and whenever it is built and
# whatever the umask: every file gets a fixed mode and the commit's time
# (SOURCE_DATE_EPOCH), dpkg-deb owns them to root and sorts them.
#
# Prints lintian's findings, then the package's path on the last line. Changes
# nothing on the machine: installing is `apt-get install ./<file>.deb`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
output=$(realpath -m "${2:-$root/out}")
umask 022

fail() { echo "package: $*" >&2; exit 1; }

# Each tool with the Debian package that brings it (scripts/setup.sh installs them).
for tool in cmake:cmake ninja:ninja-build dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev \
            help2man:help2man gzip:gzip strip:binutils md5sum:coreutils; do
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

source "$root/scripts/lib/source-date.sh"
export_source_date_epoch "$root"

# Brings what goes into the package up to date (the tests are not needed), with
# the man pages and the compressed changelog; a build configured for another
# commit's time is configured again first, so that the time it compiles in is
# this commit's.
[[ $(cat "$build/source-date-epoch.txt" 2>/dev/null) == "$SOURCE_DATE_EPOCH" ]] || cmake "$build" >/dev/null
cmake --build "$build" --target LumoDrave_VST3 LumoDrave_LV2 lumodrave-render lumodrave-snapshot lumodrave_package_documents >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/lumodrave-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
staged=$work/root

# What the install rules put under /usr, stripped as Debian's packages are.
DESTDIR=$staged cmake --install "$build" --prefix /usr --strip >/dev/null

# Modes: folders and programs 755, everything else 644, whatever the umask was
# when the build made them.
find "$staged" -type d -exec chmod 0755 {} +
find "$staged" -type f -perm /111 -exec chmod 0755 {} +
find "$staged" -type f ! -perm /111 -exec chmod 0644 {} +

# The libraries the ELF files link, as dpkg-shlibdeps names their packages for
# Debian's own (it wants a debian/control to stand in).
mapfile -t elf_files < <(find "$staged" -type f -exec sh -c 'head -c 4 "$1" | grep -q "^.ELF"' _ {} \; -print | LC_ALL=C sort)
mkdir -p "$work/shlibs/debian"
printf 'Source: lumodrave\n\nPackage: lumodrave\nArchitecture: any\n' >"$work/shlibs/debian/control"
# Its warnings are kept, and shown when it fails or finds nothing.
if ! shlibs_output=$(cd "$work/shlibs" && dpkg-shlibdeps -O "${elf_files[@]/#/-e}" 2>"$work/shlibdeps.log"); then
    cat "$work/shlibdeps.log" >&2
    fail "dpkg-shlibdeps failed"
fi
shlibs_depends=$(sed -n 's/^shlibs:Depends=//p' <<<"$shlibs_output")
[[ -n $shlibs_depends ]] || { cat "$work/shlibdeps.log" >&2; fail "dpkg-shlibdeps found no dependencies"; }

# Installed-Size as dpkg counts it: each file's size in KiB rounded up, and one
# for every other entry; from the files' sizes, not the disk's blocks.
installed_size=$(find "$staged" -mindepth 1 -printf '%y %s\n' \
                 | awk '{ total += ($1 == "f") ? int(($2 + 1023) / 1024) : 1 } END { print total }')

mkdir -p "$staged/DEBIAN"
architecture=$(dpkg --print-architecture)
control=$(<"$build/packaging/control")
control=${control//'${Arch}'/"$architecture"}
control=${control//'${Installed-Size}'/"$installed_size"}
control=${control//'${shlibs:Depends}'/"$shlibs_depends"}
printf '%s\n' "$control" >"$staged/DEBIAN/control"
(cd "$staged" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 md5sum) \
    >"$staged/DEBIAN/md5sums"
chmod 0644 "$staged/DEBIAN/control" "$staged/DEBIAN/md5sums"

# One time for every entry, links too: the commit's.
find "$staged" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +

field() { sed -n "s/^$1: //p" "$staged/DEBIAN/control"; }
mkdir -p "$output"
package=$output/$(field Package)_$(field Version)_$(field Architecture).deb
dpkg-deb --root-owner-group -Zxz --build "$staged" "$package" >/dev/null || fail "dpkg-deb failed"

if command -v lintian >/dev/null; then
    echo "lintian $(basename "$package"):"
    lintian "$package" 2>&1 | sed '/^running with root privileges/d; s/^/  /' || fail "lintian found errors in $package"
    echo "  (end of lintian's findings)"
else
    echo "lintian is not installed: the package was not checked (Debian package lintian)"
fi
echo "$package"
