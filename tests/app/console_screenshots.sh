#!/usr/bin/env bash
# The console beside the panel on a real X server (Xvfb) with the demo settings:
# pictures of the panel and the console kept under the build folder (artifacts/console-*.png,
# artifacts/panel-*.png) before, during and after a marking run, after a STOP, in a dry run and
# after a kill -9 mid-run and a restart; the console's banner read from the snapshots, and the
# two windows checked not to overlap. Then girdlemark-console, the console as a program of its
# own, beside an idle panel: its Check export, Frame and Resume before, during and after. Those
# run on a screen of 1280 x 1024; on every size a marking run's pictures of the console are
# checked for parts that overlap or leave the window, and both windows for the screen's edges.
# Usage: console_screenshots.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR SIZE
# SIZE: 1024x768, 1366x768, 1280x1024 (with the runs above) or 1920x1080. Each size is a test of
# its own, on an X server of its own (a range of display numbers apiece), so they run side by side.
set -u
PANEL="$1"
SOURCE="$3"
SIZE="${4:-1280x1024}"
CONSOLE="$(dirname "$PANEL")/girdlemark-console"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"
ARTIFACTS="$(cd "$(dirname "$PANEL")/.." && pwd)/artifacts"
mkdir -p "$ARTIFACTS"

case "$SIZE" in
  1280x1024) start_xvfb 121 130 "$SIZE" ;;
  1024x768) start_xvfb 131 140 "$SIZE" ;;
  1366x768) start_xvfb 141 150 "$SIZE" ;;
  1920x1080) start_xvfb 151 160 "$SIZE" ;;
  *)
    fail "no screen size '$SIZE' (1024x768, 1366x768, 1280x1024 or 1920x1080)"
    finish
    exit
    ;;
esac

# fresh_home DIR: the demo settings in DIR.
fresh_home() {
  rm -rf "$1"
  mkdir -p "$1"
  cp -r "$SOURCE/demo/." "$1/"
}
# console ARGS...: the panel with its console on the X server.
console() {
  DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$PANEL" --home "$WORK/home" \
    --drive-c "$WORK/home/drive_c" --monitor "$@"
}
# state FILE NAMES: the snapshot's console line names exactly these states.
state() {
  if grep -qxF -- "monitor state=$2" "$1"; then pass; else
    fail "$1: wanted [monitor state=$2], got [$(grep '^monitor' "$1" | tr '\n' '|')]"
  fi
}
# shot NAME: both pictures of NAME exist.
shots() {
  for w in panel console; do
    [ -s "$ARTIFACTS/$w-$1.png" ] && pass || fail "no picture $w-$1.png"
  done
}
A="$ARTIFACTS"

# A marking run on this screen: the console's parts within its window at every picture, and both
# windows on the screen.
fresh_home "$WORK/home"
cat >sized.txt <<SCRIPT
grab-console $A/console-$SIZE-before.png
snapshot $SIZE-before.txt
click Command2
@yield 800 grab-console $A/console-$SIZE-during.png
grab-console $A/console-$SIZE-after.png
SCRIPT
console --commands sized.txt >out.txt 2>err.txt
status=$?
[ "$status" -eq 0 ] && pass || fail "$SIZE: exit $status ($(cat err.txt))"
for when in before during after; do
  [ -s "$A/console-$SIZE-$when.png" ] && pass || fail "no picture console-$SIZE-$when.png"
  regions "$A/console-$SIZE-$when.png.regions"
done
place=$(awk -v W="${SIZE%x*}" -v H="${SIZE#*x}" '$1 == "monitor" && $2 == "place" {
    split(substr($3, 9), c, ","); split(substr($4, 7), p, ",")
    if (c[1] < p[1] + p[3] && p[1] < c[1] + c[3] && c[2] < p[2] + p[4] && p[2] < c[2] + c[4])
      print "the console " $3 " overlaps the panel " $4
    if (c[1] < 0 || c[2] < 0 || c[1] + c[3] > W || c[2] + c[4] > H)
      print "the console " $3 " is off the screen"
    if (p[1] < 0 || p[2] < 0 || p[1] + p[3] > W || p[2] + p[4] > H)
      print "the panel " $4 " is off the screen"
    found = 1 }
  END { if (!found) print "no place line" }' "$SIZE-before.txt")
if [ -z "$place" ]; then pass; else fail "$SIZE: $place"; fi

# The panel's own runs and the console program's commands, on the screen of 1280 x 1024 only.
if [ "$SIZE" != 1280x1024 ]; then
  finish
  exit
