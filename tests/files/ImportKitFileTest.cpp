// IGES, STEP and SAT files into document objects: units, names, levels as styles, hidden entities,
// joining of IGES faces, translator failures and bad files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "KitFixtures.h"
#include "core/UnitSystems.h"
#include "document/FileCommands.h"
#include "document/GeometryDatabase.h"
#include "document/ImportKitFile.h"
#include "document/StyleList.h"
#include "document/Styles.h"
#include "geometry/BRep.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "kernel/topo/IwBrep.h"

namespace {

using kitfixtures::Shape;

using kitfixtures::TempFile;

// Binary mode puts the bytes on disk exactly as given, control and high bytes included. The stream
// is a temporary that closes at the end of its statement, so the file is complete before its path
// goes back. A second call with the same name overwrites the first file.
std::string WriteText(const std::string& name, const std::string& text) {
    std::string path = kitfixtures::TempPath(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

platform::WString W(const std::string& text) {
    return platform::FromUtf8(text);
}

// There is no check of the index or of the object's kind, so callers assert the object count, or
// loop below it, before they dereference the result. The raw pointer holds no reference of its
// own: use it only while the import data lives.
BRep* BRepAt(const KitImportData& data, size_t i) {
    return AsBRep(data.objects[i].Get());
}

// The objects by their names; nameless ones under "".
std::map<platform::WString, GeomObjectBase*>
ByName(const std::vector<CComClassPtr<GeomObjectBase>>& objects) {
    // Of objects with equal names only the last stays in the map, so a test that looks objects up
    // this way needs distinct names. The pointers are borrowed from the vector's smart pointers
    // and must not outlive them.
    std::map<platform::WString, GeomObjectBase*> out;
    for (const auto& object : objects)
        out[object->GetName()] = object.Get();
    return out;
}

// The same three parts are written once per unit and opened in a new database. Opening must take
// over the file's unit, keep the numbers in that unit and carry names and hidden marks across.
TEST(ImportKitFileTest, StepFilesKeepUnitsNamesAndHiddenParts) {
    struct Case {
        const char* unit;
        std::int32_t documentUnits;
        // The length of one file unit in millimetres. The expected volumes are stated in cubic
        // millimetres and converted with it.
        double millimetres;
    };
    const Case cases[] = {{"MM", UnitSystem_Millimeters, 1},
                          {"INCH", UnitSystem_Inches, 25.4},
                          {"CM", UnitSystem_Centimeters, 10},
                          {"M", UnitSystem_Meters, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        TempFile file(kitfixtures::WriteStep(std::string("parts_") + c.unit + ".step",
                                             {{Shape::Box, "block", true, false},
                                              {Shape::Cylinder, "pin", false, true},
                                              {Shape::SmallBox, "spare", false, false}},
                                             c.unit));
        ASSERT_FALSE(file.path.empty());
        GeometryDatabase database;
        // Feet is the expected unit of none of the cases, so the unit check below passes only if
        // opening the file really replaces the document's unit.
        database.SetUnits(UnitSystem_Feet, DistanceDisplay_Decimal);
        std::vector<CComClassPtr<GeomObjectBase>> result;
        std::string error;
        // The number is the file type: 4 is STEP, 2 IGES and 3 SAT throughout these tests. The
        // flag after it chooses importing (true) or opening (false).
        ASSERT_TRUE(ImportKitFileWithLevels(database, W(file.path), 4, false, &result, &error)) << error;
        EXPECT_EQ(database.GetUnits(), c.documentUnits);
        ASSERT_EQ(result.size(), 3u);
        EXPECT_EQ(database.GetObjectCount(), 3u);
        // The lookup by name makes the checks independent of the order in which the translator
        // returns the parts.
        auto named = ByName(result);
        BRep* block = AsBRep(named[u"block"]);
        BRep* pin = AsBRep(named[u"pin"]);
        ASSERT_TRUE(block && pin && AsBRep(named[u"spare"]));
        EXPECT_FALSE(block->IsHidden());
        EXPECT_TRUE(pin->IsHidden());
        EXPECT_FALSE(block->IsSelected()); // opening selects nothing
        for (BRep* b : {block, pin}) {
            EXPECT_TRUE(kitfixtures::IsValidBrep(b->GetIwBrep()));
            EXPECT_TRUE(b->GetIwBrep()->IsManifoldSolid());
        }
        EXPECT_EQ(block->GetIwBrep()->GetFaceCount(), 6u);
        // Lengths shrink by this factor and volumes by its cube. For inches s is 1 / 25.4, so the
        // block's 6000 cubic millimetres become 6000 / 16387.064, about 0.366 cubic inches.
        const double s = 1 / c.millimetres;
        // The tolerance is a share of the expected volume. In metres the block measures only
        // 0.000006, which a fixed tolerance fit for millimetres would let any small number pass
        // for.
        EXPECT_NEAR(kitfixtures::BrepVolume(block->GetIwBrep()), 6000 * s * s * s, 6000 * s * s * s * 1e-4);
        EXPECT_NEAR(kitfixtures::BrepVolume(pin->GetIwBrep()), M_PI * 250 * s * s * s,
                    M_PI * 250 * s * s * s * 1e-3);
    }
}

// One millimetre block is read under different modes and document units, and its volume shows
// whether the coordinates were scaled. ImportKitFile is called directly here, so no database takes
// part and the document's unit is just an argument.
TEST(ImportKitFileTest, ImportScalesToTheDocumentUnitsOnlyWhenAsked) {
    TempFile file(kitfixtures::WriteStep("mm_block.step", {{Shape::Box, "block"}}, "MM"));
    struct Case {
        const char* name;
        bool import;
        bool scale;
        std::int32_t documentUnits;
        double volume;
    };
    // Cubic millimetres in a cubic inch, 16387.064; the block scaled to inches therefore measures
    // about 0.366.
    const double inch3 = 25.4 * 25.4 * 25.4;
    // Scaling needs three things at once: importing rather than opening, the scale flag, and a
    // document that has a unit. If one is absent the volume stays 6000. For centimetres each
    // length is divided by 10, so 6000 / 1000 gives 6.
    const Case cases[] = {
        {"open into an inch document", false, true, UnitSystem_Inches, 6000},
        {"import with scaling", true, true, UnitSystem_Inches, 6000 / inch3},
        {"import without scaling", true, false, UnitSystem_Inches, 6000},
        {"import into a document without units", true, true, UnitSystem_None, 6000},
        {"import into centimetres", true, true, UnitSystem_Centimeters, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitImportData data;
        std::string error;
        ASSERT_TRUE(ImportKitFile(W(file.path), 4, c.import, c.documentUnits, c.scale, data, &error))
            << error;
        // The unit reported is the file's own, whether or not the coordinates were scaled to
        // another.
        EXPECT_EQ(data.fileUnits, HW_UNITS_MILLIMETERS);
        ASSERT_EQ(data.objects.size(), 1u);
        EXPECT_NEAR(kitfixtures::BrepVolume(BRepAt(data, 0)->GetIwBrep()), c.volume, c.volume * 1e-4);
    }
}

TEST(ImportKitFileTest, YUpModelsTurnToZUp) {
    TempFile file(kitfixtures::WriteStep("yup.step", {{Shape::Box, "block"}}, "MM"));
    // The settings are shared by the whole process. The flag is put back right after the call and
    // before the first assertion, because a failing ASSERT leaves the test at once and would pass
    // the rotation on to later tests.
    GetKitImportSettings().rotateYUpToZUp = true;
    KitImportData data;
    std::string error;
    const bool ok = ImportKitFile(W(file.path), 4, false, UnitSystem_Millimeters, false, data, &error);
    GetKitImportSettings().rotateYUpToZUp = false;
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(data.objects.size(), 1u);
    BoundingBox3d box;
    // The turn maps (x, y, z) to (x, -z, y): the depth of 30 along z ends up at negative y, and
    // the height of 20 along y becomes the new z. A turn the other way would give a minimum y of 0
    // and a maximum z of 0.
    ASSERT_TRUE(data.objects[0]->GetBoundingBox(&box));
    // 10 x 20 x 30 along x, y, z becomes x 0..10, y -30..0, z 0..20.
    EXPECT_NEAR(box.min.y, -30, 1e-6);
    EXPECT_NEAR(box.max.z, 20, 1e-6);
}

TEST(ImportKitFileTest, IgesLevelsBecomeStylesColouredByTheirFirstEntity) {
    // Each mark holds the level, the IGES colour number (2 is red, 3 is green, 0 is none), the
    // blanked flag and the label. Red and green share level 7 on purpose, so that two colours
    // compete for one style.
    kitfixtures::IgesMarks red{7, 2, false, "RED"}, green{7, 3, false, "GREEN"}, plain{3, 0, false, nullptr};
    TempFile file(kitfixtures::WriteIges(
        "levels.igs", {{Shape::Box, red}, {Shape::SmallBox, green}, {Shape::Cylinder, plain}}, 1, "MM"));
    ASSERT_FALSE(file.path.empty());
    GeometryDatabase database;
    KitImportData data;
    std::string error;
    ASSERT_TRUE(ImportKitFile(W(file.path), 2, false, UnitSystem_Millimeters, false, data, &error)) << error;
    ASSERT_EQ(data.objects.size(), 3u);
    // With the flag false the data is applied as an opened file. The level styles are checked
    // after this call, and the objects' style indices refer to the table it leaves behind.
    ApplyKitImportData(database, data, false, nullptr);
    ASSERT_EQ(data.levelStyles.size(), 2u);
    // Styles are ordered by level number, not by place in the file: level 3 comes first although
    // its cylinder was written last. That entity has no colour, which leaves its style's colour at
    // 0.
    EXPECT_EQ(data.levelStyles[0].name, u"Level 3");
    EXPECT_EQ(data.levelStyles[0].color, 0u);
    EXPECT_EQ(data.levelStyles[1].name, u"Level 7");
    // The red box precedes the green one in the file, so level 7 is red and the green entity has
    // no say.
    EXPECT_EQ(data.levelStyles[1].color, 0xFF0000u);
    auto named = ByName(database.GetObjects());
    // The names are checked first because operator[] on a missing name would insert a null
    // pointer, and the next lines would dereference it.
    ASSERT_TRUE(named.count(u"RED") && named.count(u"GREEN"));
    EXPECT_EQ(named[u"RED"]->GetStyleIndex(), 1);
    EXPECT_EQ(named[u"GREEN"]->GetStyleIndex(), 1);
    // The style table returns colours with the top byte set to FF, while the level styles above
    // hold the bare red, green and blue.
    EXPECT_EQ(GetStyleColor(1), 0xFFFF0000u);
    // Opening replaces the table by the level styles.
    ASSERT_EQ(GetStyleList().GetCount(), 2u);
    platform::WString name;
    GetStyleName(1, name);
    EXPECT_EQ(name, u"Level 7");
    // Importing merges them: an equal style is reused, a new one appended.
    const std::uint32_t before = GetStyleList().GetCount();
    std::vector<CComClassPtr<GeomObjectBase>> imported;
    ASSERT_TRUE(ImportKitFileWithLevels(database, W(file.path), 2, true, &imported, &error)) << error;
    EXPECT_EQ(GetStyleList().GetCount(), before);
    for (const auto& object : imported)
        EXPECT_TRUE(object->GetStyleIndex() == 0 || object->GetStyleIndex() == 1);
    EXPECT_EQ(database.GetUnits(), UnitSystem_Millimeters);
}

TEST(ImportKitFileTest, PartsColouredWithoutLevelsShowTheirColours) {
    const std::filesystem::path file =
        std::filesystem::path(VYN_SHARED_DATA) / "step" / "red_cube_blue_cylinder.step";
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "no shared data";
    GeometryDatabase database;
    ResetDefaultStyles();
    // The count and the first style's name are taken before the file is opened, as the baseline
    // for showing that the defaults keep their places and that exactly two styles are added.
    const std::uint32_t defaults = GetStyleList().GetCount();
    ASSERT_GT(defaults, 0u);
    platform::WString firstName;
    GetStyleName(0, firstName);
    // Opened as the program opens it (the style table emptied first), then imported into it.
    std::string error;
    ASSERT_TRUE(OpenFile(database, W(file.string()), OpenMode_Normal, true, &error)) << error;
    // The file's own colours (0..1 in the file, rounded to 0..255), each once in the table.
    const std::map<platform::WString, std::uint32_t> expected = {{u"red_cube", 0xDD5228u},
                                                                 {u"blue_cylinder", 0x3B61B4u}};
    auto named = ByName(database.GetObjects());
    for (const auto& [name, color] : expected) {
        SCOPED_TRACE(platform::ToUtf8(name));
        ASSERT_TRUE(named.count(name));
        const std::int32_t index = named[name]->GetStyleIndex();
        // The colour is read through the object's style index, so this checks the whole chain from
        // object to style to colour, not just that such a style exists somewhere in the table.
        EXPECT_EQ(GetStyleColor(index), 0xFF000000u | color);
        platform::WString styleName;
        GetStyleName(index, styleName);
        EXPECT_EQ(styleName, ColourStyleName(color));
    }
    // The default styles stay first (what the file leaves uncoloured keeps the default style); the two
    // colours are added once, and importing the file again reuses them.
    EXPECT_EQ(GetStyleList().GetCount(), defaults + 2);
    platform::WString stillFirst;
    GetStyleName(0, stillFirst);
    EXPECT_EQ(stillFirst, firstName);
    std::vector<CComClassPtr<GeomObjectBase>> imported;
    ASSERT_TRUE(ImportKitFileWithLevels(database, W(file.string()), 4, true, &imported, &error)) << error;
    EXPECT_EQ(GetStyleList().GetCount(), defaults + 2);
    // The map's at() throws for a name it doesn't hold, so an imported object with an unexpected
    // or empty name fails the test as well as one with the wrong colour.
    for (const auto& object : imported)
        EXPECT_EQ(GetStyleColor(object->GetStyleIndex()), 0xFF000000u | expected.at(object->GetName()));
}

TEST(ImportKitFileTest, JoinOnImportMakesSolidsOfIgesFaces) {
    // Both boxes are on level 4 without colour or label and differ only in the blanked flag. With
    // no names to go by, the joined solids are told apart by volume further down.
    kitfixtures::IgesMarks shown{4, 0, false, nullptr}, blanked{4, 0, true, nullptr};
    TempFile file(
        kitfixtures::WriteIges("faces.igs", {{Shape::Box, shown}, {Shape::SmallBox, blanked}}, 0, "MM"));
    ASSERT_FALSE(file.path.empty());
    struct Case {
        bool join;
        // Two boxes of six faces each give 12 objects when left separate and 2 when joined.
        size_t objects;
    };
    for (const Case& c : {Case{false, 12}, Case{true, 2}}) {
        SCOPED_TRACE(c.join ? "joined" : "separate");
        // This is a process-wide setting, so it is switched off again straight after the import,
        // ahead of assertions that could leave the test early.
        GetKitImportSettings().igesJoinOnImport = c.join;
        KitImportData data;
        std::string error;
        const bool ok = ImportKitFile(W(file.path), 2, false, UnitSystem_Millimeters, false, data, &error);
        GetKitImportSettings().igesJoinOnImport = false;
        ASSERT_TRUE(ok) << error;
        ASSERT_EQ(data.objects.size(), c.objects);
        if (!c.join) {
            for (size_t i = 0; i < data.objects.size(); ++i)
                EXPECT_EQ(BRepAt(data, i)->GetIwBrep()->GetFaceCount(), 1u);
            continue;
        }
        // The box's faces make one closed solid (shown); the blanked small box is hidden.
        std::map<size_t, BRep*> byFaces;
        // The keys are volumes rounded to whole numbers: 6000 for the box and 1 for the small box.
        // Rounding absorbs the error of the measured volume, which would make an exact
        // floating-point key useless.
        for (size_t i = 0; i < data.objects.size(); ++i)
            byFaces[static_cast<size_t>(std::lround(kitfixtures::BrepVolume(BRepAt(data, i)->GetIwBrep())))] =
                BRepAt(data, i);
        ASSERT_TRUE(byFaces.count(6000) && byFaces.count(1));
        BRep* big = byFaces[6000];
        EXPECT_EQ(big->GetIwBrep()->GetFaceCount(), 6u);
        EXPECT_TRUE(big->GetIwBrep()->IsManifoldSolid());
        EXPECT_TRUE(kitfixtures::IsValidBrep(big->GetIwBrep()));
        EXPECT_FALSE(big->IsHidden());
        EXPECT_TRUE(byFaces[1]->IsHidden());
        // Both boxes lie on level 4, so this holds whichever of the two solids comes first.
        EXPECT_EQ(data.levels[0], 4);
    }
}

// Each bad file goes through opening, importing and the bare translation. All must fail with a
// message that names the cause or the expected format, and the database must end as it was after
// the one good import.
TEST(ImportKitFileTest, FailedTranslationsAreReportedAndChangeNothing) {
    const std::string full = kitfixtures::WriteStep("full.step", {{Shape::Box, "b"}}, "MM");
    std::string text;
    {
        std::ifstream in(full, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    TempFile fullFile(full);
    // The first third of a valid file keeps a correct STEP header, so the failure has to come from
    // the missing content and not from the file's first bytes.
    TempFile truncated(WriteText("cut.step", text.substr(0, text.size() / 3)));
    // The length counts 3 control bytes, 13 characters of text and the final high byte, 17 in all.
    // It must follow any change to the literal, since a larger count would read beyond its text.
    TempFile garbage(WriteText("garbage.stp", std::string("\x7f\x01\x02 not a model \xff", 17)));
    TempFile stepAsIges(WriteText("step.igs", text));
    TempFile pdfAsSat(WriteText("paper.sat", "%PDF-1.4\n%%EOF\n"));
    TempFile empty(WriteText("empty.iges", ""));
    struct Case {
        const char* name;
        std::string path;
        int type;
        const char* says;
    };
    const Case cases[] = {
        {"missing", kitfixtures::TempPath("missing.stp"), 4, "cannot open"},
        {"a folder", std::filesystem::temp_directory_path().string(), 4, "cannot open"},
        {"truncated STEP", truncated.path, 4, "STEP"},
        {"garbage", garbage.path, 4, "STEP"},
        {"STEP named IGES", stepAsIges.path, 2, "IGES"},
        {"PDF named SAT", pdfAsSat.path, 3, "SAT"},
        {"empty", empty.path, 2, "IGES"},
    };
    GeometryDatabase database;
    database.SetUnits(UnitSystem_Inches, DistanceDisplay_Decimal);
    // A good import comes first so that the database has contents to lose. The count and revision
    // are recorded after it, which keeps its own changes out of the comparison.
    ASSERT_TRUE(ImportKitFileWithLevels(database, W(full), 4, true, nullptr, nullptr));
    const size_t count = database.GetObjectCount();
    const std::uint64_t revision = GetDatabaseRevision();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // Both modes are tried because a successful opening takes over the file's unit: a failed
        // one must not get as far as changing it.
        for (bool import : {true, false}) {
            EXPECT_FALSE(ImportKitFileWithLevels(database, W(c.path), c.type, import, nullptr, &error));
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
        // The translation is also called without a database, to check what the caller's data holds
        // after a failure: a status other than success and no partly read objects.
        KitImportData data;
        EXPECT_FALSE(ImportKitFile(W(c.path), c.type, false, UnitSystem_Millimeters, false, data, &error));
        EXPECT_NE(data.status, IW_SUCCESS);
        EXPECT_TRUE(data.objects.empty());
    }
    EXPECT_EQ(database.GetObjectCount(), count);
    // The revision is a global counter, not a member of the database, so it also reveals a change
    // that was made and then undone, which the object count would miss.
    EXPECT_EQ(GetDatabaseRevision(), revision);
    EXPECT_EQ(database.GetUnits(), UnitSystem_Inches);
}

TEST(ImportKitFileTest, SatFixturesGiveTheirFacesAndVolumes) {
    struct Case {
        const char* file;
        const char* folder;
        size_t faces;
        bool solid;
        // Expected values are in the file's own unit, since opening doesn't scale. The sphere of
        // radius 5 gives 4/3 * pi * 125, about 523.6; the plate gives 100 - 4 * pi, about 87.43;
        // the periodic wall of radius 5 and height 10 gives about 314.16.
        double volume; // or the area of an open face
        std::int32_t units;
    };
    const Case cases[] = {
        {"block.sat", VYN_KERNEL_TEST_DATA, 6, true, 6000, UnitSystem_Inches},
        {"cylinder.sat", VYN_KERNEL_TEST_DATA, 3, true, M_PI * 250, UnitSystem_Millimeters},
        {"sphere.sat", VYN_KERNEL_TEST_DATA, 1, true, 4.0 / 3 * M_PI * 125, UnitSystem_Millimeters},
        {"plate_hole.sat", VYN_KERNEL_TEST_DATA, 1, false, 100 - 4 * M_PI, UnitSystem_Millimeters},
        {"spline_patch.sat", VYN_KERNEL_TEST_DATA, 1, false, 107.9036903, UnitSystem_Millimeters},
        // The patch's surface written as a reference to an earlier definition.
        {"ref_spline.sat", VYN_FILES_TEST_DATA, 1, false, 107.9036903, UnitSystem_Millimeters},
        // A cylinder wall on a periodic rational spline, bounded by its two circles without a seam.
        {"periodic_spline.sat", VYN_FILES_TEST_DATA, 1, false, 2 * M_PI * 5 * 10, UnitSystem_Millimeters},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        GeometryDatabase database;
        std::vector<CComClassPtr<GeomObjectBase>> result;
        std::string error;
        ASSERT_TRUE(ImportKitFileWithLevels(database, W(std::string(c.folder) + "/" + c.file), 3, false,
                                            &result, &error))
            << error;
        EXPECT_EQ(database.GetUnits(), c.units);
        ASSERT_EQ(result.size(), 1u);
        BRep* brep = AsBRep(result[0].Get());
        ASSERT_NE(brep, nullptr);
        IwBrep* kernel = brep->GetIwBrep();
        EXPECT_EQ(kernel->GetFaceCount(), c.faces);
        EXPECT_TRUE(kitfixtures::IsValidBrep(kernel));
        EXPECT_EQ(kernel->IsManifoldSolid(), c.solid);
        // An open face encloses no volume, so its area is measured instead. The solid flag used
        // here was compared with the kernel's own answer just before.
        const double measured = c.solid ? kitfixtures::BrepVolume(kernel) : kitfixtures::BrepArea(kernel);
        // The tolerance is 0.2 percent of the expected value, for example 12 on the block's 6000.
        EXPECT_NEAR(measured, c.volume, c.volume * 2e-3);
    }
}

TEST(ImportKitFileTest, AFileWithoutKnownUnitsOpensWithoutUnits) {
    std::ifstream in(std::string(VYN_KERNEL_TEST_DATA) + "/block.sat", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The third line begins with the length of a unit in millimetres: 3 mm is no unit system.
    const std::size_t line = text.find('\n', text.find('\n') + 1) + 1;
    // Only the text up to the first space is replaced. The rest of the line stays, and the new
    // number may differ in length from the old one.
    text.replace(line, text.find(' ', line) - line, "3.0");
    TempFile file(WriteText("three_mm.sat", text));
    GeometryDatabase database;
    // Both the unit and the display differ from the values expected afterwards, so the checks
    // prove that opening resets the two together.
    database.SetUnits(UnitSystem_Inches, DistanceDisplay_FeetInches);
    std::string error;
    ASSERT_TRUE(ImportKitFileWithLevels(database, W(file.path), 3, false, nullptr, &error)) << error;
    EXPECT_EQ(database.GetUnits(), UnitSystem_None);
    EXPECT_EQ(database.GetDistanceDisplay(), DistanceDisplay_Decimal);
    EXPECT_EQ(database.GetObjectCount(), 1u);
}

TEST(ImportKitFileTest, RealWorldFilesImport) {
    const std::filesystem::path root(VYN_SHARED_DATA);
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << "no sample files";
    struct Case {
        const char* file;
        int type;
        std::int32_t units;
        // A lower limit, not an exact count.
        size_t minObjects;
        size_t faces; // 0: not checked
        bool valid = true;
    };
    const Case cases[] = {
        {"step/face_recognition_sample_part.stp", 4, UnitSystem_Millimeters, 1, 23},
        {"step/bug30149_comb_bug.step", 4, UnitSystem_Millimeters, 1, 11},
        {"step/trj7_c2-ug-214.stp", 4, UnitSystem_Inches, 1, 0},
        // Declares centimetres and inches; the length unit of its context is the inch.
        {"step/trj7_k1-id-214.stp", 4, UnitSystem_Inches, 1, 0},
        {"step/red_cube_blue_cylinder.step", 4, UnitSystem_Meters, 2, 0},
        {"iges/OCC8842_cylinder_Ideas.igs", 2, UnitSystem_Millimeters, 1, 0},
        {"iges/surf114.igs", 2, UnitSystem_Inches, 1, 0},
        {"iges/bug27069_points-with-comments.igs", 2, UnitSystem_None, 1, 0},
        // Its pips are spherical caps around the sphere's pole.
        {"sat/Dice.sat", 3, UnitSystem_Inches, 1, 47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A sample that is absent is passed over, so a partial data set still tests the files it
        // has.
        if (!std::filesystem::exists(root / c.file))
            continue;
        GeometryDatabase database;
        std::vector<CComClassPtr<GeomObjectBase>> result;
        std::string error;
        ASSERT_TRUE(
            ImportKitFileWithLevels(database, W((root / c.file).string()), c.type, false, &result, &error))
            << error;
        EXPECT_GE(result.size(), c.minObjects);
        size_t faces = 0, invalid = 0;
        // Objects of other kinds, such as points, count towards the minimum above but not towards
        // the faces or the validity check.
        for (const auto& object : result)
            if (BRep* brep = AsBRep(object.Get())) {
                faces += brep->GetIwBrep()->GetFaceCount();
                invalid += kitfixtures::IsValidBrep(brep->GetIwBrep()) ? 0 : 1;
            }
        if (c.valid) {
            EXPECT_EQ(invalid, 0u);
        }
        if (c.faces) {
            EXPECT_EQ(faces, c.faces);
        }
        // In this table UnitSystem_None means that the unit is not checked, not that the document
        // must end up without one.
        if (c.units != UnitSystem_None) {
            EXPECT_EQ(database.GetUnits(), c.units);
        }
    }
}

} // namespace

namespace {

// Each file is read twice, with joining off and then on. Joining must reduce the number of objects
// while keeping the total of faces.
TEST(ImportKitFileTest, RealWorldIgesFacesJoinIntoFewerObjects) {
    const std::filesystem::path root(VYN_SHARED_DATA);
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << "no sample files";
    struct Case {
        const char* file;
        size_t separate, joined;
        bool valid; // every joined piece passes the check
    };
    const Case cases[] = {
        {"iges/UKI60998.igs", 11, 1, true},
        // Holds trims longer than their edges.
        {"iges/bug22566_test_Bad.igs", 9, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (!std::filesystem::exists(root / c.file))
            continue;
        // Index 0 holds the totals of the separate reading and index 1 those of the joined one,
        // matching the loop variable.
        size_t objects[2] = {0, 0}, faces[2] = {0, 0}, invalid[2] = {0, 0};
        for (int join = 0; join < 2; ++join) {
            GetKitImportSettings().igesJoinOnImport = join == 1;
            KitImportData data;
            std::string error;
            const bool ok = ImportKitFile(W((root / c.file).string()), 2, false, UnitSystem_Millimeters,
                                          false, data, &error);
            // Switched off before the assertion, so that a failed read can't leave joining on for
            // other tests.
            GetKitImportSettings().igesJoinOnImport = false;
            ASSERT_TRUE(ok) << error;
            for (const auto& object : data.objects)
                if (BRep* brep = AsBRep(object.Get())) {
                    ++objects[join];
                    faces[join] += brep->GetIwBrep()->GetFaceCount();
                    invalid[join] += kitfixtures::IsValidBrep(brep->GetIwBrep()) ? 0 : 1;
                }
        }
        EXPECT_EQ(objects[0], c.separate);
        EXPECT_EQ(objects[1], c.joined);
        // Equal totals show that joining only regroups faces: a join that dropped faces could
        // still reach the expected object count, for instance 1 in place of 11.
        EXPECT_EQ(faces[1], faces[0]);
        EXPECT_EQ(invalid[0], 0u);
        if (c.valid) {
            EXPECT_EQ(invalid[1], 0u);
        }
    }
}

} // namespace
