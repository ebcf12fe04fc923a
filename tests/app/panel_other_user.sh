#!/usr/bin/env bash
# Another user of the computer cannot turn the panel, running as root, against the station or the
# computer: a link planted where a lock file, an output file or last.txt goes is not followed
# (the file it leads to keeps its bytes and its mode), a lock file or status block of that user's
# is not taken, the port locks and the status block lie where that user can make no name, and a
# position that last.txt does not give is not marked from until a homing.
# Runs as root with a throw-away user made here and removed at the end; skipped (77) where one
# cannot be made.   Usage: panel_other_user.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
SOURCE="$3"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: needs root, to make a second user and to run the panel as root beside it"
  exit 77
fi
for tool in useradd userdel setpriv; do
  command -v "$tool" >/dev/null || {
    echo "skipped: $tool is not installed"
    exit 77
  }
done
# A name of this run's own: engineers' suites may run side by side on one machine. useradd
# waits for nobody: a locked /etc/passwd is tried again.
other="gmother$$"
made=0
for _ in $(seq 20); do
  if useradd -M -N -s /usr/sbin/nologin "$other" 2>useradd-err.txt; then
    made=1
    break
  fi
  sleep 0.5
done
if [ "$made" -eq 0 ]; then
  echo "skipped: no second user could be made: $(cat useradd-err.txt)"
  exit 77
fi
planted=()
cleanup() {
  rm -f "${planted[@]}"
  userdel "$other" 2>/dev/null
  remove_work
}
trap cleanup EXIT
other_uid="$(id -u "$other")"
as_other() { setpriv --reuid="$other" --regid="$(id -g "$other")" --clear-groups -- "$@"; }

# The other user may come into the scratch folder, and write the folder "open" (a station folder
# shared on the shop floor); "secret" is root's alone.
chmod 711 "$WORK"
mkdir "$WORK/open"
chmod 777 "$WORK/open"
home="$WORK/open/home"
make_home "$home"
chmod 777 "$home"
printf 'topsecret 1\r\n' >"$WORK/secret"
chmod 600 "$WORK/secret"
printf 'close\n' >close.txt
printf 'snapshot snap.txt\nclose\n' >snap.txt.cmd
# secret_untouched LABEL: the root-only file kept its bytes and its mode.
secret_untouched() {
  [ "$(cat "$WORK/secret")" = "$(printf 'topsecret 1\r\n')" ] && pass || fail "$1: the secret file was written"
  [ "$(stat -c %a "$WORK/secret")" = 600 ] && pass || fail "$1: the secret file is now $(stat -c %a "$WORK/secret")"
}
# plant NAME: a link of the other user's at NAME to the secret file.
plant() {
  as_other ln -s "$WORK/secret" "$1" || fail "the other user could not plant $1"
  planted+=("$1")
}
fresh() {
  rm -rf "$home"
  make_home "$home"
  chmod 777 "$home"
}

# --- the lock files ---------------------------------------------------------------------------
# A link in place of girdlemark.lock: not followed, the file it leads to not made wider.
plant "$home/girdlemark.lock"
run 3 --home "$home" --commands close.txt
has err.txt "girdlemark: cannot lock the program folder $home ($home/girdlemark.lock): the lock file is a symbolic link: not followed"
secret_untouched "girdlemark.lock"
# The other user's own lock file: not taken (whoever holds a lock on it).
fresh
as_other touch "$home/girdlemark.lock"
run 3 --home "$home" --commands close.txt
has err.txt "the lock file belongs to user $other_uid"
# A lock the panel makes is its user's alone: no other user can open it to hold the station.
fresh
"$PANEL" --home "$home" >bg-out.txt 2>bg-err.txt &
held=$!
for _ in $(seq 3000); do
  [ -e "$home/girdlemark.lock" ] && break
  kill -0 "$held" 2>/dev/null || break
  sleep 0.01
done
[ "$(stat -c %a "$home/girdlemark.lock" 2>/dev/null)" = 600 ] && pass ||
  fail "girdlemark.lock is $(stat -c %a "$home/girdlemark.lock" 2>&1)"
as_other sh -c "exec 3<'$home/girdlemark.lock'" 2>/dev/null && fail "the other user opened the lock file" || pass
kill -TERM "$held"
wait "$held" 2>/dev/null
# What holds a lock is named a girdlemark only when it is one.
if command -v python3 >/dev/null; then
  fresh
  mkfifo held.fifo
  rm -f held.ready
  # Locks the file, says so, and holds it until its input ends.
  python3 -c '
