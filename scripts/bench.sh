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

# The editor and the plug-ins' message machinery want a display; a virtual
# one is started when there is none.
if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "${parts[@]}"
fi

bin=$build/benchmarks
flags=(${LUMODRAVE_BENCH_FLAGS:-})

echo "LumoDrave benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# Instructions the engine's processBlock executes per sample frame, beside the
# framework's smoothed gain ramp, counted by callgrind (stable under load).
instructions_per_frame() {
    local which=$1 function=$2 out frames total
    out=$(mktemp)
    frames=$(valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="$function" \
                 "$bin/lumodrave_engine_instructions" "$which" 2>/dev/null)
    total=$(awk '/^(summary|totals):/ { print $2; exit }' "$out")
    rm -f "$out"
    awk -v t="$total" -v f="$frames" 'BEGIN { printf "%.1f", t / f }'
}

for part in "${parts[@]}"; do
    echo
    case $part in
        audio)   "$bin/lumodrave_bench_audio" "${flags[@]}" ;;
        editor)  "$bin/lumodrave_bench_editor" "${flags[@]}" ;;
        loading) "$bin/lumodrave_bench_loading" "${flags[@]}" ;;
        instructions)
            engine=$(instructions_per_frame engine 'LumoDraveAudioProcessor::processBlock*')
            ramp=$(instructions_per_frame ramp 'bench::SmoothedGainRamp::process*')
            echo "Instructions per sample frame (valgrind callgrind; 48 kHz stereo, 512-sample blocks, 4 beats at 120 bpm, mix 100)"
            awk -v e="$engine" -v r="$ramp" 'BEGIN {
                ratio = e / r
                printf "%-44s %12s %-34s %12s %9s  %-6s\n", "figure", "instr/frame", "baseline", "instr/frame", "ratio", "goal"
                printf "%-44s %12.1f %-34s %12.1f %8.2fx  %-6s %s\n", "engine processBlock", e, "smoothed gain ramp", r, ratio, "<=2", (ratio <= 2 ? "met" : "NOT MET")
            }'
            echo "(each count: valgrind --tool=callgrind --toggle-collect='<function>*' $bin/lumodrave_engine_instructions engine|ramp)"
            ;;
        *) echo "unknown part '$part' (audio, instructions, editor, loading)" >&2; exit 2 ;;
    esac
done

echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
