#!/bin/bash
# LumoDrave's LV2 in MusE 4.1 (Debian 12 package "muse") on JACK's dummy backend, headless on
# Xvfb + openbox, driven by xdotool clicks at positions relative to MusE's own windows (MusE
# has no scripting). MusE starts without an ALSA sequencer when it uses JACK (-j).
#
#   tests/other-hosts/muse.sh                (see common.sh for BUNDLE, OUT, DISPLAY_NUM)
#
# Steps and what each checks:
#   1. Start MusE on its default template (one stereo output track "Out 1").
#   2. The plug-in chooser of Out 1's first effect slot, filtered on "Lumo": listed? (shot)
#      Insert it.
#   3. Its generic GUI (shot: what controls MusE offers) and its own editor ("Show Native GUI",
#      500x270), the editor closed through the window manager; MusE still alive?
#   4. Import 8 s of DC at 0.5 (File > Import Audio File, a new wave track), render the downmix
#      (Audio > Render Downmix to a File; MusE asks to create the project first): dips every
#      0.5 s at 120 bpm, bottom 0 at Mix 100?
#   5. Mix through the editor (drag the knob down 100 px), render: bottoms at 1 - (Mix/100)^0.7
#      for the Mix the editor shows (read from the shot; the check prints the bottoms found).
#   6. Save, quit (File > Quit), start MusE on the saved project, render: same bottoms?
# Results: $OUT/results.txt; shots $OUT/shots; renders $OUT/renders; logs $OUT/logs.

source "$(dirname "$0")/common.sh"
setup_out muse
start_x
start_jack
cd "$OUT" || exit 2
python3 "$HERE/make_signal.py" "$OUT/renders/dc.wav" --kind dc --level 0.5 --seconds 8 >> "$OUT/trial.log"

main_window() {
    MAIN=$(win_by_name '^MusE')
    eval "$(xdotool getwindowgeometry --shell "$MAIN")"; MX=$X; MY=$Y
}

start_muse() {  # start_muse NAME [project]
    bg "muse-$1" muse -j ${2:+"$2"}
    MUSE_PID=$LAST_PID
    wait_window '^MusE' 60 >/dev/null || { log "no MusE window"; return 1; }
    sleep 10
    wmctrl -c 'Did you know' 2>/dev/null; sleep 1
    shot "$1-start"
    main_window
}

at() { xdotool mousemove $((MX + $1)) $((MY + $2)) click "${3:-1}"; sleep "${4:-1}"; }

render() {  # render NAME: Audio > Render Downmix to a File
    local f="$OUT/renders/muse-$1.wav" d
    main_window
    at 327 -10; at 419 37 3
    if [ -n "$(win_by_name '^Set Downmix Wavefile')" ]; then
        d=$(win_by_name '^Set Downmix Wavefile'); eval "$(xdotool getwindowgeometry --shell "$d")"
        xdotool mousemove $((X + 202)) $((Y + 4)) click 1; xdotool key ctrl+a; xdotool type "$f"; sleep 0.5
        xdotool mousemove $((X + 241)) $((Y + 68)) click 1; sleep 3
        if [ -n "$(win_by_name '^Create Project')" ]; then
            xdotool key ctrl+a; xdotool type lumo; xdotool key Return; sleep 2
        fi
    else
        log "no render dialog"
    fi
    for _ in $(seq 40); do [ -s "$f" ] && break; sleep 1; done
    sleep 20   # the render plays the song to the right marker (bar 9, 16 s) in real time
    echo "$f"
}

analyse() {  # analyse NAME FILE MIX
    python3 "$HERE/find_dips.py" "$2" --level 0.5 --bpm 120 ${3:+--mix "$3"} --expect dips > "$OUT/logs/dips-$1.txt" 2>&1
    result "render $1${3:+ (Mix $3)}" "$(sed -n 2p "$OUT/logs/dips-$1.txt" | sed 's/^ *//'); $(sed -n 4,5p "$OUT/logs/dips-$1.txt" | sed 's/^ *//' | tr '\n' ' ')$(grep -m1 -o 'PASS\|FAIL.*' "$OUT/logs/dips-$1.txt")"
}

