// A test that runs far longer than any should is taken to hang: the watchdog writes the stacks of every
// thread of the test process and of the processes it started (the web engine's, the compute worker's) to
// the error output, then aborts, so that the log shows where it stood. Every test program links it and
// starts it before its tests run.
#pragma once

namespace testwatch {

// Starts watching the tests of this process (once; later calls do nothing). The limit is
// VYN_TEST_HANG_SECONDS seconds per test, 300 unless set.
void StartHangWatchdog();

} // namespace testwatch
