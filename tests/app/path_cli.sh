#!/usr/bin/env bash
# girdlemark-path through its command line: exit codes, messages naming the file and line at
# fault, byte-exact point files, the previews, and the estimate against the panel's own run.
# Usage: path_cli.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
TOOL="$2"
SRC="$3"
WORK="$(mktemp -d /tmp/girdlemark-path-cli-XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
passed=0
failed=0

pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }

# run EXPECTED_STATUS ARGS...: runs the tool, keeps stdout in out.txt and stderr in err.txt.
# With FILE_LIMIT_KB set, no file the tool writes may grow beyond that many KiB (a write error).
run() {
  local want="$1"
  shift
  if [ -n "${FILE_LIMIT_KB:-}" ]; then
    (trap '' XFSZ; ulimit -f "$FILE_LIMIT_KB"; exec "$TOOL" "$@") >out.txt 2>err.txt
  else
    "$TOOL" "$@" >out.txt 2>err.txt
  fi
  local got=$?
  if [ "$got" -eq "$want" ]; then pass; else fail "exit $got, wanted $want: $* ($(cat err.txt))"; fi
}
# err_has TEXT: stderr of the last run holds TEXT.
err_has() {
  if grep -qF -- "$1" err.txt; then pass; else fail "stderr lacks [$1]: $(cat err.txt)"; fi
}
# same FILE EXPECTED_TEXT (printf format): the file holds exactly those bytes.
same() {
  # shellcheck disable=SC2059
  printf "$2" >expected.bin
  if cmp -s "$1" expected.bin; then pass; else
    fail "$1 differs: $(od -c "$1" | head -5) wanted $(od -c expected.bin | head -5)"
  fi
}

# --- help and usage -------------------------------------------------------------------------
run 0 --help
grep -q "girdlemark-path convert EXPORT DIR" out.txt && pass || fail "overall help"
cp out.txt help.txt
run 0 -h
cmp -s out.txt help.txt && pass || fail "-h is not --help"
run 0 preview -h
grep -q "Usage: girdlemark-path preview" out.txt && pass || fail "preview -h"
run 1
err_has "Usage:"
for cmd in import densify polar convert preview estimate decode-trace; do
  run 0 "$cmd" --help
  grep -q "Usage: girdlemark-path $cmd" out.txt && pass || fail "$cmd --help"
done
run 0 --version
grep -qx "girdlemark-path [0-9][0-9.]*" out.txt && pass || fail "--version: $(cat out.txt)"
grep -q -- "--height-travel MM" help.txt && grep -q -- "--focus-travel MM" help.txt && pass ||
  fail "the overview lacks the travel options"
run 1 frobnicate
err_has 'unknown command "frobnicate"'
run 1 polar only-one
err_has "missing argument: expected ABC3 ABC"
run 1 densify a b
err_has "--max-gap N is required"
run 1 densify a b --max-gap ten
err_has '--max-gap: "ten" is not a number'
run 1 polar a b --max-gap 3
err_has "--max-gap is not an option of polar"

# --- import ---------------------------------------------------------------------------------
printf '[Stone]\r\nName=Oval, "cut, round"\r\nSawing_line_00002=1 2 3 \r\n\r\n' >plane1.osf
printf 'Sawing_line_00001=0.25 -0.5 0.0625 7,5\r\nsawing_line_00003=9 9 9 \r\n' >>plane1.osf
printf 'Sawing_line_00004= 1 2 3 4\r\nSawing_line_00005=1 2 3\r\n' >>plane1.osf
run 0 import plane1.osf abc1.txt
same abc1.txt ' 1000  3000  2000 \r\n 250  62 -500 \r\n 1000  3000  2000 \r\n 1000  0  2000 \r\n'
grep -q "abc1.txt: 4 points" out.txt && pass || fail "import summary: $(cat out.txt)"

printf 'Sawing_line_00001=1 2 3 \r\nSawing_line_00002=1  2 3 \r\n' >bad.osf
run 1 import bad.osf abc1.txt
err_has 'Planning export bad.osf, line 2: sawing-line entry "Sawing_line_00002=1  2 3 " has two adjacent spaces'
same abc1.txt ' 1000  3000  2000 \r\n 250  62 -500 \r\n 1000  3000  2000 \r\n 1000  0  2000 \r\n'
printf 'Sawing_line_00001=1 2\r\n' >short.osf
run 1 import short.osf abc1.txt
err_has 'line 1: sawing-line entry "Sawing_line_00001=1 2" gives no point'
printf 'Name=x\r\n' >none.osf
run 1 import none.osf abc1.txt
err_has "No sawing-line entry"
run 1 import missing.osf abc1.txt
err_has "Planning export not found: missing.osf"
# What the help says is refused is refused: each of its examples of a field that is no number.
run 0 import -h
cp out.txt import_help.txt
for field in NaN Inf 0x10 1.5mm 1e999; do
  grep -qF -- "$field" import_help.txt && pass || fail "import -h does not name $field"
  printf 'Sawing_line_00001=1 2 3 \r\nSawing_line_00002=1 %s 3 \r\n' "$field" >nan.osf
  run 1 import nan.osf abc1.txt
  err_has "Planning export nan.osf, line 2: sawing-line entry \"Sawing_line_00002=1 $field 3 \" holds '$field' where a number should stand"
