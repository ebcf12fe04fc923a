#!/usr/bin/env bash
# Delay(n) against its set time in five starts of the same benchmark: one row per start, the
# free-running pass of that start first, the time of Delay(0), then time / set time for n = 1, 10,
# 100 and 1000.
#   bench/pace_table.sh [PASS_TIME_NS]        (default: the program's default pass time)
# Runs build/bench/bench_delay_pace (BUILD_DIR overrides build/).
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
bench="${BUILD_DIR:-$src/build}/bench/bench_delay_pace"
printf '%-6s %10s %9s %9s %9s %9s %9s\n' start "free pass" "Delay(0)" "n=1" "n=10" "n=100" \
  "n=1000"
for start in 1 2 3 4 5; do
  # "bare NS  delay0 NS  n=1 R ..." -> the numbers only.
  read -r -a f <<<"$("$bench" "$@" | sed 's/bare //; s/ *delay0 / /; s/ *n=[0-9]* / /g')"
  printf '%-6s %7s ns %6s ns %9s %9s %9s %9s\n' "$start" "${f[@]}"
done
echo "(Delay(0): one pass, shorter than a clock read, left to the count-down; the call's own cost)"
