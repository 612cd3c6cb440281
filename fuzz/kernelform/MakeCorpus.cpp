// Writes the seed corpus of the kernel-form fuzz target: a B-rep block of a box and of a plane sheet, and
// a curve block, each after its selector byte. Usage: fuzz_kernelform_corpus <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "core/TlsData.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/io/IwBrepData.h"
#include "kernel/io/IwDatabaseIO.h"
#include "kernel/topo/IwBrep.h"

namespace {

// Builds a box, a sheet and a polyline, turns each into a block in memory and saves it as one file
// behind a selector byte, 0 for a B-rep and 1 for a curve. A failed step clears the ok flag while
// the remaining files are still tried, and main turns that flag into the exit code. The target
// folder must exist already, since nothing here creates it.
bool Save(const std::string& folder, const char* name, std::uint8_t selector, const IwMemoryDatabaseIO& io) {
    std::vector<std::uint8_t> block{selector};
    block.insert(block.end(), io.GetBytes().begin(), io.GetBytes().end());
    std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
    return std::fclose(file) == 0 && ok;
}

bool SaveBrep(const std::string& folder, const char* name, const IwBrep& brep) {
    IwBrepData data;
    IwTArray<IwAttribute*> attributes;
    IwMemoryDatabaseIO io;
    IwMapPtrToPtr map(100);
    // The chain stops at the first failure, so no file is made from a block that failed to write.
    // The 40 matches the value the fuzz target passes when it reads these blocks.
    return data.FromBrep(brep, attributes) == IW_SUCCESS &&
           data.WriteToDB(GetKernelContext(), 40, attributes, map, io) == IW_SUCCESS &&
           Save(folder, name, 0, io);
}

bool WriteCorpus(const std::string& folder) {
    bool ok = true;
    CComClassPtr<BRep> box(CreateBoxObject(ParamPlane(), 1, 2, 3));
    ok &= SaveBrep(folder, "brep-box", *box->GetIwBrep());
    CComClassPtr<BRep> sheet(CreatePlaneObject(ParamPlane(), 2, 1));
    ok &= SaveBrep(folder, "brep-sheet", *sheet->GetIwBrep());

    const Point3d corners[] = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 1}};
    CComClassPtr<Curve> polyline(CreatePolylineObject(corners, 4));
    IwBSplineCurve* curve = polyline->GetIwCurve();
    IwMemoryDatabaseIO io;
    IwTArray<IwAttribute*> attributes;
    IwMapPtrToPtr map(100);
    // The && is evaluated before the &=, so Save is skipped only when this curve fails to write,
    // not when an earlier B-rep did.
    ok &= IwBrepData::WriteCurveToDB(GetKernelContext(), curve, 40, attributes, map, io) == IW_SUCCESS &&
          Save(folder, "curve-polyline", 1, io);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    bool ok = WriteCorpus(argv[1]);
    // Runs after WriteCorpus has returned and its local objects have been released.
    core::ClearTlsData();
    return ok ? 0 : 1;
}
