#!/usr/bin/env bash
# The console beside the panel on a real X server (Xvfb) with the demo settings:
# pictures of the panel and the console kept under the build folder (artifacts/console-*.png,
# artifacts/panel-*.png) before, during and after a marking run, after a STOP, in a dry run and
# after a kill -9 mid-run and a restart; the console's banner read from the snapshots, and the
# two windows checked not to overlap.
# Usage: console_screenshots.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
SOURCE="$3"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"
ARTIFACTS="$(cd "$(dirname "$PANEL")/.." && pwd)/artifacts"
mkdir -p "$ARTIFACTS"

start_xvfb 121 160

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
for _ in $(seq 100); do [ -e "$WORK/home/last.txt.moving" ] && break; sleep 0.1; done
sleep 1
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

# regions FILE: the parts the console listed lie within its window and none overlaps another.
regions() {
  local bad
  bad=$(awk '$1 == "window" { W = $2; H = $3; next }
    { n++; x[n] = $(NF - 3); y[n] = $(NF - 2); w[n] = $(NF - 1); h[n] = $NF
      name[n] = $1; for (i = 2; i <= NF - 4; i++) name[n] = name[n] " " $i
      if (x[n] < 0 || y[n] < 0 || x[n] + w[n] > W || y[n] + h[n] > H)
        print name[n] " lies outside the window" }
    END {
      if (n < 8) print "only " n " parts listed"
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
        if (x[i] < x[j] + w[j] && x[j] < x[i] + w[i] && y[i] < y[j] + h[j] && y[j] < y[i] + h[i])
          print name[i] " overlaps " name[j] }' "$1" 2>&1)
  if [ -s "$1" ] && [ -z "$bad" ]; then pass; else fail "$1: ${bad:-no regions}"; fi
}
# The same run on each screen, on a server of that size of its own.
for size in 1024x768 1366x768 1280x1024 1920x1080; do
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  start_xvfb 121 160 "$size"
  fresh_home "$WORK/home"
  cat >sized.txt <<SCRIPT
grab-console $A/console-$size-before.png
snapshot $size-before.txt
click Command2
@yield 800 grab-console $A/console-$size-during.png
grab-console $A/console-$size-after.png
SCRIPT
  console --commands sized.txt >out.txt 2>err.txt
  status=$?
  [ "$status" -eq 0 ] && pass || fail "$size: exit $status ($(cat err.txt))"
  for when in before during after; do
    [ -s "$A/console-$size-$when.png" ] && pass || fail "no picture console-$size-$when.png"
    regions "$A/console-$size-$when.png.regions"
  done
  place=$(awk -v W="${size%x*}" -v H="${size#*x}" '$1 == "monitor" && $2 == "place" {
      split(substr($3, 9), c, ","); split(substr($4, 7), p, ",")
      if (c[1] < p[1] + p[3] && p[1] < c[1] + c[3] && c[2] < p[2] + p[4] && p[2] < c[2] + c[4])
        print "the console " $3 " overlaps the panel " $4
      if (c[1] < 0 || c[2] < 0 || c[1] + c[3] > W || c[2] + c[4] > H)
        print "the console " $3 " is off the screen"
      if (p[1] < 0 || p[2] < 0 || p[1] + p[3] > W || p[2] + p[4] > H)
        print "the panel " $4 " is off the screen"
      found = 1 }
    END { if (!found) print "no place line" }' "$size-before.txt")
  if [ -z "$place" ]; then pass; else fail "$size: $place"; fi
done
finish
