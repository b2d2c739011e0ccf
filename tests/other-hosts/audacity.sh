#!/bin/bash
# LumoDrave's LV2 in Audacity 3.2.4 (Debian 12 package "audacity"), headless on Xvfb, driven
# through Audacity's own scripting module mod-script-pipe (shipped by Debian, off by default:
# turned on here in the fresh audacity.cfg) plus a few keystrokes.
#
#   tests/other-hosts/audacity.sh            (see common.sh for BUNDLE, OUT, DISPLAY_NUM)
#
# The bundle as built: does Audacity's plug-in check accept it, is it listed and under
# which name; applied to a DC file (Audacity gives no tempo, so the output must show no
# dips); the editor opened and closed through the window manager; the project saved.
# (Audacity 3.2 states its block length as an atom:Int of eight bytes; the framework's
# LV2 client refused to start on it until our patch "lv2 options".)
# Results: $OUT/results.txt; screenshots $OUT/shots; renders $OUT/renders; logs $OUT/logs.
# Note: mod-script-pipe's pipes are /tmp/audacity_script_pipe.{to,from}.<uid>; run one
# Audacity per user at a time. Run from a folder that holds no "lv2" sub-folder: Audacity puts
# a relative "lv2" in LV2_PATH and lilv 0.24.14 crashes on it (the script works in $OUT).

source "$(dirname "$0")/common.sh"
setup_out audacity
start_x
cd "$OUT" || exit 2
PIPE="python3 $HERE/audacity_pipe.py"

write_cfg() {  # the module on, no welcome dialog, no dither, temp files in $OUT
    local home="$1" mt
    mt=$(date -d "$(stat -c %y /usr/lib/audacity/modules/mod-script-pipe.so)" +%Y-%m-%dT%H:%M:%S)
    mkdir -p "$home/.config/audacity" "$OUT/tmp"
    cat > "$home/.config/audacity/audacity.cfg" <<EOF
PrefsVersion=1.1.1r1
[GUI]
ShowSplashScreen=0
[Directories]
TempDir=$OUT/tmp
[Quality]
DitherAlgorithmChoice=None
HQDitherAlgorithmChoice=None
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=/usr/lib/audacity/modules/mod-script-pipe.so
[ModuleDateTime]
mod-script-pipe=$mt
EOF
}

start_audacity() {  # start_audacity NAME: waits for the main window and shoots the dialogs
    local name="$1"
    bg "audacity-$name" audacity
    AUD_PID=$LAST_PID
    wait_window '^Audacity$' 60 >/dev/null || { log "no Audacity window"; return 1; }
    sleep 6
    shot "$name-start"
    windows > "$OUT/logs/windows-$name-start.txt"
}

close_dialogs() {
    local w
    for w in 'New Plugins' 'Welcome to Audacity!' 'Automatic Crash Recovery'; do
        wmctrl -c "$w" 2>/dev/null
    done
    sleep 1
}

pipe() {  # pipe LOGNAME COMMAND...: with up to 3 tries when the pipes do not open
    local name="$1"; shift
    local i rc
    for i in 1 2 3; do
        timeout 180 $PIPE --wait 20 "$@" > "$OUT/logs/pipe-$name.txt" 2>&1
        rc=$?
        [ $rc -ne 3 ] && [ $rc -ne 124 ] && return $rc
        log "pipe $name: no answer (rc $rc), try $i"
        sleep 3
    done
    return $rc
}

