#!/usr/bin/env bash
# Installs what is needed, builds girdlemark and runs all its tests.
#   --sanitize   build into build-asan/ with AddressSanitizer and UBSan and run the tests there
# GIRDLEMARK_WERROR=ON (as CI sets it) makes every compiler warning an error.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
"$src/scripts/install-deps.sh"
werror=(-DGIRDLEMARK_WERROR="${GIRDLEMARK_WERROR:-OFF}")
if [ "${1:-}" = "--sanitize" ]; then
  export BUILD_DIR="$src/build-asan"
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
  "$src/scripts/build.sh" -DGIRDLEMARK_SANITIZE=ON -DGIRDLEMARK_BENCH=OFF "${werror[@]}"
  # The virtual-machine check runs the plain build only (its guest has no sanitizer runtime).
  export QT_QPA_PLATFORM=offscreen
  exec ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" -LE vm
else
  export BUILD_DIR="${BUILD_DIR:-$src/build}"
  "$src/scripts/build.sh" "${werror[@]}"
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
