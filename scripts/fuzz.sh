#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/, replays their seed corpora
# and the kept regression inputs (fuzz/regressions/<target>/), then fuzzes each target for
# SECONDS_PER_TARGET (default 60) and prints the executions of each. A target that reaches its
# time without a finding has passed; a crash, hang (10 s on one input), sanitizer report, leak or
# uncaught exception is a finding: its input is kept in build-fuzz/findings/ and the script exits
# non-zero.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [--parallel]   (--parallel: all targets at once)
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
parallel=0
[ "${2:-}" = "--parallel" ] && parallel=1
build="${FUZZ_BUILD_DIR:-$src/build-fuzz}"
targets=(item_reader parameters position_file port_file sawing_line point_files status_block)

# Debian's clang, and its run-time libraries (libFuzzer, the sanitizers), which it only recommends.
"$src/scripts/install-deps.sh" clang libclang-rt-dev

CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGIRDLEMARK_FUZZ=ON -DGIRDLEMARK_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

rm -rf "$build/fuzz-tmp" "$build/findings" "$build/fuzz-logs"
mkdir -p "$build/fuzz-tmp" "$build/findings" "$build/fuzz-logs"
export TMPDIR="$build/fuzz-tmp"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
common=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1)

# One target: replay, then fuzz. Writes its log and prints one line of result.
run_target() {
  local t="$1" bin="$build/fuzz/fuzz_$1" log="$build/fuzz-logs/$1.log"
  local work="$build/fuzz-corpus/$t" kept=("$src/fuzz/corpus/$t")
  [ -d "$src/fuzz/regressions/$t" ] && kept+=("$src/fuzz/regressions/$t")
  mkdir -p "$work"
  if ! "$bin" "${common[@]}" -runs=0 -artifact_prefix="$build/findings/$t-" "${kept[@]}" \
    >"$log.replay" 2>&1; then
    echo "fuzz_$t: FINDING while replaying the seeds and regressions (log: $log.replay)"
    grep -E 'FINDING|ERROR|SUMMARY|Running:' "$log.replay" | tail -n 5 || true
    return 1
  fi
  if ! "$bin" "${common[@]}" -max_total_time="$seconds" -artifact_prefix="$build/findings/$t-" \
    "$work" "${kept[@]}" >"$log" 2>&1; then
    echo "fuzz_$t: FINDING (log: $log)"
    grep -E 'FINDING|ERROR|SUMMARY|Test unit written' "$log" | tail -n 5 || true
    return 1
  fi
  local done_line
  done_line="$(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1)"
  echo "fuzz_$t: ${done_line#Done } (corpus $(find "$work" -type f | wc -l) inputs), no finding"
}

failed=0
if [ "$parallel" = 1 ]; then
  pids=()
  for t in "${targets[@]}"; do
    run_target "$t" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
else
  for t in "${targets[@]}"; do run_target "$t" || failed=$((failed + 1)); done
fi

if [ "$failed" -ne 0 ]; then
  echo "fuzz: $failed of ${#targets[@]} targets have findings; inputs in $build/findings/"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, ${seconds} s each, no finding"
