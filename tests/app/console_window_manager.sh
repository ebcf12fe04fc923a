#!/usr/bin/env bash
# The console beside the panel under a window manager (openbox on Xvfb), at 1024 x 768,
# 1366 x 768, 1920 x 1080 and 1920 x 1080 with QT_SCALE_FACTOR=2: the console's frame, title bar
# included, lies on the screen and clear of the panel's window; its parts lie within its window
# and none overlaps another; a console opened by hand stands where --console put it. Pictures of
# the screen (artifacts/screen-SIZE.png, with scrot where it is installed) and of the console
# (artifacts/console-wm-SIZE.png). Skipped (77) without openbox, xdotool or xwininfo.
# Usage: console_window_manager.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
SOURCE="$3"
CONSOLE="$(dirname "$PANEL")/girdlemark-console"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"
for tool in openbox xdotool xwininfo xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: the console under a window manager is not checked"
    exit 77
  fi
done
ARTIFACTS="$(cd "$(dirname "$PANEL")/.." && pwd)/artifacts"
mkdir -p "$ARTIFACTS"

# frame NAME: "X Y W H" of the window titled NAME with its frame, in device pixels.
frame() {
  local id
  id=$(DISPLAY=":$display" xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
  [ -n "$id" ] || return 1
  local x y w h extents
  x=$(DISPLAY=":$display" xwininfo -id "$id" | awk '/Absolute upper-left X/ { print $NF }')
  y=$(DISPLAY=":$display" xwininfo -id "$id" | awk '/Absolute upper-left Y/ { print $NF }')
  w=$(DISPLAY=":$display" xwininfo -id "$id" | awk '/^ *Width/ { print $NF }')
  h=$(DISPLAY=":$display" xwininfo -id "$id" | awk '/^ *Height/ { print $NF }')
  extents=$(DISPLAY=":$display" xprop -id "$id" _NET_FRAME_EXTENTS | grep -oE '[0-9]+, [0-9]+, [0-9]+, [0-9]+' | tr -d ',')
  [ -n "$extents" ] || extents="0 0 0 0"
  set -- $extents
  echo "$((x - $1)) $((y - $3)) $((w + $1 + $2)) $((h + $3 + $4))"
}
# check_place SIZE CONSOLE PANEL: what is wrong with the frames on the screen of SIZE, if any.
check_place() {
  echo "$2 $3" | awk -v W="${1%x*}" -v H="${1#*x}" '{
      cx = $1; cy = $2; cw = $3; ch = $4; px = $5; py = $6; pw = $7; ph = $8
      if (cx < 0 || cy < 0 || cx + cw > W || cy + ch > H) print "the console " cx "," cy "," cw "," ch " leaves the screen"
      if (px < 0 || py < 0 || px + pw > W || py + ph > H) print "the panel " px "," py "," pw "," ph " leaves the screen"
      if (cx < px + pw && px < cx + cw && cy < py + ph && py < cy + ch)
        print "the console " cx "," cy "," cw "," ch " covers the panel " px "," py "," pw "," ph }'
}
# placed CASE SIZE CONSOLE PANEL: the console's frame on the screen of SIZE, clear of the panel's.
placed() {
  local bad
  bad=$(check_place "$2" "$3" "$4")
  if [ -n "$3" ] && [ -n "$4" ] && [ -z "$bad" ]; then pass; else fail "$1: ${bad:-no window}"; fi
}

for case in 1024x768 1366x768 1920x1080 1920x1080@2; do
  size=${case%@*}
  scale=1
  [ "$case" != "$size" ] && scale=${case#*@}
  start_xvfb 201 230 "$size"
  start_openbox || { kill "$xvfb"; wait "$xvfb"; continue; }
  rm -rf "$WORK/home" && mkdir -p "$WORK/home" && cp -r "$SOURCE/demo/." "$WORK/home/"
  DISPLAY=":$display" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$PANEL" --home "$WORK/home" \
    --drive-c "$WORK/home/drive_c" --console >out.txt 2>err.txt &
  panel=$!
  # The windows fit their frames once the window manager has framed them: at once, or some
  # seconds later on a busy computer (the bound is a minute: under a loaded CI run the panel's
  # start and the refit take many seconds).
  for _ in $(seq 600); do
    console_at=$(frame '^Console$') && panel_at=$(frame 'LASER Marking Panel') &&
      [ -z "$(check_place "$size" "$console_at" "$panel_at")" ] && break
    sleep 0.1
  done
  placed "$case" "$size" "$console_at" "$panel_at"
  command -v scrot >/dev/null && DISPLAY=":$display" scrot -o "$ARTIFACTS/screen-$case.png"
  # The console's parts at the size it took.
  DISPLAY=":$display" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$CONSOLE" --home "$WORK/home" \
    --grab "$ARTIFACTS/console-wm-$case.png" --grab-after 1200 \
    --regions "$ARTIFACTS/console-wm-$case.png.regions" >c-out.txt 2>c-err.txt ||
    fail "$case: picture: $(cat c-err.txt)"
  regions "$ARTIFACTS/console-wm-$case.png.regions"
  # Opened by hand: it ends the panel's console and stands where that one stood.
  DISPLAY=":$display" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$CONSOLE" --home "$WORK/home" \
    >/dev/null 2>&1 &
  by_hand=$!
  # One console window, the new one's, framed where it belongs.
  for _ in $(seq 600); do
    panel_at=$(frame 'LASER Marking Panel') || panel_at=
    ids=$(DISPLAY=":$display" xdotool search --onlyvisible --name '^Console$' 2>/dev/null)
    if [ "$(echo "$ids" | grep -c .)" -eq 1 ] &&
      [ "$(DISPLAY=":$display" xdotool getwindowpid "$ids" 2>/dev/null)" = "$by_hand" ]; then
      hand_at=$(frame '^Console$') &&
        [ -z "$(check_place "$size" "$hand_at" "$panel_at")" ] && break
    fi
    sleep 0.1
  done
  [ "$(echo "$ids" | grep -c .)" -eq 1 ] && pass || fail "$case: not one console window"
  placed "$case by hand" "$size" "$hand_at" "$panel_at"
  kill "$by_hand" 2>/dev/null
  kill -TERM "$panel" 2>/dev/null
  wait "$panel" "$by_hand" 2>/dev/null
  kill "$wm" "$xvfb" 2>/dev/null
  wait "$wm" "$xvfb" 2>/dev/null
done
finish
