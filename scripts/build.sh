#!/usr/bin/env bash
# Configures and builds the project in a build folder (default: build/).
#   scripts/build.sh [build-dir] [extra cmake -D options...]
# Environment: LUMODRAVE_TARGETS (default: all), LUMODRAVE_JUCE_DIR (a JUCE 8 checkout),
# SOURCE_DATE_EPOCH (default: the last commit's time).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/source-date.sh"
export_source_date_epoch "$root"
build=${1:-$root/build}
shift || true

"$root/scripts/setup.sh"

options=(-G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release)
[[ -n ${LUMODRAVE_JUCE_DIR:-} ]] && options+=("-DLUMODRAVE_JUCE_DIR=$LUMODRAVE_JUCE_DIR")

export CCACHE_BASEDIR=$root
# Debug builds (the framework's build helper) would otherwise hash the folder they
# are built in, and a fresh clone could not reuse them.
export CCACHE_NOHASHDIR=1
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
cmake "${options[@]}" "$@" >/dev/null
cmake --build "$build" --target ${LUMODRAVE_TARGETS:-all}
