#!/usr/bin/env bash
# The run journal and resume through the panel on the simulated station: a run stopped at record
# 40 of 161 and resumed marks what one whole run marks (--marks); resume is refused while there is
# nothing to resume and, after a kill -9, until a Home; the journal of home, run, stop, resume,
# refused run, kill -9 and restart holds the rows a supervisor expects, one row per operation, the
# resumes linked to the runs they take up, the chain whole; an edited row is found.
# Usage: panel_journal_resume.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
PATH_TOOL="$2"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"

# One half-step a micron; the path once round the stone, 2.25 degrees (ten half-steps of the
# spindle, which leads every segment) from record to record, closed on its first record: every
# segment yields ten times and once more at its record, so record 40 is reached at yield 429.
make_home start
sed -i -e '2s/^0 /1 /' -e '8s/^2 /1 /' -e '9s/^0.5 /1 /' start/para.txt
printf ' 0  0  1000  0 \r\n' >start/last.txt
awk 'BEGIN { for (k = 0; k <= 160; k++) printf " %d  %d  %.2f \r\n", 1000, (k % 2) * 4, k * 2.25 }' \
  >start/drive_c/tesk3d/abc.txt
cp -r start whole
cp -r start resumed
panel() {  # panel HOME SCRIPT [OPTIONS...]
  local home="$1" script="$2"
  shift 2
  printf '%b' "$script" >"$home.commands"
  "$PANEL" --home "$home" --drive-c "$home/drive_c" --ports sim --commands "$home.commands" "$@"
}

# A whole run, and in a folder just like it a run stopped at record 40 and resumed there.
panel whole 'click Command3\nclick Command6\nclose\n' --marks whole.marks >out.txt 2>err.txt
[ $? -eq 0 ] && pass || fail "whole run: $(cat err.txt)"
# With --marks the journal measures the marks against the plan: the interleave leads the plan by
# less than a segment's height change (4 um).
awk -F, '$2 == 2 && $10 == "completed" { f = ($28 != "" && $28 + 0 > 0 && $28 + 0 < 4) } END { exit !f }' \
  whole/journal.csv && pass || fail "the largest deviation: $(cat whole/journal.csv)"
panel resumed 'click Command3\nclick Command6\n@yield 429 key Esc\nsnapshot stopped.txt\nclose\n' \
  --marks resumed.marks >out.txt 2>err.txt
has resumed/resume.txt "record 40"
has resumed/resume.txt "degree 87.75"
has resumed/resume.txt "records 161"
stopped_marks=$(wc -l <resumed.marks)
panel resumed 'click ResumeButton\nclose\n' --marks resumed-rest.marks --station bench-3 \
  --operator "Ana Lind" >out.txt 2>err.txt
cat resumed-rest.marks >>resumed.marks  # each session's --marks file starts empty
absent resumed/resume.txt
# The stopped run marks what the whole run marks up to record 40. The second session's station
# counts its half-steps from where the first one closed: shifted by one offset (the spindle's
# within the turn), the resumed run's marks are the rest of the whole run's, none twice.
[ -s whole.marks ] && [ "$stopped_marks" -gt 0 ] && pass || fail "no marks"
cmp -s <(head -n "$stopped_marks" whole.marks) <(head -n "$stopped_marks" resumed.marks) &&
  pass || fail "the stopped run's marks differ from the whole run's"
[ "$(wc -l <resumed.marks)" -eq "$(wc -l <whole.marks)" ] && pass ||
  fail "marks: whole $(wc -l <whole.marks), stopped and resumed $(wc -l <resumed.marks)"
paste -d' ' <(tail -n +"$((stopped_marks + 1))" whole.marks) <(tail -n +"$((stopped_marks + 1))" resumed.marks) |
  awk 'NR == 1 { r = $4 - $1; h = $5 - $2; f = $6 - $3 }
       { if ((($4 - $1 - r) % 1600 + 1600) % 1600 != 0 || $5 - $2 != h || $6 - $3 != f) bad = NR }
       END { exit bad != 0 }' && pass || fail "the resumed run's marks are not the rest of the whole run's"

# Nothing to resume; stopped again at record 40; then killed in a slow frame.
printf 'click ResumeButton\nclick Command6\n@yield 429 key Esc\nclick FrameButton\nclose\n' >killed.commands
"$PANEL" --home resumed --drive-c resumed/drive_c --ports sim --commands killed.commands \
  --frame-pass-time 20000 >out.txt 2>err.txt &
pid=$!
for _ in $(seq 1 200); do
  grep -q ',frame,' resumed/journal.csv.open 2>/dev/null && break
  sleep 0.1
done
sleep 0.3
kill -9 "$pid"
wait "$pid" 2>/dev/null
has resumed/resume.txt "record 40"  # a frame leaves the offer as it stands
has err.txt "Nothing to resume"

# Restarted: resume is refused until a Home, then taken.
panel resumed 'click ResumeButton\nclick Command3\nclick ResumeButton\nclose\n' >out.txt 2>err.txt
has err.txt "Position uncertain after an abnormal end: Home the machine first"
absent resumed/resume.txt

