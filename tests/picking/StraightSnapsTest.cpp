// Straight snaps from the base point: angle steps in the working frame, the elevation, tangent and
// perpendicular lines, disabled angles and the label, in a top view of 20 pixels per unit.
#include <gtest/gtest.h>

#include <cmath>

#include "display/ViewCamera.h"
#include "geometry/CComClassPtr.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "input/StraightSnaps.h"
#include "objectmodel/DrawingAidsObject.h"

namespace {

// Checks the snap lines gathered around a base point by turning an angle and a distance into a
// screen cursor and looking at the records that come back. The fixture owns the camera, the
// settings and the inputs; a test changes some of these and collects again, so a call sees
// whatever the lines before it left set. Angles are degrees in the test tables and radians in the
// records, with kDegree converting between them. The records are then searched by kind, or handed
// on to the choosing and label functions.
constexpr double kDegree = M_PI / 180;

class StraightSnapsTest : public ::testing::Test {
protected:
    void SetUp() override {
        camera.SetSize(800, 600);
        camera.SetStandardView(ParamPlane(), StandardView_Top, true, true);
        // The inputs hold addresses of the fixture's own members, so a later change to aids,
        // disabled or extra reaches the next Collect without being assigned again.
        in.aids = &aids;
        in.frame = ParamPlane();
        in.hasBase = true;
        in.base = {1, 2, 0};
        in.disabledAngles = &disabled;
        in.extraAngles = &extra;
    }

    // The screen position of a point at the angle (degrees) and distance from the base in the xy plane.
    Point2d CursorAt(double degrees, double distance = 5) const {
        // At 90 degrees and the default distance this gives (1, 7, 0), which is 100 pixels from
        // the base on screen.
        const Point3d p =
            in.base + Point3d(std::cos(degrees * kDegree), std::sin(degrees * kDegree), 0) * distance;
        Point2d s;
        camera.ProjectPoints(1, &p, &s);
        return s;
    }

    StraightSnapList Collect(const Point2d& cursor) const {
        StraightSnapList out;
        CollectStraightSnaps(camera, cursor.x, cursor.y, in, out);
        return out;
    }

    // The first record of the kind wins. The result points into the list, so it is usable only
    // while that list is alive.
    const StraightSnapRecord* FindKind(const StraightSnapList& list, int kind) const {
        for (const StraightSnapRecord& r : list)
            if (r.kind == kind)
                return &r;
        return nullptr;
    }

