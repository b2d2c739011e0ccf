#!/usr/bin/env bash
# Builds the tests with clang's sanitizers in a build folder of their own and
# runs them.
#
#   scripts/sanitize.sh address   address + undefined behaviour + leaks, in build-asan/
#                                 (also builds the fuzz targets: same instrumented JUCE)
#   scripts/sanitize.sh thread    thread sanitizer, in build-tsan/: the tests that cross threads
#
# Extra arguments go to ctest, e.g. scripts/sanitize.sh address -R RandomHost.
# Environment: LUMODRAVE_ASAN_BUILD / LUMODRAVE_TSAN_BUILD choose other build folders.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-}
shift || true

case $kind in
    address)
        build=${LUMODRAVE_ASAN_BUILD:-$root/build-asan}
        options=(-DLUMODRAVE_SANITIZE=address,undefined -DLUMODRAVE_FUZZ=ON)
        targets=all
        selection=()
        ;;
    thread)
        build=${LUMODRAVE_TSAN_BUILD:-$root/build-tsan}
        options=(-DLUMODRAVE_SANITIZE=thread)
        # The tests that cross threads: audio, host and message threads at once,
        # instances and editors made and destroyed while audio runs, the bundle's
        # message loop handed between its own thread and the host's. Only their
        # executables are built, so the framework is compiled once, for them.
        targets="lumodrave_thread_tests lumodrave_editor_tests lumodrave_idle_tests"
        selection=(-R '^(Threads|Lifecycle|EditorLifecycle|IdleHandOver|LoadedAndActive/Idle)\.')
        ;;
    *)
        echo "usage: scripts/sanitize.sh address|thread [ctest arguments...]" >&2
        exit 2
        ;;
esac

# clang: its sanitizers and libFuzzer come with the set-up (libclang-rt-14-dev).
LUMODRAVE_TARGETS=$targets "$root/scripts/build.sh" "$build" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${options[@]}"

source "$root/scripts/lib/common.sh"
run_tests "$build" "${selection[@]}" "$@"