done
same abc1.txt ' 1000  3000  2000 \r\n 250  62 -500 \r\n 1000  3000  2000 \r\n 1000  0  2000 \r\n'
# A named pipe with no writer as the export: refused at once, never waited on.
mkfifo pipe.osf
(timeout 10 "$TOOL" import pipe.osf abc1.txt >out.txt 2>err.txt; echo $? >status.txt)
[ "$(cat status.txt)" = 1 ] && pass || fail "a named pipe as the export: exit $(cat status.txt)"
err_has "Planning export pipe.osf is a named pipe, not a regular file"

# --- densify and polar ----------------------------------------------------------------------
printf ' 0  0  0 \r\n 250  0  100 \r\n' >path1.txt
run 0 densify path1.txt path3.txt --max-gap 100
same path3.txt ' 0  0  0 \r\n 83  0  33 \r\n 167  0  67 \r\n 250  0  100 \r\n 167  0  67 \r\n 83  0  33 \r\n 0  0  0 \r\n'
run 1 densify path1.txt path3.txt --max-gap 0.4
err_has "MaxPointGap 0.4 rounds to 0"
err_has "between records 1 and 2 of path1.txt"
printf ' 1  2  3 \r\n 4  5 \r\n' >short1.txt
run 1 densify short1.txt path3.txt --max-gap 100
err_has "Point file short1.txt, record 2 (line 2): fewer than three numbers"
same path3.txt ' 0  0  0 \r\n 83  0  33 \r\n 167  0  67 \r\n 250  0  100 \r\n 167  0  67 \r\n 83  0  33 \r\n 0  0  0 \r\n'

printf ' 300  0  400 \r\n-300  0  400 \r\n 300  0 -400 \r\n 0  0  5 \r\n 0  0 -5 \r\n 0 -1500  0 \r\n 1  0  1 \r\n-1  0 -1 \r\n' >polar3.txt
run 0 polar polar3.txt polar.txt
same polar.txt ' 500  0  53.16 \r\n 500  0  126.84 \r\n 500  0  306.84 \r\n 5  0  90 \r\n 5  0  270 \r\n 0 -1500  270 \r\n 1.41  0  45.02 \r\n 1.41  0  225.02 \r\n'
run 1 polar nowhere.txt polar.txt
err_has "Point file not found: nowhere.txt"
for _ in $(seq 100); do printf ' 300  0  400 \r\n'; done >long3.txt
cp polar.txt good_polar.txt
FILE_LIMIT_KB=1 run 1 polar long3.txt polar.txt
err_has "Cannot write point file polar.txt: File too large"
cmp -s polar.txt good_polar.txt && pass || fail "polar.txt changed by a failed write"

# --- convert --------------------------------------------------------------------------------
mkdir tesk3d
printf 'Sawing_line_00001=0 0 0 \r\nSawing_line_00002=0.25 0.1 0 \r\n' >plane2.osf
{
  for i in $(seq 1 13); do printf '%d Item %d\r\n' "$i" "$i"; done
  printf '100 Largest point gap\r\n1 Laser inverted\r\n1 Manual control\r\n'
} >para.txt
run 0 convert plane2.osf tesk3d --para para.txt
same tesk3d/abc1.txt ' 0  0  0 \r\n 250  0  100 \r\n'
same tesk3d/abc3.txt ' 0  0  0 \r\n 83  0  33 \r\n 167  0  67 \r\n 250  0  100 \r\n 167  0  67 \r\n 83  0  33 \r\n 0  0  0 \r\n'
same tesk3d/abc.txt ' 0  0  270 \r\n 89.32  0  21.69 \r\n 179.94  0  21.87 \r\n 269.26  0  21.81 \r\n 179.94  0  21.87 \r\n 89.32  0  21.69 \r\n 0  0  270 \r\n'
cp tesk3d/abc.txt good_abc.txt
run 1 convert plane2.osf tesk3d --max-gap 0.4
err_has "MaxPointGap 0.4 rounds to 0"
err_has "tesk3d/abc1.txt"
cmp -s tesk3d/abc.txt good_abc.txt && pass || fail "abc.txt changed by a failed convert"
[ "$(ls -A tesk3d | tr '\n' ' ')" = "abc.txt abc1.txt abc3.txt " ] && pass || fail "leftovers: $(ls -A tesk3d)"
run 1 convert bad.osf tesk3d --max-gap 100
err_has "line 2"
cmp -s tesk3d/abc.txt good_abc.txt && pass || fail "abc.txt changed by a refused export"
run 1 convert plane2.osf missing-folder --max-gap 100
err_has "Point folder not found: missing-folder"
[ ! -e missing-folder ] && pass || fail "point folder was created"
run 1 convert plane2.osf tesk3d --max-gap 100 --para para.txt
err_has "either as --max-gap N or as --para PARA"
printf '1 a\r\n2 b\r\n' >short_para.txt
run 1 convert plane2.osf tesk3d --para short_para.txt
err_has "Parameter file short_para.txt ends before the value of item 3 (line 3)"

