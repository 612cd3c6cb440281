// Reads any byte block as a 3DM model and imports what it holds into the document. A bad block must end
// in a refusal with a message and leave the document as it was; nothing may crash, leak or hang.
#include <cstddef>
#include <cstdint>

#include "document/GeometryDatabase.h"
#include "document/Reader3dm.h"
#include "document/Retained3dmModel.h"
#include "geometry/GeomObjectBase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    GeometryDatabase& database = *GetGeometryDatabase();
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    Read3dmReport report;
    Read3dmResults results;
    results.objects = &objects;
    results.report = &report;
    const bool ok = Read3dmMemory(database, data, size, true, results);
    if (!ok && (report.error.empty() || !database.GetObjects().empty()))
        __builtin_trap(); // a refusal says why and adds nothing
    if (ok && database.GetObjects().size() != objects.size())
        __builtin_trap(); // every object added is reported
    database.Clear();
    ClearRetained3dmModel();
    return 0;
}
