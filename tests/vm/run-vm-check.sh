#!/usr/bin/env bash
# The real driver: girdlemark in a QEMU guest on Debian's own kernel, driving QEMU's emulated
# parallel ports through the kernel's ppdev driver and through /dev/port, and every access QEMU
# records at those ports compared with girdlemark's --trace.
#
#   run-vm-check.sh --build DIR [--work DIR]
#
# DIR is a build folder of girdlemark (app/girdlemark, tests/vm/port-record-compare,
# tests/vm/flip_control_bit.so). Exit status 0 when every run agrees, 1 when one does not, 77
# (CTest's skip) when QEMU, busybox-static or Debian's kernel package cannot be had here, with the
# reason; with GIRDLEMARK_VM_REQUIRED=1 (CI) that is a failure instead.
#
# The machine: QEMU's pc under software emulation (no KVM, no root), the register block at 0x378
# (888, the demo's pci.dll) and a second port at 0x300 whose status register is port 769 (0x301)
# and whose data register, which reads back the last byte written, stands for the switch card
# (768, written 0 first: both switches closed). QEMU records every access of its 'parallel'
# regions with the absolute port (trace events memory_region_ops_*). The guest (tests/vm/
# guest-init.sh) runs girdlemark's runs between marker writes to port 891 (0x37b, unused by the
# station), and hands its traces out through a virtio disk (a serial port would be recorded by the
# same trace events, byte by byte).
#
# The comparison rule (tests/vm/port_record.h, and tests/vm/README.md):
#  - data bytes, status reads and the writes to port 769 exact;
#  - control writes: bits 0-3 exact; bit 4 set by the kernel's parport driver on every control
#    write allowed (ppdev runs); bits 5-7 exact;
#  - the driver's own accesses allowed only before girdlemark's first access and after its last;
#  - the guest's write sequence equal to that of the same script on the simulated station on the
#    host, run there with the demo's own delays (the guest's are shortened: only delays differ, so
#    the port writes must not).
# A run with a planted fault (control bit 0 flipped on its way to the kernel) must fail.
set -uo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
build=""
work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    *) echo "run-vm-check.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$build" ] || { echo "run-vm-check.sh: --build DIR is needed" >&2; exit 2; }
build="$(cd "$build" && pwd)"
work="${work:-$build/vm}"
cache="${GIRDLEMARK_VM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/girdlemark-vm}"
panel="$build/app/girdlemark"
compare="$build/tests/vm/port-record-compare"
fault_library="$build/tests/vm/flip_control_bit.so"

skip() {
  echo "vm check skipped: $*"
  [ "${GIRDLEMARK_VM_REQUIRED:-0}" = 1 ] && { echo "(GIRDLEMARK_VM_REQUIRED=1: a failure)"; exit 1; }
  exit 77
}
fail() { echo "vm check FAILED: $*"; exit 1; }

# ---- what the check needs --------------------------------------------------------------------
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 is not installed (Debian: qemu-system-x86)"
busybox=/bin/busybox
[ -x "$busybox" ] && ! ldd "$busybox" >/dev/null 2>&1 ||
  skip "no statically linked /bin/busybox (Debian: busybox-static)"
for f in "$panel" "$compare" "$fault_library"; do
  [ -e "$f" ] || skip "$f is not built"
done
if ldd "$panel" | grep -q libasan; then
  skip "$panel is a sanitizer build (the check runs the plain build)"
fi
plugin_dir="$(qtpaths6 --plugin-dir 2>/dev/null || qmake6 -query QT_INSTALL_PLUGINS 2>/dev/null ||
  echo /usr/lib/x86_64-linux-gnu/qt6/plugins)"
offscreen="$plugin_dir/platforms/libqoffscreen.so"
[ -f "$offscreen" ] || skip "Qt's offscreen platform plugin is not at $offscreen"

# Debian's kernel: the package linux-image-amd64 depends on, unpacked from its .deb (not
# installed: only vmlinuz and the parallel-port and virtio modules are taken).
mkdir -p "$cache"
kernel_package="$(apt-cache depends linux-image-amd64 2>/dev/null |
  awk '/Depends: linux-image-[0-9]/ {print $2; exit}')"
