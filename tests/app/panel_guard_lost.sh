#!/usr/bin/env bash
# The guard process ended alone (kill -9 of the guard; the panel lives): the laser is held off at
# the port at once, the operation in progress stops as at the console's STOP, the status line, the
# standard error stream and the journal say so, a new guard answers, and only then may the laser be
# switched on again; the panel then closes saying goodbye to the new guard. When no new guard can
# be started (no descriptor left for its connection), every operation that fires the laser is
# refused while jogs and park still work. Read from the machine trace, whose lines `no guard` and
# `guard answers` mark the panel's notice of each.
# Usage: panel_guard_lost.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"

home="$WORK/home"
make_home "$home"
# A marking run that dwells with the laser on for two seconds (the guard is killed in the dwell
# however busy the computer; stopped, the run ends at once), and jogs of 0.5 ms steps.
sed -i -e 's/^0 Laser dwell/4000 Laser dwell/' -e 's/^0 Rotation delay/100 Rotation delay/' \
  "$home/para.txt"
printf ' 1000 -500  1 \r\n 1000 -500  90 \r\n 1000 -500  180 \r\n' >"$home/drive_c/tesk3d/abc.txt"
marker="$home/last.txt.moving"
jogs() { for _ in $(seq 1200); do echo 'key 6'; done; }
{
  echo 'click Command6'
  jogs
  echo 'snapshot snapshot.txt'
  echo 'close'
} >mark.txt
{
  echo 'key 5'
  jogs
  echo 'snapshot snapshot.txt'
  echo 'key 5'
  echo 'close'
} >laser.txt
{
  jogs
  echo 'key 5'
  echo 'click Command6'
  echo 'snapshot snapshot.txt'
  echo 'click Command1'
  echo 'snapshot snapshot.txt'
  echo 'close'
} >refused.txt

# launch SCRIPT: the panel in the background on SCRIPT, its process id in $pid, once it has
# stepped and 0.3 s more; its guard's process id in $guard.
launch() {
  rm -f trace.txt "$marker" snapshot.txt "$home/journal.csv"
  printf ' 0 -500  1000 \r\n' >"$home/last.txt"
  "$PANEL" --home "$home" --drive-c "$home/drive_c" --trace trace.txt --commands "$1" \
    >out.txt 2>err.txt &
  pid=$!
  # The marker that stays: the start-up's probe of the folder may show one for a moment.
  local i
  for ((i = 0; i < 1000; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    if [ -e "$marker" ]; then
      sleep 0.3
      [ -e "$marker" ] && break
    fi
    sleep 0.01
  done
  guard="$(guard_of "$pid")"
}
# guard_of PID: the guard process the panel PID started.
guard_of() {
  ps -o pid=,args= --ppid "$1" | awk '$3 == "--guard" { print $1 }'
}

# decode: "BEFORE WITHOUT AFTER LOST ANSWERS FIRING": the output latches with the laser on (bit 6
# set; the data register 888 taken on a falling bit 1 of the control register 890) before the
# line `no guard`, from it to `guard answers`, and after that; how many of each line came; and
# whether the last output latch before `no guard` had the laser on (the guard ended while firing).
decode() {
  awk '
    BEGIN { phase = 0 }
    $0 == "no guard" { lost++; phase = 1 }
    $0 == "guard answers" { answers++; phase = 2 }
    $1 == "out" && $2 == 888 { data = $3 }
    $1 == "out" && $2 == 890 {
      previous = control; control = $3
      if (int(previous / 2) % 2 == 1 && int(control / 2) % 2 == 0) {
        firing = int(data / 64) % 2
        if (firing) on[phase]++
        if (phase == 0) firing_before = firing
      }
    }
    END { printf "%d %d %d %d %d %d\n", on[0], on[1], on[2], lost, answers, firing_before }
  ' trace.txt
}

# ended NAME: the panel closed by its script (exit status 0), its guard gone with it.
ended() {
  local status
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] && pass || fail "$1: exit $status ($(cat err.txt))"
}

# In the dwell of a marking run: stopped, the laser off from the notice on, a new guard.
launch mark.txt
[ -n "$guard" ] && pass || fail "mark: no guard process found"
kill -KILL "$guard"
ended mark
read -r before without after lost answers firing <<<"$(decode)"
[ "$before" -gt 0 ] && [ "$without" -eq 0 ] && [ "$after" -eq 0 ] && [ "$lost" -eq 1 ] &&
  [ "$answers" -eq 1 ] && [ "$firing" -eq 1 ] && pass || fail "mark: the trace decodes to [$(decode)]"
has err.txt 'girdlemark: the guard process has ended: the laser is held off at the port and the operation in progress is stopped'
has err.txt 'girdlemark: a new guard process (process '
# The new guard heard the goodbye of the clean close: it did not take the close for a death.
lacks err.txt 'girdlemark: guard:'
lacks trace.txt 'guard the panel ended without closing'
has "$home/journal.csv" 'the guard ended'
# Said once the run had ended; the new guard may have answered before or after that.
grep -Eq 'control Label7 visible=1 [^"]*"(The guard process ended: the operation in progress was stopped; a new guard answers and the laser may be switched on again|A new guard process answers: the laser may be switched on again)"' snapshot.txt &&
  pass || fail "mark: the status line: $(grep 'Label7' snapshot.txt)"
restart_ms="$(sed -n 's/.*answers, \([0-9.]*\) ms after the last one ended.*/\1/p' err.txt)"
echo "guard restart: ${restart_ms:-?} ms"

# The laser toggled on at an idle moment between jogs: off from the notice on and switched off
# on the panel, the jogs go on; once a new guard answers "5" switches it on again.
launch laser.txt
kill -KILL "$guard"
ended laser
read -r before without after lost answers firing <<<"$(decode)"
[ "$before" -gt 0 ] && [ "$without" -eq 0 ] && [ "$after" -gt 0 ] && [ "$lost" -eq 1 ] &&
  [ "$answers" -eq 1 ] && [ "$firing" -eq 1 ] && pass || fail "laser: the trace decodes to [$(decode)]"
has snapshot.txt 'field LaserState 1'
has snapshot.txt 'control Label6 visible=0'
lacks err.txt 'girdlemark: guard:'

# No new guard can be started: the operations that fire the laser are refused, the rest works.
launch refused.txt
prlimit --pid "$pid" --nofile=40:40
kill -KILL "$guard"
ended refused
read -r before without after lost answers firing <<<"$(decode)"
[ "$without" -eq 0 ] && [ "$lost" -eq 1 ] && [ "$answers" -eq 0 ] && pass ||
  fail "refused: the trace decodes to [$(decode)]"
has err.txt 'girdlemark: no new guard process can be started (no descriptor for its connection: '
has snapshot.txt 'text="No guard process watches the laser: the operations that fire it are refused (park, home, jogs and the other toggles work)"'
has snapshot.txt 'text="Motor Parked"'
has "$home/journal.csv" 'No guard process watches the laser'
has snapshot.txt 'field LaserState 1'

finish
