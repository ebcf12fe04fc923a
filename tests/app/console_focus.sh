#!/usr/bin/env bash
# Under a real window manager (openbox on Xvfb) the console opens beside the panel without taking
# the keyboard from it: the first key typed after the start jogs. Skipped (77) without openbox
# or xdotool (Debian's openbox and xdotool packages).
# Usage: console_focus.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"
if ! command -v openbox >/dev/null || ! command -v xdotool >/dev/null; then
  echo "openbox or xdotool is not installed: the console's focus is not checked"
  exit 77
fi
start_xvfb 171 200
DISPLAY=":$display" openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm $xvfb 2>/dev/null; remove_work' EXIT
sleep 1

make_home "$WORK/home"
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$PANEL" --home "$WORK/home" --console \
  >out.txt 2>err.txt &
panel=$!
# Both windows up: the console, the panel's child, has mapped its window.
for _ in $(seq 100); do
  DISPLAY=":$display" xdotool search --name '^Console' >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1
DISPLAY=":$display" xdotool search --name '^Console' >/dev/null 2>&1 && pass ||
  fail "the console's window did not open"
focused=$(DISPLAY=":$display" xdotool getwindowfocus getwindowname 2>/dev/null)
[ "$focused" = "LASER Marking Panel For TAVU" ] && pass || fail "the focus is on [$focused]"
# The first key: spindle on by one jog (1.8 degrees at the first jog speed).
DISPLAY=":$display" xdotool key 6
sleep 1
kill -TERM "$panel"
wait "$panel"
has "$WORK/home/last.txt" '1.8'
finish
