#!/usr/bin/env bash
# The panel on a real X server (Xvfb) with the demo settings: a screenshot kept under the build
# folder (artifacts/panel-screenshot.png), and the controls' real geometry checked against the
# designed layout (twips at the screen's logical resolution) and for overlaps; then the widest
# numbers and long status captions checked against their labels in the faces installed here.
# Usage: panel_screenshot.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
SOURCE="$3"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"
ARTIFACTS="$(cd "$(dirname "$PANEL")/.." && pwd)/artifacts"
mkdir -p "$ARTIFACTS"

start_xvfb 91 120

cp -r "$SOURCE/demo/." "$WORK/home/" 2>/dev/null || { mkdir -p "$WORK/home"; cp -r "$SOURCE/demo/." "$WORK/home/"; }
cat >shot.txt <<SCRIPT
grab $ARTIFACTS/panel-screenshot.png
geometry $WORK/geometry.txt
snapshot $WORK/snapshot.txt
SCRIPT
DISPLAY=":$display" QT_QPA_PLATFORM=xcb run 0 --home "$WORK/home" --drive-c "$WORK/home/drive_c" \
  --commands shot.txt
[ -s "$ARTIFACTS/panel-screenshot.png" ] && pass || fail "no screenshot"

# The designed layout: name, container, left, top, width, height in twips (frames' children
# relative to the frame). Hidden controls are listed to check that they are not shown.
cat >design.txt <<'TABLE'
Frame2 - 0 120 4215 2295
Command1 Frame2 600 360 3015 615
Command3 Frame2 2160 1080 1455 615
Command7 Frame2 600 1200 1455 495
Label5 Frame2 120 1920 615 255
Label4 Frame2 1680 1920 735 255
Label31 Frame2 3000 1920 495 255
Frame1 - 0 2640 4215 1095
Label1 Frame1 240 360 975 375
Label2 Frame1 1560 360 1215 495
Label3 Frame1 2880 360 1215 375
Command6 - 4320 1800 1695 615
Command2 - 4320 2520 1695 735
Text4 - 240 3960 1215 375
Label18 - 1800 3960 1695 375
Label7 - 120 4440 5895 615
Label11 - 4320 0 1815 255
Label9 - 4320 360 1815 255
Label8 - 4320 720 1815 255
Label12 - 4320 1080 1815 255
Label10 - 4320 1440 1815 255
TABLE
hidden="Text1 Text2 Text3 Command4 Command5 Label6"

report=$(awk -v hidden="$hidden" '
  FNR == NR { left[$1] = $3; top[$1] = $4; w[$1] = $5; h[$1] = $6; parent[$1] = $2; n[++count] = $1; next }
  $1 == "dpi" { dx = $2; dy = $3; next }
  $1 == "client" { cw = $2; ch = $3; next }
  $1 == "geometry" { vis[$2] = substr($3, 9); gx[$2] = $4; gy[$2] = $5; gw[$2] = $6; gh[$2] = $7 }
  function px(t, d) { return int(t * d / 1440 + 0.5) }
  function off(a, b) { d = a - b; return d > 1 || d < -1 }
  END {
    if (off(cw, px(6210, dx)) || off(ch, px(5175, dy)))
      print "client area " cw "x" ch " is not 6210 x 5175 twips at " dx " dpi"
    for (i = 1; i <= count; i++) {
      c = n[i]; p = parent[c]
      x = px(left[c], dx) + (p == "-" ? 0 : px(left[p], dx))
      y = px(top[c], dy) + (p == "-" ? 0 : px(top[p], dy))
      if (vis[c] != "1") print c " is not visible"
      if (off(gx[c], x) || off(gy[c], y) || off(gw[c], px(w[c], dx)) || off(gh[c], px(h[c], dy)))
        print c " stands at " gx[c] "," gy[c] " " gw[c] "x" gh[c] ", designed " x "," y " " px(w[c], dx) "x" px(h[c], dy)
    }
    split(hidden, hid, " ")
    for (k in hid) if (vis[hid[k]] == "1") print hid[k] " is visible"
    # No two visible controls overlap, except a frame and what it holds.
    for (i = 1; i <= count; i++) for (j = i + 1; j <= count; j++) {
      a = n[i]; b = n[j]
      if (parent[a] == b || parent[b] == a) continue
      if (gx[a] < gx[b] + gw[b] && gx[b] < gx[a] + gw[a] && gy[a] < gy[b] + gh[b] && gy[b] < gy[a] + gh[a])
        print a " overlaps " b
    }
  }' design.txt "$WORK/geometry.txt")
if [ -z "$report" ]; then pass; else fail "layout: $report"; fi
has "$WORK/snapshot.txt" 'control Label7 visible=1 enabled=1 text="Motor Parked"'

# The widest numbers and long status captions in the real window on this X server, in the faces
# installed here: the panel's text-fit tests put each value in its label, fail where one does
# not fit, and save the window with them shown (artifacts/panel-widest-*.png,
# artifacts/panel-status-line.png). Which face each kind of text got is said either way.
fit_tests="$(cd "$(dirname "$PANEL")/.." && pwd)/tests/test_panel"
if [ -x "$fit_tests" ]; then
  DISPLAY=":$display" QT_QPA_PLATFORM=xcb GIRDLEMARK_ARTIFACTS="$ARTIFACTS" \
    "$fit_tests" --gtest_filter='PanelTextFitTest.*' >fit.txt 2>&1
  fit_status=$?
  grep '^faces:' fit.txt || echo "faces: not reported"
  if [ "$fit_status" -eq 0 ] && grep -q '^\[  PASSED  \] 2 tests' fit.txt; then
    pass
  else
    fail "the widest values do not all fit: $(grep -E 'Failure|actual|panel_text_fit_test' fit.txt | head -40)"
  fi
  for shot in panel-widest-1.png panel-widest-2.png panel-status-line.png; do
    [ -s "$ARTIFACTS/$shot" ] && pass || fail "no $shot"
  done
else
  fail "the panel's text-fit tests are not built: $fit_tests"
fi
finish
