#!/usr/bin/env bash
# Installs what building, running and testing girdlemark needs, from Debian's packages, and any
# further packages named as arguments.
set -euo pipefail
packages=(
  cmake g++ make            # the build
  qt6-base-dev              # Qt 6 Widgets, the window toolkit
  libgtest-dev              # GoogleTest, run through CTest
  libbenchmark-dev          # Google Benchmark, for bench/
  xvfb xauth                # a virtual display for the screenshot test
  openbox xdotool           # a window manager and typed keys: the console leaves the focus alone
  x11-utils                 # xprop and xwininfo: the window manager's frames and readiness
  fonts-liberation          # the panel's faces: Liberation Sans and Liberation Sans Narrow
  fonts-dejavu-core         # the face of the path previews' text
  qemu-system-x86           # tests/vm: a PC under software emulation, for the real kernel driver
  busybox-static            # tests/vm: the guest's shell and tools
  mosquitto mosquitto-clients  # the shop's broker, and its clients for the shop tests
  libmosquitto-dev          # girdlemark-bridge and girdlemark-shop talk MQTT through it
  libsqlite3-dev            # girdlemark-shop keeps the shop's record in SQLite
  chromium                  # the shop test drives the page in it, headless
  "$@"
)
# Node.js and npm for the supervisor page's packages and its browser test: Debian's, unless a
# Node.js with its own npm is installed already (Debian's npm would conflict with it).
command -v npm >/dev/null || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
# Liberation Sans Narrow came with fonts-liberation up to Debian 12; later releases ship it alone.
if ! fc-list -q 'Liberation Sans Narrow' 2>/dev/null &&
  apt-cache show fonts-liberation-sans-narrow >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq fonts-liberation-sans-narrow
fi
# The supervisor page's packages (mqtt) and its test's browser driver (playwright-core, which
# uses Debian's chromium and never downloads a browser), as web/package-lock.json pins them.
src="$(cd "$(dirname "$0")/.." && pwd)"
if command -v npm >/dev/null; then
  (cd "$src/web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
