#!/usr/bin/env bash
# A session of scripted operator input on the simulated station: what the panel shows before and
# after, the position file written at the close, the port trace and the marks of the laser.
# Usage: panel_session.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"

make_home "$WORK/home"
cat >session.txt <<'SCRIPT'
# Start-up done: the focus is on "&Park".
snapshot start.txt
key +
click Label9
type Text4 150
key Enter
key 6
# Home twice; Esc stops the first homing at its third seek pass, the second runs to the switches.
click Command3
@yield 3 key Esc
@yield 3 snapshot stopped.txt
snapshot end.txt
SCRIPT
run 0 --home "$WORK/home" --trace trace.txt --commands session.txt
quiet

# The panel as start-up leaves it.
has start.txt 'control Command1 visible=1 enabled=1 text="&Park" bg=240,240,240 fg=0,0,0'
has start.txt 'control Label7 visible=1 enabled=1 text="Motor Parked" bg=255,0,0 fg=255,255,0'
has start.txt 'control Label6 visible=0 enabled=1 text="LASER    ON" bg=255,0,0 fg=255,255,0'
has start.txt 'control Label8 visible=1 enabled=1 text="START LASER" bg=255,0,0 fg=255,255,255'
has start.txt 'control Label10 visible=1 enabled=1 text="ROTATE && MARK" bg=255,0,0 fg=255,255,255'
has start.txt 'control Text4 visible=1 enabled=1 text="" bg=255,255,255 fg=0,0,0'
has start.txt 'control Command4 visible=0 enabled=1 text="Get Data from Tesk3D"'
has start.txt 'field CurDegree 0'
has start.txt 'field CurHeight -10000'
has start.txt 'field FocusAdjust <empty>'
has start.txt 'field LaserState 1'
has start.txt 'field PortBase 888'
[ "$(grep -c '^control ' start.txt)" -eq 27 ] && pass || fail "start.txt: not 27 controls"

# In the middle of the first homing, just after the Esc.
has stopped.txt 'field StopRequested -1'
has stopped.txt 'control Label7 visible=1 enabled=1 text="" '

# After the jog speed, the vacuum, the focus adjustment, a rotation jog and the homing.
has end.txt 'control Label18 visible=1 enabled=1 text="2" bg=255,255,192 fg=0,0,0'
has end.txt 'control Text4 visible=1 enabled=1 text="150" '
has end.txt 'control Label7 visible=1 enabled=1 text="Homing Done" '
has end.txt 'field JogSpeedIndex 2'
has end.txt 'field FocusAdjust 150'
has end.txt 'field CurDegree 3.6'
has end.txt 'field CurHeight -2500'
has end.txt 'field CurFocus 1800'
lacks end.txt 'control Label9 visible=1 enabled=1 text="  STOP VACUUM" bg=0,255,0'

# The close ran the unload handler: positions saved, last output written.
has "$WORK/home/last.txt" ' 3.6 -2500  1800 150'
has trace.txt 'out 888 51'
has trace.txt 'yield'
has trace.txt 'out 890 0'

# Rotate and mark fires the laser for a whole turn: the simulated station records the marks.
printf 'click Label10\nsnapshot marked.txt\n' >mark.txt
run 0 --home "$WORK/home" --marks marks.txt --commands mark.txt
quiet
[ "$(wc -l <marks.txt)" -ge 1600 ] && pass || fail "marks.txt: $(wc -l <marks.txt) marks"
has marked.txt 'control Label6 visible=0 '

# A dry run: the trace shows the bytes as they reach the machine (the laser held off), the
# routines' trace the bytes the routines wrote (the laser switched on: output byte 3 + 64).
printf 'key 5\nclose\n' >laser.txt
run 0 --home "$WORK/home" --laser-interlock --trace machine.txt --trace-routines routines.txt \
  --commands laser.txt
has routines.txt 'out 888 67'
lacks machine.txt 'out 888 67'
has machine.txt 'out 888 3'
[ "$(wc -l <machine.txt)" -eq "$(wc -l <routines.txt)" ] && pass || fail "the two traces differ in length"

# With manual control off the focus box is disabled at the first paint; typing into it is refused
# and types nothing on any other control.
make_home "$WORK/locked" 0
printf 'type Text4 66\nsnapshot locked.txt\n' >locked.txt
run 0 --home "$WORK/locked" --commands locked.txt
has err.txt 'line 1: Text4 cannot take the focus; nothing typed'
has locked.txt 'control Text4 visible=1 enabled=0 text="" '
has locked.txt 'field CurDegree 0'
has locked.txt 'field JogSpeedIndex 1'

finish
