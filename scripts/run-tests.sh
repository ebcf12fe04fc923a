#!/usr/bin/env bash
# Installs what is needed, builds girdlemark and runs all its tests.
#   --sanitize   build into build-asan/ with AddressSanitizer and UBSan and run the tests there
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
"$src/scripts/install-deps.sh"
if [ "${1:-}" = "--sanitize" ]; then
  export BUILD_DIR="$src/build-asan"
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
  "$src/scripts/build.sh" -DGIRDLEMARK_SANITIZE=ON -DGIRDLEMARK_BENCH=OFF
else
  export BUILD_DIR="${BUILD_DIR:-$src/build}"
  "$src/scripts/build.sh"
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
