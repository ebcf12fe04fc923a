#!/usr/bin/env bash
# The demo launcher girdlemark-demo, installed beside the panel: with no display it says how to
# run it and starts nothing; offscreen it copies the demo settings once and runs a script on them.
# Usage: demo_launcher.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
SRC="$3"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"

# The installed layout: bin/girdlemark-demo beside bin/girdlemark, the settings in share/.
mkdir -p prefix/bin prefix/share/girdlemark
cp "$SRC/packaging/girdlemark-demo" prefix/bin/
ln -s "$PANEL" prefix/bin/girdlemark
cp -R "$SRC/demo" prefix/share/girdlemark/demo
export XDG_DATA_HOME="$WORK/data"
demo() { prefix/bin/girdlemark-demo "$@" >out.txt 2>err.txt; }

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM sh -c 'prefix/bin/girdlemark-demo --commands x' \
  >out.txt 2>err.txt
status=$?
[ "$status" -eq 1 ] && pass || fail "girdlemark-demo with no display exited $status"
has err.txt "girdlemark-demo: no display: neither DISPLAY nor WAYLAND_DISPLAY is set"
has err.txt "xvfb-run -a girdlemark-demo"
has err.txt "QT_QPA_PLATFORM=offscreen girdlemark-demo --commands $WORK/data/girdlemark/demo-commands.txt"
absent "$WORK/data" # nothing made, not even the data folder

# The command it suggests runs the demo's own script: the settings are copied at the first start
# and the stone is marked.
QT_QPA_PLATFORM=offscreen demo --commands "$WORK/data/girdlemark/demo-commands.txt"
status=$?
[ "$status" -eq 0 ] && pass || fail "the demo's script exited $status: $(cat err.txt)"
has err.txt "girdlemark-demo: demo settings copied to $WORK/data/girdlemark"
has snapshot.txt "control Label7"
# The demo's journal: its Get Data and MARK row names the stone (the export's Stone_name, as it
# has no Stone_id), the export and its checksum.
journal="$WORK/data/girdlemark/journal.csv"
awk -F, '$9 == "get_data_and_mark" { f = ($10 == "completed" && $12 == "ZintarJarvo" &&
  $13 ~ /^\/.*plane1.osf$/ && length($14) == 64 && $25 == 161) } END { exit !f }' "$journal" &&
  pass || fail "the demo's row: $(cat "$journal")"
# A second start keeps the operator's settings and copies nothing.
echo "changed" >>"$WORK/data/girdlemark/para.txt"
printf 'close\n' >close.txt
QT_QPA_PLATFORM=offscreen demo --commands close.txt
lacks err.txt "copied"
has "$WORK/data/girdlemark/para.txt" "changed"

finish
