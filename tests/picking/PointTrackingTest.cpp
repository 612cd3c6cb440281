// Point tracking in a headless top view (about 20 pixels a unit): object snaps of each kind at their exact
// points, the snap radius, hidden points, straight-snap activation and keeping, Alt, grid, constraints,
// script snaps, bindings, typed coordinates and the picked-point history of nested waits; the centres of
// polygonal faces.
#include <cmath>

#include "PickerTestSupport.h"
#include "display/PaintPicker.h"
#include "display/SnapPoints.h"
#include "geometry/Face.h"
#include "geometry/PointObject.h"
#include "input/SnapHitMap.h"
#include "input/SnapLocation.h"

namespace {

using PointTrackingTest = PickerTest;

// The cursor is held 3 and 2 pixels off each point, so a result within 1e-9 can only come from the
// snap and not from the position under the cursor.
TEST_F(PointTrackingTest, ObjectSnapsLandExactlyOnTheirPoints) {
    AddLine({2, 3, 0}, {7, 3, 0});
    AddLine({2, 5, 0}, {8, 8, 0}); // y = 4 + x / 2 ...
    AddLine({2, 9, 0}, {8, 5, 0}); // ... crossing y = 9 - (2 / 3)(x - 2) at x = 38 / 7
    Add(CreateCircleObject(ParamPlane({-6, 6, 0}, {1, 0, 0}, {0, 1, 0}), 2, nullptr));
    const double xc = 38.0 / 7.0; // 4 + x / 2 = 9 - 2 (x - 2) / 3
    struct Case {
        const char* name;
        Point3d at;
        int kind;
        const char16_t* label;
    };
    const Case cases[] = {
        {"end", {7, 3, 0}, ObjectSnap_End, u"End"},
        {"mid", {4.5, 3, 0}, ObjectSnap_Mid, u"Mid"},
        {"crossing", {xc, 4 + xc / 2, 0}, ObjectSnap_Int, u"Int"},
        {"quadrant", {-6, 8, 0}, ObjectSnap_Quad, u"Quad"},
        {"centre", {-6, 6, 0}, ObjectSnap_Cen, u"Cen"},
    };
    for (const Case& c : cases) {
        // A new picker for each case, so that no state from the previous position takes part.
        PointPicker picker;
        ASSERT_TRUE(TrackAt(picker, top, c.at, 3, -2)) << c.name;
        ASSERT_TRUE(HasKind(picker, c.kind)) << c.name;
        ExpectNear(picker.GetCurrentPoint(), c.at, 1e-9);
        // The label has to be this one name, so no second kind may add to it.
        EXPECT_EQ(ComposeSnapLabel(picker.GetCurrentSnaps()), c.label) << c.name;
    }
}

TEST_F(PointTrackingTest, TangentAndPerpendicularFromTheBasePoint) {
    Add(CreateCircleObject(ParamPlane({10, 4, 0}, {1, 0, 0}, {0, 1, 0}), 2, nullptr));
    AddLine({-9, 7, 0}, {-1, 7, 0});
    PointPicker picker;
    picker.SetBasePoint({2, 4, 0});
    // Touching points lie acos(r / d) from the direction to the base point.
    const double a = M_PI - std::acos(2.0 / 8.0);
    // The base point lies 8 units from the centre in the direction pi, and the radius is 2. acos(2
    // / 8) is about 1.318, so a is about 1.823 and the point about (9.5, 5.936). There the radius
    // (-0.5, 1.936) and the line from the base (7.5, 1.936) are perpendicular: -3.75 + 3.75 = 0.
    const Point3d tangent(10 + 2 * std::cos(a), 4 + 2 * std::sin(a), 0);
    ASSERT_TRUE(TrackAt(picker, top, tangent, 1, 1));
    ASSERT_TRUE(HasKind(picker, ObjectSnap_Tan));
    ExpectNear(picker.GetCurrentPoint(), tangent, 1e-7);

    // The foot of the perpendicular from (-4, 2) to the line y = 7 is (-4, 7). It is neither an
    // end nor the middle of the line, which is at (-5, 7).
    picker.SetBasePoint({-4, 2, 0});
    ASSERT_TRUE(TrackAt(picker, top, {-4, 7, 0}, 2, 1));
    ASSERT_TRUE(HasKind(picker, ObjectSnap_Perp));
    ExpectNear(picker.GetCurrentPoint(), {-4, 7, 0}, 1e-9);
}

TEST_F(PointTrackingTest, RadiusLimitsTheSnap) {
    AddLine({3, 3, 0}, {8, 3, 0});
    PointPicker picker;
    // With On enabled the line itself could answer close to its end. Without it, the empty snap
    // list below shows that the radius cut the End snap off.
    aids.objectSnapOn = false;
    ASSERT_TRUE(TrackAt(picker, top, {8, 3, 0}, 0, -9.9));
    EXPECT_TRUE(HasKind(picker, ObjectSnap_End));
    ASSERT_TRUE(TrackAt(picker, top, {8, 3, 0}, 0, -11));
    EXPECT_FALSE(HasKind(picker, ObjectSnap_End)) << "11 pixels away with a radius of 10";
    EXPECT_TRUE(picker.GetCurrentSnaps().empty());
    // Without a snap the point is still found, on the plane z = 0.
    EXPECT_EQ(picker.GetCurrentPoint().z, 0) << "on the construction plane";
}

TEST_F(PointTrackingTest, HiddenPointsSnapOnlyWithHiddenLinesShown) {
    AddLine({3, 3, -5}, {8, 3, -5});
    // Covers (8, 3) from above, its top face's centre at (8, 4).
    Add(CreateBoxObject(ParamPlane({6, 1, 0}, {1, 0, 0}, {0, 1, 0}), 4, 6, 2));
    // Leaves out the snaps onto curves and surfaces, which could otherwise answer wherever the box
    // or the line is under the cursor.
    aids.objectSnapOn = aids.objectSnapOnSrf = false;
    PointPicker picker;
    ASSERT_TRUE(TrackAt(picker, top, {8, 3, -5}, 1, 1));
    EXPECT_FALSE(HasKind(picker, ObjectSnap_End)) << "behind the box";
    // The box covers x from 6 to 10, so the end at x = 3 is seen although it lies at the same
    // depth as the hidden one.
    ASSERT_TRUE(TrackAt(picker, top, {3, 3, -5}, 1, 1));
    EXPECT_TRUE(HasKind(picker, ObjectSnap_End)) << "the other end is in the open";
    // The cursor position is the same as in the first track; only this setting differs, and the
    // picker asks for it anew.
    showHiddenLines = true;
    ASSERT_TRUE(TrackAt(picker, top, {8, 3, -5}, 1, 1));
    EXPECT_TRUE(HasKind(picker, ObjectSnap_End));
}

// The centres of polygonal faces snap as Cen on their face, only where the view shows them, and they are
// the face centres of the walk the snap markers and the hit-test map share, in its order.
TEST_F(PointTrackingTest, FaceCentresSnapOnTheirFaceWhereSeen) {
    // The face centres follow from the corners and sizes: the box's top at (12, -7, 2), the cover
    // at (-4, -4, 1) and the small plane at (-3, -3, 0). The cover reaches from -9 to 1 in x and
    // y, so it lies over the whole small plane.
    BRep* box = Add(CreateBoxObject(ParamPlane({10, -9, 0}, {1, 0, 0}, {0, 1, 0}), 4, 4, 2));
    BRep* cover = Add(CreatePlaneObject(ParamPlane({-9, -9, 1}, {1, 0, 0}, {0, 1, 0}), 10, 10));
    BRep* under = Add(CreatePlaneObject(ParamPlane({-4, -4, 0}, {1, 0, 0}, {0, 1, 0}), 2, 2));
    aids.objectSnapOn = aids.objectSnapOnSrf = false;
    // The result points into the picker's own snap list and has to be used before that picker
    // tracks again.
    auto centreSnaps = [](const PointPicker& picker) {
        std::vector<const ObjectSnapInfo*> found;
        for (const ObjectSnapInfo& s : picker.GetCurrentSnaps())
            if (s.type == ObjectSnap_Cen)
                found.push_back(&s);
        return found;
    };
    struct Case {
        const char* name;
        Point3d at;
        const BRep* brep;
        bool hiddenLines;
        bool snaps;
    };
    // The box's bottom centre lies under its top one in the top view; the small plane lies under the cover.
    for (const Case& c :
         {Case{"box top", {12, -7, 2}, box, false, true}, Case{"cover", {-4, -4, 1}, cover, false, true},
          Case{"under the cover", {-3, -3, 0}, under, false, false},
          Case{"under the cover, hidden lines shown", {-3, -3, 0}, under, true, true}}) {
        SCOPED_TRACE(c.name);
        showHiddenLines = c.hiddenLines;
        PointPicker picker;
        ASSERT_TRUE(TrackAt(picker, top, c.at, 3, -2));
        const std::vector<const ObjectSnapInfo*> centres = centreSnaps(picker);
        if (!c.snaps) {
            EXPECT_TRUE(centres.empty());
            continue;
        }
        // The box's top and bottom centres share one screen position, so a second entry would mean
        // that the hidden one got through.
        ASSERT_EQ(centres.size(), 1u);
        ExpectNear(picker.GetCurrentPoint(), c.at, 1e-9);
        const Face* face = nullptr;
        // A snap names its object by the script interface, so the face is found by comparing those
        // pointers.
        for (const Face* f : c.brep->GetFaces())
            if (f->GetScriptInterface() == centres[0]->object.Get())
                face = f;
        ASSERT_NE(face, nullptr) << "the snap names a face of the object";
        ASSERT_EQ(face->GetLoopCentreSnaps().size(), 1u);
        ExpectNear(face->GetLoopCentreSnaps()[0].point, c.at, 1e-9);
    }
    showHiddenLines = false;
    aids.objectSnapCen = false;
    PointPicker picker;
    // The return value does not matter here: a point may still be found, only without a Cen snap.
    TrackAt(picker, top, {12, -7, 2}, 3, -2);
    EXPECT_TRUE(centreSnaps(picker).empty()) << "Cen turned off";

    // Every face centre of the shared walk is a kept snap point of the face, in the walk's order.
    std::vector<Point3d> walked, kept;
    ForEachSnapPointOfObjects(
        *GetGeometryDatabase(), aids,
        [&](std::size_t, const Point3d& p, int, bool, const Curve* curve, const BRep*) {
            if (!curve)
                walked.push_back(p);
        },
        nullptr);
    std::vector<const SnapPointEntry*> entries;
    // The radius of 1000 pixels around the middle reaches past the corners of the 801 x 601 panel,
    // so the query covers the whole view.
    GetSnapHitTester().QuerySnapPoints(top, 400, 300, 1000, entries);
    for (const SnapPointEntry* entry : entries)
        if (entry->object && entry->object->GetKind() == GeomObject_Face) {
            EXPECT_EQ(entry->kind, ObjectSnap_Cen);
            kept.push_back(entry->point);
        }
    // Six faces of the box, the cover and the small plane. Cen is still turned off and some of
    // these centres are hidden, yet they count: neither condition thins out the walk or the kept
    // points.
    EXPECT_EQ(walked.size(), 6u + 1 + 1);
    ASSERT_EQ(kept.size(), walked.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
        ExpectNear(kept[i], walked[i], 0);
}

// One picker goes through all the steps, because the answer depends on the step before. Snapping
// starts within 5 pixels and holds up to 12, so 8 is active after 4.5, while 6 is inactive both at
// the start and after 13 has broken the snap.
TEST_F(PointTrackingTest, StraightSnapActivatesNearAndHoldsToTheKeepDistance) {
    aids.objectSnap = false;
    aids.straightSnapAngle = 90;
    PointPicker picker;
    picker.SetBasePoint({2, 2, 0});
    const Point2d base = Screen(top, {2, 2, 0});
    struct Step {
        double offset;
        bool active;
    };
    // Along the x direction 150 pixels out, the cursor this many pixels off the line.
    const Step steps[] = {{6, false}, {4.5, true}, {8, true}, {11.5, true}, {13, false}, {6, false}};
    for (const Step& s : steps) {
        // Screen y grows downwards, so subtracting the offset puts the cursor on the side of
        // greater model y.
        ASSERT_TRUE(picker.TrackMouse(top, base.x + 150, base.y - s.offset));
        EXPECT_EQ(!picker.DisplayStraightSnaps().empty(), s.active) << s.offset;
        if (s.active) {
            EXPECT_NEAR(picker.GetCurrentPoint().y, 2, 1e-9) << s.offset;
        } else {
            EXPECT_GT(picker.GetCurrentPoint().y, 2.2) << s.offset;
        }
    }
}

// The cursor is 3 pixels off the x direction, inside the activation distance of 5. The straight
// snap gives y = 2, and the grid rounds x along it.
TEST_F(PointTrackingTest, AltTurnsOffStraightAndGridSnaps) {
    aids.objectSnap = false;
    aids.gridSnap = true;
    gridStep = 1;
    PointPicker picker;
    picker.SetBasePoint({2, 2, 0});
    const Point2d base = Screen(top, {2, 2, 0});
    ASSERT_TRUE(picker.TrackMouse(top, base.x + 151, base.y - 3));
    Point3d under;
    // The model point under the cursor is computed, so the expected x does not depend on the
    // view's scale.
    ASSERT_TRUE(top->PickPointOnPlane(base.x + 151, base.y - 3, ParamPlane(), &under));
    ExpectNear(picker.GetCurrentPoint(), {std::round(under.x), 2, 0}, 1e-9);
    SetHeadlessKeyDown(vynmsg::VK_MENU, true);
    // One pixel further than before, so this is a new cursor position. With Alt down neither y = 2
    // nor a whole x may come out.
    ASSERT_TRUE(picker.TrackMouse(top, base.x + 152, base.y - 3));
    EXPECT_TRUE(picker.DisplayStraightSnaps().empty());
    EXPECT_NE(picker.GetCurrentPoint().y, 2);
    EXPECT_NE(picker.GetCurrentPoint().x, std::round(picker.GetCurrentPoint().x));
}

TEST_F(PointTrackingTest, DistanceConstraintKeepsEveryPointAtTheDistance) {
    aids.objectSnap = false;
    aids.straightSnap = false;
    PointPicker picker;
    picker.SetBasePoint({1, 1, 0});
    picker.SetDistanceConstraint(5);
    ASSERT_TRUE(picker.IsDistanceConstraintOn());
    // The points lie on both sides of the circle: (1.5, 0.5) is about 0.7 from the base point and
    // has to be pushed out, the others are more than 5 away and have to be pulled in.
    for (const Point3d& p : {Point3d(7, 3, 0), Point3d(-2, 9, 0), Point3d(1.5, 0.5, 0), Point3d(-8, -6, 0)}) {
        ASSERT_TRUE(TrackAt(picker, top, p, 0.3, 0.7));
        EXPECT_NEAR(PointDistance(picker.GetCurrentPoint(), {1, 1, 0}), 5, 1e-9);
    }
    // A negative distance switches the constraint off.
    picker.SetDistanceConstraint(-1);
    EXPECT_FALSE(picker.IsDistanceConstraintOn());
}

TEST_F(PointTrackingTest, SamePixelCallsBindingsOnce) {
    aids.objectSnap = false;
    PointPicker picker;
    int calls = 0;
    picker.BindCallback([&](PointPicker*) { ++calls; });
    picker.OnMouseMove(top, 300, 200);
    // A repeated move to the same pixel has to be dropped before the bindings run, or a script
    // would be called again for an unchanged point.
    picker.OnMouseMove(top, 300, 200);
    EXPECT_EQ(calls, 1);
    picker.OnMouseMove(top, 301, 200);
    EXPECT_EQ(calls, 2);
}

TEST_F(PointTrackingTest, OnlySnapFunctionsWithoutAPointGiveNoPoint) {
    PointPicker picker;
    picker.onlyUseSnapFunc = true;
    bool finished = false;
    // The finishing callback is the second argument here, whereas the stream picker takes it
    // first.
    picker.SetOwner(nullptr, [&] { finished = true; });
    EXPECT_FALSE(picker.TrackMouse(top, 300, 200));
    // A press with no point to pick must not finish the wait.
    picker.OnMouseDown(top, 300, 200);
    EXPECT_FALSE(finished);
    EXPECT_FALSE(picker.HasPoint());
    // A script snap point within the radius gives the point exactly.
    picker.AddCustomSnapPoint({4, 4, 1}, u"here");
    ASSERT_TRUE(TrackAt(picker, top, {4, 4, 1}, 3, 3));
    // The z of 1 shows that the script's point is taken as it is and not put on the construction
    // plane.
    ExpectNear(picker.GetCurrentPoint(), {4, 4, 1}, 0);
    EXPECT_EQ(picker.DisplaySnapLabel(), u"here");
}

// The wait ends once the third coordinate has a usable value. The NaN does not count as one, so z
// stays open until 4 arrives, and the history receives a single point.
TEST_F(PointTrackingTest, TypedCoordinatesFinishOnTheThird) {
    PointPicker picker;
    int finished = 0;
    picker.SetOwner(nullptr, [&] { ++finished; });
    picker.SetCoordinate(0, 1.5);
    picker.SetCoordinate(1, -2);
    EXPECT_EQ(finished, 0);
    picker.SetCoordinate(2, std::nan(""));
    EXPECT_EQ(finished, 0) << "a value that is not finite is ignored";
    picker.SetCoordinate(2, 4);
    EXPECT_EQ(finished, 1);
    ExpectNear(picker.GetCurrentPoint(), {1.5, -2, 4}, 0);
    ASSERT_EQ(GetPickedPointHistory().points.size(), 1u);
    ExpectNear(GetPickedPointHistory().points.back(), {1.5, -2, 4}, 0);
}

TEST_F(PointTrackingTest, NestedWaitLeavesTheOuterHistory) {
    PickedPointHistory& history = GetPickedPointHistory();
    // No base point is set on the outer picker, so the one it reports comes from this entry.
    history.Append({1, 1, 1}, {});
    PointPicker outer, inner;
    Point3d base;
    ASSERT_TRUE(outer.GetBasePoint(&base));
    // A nested wait sets the outer history aside and works on an empty one. EndWait brings the old
    // one back, so the inner point (5, 5, 5) is gone and (1, 1, 1) is there again.
    inner.BeginWait(true);
    EXPECT_TRUE(history.points.empty());
    EXPECT_FALSE(inner.GetBasePoint(&base)) << "the nested wait starts with an empty history";
    inner.SetTypedPoint({5, 5, 5});
    EXPECT_EQ(history.points.size(), 1u);
    inner.EndWait(true);
    ASSERT_EQ(history.points.size(), 1u);
    ExpectNear(history.points[0], {1, 1, 1}, 0);
}

TEST_F(PointTrackingTest, DividedConstructionLineOffersEveryDivision) {
    // Replaces the fixture's settings, so the two radii have to be set again.
    aids = DrawingAidsSettings();
    aids.objectSnapRadius = 10;
    aids.objectSnapMarkerDisplayRadius = 10;
    // The ends and the middle of the line coincide with divisions at t = 0, 0.5 and 1, so these
    // kinds are switched off to leave Div alone at the point.
    for (bool* kind : {&aids.objectSnapOrigin, &aids.objectSnapAxis, &aids.objectSnapEnd, &aids.objectSnapMid,
                       &aids.objectSnapCen, &aids.objectSnapInt, &aids.objectSnapQuad, &aids.objectSnapPt,
                       &aids.objectSnapOn, &aids.objectSnapOnSrf, &aids.objectSnapPerp, &aids.objectSnapTan,
                       &aids.objectSnapPerpPerp, &aids.objectSnapTanTan})
        *kind = false;
    ConstructionLine* line = Add(CreateConstructionLine(Line3d({2, 3, 0}, {10, 3, 0}), true));
    line->SetDivisionSnap(true, 4);
    PointPicker picker;
    // Four parts have five boundaries, the ends included. On the line from x = 2 to x = 10 they
    // lie at 2, 4, 6, 8 and 10; t = 0.25 gives (4, 3, 0).
    for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const Point3d at(2 + 8 * t, 3, 0);
        ASSERT_TRUE(TrackAt(picker, top, at, 2.5, 3));
        ASSERT_TRUE(HasKind(picker, ObjectSnap_Div)) << t;
        ExpectNear(picker.GetCurrentPoint(), at, 1e-9);
        EXPECT_DOUBLE_EQ(picker.GetCurrentSnaps().front().parameter, t);
    }
    // The last track was at t = 1, the fourth of four divisions.
    EXPECT_EQ(ComposeSnapLabel(picker.GetCurrentSnaps()), u"Div(4/4)");
}

TEST_F(PointTrackingTest, RestrictionsKeepThePreviousOneForBadInput) {
    PointPicker picker;
    ASSERT_TRUE(picker.RestrictToLine({0, 0, 0}, {1, 0, 0}, false));
    // Two equal points give no direction, so the call returns false. The base point checked below
    // would be (2, 2, 2) if the call had replaced the line.
    EXPECT_FALSE(picker.RestrictToLine({2, 2, 2}, {2, 2, 2}, true));
    EXPECT_EQ(picker.GetRestrictionMode(), Restriction_Line);
    Point3d base;
    ASSERT_TRUE(picker.GetBasePoint(&base));
    ExpectNear(base, {0, 0, 0}, 0);
    // Picking on the line: the point stays on it, snapped to the grid along it.
    aids.objectSnap = false;
    aids.gridSnap = true;
    ASSERT_TRUE(TrackAt(picker, top, {3.3, 2, 0}));
    // The cursor point (3.3, 2, 0) goes to (3.3, 0, 0) on the line first and then to the nearest
    // grid step, 3.
    ExpectNear(picker.GetCurrentPoint(), {3, 0, 0}, 1e-9);

    Curve* curve = AddLine({0, 5, 0}, {4, 5, 0});
    picker.RestrictToObject(curve);
    EXPECT_TRUE(picker.disableStraightSnap);
    ASSERT_TRUE(TrackAt(picker, top, {1, 6, 0}));
    EXPECT_NEAR(picker.GetCurrentPoint().y, 5, 1e-9) << "moved onto the object";
    // The parameter is a length along this line: x = 1 on the stretch from 0 to 4 gives 1, not
    // 0.25.
    EXPECT_NEAR(picker.GetRestrictionParameter(), 1, 1e-9);
    // Null ends the restriction, but the straight-snap switch it turned on is not put back.
    picker.RestrictToObject(nullptr);
    EXPECT_EQ(picker.GetRestrictionMode(), Restriction_None);
    EXPECT_TRUE(picker.disableStraightSnap) << "the switches stay";
}

TEST_F(PointTrackingTest, StickToSurfacesNames) {
    struct Case {
        const char16_t* name;
        bool known;
        std::int32_t mode;
    };
    // Case does not matter, and both the empty name and null select mode 0. A longer or partial
    // word such as "maxi" or "planes" is refused; for those the mode is not compared.
    const Case cases[] = {{u"MAXPLANES", true, 2}, {u"none", true, 4}, {u"", true, 0},
                          {nullptr, true, 0},      {u"Min", true, 3},  {u"maxi", false, 0},
                          {u"planes", false, 0}};
    for (const Case& c : cases) {
        std::int32_t mode = -1;
        EXPECT_EQ(StickToSurfacesModeFromName(c.name, &mode), c.known);
        if (c.known) {
            EXPECT_EQ(mode, c.mode);
        }
    }
    EXPECT_EQ(std::u16string(StickToSurfacesModeName(2)), u"maxplanes");
}

} // namespace

