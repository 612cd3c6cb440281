/*
 * Copies objects to the clipboard and pastes them back, checking what survives the trip: ids,
 * names, selection, styles, the placement plane and the geometry. The usual path is
 * CopyObjectsToClipboard, followed either by PasteFromClipboard, which adds to the document, or by
 * ReadPrivateClipboardBlock, which hands back objects, styles and plane without adding anything.
 * Other tests write bytes to the clipboard themselves to try damaged blocks and the 3DM formats.
 * The clipboard outlives a single test, so the fixture empties it before and after each one.
 */
#include <cstring>

#include "DocumentTestSupport.h"
#include "core/RegisteredNames.h"
#include "document/GeometryClipboard.h"
#include "document/ObjectList.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/ScriptValueObjects.h"
#include "platform/Clipboard.h"

namespace {

class ClipboardTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        platform::GetClipboard().Empty();
    }
    void TearDown() override {
        platform::GetClipboard().Empty();
        DocumentTest::TearDown();
    }
    static ComPtr<ObjectList> ListOf(std::vector<GeomObjectBase*> objects) {
        return CreateObjectListFromVector(objects);
    }
    // Walks the database's objects and keeps those that AsPointObject accepts, in database order.
    // The pointers are plain ones, to be used only while the objects stay in the document.
    static std::vector<PointObject*> DocumentPoints() {
        std::vector<PointObject*> points;
        for (const CComClassPtr<GeomObjectBase>& object : GetGeometryDatabase()->GetObjects())
            if (PointObject* point = AsPointObject(object.Get()))
                points.push_back(point);
        return points;
    }
};

TEST_F(ClipboardTest, PastedObjectsAreSelectedAndKeepIdsUnlessTheyClash) {
    auto a = Point(1, 2, 3);
    auto b = Point(4, 5, 6);
    a->SetName(u"A");
    Db()->AddObject(a.Get());
    Db()->AddObject(b.Get());
    const GUID idA = a->GetId(), idB = b->GetId();
    ASSERT_TRUE(CopyObjectsToClipboard(ListOf({a.Get(), b.Get()}).Get(), nullptr));

    // With the originals gone the pasted copies take their ids.
    Db()->RemoveObject(a.Get());
    // Removing the originals frees their ids in the database. The clipboard block doesn't depend
    // on them, so the paste below still succeeds.
    Db()->RemoveObject(b.Get());
    ASSERT_TRUE(PasteFromClipboard(false));
    GeomObjectBase* pastedA = Db()->FindObjectById(idA);
    ASSERT_NE(pastedA, nullptr);
    EXPECT_NE(pastedA, a.Get());
    EXPECT_EQ(pastedA->GetName(), u"A");
    EXPECT_TRUE(pastedA->IsSelected());
    EXPECT_NE(Db()->FindObjectById(idB), nullptr);

    // A second paste gets fresh ids: the first paste took them.
    ASSERT_TRUE(PasteFromClipboard(false));
    std::vector<PointObject*> points = DocumentPoints();
    // Two pastes of two points each give four objects. The set drops duplicates, so it reaches
    // four only if no id occurs twice.
    ASSERT_EQ(points.size(), 4u);
    std::set<GUID> ids;
    for (PointObject* point : points)
        ids.insert(point->GetId());
    EXPECT_EQ(ids.size(), 4u);
}

