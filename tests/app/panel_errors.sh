#!/usr/bin/env bash
# Failures that end girdlemark with the error report: status 1, the error named on the standard
# error stream, and nothing written after the failure.
# Usage: panel_errors.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"

printf 'key +\nsnapshot snap.txt\n' >script.txt

# No parameter file: the start ends at the first read; no window is closed, no position saved.
make_home "$WORK/nopara"
rm "$WORK/nopara/para.txt"
run 1 --home "$WORK/nopara"
has err.txt "girdlemark: Run-time error '53': File not found: $WORK/nopara/para.txt"
# ... and says where it looked and what to do.
has err.txt "girdlemark: no para.txt in the program's folder $WORK/nopara: give the folder that holds it with --home DIR, or try the panel on the simulated station with the demo settings: girdlemark-demo"
absent "$WORK/nopara/last.txt"
run 1 --home "$WORK/nopara" --trace trace.txt --commands script.txt
has err.txt "File not found"
absent "$WORK/nopara/last.txt"
absent snap.txt
lacks trace.txt 'out 888'

# A parameter file one label short.
make_home "$WORK/short"
sed -i '$ d' "$WORK/short/para.txt"
printf '1\r\n' >>"$WORK/short/para.txt"
run 1 --home "$WORK/short" --commands script.txt
has err.txt "Run-time error '62': Input past end of file"
absent "$WORK/short/last.txt"

# A port file whose control register lies past the largest 16-bit port.
make_home "$WORK/highport"
printf '32766\r\n' >"$WORK/highport/drive_c/windows/pci.dll"
run 1 --home "$WORK/highport" --commands script.txt
has err.txt "Run-time error '6': Overflow"
has err.txt "pci.dll item 1 (PortBase) '32766'"
absent "$WORK/highport/last.txt"

# Files and devices the program cannot use.
make_home "$WORK/home"
run 1 --home "$WORK/home" --marks "$WORK/no-such-dir/marks.txt" --commands script.txt
has err.txt "girdlemark: Run-time error"
has err.txt "$WORK/no-such-dir/marks.txt"
run 1 --home "$WORK/home" --trace "$WORK/no-such-dir/trace.txt" --commands script.txt
has err.txt "$WORK/no-such-dir/trace.txt"
: >not-a-port
run 1 --home "$WORK/home" --ports "ppdev:$WORK/not-a-port" --commands script.txt
has err.txt "girdlemark: Run-time error"
has err.txt "$WORK/not-a-port"
absent "$WORK/home/last.txt"
absent snap.txt

# The unload cannot save the positions (last.txt is a folder): reported, status 1.
mkdir "$WORK/home/last.txt"
run 1 --home "$WORK/home" --commands script.txt
has err.txt "girdlemark: Run-time error"
has err.txt "$WORK/home/last.txt"
has snap.txt 'field JogSpeedIndex 2'
rmdir "$WORK/home/last.txt"

# The direct backend on a stand-in file for the I/O space: the start and the close reach the
# register block at 888 (the data register holds the motor byte left there, the control register 0).
head -c 4096 /dev/zero >io-space.bin
run 0 --home "$WORK/home" --ports "dev-port:$WORK/io-space.bin" --commands script.txt
quiet
[ "$(od -An -tu1 -j 888 -N 3 io-space.bin | tr -s ' ')" = " 51 0 0" ] && pass ||
  fail "io-space.bin at 888: $(od -An -tu1 -j 888 -N 3 io-space.bin)"
has "$WORK/home/last.txt" ' 0 -10000 -10000'

# A snapshot that cannot be written: reported with its line, the session still closes normally
# (positions saved) and ends with status 1.
rm -f "$WORK/home/last.txt"
printf 'key +\nsnapshot %s\n' "$WORK/no-such-dir/snap.txt" >badsnap.txt
run 1 --home "$WORK/home" --commands badsnap.txt
has err.txt "girdlemark: badsnap.txt: line 2: cannot write the snapshot to $WORK/no-such-dir/snap.txt"
has "$WORK/home/last.txt" ' 0 -10000 -10000'

# A picture of the window that cannot be written (no file may grow beyond 1 KiB): reported with
# its line and the reason, and the old picture stays.
printf 'old picture' >old.png
printf 'grab %s\n' "$WORK/old.png" >grab.txt
(trap '' XFSZ; ulimit -f 1; exec "$PANEL" --home "$WORK/home" --commands grab.txt) >out.txt 2>err.txt
status=$?
[ "$status" -eq 1 ] && pass || fail "a failed grab exited $status"
has err.txt "girdlemark: grab.txt: line 1: cannot save the picture of the window to $WORK/old.png: File too large"
[ "$(cat old.png)" = "old picture" ] && pass || fail "old.png changed by a grab that failed"
absent old.png.next

# A refused import or marking run is shown on the status line and, in a script, also said on the
# standard error stream in the same words; the script goes on and the panel closes normally.
rm -f "$WORK/home/last.txt"
printf ' 1000  5000  10 \r\n 1000  5000  20 \r\n' >abc-far.txt
while IFS='|' read -r click abc options message; do
  rm -f "$WORK/home/drive_c/tesk3d/abc.txt" snap.txt
  [ -n "$abc" ] && cp "$abc" "$WORK/home/drive_c/tesk3d/abc.txt"
  printf 'click %s\nsnapshot snap.txt\n' "$click" >refused.txt
  # shellcheck disable=SC2086
  run 0 --home "$WORK/home" --commands refused.txt $options
  has err.txt "girdlemark: $message"
  has snap.txt "control Label7 visible=1 enabled=1 text=\"${message//\\/\\\\}"  # \ doubled there
  [ "$(grep -c '^girdlemark:' err.txt)" -eq 1 ] && pass || fail "more than the refusal: $(cat err.txt)"
done <<CASES
Command6|||point file c:\\tesk3d\\abc.txt not found - nothing marked
Command2|||Planning export not found: $WORK/home/drive_c/tavu/ZintarJarvo/plane1.osf
Command6|abc-far.txt|--height-travel 1|point file c:\\tesk3d\\abc.txt: record 1 height 5000 um lies 15000 um from the start, beyond the height travel of 1000 um - nothing marked
CASES
has "$WORK/home/last.txt" ' 0 -10000 -10000'
# A run that is not refused says nothing.
run 0 --home "$WORK/home" --commands refused.txt
quiet

finish
