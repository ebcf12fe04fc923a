# Shared by the panel_*.sh tests (sourced, not run): a scratch program folder, a runner that keeps
# the exit status, stdout and stderr, and checks that count what passed and failed.
# Needs PANEL (the girdlemark executable) set by the sourcing script.
WORK="$(mktemp -d /tmp/girdlemark-panel-XXXXXX)"
# The scratch folder goes, and with it the status blocks and port locks that panels killed in it
# left behind: they lie in the runtime folder the tests give the panels (files/runtime_folder.h),
# inside it, so that no test leaves any in /run/girdlemark and parallel runs never meet there.
remove_work() {
  rm -rf "$WORK"
}
trap remove_work EXIT
cd "$WORK" || exit 1
export XDG_RUNTIME_DIR="$WORK/runtime"
export GIRDLEMARK_RUNTIME_DIR="$XDG_RUNTIME_DIR"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# status_block DIR: where the status block of the program folder DIR lies.
status_block() { echo "$GIRDLEMARK_RUNTIME_DIR/girdlemark-$(stat -c '%d-%i' "$1").status"; }
passed=0
failed=0

pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }

# make_home DIR [MANUAL]: a program folder with a para.txt of 16 value/label pairs (manual
# control 1 unless told) and the port file of a register block at 888 in DIR/drive_c.
make_home() {
  local home="$1" manual="${2:-1}"
  mkdir -p "$home/drive_c/windows" "$home/drive_c/tesk3d"
  printf '%s\r\n' "0 Laser dwell" "0 Mark delay" "0 Rotation delay" "0 Height delay" \
    "0 Focus delay" "-2500 Height home value" "1800 Focus home value" \
    "2 Height steps per micron" "0.5 Focus steps per micron" "0 Rotation invert" \
    "0 Height invert" "0 Focus invert" "0 Rotation offset" "100 Max point gap" \
    "0 Laser inverted" "$manual Manual control" >"$home/para.txt"
  printf '888\r\n' >"$home/drive_c/windows/pci.dll"
}

# run EXPECTED_STATUS ARGS...: runs the panel, keeps stdout in out.txt and stderr in err.txt.
run() {
  local want="$1"
  shift
  "$PANEL" "$@" >out.txt 2>err.txt
  local got=$?
  if [ "$got" -eq "$want" ]; then pass; else fail "exit $got, wanted $want: $* ($(cat err.txt))"; fi
}
# has FILE TEXT: the file holds the line fragment TEXT.
has() {
  if grep -qF -- "$2" "$1" 2>/dev/null; then pass; else fail "$1 lacks [$2]: $(head -c 600 "$1" 2>&1)"; fi
}
# lacks FILE TEXT: FILE is there and does not hold TEXT (a missing file proves nothing).
lacks() {
  if [ ! -f "$1" ]; then
    fail "$1 is missing: nothing to look for [$2] in"
  elif grep -qF -- "$2" "$1"; then
    fail "$1 holds [$2]"
  else
    pass
  fi
}
# absent PATH: the folder PATH would be in is there, and PATH is not (a wrong folder proves
# nothing).
absent() {
  if [ ! -d "$(dirname "$1")" ]; then
    fail "$(dirname "$1") is missing: $1 cannot be shown absent there"
  elif [ -e "$1" ]; then
    fail "$1 exists"
  else
    pass
  fi
}
# quiet: stderr of the last run holds no message of the program's own.
quiet() {
  if grep -q '^girdlemark:' err.txt; then fail "unexpected messages: $(cat err.txt)"; else pass; fi
}

finish() {
  echo "passed $passed, failed $failed"
  [ "$failed" -eq 0 ]
}

# start_xvfb FIRST LAST [WxH]: a virtual X server of WxH (1280x1024 unless told) at 96 dpi on the
# first free display number from FIRST to LAST (tests that run side by side take ranges of their
# own); sets `display` and `xvfb`, and stops it on exit. Without Xvfb the test fails and ends here.
start_xvfb() {
  if ! command -v Xvfb >/dev/null; then
    fail "Xvfb is not installed (scripts/install-deps.sh installs it)"
    finish
    exit
  fi
  display=""
  local n
  for n in $(seq "$1" "$2"); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    # Another test may take the same free number at the same moment: the server that loses the
    # race ends at once, and the next number is tried.
    # -noreset: a server left by its last client resets, and a client connecting meanwhile (the
    # panel, while a probe such as xwininfo closes) is refused.
    Xvfb ":$n" -screen 0 "${3:-1280x1024}x24" -dpi 96 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb=$!
    local up=0
    for _ in $(seq 50); do
      kill -0 "$xvfb" 2>/dev/null || break
      if [ -e "/tmp/.X11-unix/X$n" ] && grep -qx " *$xvfb" "/tmp/.X$n-lock" 2>/dev/null; then
        up=1
        break
      fi
      sleep 0.1
    done
    if [ "$up" = 1 ]; then
      display=$n
      break
    fi
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  done
  trap 'kill $xvfb 2>/dev/null; remove_work' EXIT
}

# start_openbox: openbox on the display of start_xvfb; sets `wm`, stops it on exit, and returns
# once openbox manages the screen, that is once the root window names openbox's check window. A
# window mapped before that is adopted unfocused, and the focus stays on openbox's own window.
# Needs xprop. Fails after 30 s.
start_openbox() {
  DISPLAY=":$display" openbox >/dev/null 2>&1 &
  wm=$!
  trap 'kill $wm $xvfb 2>/dev/null; remove_work' EXIT
  for _ in $(seq 300); do
    DISPLAY=":$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
      return 0
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.1
  done
  fail "openbox did not take the screen of :$display"
  return 1
}

# regions FILE: the parts the console listed (its --regions file) lie within its window, each with
# room for a line of text, and none overlaps another.
regions() {
  local bad
  bad=$(awk '$1 == "window" { W = $2; H = $3; next }
    { n++; x[n] = $(NF - 3); y[n] = $(NF - 2); w[n] = $(NF - 1); h[n] = $NF
      name[n] = $1; for (i = 2; i <= NF - 4; i++) name[n] = name[n] " " $i
      if (x[n] < 0 || y[n] < 0 || x[n] + w[n] > W || y[n] + h[n] > H)
        print name[n] " lies outside the window"
      if (h[n] < 20) print name[n] " has no room (" h[n] " px)" }
    END {
      if (n < 8) print "only " n " parts listed"
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
        if (x[i] < x[j] + w[j] && x[j] < x[i] + w[i] && y[i] < y[j] + h[j] && y[j] < y[i] + h[i])
          print name[i] " overlaps " name[j] }' "$1" 2>&1)
  if [ -s "$1" ] && [ -z "$bad" ]; then pass; else fail "$1: ${bad:-no regions}"; fi
}
