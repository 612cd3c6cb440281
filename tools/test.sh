#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash tools/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release}
cmake --build "$build" -j"$(nproc)"
cd "$build"
# Web-page tests need a display; the rest ignore it.
xvfb-run -a -s "-screen 0 1024x768x24" ctest --output-on-failure -j"$(nproc)"
cd "$root"
# Fuzz targets, a bounded time each (tools/fuzz.sh tells the knobs); VYN_SKIP_FUZZ=1 leaves them out.
if [ "${VYN_SKIP_FUZZ:-0}" != "1" ]; then
  bash tools/fuzz.sh
fi