TEST_F(ClipboardTest, OriginPointBecomesThePlaneOrigin) {
    auto point = Point(1);
    ParamPlane plane = MakeWorldFrame();
    plane.origin = {7, 7, 7};
    // The lambda holds its own copy of the plane, so the service doesn't depend on the local
    // variable.
    GetDocumentServices().getConstructionPlane = [plane] { return plane; };
    ComPtr<IDispatch> origin;
    ASSERT_EQ(CreateScriptPointDispatch({10, 20, 30}, &origin), S_OK);
    ASSERT_TRUE(CopyObjectsToClipboard(ListOf({point.Get()}).Get(), origin.Get()));

    ParamPlane placed;
    std::size_t placedCount = 0;
    // With true, the paste hands its objects and the plane from the block to this callback. The
    // origin (10, 20, 30) given at copy time must arrive here in place of the construction plane's
    // (7, 7, 7).
    GetDocumentServices().placeImportedPart =
        [&](std::uint32_t, const std::vector<CComClassPtr<GeomObjectBase>>& o, const ParamPlane& frame) {
            placedCount = o.size();
            placed = frame;
            return true;
        };
    ASSERT_TRUE(PasteFromClipboard(true));
    EXPECT_EQ(placedCount, 1u);
    EXPECT_EQ(placed.origin, Point3d(10, 20, 30));

    // Without an origin the construction plane travels as it is.
    ASSERT_TRUE(CopyObjectsToClipboard(ListOf({point.Get()}).Get(), nullptr));
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    StyleVector styles;
    ParamPlane read;
    ASSERT_TRUE(ReadPrivateClipboardBlock(objects, styles, read));
    EXPECT_EQ(read.origin, Point3d(7, 7, 7));
}

