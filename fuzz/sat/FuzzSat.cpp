// Reads any byte block as an ACIS text (SAT) file and makes document objects of what it gave. A bad block
// must end in a refusal with a message; nothing may crash, leak or hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "core/TlsData.h"
#include "document/ImportKitFile.h"
#include "geometry/GeomObjectBase.h"
#include "platform/Text.h"

namespace {

// The translator reads from a path: one scratch file per process, so that parallel workers keep apart.
const std::string& ScratchPath() {
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder && *folder ? folder : "/tmp") + "/fuzz_sat_" + std::to_string(getpid()) +
               ".sat";
    }();
    return path;
}

bool WriteScratch(const std::uint8_t* data, std::size_t size) {
    FILE* file = std::fopen(ScratchPath().c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!WriteScratch(data, size))
        return 0;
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
