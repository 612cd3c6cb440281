// Every STEP and IGES file of the shared data set (files written by other programs) against
// OpenCASCADE's own readers of the same file: the B-reps an import makes have the area, volume and box of
// the reader's faces. Skips when the data set is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <IGESControl_Reader.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>

#include "core/Log.h"
#include "core/UnitSystems.h"
#include "document/ImportAiFile.h"
#include "document/ImportKitFile.h"
#include "geometry/BRep.h"
#include "geometry/ObjectKinds.h"
#include "kernel/exchange/HwUnits.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

namespace {

const std::filesystem::path kShared = std::filesystem::path(VYN_SHARED_DATA);

struct Measure {
    double area = 0.0, volume = 0.0;
    size_t faces = 0;
    Bnd_Box box;
    // The measured shapes, for the checks that look again (the box by a fine mesh).
    TopoDS_Compound shapes;
};

// Whether a face lies on a surface of linear extrusion: OpenCASCADE's integration of such faces comes out
// short (a shared file's face by 7 %: its triangulation, and the same face's exact B-spline form, are
// larger), so they are measured by their triangulation.
bool OnExtrusion(const TopoDS_Face& face) {
    Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    while (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface))
        surface = trimmed->BasisSurface();
    return surface->IsKind(STANDARD_TYPE(Geom_SurfaceOfLinearExtrusion));
}

// The area of the faces of a fine triangulation of a copy of the shape, and the volume they enclose.
void MeshMeasure(const TopoDS_Shape& source, double& area, double& volume) {
    TopoDS_Shape shape = BRepBuilderAPI_Copy(source).Shape();
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    BRepMesh_IncrementalMesh mesh(shape, 1e-4 * std::sqrt(box.SquareExtent()), false, 0.05);
    area = volume = 0.0;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        const TopoDS_Face& face = TopoDS::Face(f.Current());
        TopLoc_Location location;
        Handle(Poly_Triangulation) triangles = BRep_Tool::Triangulation(face, location);
        if (triangles.IsNull())
            continue;
        for (int i = 1; i <= triangles->NbTriangles(); ++i) {
            int n[3];
            triangles->Triangle(i).Get(n[0], n[1], n[2]);
            if (face.Orientation() == TopAbs_REVERSED)
                std::swap(n[1], n[2]);
            gp_XYZ p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = triangles->Node(n[k]).Transformed(location.Transformation()).XYZ();
            area += 0.5 * ((p[1] - p[0]).Crossed(p[2] - p[0])).Modulus();
            volume += p[0].Dot(p[1].Crossed(p[2])) / 6.0;
        }
    }
    volume = std::fabs(volume);
}

// The box of the faces' points on a fine triangulation of a copy: the box of what the faces cover. The
// optimal box of a face bounds its surface over the whole parameter rectangle of its trims, which for a
// face trimmed well inside its surface is larger than the face.
Bnd_Box MeshBox(const TopoDS_Shape& source, double diagonal) {
    TopoDS_Shape shape = BRepBuilderAPI_Copy(source).Shape();
    BRepMesh_IncrementalMesh mesh(shape, 1e-5 * diagonal, false, 0.05);
    Bnd_Box box;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        TopLoc_Location location;
        Handle(Poly_Triangulation) triangles = BRep_Tool::Triangulation(TopoDS::Face(f.Current()), location);
        if (triangles.IsNull())
            continue;
        for (int i = 1; i <= triangles->NbNodes(); ++i)
            box.Add(triangles->Node(i).Transformed(location.Transformation()));
    }
    return box;
}

// The volume the reader's faces enclose once sewn with no free edge left (0 when some are): for files
// of loose faces that the import sews into closed solids, as open IGES faces are. A face closed on itself
// (its edges all seams or poles) stays a face of its own and encloses a volume alone.
double SewnVolume(const TopoDS_Shape& faces, double tolerance) {
    BRepBuilderAPI_Sewing sewing(tolerance);
    for (TopExp_Explorer f(faces, TopAbs_FACE); f.More(); f.Next())
        sewing.Add(f.Current());
    sewing.Perform();
    if (sewing.NbFreeEdges() > 0)
        return 0.0;
    BRep_Builder builder;
    std::vector<TopoDS_Shell> shells;
    for (TopExp_Explorer s(sewing.SewedShape(), TopAbs_SHELL); s.More(); s.Next())
        shells.push_back(TopoDS::Shell(s.Current()));
    for (TopExp_Explorer f(sewing.SewedShape(), TopAbs_FACE, TopAbs_SHELL); f.More(); f.Next()) {
        TopoDS_Shell alone;
        builder.MakeShell(alone);
        builder.Add(alone, f.Current());
        shells.push_back(alone);
    }
    double volume = 0.0;
    for (const TopoDS_Shell& shell : shells) {
        BRepBuilderAPI_MakeSolid solid(shell);
        if (!solid.IsDone())
            continue;
        GProp_GProps props;
        BRepGProp::VolumeProperties(solid.Solid(), props, 1e-6);
        volume += std::fabs(props.Mass());
    }
    return volume;
}

