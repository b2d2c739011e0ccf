#!/usr/bin/env bash
# Builds Steinberg's VST3 validator (the SDK's own conformance suite) from
# Debian's vst3sdk source package, once, into a git-ignored cache folder. Uses
# the same private apt configuration as the JUCE fetch (scripts/lib/private-apt.sh).
# A second run finds the built validator and does no network work and no build.
#
#   scripts/fetch-vst3-validator.sh [cache-dir]      (default: third_party/)
#
# Prints the path of the validator program on its last line.
set -euo pipefail

VST3SDK_SOURCE_PACKAGE=vst3sdk
VST3SDK_SOURCE_VERSION=3.7.10.14+~4.13.3-4
VST3SDK_SOURCE_SUITE=trixie
# The upstream tarballs the validator is built from, and the folder each goes to
# in the SDK's tree ("" is the main tarball: the top-level CMakeLists.txt).
# The GUI toolkit's tarball (vstgui4) is not needed.
VST3SDK_COMPONENTS=(":." "base:base" "pluginterfaces:pluginterfaces" "public-sdk:public.sdk" "cmake:cmake")

# Only the validator: no GUI toolkit, no example plug-ins or hosts, no links
# into ~/.vst3, and nothing that runs the validator while building.
VALIDATOR_OPTIONS=(
    -DCMAKE_BUILD_TYPE=Release
    -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF
    -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF
    -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF
    -DSMTG_CREATE_PLUGIN_LINK=OFF
    -DSMTG_RUN_VST_VALIDATOR=OFF
)

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${1:-$root/third_party}
upstream_version=${VST3SDK_SOURCE_VERSION%-*}
tree=$cache/vst3sdk-${upstream_version%%+*}
fetched=$tree/.lumodrave-fetched
build=$tree/build-validator
validator=$build/bin/Release/validator
# Other build options make another stamp, so the validator is built again.
built=$tree/.lumodrave-built-$(printf '%s\n' "${VALIDATOR_OPTIONS[@]}" | sha256sum | cut -c 1-16)

if [[ -f $built && -x $validator ]]; then
    echo "$validator"
    exit 0
fi

fail() { echo "fetch-vst3-validator: $*" >&2; exit 1; }

if [[ ! -f $fetched ]]; then
    source "$root/scripts/lib/private-apt.sh"
    private_apt_init "$cache/apt-vst3sdk" "$VST3SDK_SOURCE_SUITE" fetch-vst3-validator

    work=$cache/vst3sdk-download
    rm -rf "$work" && mkdir -p "$work"
    request="$VST3SDK_SOURCE_PACKAGE=$VST3SDK_SOURCE_VERSION"

    # What the signed index lists for this version: file name, size and SHA-256
    # (asked in an empty folder, where apt lists every file).
    manifest=$( (cd "$work" && apt-get "${private_apt_options[@]}" source --print-uris -qq "$request") ) \
        || fail "the $VST3SDK_SOURCE_SUITE index has no source package $request"

    # The mirror answers 404 for this version's .dsc and Debian tarball, so apt
    # fetches the upstream tarballs and then exits non-zero: expected. Whether
    # what we need arrived whole is checked below, file by file.
    (cd "$work" && apt-get "${private_apt_options[@]}" source --download-only -qq "$request") > "$work/apt.log" 2>&1 || true

    staging=$work/tree
    mkdir -p "$staging"
    for component in "${VST3SDK_COMPONENTS[@]}"; do
        name=${component%%:*} folder=${component#*:}
        file=${VST3SDK_SOURCE_PACKAGE}_${upstream_version}.orig${name:+-$name}.tar.gz
        listed=$(awk -v f="$file" '$2 == f { print $4 }' <<< "$manifest")
        [[ $listed == SHA256:* ]] || fail "$file is not listed with a SHA-256 in the signed $VST3SDK_SOURCE_SUITE index"
        [[ -f $work/$file ]] || fail "$file did not arrive from the mirror (apt's log: $work/apt.log)"
        echo "${listed#SHA256:}  $work/$file" | sha256sum --check --quiet --status \
            || fail "$file does not match the SHA-256 in the signed index (a partial or damaged download)"
        mkdir -p "$staging/$folder"
        tar -xzf "$work/$file" --strip-components=1 -C "$staging/$folder"
    done
    [[ -f $staging/public.sdk/samples/vst-hosting/validator/CMakeLists.txt ]] \
        || fail "the unpacked SDK has no validator (public.sdk/samples/vst-hosting/validator)"

    rm -rf "$tree"
    mv "$staging" "$tree"
    rm -rf "$work"
    private_apt_drop
    touch "$fetched"
fi

command -v cmake >/dev/null || fail "cmake is missing (scripts/setup.sh installs it)"
echo "fetch-vst3-validator: building Steinberg's VST3 validator (once; log in $build/build.log)" >&2
rm -f "$tree"/.lumodrave-built-*
mkdir -p "$build"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR=$tree CCACHE_NOHASHDIR=1 CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
{
    cmake -G Ninja -S "$tree" -B "$build" "${VALIDATOR_OPTIONS[@]}" "${launcher[@]}" \
        && cmake --build "$build" --target validator
} > "$build/build.log" 2>&1 || { tail -n 30 "$build/build.log" >&2; fail "building the validator failed (log: $build/build.log)"; }
[[ -x $validator ]] || fail "the build made no $validator"
touch "$built"
echo "$validator"
