#!/usr/bin/env bash
# The pace of a running panel: a pass time this computer cannot keep is said once and the steps
# still come, all of them; --realtime says what it did or why it could not, and the panel works on.
# Usage: panel_pace.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"

# Eight rotation steps (1.8 degrees) of "6" at the first jog speed.
printf '%s\n' "focus Command1" "key 6" "snapshot jog.txt" >script.txt

# A picosecond a pass, which no computer keeps, and five Delay(80000) a step: 3.2 billion passes,
# more than the half second of count-down after which the pace is judged, even at 5 passes a ns.
make_home "$WORK/slow"
sed -i 's/^0 Rotation delay/80000 Rotation delay/' "$WORK/slow/para.txt"
run 0 --home "$WORK/slow" --pass-time 0.001 --commands script.txt
has err.txt "girdlemark: this computer cannot keep the pass time of 0.001 ns: one pass of the delay count-down takes"
if [ "$(grep -c 'cannot keep' err.txt)" -eq 1 ]; then pass; else fail "not said once: $(cat err.txt)"; fi
has jog.txt 'control Label1 visible=1 enabled=1 text="1.8"'

# Free-running, and in real time: one line of what was done (or one per refusal), the same steps.
make_home "$WORK/home"
run 0 --home "$WORK/home" --pass-time raw --commands script.txt
quiet
has jog.txt 'control Label1 visible=1 enabled=1 text="1.8"'
run 0 --home "$WORK/home" --realtime --commands script.txt
has err.txt "girdlemark: --realtime: "
has jog.txt 'control Label1 visible=1 enabled=1 text="1.8"'

finish
