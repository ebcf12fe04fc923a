#!/usr/bin/env bash
# girdlemark-console, the console as a program of its own: without a panel it says so; beside a
# marking run it attaches and shows it; killed with kill -9 mid-run it changes nothing: the run's
# trace is byte for byte that of the same run without a console.
# Usage: console_program.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
SOURCE="$3"
CONSOLE="$(dirname "$PANEL")/girdlemark-console"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"

# The demo station with a shorter marking pace: "Get Data and MARK" in a few seconds.
demo() {
  rm -rf "$WORK/demo"
  cp -r "$SOURCE/demo" "$WORK/demo"
  sed -i 's/^2000 Mark delay/400 Mark delay/' "$WORK/demo/para.txt"
}
printf '%s\n' "click Command2" "close" >mark.txt

# No panel on the folder: said, and the window stands.
demo
"$CONSOLE" --home "$WORK/demo" --grab none.png --grab-after 300 --state none.txt >out.txt 2>err.txt
status=$?
[ "$status" -eq 0 ] && pass || fail "console without a panel: exit $status ($(cat err.txt))"
has none.txt 'console state=NO PANEL panel=none'
[ -s none.png ] && pass || fail "no picture"

# The run alone.
demo
run 0 --home "$WORK/demo" --trace alone.txt --commands mark.txt

# The same run, a console attached during it, another killed with kill -9 in the middle of it.
demo
"$PANEL" --home "$WORK/demo" --trace watched.txt --commands mark.txt >panel-out.txt 2>panel-err.txt &
panel=$!
# Once the run is marking (the panel publishes it), the consoles.
"$GM_PANEL_WAIT" "$WORK/demo" "$panel" marking stepped && pass ||
  fail "the run was never seen marking ($(cat panel-err.txt))"
"$CONSOLE" --home "$WORK/demo" >/dev/null 2>&1 &
doomed=$!
"$CONSOLE" --home "$WORK/demo" --grab during.png --grab-after 700 --state during.txt \
  >out.txt 2>err.txt
kill -9 "$doomed"
wait "$panel"
status=$?
[ "$status" -eq 0 ] && pass || fail "the watched run: exit $status ($(cat panel-err.txt))"
has during.txt "panel=$panel"
has during.txt 'console state=MARKING'
if cmp -s alone.txt watched.txt; then pass; else fail "the run's trace changed with consoles"; fi
has watched.txt 'end'
finish
