#!/usr/bin/env bash
# Fuzzes the plug-in's saved-state readers with libFuzzer, each target for a
# bounded time, starting from the seed corpora in tests/fuzz/corpus/.
#
#   scripts/fuzz.sh [seconds-per-target] [target...]
#
#   targets: processor-state  bytes into setStateInformation of a live processor
#            vst3-state       bytes into the VST3 component's setState, through the test host
#            lv2-state        bytes as the LV2 plug-in's state string, through the LV2 host layer
#   default: 60 seconds, every fuzzer the build lists
#
# Uses the address + undefined behaviour build (build-asan/, shared with
# scripts/sanitize.sh address; built here if needed). Inputs that add coverage
# collect in build-asan/fuzz/<target>/corpus and are reused by later runs; an
# input that breaks a rule is written to build-asan/fuzz/<target>/ and the script
# fails. Put such an input into tests/fuzz/corpus/<corpus>/ once it is fixed: the
# seed tests replay every file there.
#
# LUMODRAVE_FUZZ_RUNS=N makes a reproducible smoke run, as CI does: N inputs per
# target from the seeds alone, with a fixed random seed (LUMODRAVE_FUZZ_SEED,
# default 1), so that the same tree runs the same inputs every time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=${LUMODRAVE_ASAN_BUILD:-$root/build-asan}

# The build lists its fuzzers (tests/fuzz/CMakeLists.txt): name, target, program, seeds.
if [[ ! -f $build/fuzzers.txt ]]; then
    LUMODRAVE_TARGETS=all "$root/scripts/build.sh" "$build" \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLUMODRAVE_SANITIZE=address,undefined -DLUMODRAVE_FUZZ=ON
fi

declare -A cmake_targets=() programs=() corpora=()
listed=()
while IFS=$'\t' read -r name target program corpus; do
    cmake_targets[$name]=$target programs[$name]=$program corpora[$name]=$corpus
    listed+=("$name")
done <"$build/fuzzers.txt"

targets=("$@")
((${#targets[@]})) || targets=("${listed[@]}")

for t in "${targets[@]}"; do
    [[ -n ${programs[$t]:-} ]] || { echo "fuzz: unknown target '$t' (the build has: ${listed[*]})" >&2; exit 2; }
    cmake --build "$build" --target "${cmake_targets[$t]}" >/dev/null
done

status=0
for t in "${targets[@]}"; do
    program=${programs[$t]}
    work=$build/fuzz/$t
    limits=(-max_total_time="$seconds")
    if [[ -n ${LUMODRAVE_FUZZ_RUNS:-} ]]; then
        work=$build/fuzz/smoke/$t
        rm -rf "$work"
        limits+=(-runs="$LUMODRAVE_FUZZ_RUNS" -seed="${LUMODRAVE_FUZZ_SEED:-1}")
    fi
    mkdir -p "$work/corpus"
    log=$work/last-run.log

    echo "== fuzzing $t: at most ${seconds} s${LUMODRAVE_FUZZ_RUNS:+, $LUMODRAVE_FUZZ_RUNS inputs from the seeds with random seed ${LUMODRAVE_FUZZ_SEED:-1}}"
    set +e
    # Inputs up to 128 KiB, past the 64 KiB a state may have, and no input may
    # take over two seconds: a slow input is a finding like a crash (a preset
    # that keeps the host's UI thread busy freezes the host).
    ( cd "$work" && "$program" "${limits[@]}" -max_len=131072 -timeout=2 -print_final_stats=1 \
          -dict="$root/tests/fuzz/state.dict" -artifact_prefix="$work/" \
          "$work/corpus" "${corpora[$t]}" ) >"$log" 2>&1
    result=$?
    set -e

    # libFuzzer's last status line and final statistics, in one line.
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "   $t: ${execs:-?} executions (${rate:-?}/s); last status: ${last:-none}"

    if ((result != 0)); then
        echo "   $t FAILED (exit $result); log: $log" >&2
        grep -E '\*\*\* state fuzzer|ERROR:|SUMMARY:|artifact|Test unit written' "$log" | head -n 20 >&2 || true
        status=1
    fi
done
exit $status
