/*
 * Checks unit conversion factors and names, the tolerance derived from an object's size, colour
 * blending, and the rescaling of a document when its units change. The first groups call plain
 * functions on tables of values. The rescaling tests share one fixture round the global geometry
 * database, which is emptied and set back to millimetres before and after each test. They add
 * objects, change the units and then look at what the database holds: scaled copies in place of
 * the originals, or the original itself where nothing was scaled or its copy failed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "StandInObjects.h"
#include "com/BStr.h"
#include "core/ColorBlend.h"
#include "core/Tolerances.h"
#include "core/UnitSystems.h"
#include "document/GeometryDatabase.h"
#include "document/UndoManager.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"

namespace {

TEST(UnitSystems, ConversionFactors) {
    struct Case {
        std::int32_t from, to;
        double factor;
    };
    // The factor turns a length in the first unit into the second, so one millimetre is 1 / 25.4
    // inches. No unit on either side, or an unknown code such as 42, gives 1 and leaves lengths as
    // they are.
    const Case cases[] = {
        {UnitSystem_Millimeters, UnitSystem_Inches, 1 / 25.4},
        {UnitSystem_Feet, UnitSystem_Inches, 12},
        {UnitSystem_Miles, UnitSystem_Feet, 5280},
        {UnitSystem_Kilometers, UnitSystem_Centimeters, 1e5},
        {UnitSystem_None, UnitSystem_Meters, 1},
        {UnitSystem_Meters, UnitSystem_None, 1},
        {UnitSystem_Meters, 42, 1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(UnitConversionFactor(c.from, c.to), c.factor) << c.from << " -> " << c.to;
}

TEST(UnitSystems, NamesAndOpenNurbsCodes) {
    EXPECT_EQ(ParseUnitSystemName(u"meters"), UnitSystem_Meters);
    EXPECT_EQ(ParseUnitSystemName(u"FEET"), UnitSystem_Feet);
    EXPECT_EQ(ParseUnitSystemName(u"parsecs"), UnitSystem_None);
    EXPECT_EQ(GetUnitSystemName(9), u"No unit system");
    EXPECT_EQ(GetUnitSystemName(UnitSystem_Miles), u"Miles");
    EXPECT_EQ(GetDistanceDisplayName(1), u"Feet & Inches");
    EXPECT_EQ(GetDistanceDisplayName(7), u"Decimal");
    EXPECT_EQ(ParseDistanceDisplayName(u"feet & inches"), 1);
    EXPECT_EQ(ParseDistanceDisplayName(u"fractions"), 0);
    // Codes 1 to 7 must survive the way there and back; codes without a counterpart become 0 in
    // either direction, as checked below.
    for (std::int32_t code = 1; code <= 7; ++code)
        EXPECT_EQ(FromOpenNurbsUnitSystem(ToOpenNurbsUnitSystem(code)), code);
    EXPECT_EQ(ToOpenNurbsUnitSystem(UnitSystem_Inches), 8);
    EXPECT_EQ(ToOpenNurbsUnitSystem(12), 0);
    EXPECT_EQ(FromOpenNurbsUnitSystem(6), 0);

    // The filler text shows whether the label was written: an unknown code leaves it alone, while
    // UnitSystem_None overwrites it.
    platform::WString label = u"unchanged";
    GetUnitLabel(12, label);
    EXPECT_EQ(label, u"unchanged");
    GetUnitLabel(UnitSystem_None, label);
    EXPECT_EQ(label, u"");
}

TEST(Tolerances, FromBoxDiagonal) {
    // Boxes along x with the given diagonal length.
    struct Case {
        double diagonal, tolerance;
    };
    // The rows fit a default of 0.001 held between 1e-5 and 1e-2 of the diagonal: 1000 raises it
    // to 0.01, 0.05 lowers it to 0.0005, and 20 leaves it alone. A diagonal of 1e-13 counts as no
    // size and gets the default.
    const Case cases[] = {
        {0.05, 0.0005}, {1000, 0.01}, {20, 0.001},  {1e-13, 0.001}, {1, 0.001},
        {50, 0.001},    {0.5, 0.001}, {0.01, 1e-4}, {1e6, 10},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ToleranceFromBoundingBox(BoundingBox3d({0, 0, 0}, {c.diagonal, 0, 0})), c.tolerance,
                    c.tolerance * 1e-12)
            << c.diagonal;
    EXPECT_EQ(ToleranceFromBoundingBox(BoundingBox3d()), 0.001);
    EXPECT_EQ(ToleranceForObject(nullptr), 0.001);
    // The points are 1000 apart, since 600 and 800 are the legs of a right triangle with that
    // hypotenuse, so the result matches the row for 1000 above.
    Point3d points[2] = {{0, 0, 0}, {0, 600, 800}};
    EXPECT_NEAR(ToleranceForPoints(points, 2), 0.01, 1e-15);
    EXPECT_EQ(ToleranceForPoints(points, 0), 0.001);
}

TEST(Tolerances, ListsUniteBoxesAndRefineToTheSmallestItem) {
    CComClassPtr<StandIn> big(new StandIn(GeomObject_Curve));
    CComClassPtr<StandIn> small(new StandIn(GeomObject_Curve));
    CComClassPtr<StandIn> none(new StandIn(GeomObject_Curve));
    big->box = BoundingBox3d({0, 0, 0}, {1000, 0, 0});
    small->box = BoundingBox3d({0, 0, 0}, {0.05, 0, 0});
    // The null entry and the object without a box must not disturb the result.
    std::vector<GeomObjectBase*> list = {big.Get(), nullptr, small.Get(), none.Get()};
    // The small box lies inside the big one, so the union has a diagonal of 1000 and gives 0.01.
    // With refinement the smallest item decides: 0.05 gives 0.0005.
    EXPECT_NEAR(ToleranceForObjectList(list, false), 0.01, 1e-15);
    EXPECT_NEAR(ToleranceForObjectList(list, true), 0.0005, 1e-15);
    EXPECT_NEAR(ToleranceForObject(small.Get()), 0.0005, 1e-15);
    EXPECT_EQ(ToleranceForObjectList({}, true), 0.001);
}

TEST(ColorBlend, EndsAndMiddle) {
    // Each pair of bytes adds up to 0x100, so the middle is 0x80 in every channel.
    const std::uint32_t a = 0x10203040, b = 0xF0E0D0C0;
    EXPECT_EQ(LerpColor(0, a, b), a);
    EXPECT_EQ(LerpColor(1, a, b), b);
    EXPECT_EQ(LerpColor(0.5, a, b), 0x80808080u);
    // The RGB variant leaves the top byte at zero whatever the inputs hold there.
    EXPECT_EQ(LerpColorRGB(1, a, b), 0x00E0D0C0u);
    EXPECT_EQ(LerpColorRGB(0, a, b), 0x00203040u);
    // Halfway from 0 to 1 is 0.5 and rounds to 0; halfway from 0 to 3 is 1.5 and rounds to 2.
    // Rounding halves up would give 1 in the first case.
    EXPECT_EQ(LerpColor(0.5, 0x00000000, 0x00000001), 0u) << "ties go to even";
    EXPECT_EQ(LerpColor(0.5, 0x00000000, 0x00000003), 2u);
}

class UnitChangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = GetGeometryDatabase();
        db->Clear();
        db->SetUnits(UnitSystem_Millimeters, DistanceDisplay_Decimal);
        db->SetScaleOnUnitChange(true);
    }
    // The database outlives the test, so objects, units and the scaling switch are put back for
    // whichever test runs next.
    void TearDown() override {
        db->Clear();
        db->SetUnits(UnitSystem_Millimeters, DistanceDisplay_Decimal);
        db->SetScaleOnUnitChange(true);
    }
    // Throws on an index past the end, so a missing object fails the test instead of reading
    // beyond the list.
    PointObject* PointAt(std::size_t index) { return AsPointObject(db->GetObjects().at(index).Get()); }
    GeometryDatabase* db = nullptr;
};

TEST_F(UnitChangeTest, MillimetresToInchesDividesBy25_4) {
    CComClassPtr<PointObject> point(CreatePointObject({254, 0, -25.4}));
    point->SetName(u"Mark");
    db->AddObject(point.Get());
    point->SetSelected(true);

    ChangeUnitSystem(UnitSystem_Millimeters, UnitSystem_Inches);
    EXPECT_EQ(db->GetUnits(), UnitSystem_Inches);
    ASSERT_EQ(db->GetObjects().size(), 1u);
    PointObject* scaled = PointAt(0);
    ASSERT_NE(scaled, nullptr);
    // Scaling replaces the object by a copy and carries over its name and selection. The original
    // lives on through the test's reference, marked as deleted.
    EXPECT_NE(scaled, point.Get());
    EXPECT_NEAR(scaled->GetPoint().x, 10, 1e-12);
    EXPECT_NEAR(scaled->GetPoint().z, -1, 1e-12);
    EXPECT_EQ(scaled->GetName(), u"Mark");
    EXPECT_TRUE(scaled->IsSelected());
    EXPECT_EQ(point->GetDatabaseState(), ObjectDatabaseState_Deleted);
}

TEST_F(UnitChangeTest, NoScalingWhenOffOrWithoutUnits) {
    CComClassPtr<PointObject> point(CreatePointObject({10, 0, 0}));
    db->AddObject(point.Get());
    db->SetScaleOnUnitChange(false);
    ChangeUnitSystem(UnitSystem_Millimeters, UnitSystem_Inches);
    EXPECT_EQ(db->GetUnits(), UnitSystem_Inches);
    // The same pointer means that no copy was made: with scaling off, the unit changes and the
    // object does not.
    EXPECT_EQ(PointAt(0), point.Get());

    db->SetScaleOnUnitChange(true);
    // Having no unit leaves no factor to scale by, so going from inches to none and on to metres
    // keeps the coordinate at 10.
    ChangeUnitSystem(UnitSystem_Inches, UnitSystem_None);
    EXPECT_EQ(db->GetUnits(), UnitSystem_None);
    ChangeUnitSystem(UnitSystem_None, UnitSystem_Meters);
    EXPECT_EQ(db->GetUnits(), UnitSystem_Meters);
    EXPECT_EQ(PointAt(0), point.Get());
    EXPECT_EQ(point->GetPoint().x, 10);
}

TEST_F(UnitChangeTest, ObjectWhoseCopyFailsStaysInTheDocument) {
    CComClassPtr<StandIn> stubborn(new StandIn(GeomObject_BRep));
    // Makes the copy fail, so the original has to stay, with its hidden flag still set.
    stubborn->copyable = false;
    stubborn->SetHidden(true);
    CComClassPtr<PointObject> point(CreatePointObject({25.4, 0, 0}));
    db->AddObject(stubborn.Get());
    db->AddObject(point.Get());

    // One failure makes the result false but does not stop the rest: the point is still scaled
    // from 25.4 to 1 and the document still switches to inches.
    EXPECT_FALSE(ScaleDocumentForUnitChange(*db, UnitSystem_Inches));
    ASSERT_EQ(db->GetObjects().size(), 2u);
    EXPECT_TRUE(db->Contains(stubborn.Get()));
    EXPECT_EQ(stubborn->GetDatabaseState(), ObjectDatabaseState_InDatabase);
    EXPECT_TRUE(stubborn->IsHidden());
    EXPECT_NEAR(PointAt(1)->GetPoint().x, 1, 1e-12);
    EXPECT_EQ(db->GetUnits(), UnitSystem_Inches);
}

// The whole rescaling is one undo step that brings back the old sizes and the old unit system; redo
// brings the scaled sizes and the new system back.
TEST_F(UnitChangeTest, RescalingIsOneUndoStep) {
    CComClassPtr<PointObject> a(CreatePointObject({254, 0, 0})), b(CreatePointObject({0, 25.4, 0}));
    db->AddObject(a.Get());
    db->AddObject(b.Get());
    UndoManager& undo = GetUndoManager();
    EXPECT_TRUE(ChangeUnitSystem(UnitSystem_Millimeters, UnitSystem_Inches));
    ASSERT_EQ(db->GetObjects().size(), 2u);
    EXPECT_NEAR(PointAt(0)->GetPoint().x, 10, 1e-12);

    undo.UndoCommand();
    EXPECT_EQ(db->GetUnits(), UnitSystem_Millimeters);
    ASSERT_EQ(db->GetObjects().size(), 2u);
    // The larger value of the two points is used because undo may bring them back in another
    // order. The comparison is exact, as the old sizes must return unchanged and not be computed
    // back from the scaled ones.
    EXPECT_EQ(std::max(PointAt(0)->GetPoint().x, PointAt(1)->GetPoint().x), 254);
    EXPECT_EQ(std::max(PointAt(0)->GetPoint().y, PointAt(1)->GetPoint().y), 25.4);

    undo.RedoCommand();
    EXPECT_EQ(db->GetUnits(), UnitSystem_Inches);
    ASSERT_EQ(db->GetObjects().size(), 2u);
    EXPECT_NEAR(std::max(PointAt(0)->GetPoint().x, PointAt(1)->GetPoint().x), 10, 1e-12);
}

// A script that changes the units hears of an object that could not be scaled.
TEST_F(UnitChangeTest, ScriptUnitChangeReportsAnObjectLeftUnscaled) {
    CComClassPtr<StandIn> stubborn(new StandIn(GeomObject_BRep));
    stubborn->copyable = false;
    db->AddObject(stubborn.Get());
    // The call reports failure although the object itself stays in the document.
    EXPECT_EQ(db->put_Units(BStr(u"Inches").Get()), E_FAIL);
    EXPECT_TRUE(db->Contains(stubborn.Get()));
    // With the stubborn object gone nothing is left that cannot be scaled, so the same call
    // succeeds.
    db->Clear();
    EXPECT_EQ(db->put_Units(BStr(u"Millimeters").Get()), S_OK);
    EXPECT_EQ(db->GetUnits(), UnitSystem_Millimeters);
}

TEST_F(UnitChangeTest, CopiesTakeHiddenFlagsOfObjectAndSubObjects) {
    StandInBRep shape(1, 2);
    shape.brep->box = BoundingBox3d({0, 0, 0}, {25.4, 25.4, 25.4});
    shape.brep->SetHidden(true);
    // Hides the second face alone, so a flag copied to the wrong sub-object would show.
    shape.faces[1]->SetHidden(true);
    db->AddObject(shape.brep.Get());
    EXPECT_TRUE(ScaleDocumentForUnitChange(*db, UnitSystem_Inches));
    GeomObjectBase* copy = db->GetObjects().at(0).Get();
    ASSERT_NE(copy, shape.brep.Get());
    EXPECT_TRUE(copy->IsHidden());
    std::vector<bool> hidden;
    for (GeomObjectBase* sub = copy->GetFirstSubObject(); sub; sub = copy->GetNextSubObject(sub))
        hidden.push_back(sub->IsHidden());
    // In listing order: the edge, its segment, the first face and the hidden second face. The
    // hidden flag of the B-rep itself must not spread to them.
    EXPECT_EQ(hidden, (std::vector<bool>{false, false, false, true}));
    BoundingBox3d box;
    ASSERT_TRUE(copy->GetBoundingBox(&box));
    EXPECT_NEAR(box.max.x, 1, 1e-12);
}

} // namespace
