#!/usr/bin/env bash
# scripts/package.sh on what it cannot package stops with one line that names
# what is missing: a folder never built, a build without its programs, a Debug
# or checked build, a machine without one of its tools.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# A build folder as far as the package script can tell: its cache, and the
# artefacts when `built` is given.
fake_build() {
    local dir=$scratch/$1 type=$2 sanitize=$3 built=${4:-}
    mkdir -p "$dir"
    printf 'CMAKE_BUILD_TYPE:STRING=%s\nLUMODRAVE_SANITIZE:STRING=%s\nLUMODRAVE_FUZZ:BOOL=OFF\n' "$type" "$sanitize" >"$dir/CMakeCache.txt"
    if [[ -n $built ]]; then
        mkdir -p "$dir/LumoDrave_artefacts/Release/VST3/LumoDrave.vst3/Contents/Resources" "$dir/tools/render" "$dir/tools/editor-snapshot"
        touch "$dir/LumoDrave_artefacts/Release/VST3/LumoDrave.vst3/Contents/Resources/moduleinfo.json" \
              "$dir/tools/render/lumodrave-render" "$dir/tools/editor-snapshot/lumodrave-snapshot"
    fi
    echo "$dir"
}

# Every program of this machine, as links in one folder, so that a PATH of it
# can lack one of them.
programs=$scratch/bin
mkdir -p "$programs"
ln -s /usr/local/bin/* /usr/bin/* "$programs/" 2>/dev/null

expect_refusal() {
    local name=$1 message=$2 path=$3
    shift 3
    local output status
    output=$(PATH=$path "$root/scripts/package.sh" "$@" "$scratch/out" 2>&1)
    status=$?
    if ((status == 0)) || [[ $(wc -l <<<"$output") != 1 || $output != "package: "*"$message"* ]]; then
        echo "FAILED: $name: exit $status, output:"
        echo "$output" | sed 's/^/  /'
        failures=$((failures + 1))
    else
        echo "refused, $name: $output"
    fi
}

ready=$(fake_build ready Release "" built)
expect_refusal "folder never configured"   "has not been built: no CMakeCache.txt" "$PATH" "$scratch/empty"
expect_refusal "configured, not built"      "has not been built: LumoDrave_artefacts" "$PATH" "$(fake_build configured Release "")"
expect_refusal "Debug build"                "is not a Release build"                "$PATH" "$(fake_build debug Debug "" built)"
expect_refusal "address sanitizer build"    "is a checked build"                    "$PATH" "$(fake_build asan Release address,undefined built)"
for tool in help2man dpkg-shlibdeps dpkg-deb; do
    mv "$programs/$tool" "$scratch/aside"
    expect_refusal "no $tool" "$tool is missing (Debian package" "$programs" "$ready"
    mv "$scratch/aside" "$programs/$tool"
done
[[ ! -e $scratch/out ]] || { echo "FAILED: a refused run left $scratch/out behind"; failures=$((failures + 1)); }

((failures == 0)) || { echo "$failures refusal(s) wrong"; exit 1; }
echo "every refusal was one line naming what is missing"
