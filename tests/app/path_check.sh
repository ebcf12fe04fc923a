#!/usr/bin/env bash
# girdlemark-path check and check-settings: the verdicts in the exit status, every refusal named,
# nothing written, and the settings as the panel reads them.
# Usage: path_check.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
TOOL="$2"
SRC="$3"
# The scratch folder, run (the tool's exit status, stdout and stderr), pass and fail.
PANEL="$TOOL"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"
out_has() {
  if grep -qF -- "$1" out.txt; then pass; else fail "stdout lacks [$1]: $(cat out.txt)"; fi
}

gd="$SRC/tests/golden/get_data_and_mark"
para="$gd/home/para.txt"
cp -r "$gd/drive_c" drive_c
find drive_c -name .keep -delete
osf=drive_c/tavu/ZintarJarvo/plane1.osf
printf ' 1  2  3 \r\n' >drive_c/tesk3d/abc.txt
touch -d '2020-01-01 00:00' drive_c/tesk3d/abc.txt
before="$(ls -l --full-time -R drive_c | md5sum)"

# The export that "Get Data and MARK" marks: it passes, with the records the conversion writes.
run 0 check "$osf" --para "$para"
out_has "verdict pass"
out_has "records $(grep -c . "$gd/expected/tesk3d/abc.txt")"
out_has "travel within"
out_has "seconds "
[ "$(ls -l --full-time -R drive_c | md5sum)" = "$before" ] && pass || fail "check wrote into drive_c"

# Every unusable entry by its line; exit 1.
printf '[Plane]\r\nSawing_line_00001=1 0 0.5 \r\nSawing_line_00002=NaN 1 0.5 \r\nSawing_line_00003=0 1.5mm 0.5 \r\n' >bad.osf
run 1 check bad.osf --para "$para"
out_has "verdict refused"
out_has "refused bad.osf line 3 'Sawing_line_00002=NaN 1 0.5 '"
out_has "refused bad.osf line 4 'Sawing_line_00003=0 1.5mm 0.5 '"

# A point file beyond the travel from the start given; the message names that file.
run 1 check "$gd/expected/tesk3d/abc.txt" --para "$para" --start 0,0,0 --height-travel 0.1
out_has "travel point file $gd/expected/tesk3d/abc.txt: record 1 height 300 um"
run 1 check --para "$para"
run 0 check --help
out_has "Usage: girdlemark-path check ABC|EXPORT"

# check-settings: the golden folder starts; a scale of 0 and a port file without a port do not.
run 0 check-settings --home "$gd/home" --drive-c "$gd/drive_c"
out_has "para.txt item 8 HeightStepsPerMicron 0.2 half-steps per micron"
out_has "pci.dll PortBase 888"
out_has "last.txt CurHeight 300 microns"
out_has "verdict starts"
mkdir -p bad/drive_c/windows
sed '8s/^0.2 /0 /' "$para" >bad/para.txt
printf 'abc\r\n' >bad/last.txt
run 1 check-settings --home bad
out_has "problem"
out_has "item 8 (HeightStepsPerMicron) '0' on line 8"
out_has "last.txt line 1: value 'abc' set aside"
[ ! -e bad/last.txt.damaged ] && pass || fail "check-settings kept a damaged copy"
cp "$para" bad/para.txt
printf 'x\r\n' >bad/drive_c/windows/pci.dll
run 1 check-settings --home bad
out_has "pci.dll item 1"
rm bad/drive_c/windows/pci.dll
run 0 check-settings --home bad
out_has "port mode 0"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
