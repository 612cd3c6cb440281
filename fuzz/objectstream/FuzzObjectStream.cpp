// Reads any byte block as an object stream, then writes back whatever objects it gave. A malformed block
// must end in serialize_error; nothing may crash, leak or hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/ObjectStreamReader.h"
#include "core/ObjectStreamWriter.h"
#include "geometry/GeomObjectBase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    ParamPlane plane;
    try {
        // A small window makes records straddle refills.
        ObjectStreamReader reader(64, data, size);
        // Display meshes are not rebuilt: the mesher has its own tests and would dominate the run.
        reader.ReadObjects(objects, true, &plane);
    } catch (const serialize_error&) {
    }
    try {
        ObjectStreamWriter writer(256);
        for (const auto& object : objects)
            writer.WriteObject(object.Get(), false, true, false, nullptr);
        writer.WritePlaneRecord(plane);
        std::vector<std::uint8_t> block;
        writer.TakeVector(block);
    } catch (const serialize_error&) {
    }
    return 0;
}
