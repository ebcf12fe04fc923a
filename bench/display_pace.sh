#!/usr/bin/env bash
# The same marking run (RECORDS records, 100000 unless told) with the panel on a display (a
# virtual X server, Xvfb) and offscreen, RUNS times each (3 unless told), alternately, and the
# ratio of the two median run times: what drawing on a screen costs the run.
#   bench/display_pace.sh [RECORDS [RUNS]]
# Runs build/bench/bench_display_pace_qt (BUILD_DIR overrides build/). The X server takes the
# first free display number from 411 to 440 (the tests' servers use numbers below 300) and is
# stopped at the end.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
bench="${BUILD_DIR:-$src/build}/bench/bench_display_pace_qt"
records="${1:-100000}"
runs="${2:-3}"
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }
# Qt's note that it makes a runtime folder of its own is no figure.
XDG_RUNTIME_DIR="$(mktemp -d)"
export XDG_RUNTIME_DIR
xvfb="" display=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT
chmod 700 "$XDG_RUNTIME_DIR"

for n in $(seq 411 440); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do
    kill -0 "$xvfb" 2>/dev/null || break
    if [ -e "/tmp/.X11-unix/X$n" ] && grep -qx " *$xvfb" "/tmp/.X$n-lock" 2>/dev/null; then
      display=$n
      break
    fi
    sleep 0.1
  done
  [ -n "$display" ] && break
  # Another server took the number at the same moment: this one ended or is ended, the next tried.
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
done
[ -n "$display" ] || { echo "no free display number from 411 to 440" >&2; exit 1; }

# "platform NAME ... run SECONDS s ..." -> SECONDS
seconds() { awk '{ for (i = 1; i < NF; i++) if ($i == "run") print $(i + 1) }' <<<"$1"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
offscreen_times="" screen_times=""
for _ in $(seq "$runs"); do
  line="$(QT_QPA_PLATFORM=offscreen "$bench" "$records")"
  echo "$line"
  offscreen_times+="$(seconds "$line")"$'\n'
  line="$(QT_QPA_PLATFORM=xcb DISPLAY=":$display" "$bench" "$records")"
  echo "$line"
  screen_times+="$(seconds "$line")"$'\n'
done
a="$(printf '%s' "$screen_times" | median)"
b="$(printf '%s' "$offscreen_times" | median)"
awk -v a="$a" -v b="$b" -v n="$runs" \
  'BEGIN { printf "display / offscreen: %.3f (medians of %d runs: %s s / %s s)\n", a / b, n, a, b }'
