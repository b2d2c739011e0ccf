#!/usr/bin/env bash
# Fetches JUCE 8 as Debian's source package (patches applied) into a git-ignored
# cache folder. Uses a private apt configuration, so the machine's own apt
# sources stay untouched. A second run finds the cache and does no network work.
#
#   scripts/fetch-juce.sh [cache-dir]      (default: third_party/)
#
# Prints the path of the unpacked JUCE tree on its last line.
set -euo pipefail

JUCE_SOURCE_PACKAGE=juce
JUCE_SOURCE_VERSION=8.0.6+ds-2
JUCE_SOURCE_SUITE=trixie

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${1:-$root/third_party}
tree=$cache/juce-${JUCE_SOURCE_VERSION%%+*}
stamp=$tree/.lumodrave-fetched

if [[ -f $stamp ]]; then
    echo "$tree"
    exit 0
fi

# The Debian mirror this machine already uses; we only add another suite of it.
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null \
            | grep -E '^(URIs:|deb )' | grep -v security | head -n 1 \
            | sed -E 's/^URIs:[[:space:]]*//; s/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?//; s/[[:space:]].*$//' || true)
[[ -n $mirror ]] || { echo "fetch-juce: no Debian mirror found in the apt sources" >&2; exit 1; }

keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[[ -r $keyring ]] || { echo "fetch-juce: $keyring is missing (package debian-archive-keyring)" >&2; exit 1; }
command -v dpkg-source >/dev/null || { echo "fetch-juce: dpkg-source is missing (package dpkg-dev)" >&2; exit 1; }

apt_root=$cache/apt
mkdir -p "$apt_root"/{lists/partial,cache/archives/partial,etc/sources.list.d,etc/preferences.d,etc/apt.conf.d}
cat > "$apt_root/etc/sources.list.d/juce.sources" <<SRC
Types: deb-src
URIs: $mirror
Suites: $JUCE_SOURCE_SUITE
Components: main
Signed-By: $keyring
SRC
: > "$apt_root/etc/sources.list"

apt_opts=(
    -o "Dir::Etc=$apt_root/etc"
    -o "Dir::Etc::sourcelist=$apt_root/etc/sources.list"
    -o "Dir::Etc::sourceparts=$apt_root/etc/sources.list.d"
    -o "Dir::State::Lists=$apt_root/lists"
    -o "Dir::Cache=$apt_root/cache"
    -o "Dir::Etc::trusted=$keyring"
    -o "Dir::Etc::trustedparts=/nonexistent"
    -o "APT::Sandbox::User=root"
    -o "Debug::NoLocking=true"
)

apt-get "${apt_opts[@]}" update -qq
work=$cache/src-download
rm -rf "$work" && mkdir -p "$work"
( cd "$work" && apt-get "${apt_opts[@]}" source -qq "$JUCE_SOURCE_PACKAGE=$JUCE_SOURCE_VERSION" )

unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "${JUCE_SOURCE_PACKAGE}-*" | head -n 1)
[[ -f $unpacked/CMakeLists.txt ]] || { echo "fetch-juce: unpacking the source package failed" >&2; exit 1; }
rm -rf "$tree"
mv "$unpacked" "$tree"
rm -rf "$work" "$apt_root"
touch "$stamp"
echo "$tree"
