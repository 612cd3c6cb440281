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
# A test still running after 5 minutes (the longest take under a minute) is taken to hang: its watchdog
# writes where every thread of it stood and stops it; ctest ends anything else still running after 15.
# A test that fails is run once more: a run that fails on a busy machine and then passes does not stop the
# suite, but what it said is still shown below.
status=0
xvfb-run -a -s "-screen 0 1024x768x24" ctest --output-on-failure --timeout 900 --repeat until-pass:2 \
  -j"$(nproc)" || status=$?
# What each failed run said, once more at the very end, where a short tail of the log shows it.
bash "$root/tools/failed-tests.sh" Testing/Temporary || true
if [ "$status" -ne 0 ]; then
  exit "$status"
fi
cd "$root"
# Sanitizer suite (tools/sanitize.sh): the kernel, geometry, document and file suites under
# AddressSanitizer and UndefinedBehaviorSanitizer. VYN_SANITIZE_SUITE=0 leaves it out.
if [ "${VYN_SANITIZE_SUITE:-1}" = "1" ]; then
  xvfb-run -a -s "-screen 0 1024x768x24" bash tools/sanitize.sh
fi
# Fuzz targets replay their corpora (tools/fuzz.sh tells the knobs; VYN_FUZZ_MODE=explore mutates for a
# bounded time instead); VYN_SKIP_FUZZ=1 leaves them out.
if [ "${VYN_SKIP_FUZZ:-0}" != "1" ]; then
  VYN_FUZZ_MODE=${VYN_FUZZ_MODE:-replay} bash tools/fuzz.sh
fi
