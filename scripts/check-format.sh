#!/usr/bin/env bash
# Checks that every C++ source is formatted as the project's .clang-format says (clang-format's
# dry run; nothing is changed). To format: clang-format -i FILE...
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
cd "$src"
"$src/scripts/install-deps.sh" clang-format
git ls-files -- '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
echo "check-format: every source is formatted"
