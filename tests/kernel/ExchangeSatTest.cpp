// SAT translator: small hand-checked files, real-world files, damaged files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "ExchangeTestSupport.h"
#include "kernel/exchange/HwSatFile.h"

using namespace exchangetest;

namespace {

std::string Fixture(const char* pszName) {
    return std::string(VYN_KERNEL_TEST_DATA) + "/" + pszName;
}

TEST(ExchangeSatTest, FixturesGiveTheirFacesVolumesAndAreas) {
    struct Case {
        const char* pszFile;
        size_t nFaces;
        bool bSolid;
        double dVolume; // solids
        double dArea;   // all
        HwUnits eUnits;
        std::vector<std::string> kinds; // the faces' surfaces, kept exactly (FaceKinds)
    };
    const std::vector<std::string> box(6, "plane");
    const Case cases[] = {
        {"block.sat", 6, true, 6000, 2200, HW_UNITS_INCHES, box},
        {"cylinder.sat",
         3,
         true,
         M_PI * 250,
         2 * M_PI * 25 + 2 * M_PI * 5 * 10,
         HW_UNITS_MILLIMETERS,
         {"cylinder", "plane", "plane"}},
        {"sphere.sat", 1, true, 4.0 / 3 * M_PI * 125, 4 * M_PI * 25, HW_UNITS_MILLIMETERS, {"sphere"}},
        {"plate_hole.sat", 1, false, 0, 100 - 4 * M_PI, HW_UNITS_MILLIMETERS, {"plane"}},
        {"spline_patch.sat", 1, false, 0, 107.9036903, HW_UNITS_MILLIMETERS, {"B-spline"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFile);
        auto r = Read(Format::Sat, Fixture(c.pszFile));
        ASSERT_EQ(r->status, IW_SUCCESS);
        EXPECT_EQ(r->header.GetUnits(), c.eUnits);
        EXPECT_EQ(r->header.m_lVersion, 700);
        ASSERT_EQ(r->breps.GetSize(), 1u);
        IwBrep& brep = *r->breps[0];
        EXPECT_EQ(brep.GetFaceCount(), c.nFaces);
        EXPECT_TRUE(IsValid(brep));
        EXPECT_EQ(FaceKinds(brep), c.kinds);
        EXPECT_EQ(brep.IsManifoldSolid(), c.bSolid);
        EXPECT_NEAR(AreaOf(brep), c.dArea, c.dArea * 1e-4);
        if (c.bSolid) {
            EXPECT_NEAR(VolumeOf(brep), c.dVolume, c.dVolume * 1e-4);
        }
    }
}

// Recent writers put an integer between a body's own pointers and its lump pointer.
TEST(ExchangeSatTest, BodiesWithAnIntegerBeforeTheLumpPointerAreRead) {
    std::ifstream in(Fixture("block.sat"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string body = "-0 body $3 -1 $-1 $1 $-1 $-1 #";
    const size_t at = text.find(body);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, body.size(), "-0 body $3 -1 $-1 0 $1 $-1 $-1 F #");
    const std::string path = testing::TempDir() + "/vyn_body_with_integer.sat";
    std::ofstream(path, std::ios::binary) << text;
    auto r = Read(Format::Sat, path);
    ASSERT_EQ(r->status, IW_SUCCESS);
    ASSERT_EQ(r->breps.GetSize(), 1u);
    EXPECT_EQ(r->breps[0]->GetFaceCount(), 6u);
    EXPECT_NEAR(VolumeOf(*r->breps[0]), 6000, 6000 * 1e-4);
    std::remove(path.c_str());
}

TEST(ExchangeSatTest, BodyNameAndColourBecomeAttributes) {
    auto r = Read(Format::Sat, Fixture("block.sat"));
    ASSERT_EQ(r->breps.GetSize(), 1u);
    EXPECT_EQ(NameOf(*r->breps[0]), "Block");
    auto* pColor = dynamic_cast<HwTSLibVectorAttribute*>(r->breps[0]->FindAttribute(HW_ATTR_COLOR));
    ASSERT_NE(pColor, nullptr);
    EXPECT_EQ(pColor->GetX(), 1);
    EXPECT_EQ(pColor->GetY(), 0);
    EXPECT_EQ(pColor->GetZ(), 0);
}

TEST(ExchangeSatTest, DamagedFilesFailWithoutCrashing) {
    std::ifstream in(Fixture("block.sat"));
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(text.empty());
    struct Case {
        const char* pszLabel;
        std::string content;
    };
    std::string badPointers = text;
    for (size_t p = badPointers.find(" $"); p != std::string::npos; p = badPointers.find(" $", p + 2))
        badPointers[p + 2] = '9';
    std::string longString = text;
    const std::string longRecord = "-999 name_attrib @99999999 x #\n";
    longString.insert(longString.find("-4 "), longRecord);
    const Case cases[] = {
        {"cut in the middle", text.substr(0, text.size() / 2)},
        {"cut in the header", text.substr(0, 30)},
        {"binary header", std::string("ACIS BinaryFile") + std::string(100, '\x01')},
        {"pointers off the end", badPointers},
        {"string longer than the file", longString},
        {"no records", text.substr(0, text.find("-0 ")) + "End-of-ACIS-data\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        std::string path = TempPath("bad.sat");
        std::ofstream(path, std::ios::binary) << c.content;
        auto r = Read(Format::Sat, path);
        std::filesystem::remove(path);
        EXPECT_NE(r->status, IW_SUCCESS);
        EXPECT_EQ(r->breps.GetSize(), 0u);
    }
}

TEST(ExchangeSatTest, DamagedBlockWithEdgesMissingTheirFaceCurvesGivesOnlyValidBreps) {
    // Damaged records leave faces whose edges have no curve on the face; the conversion to B-splines
    // must not be handed such a face.
    auto r = Read(Format::Sat, Fixture("damaged_block_lost_face_curves.sat"));
    for (size_t i = 0; i < r->breps.GetSize(); ++i) {
        EXPECT_TRUE(IsValid(*r->breps[i]));
        EXPECT_TRUE(AllFacesOnKernelKinds(*r->breps[i]));
    }
}

TEST(ExchangeSatTest, RecordIndicesBeyondTheFileDoNotSizeTheTable) {
    std::ifstream in(Fixture("sphere.sat"));
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t firstRecord = text.find("-0 ");
    ASSERT_NE(firstRecord, std::string::npos);
    HwSatFile plain;
    std::string error;
    ASSERT_TRUE(plain.Parse(text, error)) << error;
    for (const char* index : {"-49999999", "-9223372036854775808", "-99999999999999999999999"}) {
        SCOPED_TRACE(index);
        std::string damaged = text;
        damaged.insert(firstRecord, std::string(index) + " point $-1 -1 $-1 0 0 0 #\n");
        HwSatFile file;
        ASSERT_TRUE(file.Parse(damaged, error)) << error;
        // The stray record is dropped; the others keep their places.
        EXPECT_EQ(file.m_records.size(), plain.m_records.size());
    }
}

TEST(ExchangeSatTest, RealWorldFilesImport) {
    const std::string dir = std::string(VYN_SHARED_DATA) + "/sat";
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no sample SAT files";
    struct Case {
        const char* pszFile;
        size_t nMinFaces; // over all B-reps
        size_t nMinCurves;
        HwUnits eUnits;
    };
    const Case cases[] = {
        {"Dice.sat", 20, 0, HW_UNITS_INCHES},
        {"plate_1_flat.sat", 1, 0, HW_UNITS_MILLIMETERS},
        {"plate_3_curved.sat", 1, 0, HW_UNITS_MILLIMETERS},
        {"curved_plate.sat", 1, 0, HW_UNITS_MILLIMETERS},
        {"3_plates_ellipse.sat", 3, 0, HW_UNITS_METERS},
        {"flat_plate_sesam_10x10.sat", 1, 0, HW_UNITS_METERS},
        {"single_beam_sesam.sat", 0, 1, HW_UNITS_METERS},
        {"flat_plate_x2_sesam_10x10_shared_vertex.sat", 2, 0, HW_UNITS_METERS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFile);
        const std::string path = dir + "/" + c.pszFile;
        if (!std::filesystem::exists(path))
            continue;
        auto r = Read(Format::Sat, path);
        ASSERT_EQ(r->status, IW_SUCCESS);
        EXPECT_EQ(r->header.GetUnits(), c.eUnits);
        EXPECT_GE(r->FaceCount(), c.nMinFaces);
        EXPECT_GE(r->curves.GetSize(), c.nMinCurves);
        for (IwBrep* p : r->breps) {
            EXPECT_TRUE(IsValid(*p));
            EXPECT_TRUE(AllFacesOnKernelKinds(*p));
            EXPECT_GT(AreaOf(*p), 0);
        }
    }
}

} // namespace
