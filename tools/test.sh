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
# Sanitizer suite: the kernel, geometry, document and file suites built with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own. Off unless VYN_SANITIZE_SUITE=1: its build and
# run time against CI's budget is not measured yet.
if [ "${VYN_SANITIZE_SUITE:-0}" = "1" ]; then
  asan_build=${ASAN_BUILD_DIR:-build-asan}
  cmake -S . -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYN_SANITIZE=address
  cmake --build "$asan_build" -j"$(nproc)" --target test_kernel test_geometry test_document test_files
  for suite in test_kernel test_geometry test_document test_files; do
    (cd "$asan_build/bin" &&
      ASAN_OPTIONS=detect_leaks=1 \
      LSAN_OPTIONS=suppressions=$root/tools/sanitizers/lsan.supp:print_suppressions=0 \
      UBSAN_OPTIONS=suppressions=$root/tools/sanitizers/ubsan.supp:print_stacktrace=1:halt_on_error=1 \
      "./$suite" --gtest_brief=1)
  done
fi
# Fuzz targets replay their corpora (tools/fuzz.sh tells the knobs; VYN_FUZZ_MODE=explore mutates for a
# bounded time instead); VYN_SKIP_FUZZ=1 leaves them out.
if [ "${VYN_SKIP_FUZZ:-0}" != "1" ]; then
  VYN_FUZZ_MODE=${VYN_FUZZ_MODE:-replay} bash tools/fuzz.sh
fi
