#!/usr/bin/env bash
# The Debian package on another Debian release than this machine's, as a user
# there meets it (CI runs this for Debian 13; it needs root): a minimal root of
# that release made with debootstrap from the machine's own mirror, the package
# installed there with apt-get, one second rendered by the installed
# lumodrave-render, the installed VST3 and LV2 each played by our own host
# layers (the LV2 on that release's lilv), then the package removed with
# apt-get, after which none of its files may be left. Everything is mounted in
# private mount and process namespaces, so nothing stays mounted or running
# however it ends, and nothing in the root sees the machine's processes.
#
#   tests/package/install-roundtrip-in-release.sh [build-dir [suite]]   (default: build/, trixie)
#
# The package is made as the calling user; only the rest runs as root (sudo).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
suite=${2:-trixie}

if [[ -z ${LUMODRAVE_PACKAGE_FILE:-} ]]; then
    packaged=$(mktemp -d)
    trap 'rm -rf "$packaged"' EXIT
    deb=$("$root/scripts/package.sh" "$build" "$packaged" | tail -n 1)
    sudo=""; [[ $(id -u) -eq 0 ]] || sudo=sudo
    $sudo env LUMODRAVE_PACKAGE_FILE="$deb" "$0" "$build" "$suite"
    exit
fi
deb=$LUMODRAVE_PACKAGE_FILE

source "$root/scripts/lib/private-apt.sh"
mirror=$(machine_debian_mirror) || { echo "FAILED: no Debian mirror in this machine's apt sources"; exit 1; }
for tool in debootstrap:debootstrap unshare:util-linux; do
    command -v "${tool%%:*}" >/dev/null || { echo "FAILED: ${tool%%:*} is missing (Debian package ${tool#*:})"; exit 1; }
done
for probe in vst3 lv2; do
    [[ -x $build/tests/lumodrave_installed_${probe}_probe ]] \
        || { echo "FAILED: $build/tests/lumodrave_installed_${probe}_probe is missing (build the tests)"; exit 1; }
done

scratch=$(mktemp -d)
release=$scratch/root
# Nothing is mounted outside the namespaces, so the root can simply go.
trap 'rm -rf --one-file-system "$scratch"' EXIT

echo "== making a minimal Debian $suite root"
started=$SECONDS
unshare --mount --pid --propagation private --fork --kill-child \
    debootstrap --variant=minbase --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
                --arch="$(dpkg --print-architecture)" "$suite" "$release" "$mirror" >"$scratch/debootstrap.log" 2>&1 \
    || { tail -n 30 "$scratch/debootstrap.log"; echo "FAILED: debootstrap $suite"; exit 1; }
echo "   $(du -sh "$release" | cut -f1) in $((SECONDS - started)) s"

mkdir -p "$release/tmp/in"
cp "$deb" "$build/tests/lumodrave_installed_vst3_probe" "$build/tests/lumodrave_installed_lv2_probe" "$release/tmp/in/"
chmod -R a+rX "$release/tmp/in"
cp /etc/resolv.conf "$release/etc/resolv.conf" 2>/dev/null || true
mapfile -t files < <(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }')

# Runs a shell script inside the root with proc, sys and dev mounted.
in_release() {
    unshare --mount --pid --propagation private --fork --kill-child -- bash -c '
        set -e
        release=$1; shift
        mount -t proc proc "$release/proc"
        mount -t sysfs -o ro sysfs "$release/sys"
        mount --bind /dev "$release/dev"
        mount --bind /dev/pts "$release/dev/pts"
        exec chroot "$release" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/home \
            DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 bash -euo pipefail -c "$@"' _ "$release" "$@"
}

# The script runs as root in the release: names reach it as its arguments ($1
# the package's file, then the files it must install), never inside its text.
in_release "
    deb=\$1; shift
    echo \"== in \$(. /etc/os-release; echo \$PRETTY_NAME): installing \$deb\"
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends \"/tmp/in/\$deb\" >/tmp/install.log 2>&1 \
        || { cat /tmp/install.log; echo 'FAILED: apt-get install'; exit 1; }
    dpkg-query -W -f='   \${Package} \${Version}: \${db:Status-Status}\n' lumodrave
    for file in \"\$@\"; do
        [[ -e \$file || -L \$file ]] || { echo \"FAILED: \$file was not installed\"; exit 1; }
    done

    echo '== one second rendered by the installed lumodrave-render'
    mkdir -p /tmp/home
    output=\$(lumodrave-render --seconds 1 --rate 48000 -o /tmp/one.wav 2>&1) || { echo \"\$output\"; echo 'FAILED: lumodrave-render'; exit 1; }
    grep -q '^Rendered 48000 samples (1 s, 2 channels, 48000 Hz)' <<<\"\$output\" || { echo \"\$output\"; echo 'FAILED: no render'; exit 1; }
    echo \"   \$(grep '^Rendered' <<<\"\$output\")\"

    echo '== the installed VST3 through our VST3 host layer'
    /tmp/in/lumodrave_installed_vst3_probe /usr/lib/vst3/LumoDrave.vst3 | sed 's/^/   /'

    echo \"== the installed LV2 through our LV2 host layer on this release's lilv\"
    apt-get install -y -qq --no-install-recommends liblilv-0-0 >/tmp/lilv.log 2>&1 || { cat /tmp/lilv.log; exit 1; }
    /tmp/in/lumodrave_installed_lv2_probe /usr/lib/lv2/LumoDrave.lv2 urn:zembrix:lumodrave | sed 's/^/   /'

    echo '== removing lumodrave'
    apt-get remove -y -qq lumodrave >/tmp/remove.log 2>&1 || { cat /tmp/remove.log; echo 'FAILED: apt-get remove'; exit 1; }
" _ "$(basename "$deb")" "${files[@]}"

left=()
for file in "${files[@]}" /usr/lib/vst3/LumoDrave.vst3 /usr/lib/lv2/LumoDrave.lv2 /usr/share/doc/lumodrave; do
    [[ -e $release$file || -L $release$file ]] && left+=("$file")
done
if ((${#left[@]})); then
    echo "FAILED: left behind after removal: ${left[*]}"
    exit 1
fi
echo "installed on Debian $suite, rendered, both plug-ins played, removed: nothing left behind"