TEST_F(ClipboardTest, UnreadableBlocksPasteNothing) {
    auto point = Point(1);
    ASSERT_TRUE(CopyObjectsToClipboard(ListOf({point.Get()}).Get(), nullptr));
    // A copy of the intact block is kept so that each case damages the same bytes, not the result
    // of the case before.
    std::string good = *platform::GetClipboard().GetData(core::g_cfGeometryClip);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        std::string (*damage)(std::string);
    };
    const Case cases[] = {
        {"cut short", [](std::string s) { return s.substr(0, s.size() / 2); }},
        {"another run's byte",
         [](std::string s) {
             // Flips the lowest bit of each byte, so the length stays right while all of the
             // content differs.
             for (char& c : s)
                 c = static_cast<char>(c ^ 0x01);
             return s;
         }},
        {"flipped bytes",
         [](std::string s) {
             // The first 20 bytes stay intact and every second byte after them changes, so the
             // damage shows only further into the block.
             for (std::size_t i = 20; i < s.size(); i += 2)
                 s[i] = static_cast<char>(s[i] ^ 0x77);
             return s;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::GetClipboard().SetData(core::g_cfGeometryClip, c.damage(good));
        EXPECT_FALSE(PasteFromClipboard(false));
        // The copied point was never added to the database, so a count of zero means the failed
        // paste left nothing behind.
        EXPECT_EQ(Db()->GetObjectCount(), 0u);
    }
}

// Without the private format, the first present 3DM format in the order 3.0, 4.0, 2.0, 1.0 goes to the
// 3DM reader; the 1.0 and 2.0 formats begin with the archive's length.
TEST_F(ClipboardTest, ThreeDmFormatsInOrderOfPreference) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> present;
        std::string expected;
    };
    const Case cases[] = {
        {"all",
         {core::g_cf3dmClip1, core::g_cf3dmClip2, core::g_cf3dmClip3, core::g_cf3dmClip4},
         "archive-3"},
        {"4.0 before 2.0", {core::g_cf3dmClip1, core::g_cf3dmClip2, core::g_cf3dmClip4}, "archive-4"},
        {"2.0 with its length", {core::g_cf3dmClip1, core::g_cf3dmClip2}, "archive-2"},
        {"1.0 alone", {core::g_cf3dmClip1}, "archive-1"},
    };
    // Builds the bytes for one format, with a different text for each so that the reader's input
    // tells which format was chosen. For 1.0 the result is a 4-byte length of 9, the 9 characters
    // of archive-1 and 14 trailing bytes, 27 in all. The reader must receive just the 9, which
    // shows that the prefix is removed and the length respected.
    auto block = [](std::uint32_t format) {
        std::string name = format == core::g_cf3dmClip1   ? "archive-1"
                           : format == core::g_cf3dmClip2 ? "archive-2"
                           : format == core::g_cf3dmClip3 ? "archive-3"
                                                          : "archive-4";
        if (format != core::g_cf3dmClip1 && format != core::g_cf3dmClip2)
            return name;
        std::uint32_t length = static_cast<std::uint32_t>(name.size());
        std::string prefixed(4, '\0');
        std::memcpy(prefixed.data(), &length, 4);
        return prefixed + name + "trailing bytes";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::GetClipboard().Empty();
        // Formats are set in ascending order of version. In the first case 3.0 is neither the
        // first nor the last one set, so the order of setting can't explain the choice.
        for (std::uint32_t format : c.present)
            platform::GetClipboard().SetData(format, block(format));
        std::string seen;
        // Stands in for the 3DM reader and records the exact bytes it is given. It adds no
        // objects, yet the paste reports success because the reader returned true.
        GetDocumentServices().read3dmClip = [&](const void* data, std::size_t size,
                                                std::vector<CComClassPtr<GeomObjectBase>>&, ParamPlane&) {
            seen.assign(static_cast<const char*>(data), size);
            return true;
        };
        EXPECT_TRUE(PasteFromClipboard(false));
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(ClipboardTest, ThreeDmBlockThatIsNoArchivePastesNothing) {
    // This test installs no reader of its own, so the text goes to whatever the fixture has set up
    // and must be refused there.
    platform::GetClipboard().SetData(core::g_cf3dmClip3, "not an archive at all");
    EXPECT_FALSE(PasteFromClipboard(false));
    EXPECT_EQ(Db()->GetObjectCount(), 0u);
}

TEST_F(ClipboardTest, OnlyUsedStylesTravelAndIndicesFollowThem) {
    SetStyles({{u"Default", 0}, {u"Red", 0xFF0000}, {u"Blue", 0x0000FF}});
    auto blue = Point(1);
    blue->SetStyleIndex(2, false);
    ASSERT_TRUE(CopyObjectsToClipboard(ListOf({blue.Get()}).Get(), nullptr));
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    StyleVector styles;
    ParamPlane plane;
    ASSERT_TRUE(ReadPrivateClipboardBlock(objects, styles, plane));
    // Blue is entry 2 of the document's table, but it is the only style in the block. The copied
    // object's index therefore changes from 2 to 0, and the paste has to map it back.
    ASSERT_EQ(styles.size(), 1u);
    EXPECT_EQ(styles[0]->GetName(), u"Blue");
    EXPECT_EQ(styles[0]->GetColor(), 0x0000FFu);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->GetStyleIndex(), 0) << "the index into the block's styles";

    // Pasting into a table that has the style already adds none and points the copy at it; into a table
    // without it the style is appended once.
    ASSERT_TRUE(PasteFromClipboard(false));
    EXPECT_EQ(GetStyleList().GetCount(), 3u);
    ASSERT_EQ(DocumentPoints().size(), 1u);
    EXPECT_EQ(DocumentPoints()[0]->GetStyleIndex(), 2);

    // The clipboard keeps its block across the new document. The first paste appends Blue as entry
    // 2 and the second finds it there, so the table ends with three styles, not four.
    Db()->BeginNewDocument();
    SetStyles({{u"Default", 0}, {u"Red", 0xFF0000}});
    ASSERT_TRUE(PasteFromClipboard(false));
    ASSERT_TRUE(PasteFromClipboard(false));
    ASSERT_EQ(GetStyleList().GetCount(), 3u);
    EXPECT_EQ(GetStyleList().GetStyle(2)->GetName(), u"Blue");
    for (PointObject* point : DocumentPoints())
        EXPECT_EQ(point->GetStyleIndex(), 2);
}

