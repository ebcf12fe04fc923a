#!/bin/busybox sh
# The guest's /init: loads the parallel-port driver, runs girdlemark's runs of /vm/runs.sh, each
# between two marker writes to port 891 (0x37b, a register the station does not use, so that the
# host finds each run in QEMU's record), writes the results to the virtio disk and powers off.
# Nothing here is part of girdlemark; it is the check's own machine.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
mkdir -p /out /tmp/runtime
chmod 700 /tmp/runtime
export XDG_RUNTIME_DIR=/tmp/runtime QT_QPA_PLATFORM=offscreen HOME=/tmp
export FONTCONFIG_FILE=/etc/fonts/fonts.conf
insmod /vm/modules/parport.ko
insmod /vm/modules/ppdev.ko
for m in virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci virtio_blk; do
  insmod /vm/modules/$m.ko
done

say() { echo "vm: $*"; echo "$*" >>/out/log.txt; }
now() { cut -d' ' -f1 /proc/uptime; }
# One byte to an I/O port, through /dev/port.
outb() { printf "\\$(printf %03o "$2")" | dd of=/dev/port bs=1 seek="$1" conv=notrunc 2>/dev/null; }
marker() { outb 891 "$1"; }

# The kernel's numbering of the two ports: "0x378,0x300 7,none" makes the register block parport0.
# The port at 0x300 gets no interrupt: QEMU's tables make IRQ 5 level-triggered, and its storm
# slowed every write to 24 ms.
numbering() {
  rmmod parport_pc 2>/dev/null
  insmod /vm/modules/parport_pc.ko io="$1" irq="$2"
  for p in /proc/sys/dev/parport/parport*; do
    say "numbering $1: $(basename "$p") base $(cut -f1 "$p/base-addr")"
  done
}

# A fresh copy of the demo station for run NAME; "mode0" takes its port file away.
station() {
  rm -rf "/tmp/$1"
  cp -r /vm/case "/tmp/$1"
  [ "$2" = mode0 ] && rm -f "/tmp/$1/drive_c/windows/pci.dll"
  mkdir -p "/out/$1"
}

collect() {
  cp "/tmp/$1/home/last.txt" "/out/$1/last.txt" 2>/dev/null
  cp "/tmp/$1/snapshot.txt" "/out/$1/snapshot.txt" 2>/dev/null
}

# run NUMBER NAME SCRIPT MODE OPTION...: girdlemark on the demo station, script to its end.
run() {
  n=$1 name=$2 script=$3 mode=$4
  shift 4
  station "$name" "$mode"
  cd "/tmp/$name" || return
  marker "$n"
  start=$(now)
  $PRELOAD /vm/girdlemark --home "/tmp/$name/home" --drive-c "/tmp/$name/drive_c" \
    --trace "/out/$name/trace.txt" --commands "/vm/scripts/$script.txt" "$@" \
    >"/out/$name/stdout.txt" 2>"/out/$name/stderr.txt"
  echo $? >"/out/$name/status"
  end=$(now)
  marker $((n + 128))
  echo "$start $end" >"/out/$name/uptime"
  collect "$name"
  say "run $n $name: exit $(cat "/out/$name/status"), $start s to $end s of uptime"
  cd /
}

# kill_run NUMBER NAME SCRIPT MODE SIZE OPTION...: the same, but the panel is killed with
# SIGKILL once its trace has grown to SIZE bytes (past the laser's first on latch, with the
# trace's buffer counted); what reaches the port afterwards is in QEMU's record up to the end
# marker, written after a pause that leaves a guard the time to act.
kill_run() {
  n=$1 name=$2 script=$3 mode=$4 size=$5
  shift 5
  station "$name" "$mode"
  cd "/tmp/$name" || return
  marker "$n"
  /vm/girdlemark --home "/tmp/$name/home" --drive-c "/tmp/$name/drive_c" \
    --trace "/out/$name/trace.txt" --commands "/vm/scripts/$script.txt" "$@" \
    >"/out/$name/stdout.txt" 2>"/out/$name/stderr.txt" &
  pid=$!
  while [ "$(stat -c %s "/out/$name/trace.txt" 2>/dev/null || echo 0)" -lt "$size" ]; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  killed=$(now)
  kill -9 "$pid"
  # The guard says what it did once its latch is made: the time to that line bounds the time
  # from the kill to the laser off at the port (the uptime counts in 10 ms; emulated, so slow).
  tries=0
  until grep -q 'guard:' "/out/$name/stderr.txt" 2>/dev/null || [ $tries -ge 500 ]; do
    tries=$((tries + 1))
  done
  guarded=$(now)
  wait "$pid"
  echo $? >"/out/$name/status"
  sleep 1
  marker $((n + 128))
  echo "$killed $guarded" >"/out/$name/killed-at"
  collect "$name"
  say "run $n $name: killed at $killed s of uptime, the guard's word at $guarded s, trace at $(stat -c %s "/out/$name/trace.txt") bytes"
  cd /
}

say "kernel $(uname -r), $(grep -c ^processor /proc/cpuinfo) processor(s)"
. /vm/runs.sh

# The results leave on the virtio disk as one gzip'd tar after its length in 16 digits (a serial
# port would put every byte into QEMU's record of port accesses).
tar -C /out -cf - . | gzip -1 >/tmp/results.tar.gz
say "results: $(stat -c %s /tmp/results.tar.gz) bytes"
{ printf '%016d' "$(stat -c %s /tmp/results.tar.gz)"; cat /tmp/results.tar.gz; } >/dev/vda
sync
poweroff -f
