#!/usr/bin/env bash
# girdlemark-console after its panel ended: the block a panel killed mid-run leaves (the laser
# firing at the station, a run at record 120 of 340) is shown as what was last seen, never as a
# laser that fires now; the banner and the side texts say that no panel runs and what the guard
# did. Then one console per program folder: a second console on the folder ends the first.
# Usage: console_panel_gone.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
CONSOLE="$(dirname "$PANEL")/girdlemark-console"
FIXTURE="$(dirname "$PANEL")/../tests/status_block_fixture"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"
export TZ=UTC

# shown DIR NAME: the console's picture of DIR's block, its banner and texts in NAME.txt.
shown() {
  "$CONSOLE" --home "$1" --grab "$2.png" --grab-after 300 --state "$2.txt" >out.txt 2>err.txt
  local status=$?
  [ "$status" -eq 0 ] && pass || fail "console on $2: exit $status ($(cat err.txt))"
}

# The guard latched the laser off at 2027-01-04 20:31:07 UTC.
make_home "$WORK/latched"
"$FIXTURE" "$WORK/latched" --guard-latched 1799094667000 || fail "fixture"
shown "$WORK/latched" latched
has latched.txt 'console state=NO PANEL LASER LATCHED OFF panel=none'
has latched.txt 'row Guard: latched the laser off at 20:31:07'
has latched.txt 'row Panel: ended without closing, last seen '
has latched.txt 'row Degree: 126.50 °  last seen '
for gone in FIRING 'ON level' 'Left:' 'Elapsed:'; do lacks latched.txt "$gone"; done

# The console watched the panel when it was killed: at once no laser is shown, and the guard's
# word follows.
make_home "$WORK/killed"
("$FIXTURE" "$WORK/killed" --live 600 --guard-latched 1799094667000; :) 2>/dev/null &
block="/dev/shm/girdlemark-$(stat -c '%d-%i' "$WORK/killed")"
for _ in $(seq 100); do [ -e "$block" ] && break; sleep 0.02; done
"$CONSOLE" --home "$WORK/killed" --grab killed.png --grab-after 1500 --state killed.txt \
  >out.txt 2>err.txt || fail "console on killed: $(cat err.txt)"
wait 2>/dev/null
has killed.txt 'console state=NO PANEL LASER LATCHED OFF panel=none'
has killed.txt 'row Marking run: at record 120 of 340  last seen '
for gone in FIRING 'ON level' 'Left:' 'Elapsed:'; do lacks killed.txt "$gone"; done

# No word from the guard: the laser is not known, and said so.
make_home "$WORK/silent"
"$FIXTURE" "$WORK/silent" || fail "fixture"
shown "$WORK/silent" silent
has silent.txt 'console state=NO PANEL LASER NOT KNOWN panel=none'
has silent.txt 'row Guard: no word of a latch: the laser is not known'
lacks silent.txt FIRING

# No panel ever on the folder: nothing last seen.
make_home "$WORK/never"
shown "$WORK/never" never
has never.txt 'console state=NO PANEL panel=none'
lacks never.txt 'last seen'

# One console per folder: the second one on it ends the first, a console of another folder
# stays.
# claimed DIR PID: the console PID holds DIR's claim (its listening socket's name).
claimed() {
  local name="@girdlemark-console-$(stat -c '%d-%i' "$1")"
  for _ in $(seq 200); do
    grep -qF -- "$name" /proc/net/unix && kill -0 "$2" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
"$CONSOLE" --home "$WORK/latched" >/dev/null 2>&1 &
first=$!
"$CONSOLE" --home "$WORK/silent" >/dev/null 2>&1 &
other=$!
claimed "$WORK/latched" "$first" || fail "the first console took no claim"
claimed "$WORK/silent" "$other" || fail "the other folder's console took no claim"
"$CONSOLE" --home "$WORK/latched" >/dev/null 2>&1 &
second=$!
for _ in $(seq 100); do kill -0 "$first" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$first" 2>/dev/null; then fail "the first console on the folder still runs"; else pass; fi
claimed "$WORK/latched" "$second" && pass || fail "the second console holds no claim"
if kill -0 "$other" 2>/dev/null; then pass; else fail "the console of another folder ended"; fi
# A picture taker (--grab) ends no console.
"$CONSOLE" --version | grep -qE '^girdlemark-console [0-9]' && pass || fail "--version"
"$CONSOLE" --home "$WORK/latched" --grab third.png --grab-after 200 >out.txt 2>err.txt ||
  fail "picture console: $(cat err.txt)"
if kill -0 "$second" 2>/dev/null; then pass; else fail "a --grab console ended the folder's console"; fi
kill "$other" "$first" "$second" 2>/dev/null
wait 2>/dev/null

# The folder's claim held by another user's process (run as root, with a second user): not
# ended, said, and the console shows all the same.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && [ -x /usr/bin/python3 ]; then
  name="girdlemark-console-$(stat -c '%d-%i' "$WORK/silent")"
  setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/python3 -c "
import socket, time
s = socket.socket(socket.AF_UNIX)
s.bind('\0$name')
s.listen()
time.sleep(30)" &
  squatter=$!
  # The name bound (a busy computer may start python slowly), then the console's answer to it.
  for _ in $(seq 300); do
    grep -q "@$name\$" /proc/net/unix && break
    sleep 0.05
  done
  "$CONSOLE" --home "$WORK/silent" >squat-out.txt 2>squat-err.txt &
  console=$!
  for _ in $(seq 300); do
    grep -q "another user's process holds" squat-err.txt 2>/dev/null && break
    sleep 0.05
  done
  sleep 0.5
  if kill -0 "$squatter" 2>/dev/null; then pass; else fail "the other user's process was ended"; fi
  if kill -0 "$console" 2>/dev/null; then pass; else fail "the console ended ($(cat squat-err.txt))"; fi
  has squat-err.txt "another user's process holds the console's name of this folder"
  kill "$console" "$squatter" 2>/dev/null
  wait 2>/dev/null
fi
finish
