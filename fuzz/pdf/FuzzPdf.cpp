// Reads any byte block as an Illustrator, EPS or PDF file and makes curve objects of what it gave. A bad
// block must end in a refusal with a message; nothing may crash, leak or hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/AiPathImporter.h"
#include "document/ImportAiFile.h"
#include "geometry/GeomObjectBase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<AiCurveRecord> curves;
    std::string error;
    const bool ok = ReadAiPathData(std::string_view(reinterpret_cast<const char*>(data), size), 25.4 / 72,
                                   curves, &error);
    if (!ok && error.empty())
        __builtin_trap(); // a refusal always says why
    // Kernel curves for a bounded number of paths: the curve code has its own tests.
    if (curves.size() > 32)
        curves.resize(32);
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    CreateAiCurveObjects(curves, objects);
    return 0;
}
