// Writes the seed corpus of the object-stream fuzz target: small valid blocks of every record kind.
// Usage: fuzz_objectstream_corpus <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/ObjectStreamWriter.h"
#include "core/TlsData.h"
#include "document/ObjectStyle.h"
#include "geometry/BRep.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/PointObject.h"

namespace {

// Fills one stream writer per seed file with records and saves the bytes it yields, without any
// prefix, since the fuzz target feeds its whole input to the reader. WriteCorpus makes the
// objects, some of them used in more than one file, and collects failures in one flag without
// stopping early. Its objects are local, so they are released before main clears the per-thread
// data.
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

namespace {

bool WriteCorpus(const std::string& folder) {
    bool ok = true;

    // This point goes into both the point and the mixed file, so the name, label, style index and
    // hidden flag set here affect both.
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
        // Second argument true here, unlike in the point file, so the two files write the same
        // object with different settings.
        w.WriteObject(point.Get(), true, false, false, nullptr);
        w.WriteStyleRecord(u"Red", 0xFF0000);
        w.WritePlaneRecord(plane);
        ok &= Save(folder, "mixed", w);
    }
    {
        ObjectStreamWriter w(64);
        // Only the history record of the polyline goes into this file; the object record is in the
        // curve file.
        w.WriteHistoryRecord(polyline.Get(), true, nullptr);
        ok &= Save(folder, "history", w);
    }
    CComClassPtr<BRep> sheet(CreatePlaneObject(ParamPlane(), 2, 1));
    // A plane sheet has a single face, so index 0 is the one that gets the name.
    sheet->GetFaces()[0]->SetName(u"Face");
    {
        ObjectStreamWriter w(64);
        // The only object here written with the third and fourth arguments set.
        w.WriteObject(sheet.Get(), false, true, true, nullptr);
        ok &= Save(folder, "brep-meshes", w);
    }
    CComClassPtr<BRep> box(CreateBoxObject(ParamPlane(), 1, 2, 3));
    // A box has twelve edges, so index 3 exists.
    box->GetEdgeCurves()[3]->SetHidden(true);
    {
        // Face source ids are written only by vyncompute's inter-process writers.
        g_IsComputeProcess = true;
        ObjectStreamWriter w(64);
        w.SetInterProcess(true);
        w.WriteObject(box.Get(), false, false, false, nullptr);
        // The flag is global, so it is cleared right after the write, before the styles block
        // below creates its own writer.
        g_IsComputeProcess = false;
        ok &= Save(folder, "brep-box", w);
    }
    {
        std::vector<ComPtr<ObjectStyle>> styles{NewObjectStyle(), NewObjectStyle()};
        // One style gets only a name and the other only a colour, so each record leaves the other
        // property at its default.
        styles[0]->SetName(u"Walls");
        styles[1]->SetColor(0x00FF00);
        ObjectStreamWriter w(64);
        for (const auto& style : styles)
            w.WriteStyleRecord(*style);
        ok &= Save(folder, "styles", w);
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // A wrong argument count exits with 2, which keeps it apart from 1 for a file that could not
    // be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    bool ok = WriteCorpus(argv[1]);
    // The objects are gone: the thread's mesher caches and kernel context can go too.
    core::ClearTlsData();
    return ok ? 0 : 1;
}
