#!/usr/bin/env bash
# Every way the panel can end with the laser firing leaves it off, decoded from the machine trace
# (the simulated station's latches end with the panel, so the trace is what shows it): the last
# output byte latched before the end had the laser on, the last one latched at all has it off.
# kill -9 and the fatal signals leave it to the guard process, which completes the trace after a
# `guard` line; the ending signals close the panel in order; the stopping signals hold the laser
# off and stop it; SIGPIPE and SIGXFSZ are ignored; a panel that stops beating with the laser on
# is ended by the guard. SIGTERM with the standard error stream a closed or a full pipe still
# holds the laser off at once.
# Usage: panel_guard.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"
ulimit -c 0  # the fatal signals dump no core here
# The fatal signals sent here must end the panel by their own default action, as they would in
# the plain build: AddressSanitizer's handlers would turn them into an abort of its own.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0"

home="$WORK/home"
make_home "$home"
# A marking run that dwells with the laser on for two seconds (Delay of 4000 x 500), and jogs of
# 8 steps of 0.5 ms each: long enough that a signal sent once the panel is there lands there on a
# loaded machine too.
sed -i -e 's/^0 Laser dwell/4000 Laser dwell/' -e 's/^0 Rotation delay/100 Rotation delay/' \
  "$home/para.txt"
printf ' 1000 -500  1 \r\n 1000 -500  90 \r\n 1000 -500  180 \r\n' >"$home/drive_c/tesk3d/abc.txt"
printf 'click Command6\nclose\n' >mark.txt
{
  echo 'key 5'
  for _ in $(seq 3000); do echo 'key 6'; done
  echo 'close'
} >jog.txt
marker="$home/last.txt.moving"

# launch SCRIPT ERRORS: the panel in the background on SCRIPT, stderr to ERRORS, its process id
# in $pid, the script in $script_run.
launch() {
  script_run="$1"
  rm -f trace.txt "$marker"
  printf ' 0 -500  1000 \r\n' >"$home/last.txt"
  "$PANEL" --home "$home" --drive-c "$home/drive_c" --trace trace.txt --commands "$1" \
    >out.txt 2>"$2" &
  pid=$!
}
# stepping: once the panel says it is in the dwell with the laser firing, or jogging with it
# firing and the motors moved (false, said, when it ended first).
stepping() {
  local where="marking laser-on"
  [ "$script_run" = jog.txt ] && where="jogging laser-on stepped"
  # shellcheck disable=SC2086
  "$GM_PANEL_WAIT" "$home" "$pid" $where && return 0
  fail "$script_run: the panel never got to [$where] ($(cat err.txt 2>/dev/null))"
  return 1
}
start() {
  launch "$1" err.txt
  stepping
}

# within SECONDS COMMAND...: true once COMMAND is, tried until SECONDS have passed (a bound for a
# failure only: it returns as soon as COMMAND does).
within() {
  local until=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -ge "$until" ] && return 1
    sleep 0.01
  done
}
said_by_guard() { grep -q '^girdlemark: guard: ' err.txt; }
# guard_done: waits (30 s at most) until the guard has said what it did.
guard_done() { within 30 said_by_guard; }
state_of_panel() { ps -o stat= -p "$pid" | cut -c1; }
panel_stopped() { [ "$(state_of_panel)" = T ]; }
# The panel gone, or a zombie not yet reaped.
panel_gone() {
  local state
  state="$(state_of_panel)"
  [ -z "$state" ] || [ "$state" = Z ]
}
laser_off_in_trace() { [ "$(decode)" = "1 0 0" ]; }

# decode: "BEFORE FINAL GUARD MALFORMED": the laser bit (64) of the last output byte latched
# before the first `signal` or `guard` line and of the last one latched at all (the data register
# 888 taken on a falling bit 1 of the control register 890, or port 769), whether a `guard` line
# came after a complete line, and the lines that are no trace line (the closing `end` and the
# operation lines are).
decode() {
  awk '
    function latched(byte) {
      bit = int(byte / 64) % 2
      final = bit
      if (!ended) before = bit
    }
    /^(signal|guard)/ { ended = 1 }
    /^guard / { guard = 1 }
    !/^(out -?[0-9]+ -?[0-9]+|outw -?[0-9]+ -?[0-9]+|inpb -?[0-9]+ = -?[0-9]+|input_byte 1 = -?[0-9]+|outpor 769 -?[0-9]+|delay -?[0-9]+|yield|signal [0-9]+|guard .+|operation (start|end) [a-z_]+|end)$/ {
      bad = bad " " NR
    }
    $1 == "out" && $2 == 888 { data = $3 }
    $1 == "out" && $2 == 890 {
      previous = control; control = $3
      if (int(previous / 2) % 2 == 1 && int(control / 2) % 2 == 0) latched(data)
    }
    $1 == "outpor" && $2 == 769 { latched($3) }
    END { printf "%s %s %d%s\n", before, final, guard, bad == "" ? "" : " bad:" bad }
  ' trace.txt
}

