/*
 * Checks construction lines, point objects and script points, partly by direct C++ calls and
 * partly by name through IDispatch, as a script would reach them. The fixture empties the shared
 * geometry database around each test and sets up enough styles for the indices used. Tests create
 * objects through factory functions, hold them in CComClassPtr, then clone, transform, mirror or
 * visit them. Copies start with a null id, outside the database, but what else they carry depends
 * on the kind: a cloned line keeps its geometry and temporary flag, a cloned point also its name
 * and style. The closing test changes global number settings and has to put them back.
 */
#include <gtest/gtest.h>

#include "com/BStr.h"
#include "core/NumberText.h"
#include "document/GeometryDatabase.h"
#include "document/Styles.h"
#include "geometry/ConstructionLine.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "geometry/ScriptValueObjects.h"

namespace {

// Maps (x, y, z) to (x, y, z) / (1 + x): w grows with x.
const Matrix4d kProjective(1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

// The database and style count are global, so both are reset before and after each test to keep
// objects or styles from leaking into the next one. Eight styles make indices 3 and 5, used below,
// valid.
class GeometryKindsTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetGeometryDatabase()->Clear();
        SetStyleCount(8);
    }
    void TearDown() override {
        GetGeometryDatabase()->Clear();
        SetStyleCount(1);
    }
};

TEST_F(GeometryKindsTest, IsTemporaryStoresAnyNonZeroAsTrue) {
    CComClassPtr<ConstructionLine> line(CreateConstructionLine(Line3d({0, 0, 0}, {1, 0, 0}), false));
    IDispatch* disp = ToIVynGeomObject(line.Get());
    std::uint64_t revision = GetDatabaseRevision();
    // The integer 5 is normalised on the way in: reading back gives a VT_BOOL holding
    // VARIANT_TRUE, which is -1, not 5. The line was never added to the database, and the revision
    // stays put.
    ASSERT_EQ(PutPropertyByName(disp, u"isTemporary", Variant::Int(5)), S_OK);
    Variant value;
    ASSERT_EQ(GetPropertyByName(disp, u"isTemporary", &value), S_OK);
    EXPECT_EQ(value.vt, VT_BOOL);
    EXPECT_EQ(value.boolVal, VARIANT_TRUE);
    EXPECT_EQ(GetDatabaseRevision(), revision);
    EXPECT_EQ(line->get_isTemporary(nullptr), E_POINTER);
    ASSERT_EQ(GetPropertyByName(disp, u"Type", &value), S_OK);
    EXPECT_EQ(value.lVal, GeomObject_ConstructionLine);
}

TEST_F(GeometryKindsTest, ConstructionLineCloneKeepsLineAndFlagOnly) {
    CComClassPtr<ConstructionLine> line(CreateConstructionLine(Line3d({1, 2, 3}, {4, 5, 6}), true));
    line->SetDivisionSnap(true, 4);
    line->SetName(u"Guide");
    line->SetStyleIndex(3, false);
    EXPECT_TRUE(line->HasDivisionSnaps());

    IVynGeomObject* copy = nullptr;
    ASSERT_EQ(line->clone(&copy), S_OK);
    CComClassPtr<ConstructionLine> clone(QueryConstructionLine(copy));
    // Drops the reference that clone() handed out; the smart pointer keeps the object alive for
    // the checks that follow.
    copy->Release();
    ASSERT_TRUE(clone);
    EXPECT_NE(clone.Get(), line.Get());
    EXPECT_EQ(clone->GetLine().start, line->GetLine().start);
    EXPECT_EQ(clone->GetLine().end, line->GetLine().end);
    EXPECT_TRUE(clone->IsTemporary());
    EXPECT_FALSE(clone->IsDivisionSnapOn());
    EXPECT_FALSE(clone->HasDivisionSnaps());
    EXPECT_EQ(clone->GetName(), u"");
    // A style index of -1 means that no style is assigned; the source line had 3.
    EXPECT_EQ(clone->GetStyleIndex(), -1);
    EXPECT_EQ(clone->GetId(), GUID_NULL);
    EXPECT_EQ(line->clone(nullptr), E_POINTER);
}