namespace {

// The circles have radius 1 and their centres lie on y = 5, so their common perpendicular runs
// along that line and meets the facing sides at (-4, 5) and (4, 5).
TEST_F(PointTrackingTest, PerpPerpMovesTheBasePointOntoTheCommonPerpendicular) {
    // (4, 5) is also a quadrant of the right circle and a point on it, so these kinds would
    // compete for the same place. The single snap asserted below needs them off.
    aids.objectSnapTanTan = aids.objectSnapTan = aids.objectSnapQuad = aids.objectSnapOn = false;
    aids.objectSnapMarkerDisplayRadius = 40;
    Curve* left = Add(CreateCircleObject(ParamPlane({-5, 5, 0}, {1, 0, 0}, {0, 1, 0}), 1, nullptr));
    Add(CreateCircleObject(ParamPlane({5, 5, 0}, {1, 0, 0}, {0, 1, 0}), 1, nullptr));
    CurveSegment* segment = left->GetSegment(0);
    // On the left circle but 0.3 radians away from the perpendicular, at about (-4.045, 5.296), so
    // that the base point has to move.
    const Point3d base(-5 + std::cos(0.3), 5 + std::sin(0.3), 0);
    double t = 0;
    ASSERT_TRUE(segment->GetClosestParameter(base, t));
    // The entry records the snap along with the point. It names the curve the base point lies on,
    // and with it the curve along which that point can slide.
    GetPickedPointHistory().Append(
        base, {ObjectSnapInfo(0, segment->GetScriptInterface(), t, ObjectSnap_On, base)});
    PointPicker picker;
    int finished = 0;
    picker.SetOwner(nullptr, [&] { ++finished; });
    ASSERT_TRUE(TrackAt(picker, top, {4, 5, 0}, 2, 1));
    ASSERT_EQ(picker.GetCurrentSnaps().size(), 1u);
    EXPECT_EQ(picker.GetCurrentSnaps()[0].type, ObjectSnap_PerpPerp);
    ExpectNear(picker.GetCurrentPoint(), {4, 5, 0}, 1e-7);
    ASSERT_TRUE(picker.HasRelocatedBasePoint());
    ExpectNear(picker.GetRelocatedBasePointValue(), {-4, 5, 0}, 1e-7);
    // Until now the moved base point was only held by the picker. The pick writes it into the
    // existing history entry and adds the new point behind it, so there are two entries and not
    // three.
    picker.PickPoint();
    const PickedPointHistory& history = GetPickedPointHistory();
    ASSERT_EQ(history.points.size(), 2u);
    ExpectNear(history.points[0], {-4, 5, 0}, 1e-7); // the base point moved onto the perpendicular
    ExpectNear(history.points[1], {4, 5, 0}, 1e-7);
}

} // namespace

