#!/bin/bash
# LumoDrave's LV2 in Qtractor 0.9.31 (Debian 12 package "qtractor") on JACK's dummy backend,
# headless on Xvfb + openbox, driven by a session file written here and xdotool clicks at
# positions relative to Qtractor's own windows (Qtractor has no scripting).
#
#   tests/other-hosts/qtractor.sh            (see common.sh for BUNDLE, OUT, DISPLAY_NUM)
#
# Steps and what each checks:
#   1. Qtractor alone: does its engine start on a machine with no ALSA sequencer?
#   2. With alsa-seq-stub.so preloaded (a stand-in sequencer, built here): open a session with
#      a stereo audio track holding 8 s of DC at 0.5 and LumoDrave inserted, tempo 120 4/4.
#   3. The plug-in list (LV2 filter): is LumoDrave there, with what ports and modes?
#   4. Export the session (Track > Export Tracks > Audio, freewheel): dips every 0.5 s at
#      Mix 100 (gain 0 at the bottom)?
#   5. Set Mix to 37 in Qtractor's generic Properties form (the lv2:Parameter), export again:
#      bottoms at 1 - 0.37^0.7 = 0.501?
#   6. Open the plug-in's editor (double-click), check its 500x270 window, close it through the
#      window manager; Qtractor still alive?
#   7. Save (Ctrl+S), start Qtractor again on the saved session, export: is Mix 37 recalled?
# Results: $OUT/results.txt; shots $OUT/shots; renders $OUT/renders; logs $OUT/logs.

source "$(dirname "$0")/common.sh"
setup_out qtractor
start_x
start_jack
cd "$OUT" || exit 2
SESS="$OUT/session"
mkdir -p "$SESS"
python3 "$HERE/make_signal.py" "$SESS/dc.wav" --kind dc --level 0.5 --seconds 8 >> "$OUT/trial.log"
gcc -O1 -shared -fPIC -Wall -o "$OUT/alsa-seq-stub.so" "$HERE/alsa-seq-stub.c" || { result "stub" "did not build"; exit 1; }

cat > "$SESS/lumo.qtr" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE qtractorSession>
<session version="Qtractor 0.9.31" name="lumo">
 <properties>
  <directory>$SESS</directory>
  <sample-rate>48000</sample-rate>
  <tempo>120</tempo>
  <ticks-per-beat>960</ticks-per-beat>
  <beats-per-bar>4</beats-per-bar>
  <beat-divisor>2</beat-divisor>
 </properties>
 <devices>
  <audio-engine>
   <audio-bus name="Master" mode="duplex">
    <monitor>false</monitor>
    <channels>2</channels>
    <auto-connect>true</auto-connect>
   </audio-bus>
  </audio-engine>
 </devices>
 <tracks>
  <track name="DC" type="audio">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
   </properties>
   <state>
    <mute>false</mute><solo>false</solo><record>false</record><monitor>false</monitor>
    <gain>1</gain><panning>0</panning>
   </state>
   <clips>
    <clip name="dc">
     <properties>
      <name>dc</name><start>0</start><offset>0</offset><length>384000</length>
      <gain>1</gain><panning>0</panning><mute>false</mute>
     </properties>
     <audio-clip><filename>dc.wav</filename></audio-clip>
    </clip>
   </clips>
   <plugins>
    <plugin type="LV2">
     <filename>urn:zembrix:lumodrave</filename>
     <index>0</index>
     <label>LumoDrave</label>
     <activated>true</activated>
     <params/>
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
EOF

main_window() {  # id and client position of Qtractor's main window
    MAIN=$(win_by_name 'lumo\.qtr.*Qtractor$')
    [ -z "$MAIN" ] && MAIN=$(win_by_name '^Untitled.*Qtractor$')
    eval "$(xdotool getwindowgeometry --shell "$MAIN")"
    MX=$X; MY=$Y
}

start_qtractor() {  # start_qtractor NAME [preload]
    local name="$1" pre="${2:-}"
    if [ -n "$pre" ]; then
        bg "qtractor-$name" env LD_PRELOAD="$OUT/alsa-seq-stub.so" qtractor "$SESS/lumo.qtr"
    else
        bg "qtractor-$name" qtractor "$SESS/lumo.qtr"
    fi
    QT_PID=$LAST_PID
    wait_window 'Qtractor$' 60 >/dev/null || { log "no Qtractor window"; return 1; }
    sleep 8
    shot "$name-start"
    windows > "$OUT/logs/windows-$name.txt"
    main_window
    wmctrl -i -r "$MAIN" -e 0,100,60,1024,768; sleep 1; main_window
}

