#!/usr/bin/env bash
# Files that are not what they should be, through the real program: special files in the place of
# para.txt, last.txt, pci.dll, the export and the --commands script are named with what they are
# and never waited on; out-of-range values of para.txt and last.txt are named at the start; links
# planted by another user are not followed. Every run has a time limit: a hang fails the test.
# Usage: panel_files.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"

# timed EXPECTED_STATUS ARGS...: as run, but a run that takes longer than 30 s fails (status 124).
timed() {
  local want="$1"
  shift
  timeout 30 "$PANEL" "$@" >out.txt 2>err.txt
  local got=$?
  if [ "$got" -eq "$want" ]; then pass; else fail "exit $got, wanted $want: $* ($(cat err.txt))"; fi
}

printf 'snapshot snap.txt\n' >script.txt

# --- special files where the program reads ----------------------------------------------------
# Ending the start: para.txt a named pipe (no writer) or a folder.
for kind in fifo folder; do
  make_home "$WORK/para_$kind"
  rm "$WORK/para_$kind/para.txt"
  if [ "$kind" = fifo ]; then mkfifo "$WORK/para_$kind/para.txt"; else mkdir "$WORK/para_$kind/para.txt"; fi
  timed 1 --home "$WORK/para_$kind" --commands script.txt
  name="a named pipe"
  [ "$kind" = folder ] && name="a folder"
  has err.txt "girdlemark: Run-time error '75': Path/File access error: $WORK/para_$kind/para.txt ($name, not a regular file)"
done

# Going on without it, and saying so on the status line and the error stream: last.txt a named
# pipe, pci.dll a folder (port mode 0, as with no port file).
make_home "$WORK/last_fifo"
mkfifo "$WORK/last_fifo/last.txt"
timed 1 --home "$WORK/last_fifo" --commands script.txt  # the close cannot replace the pipe
has err.txt "girdlemark: last.txt is a named pipe, not a regular file: not read, position unknown"
has snap.txt 'text="Motor Parked - last.txt is a named pipe, not a regular file: not read, position unknown"'

make_home "$WORK/pci_folder"
rm "$WORK/pci_folder/drive_c/windows/pci.dll"
mkdir "$WORK/pci_folder/drive_c/windows/pci.dll"
timed 0 --home "$WORK/pci_folder" --commands script.txt
pci="$WORK/pci_folder/drive_c/windows/pci.dll"
has err.txt "girdlemark: $pci is a folder, not a regular file: port mode 0, no register block"
has snap.txt "text=\"Motor Parked - $pci is a folder, not a regular file: port mode 0, no register block\""
has snap.txt 'field PortMode 0'

# The commands file: refused before anything starts.
mkfifo commands.fifo
timed 2 --home "$WORK/pci_folder" --commands commands.fifo
has err.txt "girdlemark: cannot read the commands file commands.fifo: a named pipe, not a regular file"

# The planning export: "Get Data and MARK" refuses it, naming it, and marks nothing.
make_home "$WORK/export_fifo"
mkdir -p "$WORK/export_fifo/drive_c/tavu/ZintarJarvo"
export_path="$WORK/export_fifo/drive_c/tavu/ZintarJarvo/plane1.osf"
mkfifo "$export_path"
printf 'click Command2\nsnapshot snap.txt\n' >mark.txt
timed 0 --home "$WORK/export_fifo" --commands mark.txt
has err.txt "girdlemark: Planning export $export_path is a named pipe, not a regular file"
absent "$WORK/export_fifo/drive_c/tesk3d/abc.txt"

# --- values that would end the program later --------------------------------------------------
make_home "$WORK/range"
sed -i '3s/.*/3000000 Rotation delay\r/' "$WORK/range/para.txt"
rm -f snap.txt
timed 1 --home "$WORK/range" --commands script.txt
has err.txt "girdlemark: Run-time error '6': Overflow: $WORK/range/para.txt item 3 (RotDelaySetting) '3000000' on line 3 (must lie from -715827 to 715827"
absent snap.txt

make_home "$WORK/degree"
printf ' 4.9e8  0  0 \r\n' >"$WORK/degree/last.txt"
printf 'click Command4\nsnapshot snap.txt\n' >park.txt  # Park
timed 0 --home "$WORK/degree" --commands park.txt
has err.txt "girdlemark: last.txt line 1: value '4.9e8' set aside (the degree must lie from -483183820 to 483183820), position unknown (file kept as last.txt.damaged)"
has snap.txt 'field CurDegree 0'

# --- links planted in a folder that others may write ------------------------------------------
make_home "$WORK/planted"
chmod 0777 "$WORK/planted/drive_c/tesk3d"
printf 'not the station'"'"'s\n' >"$WORK/outside.txt"
ln -s "$WORK/outside.txt" "$WORK/planted/drive_c/tesk3d/abc1.txt"
mkdir -p "$WORK/planted/drive_c/tavu/ZintarJarvo"
printf 'Sawing_line_00001=1 2 3 \r\nSawing_line_00002=2 1 3 \r\n' \
  >"$WORK/planted/drive_c/tavu/ZintarJarvo/plane1.osf"
timed 0 --home "$WORK/planted" --commands mark.txt
has err.txt "symbolic link not followed: it lies in $WORK/planted/drive_c/tesk3d, which other users may write"
has "$WORK/outside.txt" "not the station's"

finish
