// The file commands: filter rows, script arguments, the unsaved-changes rule, open, import, export and
// their failures, and the path import into the document.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "KitFixtures.h"
#include "core/FileUtilities.h"
#include "core/UnitSystems.h"
#include "document/DocumentServices.h"
#include "document/FileCommands.h"
#include "document/FileWriters.h"
#include "document/GeometryDatabase.h"
#include "document/ImportAiFile.h"
#include "document/ImportKitFile.h"
#include "document/Styles.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/ObjectKinds.h"
#include "kernel/topo/IwBrep.h"

namespace {

using kitfixtures::Shape;
using platform::WString;

// Test paths are UTF-8 std::string while the file commands take platform strings, so paths pass
// through here on the way in.
WString W(const std::string& text) {
    return platform::FromUtf8(text);
}

using kitfixtures::TempFile;

// Binary mode keeps the newlines as written, so byte counts inside the text, such as a PDF stream
// length, stay true. The unnamed stream closes at the end of its statement, so the file is
// complete before the path is returned.
std::string WriteText(const std::string& name, const std::string& text) {
    std::string path = kitfixtures::TempPath(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Keeps row order, so comparing the result with a list checks the order of the rows as well as
// which ones are there.
std::vector<WString> Descriptions(const std::vector<core::DialogFilter>& rows) {
    std::vector<WString> out;
    for (const auto& row : rows)
        out.push_back(row.description);
    return out;
}

// A document with a saved state and one unsaved change.
void MakeChanged(GeometryDatabase& database) {
    // The file name comes first and the edit after it, so the document has both a file and a
    // pending change. A failed ASSERT here leaves only this helper, not the test that called it.
    database.SetCurrentFile(u"/tmp/saved.3dm", 0);
    database.AddObject(CreateLineObject(Point3d(0, 0, 0), Point3d(1, 0, 0)));
    ASSERT_TRUE(database.IsModified());
}

class FileCommandsTest : public ::testing::Test {
protected:
    // A running program's style table always holds the built-in styles.
    void SetUp() override { ResetDefaultStyles(); }
    // These hooks outlive a single test, and the tests install lambdas that capture their own
    // locals by reference. Left in place, a hook would reach into a finished test's stack or
    // answer a dialog in the next one.
    void TearDown() override {
        SetSaveChangesPrompt(nullptr);
        GetDocumentServices().placeImportedPart = nullptr;
        core::SetFileDialogRunner(nullptr);
    }
};

TEST_F(FileCommandsTest, FilterRowsDropExcludedTypes) {
    EXPECT_EQ(Descriptions(GetOpenFilterRows(u"")),
              (std::vector<WString>{u"OpenNURBS 3D Models (*.3dm)", u"IGES (*.igs; *.iges)", u"SAT (*.sat)",
                                    u"STEP (*.stp; *.step)", u"Illustrator (*.ai; *.eps; *.pdf)",
                                    u"All supported"}));
    // The exclusion list may mix commas, semicolons and spaces, and an extension may be bare,
    // dotted or starred, in either case. One extension removes its whole row: stp alone drops the
    // row that also offers step.
    EXPECT_EQ(Descriptions(GetOpenFilterRows(u"stp, .sat;*.IGS")),
              (std::vector<WString>{u"OpenNURBS 3D Models (*.3dm)", u"Illustrator (*.ai; *.eps; *.pdf)",
                                    u"All supported"}));
    EXPECT_EQ(Descriptions(GetSaveFilterRows(u"stp, .sat;igs")),
              (std::vector<WString>{u"OpenNURBS 3D Models (*.3dm)", u"Wavefront OBJ (*.obj)", u"STL (*.stl)",
                                    u"3DS (*.3ds)", u"LWO (*.lwo)", u"FBX (*.fbx)", u"SketchUp SKP (*.skp)",
                                    u"Illustrator (*.ai)"}));
    // The eight rows listed above plus the three that were excluded there (STEP, SAT and IGES)
    // make eleven.
    EXPECT_EQ(GetSaveFilterRows(u"").size(), 11u);
}

// The parser edits the name in place: it cuts the mode word from the end, then the surrounding
// quotes, and returns the mode.
TEST_F(FileCommandsTest, OpenArgumentsTakeTheirModeSuffixAndLoseTheirQuotes) {
    struct Case {
        const char16_t* text;
        const char16_t* name;
        std::int32_t mode;
    };
    // The edge cases are the rules to keep: the mode word matches in any case and needs no space
    // before it, so "atemplate" becomes "a" in template mode. A text that is nothing but the mode
    // word remains a file name, and doubled quotes come off in pairs.
    const Case cases[] = {
        {u"\"/models/a b.3dm\" readonly", u"/models/a b.3dm", OpenMode_ReadOnly},
        {u"\"/models/a.3dm\" Template", u"/models/a.3dm", OpenMode_Template},
        {u"/models/atemplate", u"/models/a", OpenMode_Template},
        {u"/models/a.3dm", u"/models/a.3dm", OpenMode_Normal},
        {u"readonly", u"readonly", OpenMode_Normal},
        {u"\"\"/m.3dm\"\"", u"/m.3dm", OpenMode_Normal},
        {u"", u"", OpenMode_Normal},
    };
    for (const Case& c : cases) {
        WString name = c.text;
        // The message prints c.text because name has already been rewritten by the call.
        EXPECT_EQ(ParseOpenModeSuffix(name), c.mode) << platform::ToUtf8(c.text);
        EXPECT_EQ(name, c.name);
    }
    // Only the outer quotes go; one inside the name stays.
    EXPECT_EQ(StripDoubleQuotes(u"\"a\"b\""), u"a\"b");
}

TEST_F(FileCommandsTest, NewAndOpenNeverDiscardUnsavedChangesUnasked) {
    TempFile step(kitfixtures::WriteStep("open.step", {{Shape::Box, "block"}}, "MM"));
    GeometryDatabase database;
    MakeChanged(database);
    std::string error;
    // With no prompt installed there is nobody to ask, so the command refuses with an error rather
    // than drop the change.
    EXPECT_FALSE(OpenFile(database, W(step.path), OpenMode_Normal, false, &error));
    EXPECT_NE(error.find("unsaved changes"), std::string::npos);
    EXPECT_FALSE(NewFile(database, false, &error));
    EXPECT_EQ(database.GetObjectCount(), 1u);
    EXPECT_EQ(database.GetCurrentFileName(), u"/tmp/saved.3dm");

    int asked = 0;
    SetSaveChangesPrompt([&](GeometryDatabase&) {
        ++asked;
        return SaveChanges_Cancel;
    });
    // A cancelled prompt also returns false, so callers have to look at the error text to tell a
    // cancel (empty) from a failure (filled).
    EXPECT_FALSE(OpenFile(database, W(step.path), OpenMode_Normal, false, &error));
    EXPECT_TRUE(error.empty()); // cancelled, not failed
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(database.GetObjectCount(), 1u);

    SetSaveChangesPrompt([&](GeometryDatabase&) { return SaveChanges_Discard; });
    ASSERT_TRUE(OpenFile(database, W(step.path), OpenMode_Normal, false, &error)) << error;
    ASSERT_EQ(database.GetObjectCount(), 1u);
    // The count is 1 before and after the open, so only the kind of object shows that the line was
    // replaced by the imported block.
    EXPECT_NE(AsBRep(database.GetObjects()[0].Get()), nullptr);
    // An imported model has no file to save back to.
    EXPECT_TRUE(database.GetCurrentFileName().empty());
    EXPECT_FALSE(database.IsModified());
    EXPECT_TRUE(NewFile(database, false, &error)) << error;
    EXPECT_EQ(database.GetObjectCount(), 0u);
}

TEST_F(FileCommandsTest, AFailedOpenKeepsTheDocumentAndItsFile) {
    TempFile bad(WriteText("bad.stp", "ISO-10303-21;\nHEADER;\nthis is not"));
    TempFile pdf(WriteText("nothing.pdf", "%PDF-1.4\n0 0 100 50 re f\n"));
    TempFile text(WriteText("notes.txt", "hello"));
    GeometryDatabase database;
    MakeChanged(database);
    // Four ways to fail: a STEP file that breaks off in its header, a PDF without any objects, an
    // extension that is not a model type, and a file that does not exist. The document has unsaved
    // changes, so passing true keeps that rule from being the reason for the refusal.
    for (const std::string& path : {bad.path, pdf.path, text.path, kitfixtures::TempPath("missing.igs")}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(OpenFile(database, W(path), OpenMode_Normal, true, &error));
        EXPECT_FALSE(error.empty());
        // The same text has to reach the out parameter and the stored last error, because script
        // callers can read only the stored one.
        EXPECT_EQ(GetLastFileCommandError(), error);
        EXPECT_EQ(database.GetObjectCount(), 1u);
        EXPECT_EQ(database.GetCurrentFileName(), u"/tmp/saved.3dm");
    }
}

TEST_F(FileCommandsTest, CancelledDialogsChangeNothing) {
    GeometryDatabase database;
    // Starts non-empty so that the empty check below proves the command cleared it, not merely
    // that it left it alone.
    std::string error = "x";
    // An empty name means "ask with the file dialog". No dialog runner is installed at this point,
    // and that counts as a cancel.
    EXPECT_FALSE(OpenFile(database, u"", OpenMode_Normal, true, &error));
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(ImportFile(database, u"", false, nullptr, &error));
    EXPECT_FALSE(Save(database, &error)); // no file name: the save dialog asks, and is cancelled
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(IncrementalSave(database, &error));
    EXPECT_FALSE(ExportFile(database, u"", u"", &error));
    EXPECT_TRUE(error.empty());
    // The dialog's choice is used.
    TempFile step(kitfixtures::WriteStep("chosen.step", {{Shape::Box, "block"}}, "MM"));
    // A runner answers the dialog by writing the chosen path into the request and returning true.
    core::SetFileDialogRunner([&](core::FileDialogRequest& request) {
        request.path = W(step.path);
        return true;
    });
    EXPECT_TRUE(ImportFile(database, u"", false, nullptr, &error)) << error;
    EXPECT_EQ(database.GetObjectCount(), 1u);
}

TEST_F(FileCommandsTest, ImportSelectsAndAPartThatIsNotPlacedLeavesNothing) {
    TempFile step(
        kitfixtures::WriteStep("part.step", {{Shape::Box, "block"}, {Shape::Cylinder, "pin"}}, "MM"));
    GeometryDatabase database;
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    std::string error;
    ASSERT_TRUE(ImportFile(database, W(step.path), false, &objects, &error)) << error;
    ASSERT_EQ(objects.size(), 2u);
    for (const auto& object : objects) {
        EXPECT_TRUE(database.Contains(object.Get()));
        EXPECT_TRUE(object->IsSelected());
    }
    // No placement picker yet: a part import refuses before reading.
    EXPECT_FALSE(ImportFile(database, W(step.path), true, nullptr, &error));
    // The wording check separates this refusal from a read error, since the same file was imported
    // without trouble just above.
    EXPECT_NE(error.find("placed"), std::string::npos);
    EXPECT_EQ(database.GetObjectCount(), 2u);

    // Runs the part import with the user declining and then accepting the placement. The document
    // must look the same after both, and only the return value differs.
    for (bool placed : {false, true}) {
        SCOPED_TRACE(placed);
        // Reset on each pass, so the callback has to run again and be handed both parts of the
        // file.
        size_t seen = 0;
        GetDocumentServices().placeImportedPart =
            [&](std::uint32_t, const std::vector<CComClassPtr<GeomObjectBase>>& o, const ParamPlane&) {
                seen = o.size();
                return placed;
            };
        // Taken before the import, so styles that a part brings in and leaves behind would show up
        // as a higher count.
        const std::int32_t styles = GetStyleCount();
        EXPECT_EQ(ImportFile(database, W(step.path), true, nullptr, &error), placed);
        EXPECT_EQ(seen, 2u);
        EXPECT_EQ(database.GetObjectCount(), 2u); // the originals go; a placement's copies are the factory's
        EXPECT_EQ(GetStyleCount(), styles);
    }
}

TEST_F(FileCommandsTest, ScriptMembersReportFailures) {
    TempFile bad(WriteText("bad.igs", "garbage"));
    GeometryDatabase database;
    // Starts as true so that the failing call must write false itself.
    VARIANT_BOOL done = VARIANT_TRUE;
    BStr name(W(bad.path));
    EXPECT_EQ(ScriptFileImport(database, name, VARIANT_FALSE, &done), E_FAIL);
    EXPECT_EQ(done, VARIANT_FALSE);
    // Script members have no error parameter. A real failure gives E_FAIL and leaves its text
    // here, while a cancel gives S_OK with done set to false.
    EXPECT_FALSE(GetLastFileCommandError().empty());
    // Cancelled: not a failure.
    EXPECT_EQ(ScriptSave(database, &done), S_OK);
    EXPECT_EQ(done, VARIANT_FALSE);
    TempFile step(kitfixtures::WriteStep("script.step", {{Shape::Box, "block"}}, "MM"));
    // Scripts pass the path in quotes, so this also covers the stripping of quotes on the way into
    // the open command.
    BStr quoted(u"\"" + W(step.path) + u"\"");
    EXPECT_EQ(ScriptOpen(database, quoted, VARIANT_TRUE, &done), S_OK);
    EXPECT_EQ(done, VARIANT_TRUE);
    EXPECT_EQ(database.GetObjectCount(), 1u);
    EXPECT_EQ(ScriptGetOpenFileName(database, nullptr, VARIANT_FALSE, nullptr), E_POINTER);
}

TEST_F(FileCommandsTest, ExportsReadBack) {
    GeometryDatabase database;
    // Inches differ from the millimetres handed to the reader below, so the unit check on
    // read-back can pass only if the exported file carries its own units.
    database.SetUnits(UnitSystem_Inches, DistanceDisplay_Decimal);
    BRep* box = CreateBoxObject(ParamPlane(), 1, 2, 3);
    ASSERT_NE(box, nullptr);
    box->SetObjectName(u"crate");
    database.AddObject(box);
    database.AddObject(CreateRectangleObject(ParamPlane(), 2, 1));
    struct Case {
        const char* file;
        // The number is handed to ImportKitFile as its file type, so it must agree with the
        // extension beside it. The mesh formats have 0 and are checked for size only.
        int type; // read back as (0: not read back)
    };
    for (const Case& c : {Case{"out.step", 4}, Case{"out.igs", 2}, Case{"out.sat", 3}, Case{"out.obj", 0},
                          Case{"out.stl", 0}, Case{"out.fbx", 0}}) {
        SCOPED_TRACE(c.file);
        TempFile file(kitfixtures::TempPath(c.file));
        std::string error;
        ASSERT_TRUE(ExportFile(database, W(file.path), u"", &error)) << error;
        ASSERT_GT(std::filesystem::file_size(file.path), 100u);
        if (c.type == 0)
            continue;
        KitImportData data;
        ASSERT_TRUE(ImportKitFile(W(file.path), c.type, false, UnitSystem_Millimeters, false, data, &error))
            << error;
        EXPECT_EQ(data.fileUnits, HW_UNITS_INCHES);
        BRep* read = nullptr;
        WString name;
        // The first solid found supplies the name to check. Every other object, such as the
        // unnamed rectangle, must come back with an empty name.
        for (size_t i = 0; i < data.objects.size(); ++i) {
            if (!read && AsBRep(data.objects[i].Get()))
                read = AsBRep(data.objects[i].Get()), name = data.names[i];
            else
                EXPECT_TRUE(data.names[i].empty()); // no names made up for unnamed objects
        }
        ASSERT_NE(read, nullptr);
        // 1 x 2 x 3 gives 6, so the geometry is still in the file's inches. Scaling to millimetres
        // would give 6 x 25.4 x 25.4 x 25.4, about 98322.
        EXPECT_NEAR(kitfixtures::BrepVolume(read->GetIwBrep()), 6, 1e-4);
        // The name is compared for STEP and SAT only; IGES is checked for units and volume but not
        // for the name.
        if (c.type == 4 || c.type == 3) {
            EXPECT_EQ(name, u"crate");
        }
    }
    // STL: one binary record per triangle, at least two per box side.
    TempFile stl(kitfixtures::TempPath("count.stl"));
    ASSERT_TRUE(ExportFile(database, W(stl.path), u"", nullptr));
    // A binary STL has an 80-byte header, a 4-byte count and 50 bytes per triangle. A box with two
    // triangles on each of its six sides takes 84 + 12 x 50 = 684 bytes.
    const auto size = std::filesystem::file_size(stl.path);
    EXPECT_EQ((size - 84) % 50, 0u);
    EXPECT_GE((size - 84) / 50, 12u);
}

TEST_F(FileCommandsTest, IllustratorExportReadsBackAsTheSameCurves) {
    GeometryDatabase database;
    database.SetUnits(UnitSystem_Millimeters, DistanceDisplay_Decimal);
    database.AddObject(CreateRectangleObject(ParamPlane(), 100, 50));
    ParamPlane centre;
    centre.origin = Point3d(200, 0, 0);
    database.AddObject(CreateCircleObject(centre, 25, nullptr));
    TempFile file(kitfixtures::TempPath("paths.ai"));
    std::string error;
    ASSERT_TRUE(ExportFile(database, W(file.path), u"", &error)) << error;
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    // Export and import must agree on the scale between points and millimetres. If one side left
    // it out, sizes would be off by 72 / 25.4, about 2.8 times, far beyond the tolerance below.
    ASSERT_TRUE(ReadAiFile(W(file.path), UnitSystem_Millimeters, objects, &error)) << error;
    ASSERT_EQ(objects.size(), 2u);
    for (const auto& object : objects) {
        BoundingBox3d box;
        ASSERT_TRUE(object->GetBoundingBox(&box));
        // Tells the two shapes apart without relying on their order in the file: the circle
        // reaches x = 225, while the rectangle is only 100 wide and sits at the origin.
        const bool rectangle = box.max.x < 150;
        EXPECT_NEAR(box.max.x - box.min.x, rectangle ? 100 : 50, 0.05);
        EXPECT_NEAR(box.max.y - box.min.y, rectangle ? 50 : 50, 0.05);
        EXPECT_TRUE(AsKind<Curve>(object.Get())->IsClosed());
    }
}

TEST_F(FileCommandsTest, ExportRefusesTypesWithoutAWriterAndEmptySelections) {
    GeometryDatabase database;
    database.AddObject(CreateBoxObject(ParamPlane(), 1, 1, 1));
    for (const char* name : {"out.skp", "out", "out.eps", "out.pdf"}) {
        SCOPED_TRACE(name);
        const std::string path = kitfixtures::TempPath(name);
        std::string error;
        EXPECT_FALSE(ExportFile(database, W(path), u"", &error));
        EXPECT_FALSE(error.empty());
        // The refusal has to leave no empty or partial file on disk.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    const std::string path = kitfixtures::TempPath("none.step");
    std::string error;
    // The box was added but not selected, so an export limited to the selection finds no objects.
    EXPECT_FALSE(ExportFile(database, W(path), u"selected", &error));
    EXPECT_NE(error.find("nothing"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(FileCommandsTest, PathImportAddsCurvesInDocumentUnits) {
    // The stream length of 16 counts "0 0 100 50 re", its newline, the "f" and the last newline.
    // Change the drawing commands and this number has to follow.
    const std::string pdf =
        "%PDF-1.4\n1 0 obj\n<< /Length 16 >>\nstream\n0 0 100 50 re\nf\nendstream\nendobj\n%%EOF\n";
    TempFile file(WriteText("rect.pdf", pdf));
    GeometryDatabase database;
    database.SetUnits(UnitSystem_Inches, DistanceDisplay_Decimal);
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    std::string error;
    ASSERT_TRUE(ImportAiFile(database, W(file.path), true, &objects, &error)) << error;
    ASSERT_EQ(objects.size(), 1u);
    Curve* curve = AsKind<Curve>(objects[0].Get());
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetSegmentCount(), 4u);
    EXPECT_TRUE(curve->IsClosed());
    EXPECT_TRUE(curve->IsSelected());
    BoundingBox3d box;
    ASSERT_TRUE(curve->GetBoundingBox(&box));
    // PDF coordinates are in points, 72 to the inch, so a width of 100 becomes about 1.389 in a
    // document set to inches.
    EXPECT_NEAR(box.max.x, 100.0 / 72, 1e-9);
    EXPECT_NEAR(box.max.y, 50.0 / 72, 1e-9);

    // The first 40 bytes end right after the word "stream", so the object is announced but none of
    // its data is there.
    TempFile bad(WriteText("bad.pdf", pdf.substr(0, 40)));
    const size_t count = database.GetObjectCount();
    EXPECT_FALSE(ImportAiFile(database, W(bad.path), true, nullptr, &error));
    EXPECT_NE(error.find("truncated"), std::string::npos);
    EXPECT_EQ(database.GetObjectCount(), count);
}

} // namespace

namespace {

TEST_F(FileCommandsTest, AModelWithDamagedRecordsOpensReadOnlySoSaveCannotDropThem) {
    GeometryDatabase database;
    for (double x : {1.0, 123.25, 3.0})
        database.AddObject(CreateLineObject(Point3d(0, 0, 0), Point3d(x, 0, 0)));
    TempFile file(kitfixtures::TempPath("damaged.3dm"));
    std::string error;
    ASSERT_TRUE(SaveAs(database, W(file.path), u"", &error)) << error;
    std::string bytes;
    {
        std::ifstream in(file.path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The second line's end point changes without its checksum: that record is damaged.
    const double mark = 123.25;
    // The raw memory bytes of the number serve as the search key. This needs a value found nowhere
    // earlier in the file, which is why the second line ends at 123.25 and not at a round number.
    const std::string pattern(reinterpret_cast<const char*>(&mark), sizeof mark);
    const size_t at = bytes.find(pattern);
    ASSERT_NE(at, std::string::npos);
    // On a little-endian machine byte 5 of 123.25 is 0xD0, and flipping this bit makes it 0xC0,
    // which reads as 123.0. The value remains an ordinary coordinate, so the geometry alone would
    // not give the damage away.
    bytes[at + 5] ^= 0x10;
    std::ofstream(file.path, std::ios::binary | std::ios::trunc) << bytes;

    GeometryDatabase opened;
    ASSERT_TRUE(OpenFile(opened, W(file.path), OpenMode_Normal, true, &error)) << error;
    // Three lines were saved; the damaged one is left out and the other two load.
    EXPECT_EQ(opened.GetObjectCount(), 2u);
    EXPECT_EQ(opened.GetCurrentFileName(), W(file.path));
    EXPECT_TRUE(opened.IsReadOnly());
    EXPECT_FALSE(Save(opened, &error)); // asks for a name; no dialog here
    // Compares against the damaged bytes as written, so any rewrite of the file by the refused
    // save would be noticed.
    std::ifstream in(file.path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);
}

TEST_F(FileCommandsTest, SavedModelsReopenInEveryMode) {
    GeometryDatabase database;
    database.AddObject(CreateBoxObject(ParamPlane(), 1, 2, 3));
    database.AddObject(CreateLineObject(Point3d(0, 0, 0), Point3d(5, 0, 0)));
    TempFile file(kitfixtures::TempPath("model.3dm"));
    std::string error;
    ASSERT_TRUE(SaveAs(database, W(file.path), u"", &error)) << error;
    EXPECT_EQ(database.GetCurrentFileName(), W(file.path));
    EXPECT_FALSE(database.IsModified());
    struct Case {
        const char16_t* suffix;
        WString currentFile;
        bool readOnly;
    };
    // A template opens as a new document without a file name, while a read-only model keeps its
    // name but may not be written to. The suffixes start with a space because they follow the
    // closing quote of the path.
    const Case cases[] = {
        {u"", W(file.path), false}, {u" template", u"", false}, {u" readonly", W(file.path), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.suffix));
        GeometryDatabase opened;
        VARIANT_BOOL done = VARIANT_FALSE;
        BStr name(u"\"" + W(file.path) + u"\"" + c.suffix);
        ASSERT_EQ(ScriptOpen(opened, name, VARIANT_FALSE, &done), S_OK) << GetLastFileCommandError();
        EXPECT_EQ(done, VARIANT_TRUE);
        EXPECT_EQ(opened.GetObjectCount(), 2u);
        EXPECT_EQ(opened.GetCurrentFileName(), c.currentFile);
        EXPECT_EQ(opened.IsReadOnly(), c.readOnly);
        // A read-only model or a template has no file to save back to: save asks for a name.
        if (c.readOnly || c.currentFile.empty()) {
            // False with an empty error means the save reached the name dialog and was cancelled
            // there; it did not fail while writing.
            EXPECT_FALSE(Save(opened, &error));
            EXPECT_TRUE(error.empty());
        }
    }
    // Incremental save writes the next numbered name beside it.
    ASSERT_TRUE(IncrementalSave(database, &error)) << error;
    TempFile next(kitfixtures::TempPath("model01.3dm"));
    EXPECT_TRUE(std::filesystem::exists(next.path));
    // The document moves on to the numbered file, so later saves go there and no longer to
    // model.3dm.
    EXPECT_EQ(database.GetCurrentFileName(), W(next.path));
}

} // namespace

namespace {

// A file that cannot be opened gives an empty string, which the callers' size and tag checks then
// catch.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads n bytes, at most 4, lowest byte first: 2C 01 gives 300. The unsigned cast stops bytes
// above 0x7F from filling the upper bits with ones, and at() throws on a read past the end instead
// of returning rubbish.
std::uint32_t LE(const std::string& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b.at(at + i));
    return v;
}

// The same with the highest byte first, as LWO stores its numbers: 01 2C gives 300.
std::uint32_t BE(const std::string& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | static_cast<unsigned char>(b.at(at + i));
    return v;
}

// Triangles of a 3DS file, walking its chunks; every face index must name a vertex of its object.
std::size_t Count3dsTriangles(const std::string& b, std::size_t from, std::size_t to, std::uint32_t& vertices,
                              bool& indicesOk) {
    std::size_t triangles = 0;
    // A chunk starts with a 2-byte id and a 4-byte length that includes those 6 bytes. Fewer than
    // 6 bytes left cannot hold another chunk.
    while (from + 6 <= to) {
        const std::uint32_t id = LE(b, from, 2), length = LE(b, from + 2, 4);
        // A length below 6 could keep the walk from moving forward, and one past the parent's end
        // would read into a neighbour. Both are reported through the index flag, which fails the
        // test.
        if (length < 6 || from + length > to) {
            indicesOk = false;
            return triangles;
        }
        const std::size_t body = from + 6;
        // These ids hold child chunks directly after the header, so the walk goes down into them.
        if (id == 0x4D4D || id == 0x3D3D || id == 0x4100) {
            triangles += Count3dsTriangles(b, body, from + length, vertices, indicesOk);
        } else if (id == 0x4000) {
            // This chunk begins with a zero-terminated name, and its children start after the
            // terminator.
            std::size_t name = b.find('\0', body);
            triangles += Count3dsTriangles(b, name + 1, from + length, vertices, indicesOk);
        } else if (id == 0x4110) {
            // The count is shared through the reference parameter and applies until the next
            // vertex chunk, so an object's vertices must come before its faces for the check below
            // to use the right number.
            vertices = LE(b, body, 2);
        } else if (id == 0x4120) {
            // Each face takes 8 bytes: three 2-byte vertex indices and a 2-byte flag word that is
            // skipped. Other data following the faces in this chunk is passed over by its length.
            const std::uint32_t n = LE(b, body, 2);
            for (std::uint32_t f = 0; f < n; ++f)
                for (int k = 0; k < 3; ++k)
                    indicesOk = indicesOk && LE(b, body + 2 + 8 * f + 2 * k, 2) < vertices;
            triangles += n;
        }
        from += length;
    }
    return triangles;
}

TEST_F(FileCommandsTest, MeshExportsHoldEveryTriangleOfTheFaces) {
    GeometryDatabase database;
    database.AddObject(CreateBoxObject(ParamPlane(), 1, 2, 3));
    ParamPlane shifted;
    // Moves the sphere to x = 8 to 12, clear of the box, and gives the files a second object whose
    // indices can be checked against its own vertices.
    shifted.origin = Point3d(10, 0, 0);
    database.AddObject(CreateSphereObject(shifted, 2));
    std::map<std::string, std::string> files;
    for (const char* name : {"mesh.stl", "mesh.3ds", "mesh.lwo", "mesh.obj"}) {
        const std::string path = kitfixtures::TempPath(name);
        std::string error;
        ASSERT_TRUE(ExportFile(database, W(path), u"", &error)) << name << ": " << error;
        files[name] = ReadBytes(path);
        // Removed as soon as it is in memory, so a later failing check leaves no file behind.
        std::filesystem::remove(path);
    }
    const std::string& stl = files["mesh.stl"];
    // The STL count is the yardstick: the other three formats must hold exactly as many triangles.
    const std::size_t triangles = LE(stl, 80, 4);
    EXPECT_EQ(stl.size(), 84 + 50 * triangles);
    // The box alone accounts for 12, so a larger number shows that the sphere was written too.
    EXPECT_GT(triangles, 12u);

    std::uint32_t vertices = 0;
    bool indicesOk = true;
    const std::string& tds = files["mesh.3ds"];
    EXPECT_EQ(LE(tds, 2, 4), tds.size());
    EXPECT_EQ(Count3dsTriangles(tds, 0, tds.size(), vertices, indicesOk), triangles);
    EXPECT_TRUE(indicesOk);

    const std::string& lwo = files["mesh.lwo"];
    ASSERT_EQ(lwo.substr(0, 4), "FORM");
    // The FORM length leaves out its own 8 bytes of tag and length.
    EXPECT_EQ(BE(lwo, 4, 4) + 8, lwo.size());
    EXPECT_EQ(lwo.substr(8, 4), "LWO2");
    std::size_t points = 0, polygons = 0;
    // Starts at 12, past the FORM tag, its length and the LWO2 tag, and then goes from chunk to
    // chunk.
    for (std::size_t at = 12; at + 8 <= lwo.size();) {
        const std::string tag = lwo.substr(at, 4);
        const std::uint32_t length = BE(lwo, at + 4, 4);
        if (tag == "PNTS")
            points = length / 12;
        if (tag == "POLS") {
            EXPECT_EQ(lwo.substr(at + 8, 4), "FACE");
            // Polygons follow the 4-byte FACE tag, each as a 2-byte corner count and then its
            // 2-byte point indices. The walk stays in step only while every count is 3. The points
            // chunk must come first, or the index limit would still be 0.
            for (std::size_t p = at + 12; p < at + 8 + length; ++polygons) {
                EXPECT_EQ(BE(lwo, p, 2), 3u);
                p += 2;
                for (int k = 0; k < 3; ++k) {
                    EXPECT_LT(BE(lwo, p, 2), points);
                    p += 2;
                }
            }
        }
        // Chunks are padded to an even size and the pad byte is not part of the length: a length
        // of 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + length + (length % 2);
    }
    EXPECT_EQ(polygons, triangles);
    const std::string& obj = files["mesh.obj"];
    std::size_t faces = 0;
    // The newline in the search text ties the match to the start of a line, so an "f" within a
    // name or comment is not counted.
    for (std::size_t at = obj.find("\nf "); at != std::string::npos; at = obj.find("\nf ", at + 1))
        ++faces;
    EXPECT_EQ(faces, triangles);
}

} // namespace

namespace {

TEST_F(FileCommandsTest, RealWorldPathFilesBecomeCurves) {
    const std::filesystem::path root(VYN_SHARED_DATA);
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << "no sample files";
    for (const char* name : {"pdf/spots2.pdf", "ai/1-liners_logo.ai", "eps/golfer.eps", "eps/ridt91.eps"}) {
        SCOPED_TRACE(name);
        // A sample missing from the folder is passed over without failing the test; only a missing
        // folder marks the whole test as skipped.
        if (!std::filesystem::exists(root / name))
            continue;
        std::string data = ReadBytes((root / name).string()), error;
        std::vector<AiCurveRecord> records;
        ASSERT_TRUE(ReadAiPathData(data, AiPointScale(UnitSystem_Millimeters), records, &error)) << error;
        std::vector<CComClassPtr<GeomObjectBase>> curves;
        // Starts at -1 so that the zero checked below has to be written by the call.
        int failed = -1;
        CreateAiCurveObjects(records, curves, &failed);
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(curves.size(), records.size());
        for (const auto& curve : curves) {
            BoundingBox3d box;
            ASSERT_TRUE(curve->GetBoundingBox(&box));
            // Path files are flat drawings, so every curve must lie in the z = 0 plane.
            EXPECT_NEAR(box.min.z, 0, 1e-9);
            EXPECT_NEAR(box.max.z, 0, 1e-9);
        }
    }
}

} // namespace
