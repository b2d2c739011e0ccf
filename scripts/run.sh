#!/usr/bin/env bash
# The main job: set up, build the plug-in and its renderer, install the plug-in
# where Linux hosts look for it (the VST3 in ~/.vst3, the LV2 in ~/.lv2), and
# render a short demo through the installed VST3 into out/demo/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build

LUMODRAVE_TARGETS="LumoDrave_VST3 LumoDrave_LV2 lumodrave-render lumodrave-snapshot" "$root/scripts/build.sh" "$build"

# The build says where it put each bundle.
install_bundle() {
    local bundle=$1 destination=$2
    mkdir -p "$destination"
    rm -rf "${destination:?}/$(basename "$bundle")"
    cp -R "$bundle" "$destination/"
    echo "Installed: $destination/$(basename "$bundle")"
}
install_bundle "$(<"$build/lv2-bundle-folder.txt")" "$HOME/.lv2"
bundle=$(<"$build/bundle-folder.txt")
install_bundle "$bundle" "$HOME/.vst3"
installed=$HOME/.vst3/$(basename "$bundle")

# The demo: four bars of a sustained chord at 128 bpm (16 beats, 7.5 s), rendered
# as a host would play it, at full depth, at half the knob, and bypassed to compare.
renderer=$build/tools/render/lumodrave-render
demo=$root/out/demo
mkdir -p "$demo"
demo_settings=(--plugin "$installed" --signal chord --tempo 128 --seconds 7.5 --quiet)

for mix in 100 50; do
    "$renderer" "${demo_settings[@]}" --mix "$mix" -o "$demo/chord-mix$mix.wav" --gain-png "$demo/gain-mix$mix.png"
done
"$renderer" "${demo_settings[@]}" --bypass -o "$demo/chord-bypassed.wav"

# The editor as the framework draws it, mid-beat.
"$build/tools/editor-snapshot/lumodrave-snapshot" "$demo/editor.png" --mix 80 --phase 0.25 --gr 0.45 >/dev/null

echo "Demo (4 bars at 128 bpm):"
for file in "$demo"/chord-mix100.wav "$demo"/chord-mix50.wav "$demo"/chord-bypassed.wav \
            "$demo"/gain-mix100.png "$demo"/gain-mix50.png "$demo"/editor.png; do
    echo "  $file"
done