# The first start after a plug-in appears runs Audacity's plug-in check in a child process
# ("audacity --host"), which loads mod-script-pipe too and makes the pipes anew under the
# main process: the main process then waits on pipes nobody can reach. So the first start is
# only for the check, closed through the window manager, and the pipe is used from the second.
close_first_start() {
    close_dialogs
    wmctrl -c 'Audacity' 2>/dev/null
    for _ in $(seq 20); do alive "$AUD_PID" || break; sleep 0.5; done
    alive "$AUD_PID" && { log "first start did not close; stopping it"; kill "$AUD_PID"; sleep 2; rm -rf "$OUT/tmp"/*; }
}

quit_audacity() {
    pipe "exit-$1" 'Exit:'
    for _ in $(seq 20); do alive "$AUD_PID" || break; sleep 0.5; done
    if alive "$AUD_PID"; then
        # "Save changes?" - answer No through the window manager's focus and the key
        local w; w=$(xdotool search --name 'Save changes' | head -1)
        [ -n "$w" ] && xdotool windowactivate --sync "$w" key n 2>/dev/null
        sleep 3
    fi
    alive "$AUD_PID" && { log "Audacity still running; stopping it"; kill "$AUD_PID"; sleep 2; }
}

python3 "$HERE/make_signal.py" "$OUT/renders/dc.wav" --kind dc --level 0.5 --seconds 8 >> "$OUT/trial.log"

# ---------------------------------------------------------------- stage 1: as built
log "stage 1: the bundle as built"
write_cfg "$HOME"
start_audacity built
if xdotool search --name 'New Plugins' >/dev/null 2>&1; then
    result "built: start-up check" "dialog 'New Plugins' (see shots/built-start.png)"
else
    result "built: start-up check" "no dialog"
fi
reg="$HOME/.config/audacity/pluginregistry.cfg"
state=$(grep -A14 '^Path=urn:zembrix:lumodrave$' "$reg" | grep -E '^(Enabled|Valid)=' | tr '\n' ' ')
result "built: registry" "${state:-not in pluginregistry.cfg}"
close_first_start
start_audacity built-again
close_dialogs
pipe built-commands 'GetInfo: Type=Commands Format=JSON'
line=$(grep -i '"lumodrave"' "$OUT/logs/pipe-built-commands.txt" | head -1 | sed 's/^<<< *//')
result "built: listed" "${line:-no (not among the scripting commands)}"

pipe built-apply "Import2: Filename=$OUT/renders/dc.wav" 'SelectAll:' 'Lumodrave:' \
     "Export2: Filename=$OUT/renders/audacity-lumodrave.wav NumChannels=2"
result "built: apply (script)" "rc $? (logs/pipe-built-apply.txt)"
python3 "$HERE/find_dips.py" "$OUT/renders/audacity-lumodrave.wav" --level 0.5 --expect none \
    > "$OUT/logs/dips-built.txt" 2>&1
result "built: no-transport render" "$(grep -c PASS "$OUT/logs/dips-built.txt")/2 channels pass; $(grep -m1 'ch0:' "$OUT/logs/dips-built.txt" | sed 's/^ *//')"

# The editor: Effect menu (Alt+C), the last entry (End), Return.
xdotool search --name '^dc$' windowactivate --sync 2>/dev/null
xdotool key alt+c; sleep 1; shot built-effect-menu
xdotool key End Return; sleep 5
shot built-editor
windows > "$OUT/logs/windows-built-editor.txt"
ed=$(xdotool search --onlyvisible --name '^LumoDrave$' | head -1)
if [ -n "$ed" ]; then
    # a JUCE editor would be a 500x270 child window inside the dialog
    if xwininfo -tree -id "$ed" | grep -q '500x270'; then kind="the plug-in's own editor (500x270 child)"; else kind="Audacity's generic controls (no 500x270 child)"; fi
    result "built: editor" "dialog opened: $kind"
    wmctrl -i -c "$ed"; sleep 2
    if xdotool search --onlyvisible --name '^LumoDrave$' >/dev/null 2>&1; then result "built: editor close (WM)" "still open"; else result "built: editor close (WM)" "closed"; fi
else
    result "built: editor" "no dialog named LumoDrave"
fi
alive "$AUD_PID" && result "built: host after editor" "alive" || result "built: host after editor" "GONE"

pipe built-save "SaveProject2: Filename=$OUT/renders/audacity.aup3"
result "built: save project" "rc $? ($(ls -s "$OUT/renders/audacity.aup3" 2>/dev/null | cut -d' ' -f1) KiB)"
quit_audacity built
alive "$AUD_PID" || result "built: host exit" "clean"
log "done: $OUT/results.txt"
