#!/usr/bin/env bash
# The position after an abnormal end: a kill -9 in the middle of a marking run leaves the marker
# beside last.txt, and the next start says (on the status line and the standard error stream)
# that the saved position may be off; a clean close keeps saying so until a homing has found both
# switches, after which the marker goes. Until then marking is refused, unless the start accepts
# the saved position (--accept-saved-position).
# Usage: panel_abnormal_end.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"

home="$WORK/home"
make_home "$home"
# A dwell of about a second and a half: the kill comes while the run fires, also on a busy machine.
sed -i 's/^0 Laser dwell/3000 Laser dwell/' "$home/para.txt"
printf ' 1000 -500  0 \r\n 1000 -500  90 \r\n 1000 -500  180 \r\n' >"$home/drive_c/tesk3d/abc.txt"
marker="$home/last.txt.moving"
warning='text="The last run did not end normally: the saved position may be off. Home the machine."'

# A clean run: the marker comes with the first step and goes with the close.
printf 'key 6\nclose\n' >jog.txt
run 0 --home "$home" --commands jog.txt
quiet
absent "$marker"

# Killed in the middle of a marking run.
printf 'click Command6\nclose\n' >mark.txt
# The run starts away from its first record's height and focus: its positioning steps (the marker
# comes with the first) come before the dwell, so the marker stands through the second and a half
# the kill waits for. From the first record itself the run's first step would come after the
# dwell, with only the short path and the close left to find the marker in.
kill_mid_run() {
  printf ' 0 -600  1100 \r\n' >"$home/last.txt"
  "$PANEL" --home "$home" --commands mark.txt >out.txt 2>err.txt &
  local pid=$!
  for ((i = 0; i < 10000; i++)); do
    [ -e "$marker" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.001
  done
  kill -s KILL "$pid"
  wait "$pid" 2>/dev/null
  [ -e "$marker" ] && pass || fail "no marker after kill -9"
}
kill_mid_run

# The next start reports it; a clean close without a homing keeps it.
printf 'snapshot after.txt\nclose\n' >look.txt
run 0 --home "$home" --commands look.txt
has err.txt 'girdlemark: the last run did not end normally (its position marker is still there): the saved position may be off; home the machine'
has after.txt "control Label7 visible=1 enabled=1 $warning"
[ -e "$marker" ] && pass || fail "a clean close before any homing removed the marker"

# Until a homing, MARK is refused (nothing moves, nothing is marked); a jog and park still work.
lock='Position uncertain after an abnormal end: Home the machine first'
printf 'click Command6\nsnapshot refused.txt\nkey 6\nclick Command1\nclose\n' >locked.txt
rm -f marks.txt
run 0 --home "$home" --commands locked.txt --marks marks.txt
has err.txt "girdlemark: $lock"
has refused.txt "control Label7 visible=1 enabled=1 text=\"$lock\""
[ -s marks.txt ] && fail "a refused run marked" || pass
[ -e "$marker" ] && pass || fail "the refusal removed the marker"

# A homing that finds both switches clears it: MARK then runs; the start after that is quiet.
printf 'click Command3\nclick Command6\nsnapshot marked.txt\nclose\n' >homing.txt
run 0 --home "$home" --commands homing.txt --marks marks.txt
has err.txt 'the saved position may be off'
lacks err.txt "$lock"
has marked.txt 'control Label7 visible=0 enabled=1 text="Marking OVER"'
[ -s marks.txt ] && pass || fail "no marks after the homing"
absent "$marker"
rm -f after.txt
run 0 --home "$home" --commands look.txt
quiet
has after.txt 'control Label7 visible=1 enabled=1 text="Motor Parked"'

# Killed again; a technician who knows the saved position is right starts without the lock.
kill_mid_run
rm -f marks.txt
run 0 --home "$home" --accept-saved-position --commands mark.txt --marks marks.txt
has err.txt 'the saved position is taken as it stands (--accept-saved-position)'
lacks err.txt "$lock"
[ -s marks.txt ] && pass || fail "no marks with the saved position accepted"
absent "$marker"

finish
