# Shared helpers for the other-host trials; sourced by audacity.sh, qtractor.sh and muse.sh.
#
# Environment (all optional):
#   BUNDLE   the LV2 bundle to try      (default: <repo>/build/LumoDrave_artefacts/Release/LV2/LumoDrave.lv2)
#   OUT      where everything is written (default: /tmp/lumodrave-other-hosts/<host>); it is
#            emptied first. The host runs with HOME=$OUT/home, the bundle copied to ~/.lv2.
#   DISPLAY_NUM  X display number for Xvfb (default: 71)
#
# Only processes started here are stopped, by their ids, when the script exits.

set -u
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
BUNDLE="${BUNDLE:-$REPO/build/LumoDrave_artefacts/Release/LV2/LumoDrave.lv2}"
DISPLAY_NUM="${DISPLAY_NUM:-71}"
STARTED_PIDS=()

log() { printf '%s %s\n' "$(date +%H:%M:%S)" "$*" | tee -a "$OUT/trial.log"; }

# result NAME VALUE: one line of the summary table.
result() { printf '%-28s %s\n' "$1" "$2" | tee -a "$OUT/results.txt"; }

setup_out() {  # setup_out HOSTNAME
    OUT="${OUT:-/tmp/lumodrave-other-hosts/$1}"
    rm -rf "$OUT"
    mkdir -p "$OUT/home/.lv2" "$OUT/shots" "$OUT/renders" "$OUT/logs"
    : > "$OUT/results.txt"
    [ -f "$BUNDLE/manifest.ttl" ] || { echo "no bundle at $BUNDLE" >&2; exit 2; }
    cp -r "$BUNDLE" "$OUT/home/.lv2/"
    export HOME="$OUT/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
    export XDG_RUNTIME_DIR="$OUT/run"; mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
    unset LV2_PATH   # the host finds the bundle in ~/.lv2, as a user's copy would be found
    export NO_AT_BRIDGE=1
    trap cleanup EXIT
}

cleanup() {
    local i
    for ((i=${#STARTED_PIDS[@]}-1; i>=0; i--)); do
        kill "${STARTED_PIDS[$i]}" 2>/dev/null
    done
    sleep 1
    for ((i=${#STARTED_PIDS[@]}-1; i>=0; i--)); do
        kill -9 "${STARTED_PIDS[$i]}" 2>/dev/null
    done
}

# bg NAME CMD...: start CMD in the background, its output in $OUT/logs/NAME.log; sets LAST_PID.
bg() {
    local name="$1"; shift
    "$@" >"$OUT/logs/$name.log" 2>&1 &
    LAST_PID=$!
    STARTED_PIDS+=("$LAST_PID")
}

start_x() {
    export DISPLAY=":$DISPLAY_NUM"
    if [ -e "/tmp/.X11-unix/X$DISPLAY_NUM" ]; then
        echo "display $DISPLAY is in use; set DISPLAY_NUM" >&2; exit 2
    fi
    bg xvfb Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp
    XVFB_PID=$LAST_PID
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUM" ] && break; sleep 0.1; done
    bg openbox openbox
    sleep 1
}

# The JACK server: the dummy backend, under a server name of our own so that nobody else's
# server is touched.
start_jack() {
    export JACK_DEFAULT_SERVER="lumodrave-$DISPLAY_NUM"
    export JACK_NO_AUDIO_RESERVATION=1
    bg jackd jackd -d dummy -r 48000 -p 1024
    JACK_PID=$LAST_PID
    sleep 2
    kill -0 "$JACK_PID" 2>/dev/null || { log "jackd did not start"; cat "$OUT/logs/jackd.log"; exit 2; }
}

shot() {  # shot NAME
    import -display "$DISPLAY" -window root "$OUT/shots/$1.png" 2>/dev/null
}

# win_by_name REGEX: the id of the first top-level window (as the window manager lists them)
# whose title matches the extended regular expression. wmctrl reads the UTF-8 titles that
# Qt sets, which xdotool's --name search does not always match.
win_by_name() {
    wmctrl -l 2>/dev/null | awk -v re="$1" '{id=$1; $1=$2=$3=""; sub(/^ +/, ""); if ($0 ~ re) {print id; exit}}'
}

# wait_window REGEX [SECONDS]: prints the id of the first window whose title matches.
wait_window() {
    local re="$1" t="${2:-20}" id
    for _ in $(seq $((t * 4))); do
        id=$(win_by_name "$re")
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.25
    done
    return 1
}

windows() {  # the window manager's list, into the trial log
    wmctrl -l -G 2>/dev/null | tee -a "$OUT/trial.log"
}

alive() { kill -0 "$1" 2>/dev/null; }
