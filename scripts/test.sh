#!/usr/bin/env bash
# Sets up from nothing, builds, and runs every test. Editor tests need a display:
# a virtual one (Xvfb) is started when there is none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build

"$root/scripts/build.sh" "$build"

run_tests=(ctest --test-dir "$build" --output-on-failure --no-tests=error -j 2)
if [[ -z ${DISPLAY:-} ]]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "${run_tests[@]}"
else
    "${run_tests[@]}"
fi