fi
# Before, during and after a run: the demo's "Get Data and MARK".
fresh_home "$WORK/home"
cat >run.txt <<SCRIPT
grab $A/panel-before.png
grab-console $A/console-before.png
snapshot before.txt
geometry geometry.txt
click Command2
@yield 800 grab $A/panel-during.png
@yield 800 grab-console $A/console-during.png
@yield 800 snapshot during.txt
grab $A/panel-after.png
grab-console $A/console-after.png
snapshot after.txt
SCRIPT
console --commands run.txt >out.txt 2>err.txt
status=$?
[ "$status" -eq 0 ] && pass || fail "run: exit $status ($(cat err.txt))"
shots before
shots during
shots after
state before.txt "IDLE"
state during.txt "MARKING LASER ON"
state after.txt "IDLE"
has after.txt 'control Label7 visible=0'

# The STOP button stops the run as Esc does (on the point files the run above made).
cp -r "$WORK/home" "$WORK/marked"
rm -rf "$WORK/marked/last.txt.moving"
cat >stop.txt <<SCRIPT
click Command6
@yield 50 click StopButton
@yield 50 snapshot at-stop.txt
snapshot stopped.txt
grab $A/panel-stopped.png
grab-console $A/console-stopped.png
SCRIPT
console --commands stop.txt --trace stop-trace.txt >out.txt 2>err.txt
status=$?
[ "$status" -eq 0 ] && pass || fail "stop: exit $status ($(cat err.txt))"
shots stopped
state stopped.txt "STOPPED"
has stopped.txt 'field StopRequested -1'
# The same run stopped by Esc on the panel makes the same bytes.
rm -rf "$WORK/home" && cp -r "$WORK/marked" "$WORK/home"
sed -e 's/click StopButton/key Esc/' -e '/grab/d' stop.txt >esc.txt
console --commands esc.txt --trace esc-trace.txt >out.txt 2>err.txt
if cmp -s stop-trace.txt esc-trace.txt; then pass; else fail "STOP and Esc traces differ"; fi

# A dry run: DRY RUN beside the state, and no LASER ON while the interlock holds the laser off.
rm -rf "$WORK/home" && cp -r "$WORK/marked" "$WORK/home"
cat >dry.txt <<SCRIPT
click Command6
@yield 800 grab $A/panel-dry-run.png
@yield 800 grab-console $A/console-dry-run.png
@yield 800 snapshot dry.txt
SCRIPT
console --laser-interlock --commands dry.txt >out.txt 2>err.txt
shots dry-run
state dry.txt "MARKING DRY RUN"

# Killed mid-run, then started again: the position is uncertain until homed.
rm -rf "$WORK/home" && cp -r "$WORK/marked" "$WORK/home"
printf 'click Command6\n' >long.txt
# Started by itself, not through the function's subshell, so that the kill reaches the panel.
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$PANEL" --home "$WORK/home" \
  --drive-c "$WORK/home/drive_c" --monitor --commands long.txt --pass-time 20 >out.txt 2>err.txt &
pid=$!
# Killed once the run marks and the station's motors have moved: well on the way.
"$GM_PANEL_WAIT" "$WORK/home" "$pid" marking stepped || fail "kill -9: the run never stepped"
kill -9 $pid 2>/dev/null
wait $pid 2>/dev/null
[ -e "$WORK/home/last.txt.moving" ] && pass || fail "no position marker after kill -9"
cat >restart.txt <<SCRIPT
grab $A/panel-restarted.png
grab-console $A/console-restarted.png
snapshot restarted.txt
click Command3
snapshot homed.txt
SCRIPT
console --commands restart.txt >out.txt 2>err.txt
shots restarted
state restarted.txt "IDLE POSITION UNCERTAIN"
state homed.txt "IDLE"

