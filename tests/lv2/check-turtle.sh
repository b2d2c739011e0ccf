#!/usr/bin/env bash
# The LV2 bundle's Turtle as the LV2 tools of Debian read it:
#  - lv2_validate (lv2-dev, with sordi) over every Turtle file of the bundle,
#    checked against the vocabularies of LV2 and its extensions: "Found 0 errors", and nothing on
#    its error output but the one vocabulary file it always skips;
#  - lv2info (lilv-utils), with only this bundle and LV2's vocabularies on
#    LV2_PATH: the plug-in's name, class and maker.
#
#   check-turtle.sh <bundle folder> <plug-in URI>
set -euo pipefail
bundle=$1
uri=$2
fail() { echo "check-turtle: $*" >&2; exit 1; }

for tool in lv2_validate:lv2-dev sord_validate:sordi lv2info:lilv-utils; do
    command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is missing (Debian package ${tool#*:})"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

status=0
lv2_validate "$bundle"/*.ttl >"$scratch/out" 2>"$scratch/err" || status=$?
grep -q '^Found 0 errors' "$scratch/out" && ((status == 0)) \
    || { cat "$scratch/out" "$scratch/err" >&2; fail "lv2_validate found errors"; }
unexpected=$(grep -v '^Skipping file .*/core\.lv2/lv2core\.doap\.ttl$' "$scratch/err" || true)
[[ -z $unexpected ]] || fail "lv2_validate warned: $unexpected"
echo "lv2_validate: $(cat "$scratch/out")"

mkdir "$scratch/lv2"
cp -r "$bundle" "$scratch/lv2/"
LV2_PATH=$scratch/lv2:/usr/lib/lv2 lv2info "$uri" >"$scratch/info" 2>&1 || { cat "$scratch/info" >&2; fail "lv2info does not know $uri"; }
for expected in "Name: *LumoDrave" "Class: *Envelope Plugin" "Author: *Zembrix"; do
    grep -q "^[[:space:]]*$expected\$" "$scratch/info" || { cat "$scratch/info" >&2; fail "lv2info shows no line '$expected'"; }
done
echo "lv2info: $(grep -E '^[[:space:]]*(Name|Class|Author):' "$scratch/info" | head -n 3 | tr -s ' \t' ' ' | paste -sd ';')"
