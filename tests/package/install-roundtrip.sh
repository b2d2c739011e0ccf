#!/usr/bin/env bash
# The Debian package on the machine itself, as a user meets it (CI runs this;
# it needs root or sudo): installed with apt-get, one second rendered by the
# installed lumodrave-render with no --plugin, then removed with apt-get, after
# which none of its files may be left.
#
#   tests/package/install-roundtrip.sh [build-dir]     (default: build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
sudo=""; [[ $(id -u) -eq 0 ]] || sudo=sudo

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

deb=$("$root/scripts/package.sh" "$build" "$scratch/out" | tail -n 1)
echo "== installing $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb" >/dev/null
mapfile -t files < <(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }')
for file in "${files[@]}"; do
    [[ -e $file ]] || { echo "FAILED: $file was not installed"; exit 1; }
done

# A user with nothing in ~/.vst3, running it by name: the renderer has to find
# /usr/lib/vst3 by itself.
[[ $(command -v lumodrave-render) == /usr/bin/lumodrave-render ]] || { echo "FAILED: lumodrave-render is not /usr/bin's"; exit 1; }
mkdir -p "$scratch/home"
HOME=$scratch/home lumodrave-render --seconds 1 -o "$scratch/one.wav"

echo "== removing lumodrave"
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq lumodrave >/dev/null
left=()
for file in "${files[@]}" /usr/lib/vst3/LumoDrave.vst3 /usr/share/doc/lumodrave; do
    [[ -e $file ]] && left+=("$file")
done
if ((${#left[@]})); then
    echo "FAILED: left behind after removal: ${left[*]}"
    exit 1
fi
echo "installed, rendered with the installed lumodrave-render, removed: nothing left behind"
