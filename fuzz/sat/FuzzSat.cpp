// Reads any byte block as an ACIS text (SAT) file and makes document objects of what it gave. A bad block
// must end in a refusal with a message; nothing may crash, leak or hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/TlsData.h"
#include "document/ImportKitFile.h"
#include "geometry/GeomObjectBase.h"
#include "kernel/exchange/HwGuardedChild.h"
#include "platform/Text.h"

#include "../FuzzScratchFile.h"

namespace {

// The translator reads from a path.
const std::string& ScratchPath() {
    return FuzzScratchPath("sat", ".sat");
}

bool WriteScratch(const std::uint8_t* data, std::size_t size) {
    return WriteFuzzScratch(ScratchPath(), data, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!WriteScratch(data, size))
        return 0;
    // The reader runs here, not in a child process, so that a fault is found where it happens.
    HwSetReadInChild(false);
    {
        KitImportData result;
        std::string error;
        const bool ok = ImportKitFile(platform::FromUtf8(ScratchPath()), 3, true, 0, false, result, &error);
        if (!ok && error.empty())
            __builtin_trap(); // a refusal always says why
        if (ok && result.objects.empty())
            __builtin_trap(); // success gives objects
    }
    std::remove(ScratchPath().c_str());
    core::ClearTlsData();
    return 0;
}
