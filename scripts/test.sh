#!/usr/bin/env bash
# Sets up from nothing, builds, and runs every test. Editor tests need a display:
# a virtual one (Xvfb) is started when there is none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build

source "$root/scripts/lib/common.sh"

"$root/scripts/build.sh" "$build"
run_tests "$build"
