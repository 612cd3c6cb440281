// The command scripts of the curve tools, the arrays along curves, explode move and inset, run end to end
// through the script runner (the real pickers, typed or clicked in the top view), each checked by what it
// leaves in the document: the shape made against its exact form, and the document as it was after a cancel.
#include "ScriptRunner.h"

#include "../factories/SolidTestSupport.h"
#include "display/Viewport.h"
#include "document/SelectionNotices.h"
#include "factory/ActiveFactories.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "input/PickedPointHistory.h"
#include "kernel/geom/IwBSplineCurve.h"

#include <algorithm>
#include <cmath>

namespace {

class CurveToolScriptsTest : public ScriptRunnerTest {
protected:
    std::vector<Curve*> Curves() {
        std::vector<Curve*> out;
        for (const auto& object : Objects())
            if (Curve* curve = AsKind<Curve>(object.Get()))
                out.push_back(curve);
        return out;
    }
    std::vector<BRep*> BReps() {
        std::vector<BRep*> out;
        for (const auto& object : Objects())
            if (BRep* brep = AsKind<BRep>(object.Get()))
                out.push_back(brep);
        return out;
    }
    std::vector<Point3d> PointObjects() {
        std::vector<Point3d> out;
        for (const auto& object : Objects())
            if (PointObject* point = AsKind<PointObject>(object.Get()))
                out.push_back(point->GetPoint());
        std::sort(out.begin(), out.end(), [](const Point3d& a, const Point3d& b) { return a.x < b.x; });
        return out;
    }
    static IwBSplineCurve* OnlyKernelCurve(Curve* curve) {
        return curve && curve->GetSegmentCount() == 1 ? curve->GetSegment(0)->GetIwCurve() : nullptr;
    }
    // The largest distance from the circle (centre, radius, in the plane z = centre.z) over dense samples.
    static double DistanceFromCircle(Curve* curve, const Point3d& centre, double radius) {
        double worst = 0;
        const IwExtent1d domain = curve->GetDomain();
        for (int i = 0; i <= 200; ++i) {
            const Point3d p = curve->EvaluatePoint(domain.Evaluate(i / 200.0));
            const double r = std::hypot(p.x - centre.x, p.y - centre.y);
            worst = std::max({worst, std::fabs(r - radius), std::fabs(p.z - centre.z)});
        }
        return worst;
    }
    static Curve* LineWithPoints(const Point3d& a, const Point3d& b) {
        Curve* line = CreateLineObject(a, b);
        line->SetShowPoints(true);
        return line;
    }
};

void ExpectNear(const Point3d& a, const Point3d& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(CurveToolScriptsTest, AddPointTakesTheClickedSnapOnTheControlPolygonOrTheCurve) {
    // A click on the polygon of a line showing its points (off the world axes, whose snaps would
    // compete): a third control point there, degree 2.
    Curve* line = Add(LineWithPoints({-4, 1, 0}, {4, 1, 0}));
    SetPicks({ClickAt(-2, 1)});
    ASSERT_TRUE(RunShipped(u"addpoint"));
    EXPECT_FALSE(HasActiveFactories());
    ASSERT_EQ(Curves().size(), 1u);
    EXPECT_NE(Curves()[0], line); // replaced
    IwBSplineCurve* kernel = OnlyKernelCurve(Curves()[0]);
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(kernel->GetDegree(), 2);
    ASSERT_EQ(kernel->GetNumberControlPoints(), 3);
    const IwPoint3d middle = kernel->GetControlPoint(1);
    ExpectNear({middle.x, middle.y, middle.z}, {-2, 1, 0}, 1e-9);

    // A cancel leaves the curve.
    NewDocument();
    line = Add(LineWithPoints({-4, 1, 0}, {4, 1, 0}));
    SetPicks({Escape()});
    ASSERT_TRUE(RunShipped(u"addpoint"));
    ASSERT_EQ(Curves().size(), 1u);
    EXPECT_EQ(Curves()[0], line);

    // "Is corner" splits the line at the point.
    NewDocument();
    Add(LineWithPoints({-4, 1, 0}, {4, 1, 0}));
    SetPageValue(u"AddPointCorner", Variant::Bool(true));
    SetPicks({ClickAt(-2, 1)});
    ASSERT_TRUE(RunShipped(u"addpoint"));
    ASSERT_EQ(Curves().size(), 1u);
    ASSERT_EQ(Curves()[0]->GetSegmentCount(), 2u);
    ExpectNear(Curves()[0]->GetSegment(0)->GetEndPoint(), {-2, 1, 0}, 1e-9);

    // A curve that does not show its points gets a knot where the click lands on it (far from its end and
    // middle snaps); its shape stays.
    NewDocument();
    Add(CreateLineObject({-40, 1, 0}, {40, 1, 0}));
    SetPicks({ClickAt(-15, 1)});
    ASSERT_TRUE(RunShipped(u"addpoint"));
    ASSERT_EQ(Curves().size(), 1u);
    kernel = OnlyKernelCurve(Curves()[0]);
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(kernel->GetDegree(), 2);
    EXPECT_EQ(kernel->GetNumberControlPoints(), 3);
    ExpectNear(Curves()[0]->GetStartPoint(), {-40, 1, 0}, 1e-12);
    ExpectNear(Curves()[0]->GetEndPoint(), {40, 1, 0}, 1e-12);
    const IwPoint3d knot = kernel->GetControlPoint(1);
    EXPECT_NEAR(knot.y, 1, 1e-12);
}

TEST_F(CurveToolScriptsTest, RebuildReplacesOnDoneAndGivesTheOriginalBackOnCancel) {
    ParamPlane frame = MakeWorldFrame();
    Curve* arc = Add(CreateArcObject(frame, 5, 0, 90, nullptr), true);
    SetPicks({Escape()});
    ASSERT_TRUE(RunShipped(u"rebuildcurve"));
    EXPECT_FALSE(HasActiveFactories());
    ASSERT_EQ(Curves().size(), 1u);
    EXPECT_EQ(Curves()[0], arc);
    EXPECT_FALSE(arc->GetShowPoints()); // the display as it was
    EXPECT_TRUE(arc->IsSelected());

    SetPicks({Done()});
    ASSERT_TRUE(RunShipped(u"rebuildcurve"));
    ASSERT_EQ(Curves().size(), 1u);
    EXPECT_NE(Curves()[0], arc);
    ASSERT_EQ(Curves()[0]->GetSegmentCount(), 1u); // through 10 points along it
    ExpectNear(Curves()[0]->GetStartPoint(), {5, 0, 0}, 1e-9);
    ExpectNear(Curves()[0]->GetEndPoint(), {0, 5, 0}, 1e-9);
    EXPECT_LT(DistanceFromCircle(Curves()[0], {0, 0, 0}, 5), 1e-3);
}

TEST_F(CurveToolScriptsTest, ExtendLengthensTheLastCurveToABoundaryOrTwoCurvesToEachOther) {
    ParamPlane frame = MakeWorldFrame();
    frame.origin = {10, 0, 0};
    Curve* circle = Add(CreateCircleObject(frame, 2, nullptr), true);
    Add(CreateLineObject({0, 0, 0}, {3, 0, 0}), true);
    ASSERT_TRUE(RunShipped(u"extend"));
    EXPECT_FALSE(HasActiveFactories());
    ASSERT_EQ(Curves().size(), 2u);
    Curve* extended = Curves()[0] == circle ? Curves()[1] : Curves()[0];
    ExpectNear(extended->GetStartPoint(), {0, 0, 0}, 1e-9);
    ExpectNear(extended->GetEndPoint(), {8, 0, 0}, 1e-6);

    NewDocument();
    Add(CreateLineObject({0, 0, 0}, {1, 0, 0}), true);
    Add(CreateLineObject({5, -5, 0}, {5, -4, 0}), true);
    ASSERT_TRUE(RunShipped(u"extend"));
    ASSERT_EQ(Curves().size(), 2u);
    for (Curve* curve : Curves())
        ExpectNear(curve->GetEndPoint(), {5, 0, 0}, 1e-6);
}

TEST_F(CurveToolScriptsTest, IntersectMakesThePointsWhereCurvesMeetEachOtherOrASolid) {
    Add(CreateLineObject({0, 0, 0}, {2, 2, 0}), true);
    Add(CreateLineObject({0, 2, 0}, {2, 0, 0}), true);
    ASSERT_TRUE(RunShipped(u"intersect"));
    EXPECT_FALSE(HasActiveFactories());
    const std::vector<Point3d> points = PointObjects();
    ASSERT_EQ(points.size(), 1u);
    ExpectNear(points[0], {1, 1, 0}, 1e-9);

    // A line through a sphere: where it goes in and comes out.
    NewDocument();
    ParamPlane frame = MakeWorldFrame();
    Add(CreateSphereObject(frame, 2), true);
    Add(CreateLineObject({-5, 0, 0}, {5, 0, 0}), true);
    ASSERT_TRUE(RunShipped(u"intersect"));
    const std::vector<Point3d> through = PointObjects();
    ASSERT_EQ(through.size(), 2u);
    ExpectNear(through[0], {-2, 0, 0}, 1e-6);
    ExpectNear(through[1], {2, 0, 0}, 1e-6);
}

TEST_F(CurveToolScriptsTest, ProjectPutsTheCurveOnTheBoxAlongThePickedDirection) {
    Add(CreateLineObject({1, 1, 5}, {3, 3, 5}), true);
    ParamPlane frame = MakeWorldFrame();
    Add(CreateBoxObject(frame, 4, 4, 1), true);
    SetPicks({At(0, 0, 5), At(0, 0, 0)});
    ASSERT_TRUE(RunShipped(u"project"));
    EXPECT_FALSE(HasActiveFactories());
    // Onto every face the direction meets: the top and the bottom.
    std::vector<Curve*> projected;
    for (Curve* curve : Curves())
        if (std::fabs(curve->GetStartPoint().z - 5) > 1e-9)
            projected.push_back(curve);
    ASSERT_EQ(projected.size(), 2u);
    std::sort(projected.begin(), projected.end(),
              [](Curve* a, Curve* b) { return a->GetStartPoint().z < b->GetStartPoint().z; });
    for (int i = 0; i < 2; ++i) {
        const Point3d a = projected[i]->GetStartPoint(), b = projected[i]->GetEndPoint();
        const Point3d low = a.x < b.x ? a : b, high = a.x < b.x ? b : a;
        ExpectNear(low, {1, 1, double(i)}, 1e-6);
        ExpectNear(high, {3, 3, double(i)}, 1e-6);
    }

    // The second point cancelled: nothing projected.
    NewDocument();
    Add(CreateLineObject({1, 1, 5}, {3, 3, 5}), true);
    Add(CreateBoxObject(frame, 4, 4, 1), true);
    SetPicks({At(0, 0, 5), Escape()});
    ASSERT_TRUE(RunShipped(u"project"));
    EXPECT_EQ(Objects().size(), 2u);
}

TEST_F(CurveToolScriptsTest, SilhouetteOfASphereSeenFromTheClickedTopViewIsItsEquator) {
    ParamPlane frame = MakeWorldFrame();
    Add(CreateSphereObject(frame, 2), true);
    SetPicks({ClickAt(0.5, 0.5)});
    ASSERT_TRUE(RunShipped(u"silhouette"));
    EXPECT_FALSE(HasActiveFactories());
    const std::vector<Curve*> curves = Curves();
    ASSERT_FALSE(curves.empty());
    double length = 0;
    for (Curve* curve : curves) {
        // Traced within twice the model tolerance.
        EXPECT_LT(DistanceFromCircle(curve, {0, 0, 0}, 2), 2e-3);
        length += curve->GetLength();
    }
    EXPECT_NEAR(length, 4 * M_PI, 2 * M_PI * 2e-3);
}

TEST_F(CurveToolScriptsTest, ExplodeMoveDoublesEachObjectsDistanceFromTheCommonCentre) {
    ParamPlane left = MakeWorldFrame(), right = MakeWorldFrame();
    left.origin = {-2, -0.5, 0};
    right.origin = {1, -0.5, 0};
    Add(CreateBoxObject(left, 1, 1, 1), true);
    Add(CreateBoxObject(right, 1, 1, 1), true);
    ASSERT_TRUE(RunShipped(u"explodemove"));
    EXPECT_FALSE(HasActiveFactories());
    const std::vector<BRep*> breps = BReps();
    ASSERT_EQ(breps.size(), 2u);
    std::vector<double> centres;
    for (BRep* brep : breps) {
        BoundingBox3d box;
        ASSERT_TRUE(brep->GetBoundingBox(&box));
        EXPECT_NEAR(box.max.x - box.min.x, 1, 1e-6); // moved whole
        centres.push_back((box.min.x + box.max.x) / 2);
        EXPECT_NEAR(VolumeOf(brep), 1, 1e-9);
    }
    std::sort(centres.begin(), centres.end());
    EXPECT_NEAR(centres[0], -3, 1e-6);
    EXPECT_NEAR(centres[1], 3, 1e-6);
}

TEST_F(CurveToolScriptsTest, CurveAndGemArraysRepeatTheSelectionAlongThePath) {
    // Four items of a point along a path of 30: copies at 10, 20 and 30 beside the original.
    Add(CreatePointObject({0, 0, 0}), true);
    Add(CreateLineObject({0, 0, 0}, {30, 0, 0}), true);
    SetPageValue(u"NumItems", Variant::Int(4));
    ASSERT_TRUE(RunShipped(u"arraycurve"));
    EXPECT_FALSE(HasActiveFactories());
    std::vector<Point3d> points = PointObjects();
    ASSERT_EQ(points.size(), 4u);
    for (int i = 0; i < 4; ++i)
        ExpectNear(points[i], {10.0 * i, 0, 0}, 1e-6);

    // A gem (its point and girdle of radius 1) set along a path of 10 with the page's gap of 0.5.
    NewDocument();
    Add(CreatePointObject({0, 0, 0.5}), true);
    ParamPlane frame = MakeWorldFrame();
    Add(CreateCircleObject(frame, 1, nullptr), true);
    Add(CreateLineObject({0, 0, 0}, {10, 0, 0}), true);
    ASSERT_TRUE(RunShipped(u"arraygem"));
    EXPECT_FALSE(HasActiveFactories());
    points = PointObjects();
    ASSERT_EQ(points.size(), 6u); // the original and five set along the path
    const double expected[] = {0, 0, 2.5, 5, 7.5, 10};
    for (std::size_t i = 0; i < points.size(); ++i)
        ExpectNear(points[i], {expected[i], 0, 0.5}, 1e-6);
}

// The curve array's offset drag through a live picker: the picked point sets the distance along the path
// from the start; one nearer than 0.01 is refused and the count's copies stay.
TEST_F(CurveToolScriptsTest, TheCurveArraysOffsetDragSetsTheDistanceFromThePickedPoint) {
    const char16_t* script = u"var selected = gd.getSelectedObjects();\n"
                             u"selected.sortBySelectionOrder();\n"
                             u"var objects = gd.createObjectList();\n"
                             u"objects.addObject(selected.item(0));\n"
                             u"var factory = vyn.command.createFactory('arraycurve');\n"
                             u"factory.setInput(0, objects);\n"
                             u"factory.setInput(1, selected.item(1));\n"
                             u"factory.setInput(2, 'count');\n"
                             u"factory.setInput(3, 3);\n"
                             u"factory.update();\n"
                             u"var picker = vyn.ui.createPointPicker();\n"
                             u"picker.bindFunc(factory, 'dragOffsetFunc');\n"
                             u"if (picker.waitForEvent() && picker.event == 'finished')\n"
                             u"    factory.commit();\n"
                             u"else\n"
                             u"    factory.cancel();\n";
    struct Case {
        const char* what;
        Point3d picked;
        std::vector<double> copies;
    } cases[] = {
        {"12 along", {12, 3, 0}, {0, 12, 24}},            // its closest point on the path
        {"nearer than 0.01", {0.005, 0, 0}, {0, 15, 30}}, // the count's spacing stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewDocument();
        Add(CreatePointObject({0, 0, 0}), true);
        Add(CreateLineObject({0, 0, 0}, {30, 0, 0}), true);
        SetPicks({At(c.picked.x, c.picked.y, c.picked.z)});
        ASSERT_TRUE(RunScript(script, u"drag"));
        const std::vector<Point3d> points = PointObjects();
        ASSERT_EQ(points.size(), c.copies.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            ExpectNear(points[i], {c.copies[i], 0, 0}, 1e-6);
    }
}

TEST_F(CurveToolScriptsTest, InsetSinksThePickedFaceOfABoxByThePageThickness) {
    ParamPlane frame = MakeWorldFrame();
    BRep* box = Add(CreateBoxObject(frame, 4, 4, 4));
    for (Face* face : box->GetFaces()) {
        Point3d p, n;
        if (face->GetPlaneNormal(&p, &n) && n.z > 0.999)
            face->SetSelected(true);
    }
    ASSERT_TRUE(RunShipped(u"inset"));
    EXPECT_FALSE(HasActiveFactories());
    const std::vector<BRep*> breps = BReps();
    ASSERT_EQ(breps.size(), 1u);
    EXPECT_NE(breps[0], box);
    EXPECT_TRUE(IsValidShape(breps[0]));
    EXPECT_NEAR(VolumeOf(breps[0]), 64 - 3 * 3 * 0.5, 1e-6);
}

} // namespace
