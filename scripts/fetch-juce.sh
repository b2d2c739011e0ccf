#!/usr/bin/env bash
# Fetches JUCE 8 as Debian's source package (patches applied) into a git-ignored
# cache folder, then applies our own patches from patches/juce/ on top. Uses a
# private apt configuration (scripts/lib/private-apt.sh), so the machine's own
# apt sources stay untouched.
# A second run finds the cache and does no network work; a cache from before the
# patch set changed gets the missing patches in place (the folder keeps its name,
# so builds keep their compiled objects).
#
#   scripts/fetch-juce.sh [cache-dir]      (default: third_party/)
#
# Prints the path of the unpacked JUCE tree on its last line.
set -euo pipefail

JUCE_SOURCE_PACKAGE=juce
JUCE_SOURCE_VERSION=8.0.6+ds-2
JUCE_SOURCE_SUITE=trixie

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${1:-$root/third_party}
tree=$cache/juce-${JUCE_SOURCE_VERSION%%+*}
stamp=$tree/.lumodrave-fetched

patch_dir=$root/patches/juce
patch_set=$( (cd "$patch_dir" && sha256sum -- *.patch) | sha256sum | cut -c 1-16)
patch_stamp=$tree/.lumodrave-patches-$patch_set

applied=$tree/.lumodrave-applied-patches

# Brings the tree to the current patch set: takes out a patch applied earlier
# that has changed or gone since (copies of applied patches are kept for that),
# the last applied first, then applies each patch that is not in the tree yet.
apply_our_patches() {
    local p old earlier i
    local patches=$root/scripts/juce-patches.sh
    mkdir -p "$applied"
    earlier=("$applied"/*.patch)
    for ((i = ${#earlier[@]} - 1; i >= 0; --i)); do
        old=${earlier[i]}
        [[ -f $old ]] || continue
        cmp -s "$old" "$patch_dir/${old##*/}" && continue
        "$patches" revert "$tree" "$old" \
            || { echo "fetch-juce: delete $tree to fetch JUCE afresh" >&2; exit 1; }
        rm "$old"
    done
    for p in "$patch_dir"/*.patch; do
        if ! "$patches" is-in "$tree" "$p"; then
            "$patches" apply "$tree" "$p" \
                || { echo "fetch-juce: delete $tree to fetch JUCE afresh" >&2; exit 1; }
        fi
        cp "$p" "$applied/"
    done
    rm -f "$tree"/.lumodrave-patches-*
    touch "$patch_stamp"
}

if [[ -f $stamp ]]; then
    [[ -f $patch_stamp ]] || apply_our_patches
    echo "$tree"
    exit 0
fi

command -v dpkg-source >/dev/null || { echo "fetch-juce: dpkg-source is missing (package dpkg-dev)" >&2; exit 1; }

source "$root/scripts/lib/private-apt.sh"
private_apt_init "$cache/apt" "$JUCE_SOURCE_SUITE" fetch-juce
work=$cache/src-download
rm -rf "$work" && mkdir -p "$work"
( cd "$work" && apt-get "${private_apt_options[@]}" source -qq "$JUCE_SOURCE_PACKAGE=$JUCE_SOURCE_VERSION" )

unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "${JUCE_SOURCE_PACKAGE}-*" | head -n 1)
[[ -f $unpacked/CMakeLists.txt ]] || { echo "fetch-juce: unpacking the source package failed" >&2; exit 1; }
rm -rf "$tree"
mv "$unpacked" "$tree"
rm -rf "$work"
private_apt_drop
apply_our_patches
touch "$stamp"
echo "$tree"