TEST_F(ClipboardTest, SelectionOrSelectedControlPoints) {
    const Point3d corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    CComClassPtr<Curve> curve(CreatePolylineObject(corners, 3));
    ASSERT_TRUE(curve);
    curve->SetStyleIndex(1, false);
    curve->SetFlag2(GeomObjectFlag2_ShowPoints, true);
    ASSERT_TRUE(curve->SetControlPointSelected(1, true));
    // The expected position is read from the curve itself, so the test doesn't assume that control
    // point 1 equals the second corner.
    Point3d grip = curve->GetControlPoints().at(1).point;
    auto unselected = Point(5);

    // The list holds both objects, but neither is selected as a whole. Only the curve's one
    // selected control point qualifies, and the unselected point is left out.
    ASSERT_TRUE(CopySelectionToClipboard(ListOf({curve.Get(), unselected.Get()}).Get(), nullptr));
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    StyleVector styles;
    ParamPlane plane;
    ASSERT_TRUE(ReadPrivateClipboardBlock(objects, styles, plane));
    ASSERT_EQ(objects.size(), 1u) << "the selected control point as a point";
    ASSERT_NE(AsPointObject(objects[0].Get()), nullptr);
    EXPECT_EQ(AsPointObject(objects[0].Get())->GetPoint(), grip);

    // A selected object wins over control points.
    unselected->SetSelected(true);
    ASSERT_TRUE(CopySelectionToClipboard(ListOf({curve.Get(), unselected.Get()}).Get(), nullptr));
    // Emptied so that the count below covers the second read alone.
    objects.clear();
    ASSERT_TRUE(ReadPrivateClipboardBlock(objects, styles, plane));
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(AsPointObject(objects[0].Get())->GetPoint(), Point3d(5, 0, 0));

    unselected->SetSelected(false);
    curve->SetControlPointSelected(1, false);
    // The block from the previous copy would otherwise still be present and hide whether the
    // failing call wrote anything.
    platform::GetClipboard().Empty();
    EXPECT_FALSE(CopySelectionToClipboard(ListOf({curve.Get(), unselected.Get()}).Get(), nullptr));
    EXPECT_FALSE(platform::GetClipboard().HasFormat(core::g_cfGeometryClip));
}

TEST_F(ClipboardTest, FaceOfABoxPastesAsSingleFaceBRep) {
    SetStyles({{u"Default", 0}, {u"Red", 0xFF0000}, {u"Green", 0x00DD00}});
    CComClassPtr<BRep> box(CreateBoxObject(MakeWorldFrame(), 1, 1, 1));
    ASSERT_TRUE(box);
    box->SetStyleIndex(1, true);
    Face* face = box->GetFaces().at(0);
    face->SetStyleIndex(2, false);
    BoundingBox3d faceBox;
    ASSERT_TRUE(face->GetBoundingBox(&faceBox));
    // A face is copied without its box. What comes back is a BRep of its own with one face, and
    // its bounds are compared with those measured on the original face.
    ASSERT_TRUE(CopyObjectsToClipboard(ListOf({face}).Get(), nullptr));

    std::vector<CComClassPtr<GeomObjectBase>> objects;
    StyleVector styles;
    ParamPlane plane;
    ASSERT_TRUE(ReadPrivateClipboardBlock(objects, styles, plane));
    ASSERT_EQ(objects.size(), 1u);
    BRep* pasted = AsBRep(objects[0].Get());
    ASSERT_NE(pasted, nullptr);
    ASSERT_EQ(pasted->GetFaces().size(), 1u);
    BoundingBox3d pastedBox;
    ASSERT_TRUE(pasted->GetBoundingBox(&pastedBox));
    EXPECT_NEAR(pastedBox.min.x, faceBox.min.x, 1e-6);
    EXPECT_NEAR(pastedBox.max.x, faceBox.max.x, 1e-6);
    EXPECT_NEAR(pastedBox.max.z, faceBox.max.z, 1e-6);
    // The face's style and its owner's travel; the copy carries the face's.
    ASSERT_EQ(styles.size(), 2u);
    // The index refers to the styles read from the block, not to the document's table. Looking up
    // the name keeps the check independent of the order in which Red and Green were written.
    EXPECT_EQ(styles[pasted->GetStyleIndex()]->GetName(), u"Green");
}

TEST_F(ClipboardTest, ScriptMembers) {
    auto point = Point(1);
    // A missing object list is an invalid argument, while a missing origin is accepted, as the
    // next call shows.
    EXPECT_EQ(Db()->copyToClipboard(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(Db()->copyToClipboard(ListOf({point.Get()}).Get(), nullptr), S_OK);
    EXPECT_EQ(Db()->pasteFromClipboard(VARIANT_FALSE), S_OK);
    // The source point isn't in the database, so the one object counted is the pasted copy.
    EXPECT_EQ(Db()->GetObjectCount(), 1u);
}

} // namespace
