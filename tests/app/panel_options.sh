#!/usr/bin/env bash
# girdlemark's command line: help, version, refused options and refused command scripts, all
# before anything is started or written.
# Usage: panel_options.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"

run 0 --help
has out.txt "Usage: girdlemark [OPTION]..."
for option in --home --drive-c --ports --switch-card-port --trace --trace-routines \
  --laser-interlock --sim-height-switch --sim-focus-switch --sim-laser-active --sim-base --marks \
  --commands --segment-rounding --height-travel --focus-travel --pass-time --realtime; do
  has out.txt "$option"
done
has out.txt "--ports sim|ppdev:/dev/parportN|ppdev:auto|dev-port[:PATH]"
has out.txt "see girdlemark(1)."
# Short: the usage, a line an option, nothing wider than a terminal.
wide="$(awk 'length($0) > 80' out.txt)"
[ -z "$wide" ] && pass || fail "--help lines wider than 80: $wide"
cp out.txt help.txt
run 0 -h
cmp -s out.txt help.txt && pass || fail "-h does not print the --help text"
run 0 --version
has out.txt "girdlemark 0.1.0"

# Options that cannot be used: status 2, the option named, nothing written.
make_home "$WORK/home"
while IFS='|' read -r message args; do
  # shellcheck disable=SC2086
  run 2 --home "$WORK/home" --trace "$WORK/trace.txt" $args
  has err.txt "$message"
  has err.txt "Try 'girdlemark --help'."
done <<'CASES'
unknown option '--frobnicate'|--frobnicate
unknown option 'extra'|extra
--ports needs sim, ppdev:DEVICE, ppdev:auto or dev-port[:PATH], not 'usb'|--ports usb
--ports needs sim, ppdev:DEVICE, ppdev:auto or dev-port[:PATH], not 'ppdev:'|--ports ppdev:
--sim-base needs a whole number, not '0x378'|--sim-base 0x378
--sim-base needs a port from 0 to 65535|--sim-base 70000
--sim-height-switch needs a whole number, not '1.5'|--sim-height-switch 1.5
--sim-focus-switch needs a value|--sim-focus-switch
--sim-laser-active needs high or low, not 'on'|--sim-laser-active on
the --sim-* and --marks options need --ports sim|--ports dev-port --sim-base 632
the --sim-* and --marks options need --ports sim|--ports ppdev:/dev/parport0 --marks m.txt
the --sim-* and --marks options need --ports sim|--ports ppdev:auto --marks m.txt
--switch-card-port needs --ports dev-port|--switch-card-port 800
--help takes no value|--help=yes
--segment-rounding needs carried or per-segment, not 'round'|--segment-rounding round
--height-travel needs a distance in millimetres above 0, not '0'|--height-travel 0
--focus-travel needs a distance in millimetres above 0, not '5mm'|--focus-travel 5mm
--realtime takes no value|--realtime=yes
--pass-time needs a number of nanoseconds above 0 (at most 1000000000) or raw, not 'fast'|--pass-time fast
--pass-time needs a number of nanoseconds above 0 (at most 1000000000) or raw, not '0'|--pass-time 0
--pass-time needs a number of nanoseconds above 0 (at most 1000000000) or raw, not '1e3'|--pass-time=1e3
--pass-time needs a value|--pass-time
CASES
absent "$WORK/trace.txt"
absent "$WORK/home/last.txt"

# Command scripts are read and checked before anything runs: status 2, the line named.
while IFS='|' read -r message script; do
  printf '%b' "$script" >"$WORK/bad.txt"
  run 2 --home "$WORK/home" --trace "$WORK/trace.txt" --commands "$WORK/bad.txt"
  has err.txt "$message"
done <<'CASES'
bad.txt: line 2: unknown command 'press'|key +\npress Command1\n
bad.txt: line 3: unknown control 'Label99'|# comment\n\nclick Label99\n
bad.txt: line 1: @yield must follow a command|@yield 5 key Esc\n
bad.txt: line 2: unknown key 'Escape'|click Command3\n@yield 5 key Escape\n
CASES
run 2 --home "$WORK/home" --commands "$WORK/no-such-script.txt"
has err.txt "cannot read the commands file $WORK/no-such-script.txt"
absent "$WORK/trace.txt"
absent "$WORK/home/last.txt"

# No display to open: one plain line naming DISPLAY and the way without one, status 1 (not
# Qt's abort), nothing written. Either no display is named at all, or the one named refuses.
printf 'close\n' >close.txt
free=""  # a display no X server serves
for n in $(seq 500 540); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then free=$n; break; fi
done
while IFS='|' read -r message display; do
  message="${message//@/$free}" display="${display//@/$free}"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${display:+DISPLAY=$display} \
    "$PANEL" --home "$WORK/home" --trace "$WORK/trace.txt" --commands close.txt >out.txt 2>err.txt
  status=$?
  [ "$status" -eq 1 ] && pass || fail "no display ($display) exited $status: $(cat err.txt)"
  has err.txt "girdlemark: no display to open the panel on: $message; start it in a desktop session, or without a window as QT_QPA_PLATFORM=offscreen girdlemark --commands FILE"
  [ "$(wc -l <err.txt)" -eq 1 ] && pass || fail "no display ($display): more than one line: $(cat err.txt)"
done <<'CASES'
DISPLAY and WAYLAND_DISPLAY are not set|
the display DISPLAY=:@ cannot be opened|:@
CASES
absent "$WORK/trace.txt"
absent "$WORK/home/last.txt"

finish