// Area and box of every face, volume of every closed solid.
void AddShape(const TopoDS_Shape& shape, Measure& m) {
    BRep_Builder builder;
    if (m.shapes.IsNull())
        builder.MakeCompound(m.shapes);
    builder.Add(m.shapes, shape);
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        double area = 0.0, unused = 0.0;
        if (OnExtrusion(TopoDS::Face(f.Current()))) {
            MeshMeasure(f.Current(), area, unused);
        } else {
            GProp_GProps props;
            BRepGProp::SurfaceProperties(f.Current(), props, 1e-6);
            area = props.Mass();
        }
        m.area += area;
        ++m.faces;
        // The box of the faces alone: the reader's shape also holds the file's loose curves and points.
        BRepBndLib::AddOptimal(f.Current(), m.box, false, false);
    }
    for (TopExp_Explorer s(shape, TopAbs_SOLID); s.More(); s.Next()) {
        bool extruded = false;
        for (TopExp_Explorer f(s.Current(), TopAbs_FACE); f.More() && !extruded; f.Next())
            extruded = OnExtrusion(TopoDS::Face(f.Current()));
        if (extruded) {
            double area = 0.0, volume = 0.0;
            MeshMeasure(s.Current(), area, volume);
            m.volume += volume;
            continue;
        }
        GProp_GProps props;
        BRepGProp::VolumeProperties(s.Current(), props, 1e-6);
        m.volume += std::fabs(props.Mass());
    }
}

bool PeerMeasure(const std::string& path, bool step, Measure& m) {
    TopoDS_Shape shape;
    if (step) {
        STEPControl_Reader reader;
        if (reader.ReadFile(path.c_str()) != IFSelect_RetDone)
            return false;
        reader.TransferRoots();
        shape = reader.OneShape();
    } else {
        IGESControl_Reader reader;
        if (reader.ReadFile(path.c_str()) != IFSelect_RetDone)
            return false;
        reader.TransferRoots();
        shape = reader.OneShape();
    }
    if (shape.IsNull())
        return false;
    AddShape(shape, m);
    return m.faces > 0;
}

// Files of loose faces that the import sews into closed solids (as open IGES faces are) while the reader
// leaves them loose: the volume is checked against the reader's faces sewn.
const std::set<std::string> kSewnByImport = {"iges/OCC17026-1.igs"};

