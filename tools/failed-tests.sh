#!/usr/bin/env bash
# Prints what each run of a test in ctest's last run that failed said, also a run that passed when ctest
# ran the test again: each assertion that failed (with the lines after it) and how the test ended, or the
# end of its output when nothing reads as a failure (a test that crashed), at most 60 lines a run; for a
# run the hang watchdog stopped, the main thread's stack of each of its processes, at most 200 lines.
# Prints nothing when every run passed.
# Usage: tools/failed-tests.sh [the build's Testing/Temporary folder]
set -uo pipefail
dir=${1:-build/Testing/Temporary}
log="$dir/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  # One run of a test in the log: "k/n Testing: name", its output between "Output:" with the rule under it
  # and "<end of output>", then "Test Passed." or "Test Failed.".
  function summarize(   i, shown, hung, mainThread, left, count, limit, out) {
    count = 0
    for (i = 1; i <= n; i++) {
      line = kept[i]
      if (line ~ /^==== /) { out[++count] = line; shown = 1; if (line ~ / is taken to hang/) hung = 1; continue }
      if (line ~ /^Thread 1 \(/) mainThread = 1
      if (mainThread) { out[++count] = line; if (line == "") mainThread = 0; continue }
      if (line ~ /: Failure$/) left = 8
      if (left > 0 || line ~ /FAILED  \]|window manager|terminate|Segmentation|Abort|[Ee]xception/) {
        out[++count] = line; left--; shown = 1
      }
    }
    # Nothing that reads as a failure: the end of what it wrote.
    if (!shown) for (i = (n > 20 ? n - 19 : 1); i <= n; i++) out[++count] = kept[i]
    limit = hung ? 200 : 60
    text = ""
    for (i = 1; i <= count && i <= limit; i++) text = text out[i] "\n"
    return text
  }
  /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); n = out = 0; next }
  name != "" && !out { if ($0 == "Output:") out = 1; next }
  name != "" && out == 1 && /^-+$/ { out = 2; next }
  name != "" && out == 2 && /^<end of output>/ { out = 3; next }
  name != "" && out == 2 { kept[++n] = $0; next }
  name != "" && out == 3 && /^Test Passed\.$/ { final[name] = "passed"; name = ""; next }
  name != "" && out == 3 && /^Test Failed\.$/ {
    if (!(name in final)) order[++names] = name
    final[name] = "failed"
    said[name] = said[name] summarize()
    ++runs[name]
    name = ""
    next
  }
  END {
    for (k = 1; k <= names; k++) {
      t = order[k]
      if (k == 1) print "==== what the failed tests said"
      print "---- " t (final[t] == "passed" ? " (failed " runs[t] " time(s), then passed when run again)" : "")
      printf "%s", said[t]
    }
  }
' "$log"
