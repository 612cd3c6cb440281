#!/usr/bin/env bash
# Builds the kernel, geometry, document and file suites with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own and runs each suite in shards side by side;
# then the platform suite (threads, events, the event loop, shared memory) under ThreadSanitizer.
# Fails when a test fails or a sanitizer reports (leaks of the libraries below us that are theirs to keep
# are listed in tools/sanitizers/). -O1 with line tables only: four times quicker to build than -O2 -g.
#   ASAN_BUILD_DIR   build folder (default build-asan)
#   VYN_SANITIZE_SUITES  the suites (default: test_kernel test_geometry test_document test_files)
#   TSAN_BUILD_DIR   build folder of the ThreadSanitizer suite (default build-tsan)
# Web-page tests need a display: tools/test.sh runs this under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${ASAN_BUILD_DIR:-build-asan}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
read -r -a suites <<<"${VYN_SANITIZE_SUITES:-test_kernel test_geometry test_document test_files}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYN_SANITIZE=address \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
cmake --build "$build" -j"$(nproc)" --target "${suites[@]}"

# OpenCASCADE is built without frame pointers: only the slow unwinder sees past its allocator to the
# frames the leak suppressions name.
export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0
export LSAN_OPTIONS=suppressions=$root/tools/sanitizers/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=suppressions=$root/tools/sanitizers/ubsan.supp:print_stacktrace=1:halt_on_error=1
shards=$(nproc)
logs="$build/sanitizer-logs"
rm -rf "$logs" && mkdir -p "$logs"
failed=()
for suite in "${suites[@]}"; do
  start=$(date +%s)
  pids=()
  for ((i = 0; i < shards; i++)); do
    (cd "$build/bin" && GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
      "./$suite" --gtest_brief=1 >"$logs/$suite.$i.log" 2>&1) &
    pids+=($!)
  done
  for ((i = 0; i < shards; i++)); do
    if ! wait "${pids[$i]}"; then
      failed+=("$suite shard $i")
      echo "---- $suite, shard $i of $shards, failed under the sanitizers:"
      tail -n 200 "$logs/$suite.$i.log"
    fi
  done
  echo "$suite under the sanitizers: $(($(date +%s) - start)) s"
done

tsan_build=${TSAN_BUILD_DIR:-build-tsan}
case "$tsan_build" in /*) ;; *) tsan_build="$root/$tsan_build" ;; esac
cmake -S . -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYN_SANITIZE=thread \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
cmake --build "$tsan_build" -j"$(nproc)" --target test_platform
if ! (cd "$tsan_build/bin" &&
  TSAN_OPTIONS=suppressions=$root/tools/sanitizers/tsan.supp:halt_on_error=1 \
    ./test_platform --gtest_brief=1 >"$logs/tsan.test_platform.log" 2>&1); then
  failed+=("test_platform under ThreadSanitizer")
  tail -n 200 "$logs/tsan.test_platform.log"
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "Sanitizer suite failed: ${failed[*]} (logs in $logs)"
  exit 1
fi
echo "Sanitizer suite passed: ${suites[*]}; test_platform under ThreadSanitizer"
