#!/usr/bin/env bash
# Our patches on a JUCE tree, whichever version's layout it has. The patches are
# made against 8.0.6; from 8.0.11 on, some folders they touch moved (the VST3
# SDK went from juce_audio_processors to juce_audio_processors_headless). A file
# a patch names that is not in the tree is looked for where it moved to, and the
# patch is used with the paths the tree has.
#
#   scripts/juce-patches.sh apply  <tree> <patch>   apply it (fails if it does not apply whole)
#   scripts/juce-patches.sh revert <tree> <patch>   take it out again
#   scripts/juce-patches.sh is-in  <tree> <patch>   exit 0 when every hunk of it is in the tree
#   scripts/juce-patches.sh files  <tree> <patch>   the files it changes, as paths in the tree
#   scripts/juce-patches.sh path   <tree> <path>    where the tree keeps what 8.0.6 keeps at <path>
set -euo pipefail

action=${1:-}
tree=${2:-}
patch_file=${3:-}
[[ -n $action && -d $tree && -n $patch_file ]] \
    || { echo "usage: $0 apply|revert|is-in|files <JUCE tree> <patch>, or $0 path <JUCE tree> <path>" >&2; exit 2; }

# Folders that moved, as "before|after", for the versions that moved them.
moved_folders=(
    "modules/juce_audio_processors/format_types/VST3_SDK|modules/juce_audio_processors_headless/format_types/VST3_SDK"
)

# Where a path of the patch is in this tree: as named, or where its folder moved to.
path_in_tree() {
    local path=$1 move before after
    if [[ ! -e $tree/$path ]]; then
        for move in "${moved_folders[@]}"; do
            before=${move%%|*} after=${move#*|}
            if [[ ($path == "$before" || $path == "$before"/*) && -e $tree/$after${path#"$before"} ]]; then
                echo "$after${path#"$before"}"
                return
            fi
        done
    fi
    echo "$path"
}

if [[ $action == path ]]; then
    path_in_tree "$patch_file"
    exit 0
fi

[[ -f $patch_file ]] || { echo "juce-patches: no patch $patch_file" >&2; exit 2; }
command -v patch >/dev/null || { echo "juce-patches: patch is missing (package patch)" >&2; exit 1; }

# The patch with its paths as this tree has them, into a file of its own (the
# patch's bytes, CRLF lines included, stay as they are otherwise).
relocated=$(mktemp)
trap 'rm -f "$relocated"' EXIT
while IFS= read -r line || [[ -n $line ]]; do
    if [[ $line =~ ^(---|\+\+\+)\ ([ab])/([^$'\t']*)(.*)$ ]]; then
        printf '%s %s/%s%s\n' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" "$(path_in_tree "${BASH_REMATCH[3]}")" "${BASH_REMATCH[4]}"
    else
        printf '%s\n' "$line"
    fi
done <"$patch_file" >"$relocated"

case $action in
    apply)
        patch -p1 --forward -f -s --dry-run -d "$tree" -i "$relocated" >/dev/null 2>&1 \
            || { echo "juce-patches: ${patch_file##*/} does not apply to $tree" >&2; exit 1; }
        patch -p1 --forward -f -s --no-backup-if-mismatch -d "$tree" -i "$relocated" >/dev/null ;;
    revert)
        patch -p1 -R -f -s --dry-run -d "$tree" -i "$relocated" >/dev/null 2>&1 \
            || { echo "juce-patches: cannot take ${patch_file##*/} back out of $tree" >&2; exit 1; }
        patch -p1 -R -f -s --no-backup-if-mismatch -d "$tree" -i "$relocated" >/dev/null ;;
    is-in)
        patch -p1 -R -f -s --dry-run -d "$tree" -i "$relocated" >/dev/null 2>&1 ;;
    files)
        sed -n 's/^+++ b\/\([^\t]*\).*/\1/p' "$relocated" ;;
    *)
        echo "juce-patches: unknown action '$action'" >&2; exit 2 ;;
esac
