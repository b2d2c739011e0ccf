#!/usr/bin/env bash
# The Debian package, made from a Release build and looked at without touching
# the machine: unpacked with dpkg-deb -x into a scratch folder, its file list,
# control fields, documents and dependencies checked, and one second rendered
# through the unpacked renderer and the unpacked bundle.
#
#   tests/package/check-package.sh BUILD_DIR VERSION
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
version=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

deb=$("$root/scripts/package.sh" "$build" "$scratch/out" | tee "$scratch/package.log" | tail -n 1)
cat "$scratch/package.log"
[[ -f $deb ]] || { echo "FAILED: no package made"; exit 1; }
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "lumodrave_${version}_${arch}.deb" ]] || fail "the package is named $(basename "$deb")"

# What the package must hold, and nothing else: the bundles where Linux VST3
# and LV2 hosts look, the two programs with their man pages, the snapshot
# program's first name as links to it and its page, and the documents.
bundle=usr/lib/vst3/LumoDrave.vst3
lv2_bundle=usr/lib/lv2/LumoDrave.lv2
expected="./$bundle/Contents/Resources/moduleinfo.json
./$bundle/Contents/$(uname -m)-linux/LumoDrave.so
./$lv2_bundle/dsp.ttl
./$lv2_bundle/libLumoDrave.so
./$lv2_bundle/manifest.ttl
./$lv2_bundle/ui.ttl
./usr/bin/lumodrave-render
./usr/bin/lumodrave-snapshot
./usr/bin/lumodrave_snapshot -> lumodrave-snapshot
./usr/share/doc/lumodrave/README.md
./usr/share/doc/lumodrave/changelog.gz
./usr/share/doc/lumodrave/copyright
./usr/share/man/man1/lumodrave-render.1.gz
./usr/share/man/man1/lumodrave-snapshot.1.gz
./usr/share/man/man1/lumodrave_snapshot.1.gz -> lumodrave-snapshot.1.gz"
listing=$(dpkg-deb --contents "$deb")
files=$(awk '$1 !~ /^d/ { print $6 ($1 ~ /^l/ ? " " $7 " " $8 : "") }' <<<"$listing" | sort)
[[ $files == "$(sort <<<"$expected")" ]] || fail "the file list differs:$(diff <(sort <<<"$expected") - <<<"$files" | sed 's/^/\n  /')"
awk '$2 != "root/root" { bad = 1 } END { exit bad }' <<<"$listing" || fail "files not owned by root"
awk '$6 ~ /usr\/bin\/./ && $1 !~ /^l/ && $1 != "-rwxr-xr-x" { bad = 1 } END { exit bad }' <<<"$listing" || fail "the programs are not mode 755"

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == lumodrave ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), the project's is $version"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == sound ]] || fail "Section: $(field Section)"
[[ $(field Maintainer) =~ ^Zembrix\ \<[^@\ ]+@[^@\ ]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
(( $(field Description | wc -l) > 3 )) || fail "no long description"

dpkg-deb -x "$deb" "$scratch/root"
unpacked=$scratch/root

# The bundle is the build's: the same module information, and the module's code
# and data byte for byte (the package only drops its symbol table).
built=$build/LumoDrave_artefacts/Release/VST3/LumoDrave.vst3
cmp -s "$built/Contents/Resources/moduleinfo.json" "$unpacked/$bundle/Contents/Resources/moduleinfo.json" \
    || fail "moduleinfo.json differs from the build's"
grep -q "\"Version\": \"$version\"" "$unpacked/$bundle/Contents/Resources/moduleinfo.json" \
    || fail "the plug-in does not report version $version"
built_lv2=$build/LumoDrave_artefacts/Release/LV2/LumoDrave.lv2
for module in "$built/Contents/$(uname -m)-linux/LumoDrave.so|$bundle/Contents/$(uname -m)-linux/LumoDrave.so" \
              "$built_lv2/libLumoDrave.so|$lv2_bundle/libLumoDrave.so"; do
    for section in .text .rodata .data .dynsym; do
        objcopy -O binary --only-section="$section" "${module%%|*}" "$scratch/built$section"
        objcopy -O binary --only-section="$section" "$unpacked/${module#*|}" "$scratch/packaged$section"
        cmp -s "$scratch/built$section" "$scratch/packaged$section" || fail "${module#*|}: $section differs from the build's"
    done
done
for turtle in manifest.ttl dsp.ttl ui.ttl; do
    cmp -s "$built_lv2/$turtle" "$unpacked/$lv2_bundle/$turtle" || fail "the LV2 bundle's $turtle differs from the build's"
done
"$root/tests/lv2/check-turtle.sh" "$unpacked/$lv2_bundle" urn:zembrix:lumodrave >/dev/null || fail "the packaged LV2 bundle's Turtle"

# Documents: the changelog's newest entry is this version, the copyright file
# is in the machine-readable format, the man pages are pages about the programs.
gzip -dc "$unpacked/usr/share/doc/lumodrave/changelog.gz" >"$scratch/changelog"
[[ $(dpkg-parsechangelog -l "$scratch/changelog" -S Version) == "$version" ]] || fail "the changelog's newest entry is not $version"
head -n 1 "$unpacked/usr/share/doc/lumodrave/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    || fail "copyright is not in the machine-readable format"
for license in AGPL-3+ AGPL-3 GPL-3 BSD-3-clause MIT~old Apache-2.0 public-domain; do
    grep -qx "License: $license" "$unpacked/usr/share/doc/lumodrave/copyright" || fail "copyright lacks the text of $license"
done
for program in lumodrave-render lumodrave-snapshot; do
    page=$(gzip -dc "$unpacked/usr/share/man/man1/$program.1.gz")
    grep -q "^\.TH \"\?${program^^}\"\? \"\?1\"\?" <<<"$page" || fail "$program.1 is not section 1 page of $program"
    grep -q -- '\\-\\-help' <<<"$page" || fail "$program.1 lists no options"
    [[ $("$unpacked/usr/bin/$program" --version | head -n 1) == "$program $version" ]] || fail "$program --version is not $version"
done
[[ $("$unpacked/usr/bin/lumodrave_snapshot" --version | head -n 1) == "lumodrave-snapshot $version" ]] \
    || fail "lumodrave_snapshot does not start lumodrave-snapshot"

# Every library a binary links comes from a package the package depends on.
depends=$(field Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g' | sort -u)
while IFS= read -r binary; do
    ldd "$binary" | grep -q 'not found' && fail "${binary#"$unpacked"} links a library this machine lacks"
    for soname in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        path=$(ldd "$binary" | awk -v so="$soname" '$1 == so { print $3 }')
        [[ $soname == ld-linux* ]] && path=$(ldd "$binary" | awk -v so="$soname" 'index($1, so) { print $1 }')
        owner=$( (dpkg -S "$path" 2>/dev/null || dpkg -S "${path#/usr}" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null) | head -n 1 | cut -d: -f1)
        [[ -n $owner ]] || { fail "no package owns $soname ($path)"; continue; }
        grep -qx "$owner" <<<"$depends" || fail "${binary#"$unpacked"} links $soname from $owner, which Depends lacks"
    done
done < <(find "$unpacked" -type f -exec sh -c 'file -b "$1" | grep -q "^ELF"' _ {} \; -print)

# Every shipped binary hardened as Debian's own are. hardening-check's every
# line must say yes, but two that cannot: PIE is for programs, not modules; and
# the control-flow marker needs every object linked in to carry it, which the C
# library's start files of Debian 12 do not (they do from Debian 13 on). There
# every object file of the build (all but the framework's build tool, which
# ships nothing) must carry it instead, as -fcf-protection makes them.
for tool in hardening-check:devscripts lintian:lintian; do
    command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is missing (Debian package ${tool#*:})"
done
crt_marked=$(readelf -n "$(gcc -print-file-name=crti.o)" | grep -c 'x86 feature: IBT' || true)
unmarked_objects=$(cd "$build" && ninja -t targets all | sed -n 's/^\([^:]*\.o\): .*/\1/p' | grep -v '^juce/tools/' \
                   | while read -r object; do readelf -n "$object" | grep -q "x86 feature: IBT" || echo "$object"; done | head -n 5)
while IFS= read -r binary; do
    name=${binary#"$unpacked"}
    while IFS= read -r line; do
        case $line in
            *": yes"* | "Position Independent Executable: no, regular shared library (ignored)") ;;
            "Control flow integrity: no, not found!"*)
                if ((crt_marked)); then
                    fail "$name: $line"
                elif [[ -n $unmarked_objects ]]; then
                    fail "$name: object files compiled without control-flow protection:$(sed 's/^/\n  /' <<<"$unmarked_objects")"
                fi ;;
            *) fail "$name: $line" ;;
        esac
    done < <(hardening-check "$binary" | tail -n +2 | sed 's/^ *//')
done < <(find "$unpacked" -type f -exec sh -c 'head -c 4 "$1" | grep -q "^.ELF"' _ {} \; -print)
hardening_tags=$(lintian -I --pedantic "$deb" 2>/dev/null | grep -i 'hardening' || true)
[[ -z $hardening_tags ]] || fail "lintian's hardening tags:$(sed 's/^/\n  /' <<<"$hardening_tags")"

# One second through the unpacked renderer, which finds the unpacked bundle by
# itself (PREFIX/lib/vst3 beside its PREFIX/bin); then in ~/.vst3 when that is
# where the bundle is; and with neither it names where it looked first.
render() { HOME=$scratch/home "$unpacked/usr/bin/lumodrave-render" --seconds 1 --rate 48000 -o "$scratch/one.wav"; }
mkdir -p "$scratch/home"
output=$(render 2>&1) && grep -q "^Rendered 48000 samples (1 s, 2 channels, 48000 Hz)" <<<"$output" \
    || fail "no render through the unpacked bundle: $output"
mkdir -p "$scratch/home/.vst3"
mv "$unpacked/$bundle" "$scratch/home/.vst3/"
output=$(render 2>&1) || fail "no render through ~/.vst3/LumoDrave.vst3: $output"
rm -rf "$scratch/home/.vst3"
status=0; output=$(render 2>&1) || status=$?
[[ $status == 4 && $output == *"plug-in bundle not found: $unpacked/$bundle"* ]] \
    || fail "without a bundle: exit $status, '$output'"

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package checks passed: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"