# --- preview --------------------------------------------------------------------------------
run 0 preview tesk3d/abc.txt -o plan.png
[ "$(head -c 8 plan.png | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] && pass || fail "plan.png is not a PNG"
run 0 preview tesk3d/abc.txt -o plan.svg
grep -q "<polyline" plan.svg && grep -q "abc.txt — 7 records" plan.svg && tail -1 plan.svg | grep -q "</svg>" && pass || fail "plan.svg"
printf '0 0 0\n1 0 0\n2 0 0\n' >marks.txt
run 1 preview tesk3d/abc.txt -o marks.svg --marks marks.txt
err_has "--marks needs --para"
run 0 preview tesk3d/abc.txt -o marks.svg --marks marks.txt --para para.txt
grep -q "marked: marks.txt, 3 steps" marks.svg && pass || fail "marks legend"
printf '0 0 0\n1 0\n' >bad_marks.txt
run 1 preview tesk3d/abc.txt -o marks.png --marks bad_marks.txt --para para.txt
err_has "Marks file bad_marks.txt, record 2 (line 2): fewer than three numbers"
# A preview that cannot be drawn or written keeps the picture it was to replace.
cp marks.svg good.svg
cp plan.png good.png
run 1 preview tesk3d/abc.txt -o marks.svg --marks bad_marks.txt --para para.txt
cmp -s marks.svg good.svg && pass || fail "marks.svg changed by a preview that failed"
FILE_LIMIT_KB=1 run 1 preview tesk3d/abc.txt -o marks.svg --marks marks.txt --para para.txt
err_has "Cannot write picture marks.svg: File too large"
cmp -s marks.svg good.svg && pass || fail "marks.svg changed by a failed write"
FILE_LIMIT_KB=1 run 1 preview tesk3d/abc.txt -o plan.png
err_has "Cannot write picture plan.png: File too large"
cmp -s plan.png good.png && pass || fail "plan.png changed by a failed write"
run 1 preview empty.txt -o plan.png
cmp -s plan.png good.png && pass || fail "plan.png changed by a preview of no file"
leftovers="$(ls -A | grep -E '\.(next|new|part)$')"
[ -z "$leftovers" ] && pass || fail "left beside the files: $leftovers"
# The deviation of the marks from the plan (0 degrees, height 0, focus 1000; 10, 100, 1000;
# 20, 100, 1200), the scales one half-step a micron, 40 half-steps 9 degrees. Height deviations
# 0, 5, -10, 0; focus 0, 0, 0, -10; the mark at 27 degrees lies beside the plan.
printf ' 1000  0  0 \r\n 1000  100  10 \r\n 1200  100  20 \r\n' >dev_abc.txt
{
  for i in $(seq 1 7); do printf '0 Item %d\r\n' "$i"; done
  printf '1 Height steps\r\n1 Focus steps\r\n'
  for i in $(seq 10 16); do printf '0 Item %d\r\n' "$i"; done
} >dev_para.txt
printf '0 0 0\n20 50 0\n40 80 0\n80 100 150\n120 100 200\n' >dev_marks.txt
for picture in dev.svg dev.png; do
  run 0 preview dev_abc.txt -o "$picture" --marks dev_marks.txt --para dev_para.txt
  printf '%s\n' "deviation of 4 marks from the plan at their degree:" \
    "height: largest 10.00 µm at 9.00°, RMS 5.59 µm" \
    "focus: largest 10.00 µm at 18.00°, RMS 5.00 µm" \
    "1 mark lies at degrees the plan does not reach" >expected.txt
  cmp -s out.txt expected.txt && pass || fail "$picture: deviation printed as: $(cat out.txt)"
done
grep -qF "height: largest 10.00 µm at 9.00°, RMS 5.59 µm; focus: largest 10.00 µm at 18.00°, RMS 5.00 µm; 1 mark beside it" dev.svg &&
  pass || fail "dev.svg lacks the deviation"
run 0 preview dev_abc.txt -o dev.svg
[ ! -s out.txt ] && pass || fail "a preview without marks printed: $(cat out.txt)"

run 1 preview tesk3d/abc.txt -o plan.jpg
err_has "written as .png or .svg"
run 1 preview empty.txt -o plan.png
err_has "Polar point file not found: empty.txt"

# --- estimate -------------------------------------------------------------------------------
# The passes of the "delay N" lines of a trace (N x 1000 + 1 each, none below 0).
traced_passes() { awk '$1 == "delay" && $2 >= 0 { s += $2 * 1000 + 1 } END { printf "%d", s }' "$1"; }
# panel_passes ABC [OPTION...]: the delay passes of the panel's marking run of the point file
# ABC on the station of the golden case mark_five_records (0 degrees, height 300, focus 3255
# with a focus adjustment of 5): its whole trace less the trace of a start and close without it.
five="$SRC/tests/golden/mark_five_records"
panel_passes() {
  local abc="$1" with without
  shift
  for script in run close; do
    rm -rf "panel-$script" && mkdir "panel-$script"
    cp -r "$five/home" "$five/drive_c" "panel-$script/"
    cp "$abc" "panel-$script/drive_c/tesk3d/abc.txt"
    if [ "$script" = run ]; then printf 'click Command6\nclose\n'; else printf 'close\n'; fi \
      >"panel-$script/commands.txt"
    QT_QPA_PLATFORM=offscreen "$PANEL" --home "panel-$script/home" \
      --drive-c "panel-$script/drive_c" --trace "panel-$script/trace.txt" \
      --commands "panel-$script/commands.txt" "$@" >/dev/null 2>&1
  done
  with="$(traced_passes panel-run/trace.txt)"
  without="$(traced_passes panel-close/trace.txt)"
  echo $((with - without))
}
# The five records, and the 30-degree arc of get_data_and_mark (19 records, closed), whose
# fractional segments the two modes count differently.
for abc in "$five/drive_c/tesk3d/abc.txt" "$SRC/tests/golden/get_data_and_mark/expected/tesk3d/abc.txt"; do
  for rounding in carried per-segment; do
    run 0 estimate "$abc" --para "$five/home/para.txt" --start 0,300,3250 \
      --segment-rounding "$rounding"
    want="$(panel_passes "$abc" --segment-rounding "$rounding")"
    grep -qx "passes $want" out.txt && pass ||
      fail "estimate $abc $rounding: $(tr '\n' ' ' <out.txt), the panel's run $want"
  done
done
grep -qx "steps_rotation [0-9]*" out.txt && grep -qx "steps_height [0-9]*" out.txt &&
  grep -qx "steps_focus [0-9]*" out.txt && pass || fail "estimate steps: $(cat out.txt)"
run 0 estimate "$five/drive_c/tesk3d/abc.txt" --para "$five/home/para.txt" --start 0,300,3250 \
  --pass-time 2500
passes="$(sed -n 's/^passes //p' out.txt)"
grep -qx "seconds $(awk -v p="$passes" 'BEGIN { printf "%.3f", p * 2500e-9 }')" out.txt && pass ||
  fail "estimate seconds: $(cat out.txt)"
# From the first record (the default start) the path is its own travel.
printf ' 3250  300  0 \r\n 3250  -60000  90 \r\n' >far.txt
run 1 estimate far.txt --para "$five/home/para.txt"
err_has "point file far.txt: record 2 height -60000 um lies 60300 um from the start, beyond the height travel of 50000 um"
run 0 estimate far.txt --para "$five/home/para.txt" --height-travel 61
run 1 estimate far.txt
err_has "--para PARA is required"
run 1 estimate far.txt --para "$five/home/para.txt" --start 1,2
err_has '--start: "1,2" is not three numbers DEG,HEIGHT,FOCUS'
run 1 estimate far.txt --para "$five/home/para.txt" --pass-time 0
err_has '--pass-time: "0" is not a number above 0 (nanoseconds)'
run 1 estimate far.txt --para "$five/home/para.txt" --segment-rounding exact
err_has '--segment-rounding needs carried or per-segment, not "exact"'
run 1 estimate none.txt --para "$five/home/para.txt"
err_has "point file none.txt not found"

# --- decode-trace ---------------------------------------------------------------------------
# The golden case's summary is what the tool makes of its trace.
case_dir="$SRC/tests/golden/mark_five_records/expected"
run 0 decode-trace "$case_dir/trace.txt"
cmp -s out.txt "$case_dir/motion.txt" && pass || fail "decode-trace differs from motion.txt"
run 1 decode-trace none.txt
err_has "trace not found: none.txt"
mkdir -p a-folder
run 1 decode-trace a-folder
err_has "a-folder"
run 1 decode-trace one.txt two.txt
err_has "decode-trace"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
