#!/usr/bin/env bash
# Builds the fuzz targets under fuzz/ with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each one. Fails when a target crashes, leaks or hangs.
#   VYN_FUZZ_MODE           explore (default): mutate from the seed corpus for a bounded time;
#                           replay: run every input of the seed corpus once (what CI does: the same
#                           inputs on every run, so a result never depends on luck). An input that once
#                           failed goes into the corpus so that replay keeps it fixed.
#   VYN_FUZZ_SECONDS        seconds per target (default 60)
#   VYN_FUZZ_TOTAL_SECONDS  a total budget shared evenly by the targets (overrides VYN_FUZZ_SECONDS)
#   VYN_FUZZ_TARGETS        names of the targets to run (default: every folder of fuzz/)
#   FUZZ_BUILD_DIR          build folder (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${FUZZ_BUILD_DIR:-build-fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs=${FUZZ_JOBS:-$(nproc)}

cc=clang-14 cxx=clang++-14
command -v "$cxx" >/dev/null || { cc=clang cxx=clang++; }
cc=$(command -v "$cc") cxx=$(command -v "$cxx")
# A build folder configured with another compiler starts afresh (CMake would drop VYN_FUZZ otherwise).
if [ -f "$build/CMakeCache.txt" ] && ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$cxx" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S . -B "$build" -G Ninja -DVYN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build" --target fuzzers -j"$jobs"

targets=()
if [ -n "${VYN_FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$VYN_FUZZ_TARGETS"
else
  for dir in fuzz/*/; do
    [ -f "$dir/CMakeLists.txt" ] && targets+=("$(basename "$dir")")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets"; exit 0; }

mode=${VYN_FUZZ_MODE:-explore}
case "$mode" in explore | replay) ;; *) echo "fuzz: unknown mode $mode"; exit 2 ;; esac
seconds=${VYN_FUZZ_SECONDS:-60}
if [ -n "${VYN_FUZZ_TOTAL_SECONDS:-}" ]; then
  seconds=$((VYN_FUZZ_TOTAL_SECONDS / ${#targets[@]}))
  [ "$seconds" -ge 1 ] || seconds=1
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for name in "${targets[@]}"; do
  exe="$build/bin/fuzz_$name"
  if [ ! -x "$exe" ]; then
    echo "fuzz: $name: no program $exe"
    failed+=("$name")
    continue
  fi
  # The seeds stay untouched; new inputs go to a scratch corpus, findings to artifacts/<name>/.
  work="$build/fuzz-work/$name"
  artifacts="$build/fuzz-artifacts/$name/"
  rm -rf "$work"
  mkdir -p "$work" "$artifacts"
  log="$build/fuzz-work/$name.log"
  if [ "$mode" = replay ]; then
    echo "fuzz: $name replaying $(find "fuzz/$name/corpus" -type f | wc -l) inputs"
    run=("$exe" -runs=1 -timeout=60 -rss_limit_mb=2048 -artifact_prefix="$artifacts")
    mapfile -t inputs < <(find "fuzz/$name/corpus" -type f | sort)
    run+=("${inputs[@]}")
  else
    echo "fuzz: $name for ${seconds}s"
    run=("$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix="$artifacts" "$work" "fuzz/$name/corpus")
  fi
  if "${run[@]}" >"$log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|Done )' "$log" || true
  else
    echo "fuzz: $name FAILED; findings in $artifacts"
    tail -n 60 "$log"
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets passed"
