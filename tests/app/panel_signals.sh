#!/usr/bin/env bash
# The program ended by a termination signal at set moments (in a marking run's dwell, a homing, the
# conversion of "Get Data and MARK", idle in the event loop): exit status 128 + N, the laser held
# off at the port (the time by the program's own clock said, bounded only by a second: a loaded
# computer can keep its thread from a processor for 10 ms and more), a complete trace in which no output
# byte latched after the signal fires the laser, the position saved, no marker and no half-made
# file left. A second signal ends it at once. Prints the worst time from a signal to the laser off
# at the port.
# Usage: panel_signals.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"

home="$WORK/home"
make_home "$home"
# A marking run that turns 4 steps to its first record, then dwells with the laser on (Delay of
# 4000 x 500, two seconds) long enough to be signalled in on a loaded machine too.
sed -i 's/^0 Laser dwell/4000 Laser dwell/' "$home/para.txt"
path=' 1000 -500  1 \r\n 1000 -500  90 \r\n 1000 -500  180 \r\n'
printf "$path" >"$home/drive_c/tesk3d/abc.txt"
printf 'click Command6\nclose\n' >mark.txt
dwell='delay 2000000'
marker="$home/last.txt.moving"
worst=0

# at NAME CONDITION...: waits until the panel publishes that it is there (tests/app/panel_wait.cpp).
at() {
  local name="$1"
  shift
  "$GM_PANEL_WAIT" "$home" "$pid" "$@" && pass || fail "$name: the panel never got to [$*] ($(cat err.txt))"
}

# start ARGS...: the panel in the background, stderr in err.txt; its process id in $pid.
start() {
  rm -f trace.txt
  "$PANEL" --home "$home" --drive-c "$home/drive_c" --trace trace.txt "$@" >out.txt 2>err.txt &
  pid=$!
}

# ended N NAME [LINE]: the panel ended with 128 + N, said so, held the laser off (the time kept in
# $worst; within a second), left a complete trace with the laser off at every output latch after the signal
# (and LINE right before the signal, when given).
ended() {
  local n="$1" name="$2" before="${3:-}" status ms
  wait "$pid"
  status=$?
  [ "$status" -eq $((128 + n)) ] && pass || fail "$name: exit $status ($(cat err.txt))"
  has err.txt "ended by $name"
  ms="$(sed -n 's/.*held off at the port \([0-9.]*\) ms.*/\1/p' err.txt)"
  if [ -n "$ms" ] && awk -v ms="$ms" 'BEGIN { exit !(ms < 1000) }'; then pass; else
    fail "$name: laser off after [$ms] ms"
  fi
  worst="$(awk -v a="$worst" -v b="${ms:-0}" 'BEGIN { print (b > a ? b : a) }')"
  # The trace ends with a whole line, and after the signal no output latch carries the laser on:
  # the data register at 888 is latched on a falling bit 1 of the control register at 890.
  [ "$(tail -c 1 trace.txt | od -An -c | tr -d ' ')" = '\n' ] && pass || fail "$name: cut trace"
  local decoded
  decoded="$(awk -v sig="$n" '
    function latched(byte) {
      if (!after) return
      latches++
      if (int(byte / 64) % 2 == 1) bad = bad " " NR
    }
    $1 == "signal" && $2 == sig && !after { after = 1; next }
    $1 == "out" && $2 == 888 { data = $3 }
    $1 == "out" && $2 == 890 {
      before = control; control = $3
      if (int(before / 2) % 2 == 1 && int(control / 2) % 2 == 0) latched(data)
    }
    $1 == "outpor" && $2 == 769 { latched($3) }
    END {
      if (!after) print "no signal line"
      else if (latches == 0) print "no output latch after the signal"
      else if (bad != "") print "laser on at lines" bad
      else print "ok"
    }' trace.txt)"
  [ "$decoded" = ok ] && pass || fail "$name: $decoded"
  if [ -n "$before" ]; then
    [ "$(grep -B1 "^signal $n\$" trace.txt | head -n 1)" = "$before" ] && pass ||
      fail "$name: not noticed right after [$before]"
  fi
}

