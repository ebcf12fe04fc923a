#!/usr/bin/env bash
# Lost output is said: a trace, routines' trace or marks file whose writes fail (the file size
# limit, a pipe whose reader is gone, a full device) is named on the standard error stream, the
# exit status is 1, and a regular file that cannot grow ends with the line that says it was cut.
# A complete trace ends with its closing line "end".
# Usage: panel_lost_output.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"

# "Get Data and MARK" on a small export: about 1 MB of trace and 9 kB of marks.
case_dir="$3/tests/golden/get_data_and_mark"
printf 'click Command2\nclose\n' >mark.txt

# fresh_home: the case's program folder and drive folder, as a run leaves them unused.
fresh_home() {
  rm -rf "$WORK/home" "$WORK/drive_c"
  cp -r "$case_dir/home" "$WORK/home"
  cp -r "$case_dir/drive_c" "$WORK/drive_c"
  find "$WORK/drive_c" -name .keep -delete
}

# The complete run: each trace closed by its line, the marks whole.
fresh_home
run 0 --home "$WORK/home" --drive-c "$WORK/drive_c" --trace trace.txt --trace-routines routines.txt \
  --marks marks.txt --commands mark.txt
quiet
[ "$(tail -n 1 trace.txt)" = end ] && pass || fail "the trace has no closing line"
[ "$(tail -n 1 routines.txt)" = end ] && pass || fail "the routines' trace has no closing line"
cmp -s marks.txt "$case_dir/expected/marks.txt" && pass || fail "marks differ from the golden case"

# Each output file on each kind of sink that refuses more: the file size limit (SIGXFSZ ignored,
# so a write fails with EFBIG and the file stays at the limit), a named pipe whose reader closed
# right after the open (SIGPIPE ignored: EPIPE), and /dev/full (ENOSPC; its open succeeds).
for option in --trace --trace-routines --marks; do
  case "$option" in
    --trace) what="the trace" ;;
    --trace-routines) what="the routines' trace" ;;
    --marks) what="the marks file" ;;
  esac
  for sink in limit pipe full; do
    fresh_home
    rm -f out.bin fifo
    case "$sink" in
      limit)
        path="$WORK/out.bin" reason="File too large"
        (trap '' PIPE XFSZ && ulimit -f 2 && exec "$PANEL" --home "$WORK/home" \
          --drive-c "$WORK/drive_c" "$option" "$path" --commands mark.txt) >out.txt 2>err.txt
        status=$?
        ;;
      pipe)
        path="$WORK/fifo" reason="Broken pipe"
        mkfifo "$path"
        # A pipe with no reader is refused at the start: this shell holds it open until the
        # panel has opened its end, then closes it. The pipe is filled first, so that the panel's
        # first write waits for that close whatever the two take (a short run could otherwise
        # write all it has while the reader is still there).
        exec 3<>"$path"
        dd if=/dev/zero of="$path" oflag=nonblock bs=4096 2>/dev/null
        (trap '' PIPE XFSZ && exec "$PANEL" --home "$WORK/home" --drive-c "$WORK/drive_c" \
          "$option" "$path" --commands mark.txt) >out.txt 2>err.txt 3<&- &
        pid=$!
        opened=0
        for _ in $(seq 6000); do
          # Opened for writing only (O_WRONLY): a look at the name (an O_PATH descriptor, as the
          # link check takes) is not the open that needs the reader, and neither is this shell's
          # read-write descriptor 3, which the forked child holds until its redirections close it.
          for fd in $(find /proc/"$pid"/fd -maxdepth 1 -lname "$path" -printf '%f\n' 2>/dev/null); do
            flags=$(awk '/^flags:/ { print $2 }' /proc/"$pid"/fdinfo/"$fd" 2>/dev/null)
            [ -n "$flags" ] && [ $((0$flags & 3)) -eq 1 ] && opened=1
          done
          [ "$opened" -eq 1 ] && break
          kill -0 "$pid" 2>/dev/null || break
          sleep 0.01
        done
        exec 3<&-
        [ "$opened" -eq 1 ] || fail "$option: the fifo was not opened"
        wait "$pid"
        status=$?
        ;;
      full)
        path=/dev/full reason="No space left on device"
        (trap '' PIPE XFSZ && exec "$PANEL" --home "$WORK/home" --drive-c "$WORK/drive_c" \
          "$option" "$path" --commands mark.txt) >out.txt 2>err.txt
        status=$?
        ;;
    esac
    label="$option on $sink"
    [ "$status" -eq 1 ] && pass || fail "$label: exit $status ($(cat err.txt))"
    has err.txt "girdlemark: $what $path is cut: write failed: $reason; nothing more is written to it"
    [ "$(grep -c 'is cut' err.txt)" -eq 1 ] && pass || fail "$label: said more than once"
    # The run went on to its end: the position was saved at the close.
    cmp -s "$WORK/home/last.txt" "$case_dir/expected/last.txt" && pass ||
      fail "$label: last.txt $(cat "$WORK/home/last.txt")"
    if [ "$sink" = limit ]; then
      [ "$(tail -n 1 "$path")" = "cut: write failed: $reason" ] && pass ||
        fail "$label: last line [$(tail -n 1 "$path")]"
      [ "$(wc -c <"$path")" -le 2048 ] && pass || fail "$label: beyond the limit"
      # Whole lines up to the cut line, each a line of the complete run.
      [ "$(tail -c 1 "$path" | od -An -c | tr -d ' ')" = '\n' ] && pass || fail "$label: cut mid-line"
      whole="$([ "$option" = --marks ] && echo marks.txt || echo trace.txt)"
      [ "$option" = --trace-routines ] && whole=routines.txt
      head -n -1 "$path" | cmp -s - <(head -n "$(($(wc -l <"$path") - 1))" "$whole") && pass ||
        fail "$label: the lines before the cut are not the run's"
    fi
  done
done

finish
