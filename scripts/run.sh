#!/usr/bin/env bash
# The main job: set up, build the plug-in and install it where Linux VST3 hosts
# look for it (~/.vst3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build

LUMODRAVE_TARGETS=LumoDrave_VST3 "$root/scripts/build.sh" "$build"

bundle=$build/LumoDrave_artefacts/Release/VST3/LumoDrave.vst3
destination=$HOME/.vst3
mkdir -p "$destination"
rm -rf "$destination/LumoDrave.vst3"
cp -R "$bundle" "$destination/"
echo "Installed: $destination/LumoDrave.vst3"
