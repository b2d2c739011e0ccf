#!/usr/bin/env bash
# Builds the benchmarks (in build-bench/, apart from the tests' build) and runs
# them. Each part prints its figures beside baselines measured in the same run,
# with the ratios; a goal that is not met is reported, never an error.
#
#   scripts/bench.sh [audio] [instructions] [editor] [loading]   (default: all four)
#
# Extra flags for the timing programs go in LUMODRAVE_BENCH_FLAGS, e.g.
#   LUMODRAVE_BENCH_FLAGS=--benchmark_repetitions=9 scripts/bench.sh audio
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMODRAVE_BENCH_BUILD:-$root/build-bench}
parts=("$@")
((${#parts[@]})) || parts=(audio instructions editor loading)

if [[ -z ${LUMODRAVE_BENCH_BUILT:-} ]]; then
    LUMODRAVE_TARGETS=lumodrave_benchmarks "$root/scripts/build.sh" "$build" \
        -DLUMODRAVE_BUILD_BENCHMARKS=ON -DLUMODRAVE_BUILD_TESTS=OFF
    export LUMODRAVE_BENCH_BUILT=1
fi

# The editor and the plug-ins' message machinery want a display: without one,
# the script runs again under a virtual one of its own.
source "$root/scripts/lib/common.sh"
if [[ -z ${DISPLAY:-} ]]; then
    with_display "$0" "${parts[@]}"
    exit
fi

bin=$build/benchmarks
flags=(${LUMODRAVE_BENCH_FLAGS:-})

echo "LumoDrave benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# Instructions the engine's processBlock executes per sample frame, beside the
# framework's smoothed gain ramp on the same blocks, counted by callgrind
# (stable under load). The cases come from the driver (--list).
instructions_per_frame() {
    local which=$1 case=$2 function=$3 out frames total
    out=$(mktemp)
    frames=$(valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="$function" \
                 "$bin/lumodrave_engine_instructions" "$which" "$case" 2>/dev/null)
    total=$(awk '/^(summary|totals):/ { print $2; exit }' "$out")
    rm -f "$out"
    awk -v t="$total" -v f="$frames" 'BEGIN { printf "%.3f", t / f }'
}

# The goal per 512-frame stereo block, and the count before the engine worked
# in runs of samples (the same driver, one sample at a time).
instructions_goal=40000
instructions_before=99400

instructions_table() {
    echo "Instructions of processBlock (valgrind callgrind; 4 beats at 120 bpm, mix 100), beside the framework's smoothed gain ramp on the same blocks"
    printf "%-40s %12s %15s %12s %9s\n" "case" "instr/frame" "per 512 frames" "ramp/frame" "vs ramp"
    local name description engine ramp headline=
    while IFS=$'\t' read -r name description; do
        engine=$(instructions_per_frame engine "$name" 'LumoDraveAudioProcessor::processBlock*')
        ramp=$(instructions_per_frame ramp "$name" 'bench::SmoothedGainRamp::process*')
        awk -v d="$description" -v e="$engine" -v r="$ramp" 'BEGIN {
            printf "%-40s %12.1f %15.0f %12.1f %8.2fx\n", d, e, e * 512, r, e / r }'
        [[ -z $headline ]] && headline="$engine $ramp"
    done < <("$bin/lumodrave_engine_instructions" --list)
    set -- $headline
    awk -v e="$1" -v r="$2" -v goal="$instructions_goal" -v before="$instructions_before" 'BEGIN {
        block = e * 512
        printf "\nper 512-frame stereo block: %.0f, goal <= %d: %s; before: %d (%.2fx as many); smoothed ramp: %.0f (%.2fx, goal <= 2x: %s)\n",
               block, goal, (block <= goal ? "met" : "NOT MET"), before, before / block, r * 512, e / r, (e / r <= 2 ? "met" : "NOT MET")
    }'
    echo "(each count: valgrind --tool=callgrind --toggle-collect='<function>*' $bin/lumodrave_engine_instructions engine|ramp <case>)"
    echo
    formats_table
}

# The same blocks as each format's host hands them to the plug-in: the VST3's
# process() and the LV2's run(), only the plug-in's own call counted.
format_instructions_per_frame() {
    local format=$1 out frames total
    out=$(mktemp)
    frames=$(valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
                 "$bin/lumodrave_format_instructions" "$format" 2>/dev/null)
    total=$(awk '/^(summary|totals):/ { print $2; exit }' "$out")
    rm -f "$out"
    awk -v t="$total" -v f="$frames" 'BEGIN { printf "%.3f", t / f }'
}

formats_table() {
    local vst3 lv2
    vst3=$(format_instructions_per_frame vst3)
    lv2=$(format_instructions_per_frame lv2)
    echo "Instructions of the plug-in's call per block through each format (same blocks, transport rolling)"
    printf "%-10s %12s %15s\n" "format" "instr/frame" "per 512 frames"
    awk -v v="$vst3" -v l="$lv2" 'BEGIN {
        printf "%-10s %12.1f %15.0f\n%-10s %12.1f %15.0f\n", "VST3", v, v * 512, "LV2", l, l * 512
        printf "\nLV2 beside VST3: %.2fx\n", l / v }'
    echo "(each count: valgrind --tool=callgrind --collect-atstart=no $bin/lumodrave_format_instructions vst3|lv2)"
}

for part in "${parts[@]}"; do
    echo
    case $part in
        audio)   "$bin/lumodrave_bench_audio" "${flags[@]}" ;;
        editor)  "$bin/lumodrave_bench_editor" "${flags[@]}" ;;
        loading) "$bin/lumodrave_bench_loading" "${flags[@]}" ;;
        instructions) instructions_table ;;
        *) echo "unknown part '$part' (audio, instructions, editor, loading)" >&2; exit 2 ;;
    esac
done

echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