namespace {

TEST_F(PointTrackingTest, PaintSeesTheActivePickersPointAndLabels) {
    AddLine({2, 3, 0}, {7, 3, 0});
    PointPicker picker;
    PaintPickerState state;
    // Painting asks for the active picker, so a picker that merely tracks would not show up there.
    PointPicker::SetActive(&picker);
    ASSERT_TRUE(TrackAt(picker, top, {7, 3, 0}, 2, 2));
    ASSERT_TRUE(GetPaintPickerState(state));
    EXPECT_TRUE(state.active);
    ASSERT_TRUE(state.hasCurrentPoint);
    ExpectNear(state.currentPoint, {7, 3, 0}, 0);
    ASSERT_FALSE(state.labels.empty());
    EXPECT_EQ(state.labels.back().text, u"End");
    // The active pointer refers to a local object and has to be cleared before that object goes
    // away.
    PointPicker::SetActive(nullptr);
    EXPECT_FALSE(GetPaintPickerState(state)) << "no picker is picking";
}

// A point dragged from a Mid snap carries a "Mid" marker while nothing snaps it; at an end the picker's own
// "End" label stands alone; a drag that started on no snap point shows no marker.
TEST_F(PointTrackingTest, ADraggedPointShowsItsStartKindWhereNothingSnapsIt) {
    AddLine({2, 3, 0}, {7, 3, 0});
    PointPicker picker;
    PointPicker::SetActive(&picker);
    struct Case {
        const char* name;
        std::int32_t startKind;
        Point3d at;
        std::vector<std::u16string> labels;
        bool marker;
    };
    // In the free cases nothing is near the cursor, so only the start kind decides: Mid is shown,
    // Pt and On are not. At the line's end the picker's own snap takes precedence over the Mid the
    // drag began with.
    const Case cases[] = {
        {"free", ObjectSnap_Mid, {-4.3, -2.6, 0}, {u"Mid"}, true},
        {"at an end", ObjectSnap_Mid, {7, 3, 0}, {u"End"}, false},
        {"started on a point", ObjectSnap_Pt, {-4.3, -2.6, 0}, {}, false},
        {"started on a surface", ObjectSnap_On, {-4.3, -2.6, 0}, {}, false},
    };
    for (const Case& c : cases) {
        picker.dragStartSnapKind = c.startKind;
        ASSERT_TRUE(TrackAt(picker, top, c.at)) << c.name;
        // A new state for each case, so that labels and candidates of the previous one cannot be
        // counted.
        PaintPickerState state;
        ASSERT_TRUE(GetPaintPickerState(state));
        std::vector<std::u16string> labels;
        for (const PointLabelRecord& label : state.labels) {
            labels.push_back(label.text);
            ExpectNear(label.anchor, picker.GetCurrentPoint(), 0);
        }
        EXPECT_EQ(labels, c.labels) << c.name;
        bool marked = false;
        // The marker is the candidate that lies exactly on the current point; candidates elsewhere
        // do not count.
        for (const Point3d& p : state.snapCandidates)
            marked = marked || PointDistance(p, picker.GetCurrentPoint()) == 0;
        EXPECT_EQ(marked, c.marker) << c.name;
    }
    PointPicker::SetActive(nullptr);
}

} // namespace