    ViewCamera camera;
    DrawingAidsSettings aids;
    StraightSnapInputs in;
    std::vector<double> disabled;
    std::vector<std::pair<double, platform::WString>> extra;
};

TEST_F(StraightSnapsTest, AngleStepsRoundToTheNearestStep) {
    struct Case {
        double step, cursorDegrees, snappedDegrees;
        Point3d direction;
    };
    // The nearest multiple wins on both sides of the halfway angle: 44 / 90 rounds to 0 and 46 /
    // 90 to 1. For 350 with a step of 45 the quotient 7.8 rounds to 8, and the resulting 360 must
    // come back as 0.
    const Case cases[] = {
        {90, 44, 0, {1, 0, 0}},     {90, 46, 90, {0, 1, 0}},    {45, 350, 0, {1, 0, 0}},
        {90, 181, 180, {-1, 0, 0}}, {90, 269, 270, {0, -1, 0}}, {30, 65, 60, {0.5, std::sqrt(3.0) / 2, 0}},
    };
    for (const Case& c : cases) {
        aids.straightSnapAngle = c.step;
        const StraightSnapList list = Collect(CursorAt(c.cursorDegrees));
        const StraightSnapRecord* angle = FindKind(list, StraightSnap_Angle);
        // An angle record is expected however far the cursor is from its line: at 44 degrees the
        // snapped line is about 69 pixels away.
        ASSERT_NE(angle, nullptr) << c.step << " at " << c.cursorDegrees;
        EXPECT_NEAR(angle->angle, c.snappedDegrees * kDegree, 1e-12) << c.step << " at " << c.cursorDegrees;
        EXPECT_NEAR(angle->direction.x, c.direction.x, 1e-12);
        EXPECT_NEAR(angle->direction.y, c.direction.y, 1e-12);
        // The cursor lies 5 units (100 pixels) from the base, off the guide line by the angle difference.
        EXPECT_NEAR(angle->screenDist,
                    100 * std::fabs(std::sin((c.cursorDegrees - c.snappedDegrees) * kDegree)), 1e-6);
    }
}

TEST_F(StraightSnapsTest, SignedAnglesCountBothWaysAndLabelHalfTurnPositive) {
    in.signedAngles = true;
    aids.straightSnapAngle = 90;
    const StraightSnapList list = Collect(CursorAt(181));
    const StraightSnapRecord* angle = FindKind(list, StraightSnap_Angle);
    ASSERT_NE(angle, nullptr);
    // Counted both ways, 181 degrees is -179, whose nearest multiple of 90 is -180, hence minus pi
    // and not plus pi.
    EXPECT_NEAR(angle->angle, -M_PI, 1e-12);
    const Point3d axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The label drops the minus sign of the half turn. With the signed flag on, this direction
    // along -x is labelled by its number, not by an axis name.
    EXPECT_EQ(StraightSnapLabel({*angle}, true, &extra, axes), u"180");
}

TEST_F(StraightSnapsTest, NothingRightAtTheBasePointOrWithoutOne) {
    Point2d base;
    camera.ProjectPoints(1, &in.base, &base);
    // The dead zone is measured per axis, not as a radius: (4, -4) is about 5.7 pixels away yet
    // gives nothing, while (5, 0) is nearer and already gives snaps.
    EXPECT_TRUE(Collect({base.x + 4, base.y - 4}).empty());
    EXPECT_FALSE(Collect({base.x + 5, base.y}).empty());
    in.hasBase = false;
    EXPECT_TRUE(Collect(CursorAt(30)).empty());
    in.hasBase = true;
    in.disableStraightSnap = true;
    EXPECT_TRUE(Collect(CursorAt(30)).empty());
    // The disable flag is still set here, so this shows that lineEdit overrides it.
    in.lineEdit = true;
    EXPECT_FALSE(Collect(CursorAt(30)).empty()) << "a construction line being drawn keeps straight snaps";
}

TEST_F(StraightSnapsTest, DisabledAngleKeepsTheOpposite) {
    disabled.push_back(90);
    // The cursor at 88 degrees would round to 90. The step is dropped altogether, with no fallback
    // to the next nearest angle.
    EXPECT_EQ(FindKind(Collect(CursorAt(88)), StraightSnap_Angle), nullptr);
    const StraightSnapRecord* down = FindKind(Collect(CursorAt(268)), StraightSnap_Angle);
    ASSERT_NE(down, nullptr);
    EXPECT_NEAR(down->angle, 270 * kDegree, 1e-12);
    // A vertical direction follows disableVerticalStraightSnap once angles are disabled.
    StraightSnapRecord vertical;
    // The record is built by hand because a line along z shrinks to a point in the top view. Its
    // direction is all the check is given.
    vertical.direction = {0, 0, 1};
    // The list still holds 90 from above, which does not match a direction out of the plane.
    EXPECT_FALSE(IsStraightSnapAngleDisabled(vertical, in));
    in.disableVerticalStraightSnap = true;
    EXPECT_TRUE(IsStraightSnapAngleDisabled(vertical, in));
    in.lineEdit = true;
    EXPECT_FALSE(IsStraightSnapAngleDisabled(vertical, in)) << "nothing is disabled while a line is drawn";
}

TEST_F(StraightSnapsTest, TangentAndPerpendicularAtABasePointOnALine) {
    // The line starts at the base and runs by (3, 4, 0), length 5, so its unit direction is (0.6,
    // 0.8, 0).
    CComClassPtr<Curve> line(CreateLineObject({1, 2, 0}, {4, 6, 0}));
    std::vector<ObjectSnapInfo> snaps = {ObjectSnapInfo(
        0, line->GetSegment(0)->GetScriptInterface(), kSnapParameterNotComputed, ObjectSnap_End, {1, 2, 0})};
    in.baseSnaps = &snaps;
    const StraightSnapList list = Collect(CursorAt(20));
    int tangents = 0, perpendiculars = 0;
    for (const StraightSnapRecord& r : list) {
        if (r.kind == StraightSnap_Tangent) {
            ++tangents;
            // The absolute value accepts either sense of the tangent, since collecting does not
            // promise that it points towards the cursor.
            EXPECT_NEAR(std::fabs(r.direction.Dot({0.6, 0.8, 0})), 1, 1e-12);
        } else if (r.kind == StraightSnap_Perpendicular) {
            ++perpendiculars;
            EXPECT_NEAR(r.direction.Dot({0.6, 0.8, 0}), 0, 1e-12);
            // A zero dot product alone would also accept the z axis, so the zero z component is
            // what pins the line to the frame's plane.
            EXPECT_NEAR(r.direction.z, 0, 1e-12) << "in the frame's plane";
            EXPECT_NEAR(r.direction.Length(), 1, 1e-12);
        }
    }
    EXPECT_EQ(tangents, 1);
    EXPECT_EQ(perpendiculars, 1);
    // The snaps and the cursor stay the same, so the constraint alone accounts for the missing
    // tangent.
    in.angleConstraintOn = true;
    in.angleConstraint = 45 * kDegree;
    EXPECT_EQ(FindKind(Collect(CursorAt(20)), StraightSnap_Tangent), nullptr)
        << "not with an angle constraint";
}

TEST_F(StraightSnapsTest, SurfaceNormalOnlyWithOneFaceUnderTheBase) {
    std::vector<ObjectSnapInfo> snaps = {ObjectSnapInfo(ObjectSnap_OnSrf, in.base)};
    in.baseSnaps = &snaps;
    // A callback that returns false reports no normal, and then no record of this kind may appear.
    in.baseSurfaceNormal = [](Point3d*) { return false; };
    EXPECT_EQ(FindKind(Collect(CursorAt(20)), StraightSnap_Normal), nullptr);
    // This normal is reported successfully but points straight at the viewer, so its guide line
    // has no length on screen and is left out.
    in.baseSurfaceNormal = [](Point3d* n) {
        *n = {0, 0, 2};
        return true;
    };
    const StraightSnapRecord* normal = FindKind(Collect(CursorAt(20)), StraightSnap_Normal);
    ASSERT_EQ(normal, nullptr) << "the normal along the view is degenerate on screen in a top view";
    // Lying in the view plane, this normal does project to a line. Its length of 3 also shows that
    // the direction is brought to unit length.
    in.baseSurfaceNormal = [](Point3d* n) {
        *n = {0, 3, 0};
        return true;
    };
    normal = FindKind(Collect(CursorAt(20)), StraightSnap_Normal);
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->direction, Point3d(0, 1, 0));
}