TEST_F(GeometryKindsTest, TransformedCopiesDivideByW) {
    CComClassPtr<ConstructionLine> line(CreateConstructionLine(Line3d({1, 2, 4}, {3, 0, 8}), true));
    GetGeometryDatabase()->AddObject(line.Get());
    CComClassPtr<GeomObjectBase> out;
    // For the start (1, 2, 4) w is 2, giving (0.5, 1, 2); for the end (3, 0, 8) w is 4, giving
    // (0.75, 0, 2). Dividing by powers of two is exact, so the results can be compared with ==.
    line->CreateTransformedCopy(kProjective, Matrix4d(), &out);
    ConstructionLine* moved = AsConstructionLine(out.Get());
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetLine().start, Point3d(0.5, 1, 2));
    EXPECT_EQ(moved->GetLine().end, Point3d(0.75, 0, 2));
    EXPECT_TRUE(moved->IsTemporary());
    EXPECT_EQ(moved->GetId(), GUID_NULL);
    // The source line is in the database, yet its copy is not; a caller who wants it there has to
    // add it.
    EXPECT_EQ(moved->GetDatabaseState(), ObjectDatabaseState_Unattached);

    CComClassPtr<PointObject> point(CreatePointObject({3, 6, 9}));
    point->SetName(u"P");
    // The point gets a real id so that the null id on the copy proves that ids are not carried
    // over, unlike the name.
    point->SetId(CreateObjectId());
    CComClassPtr<GeomObjectBase> pointOut;
    point->CreateTransformedCopy(kProjective, Matrix4d(), &pointOut);
    PointObject* movedPoint = AsPointObject(pointOut.Get());
    ASSERT_NE(movedPoint, nullptr);
    EXPECT_EQ(movedPoint->GetPoint(), Point3d(0.75, 1.5, 2.25));
    EXPECT_EQ(movedPoint->GetName(), u"P");
    EXPECT_EQ(movedPoint->GetId(), GUID_NULL);
}

TEST_F(GeometryKindsTest, MirroredPointUsesTheMirrorMatrix) {
    CComClassPtr<PointObject> point(CreatePointObject({1, 2, 5}));
    CComClassPtr<GeomObjectBase> out;
    // The mirror plane passes through (0, 0, 1) with its normal along z, so x and y stay and z = 5
    // becomes 2 * 1 - 5 = -3.
    point->CreateMirroredCopy({0, 0, 1}, {0, 0, 1}, &out);
    PointObject* mirrored = AsPointObject(out.Get());
    ASSERT_NE(mirrored, nullptr);
    EXPECT_NEAR(mirrored->GetPoint().x, 1, 1e-12);
    EXPECT_NEAR(mirrored->GetPoint().y, 2, 1e-12);
    EXPECT_NEAR(mirrored->GetPoint().z, -3, 1e-12);
}

TEST_F(GeometryKindsTest, BoundingBoxOfLineFailsAndOfPointIsThePoint) {
    CComClassPtr<ConstructionLine> line(CreateConstructionLine(Line3d({0, 0, 0}, {1, 0, 0}), false));
    IVynBoundingBox* box = nullptr;
    // A construction line reports failure instead of a box, and the output pointer stays null, so
    // callers must check the result before using it.
    EXPECT_EQ(line->getBoundingBox(VARIANT_FALSE, &box), E_FAIL);
    EXPECT_EQ(box, nullptr);

    CComClassPtr<PointObject> point(CreatePointObject({1, 2, 3}));
    ASSERT_EQ(point->getBoundingBox(VARIANT_FALSE, &box), S_OK);
    ScriptBox read;
    ASSERT_EQ(ScriptBoxToBoundingBox(box, &read), S_OK);
    box->Release();
    EXPECT_EQ(read.min, Point3d(1, 2, 3));
    EXPECT_EQ(read.max, Point3d(1, 2, 3));

    BoundingBox3d local;
    ParamPlane frame;
    frame.origin = {1, 1, 1};
    // The box is measured from the frame's origin: (1, 2, 3) less (1, 1, 1) is (0, 1, 2).
    ASSERT_TRUE(point->GetBoundingBoxInFrame(&local, frame));
    EXPECT_EQ(local.min, Point3d(0, 1, 2));
}

TEST_F(GeometryKindsTest, PtIsACopy) {
    CComClassPtr<PointObject> point(CreatePointObject({1, 2, 3}));
    IVynPoint* pt = nullptr;
    ASSERT_EQ(point->get_pt(&pt), S_OK);
    // Writing to the returned script point must not reach the stored position; the second get_pt
    // still reads x = 1.
    pt->put_x(99);
    pt->Release();
    ASSERT_EQ(point->get_pt(&pt), S_OK);
    double x = 0;
    pt->get_x(&x);
    pt->Release();
    EXPECT_EQ(x, 1);
    EXPECT_EQ(point->get_pt(nullptr), E_POINTER);
}

TEST_F(GeometryKindsTest, CloneOfNamedStyledPointIsOutsideTheDocument) {
    CComClassPtr<PointObject> point(CreatePointObject({1, 2, 3}));
    point->SetName(u"Corner");
    point->SetStyleIndex(5, false);
    GetGeometryDatabase()->AddObject(point.Get());

    Variant result;
    // Calling clone by name returns the new object in a VT_DISPATCH variant. The cast below relies
    // on that pointer being an IVynGeomObject.
    ASSERT_EQ(InvokeByName(ToIVynGeomObject(point.Get()), u"clone", DISPATCH_METHOD, nullptr, 0, &result),
              S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    auto* iface = static_cast<IVynGeomObject*>(result.pdispVal);
    PointObject* clone = QueryPointObject(iface);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetName(), u"Corner");
    EXPECT_EQ(clone->GetStyleIndex(), 5);
    EXPECT_EQ(clone->GetPoint(), Point3d(1, 2, 3));
    EXPECT_EQ(clone->GetDatabaseState(), ObjectDatabaseState_Unattached);
    EXPECT_EQ(clone->GetId(), GUID_NULL);
}