if [ -z "$kernel_package" ]; then
  kernel_package="$(ls "$cache"/linux-image-*.deb 2>/dev/null | tail -n 1 | xargs -r basename |
    sed 's/_.*//')"
fi
[ -n "$kernel_package" ] || skip "apt knows no linux-image-amd64 (run apt-get update)"
deb="$(ls "$cache/${kernel_package}"_*.deb 2>/dev/null | tail -n 1)"
if [ -z "$deb" ]; then
  (cd "$cache" && apt-get download "$kernel_package" >/dev/null 2>&1) ||
    skip "Debian's kernel package $kernel_package cannot be downloaded"
  deb="$(ls "$cache/${kernel_package}"_*.deb | tail -n 1)"
fi
kernel_dir="$cache/${kernel_package}"
if [ ! -f "$kernel_dir/vmlinuz" ]; then
  rm -rf "$kernel_dir" && mkdir -p "$kernel_dir/unpacked"
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$kernel_dir/unpacked" --wildcards ./boot/vmlinuz-* \
    './lib/modules/*/kernel/drivers/parport/parport.ko' \
    './lib/modules/*/kernel/drivers/parport/parport_pc.ko' \
    './lib/modules/*/kernel/drivers/char/ppdev.ko' './lib/modules/*/kernel/drivers/virtio/*.ko' \
    './lib/modules/*/kernel/drivers/block/virtio_blk.ko' || fail "cannot unpack $deb"
  mkdir -p "$kernel_dir/modules"
  find "$kernel_dir/unpacked/lib/modules" -name '*.ko' -exec cp {} "$kernel_dir/modules/" \;
  cp "$kernel_dir"/unpacked/boot/vmlinuz-* "$kernel_dir/vmlinuz"
  rm -rf "$kernel_dir/unpacked"
fi
echo "vm: kernel $kernel_package ($(basename "$deb"), $(du -h "$deb" | cut -f1) package)"

# ---- the runs --------------------------------------------------------------------------------
# NUMBER NAME SCRIPT MODE OPTIONS: MODE "block" has the demo's pci.dll (888), "mode0" none.
# Lines "numbering IO IRQ" reload the driver with the ports numbered that way.
runs_table=(
  "numbering 0x378,0x300 7,none"
  "1 ppdev-block full block --ports ppdev:/dev/parport0 --realtime"
  "2 devport-block full block --ports dev-port:/dev/port"
  "3 devport-mode0 mode0 mode0 --ports dev-port:/dev/port --switch-card-port 768"
  "4 planted-fault short block --ports ppdev:/dev/parport0"
  "5 ppdev-auto short block --ports ppdev:auto"
  "numbering 0x300,0x378 none,7"
  "6 ppdev-swapped short block --ports ppdev:/dev/parport0"
  "7 ppdev-auto-swapped short block --ports ppdev:auto"
  "numbering 0x378,0x300 7,none"
  "8 kill-while-marking mark block --ports ppdev:/dev/parport0"
)
marker_port=891

# The same scripts on the simulated station on the host: the demo's own settings (delays and all)
# for the comparison, and the guest's shortened ones for the kill run's trace size.
rm -rf "$work" && mkdir -p "$work/host" "$work/root"
host_run() {  # NAME SCRIPT MODE PARA OPTIONS...
  local name=$1 script=$2 mode=$3 para=$4
  shift 4
  local dir="$work/host/$name"
  mkdir -p "$dir"
  cp -r "$src/demo/." "$dir/"
  cp "$para" "$dir/para.txt"
  [ "$mode" = mode0 ] && rm -f "$dir/drive_c/windows/pci.dll"
  (cd "$dir" && XDG_RUNTIME_DIR="$dir" QT_QPA_PLATFORM=offscreen "$panel" --home "$dir" \
    --drive-c "$dir/drive_c" --ports sim --pass-time raw --trace "$dir/trace.txt" \
    --commands "$src/tests/vm/scripts/$script.txt" "$@" >"$dir/stdout.txt" 2>"$dir/stderr.txt")
  echo $? >"$dir/status"
}
# Only the delay counts (items 1 to 5 of para.txt: dwell, mark delay, rotation, height, focus).
short_para="$work/para-short.txt"
awk 'NR <= 5 { sub(/^ *[-0-9.]+/, "0") } { print }' "$src/demo/para.txt" >"$short_para"
never_closed=(--sim-height-switch -100000000 --sim-focus-switch 100000000)
always_closed=(--sim-height-switch 100000000 --sim-focus-switch -100000000)
host_run full full block "$src/demo/para.txt" "${never_closed[@]}" &
host_run mode0 mode0 mode0 "$src/demo/para.txt" "${always_closed[@]}" &
host_run short short block "$src/demo/para.txt" &
host_run mark-short mark block "$short_para" &
wait

