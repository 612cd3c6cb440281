/*
 * Checks SAT export by a round trip: solids are written, the text is searched for the expected
 * surface records, and the file is imported again to compare units, names, face counts and
 * volumes. The first test starts from database objects and goes through ExportFile; the second
 * converts OpenCASCADE shapes and hands them to HwTSLibSatWrite directly, with colours. Expected
 * volumes come from closed formulas, not from measuring the source, so an error shared by both
 * conversions still shows. The last test covers a document with nothing to write.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "KitFixtures.h"
#include "core/UnitSystems.h"
#include "document/FileCommands.h"
#include "document/FileWriters.h"
#include "document/GeometryDatabase.h"
#include "document/ImportKitFile.h"
#include "document/Styles.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/ObjectKinds.h"
#include "kernel/IwContext.h"
#include "kernel/exchange/HwTSLibSatWrite.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <GProp_GProps.hxx>

namespace {

using platform::WString;

using kitfixtures::TempFile;

// The enclosed volume, integrated finely enough for rational surfaces to hold 1e-6.
double Volume(IwBrep* brep) {
    // The mass is signed and left so: a body read back inside out gives a negative volume and
    // fails the comparison.
    GProp_GProps props;
    BRepGProp::VolumeProperties(ToTopoDS(*brep).m_sShape, props, 1e-10);
    return props.Mass();
}

class SatWriterTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDefaultStyles(); }
};

// Each solid written alone reads back through our own SAT reader with its faces, volume, name and units.
TEST_F(SatWriterTest, SolidsReadBackWithTheirFacesVolumesAndNames) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and each solid is built only
        // when its case runs.
        BRep* (*make)();
        double volume;
        std::int32_t units;
        HwUnits fileUnits;
        const char* surface; // a record type the file must hold
    };
    // Volumes are in the case's own unit: the cylinder's is 12 pi, about 37.7 cubic inches. Inches
    // mistaken for millimetres on one side would be off by 25.4 cubed, about 16387 times. A
    // cylinder is looked for as a cone surface, the record that SAT uses for both.
    const Case cases[] = {
        {"box", [] { return CreateBoxObject(ParamPlane(), 1, 2, 3); }, 6, UnitSystem_Millimeters,
         HW_UNITS_MILLIMETERS, "plane-surface"},
        {"cylinder",
         [] {
             ParamPlane frame;
             frame.origin = Point3d(5, -2, 1);
             return CreateCylinderObject(frame, 2, 3);
         },
         M_PI * 4 * 3, UnitSystem_Inches, HW_UNITS_INCHES, "cone-surface"},
        {"sphere",
         [] {
             ParamPlane frame;
             frame.origin = Point3d(0, 0, 10);
             return CreateSphereObject(frame, 1.5);
         },
         4.0 / 3.0 * M_PI * 1.5 * 1.5 * 1.5, UnitSystem_Meters, HW_UNITS_METERS, "sphere-surface"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryDatabase database;
        database.SetUnits(c.units, DistanceDisplay_Decimal);
        BRep* solid = c.make();
        ASSERT_NE(solid, nullptr);
        solid->SetObjectName(platform::FromUtf8(c.name));
        database.AddObject(solid);
        database.AddObject(CreateRectangleObject(ParamPlane(), 2, 1)); // curves are not written
        // Removed at the end of each pass, also when a failed ASSERT returns from the test early.
        TempFile file(kitfixtures::TempPath(std::string(c.name) + ".sat"));
        std::string error;
        ASSERT_TRUE(ExportFile(database, platform::FromUtf8(file.path), u"", &error)) << error;
        std::ifstream in(file.path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // A search backwards from position 0 can match only at the very start, so this tests the
        // file's first characters.
        EXPECT_EQ(text.rfind("700 ", 0), 0u);
        EXPECT_NE(text.find(c.surface), std::string::npos);

        KitImportData data;
        ASSERT_TRUE(ImportKitFile(platform::FromUtf8(file.path), 3, false, c.units, false, data, &error))
            << error;
        EXPECT_EQ(data.fileUnits, c.fileUnits);
        // The database held two objects; a count of one shows that the rectangle was left out.
        ASSERT_EQ(data.objects.size(), 1u);
        BRep* read = AsBRep(data.objects[0].Get());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(data.names[0], platform::FromUtf8(c.name));
        EXPECT_EQ(read->GetIwBrep()->GetFaceCount(), solid->GetIwBrep()->GetFaceCount());
        EXPECT_NEAR(Volume(read->GetIwBrep()), c.volume, 1e-6 * c.volume);
    }
}

// Cones, tori and B-spline faces and edges (a cylinder converted to NURBS, moved and turned), several
// bodies in one file, each with its colour.
TEST_F(SatWriterTest, ConesToriAndSplinesReadBackBodyByBody) {
    // The order matters: SetRotation overwrites the whole transformation, translation included,
    // while SetTranslationPart leaves the rotation alone.
    gp_Trsf turn;
    turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 1, 0)), 0.7);
    turn.SetTranslationPart(gp_Vec(-20, 3, 4));
    struct Case {
        const char* name;
        TopoDS_Shape shape;
        double volume;
        // Relative; the reader fits the boundaries of B-spline faces within its own tolerance (ten times
        // the file's 1e-6).
        double tolerance;
    };
    // The move is rigid, so the formulas for the unmoved solids still hold: about 54.45 for the
    // frustum, 98.70 for the ring and 62.83 for the spline cylinder. The true passed to Transform
    // applies the move to copied geometry instead of only giving the shape a location.
    const Case cases[] = {
        {"frustum", BRepPrimAPI_MakeCone(3, 1, 4).Shape(), M_PI * 4 / 3 * (9 + 3 + 1), 1e-6},
        {"ring", BRepBuilderAPI_Transform(BRepPrimAPI_MakeTorus(5, 1).Shape(), turn, true).Shape(),
         2 * M_PI * M_PI * 5, 1e-6},
        {"spline",
         BRepBuilderAPI_Transform(BRepBuilderAPI_NurbsConvert(BRepPrimAPI_MakeCylinder(2, 5).Shape()).Shape(),
                                  turn, true)
             .Shape(),
         M_PI * 4 * 5, 1e-5},
    };
    std::vector<HwExportEntity> entities;
    std::vector<IwBrep*> breps;
    for (const Case& c : cases) {
        breps.push_back(FromTopoDS(GetKernelContext(), c.shape));
        ASSERT_NE(breps.back(), nullptr) << c.name;
        HwExportEntity e;
        e.pBrep = breps.back();
        e.sName = c.name;
        e.bHasColor = true;
        e.adColor[0] = 1;
        // The size is read before the push, so blue is 0, 0.5 and 1 for the three bodies and no
        // two colours are alike.
        e.adColor[2] = entities.size() * 0.5;
        entities.push_back(e);
    }
    TempFile file(kitfixtures::TempPath("bodies.sat"));
    ASSERT_EQ(HwTSLibSatWrite(file.path.c_str(), HW_UNITS_CENTIMETERS, entities, nullptr), IW_SUCCESS);
    std::ifstream in(file.path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The volumes alone would also match if the NURBS cylinder had been written as a plain one;
    // the spline records show that it was not.
    for (const char* record : {"cone-surface", "torus-surface", "spline-surface", "intcurve-curve"})
        EXPECT_NE(text.find(record), std::string::npos) << record;

    KitImportData data;
    std::string error;
    ASSERT_TRUE(
        ImportKitFile(platform::FromUtf8(file.path), 3, false, UnitSystem_Centimeters, false, data, &error))
        << error;
    EXPECT_EQ(data.fileUnits, HW_UNITS_CENTIMETERS);
    ASSERT_EQ(data.objects.size(), std::size(cases));
    // Bodies are matched by index, so the import must return them in the order they were written.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(data.names[i], platform::FromUtf8(cases[i].name));
        // Red is full and blue follows the index: 0xFF0000, then 0xFF0080, as 127.5 rounds up to
        // 128, then 0xFF00FF.
        EXPECT_EQ(data.colors[i], 0xFF0000 | static_cast<std::int64_t>(std::lround(i * 0.5 * 255)));
        BRep* read = AsBRep(data.objects[i].Get());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetIwBrep()->GetFaceCount(), breps[i]->GetFaceCount());
        EXPECT_NEAR(Volume(read->GetIwBrep()), cases[i].volume, cases[i].tolerance * cases[i].volume);
    }
    // These B-reps belong to the test and are freed last, because the loop above still reads their
    // face counts.
    for (IwBrep* brep : breps)
        delete brep;
}

// A document with only a curve must make the export fail with a message, without leaving an empty
// file behind.
TEST_F(SatWriterTest, NothingToWriteLeavesNoFile) {
    GeometryDatabase database;
    database.AddObject(CreateRectangleObject(ParamPlane(), 2, 1));
    // A bare path instead of a TempFile, as no file is expected to need removing.
    const std::string path = kitfixtures::TempPath("curves.sat");
    std::string error;
    EXPECT_FALSE(ExportFile(database, platform::FromUtf8(path), u"", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