// The shared STEP and IGES files, found when the tests are listed (none without the data set).
std::vector<std::string> SharedKitFiles() {
    std::vector<std::string> files;
    for (const char* folder : {"step", "iges"}) {
        const auto dir = kShared / folder;
        std::error_code ec;
        if (!std::filesystem::exists(dir, ec))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
            files.push_back(std::string(folder) + "/" + entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    if (files.empty())
        files.push_back("none");
    return files;
}

class SharedKitFilesTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SharedKitFilesTest, ImportedBRepsHaveTheReadersAreasAndVolumes) {
    if (GetParam() == "none")
        GTEST_SKIP() << "no shared data in " << kShared;
    const std::string path = (kShared / GetParam()).string();
    const bool step = GetParam().rfind("step/", 0) == 0;
    // Large parts take too long for a test; the benchmark reads them.
    if (std::filesystem::file_size(path) > 1000000)
        GTEST_SKIP() << GetParam() << " is measured by bench_files";
    Measure peer;
    if (!PeerMeasure(path, step, peer))
        GTEST_SKIP() << "OpenCASCADE's reader makes no face of " << GetParam();
    KitImportData data;
    std::string error;
    ASSERT_TRUE(ImportKitFile(platform::FromUtf8(path), step ? 4 : 2, false, UnitSystem_Millimeters, false,
                              data, &error))
        << error;
    // The reader gives millimetres; the import keeps the file's units.
    const double mm =
        data.fileUnits == HW_UNITS_NONE ? 1.0 : ConversionFactor(HW_UNITS_MILLIMETERS, data.fileUnits);
    Measure ours;
    for (const auto& object : data.objects)
        if (BRep* brep = AsBRep(object.Get()))
            AddShape(ToTopoDS(*brep->GetIwBrep()).m_sShape, ours);
    ours.area *= mm * mm;
    ours.volume *= mm * mm * mm;
    std::printf("%-40s faces %5zu/%5zu area %14.6g/%14.6g (%.2e) volume %14.6g/%14.6g (%.2e)\n",
                GetParam().c_str(), ours.faces, peer.faces, ours.area, peer.area,
                std::fabs(ours.area - peer.area) / peer.area, ours.volume, peer.volume,
                peer.volume > 0 ? std::fabs(ours.volume - peer.volume) / peer.volume : 0.0);
    const double diagonal = std::sqrt(peer.box.SquareExtent());
    EXPECT_NEAR(ours.area, peer.area, 1e-3 * peer.area);
    if (kSewnByImport.count(GetParam())) {
        const double sewn = SewnVolume(peer.shapes, 1e-4 * diagonal);
        ASSERT_GT(sewn, 0.0) << "the reader's faces do not sew into a closed shell";
        EXPECT_NEAR(ours.volume, sewn, 1e-3 * sewn);
    } else {
        EXPECT_NEAR(ours.volume, peer.volume, 1e-3 * std::max(peer.volume, 1e-9));
    }
    // The box of the B-reps, in millimetres, within 1e-3 of the reader's diagonal; where the optimal boxes
    // differ more, the boxes of what the faces cover (a fine mesh of each) decide.
    ASSERT_FALSE(ours.box.IsVoid());
    double p[6], o[6];
    peer.box.Get(p[0], p[1], p[2], p[3], p[4], p[5]);
    ours.box.Get(o[0], o[1], o[2], o[3], o[4], o[5]);
    bool near = true;
    for (int k = 0; k < 6; ++k)
        near = near && std::fabs(o[k] * mm - p[k]) <= 1e-3 * diagonal;
    if (!near) {
        MeshBox(peer.shapes, diagonal).Get(p[0], p[1], p[2], p[3], p[4], p[5]);
        MeshBox(ours.shapes, diagonal / mm).Get(o[0], o[1], o[2], o[3], o[4], o[5]);
    }
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(o[k] * mm, p[k], 1e-3 * diagonal) << "box coordinate " << k << (near ? "" : " (meshed)");
}

INSTANTIATE_TEST_SUITE_P(Shared, SharedKitFilesTest, ::testing::ValuesIn(SharedKitFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

} // namespace

namespace {

// The kernel's readers report through the import's logger into the program's log; nothing reaches the
// console.
TEST(SharedKitFilesMessagesTest, ReaderMessagesGoToTheLogNotTheConsole) {
    const auto path = kShared / "iges" / "BUC50025.igs";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no shared data in " << kShared;
    KitImportData data;
    std::string error;
    testing::internal::CaptureStdout();
    const bool ok = ImportKitFile(platform::FromUtf8(path.string()), 2, false, UnitSystem_Millimeters, false,
                                  data, &error);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(printed, "");
    EXPECT_NE(core::ReadLog().find("file import: "), std::string::npos);
}

} // namespace

namespace {

// Illustrator, EPS and PDF files of other programs: each gives its paths, or the import fails with a
// message saying why none were read (never an empty document reported as opened).
TEST(SharedPathFilesTest, PathFilesGivePathsOrSayWhyNot) {
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"ai", "eps", "pdf"}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(kShared / folder, ec))
            files.push_back(entry.path());
    }
    if (files.empty())
        GTEST_SKIP() << "no shared data in " << kShared;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::vector<CComClassPtr<GeomObjectBase>> objects;
        std::string error;
        if (ReadAiFile(platform::FromUtf8(file.string()), UnitSystem_Millimeters, objects, &error))
            EXPECT_FALSE(objects.empty());
        else
            EXPECT_FALSE(error.empty());
    }
    // A file that draws only through a procedure of its own.
    const std::string path = (std::filesystem::temp_directory_path() / "vyn_procedure_only.eps").string();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("%!PS-Adobe-3.0 EPSF-3.0\n/box { 0 0 moveto 10 0 lineto 10 10 lineto fill } def\nbox\n",
                   f);
        std::fclose(f);
    }
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    std::string error;
    EXPECT_FALSE(ReadAiFile(platform::FromUtf8(path), UnitSystem_Millimeters, objects, &error));
    EXPECT_NE(error.find("no paths were imported"), std::string::npos) << error;
    std::filesystem::remove(path);
}

} // namespace