# ---------------------------------------------------------------- 1, 2
start_muse first
at 31 178 1 0.1; xdotool click --repeat 2 --delay 80 1; sleep 3       # double-click FX slot 1 of Out 1
pd=$(win_by_name '^MusE: Select Plugin')
if [ -n "$pd" ]; then
    eval "$(xdotool getwindowgeometry --shell "$pd")"
    xdotool mousemove $((X + 511)) $((Y + 416)) click 1; xdotool type Lumo; sleep 1
    shot plugin-chooser
    xdotool mousemove $((X + 56)) $((Y + 42)) click 1; sleep 0.5
    xdotool mousemove $((X + 663)) $((Y + 396)) click 1; sleep 3
    result "plug-in chooser" "see shots/plugin-chooser.png (filter 'Lumo')"
else
    result "plug-in chooser" "did not open"
fi
shot inserted

# ---------------------------------------------------------------- 3
at 31 178 3; xdotool mousemove_relative 82 127 click 1; sleep 3       # Show Generic GUI
g=$(win_by_name 'LumoDrave LV2-0')
[ -n "$g" ] && { shot generic-gui; result "generic GUI" "opened (shots/generic-gui.png)"; wmctrl -i -c "$g"; sleep 1; } || result "generic GUI" "did not open"
at 31 178 3; xdotool mousemove_relative 82 152 click 1; sleep 4       # Show Native GUI
ed=$(win_by_name '^Out 1: LumoDrave LV2')
if [ -n "$ed" ]; then
    shot editor
    result "editor" "$(xwininfo -id "$ed" | awk '/Width/{w=$2}/Height/{h=$2}END{print w"x"h}') (shots/editor.png)"
    wmctrl -i -c "$ed"; sleep 2
    [ -n "$(win_by_name '^Out 1: LumoDrave LV2')" ] && result "editor close (WM)" "still open" || result "editor close (WM)" "closed"
else
    result "editor" "did not open"
fi
if alive "$MUSE_PID"; then result "host after editor" "alive"; else result "host after editor" "GONE"; fi

# ---------------------------------------------------------------- 4
at 19 -10; at 94 340 3                                               # File > Import Audio File...
xdotool type "$OUT/renders/dc.wav"; xdotool key Return; sleep 4
shot imported
f=$(render mix100); analyse mix100 "$f" 100

# ---------------------------------------------------------------- 5
main_window; at 227 181                                              # select Out 1 again
at 31 178 3; xdotool mousemove_relative 82 152 click 1; sleep 4
ed=$(win_by_name '^Out 1: LumoDrave LV2')
if [ -n "$ed" ]; then
    eval "$(xdotool getwindowgeometry --shell "$ed")"
    xdotool mousemove $((X + 110)) $((Y + 107)) mousedown 1; sleep 0.3
    for _ in $(seq 20); do xdotool mousemove_relative 0 5; sleep 0.05; done
    xdotool mouseup 1; sleep 2
    shot editor-after-drag
    wmctrl -i -c "$ed"; sleep 1
    result "Mix through the editor" "knob dragged 100 px down (value: shots/editor-after-drag.png)"
fi
f=$(render dragged); analyse dragged "$f"

# ---------------------------------------------------------------- 6
main_window; xdotool mousemove $((MX + 700)) $((MY + 430)) click 1; xdotool key ctrl+s; sleep 3
PROJ=$(ls "$HOME"/MusE/*.med 2>/dev/null | head -1)
cp "$PROJ" "$OUT/logs/" 2>/dev/null
at 19 -10; at 46 388 6                                               # File > Quit
if alive "$MUSE_PID"; then result "quit" "still running"; kill -9 "$MUSE_PID"; else result "quit" "exited ($(grep -ci 'segmentation\|abort' "$OUT/logs/muse-first.log") crash lines in its log)"; fi
start_muse reopened "$PROJ"
f=$(render reopened); analyse reopened "$f"
if alive "$MUSE_PID"; then result "host at the end" "alive"; else result "host at the end" "GONE"; fi
log "done: $OUT/results.txt (compare the bottoms of 'dragged' and 'reopened')"
