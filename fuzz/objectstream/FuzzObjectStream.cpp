// Reads any byte block as an object stream, then writes back whatever objects it gave. A malformed block
// must end in serialize_error; nothing may crash, leak or hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/ObjectStreamReader.h"
#include "core/ObjectStreamWriter.h"
#include "core/TlsData.h"
#include "document/ObjectStyle.h"
#include "geometry/GeomObjectBase.h"

namespace {

void ReadAndWriteBack(const std::uint8_t* data, std::size_t size) {
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    std::vector<ComPtr<ObjectStyle>> styles;
    ParamPlane plane;
    try {
        // A small window makes records straddle refills.
        ObjectStreamReader reader(64, data, size);
        // Display meshes are not rebuilt: the mesher has its own tests and would dominate the run.
        reader.ReadObjects(objects, true, &styles, &plane);
    } catch (const serialize_error&) {
    }
    try {
        ObjectStreamWriter writer(256);
        for (const auto& object : objects)
            // B-reps verified (read back from the buffer), without meshing their faces.
            writer.WriteObject(object.Get(), false, false, true, nullptr);
        for (const auto& style : styles)
            writer.WriteStyleRecord(*style);
        writer.WritePlaneRecord(plane);
        std::vector<std::uint8_t> block;
        writer.TakeVector(block);
    } catch (const serialize_error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReadAndWriteBack(data, size);
    // Every object of the input is gone: the thread's per-thread data (mesher caches, kernel context) goes
    // too, so that each input starts from nothing and the leak check sees only what the input kept.
    core::ClearTlsData();
    return 0;
}
