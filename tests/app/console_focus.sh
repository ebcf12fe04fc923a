#!/usr/bin/env bash
# Under a real window manager (openbox on Xvfb) the console opens beside the panel without taking
# the keyboard from it: the first key typed after the start jogs. Skipped (77) without openbox,
# xdotool or xprop (Debian's openbox, xdotool and x11-utils packages).
# Usage: console_focus.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"
for tool in openbox xdotool xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: the console's focus is not checked"
    exit 77
  fi
done
start_xvfb 171 200
start_openbox || { finish; exit; }

make_home "$WORK/home"
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$PANEL" --home "$WORK/home" --console \
  >out.txt 2>err.txt &
panel=$!
# Both windows up: the panel's and the console's, the panel's child, mapped in either order (a
# busy computer may map the console first). The bound is a minute, for a loaded CI run.
visible() { DISPLAY=":$display" xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
for _ in $(seq 600); do
  visible '^Console$' && visible '^LASER Marking Panel For TAVU$' && break
  sleep 0.1
done
visible '^Console$' && pass || fail "the console's window did not open"
# The console's window maps without taking the focus: once both are up, and a moment later,
# the focus is the panel's.
sleep 1
focused=""
for _ in $(seq 50); do
  focused=$(DISPLAY=":$display" xdotool getwindowfocus getwindowname 2>/dev/null)
  [ "$focused" = "LASER Marking Panel For TAVU" ] && break
  sleep 0.1
done
[ "$focused" = "LASER Marking Panel For TAVU" ] && pass || fail "the focus is on [$focused]"
# The first key: spindle on by one jog (1.8 degrees at the first jog speed).
DISPLAY=":$display" xdotool key 6
sleep 1
kill -TERM "$panel"
wait "$panel"
has "$WORK/home/last.txt" '1.8'
finish