namespace {

// Candidates keep only the nearest screen distance, ties (within 0.0001 squared pixels) together: in the
// top view the far end lies higher, so it wins the location whenever it is still a candidate.
TEST_F(PointTrackingTest, CandidatesKeepTheNearestDistanceWithTiesTogether) {
    // Mid and On are off, so the two ends are the candidates that matter around the cursor.
    aids.objectSnapMid = aids.objectSnapOn = false;
    const Point3d low(5, 3, 0), high(6.2, 3, 5);
    AddLine({0, 0, 0}, low);
    AddLine({6.2, 8, 5}, high);
    const Point2d a = Screen(top, low), b = Screen(top, high);
    // Both ends have the same y on screen, so a cursor between them on that row is equally far
    // from both at the midpoint, and a sideways shift alone makes one nearer.
    ASSERT_NEAR(a.y, b.y, 1e-9);
    const double half = (b.x - a.x) / 2;
    // Both ends must stay within the snap radius of 10, yet lie clearly apart on screen, or the
    // cases below would not test the comparison of distances.
    ASSERT_GT(half, 3);
    ASSERT_LT(half, 9);
    struct Case {
        const char* name;
        double shift; // towards the low end, in pixels
        Point3d expected;
    };
    // The squared distances differ by 4 x half x shift.
    const Case cases[] = {
        {"equal distances: both kept, the higher wins", 0, high},
        {"within 0.0001: both kept", 0.00004 / (4 * half), high},
        {"nearer by more than 0.0001: the farther is dropped", 0.0004 / (4 * half), low},
    };
    for (const Case& c : cases) {
        PointPicker picker;
        // The cursor is half - shift from the low end and half + shift from the high one. With
        // half = 8 the last case shifts by 0.0004 / 32 = 0.0000125 pixels, so the tracking has to
        // take fractional positions.
        ASSERT_TRUE(picker.TrackMouse(top, a.x + half - c.shift, a.y)) << c.name;
        ASSERT_TRUE(HasKind(picker, ObjectSnap_End)) << c.name;
        ExpectNear(picker.GetCurrentPoint(), c.expected, 0);
    }
}

} // namespace
