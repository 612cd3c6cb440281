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
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

namespace {

using platform::WString;

struct TempFile {
    std::string path;
    explicit TempFile(std::string p) : path(std::move(p)) {}
    ~TempFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

// The enclosed volume, integrated finely enough for rational surfaces to hold 1e-6.
double Volume(IwBrep* brep) {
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
        BRep* (*make)();
        double volume;
        std::int32_t units;
        HwUnits fileUnits;
        const char* surface; // a record type the file must hold
    };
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
        TempFile file(kitfixtures::TempPath(std::string(c.name) + ".sat"));
        std::string error;
        ASSERT_TRUE(ExportFile(database, platform::FromUtf8(file.path), u"", &error)) << error;
        std::ifstream in(file.path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.rfind("700 ", 0), 0u);
        EXPECT_NE(text.find(c.surface), std::string::npos);

        KitImportData data;
        ASSERT_TRUE(ImportKitFile(platform::FromUtf8(file.path), 3, false, c.units, false, data, &error))
            << error;
        EXPECT_EQ(data.fileUnits, c.fileUnits);
        ASSERT_EQ(data.objects.size(), 1u);
        BRep* read = AsBRep(data.objects[0].Get());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(data.names[0], platform::FromUtf8(c.name));
        EXPECT_EQ(read->GetIwBrep()->GetFaceCount(), solid->GetIwBrep()->GetFaceCount());
        EXPECT_NEAR(Volume(read->GetIwBrep()), c.volume, 1e-6 * c.volume);
    }
}

TEST_F(SatWriterTest, NothingToWriteLeavesNoFile) {
    GeometryDatabase database;
    database.AddObject(CreateRectangleObject(ParamPlane(), 2, 1));
    const std::string path = kitfixtures::TempPath("curves.sat");
    std::string error;
    EXPECT_FALSE(ExportFile(database, platform::FromUtf8(path), u"", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