import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)
fcntl.lockf(fd, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
sys.stdin.read()' "$home/girdlemark.lock" held.ready <held.fifo &
  holder=$!
  exec 4>held.fifo
  for _ in $(seq 3000); do
    [ -e held.ready ] && break
    sleep 0.01
  done
  run 3 --home "$home" --commands close.txt
  has err.txt "girdlemark: the program folder $home is locked by process $holder, which is not a girdlemark"
  lacks err.txt "another girdlemark"
  exec 4>&-
  wait "$holder"
fi

# A port lock planted where today's panels of every user look for it (/run/lock): the panel's
# port locks lie in its own runtime folder, and the link leads nowhere.
head -c 4096 /dev/zero >io-space.bin
if [ -d /run/lock ] && [ -w /run/lock ]; then
  fresh
  plant "/run/lock/girdlemark-ioport-file-$(stat -c '%d.%i' io-space.bin)-888.lock"
  run 0 --home "$home" --ports "dev-port:$WORK/io-space.bin" --commands close.txt
  secret_untouched "the port lock"
fi

# --- the status block -------------------------------------------------------------------------
# A block the other user made in the folder every user writes is not the panel's: the panel
# publishes in its own runtime folder, owner only, and says nothing of the planted one.
fresh
shm_name="/dev/shm/girdlemark-$(stat -c '%d-%i' "$home")"
as_other sh -c "head -c 400000 /dev/zero >'$shm_name'" && planted+=("$shm_name")
"$PANEL" --home "$home" >bg-out.txt 2>bg-err.txt &
panel=$!
block="$(status_block "$home")"
for _ in $(seq 3000); do
  [ -e "$block" ] && break
  kill -0 "$panel" 2>/dev/null || break
  sleep 0.01
done
[ "$(stat -c '%U %a %F' "$block" 2>&1)" = "root 600 regular file" ] && pass ||
  fail "the block: $(stat -c '%U %a %F' "$block" 2>&1)"
kill -TERM "$panel"
wait "$panel" 2>/dev/null
lacks bg-err.txt "no status block"
absent "$block" # removed by the close

# --- the output files -------------------------------------------------------------------------
# --trace and --marks naming another user's link: refused before anything is written there.
for option in --trace --marks; do
  fresh
  rm -f "$WORK/open/out.txt"
  plant "$WORK/open/out.txt"
  timeout -k 5 60 "$PANEL" --home "$home" "$option" "$WORK/open/out.txt" --commands close.txt \
    >out.txt 2>err.txt
  status=$?
  [ "$status" -ne 0 ] && [ "$status" -ne 124 ] && pass || fail "$option: exit $status"
  has err.txt "$WORK/open/out.txt (symbolic link not followed: it belongs to user $other_uid)"
  secret_untouched "$option"
done
# A script's snapshot to another user's link: not written, said, the exit status 1.
fresh
plant "$WORK/open/snap.txt"
printf 'snapshot %s\nclose\n' "$WORK/open/snap.txt" >snap-link.cmd
run 1 --home "$home" --commands snap-link.cmd
has err.txt "symbolic link not followed: it belongs to user $other_uid"
secret_untouched "snapshot"
# A named pipe with no reader: refused at once, the start not held up.
fresh
mkfifo "$WORK/open/trace.fifo"
timeout -k 5 60 "$PANEL" --home "$home" --trace "$WORK/open/trace.fifo" --commands close.txt \
  >out.txt 2>err.txt
status=$?
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] && pass || fail "the trace on a pipe with no reader: exit $status"
has err.txt "$WORK/open/trace.fifo (a named pipe with no reader)"

# last.txt a link of the other user's: not read, nothing of what it leads to said, and the
# position unknown.
fresh
plant "$home/last.txt"
timeout -k 5 60 "$PANEL" --home "$home" --commands snap.txt.cmd >out.txt 2>err.txt
lacks err.txt "topsecret"
lacks snap.txt "topsecret"
has err.txt "girdlemark: last.txt is not read (symbolic link not followed: it belongs to user $other_uid): position unknown"
secret_untouched "last.txt"

# --- a position last.txt does not give --------------------------------------------------------
# Empty or damaged: MARK, rotate-and-mark and Frame are refused, nothing moves, until a homing.
case_dir="$SOURCE/tests/golden/mark_five_records"
printf 'click Command6\nkey 8\nclick FrameButton\nsnapshot snap.txt\nclick Command3\nclick Command6\nsnapshot after.txt\nclose\n' >mark.cmd
for content in empty damaged; do
  rm -rf "$WORK/mark"
  mkdir -p "$WORK/mark"
  cp -r "$case_dir/home" "$WORK/mark/home"
  cp -r "$case_dir/drive_c" "$WORK/mark/drive_c"
  if [ "$content" = empty ]; then : >"$WORK/mark/home/last.txt"; else printf 'x\r\n' >"$WORK/mark/home/last.txt"; fi
  rm -f snap.txt after.txt
  timeout -k 5 120 "$PANEL" --home "$WORK/mark/home" --drive-c "$WORK/mark/drive_c" \
    --marks marks.txt --commands mark.cmd >out.txt 2>err.txt
  has snap.txt 'text="Position unknown (last.txt gave none): Home the machine first"'
  has after.txt 'text="Marking OVER"'
  # Nothing marked before the homing: every mark belongs to the run after it.
  [ "$(wc -l <marks.txt)" -eq "$(wc -l <"$case_dir/expected/marks.txt")" ] && pass ||
    fail "$content last.txt: $(wc -l <marks.txt) marks, the run alone makes $(wc -l <"$case_dir/expected/marks.txt")"
done

finish
