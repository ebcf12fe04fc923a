#!/usr/bin/env bash
# Where a display is, a panel that cannot start says why in a message box as well as on the
# standard error stream: a folder that another panel holds, a parameter file it cannot use. A
# termination signal ends the program while that box waits for its click, with the status the
# refusal has.
# Usage: panel_refusal_box.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"

if ! command -v xwininfo >/dev/null; then
  echo "xwininfo is not installed (x11-utils)"
  exit 77
fi
start_xvfb 231 260

make_home "$WORK/one"
make_home "$WORK/bad"
sed -i 's/^2 Height steps per micron/0 Height steps per micron/' "$WORK/bad/para.txt"

# on_display ARGS...: a panel on the virtual display with no script (an operator's start), in the
# background; stderr in box-err.txt, its process id in $pid.
on_display() {
  env -u QT_QPA_PLATFORM DISPLAY=":$display" "$PANEL" "$@" >box-out.txt 2>box-err.txt &
  pid=$!
}
# box_shown: a top-level window named "girdlemark" appears while the panel runs (30 s at most).
box_shown() {
  local i
  for ((i = 0; i < 300; i++)); do
    if DISPLAY=":$display" xwininfo -root -tree 2>/dev/null | grep -q '"girdlemark"'; then
      pass
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "no message box: $(cat box-err.txt)"
  return 1
}
# ends_on_term STATUS: SIGTERM ends the panel (within 30 s) with STATUS.
ends_on_term() {
  local i status
  kill -s TERM "$pid" 2>/dev/null
  for ((i = 0; i < 300; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "alive 30 s after SIGTERM with its box open"
    kill -s KILL "$pid"
  fi
  wait "$pid"
  status=$?
  [ "$status" -eq "$1" ] && pass || fail "exit $status, wanted $1: $(cat box-err.txt)"
}

# Another panel holds the folder: the refusal in a box, and on stderr as before.
"$PANEL" --home "$WORK/one" --drive-c "$WORK/one/drive_c" --trace first-trace.txt \
  >first-out.txt 2>first-err.txt &
first=$!
for _ in $(seq 3000); do
  [ -e first-trace.txt ] && break
  sleep 0.01
done
on_display --home "$WORK/one" --drive-c "$WORK/one/drive_c"
box_shown
ends_on_term 3
has box-err.txt "girdlemark: the program folder $WORK/one is in use by another girdlemark (process $first); one panel per station"
kill -s KILL "$first"
wait "$first" 2>/dev/null

# A parameter the machine could not use: the start-up error's box, ended by SIGTERM.
on_display --home "$WORK/bad" --drive-c "$WORK/bad/drive_c"
box_shown
ends_on_term 1
has box-err.txt "para.txt item 8 (HeightStepsPerMicron) '0' on line 8"
has box-err.txt "ended by SIGTERM"

finish
