#!/usr/bin/env bash
# Shows that the Debian package is reproducible: the package made from a build
# folder of this tree (default build/, as scripts/test.sh leaves it) and one
# made from a fresh clone of the same commit in another folder, later, under
# another umask, time zone and locale, with another number of parallel jobs,
# compiled afresh (no compiler cache), must be the same bytes. When they differ,
# diffoscope shows where.
#
#   scripts/check-reproducible.sh [build-dir]
#
# The tree must be at its last commit (nothing changed and not committed): the
# clone builds the commit. It shares the fetched JUCE and VST3 SDK trees
# (third_party/, the same bytes it would fetch), nothing else.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")

fail() { echo "check-reproducible: $*" >&2; exit 1; }

[[ -z $(git -C "$root" status --porcelain --untracked-files=no) ]] \
    || fail "the tree has changes that are not committed; commit them, or check a clean clone"
commit=$(git -C "$root" rev-parse HEAD)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumodrave-reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

echo "== the package from $build"
first=$("$root/scripts/package.sh" "$build" "$scratch/first" | tail -n 1)

other=$scratch/elsewhere/another-name
case ${LC_ALL:-${LANG:-}} in
    C.UTF-8 | C.utf8) other_locale=POSIX ;;
    *) other_locale=C.UTF-8 ;;
esac
echo "== the package from a fresh clone of $commit in $other (umask 027, time zone UTC+14, locale $other_locale, 3 jobs, no compiler cache)"
git clone --quiet --no-local "$root" "$other"
git -C "$other" checkout --quiet --detach "$commit"
cp -a "$root/third_party" "$other/"
second=$(
    umask 027
    export CCACHE_DISABLE=1 TZ=Pacific/Kiritimati LC_ALL=$other_locale CMAKE_BUILD_PARALLEL_LEVEL=3
    LUMODRAVE_TARGETS="LumoDrave_VST3 LumoDrave_LV2 lumodrave-render lumodrave-snapshot" \
        "$other/scripts/build.sh" "$other/build" >"$scratch/second-build.log" 2>&1 \
        || { tail -n 40 "$scratch/second-build.log" >&2; fail "the second build failed"; }
    "$other/scripts/package.sh" "$other/build" "$scratch/second" | tail -n 1)

if cmp -s "$first" "$second"; then
    echo "reproducible: both packages are $(sha256sum <"$first" | cut -d' ' -f1) ($(basename "$first"))"
    exit 0
fi
echo "NOT reproducible: $(basename "$first") differs between the two builds"
if command -v diffoscope >/dev/null; then
    diffoscope --text - --max-report-size 200000 "$first" "$second" | head -n 300 || true
else
    echo "(install diffoscope-minimal to see where)"
fi
exit 1
