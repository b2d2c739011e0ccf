#!/usr/bin/env bash
# Our framework patches go onto a JUCE tree of 8.0.6's layout and of the layout
# from 8.0.11 on (the VST3 SDK moved into juce_audio_processors_headless), the
# way the README tells users of their own JUCE: one loop over the patches. Each
# must then be in whole, and the configure check must find its files.
#
#   check-layouts.sh <fetched JUCE tree with our patches in>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fetched=$1
patches=("$root"/patches/juce/*.patch)
tool=$root/scripts/juce-patches.sh

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The files the patches touch, as Debian ships them: copied from the fetched
# tree, then the patches taken out, the last first.
pristine=$scratch/pristine
for p in "${patches[@]}"; do
    while read -r file; do
        [[ -e $fetched/$file ]] && install -D -m 644 "$fetched/$file" "$pristine/$file"
    done < <("$tool" files "$fetched" "$p")
done
for ((i = ${#patches[@]} - 1; i >= 0; --i)); do
    "$tool" revert "$pristine" "${patches[i]}"
done

check_layout() {
    local name=$1 tree=$2 p file
    for p in "${patches[@]}"; do
        "$tool" apply "$tree" "$p"
    done
    for p in "${patches[@]}"; do
        "$tool" is-in "$tree" "$p" || { echo "$name: ${p##*/} is not in whole after the loop" >&2; exit 1; }
        while read -r file; do
            [[ -f $tree/$file ]] || { echo "$name: ${p##*/} names $file, which the tree does not have" >&2; exit 1; }
        done < <("$tool" files "$tree" "$p")
    done
    echo "$name: all ${#patches[@]} patches in"
}

cp -a "$pristine" "$scratch/8.0.6"
check_layout "8.0.6 layout" "$scratch/8.0.6"

later=$scratch/8.0.11
cp -a "$pristine" "$later"
mkdir -p "$later/modules/juce_audio_processors_headless/format_types"
mv "$later/modules/juce_audio_processors/format_types/VST3_SDK" "$later/modules/juce_audio_processors_headless/format_types/"
check_layout "8.0.11 layout" "$later"
[[ $("$tool" path "$later" modules/juce_audio_processors/format_types/VST3_SDK) == modules/juce_audio_processors_headless/format_types/VST3_SDK ]] \
    || { echo "8.0.11 layout: the SDK is not found where it moved" >&2; exit 1; }