TEST_F(StraightSnapsTest, ChosenGroupJoinsParallelLinesAndPointsTowardsTheCursor) {
    aids.straightSnapAngle = 90;
    aids.straightSnapEnableVertical = false;
    // The line runs up from the base while the cursor lies below it, so its tangent has to be
    // turned round to match the 270 degree step.
    CComClassPtr<Curve> line(CreateLineObject({1, 2, 0}, {1, 8, 0}));
    std::vector<ObjectSnapInfo> snaps = {
        ObjectSnapInfo(0, line->GetSegment(0)->GetScriptInterface(), 0, ObjectSnap_End, {1, 2, 0})};
    in.baseSnaps = &snaps;
    // -88 is the same as 272 degrees, which rounds to 270. The cursor is then about 3.5 pixels
    // beside the shared vertical line.
    const Point2d cursor = CursorAt(-88);
    const StraightSnapList list = Collect(cursor);
    const StraightSnapList group = ChooseStraightSnap(camera, cursor.x, cursor.y, in.base, list);
    ASSERT_EQ(group.size(), 2u) << "the 270 degree step and the tangent of the vertical line";
    EXPECT_EQ(group[0].kind, StraightSnap_Angle);
    EXPECT_EQ(group[1].kind, StraightSnap_Tangent);
    for (const StraightSnapRecord& r : group) {
        EXPECT_NEAR(r.direction.y, -1, 1e-12) << "reversed towards the cursor";
        EXPECT_NEAR(r.nearest.x, 1, 1e-9);
        // The nearest point is the cursor's foot on the line: 5 * cos(2 degrees) is about 4.997
        // below the base, so y is about -2.997.
        EXPECT_NEAR(r.nearest.y, 2 - 5 * std::cos(2 * kDegree), 1e-6);
    }
    const Point3d axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // With the signed flag off, a direction along a given axis is labelled by its name instead of
    // 270. The parts follow the order of the group.
    EXPECT_EQ(StraightSnapLabel(group, false, &extra, axes), u"StraightSnapNegY, StraightSnapTan")
        << "untranslated ids stand for their texts";
}

} // namespace
