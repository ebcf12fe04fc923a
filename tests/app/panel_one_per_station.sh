#!/usr/bin/env bash
# One panel per station: a second panel on the same program folder, or on the same port of the
# I/O space, is refused at start (exit status 3) naming the folder or port and the first panel's
# process, before it writes any port or truncates any file; the lock goes with the process, so
# after a kill -9 of the first a new panel starts.
# Usage: panel_one_per_station.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"

make_home "$WORK/one"
make_home "$WORK/two"
printf 'close\n' >close.txt
head -c 4096 /dev/zero >io-space.bin

# hold ARGS...: a first panel in the background, serving until it is killed; its id in $first.
# Its trace is opened once its locks are taken.
hold() {
  rm -f first-trace.txt
  "$PANEL" --trace first-trace.txt "$@" >first-out.txt 2>first-err.txt &
  first=$!
  for _ in $(seq 3000); do
    [ -e first-trace.txt ] && return
    kill -0 "$first" 2>/dev/null || break
    sleep 0.01
  done
  fail "the first panel did not start: $(cat first-err.txt)"
}
end_first() {
  kill -s KILL "$first"
  wait "$first" 2>/dev/null
}

# The folder: a second panel there is refused; one on another folder of the simulated station
# starts, since each simulated station lives in its own process.
hold --home "$WORK/one" --drive-c "$WORK/one/drive_c"
run 3 --home "$WORK/one" --drive-c "$WORK/one/drive_c" --trace second-trace.txt \
  --commands close.txt
has err.txt "girdlemark: the program folder $WORK/one is in use by another girdlemark (process $first); one panel per station"
absent second-trace.txt
run 0 --home "$WORK/two" --drive-c "$WORK/two/drive_c" --commands close.txt
end_first
run 0 --home "$WORK/one" --drive-c "$WORK/one/drive_c" --commands close.txt
absent "$WORK/one/girdlemark.lock" # removed by the clean close

# A port of the I/O space, from two folders: the register block the port file names, and port
# 769 where there is no port file. The refused panel leaves the I/O space as the first left it.
for mode in block 769; do
  if [ "$mode" = 769 ]; then
    rm -f "$WORK/one/drive_c/windows/pci.dll" "$WORK/two/drive_c/windows/pci.dll"
    port="port 769"
  else
    port="the register block at port 888"
  fi
  hold --home "$WORK/one" --drive-c "$WORK/one/drive_c" --ports "dev-port:$WORK/io-space.bin"
  # Once the first panel's start-up has written its ports: it is idle in its event loop.
  "$GM_PANEL_WAIT" "$WORK/one" "$first" idle && pass || fail "$mode: the first panel never idled"
  cp io-space.bin io-before.bin
  run 3 --home "$WORK/two" --drive-c "$WORK/two/drive_c" --ports "dev-port:$WORK/io-space.bin" \
    --commands close.txt
  has err.txt "girdlemark: $port of $WORK/io-space.bin is in use by another girdlemark (process $first)"
  cmp -s io-space.bin io-before.bin && pass || fail "$mode: the refused panel wrote a port"
  end_first
  run 0 --home "$WORK/two" --drive-c "$WORK/two/drive_c" --ports "dev-port:$WORK/io-space.bin" \
    --commands close.txt
done

# Register blocks that share a port are one station: a block at 887 (its control register at 889)
# meets the one at 888; one at 891, after 888's three registers, does not.
printf '888\r\n' >"$WORK/one/drive_c/windows/pci.dll"
hold --home "$WORK/one" --drive-c "$WORK/one/drive_c" --ports "dev-port:$WORK/io-space.bin"
for base in 887 891; do
  printf '%s\r\n' "$base" >"$WORK/two/drive_c/windows/pci.dll"
  if [ "$base" = 887 ]; then
    run 3 --home "$WORK/two" --drive-c "$WORK/two/drive_c" --ports "dev-port:$WORK/io-space.bin" \
      --commands close.txt
    has err.txt "girdlemark: the register block at port 887 of $WORK/io-space.bin is in use by another girdlemark (process $first)"
  else
    run 0 --home "$WORK/two" --drive-c "$WORK/two/drive_c" --ports "dev-port:$WORK/io-space.bin" \
      --commands close.txt
  fi
done
end_first

finish
