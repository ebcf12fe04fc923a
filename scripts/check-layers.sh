#!/usr/bin/env bash
# Checks the dependency order of the source folders: a file may include headers of its own folder
# and of folders below it, never of a folder above it or beside it, and Qt headers only in panel/
# and app/. The order, lowest first (folders on one line stand side by side):
#   station
#   files
#   status
#   guard
#   ports
#   toolkit
#   core
#   motion
#   pathdata
#   marking startup
#   console
#   panel/commands
#   panel
#   app
# tests/, bench/ and fuzz/ stand above all of them. Prints every include against the order and
# exits 1 if there is one.   scripts/check-layers.sh [SOURCE_DIR]
set -euo pipefail
src="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$src"

declare -A level=(
  [station]=0 [files]=1 [status]=2 [guard]=3 [ports]=4 [toolkit]=5
  [core]=6 [motion]=7 [pathdata]=8 [marking]=9
  [startup]=9 [console]=10 [panel/commands]=11
  [panel]=12 [app]=13
)
qt_allowed=(panel app)

# The folder of the order that PATH (relative to the source tree) lies in, or nothing.
folder_of() {
  case "$1" in
    panel/commands/*) echo panel/commands ;;
    station/* | files/* | status/* | guard/* | ports/* | toolkit/* | core/* | motion/* | pathdata/* | marking/* | startup/* | \
      console/* | panel/* | app/*)
      echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}
faults=0
while IFS= read -r file; do
  from="$(folder_of "$file")"
  [ -n "$from" ] || continue
  while IFS=: read -r line text; do
    if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z]|qt) ]]; then
      top="${from%%/*}"
      if [[ "$from" == panel/commands || ! " ${qt_allowed[*]} " =~ " $top " ]]; then
        echo "$file:$line: Qt header outside panel/ and app/: ${text#*include}"
        faults=$((faults + 1))
      fi
      continue
    fi
    [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    target="${BASH_REMATCH[1]}"
    [[ "$target" == */* ]] || continue  # a header beside the file, in its own folder
    to="$(folder_of "$target")"
    if [ -z "$to" ]; then
      echo "$file:$line: includes \"$target\", which is in no folder of the order"
      faults=$((faults + 1))
    elif [ "$to" != "$from" ]; then
      if [ "${level[$to]}" -gt "${level[$from]}" ]; then
        echo "$file:$line: $from/ includes \"$target\" of $to/, which stands above it"
        faults=$((faults + 1))
      elif [ "${level[$to]}" -eq "${level[$from]}" ]; then
        echo "$file:$line: $from/ includes \"$target\" of $to/, which stands beside it"
        faults=$((faults + 1))
      fi
    fi
  done < <(grep -n '#[[:space:]]*include' "$file" || true)
done < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp' 2>/dev/null ||
         find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||')

if [ "$faults" -ne 0 ]; then
  echo "check-layers: $faults include(s) against the folder order"
  exit 1
fi
echo "check-layers: every include follows the folder order"