# kept_clean: the close saved the position and removed the marker; nothing half-made is left.
kept_clean() {
  [ -s "$home/last.txt" ] && pass || fail "no last.txt"
  absent "$marker"
  [ -z "$(find "$home" -name '*.next')" ] && pass || fail "left: $(find "$home" -name '*.next')"
}

# In the dwell of a marking run, the laser on: each of the four signals.
for signal in TERM INT HUP QUIT; do
  n="$(kill -l "$signal")"
  printf ' 0 -500  1000 \r\n' >"$home/last.txt"
  start --commands mark.txt
  at "SIG$signal" marking laser-on
  kill -s "$signal" "$pid"
  ended "$n" "SIG$signal" "$dwell"
  has err.txt "SIG$signal: the laser is held off"
  kept_clean
done

# A homing that never finds its height switch, the laser switched on before it.
printf 'click Label8\nclick Command3\nclose\n' >home.txt
start --commands home.txt --sim-height-switch -1000000
at "the homing" homing stepped
kill -s INT "$pid"
ended 2 SIGINT
kept_clean

# Idle in the event loop (no script): the laser at rest, re-latched off all the same.
start
at "idle" idle
kill -s HUP "$pid"
ended 1 SIGHUP
has trace.txt 'out 890 0'

# The conversion of "Get Data and MARK": the point file being written keeps its old content.
mkdir -p "$home/drive_c/tavu/ZintarJarvo"
awk 'BEGIN { print "[TavuExport]"; for (i = 1; i <= 200000; i++) printf "Sawing_line_%05d=3.25 0.1 0.3\r\n", i }' \
  >"$home/drive_c/tavu/ZintarJarvo/plane1.osf"
for f in abc1 abc3 abc; do printf 'old %s\r\n' "$f" >"$home/drive_c/tesk3d/$f.txt"; done
printf 'click Label8\nclick Command2\nclose\n' >convert.txt
start --commands convert.txt
# SIGTERM the moment the first point file is being written (under its own name first).
"$GM_PANEL_WAIT" "$home" "$pid" "file=$home/drive_c/tesk3d/abc1.txt.next" "signal=15" && pass ||
  fail "no conversion seen"
ended 15 SIGTERM
for f in abc1 abc3 abc; do
  has "$home/drive_c/tesk3d/$f.txt" "old $f"
  absent "$home/drive_c/tesk3d/$f.txt.next"
done
kept_clean
rm -rf "$home/drive_c/tavu"
printf "$path" >"$home/drive_c/tesk3d/abc.txt"

# A second signal while the program stops (the dwell goes on) ends it at once.
printf ' 0 -500  1000 \r\n' >"$home/last.txt"
start --commands mark.txt
at "the second signal" marking laser-on
kill -s TERM "$pid"
# The first one taken (the laser held off, the dwell going on), then the second.
until=$((SECONDS + 30))
until grep -q 'SIGTERM: the laser is held off' err.txt || [ "$SECONDS" -ge "$until" ]; do sleep 0.01; done
kill -s INT "$pid"
wait "$pid"
status=$?
[ "$status" -eq 130 ] && pass || fail "second signal: exit $status ($(cat err.txt))"
has err.txt 'SIGINT again: ending at once'
has err.txt 'ended at once by SIGINT after SIGTERM; the laser was held off at the port'
[ "$(tail -c 1 trace.txt | od -An -c | tr -d ' ')" = '\n' ] && pass || fail "cut trace"
has "$home/last.txt" ' 0 -500  1000 '  # not saved: the position is not known to be that
[ -e "$marker" ] && pass || fail "the marker went with an unsaved position"
[ -z "$(find "$home" -name '*.next')" ] && pass || fail "a half-made file was left"

echo "worst time from a signal to the laser off at the port: $worst ms"
finish
