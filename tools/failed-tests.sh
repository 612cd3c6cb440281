#!/usr/bin/env bash
# Prints what each test of ctest's last run that failed said: each assertion that failed (with the lines
# after it) and how the test ended, or the end of its output when nothing reads as a failure (a test
# that hung), from the run's log, at most 60 lines a test.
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
    function flush() {
      if (!inside) return
      # Nothing that reads as a failure (a test that hung or crashed): the end of what it wrote.
      if (!shown) for (i = (n > 20 ? n - 19 : 1); i <= n; i++) print kept[i]
      inside = 0
    }
    $0 ~ /^[0-9]+\/[0-9]+ Testing: / { flush(); sub(/^[0-9]+\/[0-9]+ Testing: /, ""); inside = ($0 == name); n = shown = left = out = 0; next }
    inside && !out { if ($0 == "Output:") out = 1; next }
    inside && out == 1 && /^-+$/ { out = 2; next }
    inside && /^<end of output>/ { flush(); next }
    inside { kept[++n] = $0 }
    inside && /: Failure$/ { left = 8 }
    inside && (left > 0 || /FAILED  \]|window manager|terminate|Segmentation|Abort|[Ee]xception/) { print; left--; shown = 1 }
    END { flush() }
' "$log" | head -n 60
done
