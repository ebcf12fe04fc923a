#!/usr/bin/env bash
# Runs one golden case and compares what it left with the case's expected/ folder, byte for byte.
#   check_case.sh GIRDLEMARK CASE_DIR            compare (exit 1 on any difference)
#   check_case.sh GIRDLEMARK CASE_DIR --update   rewrite CASE_DIR/expected from this run
#
# A case folder holds the station's files as an operator's machine would have them:
#   home/        para.txt and, where the case needs it, last.txt (the program's folder)
#   drive_c/     what the fixed paths c:\... hold: windows/pci.dll, tesk3d/, tavu/ZintarJarvo/
#   commands.txt the operator's input (--commands)
#   options      further command-line options, one a line (optional)
# (an empty file ".keep" in a folder stands for the folder itself, for folders that must be empty)
# and expected/: the port trace, its motion decoded by girdlemark-path decode-trace (motion.txt,
# the summary a reviewer reads; girdlemark-path is taken from beside GIRDLEMARK unless
# GIRDLEMARK_PATH names it), the snapshot the script takes, the exit status, last.txt and the
# point files as the run left them, the marks of the simulated station and the names of the
# files left in the program's folder.
set -uo pipefail
panel="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
decoder="${GIRDLEMARK_PATH:-$(dirname "$panel")/girdlemark-path}"
case_dir="$(cd "$2" && pwd)"
mode="${3:-}"
name="$(basename "$case_dir")"

work="$(mktemp -d "/tmp/girdlemark-golden-$name-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cp -r "$case_dir/home" "$work/home"
mkdir -p "$work/drive_c"
[ -d "$case_dir/drive_c" ] && cp -r "$case_dir/drive_c/." "$work/drive_c/"
# An empty ".keep" stands for a folder that must exist empty (git keeps no empty folder).
find "$work/home" "$work/drive_c" -name .keep -type f -delete
export XDG_RUNTIME_DIR="$work/runtime" GIRDLEMARK_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen

options=()
if [ -f "$case_dir/options" ]; then
  while IFS= read -r line; do
    [ -n "$line" ] && options+=("$line")
  done <"$case_dir/options"
fi

cd "$work" || exit 1
"$panel" --home "$work/home" --drive-c "$work/drive_c" --ports sim --trace "$work/trace.txt" \
  --marks "$work/marks.txt" --commands "$case_dir/commands.txt" "${options[@]}" \
  >"$work/stdout.txt" 2>"$work/stderr.txt"
status=$?

# What the run left, in the layout of expected/.
got="$work/got"
mkdir -p "$got"
cp "$work/trace.txt" "$got/trace.txt" 2>/dev/null
if [ -f "$got/trace.txt" ] && ! "$decoder" decode-trace "$got/trace.txt" >"$got/motion.txt"; then
  echo "$name: the trace could not be decoded by $decoder" >&2
  exit 1
fi
cp "$work/snapshot.txt" "$got/snapshot.txt" 2>/dev/null
[ -s "$work/marks.txt" ] && cp "$work/marks.txt" "$got/marks.txt"
echo "$status" >"$got/status"
[ -f "$work/home/last.txt" ] && cp "$work/home/last.txt" "$got/last.txt"
(cd "$work/home" && ls -A) >"$got/home-files"
if [ -d "$work/drive_c/tesk3d" ]; then
  mkdir -p "$got/tesk3d"
  cp -r "$work/drive_c/tesk3d/." "$got/tesk3d/"
fi

if [ "$mode" = "--update" ]; then
  rm -rf "$case_dir/expected"
  cp -r "$got" "$case_dir/expected"
  echo "$name: expected/ rewritten (exit status $status)"
  exit 0
fi

if diff -r -q "$case_dir/expected" "$got" >"$work/differs.txt"; then
  echo "$name: as expected"
  exit 0
fi
echo "$name: the run differs from expected/:"
cat "$work/differs.txt"
for f in $(cd "$got" && find . -type f | sort); do
  if [ -f "$case_dir/expected/$f" ] && ! cmp -s "$case_dir/expected/$f" "$got/$f"; then
    echo "--- $f (first differences)"
    diff -u "$case_dir/expected/$f" "$got/$f" | head -n 40
  fi
done
echo "--- stderr of the run"
head -n 20 "$work/stderr.txt"
exit 1
