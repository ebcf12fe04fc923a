#!/usr/bin/env bash
# Installs what is needed, builds girdlemark and starts the panel on the simulated station with
# the demo settings, in a working folder outside the source tree (default ~/girdlemark-demo).
# With no display it runs the panel offscreen on a short script and prints what the panel showed.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
"$src/scripts/install-deps.sh"
export BUILD_DIR="${BUILD_DIR:-$src/build}"
"$src/scripts/build.sh" -DGIRDLEMARK_BENCH=OFF
work="${GIRDLEMARK_DEMO_DIR:-$HOME/girdlemark-demo}"
mkdir -p "$work"
cp -r "$src/demo/." "$work/"
cd "$work"  # the demo script's files are named relative to the working folder
panel=("$BUILD_DIR/app/girdlemark" --home "$work" --drive-c "$work/drive_c" --ports sim
       --marks "$work/marks.txt")
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting the panel and the console on the simulated station; settings in $work"
  exec "${panel[@]}" --console
fi
echo "No display: running the panel offscreen on $work/demo-commands.txt"
rm -f "$work/snapshot.txt"
QT_QPA_PLATFORM=offscreen "${panel[@]}" --commands "$work/demo-commands.txt"
echo "What the panel showed after homing and after \"Get Data and MARK\":"
grep -E '^control (Label[1-37]|Label18) ' "$work/snapshot.txt" || true
echo "Marked steps recorded: $(wc -l < "$work/marks.txt" 2>/dev/null || echo 0) (in $work/marks.txt)"
echo "To see the window: run this again where a display is set (DISPLAY), or under Xvfb:"
echo "  Xvfb :99 & DISPLAY=:99 $0"