TEST_F(GeometryKindsTest, SameNameDoesNotMoveTheRevision) {
    CComClassPtr<PointObject> point(CreatePointObject({0, 0, 0}));
    GetGeometryDatabase()->AddObject(point.Get());
    ASSERT_EQ(PutPropertyByName(ToIVynGeomObject(point.Get()), u"name", Variant::String(u"A")), S_OK);
    // The revision is read after the first assignment, since that one really changes the name and
    // may move it. Repeating the same name must leave it alone.
    std::uint64_t revision = GetDatabaseRevision();
    ASSERT_EQ(PutPropertyByName(ToIVynGeomObject(point.Get()), u"name", Variant::String(u"A")), S_OK);
    EXPECT_EQ(GetDatabaseRevision(), revision);
}

TEST_F(GeometryKindsTest, NamedPointCarriesLabelAndAlphas) {
    CComClassPtr<PointObject> plain(CreatePointObject({0, 0, 0}));
    EXPECT_EQ(plain->GetLabelBoxAlpha(), 255);
    EXPECT_EQ(plain->GetLabelTextAlpha(), 255);
    CComClassPtr<PointObject> named(CreatePointObjectNamed({0, 0, 0}, u"A1"));
    EXPECT_EQ(named->GetLabel(), u"A1");
    // The factory that takes a name also lowers both alphas from the 255 of a plain point, to 207
    // for the label box and 136 for the label text.
    EXPECT_EQ(named->GetLabelBoxAlpha(), 207);
    EXPECT_EQ(named->GetLabelTextAlpha(), 136);
}

TEST_F(GeometryKindsTest, PointVisitsOnePointAndStopsWhenTold) {
    // Counts the points it is given and returns a settable answer, so the test can see whether a
    // refusal from VisitPoints comes back out of VisitDisplayGeometry.
    struct Visitor : DisplayGeometryVisitor {
        bool answer = true;
        std::size_t points = 0;
        bool VisitPoints(const Point3d*, std::size_t count) override {
            points += count;
            return answer;
        }
        bool VisitPolyline(const Point3d*, std::size_t) override { return true; }
        bool VisitFaceMesh(const DisplayMeshChunk&) override { return true; }
    } visitor;
    CComClassPtr<PointObject> point(CreatePointObject({0, 0, 0}));
    EXPECT_TRUE(point->VisitDisplayGeometry(visitor));
    visitor.answer = false;
    EXPECT_FALSE(point->VisitDisplayGeometry(visitor));
    EXPECT_EQ(visitor.points, 2u);
    CComClassPtr<ConstructionLine> line(CreateConstructionLine(Line3d(), false));
    // The answer is still false here, yet the visit succeeds and the count stays at 2, because a
    // construction line hands over no points.
    EXPECT_TRUE(line->VisitDisplayGeometry(visitor));
    EXPECT_EQ(visitor.points, 2u);
}

} // namespace

namespace {

// Script points print their numbers as the UI does: the display settings' decimal places and trailing
// zeros, the locale's separator, "-0" as "0".
TEST(ScriptValueText, ToStringFollowsTheDisplaySettings) {
    struct Case {
        int places;
        bool trailingZeros;
        char16_t separator;
        // The argument passed to toString: -1 takes the decimal places from the display settings,
        // while 0 or more overrides them.
        std::int32_t decimals;
        // With 0 decimals 2.5 prints as 2, not 3. The separator changes inside the numbers, while
        // the comma between coordinates stays, as in 1!00,2!50,0!12.
        const char16_t* expected;
    } cases[] = {
        {2, false, u'.', -1, u"1,2.5,0"},      {3, true, u'.', -1, u"1.000,2.500,0.123"},
        {1, false, u'.', -1, u"1,2.5,0.1"},    {2, false, u'.', 0, u"1,2,0"},
        {2, true, u'!', 2, u"1!00,2!50,0!12"},
    };
    const char16_t separator = GetDecimalSeparator();
    for (const Case& c : cases) {
        SetNumberDisplaySettingsProvider([&] {
            NumberDisplaySettings settings;
            settings.decimalPlaces = c.places;
            settings.showTrailingZeros = c.trailingZeros;
            return settings;
        });
        SetDecimalSeparator(c.separator);
        ComPtr<IVynPoint> point;
        // The rows with 2 places and no trailing zeros use -0.0 as z to check that the minus sign
        // is dropped. The others use 0.1234, which is cut to 0.123, 0.1 or 0!12.
        ASSERT_EQ(CreateScriptPoint({1, 2.5, c.places == 2 && !c.trailingZeros ? -0.0 : 0.1234}, &point),
                  S_OK);
        BStr text;
        ASSERT_EQ(point->toString(c.decimals, &text), S_OK);
        EXPECT_EQ(text.View(), platform::WStringView(c.expected)) << c.places << " " << c.decimals;
    }
    // The provider refers to the local cases array, so it must be removed before the test returns.
    // The saved separator is restored for later tests.
    SetNumberDisplaySettingsProvider(nullptr);
    SetDecimalSeparator(separator);
}

} // namespace
