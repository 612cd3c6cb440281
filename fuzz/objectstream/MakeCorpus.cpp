// Writes the seed corpus of the object-stream fuzz target: small valid blocks of every record kind.
// Usage: fuzz_objectstream_corpus <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ObjectStreamWriter.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/PointObject.h"

namespace {

bool Save(const std::string& folder, const char* name, ObjectStreamWriter& writer) {
    std::vector<std::uint8_t> block;
    writer.TakeVector(block);
    std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    bool ok = true;

    CComClassPtr<PointObject> point(CreatePointObject({1, 2, 3}));
    point->SetName(u"Point");
    point->SetLabel(u"A");
    point->SetStyleIndex(1, false);
    point->SetHidden(true);
    {
        ObjectStreamWriter w(64);
        w.WriteObject(point.Get(), false, false, false, nullptr);
        ok &= Save(folder, "point", w);
    }

    const Point3d corners[] = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 1}};
    CComClassPtr<Curve> polyline(CreatePolylineObject(corners, 4));
    polyline->SetName(u"Polyline");
    {
        ObjectStreamWriter w(64);
        w.WriteObject(polyline.Get(), false, false, false, nullptr);
        ok &= Save(folder, "curve", w);
    }

    CComClassPtr<ConstructionLine> line(CreateConstructionLine({{0, 0, 0}, {1, 1, 1}}, false));
    ParamPlane plane;
    plane.origin = {5, 6, 7};
    {
        ObjectStreamWriter w(64);
        w.WriteObject(line.Get(), false, false, false, nullptr);
        w.WriteObject(point.Get(), true, false, false, nullptr);
        w.WriteStyleRecord(u"Red", 0xFF0000);
        w.WritePlaneRecord(plane);
        ok &= Save(folder, "mixed", w);
    }
    {
        ObjectStreamWriter w(64);
        w.WriteHistoryRecord(polyline.Get(), true, nullptr);
        ok &= Save(folder, "history", w);
    }
    return ok ? 0 : 1;
}
