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
  fonts-dejavu-core         # a sans serif face for the panel's text
  "$@"
)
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