# The kill run's trace size: the byte at which the laser is first latched on, plus the trace's
# 64 KiB buffer and some room, so that the panel is surely firing when it is killed.
laser_on_at="$(awk '
  $1 == "out" && $2 == 888 { data = $3 }
  $1 == "out" && $2 == 890 { if (control % 4 >= 2 && $3 % 4 < 2 && int(data / 64) % 2 == 1) {
      print offset; exit } control = $3 }
  { offset += length($0) + 1 }' "$work/host/mark-short/trace.txt")"
trace_size="$(stat -c %s "$work/host/mark-short/trace.txt")"
[ -n "$laser_on_at" ] || fail "the host's marking run never latched the laser on"
kill_size=$((laser_on_at + 65536 + 16384))
[ $((kill_size + 131072)) -lt "$trace_size" ] || fail "the marking run is too short to be killed while firing"

# ---- the guest's file system -----------------------------------------------------------------
root="$work/root"
mkdir -p "$root"/{bin,proc,sys,dev,tmp,etc,vm/modules,vm/scripts}
cp "$busybox" "$root/bin/busybox"
cp "$src/tests/vm/guest-init.sh" "$root/init" && chmod +x "$root/init"
cp "$kernel_dir"/modules/*.ko "$root/vm/modules/"
cp "$panel" "$root/vm/girdlemark"
cp "$fault_library" "$root/vm/flip_control_bit.so"
cp "$src"/tests/vm/scripts/*.txt "$root/vm/scripts/"
mkdir -p "$root/vm/case/home"
cp -r "$src/demo/drive_c" "$root/vm/case/"
cp "$short_para" "$root/vm/case/home/para.txt"
cp "$src/demo/last.txt" "$root/vm/case/home/last.txt"
# The shared libraries of the panel and of Qt's offscreen platform, at their own paths.
copy_with_libraries() {
  local file
  for file in "$@"; do
    mkdir -p "$root$(dirname "$file")" && cp -L "$file" "$root$file"
    ldd "$file" | awk '/=> \// {print $3} /^\t\// {print $1}' | while read -r lib; do
      [ -e "$root$lib" ] || { mkdir -p "$root$(dirname "$lib")" && cp -L "$lib" "$root$lib"; }
    done
  done
}
copy_with_libraries "$panel" "$offscreen" "$fault_library"
rm -f "$root$panel"  # the panel itself lives at /vm/girdlemark
# Fonts, for the panel's text even offscreen.
for d in /etc/fonts /usr/share/fonts/truetype/liberation /usr/share/fonts/truetype/liberation2 \
  /usr/share/fonts/truetype/dejavu; do
  [ -d "$d" ] && mkdir -p "$root$(dirname "$d")" && cp -rL "$d" "$root$d"
done
mkdir -p "$root/var/cache/fontconfig"

{
  echo "# Made by run-vm-check.sh from its table of runs."
  for line in "${runs_table[@]}"; do
    set -- $line
    if [ "$1" = numbering ]; then
      echo "numbering $2 $3"
      continue
    fi
    n=$1 name=$2 script=$3 mode=$4
    shift 4
    case "$name" in
      devport-mode0) echo "outb 768 0" ;;  # the switch card reads both switches closed
    esac
    case "$name" in
      planted-fault) echo "PRELOAD='env LD_PRELOAD=/vm/flip_control_bit.so' run $n $name $script $mode --pass-time raw $*; PRELOAD=" ;;
      kill-while-marking) echo "kill_run $n $name $script $mode $kill_size --pass-time raw $*" ;;
      *) echo "run $n $name $script $mode --pass-time raw $*" ;;
    esac
  done
} >"$root/vm/runs.sh"

(cd "$root" && find . | "$busybox" cpio -o -H newc 2>/dev/null | gzip -1 >"$work/initrd.cpio.gz")
echo "vm: initramfs $(du -h "$work/initrd.cpio.gz" | cut -f1) compressed"

# ---- the boot --------------------------------------------------------------------------------
truncate -s 256M "$work/results.img"
start=$(date +%s)
timeout 600 qemu-system-x86_64 -machine pc -accel tcg -m 1024 -display none -vga none \
  -monitor none -no-reboot -kernel "$kernel_dir/vmlinuz" -initrd "$work/initrd.cpio.gz" \
  -append 'console=ttyS0 panic=-1 quiet' -serial "file:$work/console.txt" \
  -parallel "file:$work/lpt0.bin" -chardev "file,id=lpt1,path=$work/lpt1.bin" \
  -device isa-parallel,chardev=lpt1,iobase=0x300,irq=5,index=1 \
  -drive "file=$work/results.img,format=raw,if=virtio" \
  -trace 'memory_region_ops_*' -D "$work/qemu-trace.log" </dev/null
qemu_status=$?
echo "vm: boot to power-off $(($(date +%s) - start)) s (QEMU exit status $qemu_status)"
grep '^vm: ' "$work/console.txt" | sed 's/\r$//'
mkdir -p "$work/guest"
size="$(head -c 16 "$work/results.img" | tr -dc 0-9)"
[ -n "$size" ] && [ "$size" -gt 0 ] || fail "the guest sent no results (console: $work/console.txt)"
size=$((10#$size))
dd if="$work/results.img" bs=1M iflag=skip_bytes,count_bytes skip=16 count="$size" 2>/dev/null |
  tar -xz -C "$work/guest" ||
  fail "the guest's results cannot be unpacked"

# ---- the comparison --------------------------------------------------------------------------
failures=0
check() {  # NAME: what to say; the rest: the comparison
  local name=$1
  shift
  echo "== $name"
  if "$compare" --qemu "$work/qemu-trace.log" --marker-port "$marker_port" "$@" \
    >"$work/guest/$name.compare.txt"; then
    cat "$work/guest/$name.compare.txt"
  else
    cat "$work/guest/$name.compare.txt"
    echo "FAIL $name"
    failures=$((failures + 1))
  fi
}
say_status() {  # NAME EXPECTED
  local got
  got="$(cat "$work/guest/$1/status" 2>/dev/null)"
  if [ "$got" != "$2" ]; then
    echo "FAIL $1: exit status ${got:-none}, expected $2; its stderr:"
    sed 's/^/  /' "$work/guest/$1/stderr.txt" 2>/dev/null
    failures=$((failures + 1))
  fi
}
for name in ppdev-block devport-block devport-mode0 ppdev-auto ppdev-auto-swapped; do
  say_status "$name" 0
done
check ppdev-block --run 1 --trace "$work/guest/ppdev-block/trace.txt" \
  --host-trace "$work/host/full/trace.txt" --control-port 890 --ppdev
echo "   --realtime in the guest said:"
grep -- '--realtime' "$work/guest/ppdev-block/stderr.txt" | sed 's/^/     /'
check devport-block --run 2 --trace "$work/guest/devport-block/trace.txt" \
  --host-trace "$work/host/full/trace.txt" --control-port 890
check devport-mode0 --run 3 --trace "$work/guest/devport-mode0/trace.txt" \
  --host-trace "$work/host/mode0/trace.txt" --switch-card-port 768
if grep -q 'Homing Done' "$work/guest/devport-mode0/snapshot.txt"; then
  echo "   port mode 0: Home ended in \"Homing Done\" with the switch card reading closed"
else
  echo "FAIL devport-mode0: Home did not end in \"Homing Done\""
  failures=$((failures + 1))
fi
check ppdev-auto --run 5 --trace "$work/guest/ppdev-auto/trace.txt" \
  --host-trace "$work/host/short/trace.txt" --control-port 890 --ppdev
check ppdev-auto-swapped --run 7 --trace "$work/guest/ppdev-auto-swapped/trace.txt" \
  --host-trace "$work/host/short/trace.txt" --control-port 890 --ppdev

# The planted fault must be caught: its comparison fails.
echo "== planted-fault (control bit 0 flipped on its way to the kernel: must fail)"
if "$compare" --qemu "$work/qemu-trace.log" --marker-port "$marker_port" --run 4 \
  --trace "$work/guest/planted-fault/trace.txt" --control-port 890 --ppdev \
  >"$work/guest/planted-fault.compare.txt"; then
  cat "$work/guest/planted-fault.compare.txt"
  echo "FAIL planted-fault: the check did not see the flipped bit"
  failures=$((failures + 1))
else
  grep -E '^(FAIL|ok)' "$work/guest/planted-fault.compare.txt" | sed 's/^/   caught: /'
fi

# The swapped numbering: /dev/parport0 is the port at 0x300; girdlemark must refuse it before
# anything reaches either port (not even the driver's claim).
echo "== ppdev-swapped (/dev/parport0 is the port at 0x300: must be refused, no port touched)"
swapped_record="$("$compare" --qemu "$work/qemu-trace.log" --marker-port "$marker_port" --run 6 \
  --final-output 888 2>/dev/null | grep '^  port ')"
if [ "$(cat "$work/guest/ppdev-swapped/status")" = 0 ] || [ -n "$swapped_record" ] ||
  grep -qE '^(out|outw|outpor|inpb) ' "$work/guest/ppdev-swapped/trace.txt"; then
  echo "FAIL ppdev-swapped: girdlemark drove or claimed /dev/parport0 although its base is not pci.dll's"
  echo "$swapped_record"
  failures=$((failures + 1))
else
  sed 's/^/   refused: /' "$work/guest/ppdev-swapped/stderr.txt"
  echo "   QEMU's record of the run: no access to either port"
fi

# kill -9 while the laser fires: what reaches the port after the panel's last write.
echo "== kill-while-marking (kill -9 with the laser on)"
"$compare" --qemu "$work/qemu-trace.log" --marker-port "$marker_port" --run 8 --final-output 888 \
  --require-laser-off | sed 's/^/   /'
[ "${PIPESTATUS[0]}" = 0 ] || failures=$((failures + 1))
sed 's/^/   the guard said: /' "$work/guest/kill-while-marking/stderr.txt"
read -r killed guarded <"$work/guest/kill-while-marking/killed-at"
echo "   kill -9 to the guard's word in the guest: $(awk -v a="$killed" -v b="$guarded" \
  'BEGIN { printf "%.0f", (b - a) * 1000 }') ms (uptime in 10 ms steps, under emulation: an upper bound)"
if ! grep -q '^guard ' "$work/guest/kill-while-marking/trace.txt"; then
  echo "FAIL kill-while-marking: the trace has no guard line"
  failures=$((failures + 1))
fi

# What the kernel's parport driver wrote while it loaded, before girdlemark ran, and which latch of
# a station wired to each port those writes clock.
echo "== the driver's own writes at load (parport_pc probing both ports)"
"$compare" --qemu "$work/qemu-trace.log" --marker-port "$marker_port" --driver-load 888 |
  grep -v 'port 769 takes' | sed 's/^/   /'
"$compare" --qemu "$work/qemu-trace.log" --marker-port "$marker_port" --driver-load 768 |
  grep -v '^the driver' | grep -v '(0x37' | sed 's/^/   /'

echo "vm: whole check $(($(date +%s) - start)) s from boot; results in $work"
if [ "$failures" -gt 0 ]; then
  echo "vm check FAILED: $failures run(s) disagree"
  exit 1
fi
echo "vm check passed"