export_audio() {  # export_audio: Track > Export Tracks > Audio..., Master, OK; prints the new file
    local before after d
    before=$(ls "$SESS"/*-export-*.wav 2>/dev/null | wc -l)
    xdotool windowactivate --sync "$MAIN"; sleep 0.5
    xdotool mousemove $((MX + 97)) $((MY - 12)) click 1; sleep 1        # Track
    xdotool mousemove $((MX + 146)) $((MY + 329)) click 1; sleep 1      # Export Tracks
    xdotool mousemove $((MX + 406)) $((MY + 329)) click 1; sleep 2      # Audio...
    d=$(win_by_name '^Export Audio Tracks')
    [ -z "$d" ] && { log "no export dialog"; return 1; }
    eval "$(xdotool getwindowgeometry --shell "$d")"
    xdotool mousemove $((X + 263)) $((Y + 126)) click 1; sleep 0.5     # the Master output
    xdotool mousemove $((X + 294)) $((Y + 325)) click 1                # OK
    for _ in $(seq 60); do
        after=$(ls "$SESS"/*-export-*.wav 2>/dev/null | wc -l)
        [ "$after" -gt "$before" ] && ! [ -n "$(win_by_name '^Export Audio Tracks')" ] && break
        sleep 1
    done
    sleep 3
    ls -t "$SESS"/*-export-*.wav 2>/dev/null | head -1
}

analyse() {  # analyse NAME FILE MIX
    local f="$OUT/renders/qtractor-$1.wav"
    cp "$2" "$f"
    python3 "$HERE/find_dips.py" "$f" --level 0.5 --bpm 120 --mix "$3" --expect dips > "$OUT/logs/dips-$1.txt" 2>&1
    result "render $1 (Mix $3)" "$(sed -n 2p "$OUT/logs/dips-$1.txt" | sed 's/^ *//'); $(sed -n 4,5p "$OUT/logs/dips-$1.txt" | sed 's/^ *//' | tr '\n' ' ')$(grep -m1 -o 'PASS\|FAIL.*' "$OUT/logs/dips-$1.txt")"
}

# ---------------------------------------------------------------- 1. no sequencer
start_qtractor plain
sleep 2
if [ -n "$(win_by_name '^Error.*Qtractor')" ]; then
    result "engine without ALSA seq" "does not start: 'The audio/MIDI engine could not be started' (shots/plain-start.png)"
else
    result "engine without ALSA seq" "no error dialog seen (shots/plain-start.png)"
fi
kill -9 "$QT_PID"; sleep 2

# ---------------------------------------------------------------- 2. with the stand-in
start_qtractor stub preload
grep -q 'engine could not be started' "$OUT/logs/qtractor-stub.log" && result "engine with stub" "does not start" \
    || result "engine with stub" "started (shots/stub-start.png)"

# ---------------------------------------------------------------- 3. the plug-in list
xdotool mousemove $((MX + 177)) $((MY + 185)) click 3; sleep 1       # below the inserts: context menu
xdotool mousemove $((MX + 241)) $((MY + 195)) click 1; sleep 3       # "Add Plugin..."
pd=$(win_by_name '^Plugins.*Qtractor')
if [ -n "$pd" ]; then
    eval "$(xdotool getwindowgeometry --shell "$pd")"
    # the type filter: last entry is LV2
    xdotool mousemove $((X + 456)) $((Y - 6)) click 1; sleep 1; xdotool key End Return; sleep 3
    wmctrl -i -r "$pd" -e 0,100,60,1200,600; sleep 2
    shot plugin-list
    wmctrl -i -c "$pd"; sleep 1
    result "plug-in list" "see shots/plugin-list.png (LV2 filter)"
else
    result "plug-in list" "dialog did not open"
fi

# ---------------------------------------------------------------- 4. export at Mix 100
f=$(export_audio); [ -n "$f" ] && analyse mix100 "$f" 100 || result "render mix100" "no export"

# ---------------------------------------------------------------- 5. Mix 37 through the host
xdotool mousemove $((MX + 177)) $((MY + 159)) click 3; sleep 1       # the LumoDrave insert
shot insert-menu
xdotool mousemove $((MX + 239)) $((MY + 421)) click 1; sleep 3       # "Properties..."
pf=$(win_by_name '^LumoDrave - DC')
if [ -n "$pf" ]; then
    shot properties
    eval "$(xdotool getwindowgeometry --shell "$pf")"
    xdotool mousemove $((X + 410)) $((Y + 75)) click --repeat 3 --delay 60 1; sleep 0.3
    xdotool key ctrl+a; xdotool type 37; xdotool key Return; sleep 2
    shot properties-37
    wmctrl -i -c "$pf"; sleep 1
    f=$(export_audio); [ -n "$f" ] && analyse mix37 "$f" 37 || result "render mix37" "no export"
else
    result "Mix through host" "no Properties form"
fi

# ---------------------------------------------------------------- 6. the editor
xdotool mousemove $((MX + 177)) $((MY + 159)) click --repeat 2 --delay 80 1; sleep 4
ed=$(win_by_name '^LumoDrave - DC')
if [ -n "$ed" ]; then
    shot editor
    result "editor" "window '$(wmctrl -l | awk -v id="$ed" '$1==id{$1=$2=$3=""; sub(/^ +/,""); print}')' $(xwininfo -id "$ed" | awk '/Width/{w=$2}/Height/{h=$2}END{print w"x"h}')"
    wmctrl -i -c "$ed"; sleep 2
    [ -n "$(win_by_name '^LumoDrave - DC')" ] && result "editor close (WM)" "still open" || result "editor close (WM)" "closed"
else
    result "editor" "did not open"
fi
if alive "$QT_PID"; then result "host after editor" "alive"; else result "host after editor" "GONE"; fi

# ---------------------------------------------------------------- 7. save, reopen, export
xdotool windowactivate --sync "$MAIN"; xdotool key ctrl+s; sleep 3
cp "$SESS/lumo.qtr" "$OUT/logs/lumo-saved.qtr"
kill -9 "$QT_PID"; sleep 2
start_qtractor reopened preload
f=$(export_audio); [ -n "$f" ] && analyse reopened "$f" 37 || result "render reopened" "no export"
if alive "$QT_PID"; then result "host at the end" "alive"; else result "host at the end" "GONE"; fi
grep -v '^$' "$OUT"/logs/qtractor-*.log | grep -i 'error\|crash\|segm' > "$OUT/logs/qtractor-errors.txt"
log "done: $OUT/results.txt"
