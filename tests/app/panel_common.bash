# Shared by the panel_*.sh tests (sourced, not run): a scratch program folder, a runner that keeps
# the exit status, stdout and stderr, and checks that count what passed and failed.
# Needs PANEL (the girdlemark executable) set by the sourcing script.
WORK="$(mktemp -d /tmp/girdlemark-panel-XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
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
lacks() {
  if grep -qF -- "$2" "$1" 2>/dev/null; then fail "$1 holds [$2]"; else pass; fi
}
absent() {
  if [ -e "$1" ]; then fail "$1 exists"; else pass; fi
}
# quiet: stderr of the last run holds no message of the program's own.
quiet() {
  if grep -q '^girdlemark:' err.txt; then fail "unexpected messages: $(cat err.txt)"; else pass; fi
}

finish() {
  echo "passed $passed, failed $failed"
  [ "$failed" -eq 0 ]
}
