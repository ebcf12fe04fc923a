#!/usr/bin/env bash
# STOP through the status block from a script, without a console: at a yield it makes the bytes
# of Esc at that yield; given inside a Delay of the positioning it ends the run stopped with no
# laser-on byte ever reaching the machine. And the dry run's title.
# Usage: panel_console_stop.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
SOURCE="$3"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"
CASE="$SOURCE/tests/golden/mark_esc_in_segment"

# station: the golden case's program folder and drive afresh.
station() {
  rm -rf "$WORK/home" "$WORK/drive_c"
  cp -r "$CASE/home" "$WORK/home"
  mkdir -p "$WORK/drive_c"
  cp -r "$CASE/drive_c/." "$WORK/drive_c/"
}
# laser_on_latches TRACE: output bytes the latch took with bit 6 (the laser, LaserInverted 0) set.
laser_on_latches() {
  awk '$1 == "out" && $2 == 888 { data = $3 }
       $1 == "out" && $2 == 890 { if (int(control / 2) % 2 == 1 && int($3 / 2) % 2 == 0 &&
                                      int(data / 64) % 2 == 1) n++; control = $3 }
       END { print n + 0 }' "$1"
}

# At the 20th yield, inside the first segment: the golden case's trace of Esc there.
station
sed 's/key Esc/click StopButton/' "$CASE/commands.txt" >yield.txt
run 0 --home "$WORK/home" --drive-c "$WORK/drive_c" --trace yield-trace.txt --commands yield.txt
if cmp -s yield-trace.txt "$CASE/expected/trace.txt"; then pass; else
  fail "STOP at a yield and Esc there differ: $(diff yield-trace.txt "$CASE/expected/trace.txt" | head -5)"
fi

# Inside the 30th Delay of the run, while it positions on the first record.
station
printf '%s\n' "click Command6" "@delay 30 click StopButton" "snapshot stopped.txt" >delay.txt
run 0 --home "$WORK/home" --drive-c "$WORK/drive_c" --trace delay-trace.txt --marks marks.txt \
  --commands delay.txt
has delay-trace.txt 'stop'
[ "$(laser_on_latches delay-trace.txt)" -eq 0 ] && pass || fail "the laser came on after STOP"
[ "$(laser_on_latches yield-trace.txt)" -gt 0 ] && pass || fail "the check sees no laser at all"
has stopped.txt 'text="Marking Interrupted - Stopped"'
has stopped.txt 'field StopRequested -1'
[ -s marks.txt ] && fail "the station marked after STOP" || pass

# A Delay the command never reaches is said, and the exit status is 1.
station
printf "%s\n" "key +" "@delay 3 click StopButton" >unreached.txt
run 1 --home "$WORK/home" --drive-c "$WORK/drive_c" --commands unreached.txt
has err.txt 'unreached.txt: line 2: @delay 3 not reached: the command made'
# The dry run's panel says so in its title.
station
printf '%s\n' "geometry plain.txt" >title.txt
run 0 --home "$WORK/home" --drive-c "$WORK/drive_c" --commands title.txt
has plain.txt 'title LASER Marking Panel For TAVU'
lacks plain.txt 'DRY RUN'
sed -i 's/plain/dry/' title.txt
run 0 --home "$WORK/home" --drive-c "$WORK/drive_c" --laser-interlock --commands title.txt
has dry.txt 'title LASER Marking Panel For TAVU - DRY RUN, laser held off'
finish
