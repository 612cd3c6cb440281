#!/usr/bin/env bash
# Prints what each test of ctest's last run that failed said: each assertion that failed (with the lines
# after it) and how the test ended, from the run's log, at most 60 lines a test.
# Usage: tools/failed-tests.sh [the build's Testing/Temporary folder]
set -uo pipefail
dir=${1:-build/Testing/Temporary}
failed="$dir/LastTestsFailed.log"
log="$dir/LastTest.log"
[ -f "$failed" ] && [ -f "$log" ] || exit 0
echo "==== what the failed tests said"
# Lines of LastTestsFailed.log read "number:name".
cut -d: -f2- "$failed" | while IFS= read -r name; do
  [ -n "$name" ] || continue
  echo "---- $name"
  awk -v name="$name" '
    $0 ~ /^[0-9]+\/[0-9]+ Testing: / { sub(/^[0-9]+\/[0-9]+ Testing: /, ""); inside = ($0 == name); next }
    inside && /^<end of output>/ { inside = 0 }
    inside && /: Failure$/ { left = 8 }
    inside && (left > 0 || /FAILED  \]|window manager|terminate|Segmentation|Abort|[Ee]xception/) { print; left-- }
  ' "$log" | head -n 60
done