# ended NAME STATUS DECODED: the exit status and the decoded trace (once the guard has said what
# it did, when a guard line is wanted: it writes the trace first, after the panel's end).
ended() {
  local name="$1" want="$2" decoded="$3" status
  wait "$pid"
  status=$?
  [ "${decoded##* }" = 1 ] && guard_done
  [ "$status" -eq "$want" ] && pass || fail "$name: exit $status, wanted $want ($(cat err.txt))"
  [ "$(decode)" = "$decoded" ] && pass || fail "$name: trace decodes to [$(decode)], wanted [$decoded]"
}

# Ended from outside in the dwell and among the jogs with the laser toggled on: the guard.
for script in mark.txt jog.txt; do
  for signal in KILL SEGV; do
    start "$script"
    kill -s "$signal" "$pid"
    ended "SIG$signal in $script" $((128 + $(kill -l $signal))) "1 0 1"
    guard_done && pass || fail "SIG$signal in $script: the guard said nothing ($(cat err.txt))"
    has err.txt 'girdlemark: guard: the panel ended without closing (killed, crashed or ended by a signal); the simulated station ended with it: the laser'"'"'s off latch, output byte'
    has trace.txt 'guard the panel ended without closing'
    [ -e "$marker" ] && pass || fail "SIG$signal in $script: the position marker went"
  done
done

# The other fatal signals, in the dwell.
for signal in BUS FPE ILL ABRT SYS; do
  start mark.txt
  kill -s "$signal" "$pid"
  ended "SIG$signal" $((128 + $(kill -l $signal))) "1 0 1"
done

# The ending signals close the panel in order: the panel holds the laser off itself and says
# goodbye to its guard.
for signal in HUP INT QUIT TERM USR1 USR2 ALRM VTALRM PROF XCPU; do
  start mark.txt
  kill -s "$signal" "$pid"
  ended "SIG$signal" $((128 + $(kill -l $signal))) "1 0 0"
  has err.txt "girdlemark: SIG$signal: the laser is held off"
  lacks err.txt 'guard:'
done

# Ignored: the run goes on to its end, two whole seconds' dwell with the laser on that the guard
# does not take for a hang.
for signal in PIPE XFSZ; do
  start mark.txt
  kill -s "$signal" "$pid"
  ended "SIG$signal" 0 "0 0 0"
  quiet
done

# The stopping signals: the laser held off at once, the run stopped as Esc does, then the
# process stops; continued, the script goes on and closes the panel.
for signal in TSTP TTIN TTOU; do
  start mark.txt
  kill -s "$signal" "$pid"
  within 30 panel_stopped && pass || fail "SIG$signal: not stopped"
  [ "$(decode)" = "1 0 0" ] && pass || fail "SIG$signal: stopped with the trace at [$(decode)]"
  kill -s CONT "$pid"
  ended "SIG$signal" 0 "1 0 0"
  has err.txt "girdlemark: SIG$signal: the laser is held off until the program is started again"
  has err.txt 'girdlemark: continued: the laser stays held off'
done

# A panel that stops beating with the laser on (stopped where it cannot be caught): the guard
# ends it after a second and latches the laser off. A guard that does not (one that takes the
# laser for off) fails here, the panel ended by the test after 30 s, not a hang to the time-out.
start mark.txt
kill -s STOP "$pid"
if ! within 30 panel_gone; then
  fail "hung: the guard has not ended the stopped panel after 30 s ($(cat err.txt))"
  kill -s KILL "$pid"
fi
ended "hung" 137 "1 0 1"
guard_done && pass || fail "hung: the guard said nothing"
has err.txt 'girdlemark: guard: the panel has not answered for 1 s with the laser on and was ended (SIGKILL)'
has trace.txt 'guard the panel stopped answering with the laser on'

# SIGTERM with the standard error stream a closed pipe: a write error, not a death.
mkfifo errors
launch mark.txt errors
exec 4<errors
exec 4<&-
stepping
kill -s TERM "$pid"
ended "SIGTERM, stderr closed" 143 "1 0 0"

# With the standard error stream a full pipe: the laser is off in the trace while the panel waits
# to say so, and the panel's report names how long after the signal it was held off.
launch mark.txt errors
exec 4<errors
stepping
dd if=/dev/zero of=errors bs=4096 count=16 oflag=nonblock 2>/dev/null
kill -s TERM "$pid"
# The laser's off latch reaches the trace while the panel waits on the full pipe.
within 30 laser_off_in_trace
kill -0 "$pid" 2>/dev/null && pass || fail "stderr full: the panel did not wait on it"
[ "$(decode)" = "1 0 0" ] && pass || fail "stderr full: the trace decodes to [$(decode)]"
tr -d '\0' <&4 >err.txt &
ended "SIGTERM, stderr full" 143 "1 0 0"
exec 4<&-
wait
# The figure is not held to a few milliseconds here: on a loaded computer the panel's thread may
# wait that long for a processor between the signal and its next look (10.5 ms was seen once in
# 25 runs at load 38). A second bounds only a hold-off that waited on something else.
ms="$(sed -n 's/.*held off at the port \([0-9.]*\) ms.*/\1/p' err.txt)"
if [ -n "$ms" ] && awk -v ms="$ms" 'BEGIN { exit !(ms < 1000) }'; then pass; else
  fail "stderr full: laser off after [$ms] ms ($(cat err.txt))"
fi

finish
