// vynreader: reads one foreign file for the program that started it with a link at a fixed descriptor
// and ends. Every format's reader runs here, in this process, under the limits the request names.
#include "document/AiChildReader.h"
#include "kernel/exchange/HwGuardedChild.h"
#include "kernel/exchange/HwTranslatorChildReaders.h"
#include "platform/ChildProcess.h"

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main() {
    if (!platform::HasParentLink()) {
        std::fprintf(stderr, "vynreader is started by vyn and cannot run on its own.\n");
        return 2;
    }
#if defined(__SANITIZE_ADDRESS__)
    // The process ends as soon as it has replied or a reader has faulted (OpenCASCADE's handler then
    // exits): what it holds at that moment is not a leak.
    __lsan_disable();
#endif
    HwSetReadInChild(false);
    HwRegisterTranslatorChildReaders();
    RegisterAiChildReader();
    HwServeReadRequest();
}
