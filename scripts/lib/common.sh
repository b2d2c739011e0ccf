# shellcheck shell=bash
# Sourced by the scripts that run the build's programs (test.sh, sanitize.sh,
# bench.sh): what they do alike.

# Runs a command with a display: the one there is, or else a virtual one (Xvfb)
# of its own. The editor and the plug-ins' message machinery want one.
with_display() {
    if [[ -z ${DISPLAY:-} ]]; then
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    else
        "$@"
    fi
}

# Runs the tests of a build folder, two at a time, printing the output of those
# that fail; a run that finds no tests fails too.
#   run_tests <build-dir> [ctest arguments...]
run_tests() {
    local build=$1
    shift
    with_display ctest --test-dir "$build" --output-on-failure --no-tests=error -j 2 "$@"
}
