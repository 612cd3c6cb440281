// vyncompute: runs command scripts and computes factory jobs for the main program, which starts it with
// a link at a fixed descriptor. It reads no command line and has no window.
#include "ComputeLinkLoop.h"

#include "core/CrashReport.h"
#include "core/Init.h"
#include "platform/ChildProcess.h"

#include <cstdio>

int main() {
    if (!platform::HasParentLink()) {
        std::fprintf(stderr, "vyncompute is started by vyn and cannot run on its own.\n");
        return 2;
    }
    VynInitCommandProcessor();
    core::InitCRT();
    core::InstallSilentExceptionHandler();
    return RunComputeProcess();
}
