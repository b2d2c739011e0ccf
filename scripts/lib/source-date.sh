# shellcheck shell=bash
# Sourced by the scripts that build what we ship (build.sh, package.sh): the
# time the build claims for itself, so that the same commit gives the same
# bytes whenever it is built. SOURCE_DATE_EPOCH as set by the caller, else the
# last commit's time, else (a tree outside git) the newest file's time.
#   export_source_date_epoch <source-dir>
export_source_date_epoch() {
    local source_dir=$1
    if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
        SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null) \
            || SOURCE_DATE_EPOCH=$(find "$source_dir" -path "$source_dir/.git" -prune -o -type f -printf '%T@\n' \
                                   | sort -n | tail -n 1 | cut -d. -f1)
    fi
    export SOURCE_DATE_EPOCH
}