# The journal: the version 2 header, then one row per operation, 29 fields (none here holds a
# comma), the run killed in its frame closed at the restart.
journal=resumed/journal.csv
head -n 1 "$journal" | grep -q '^format,run_id,station,operator,program_version,start_utc,end_utc,utc_offset,operation,result,result_detail,stone,export_path,export_sha256,points_sha256,para_sha256,laser_dwell,mark_delay,rotation_delay,pass_time,segment_rounding,laser_inverted,resumes_run,framed_run,records,marks,laser_on_s,largest_deviation_um,prev_sha256'$'\r''$' &&
  pass || fail "the header: $(head -n 1 "$journal")"
awk -F, 'NF != 29 || (NR > 1 && $1 != 2) { bad = 1 } END { exit bad }' "$journal" && pass ||
  fail "a line is not a row of 29 fields: $(cat "$journal")"
ended() {  # ended RUN OPERATION RESULT DETAIL [RESUMES]: the run's row
  if awk -F, -v r="$1" -v o="$2" -v s="$3" -v d="$4" -v p="${5:-}" \
    '$2 == r && $9 == o && $10 == s && $11 == d && $23 == p { f = 1 } END { exit !f }' "$journal"; then
    pass
  else
    fail "no row of run $1 ($2, $3, $4, resumes [${5:-}]) in: $(cat "$journal")"
  fi
}
ended 1 home completed ""
ended 2 mark stopped "stopped at record 40 of 161"
ended 3 resume completed "" 2
ended 4 resume refused "Nothing to resume: no marking run was stopped since the last complete run or import"
ended 5 mark stopped "stopped at record 40 of 161"
ended 6 frame abnormal_end "found at the next start"
ended 7 resume refused "Position uncertain after an abnormal end: Home the machine first" 5
ended 8 home completed ""
ended 9 resume completed "" 5
[ "$(tail -n +2 "$journal" | wc -l)" -eq 9 ] && pass || fail "nine rows: $(cat "$journal")"
absent resumed/journal.csv.open
# The stopped run: its records, the records its laser reached, laser time, the point file's and
# para.txt's checksums, UTC times, the settings; the resume's station and operator as given.
awk -F, '$2 == 2 { exit !($25 == 161 && $26 == 40 && $27 > 0 && length($15) == 64 && length($16) == 64 &&
  $6 ~ /^20[0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]Z$/ && $7 >= $6 &&
  $8 ~ /^[-+][0-9][0-9]:[0-9][0-9]$/ && $18 == 1 && $21 == "carried" && $22 == 0 && $5 != "") }' \
  "$journal" && pass || fail "the stopped run's row: $(sed -n 3p "$journal")"
awk -F, '$2 == 3 { exit !($3 == "bench-3" && $4 == "Ana Lind") } ' "$journal" && pass ||
  fail "station and operator: $(sed -n 4p "$journal")"
awk -F, '$2 == 6 { exit !($7 == "" && $6 != "") }' "$journal" && pass ||
  fail "the killed frame's row: $(sed -n 7p "$journal")"
# The chain is whole; the console's tool finds a row changed in place, and check-settings says so.
"$PATH_TOOL" journal verify "$journal" >verify.txt && pass || fail "verify: $(cat verify.txt)"
has verify.txt "whole, 9 rows"
sed '4s/,completed,/,stopped,/' "$journal" >edited.csv
"$PATH_TOOL" journal verify edited.csv >verify.txt
[ $? -eq 1 ] && pass || fail "an edited row passed verify"
has verify.txt "line 4 (run 3) was changed"
"$PATH_TOOL" check-settings --home resumed >check.txt
has check.txt "journal.csv 9 rows, chain whole"
cp "$journal" journal.good && cp edited.csv "$journal"
"$PATH_TOOL" check-settings --home resumed >check.txt
has check.txt "problem resumed/journal.csv: line 4 (run 3) was changed"
cp journal.good "$journal"
# The stone's history in a table: the resumes say which run they take up.
"$PATH_TOOL" journal show "$journal" --since 2000-01-01 >show.txt && pass || fail "show"
grep -E '^3 +[0-9T:Z-]+ +[0-9T:Z-]+ +resume +completed +161 +122 +[0-9.]+ +2 ' show.txt >/dev/null && pass ||
  fail "show: $(cat show.txt)"
has show.txt "chain: whole, 9 rows"

# A run ended by SIGTERM stops as Esc stops it: its offer is written, its end says the signal.
cp -r start signalled
printf 'click Command6\nclose\n' >signalled.commands
"$PANEL" --home signalled --drive-c signalled/drive_c --ports sim --commands signalled.commands \
  --pass-time 5000 >out.txt 2>err.txt &
pid=$!
for _ in $(seq 1 200); do
  grep -q ',mark,' signalled/journal.csv.open 2>/dev/null && break
  sleep 0.1
done
sleep 0.5
kill -TERM "$pid"
wait "$pid"
[ $? -eq 143 ] && pass || fail "SIGTERM: exit status"
has signalled/resume.txt "records 161"
has signalled/journal.csv ",mark,stopped,ended by signal 15 (stopped at record "

# A journal that cannot be written is said once and stops nothing.
mkdir -p nojournal
panel resumed 'click Command1\nclick Command1\nclose\n' --journal nojournal >out.txt 2>err.txt
[ $? -eq 0 ] && pass || fail "an unwritable journal stopped the panel"
[ "$(grep -c 'the journal nojournal cannot be written' err.txt)" -eq 1 ] && pass || fail "said once: $(cat err.txt)"

finish
