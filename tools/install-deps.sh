#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need. Safe to run twice.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
packages=(
  cmake g++ make ninja-build pkg-config clang-format git ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev
  libglib2.0-dev zlib1g-dev libdeflate-dev libminizip-dev libboost-dev libpugixml-dev
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
  libocct-data-exchange-dev libocct-visualization-dev libtbb-dev
  libwebkit2gtk-4.1-dev libgtk-3-dev
  libegl-dev libgl-dev libgles-dev libgl1-mesa-dri libegl-mesa0
  libfreetype-dev libfontconfig-dev libpng-dev fonts-dejavu-core fonts-urw-base35 libspnav-dev
  xvfb xauth libxtst-dev openbox gdb
  clang-14 libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