# girdlemark-console's commands beside an idle panel, on the point files the run above made.
commands_home() { rm -rf "$WORK/home" && cp -r "$WORK/marked" "$WORK/home"; }
# idle_panel ARGS...: the panel without a script, in the background, until end_panel.
idle_panel() {
  DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$PANEL" --home "$WORK/home" \
    --drive-c "$WORK/home/drive_c" "$@" >idle-out.txt 2>idle-err.txt &
  idle=$!
  # Start-up over and the event loop taking the console's requests.
  "$GM_PANEL_WAIT" "$WORK/home" "$idle" idle || fail "the idle panel never got to its event loop"
}
# stepping_panel: the run the idle panel was asked for from the console (a frame, a resume) is on
# and has stepped.
stepping_panel() {
  "$GM_PANEL_WAIT" "$WORK/home" "$idle" run-on stepped || fail "the panel's run never stepped"
}
end_panel() {
  kill -TERM "$idle" 2>/dev/null
  wait "$idle" 2>/dev/null
}
# program NAME ARGS...: girdlemark-console's picture console-NAME.png and its state in NAME.txt.
program() {
  local name="$1"
  shift
  DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$CONSOLE" --home "$WORK/home" --place 0,0,1100,900 \
    --grab "$A/console-$name.png" --state "$name.txt" "$@" >program-out.txt 2>program-err.txt
  local status=$?
  [ "$status" -eq 0 ] && pass || fail "console $name: exit $status ($(cat program-err.txt))"
  [ -s "$A/console-$name.png" ] && pass || fail "no picture console-$name.png"
}
# program_state FILE NAMES: the console program's banner names exactly these states.
program_state() {
  if grep -qE -- "^console state=$2 panel=[0-9]+$" "$1"; then pass; else
    fail "$1: wanted [console state=$2], got [$(cat "$1")]"
  fi
}
# journal_has TEXT: journal.csv gets a line holding TEXT within 30 seconds.
journal_has() {
  for _ in $(seq 300); do grep -qF -- "$1" "$WORK/home/journal.csv" 2>/dev/null && break; sleep 0.1; done
  has "$WORK/home/journal.csv" "$1"
}
# files_state: every file under the drive folder with its size, time and bytes' sum.
files_state() {
  find "$WORK/home/drive_c" -type f -printf '%p %s %T@\n' | sort
  find "$WORK/home/drive_c" -type f -exec md5sum {} + | sort
}

# Check export: the export's path in the plots with its report, nothing written; clicked again,
# abc.txt's path.
commands_home
idle_panel
files_state >files-before.txt
program check-before --grab-after 700
program_state check-before.txt "IDLE"
program check-during --click CheckExportButton@300 --grab-after 1000
program check-after --click CheckExportButton@300 --click CheckExportButton@600 --grab-after 1000
files_state >files-after.txt
if cmp -s files-before.txt files-after.txt; then pass; else
  fail "Check export changed files: $(diff files-before.txt files-after.txt | head -5)"
fi
end_panel

# Frame: the marking path once with the laser held off.
commands_home
idle_panel
program frame-before --grab-after 700
program frame-click --click FrameButton@300 --grab-after 700
stepping_panel
program frame-during --grab-after 300
program_state frame-during.txt "FRAMING DRY RUN"
journal_has ',frame,'
for _ in $(seq 300); do grep -q ',frame,.*completed' "$WORK/home/journal.csv" && break; sleep 0.1; done
"$GM_PANEL_WAIT" "$WORK/home" "$idle" idle || fail "the panel did not come back from its frame"
program frame-after --grab-after 700
program_state frame-after.txt "IDLE"
end_panel

# Resume: a run stopped at a yield, offered and resumed from the console.
commands_home
printf '%s\n' "click Command6" "@yield 400 click StopButton" >stop-only.txt
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$PANEL" --home "$WORK/home" \
  --drive-c "$WORK/home/drive_c" --commands stop-only.txt >out.txt 2>err.txt
[ -s "$WORK/home/resume.txt" ] && pass || fail "no resume offer after STOP ($(cat err.txt))"
idle_panel
program resume-before --grab-after 700
program_state resume-before.txt "IDLE"
program resume-click --click ResumeButton@300 --grab-after 700
stepping_panel
program resume-during --grab-after 300
program_state resume-during.txt "MARKING( LASER ON)?"
journal_has ',resume,'
for _ in $(seq 600); do grep -q ',resume,.*completed' "$WORK/home/journal.csv" && break; sleep 0.1; done
"$GM_PANEL_WAIT" "$WORK/home" "$idle" idle || fail "the panel did not come back from its resume"
program resume-after --grab-after 700
program_state resume-after.txt "IDLE"
end_panel

# A script that names the console's parts is refused without it, naming the line.
printf 'key 5\ngrab-console no.png\n' >no-console.txt
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$PANEL" --home "$WORK/home" \
  --drive-c "$WORK/home/drive_c" --commands no-console.txt >out.txt 2>err.txt
status=$?
[ "$status" -eq 2 ] && pass || fail "no console: exit $status, wanted 2"
has err.txt 'no-console.txt: line 2: grab-console'

# The console stands beside the panel, not over it, and on the screen of 1280 x 1024.
place=$(awk '$1 == "monitor" && $2 == "place" {
    split(substr($3, 9), c, ","); split(substr($4, 7), p, ",")
    if (c[1] < p[1] + p[3] && p[1] < c[1] + c[3] && c[2] < p[2] + p[4] && p[2] < c[2] + c[4])
      print "the console " $3 " overlaps the panel " $4
    if (c[1] < 0 || c[2] < 0 || c[1] + c[3] > 1280 || c[2] + c[4] > 1024)
      print "the console " $3 " is off the screen"
    found = 1 }
  END { if (!found) print "no place line" }' before.txt)
if [ -z "$place" ]; then pass; else fail "$place"; fi

finish
