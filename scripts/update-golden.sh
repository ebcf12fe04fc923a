#!/usr/bin/env bash
# Rewrites the expected results of the golden cases (tests/golden/<case>/expected/) from the
# panel as built now: all cases, or the ones named; the trace and its decoded motion.txt with the
# rest. A golden file that changes is a change of the
# machine's behaviour: read the diff (git diff tests/golden) like code before committing it, and
# say in the commit message why it changed.
#   scripts/update-golden.sh [CASE...]        (BUILD_DIR: the build to use, default build/)
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$src/build}"
build="$BUILD_DIR"
"$src/scripts/build.sh" >/dev/null
panel="$build/app/girdlemark"
export GIRDLEMARK_PATH="$build/app/girdlemark-path"
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  for dir in "$src"/tests/golden/*/; do
    [ -f "$dir/commands.txt" ] && cases+=("$(basename "$dir")")
  done
fi
for name in "${cases[@]}"; do
  if [ ! -f "$src/tests/golden/$name/commands.txt" ]; then
    echo "update-golden: no case tests/golden/$name" >&2
    exit 2
  fi
  bash "$src/tests/golden/check_case.sh" "$panel" "$src/tests/golden/$name" --update
done
git -C "$src" diff --stat -- tests/golden || true
