#include "core/Globals.h"

#include <dlfcn.h>

void* g_hInstance = nullptr;
platform::HWND g_hwndMainWindow = nullptr;
bool g_ShuttingDown = false;
bool g_IsComputeProcess = false;

namespace {

// What the library entry point does on load: remember the module. (Thread attach and detach notices do
// not exist here; threads clean up with ClearTlsData.)
struct ModuleInstance {
    ModuleInstance() {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&g_hInstance), &info))
            g_hInstance = info.dli_fbase;
    }
} g_moduleInstance;

} // namespace
