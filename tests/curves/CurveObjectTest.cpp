// Curve and segment objects: creation, derived data, script members and copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "com/BStr.h"
#include "com/Dispatch.h"
#include "core/KernelContext.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

// Builds curves from points, arcs, circles, ellipses and raw kernel curves, then checks what the
// objects derive from them: segments, one continuous domain, boxes, grips, snaps, recognised
// shapes and script members. CreateCurveObject takes over the kernel curves it is given and clears
// the caller's pointers, while GetEditableForm hands a new kernel curve to the caller, who must
// free it. A segment can be held longer than its curve and then has to answer without a parent.
// Interface results are released by hand; the curve objects themselves sit in smart pointers.
constexpr double kPi = 3.14159265358979323846;

// The result is empty when the builder refuses the points, for example when two neighbours
// coincide.
CComClassPtr<Curve> Polyline(std::initializer_list<Point3d> points) {
    std::vector<Point3d> p(points);
    return CComClassPtr<Curve>(CreatePolylineObject(p.data(), p.size()));
}

TEST(CurveObject, PolylineHasOneSegmentPerSideAndItsControlPolygon) {
    CComClassPtr<Curve> curve = Polyline({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {0, 4, 0}});
    ASSERT_TRUE(curve);
    ASSERT_EQ(curve->GetSegmentCount(), 3u);
    EXPECT_FALSE(curve->IsClosed());
    const std::vector<Point3d>& polygon = curve->GetControlPolygon();
    // Three sides have six ends, but each inner corner is listed once, which leaves four points.
    ASSERT_EQ(polygon.size(), 4u);
    EXPECT_EQ(polygon[2], Point3d(3, 4, 0));
    // Each side is parameterised by the length so far.
    EXPECT_DOUBLE_EQ(curve->GetSegment(1)->GetDomain().GetMin(), 3);
    // The sides are 3, 4 and 3 long, so the last one runs from 7 to 10.
    EXPECT_DOUBLE_EQ(curve->GetSegment(2)->GetDomain().GetMax(), 10);
    EXPECT_EQ(curve->GetControlPoints().size(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(curve->GetSegment(i)->GetIndex(), static_cast<int>(i));
}

// A segment's box and line shape agree with the kernel's own box and line test of its curve, for lines at
// every scale and direction (seeded), lines along an axis, and points too close to make a line.
TEST(CurveObject, TwoPointSegmentsAgreeWithTheKernelsBoxAndLineTest) {
    // The two very short pairs, 1e-11 and 5e-10 long, lie on either side of the 1e-10 handed to
    // IsLine below.
    std::vector<std::pair<Point3d, Point3d>> ends = {
        {{0, 0, 0}, {1, 0, 0}},           {{-3, 2, 5}, {-3, 2, -5}},      {{1, 1, 1}, {1, 1, 1 + 1e-11}},
        {{1e6, -1e6, 3}, {-1e6, 1e6, 3}}, {{2, 2, 2}, {2, 2, 2 + 5e-10}}, {{-1e-3, 0, 7}, {1e-3, 0, 7}},
    };
    // A fixed seed repeats the same sequence with a given C library, so the index in a failure
    // message leads back to the same line.
    std::srand(7);
    // Maps 0..RAND_MAX onto -scale..scale. With 20 lines at each of four scales, 80 random lines
    // join the six fixed ones.
    auto random = [](double scale) { return scale * (2.0 * std::rand() / RAND_MAX - 1); };
    for (double scale : {1e-6, 1.0, 1e3, 1e8})
        for (int k = 0; k < 20; ++k)
            ends.push_back({{random(scale), random(scale), random(scale)},
                            {random(scale), random(scale), random(scale)}});
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const auto& [a, b] = ends[i];
        IwBSplineCurve* line = CreateLineSegmentCurve(a, b, 3);
        ASSERT_TRUE(line);
        // The last argument keeps the B-spline as it is; with false a two-point line would be
        // replaced by an exact line and another curve type would be tested.
        CComClassPtr<Curve> curve(CreateCurveObject(&line, 1, nullptr, false, true));
        ASSERT_TRUE(curve);
        ASSERT_EQ(curve->GetSegmentCount(), 1u);
        const CurveSegment* segment = curve->GetSegment(0);
        const IwBSplineCurve* kernel = segment->GetIwCurve();
        // The expected box is taken from the curve the segment holds after creation, so both sides
        // describe the same geometry and can be compared exactly, without a tolerance.
        BoundingBox3d box, expected = ComputeObjectBoundingBox(kernel);
        EXPECT_EQ(segment->GetBoundingBox(&box), expected.valid);
        EXPECT_EQ(box.min, expected.min) << "line " << i;
        EXPECT_EQ(box.max, expected.max) << "line " << i;
        // A box shrunk to a single point rules out a line, whatever the kernel's own line test
        // answers.
        const bool kernelLine = !(expected.min == expected.max) && kernel->IsLine(10, 1e-10);
        EXPECT_EQ(segment->IsLine(), kernelLine) << "line " << i;
    }
}

// The fifth point repeats the first and closes the square, so it adds a side but no grip. The
// centre lies at (1, 1).
TEST(CurveObject, ClosedPolylineSharesItsFirstGripAndHasACentre) {
    CComClassPtr<Curve> square = Polyline({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}});
    ASSERT_TRUE(square);
    EXPECT_TRUE(square->IsClosed());
    EXPECT_EQ(square->GetControlPoints().size(), 4u);
    ASSERT_EQ(square->GetCentreSnaps().size(), 1u);
    EXPECT_NEAR(square->GetCentreSnaps()[0].point.x, 1, 1e-12);
    EXPECT_NEAR(square->GetCentreSnaps()[0].point.y, 1, 1e-12);
    EXPECT_EQ(square->GetCentreSnaps()[0].object, square->GetScriptInterface());
    EXPECT_EQ(square->GetMidSnaps().size(), 4u);
    // End snaps are kept per side and not merged at the corners: 4 sides with 2 ends each give 8.
    EXPECT_EQ(square->GetEndSnaps().size(), 8u);

    // Raising one corner to z = 1 takes the four corners out of a common plane, and a centre is no
    // longer offered.
    CComClassPtr<Curve> skew = Polyline({{0, 0, 0}, {2, 0, 0}, {2, 2, 1}, {0, 2, 0}, {0, 0, 0}});
    ASSERT_TRUE(skew);
    EXPECT_TRUE(skew->GetCentreSnaps().empty());
}

TEST(CurveObject, PolylineNeedsTwoDistinctPoints) {
    Point3d one[1] = {{1, 2, 3}};
    EXPECT_EQ(CreatePolylineObject(one, 1), nullptr);
    // Two distinct points are present, yet the repeated neighbour would make a side of no length,
    // so the whole polyline is refused instead of the point being dropped.
    Point3d repeated[3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(CreatePolylineObject(repeated, 3), nullptr);
}

TEST(CurveObject, TwoPointLineBecomesExactUnlessKept) {
    Point3d pts[2] = {{0, 0, 0}, {4, 0, 0}};
    // Both curves are degree 1 and end at parameter 1 although the line is 4 long, which makes a
    // change of interval visible after the exchange for an exact line.
    IwBSplineCurve* a = CurveFromControlPoints(pts, 2, 1);
    IwBSplineCurve* b = CurveFromControlPoints(pts, 2, 1);
    // Only the last argument differs between the two calls: false allows the exchange for an exact
    // line, true forbids it.
    CComClassPtr<Curve> exact(CreateCurveObject(&a, 1, nullptr, false, false));
    EXPECT_EQ(a, nullptr); // taken over
    CComClassPtr<Curve> kept(CreateCurveObject(&b, 1, nullptr, false, true));
    EXPECT_EQ(b, nullptr); // taken over too, so the caller cannot free it twice
    EXPECT_EQ(exact->GetSegment(0)->GetIwCurve()->GetType(), IW_LINE);
    EXPECT_EQ(kept->GetSegment(0)->GetIwCurve()->GetType(), IW_BSPLINE_CURVE);
    EXPECT_TRUE(exact->IsLine());
    // The exact line keeps the interval of the curve it replaced.
    EXPECT_DOUBLE_EQ(exact->GetDomain().GetMax(), 1);
}

TEST(CurveObject, PiecesGetAContinuousDomain) {
    Point3d p1[2] = {{0, 0, 0}, {1, 0, 0}};
    Point3d p2[3] = {{1, 0, 0}, {2, 1, 0}, {3, 0, 0}};
    IwBSplineCurve* curves[2] = {CurveFromControlPoints(p1, 2, 1), CurveFromControlPoints(p2, 3, 2)};
    // Moves the second piece to 10..12, far from the end of the first. The curve must shift it to
    // start where the first ends, at 1, and keep its length of 2, giving 1..3.
    curves[1]->EditParameterization(IwExtent1d(10, 12));
    CComClassPtr<Curve> curve(CreateCurveObject(curves, 2, nullptr, false, false));
    ASSERT_EQ(curve->GetSegmentCount(), 2u);
    EXPECT_DOUBLE_EQ(curve->GetSegment(1)->GetDomain().GetMin(), curve->GetSegment(0)->GetDomain().GetMax());
    EXPECT_DOUBLE_EQ(curve->GetSegment(1)->GetDomain().GetLength(), 2);
    // The end of the domain still belongs to the last segment, while a parameter outside the
    // domain gives -1.
    EXPECT_EQ(curve->FindSegmentAt(curve->GetDomain().GetMax()), 1);
    EXPECT_EQ(curve->FindSegmentAt(-5), -1);
    // The pieces have degrees 1 and 2, yet one joined kernel curve must run through both and end
    // at x = 3.
    ASSERT_NE(curve->GetIwCurve(), nullptr);
    EXPECT_NEAR(FromIwPoint(curve->GetIwCurve()->GetEndPoint()).x, 3, 1e-9);
}

TEST(CurveObject, KinkedCurveIsSplitAtItsCorner) {
    // A quadratic with a double interior knot: a corner at (1, 1).
    std::vector<double> knots = {0, 0, 0, 1, 1, 2, 2, 2};
    // Five control points at degree 2 need 5 + 2 + 1 = 8 knots. The curve arrives at (1, 1) along
    // (1, 1) and leaves along (1, -1), a right-angled turn.
    double pts[15] = {0, 0, 0, 0.5, 0.5, 0, 1, 1, 0, 1.5, 0.5, 0, 2, 0, 0};
    // Copying null gives an empty curve here, which SetExpert then fills.
    IwBSplineCurve* c = CopyBSplineCurve(nullptr);
    ASSERT_EQ(c->SetExpert(3, 2, 5, 0, 8, knots.data(), false, 3, pts), IW_SUCCESS);
    CComClassPtr<Curve> curve(CreateCurveObject(&c, 1, nullptr, false, false));
    ASSERT_EQ(curve->GetSegmentCount(), 2u);
    EXPECT_NEAR(curve->GetSegment(0)->GetEndPoint().x, 1, 1e-9);
    EXPECT_NEAR(curve->GetSegment(0)->GetEndPoint().y, 1, 1e-9);
}

TEST(CurveObject, EmptyAndCollapsedCurvesAreOpen) {
    // No curves at all is valid input: the result is an object without segments, not null.
    CComClassPtr<Curve> empty(CreateCurveObject(nullptr, 0, nullptr, false, false));
    EXPECT_EQ(empty->GetSegmentCount(), 0u);
    EXPECT_FALSE(empty->IsClosed());
    EXPECT_EQ(empty->GetIwCurve(), nullptr);
    BoundingBox3d box;
    EXPECT_FALSE(empty->GetBoundingBox(&box));
    EXPECT_FALSE(empty->GetHighAccuracyBoundingBox().valid);
    // No length can be measured: a failure, not a length of 0.
    double length = -1;
    EXPECT_EQ(empty->getLength(&length), E_FAIL);
    // The output is overwritten even on failure; it started at -1, so an untouched value would
    // show.
    EXPECT_EQ(length, 0);

    // A curve shrunk to one point keeps its segment but has no shape. Its start and end coincide,
    // and still it must not count as closed.
    Point3d same[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    IwBSplineCurve* dot = CurveFromControlPoints(same, 3, 2);
    CComClassPtr<Curve> collapsed(CreateCurveObject(&dot, 1, nullptr, false, true));
    ASSERT_EQ(collapsed->GetSegmentCount(), 1u);
    EXPECT_EQ(collapsed->GetSegment(0)->GetShape(), CurveShape_None);
    EXPECT_FALSE(collapsed->IsClosed());
}

TEST(CurveObject, SegmentOfDestroyedCurveReportsDeleted) {
    CComClassPtr<CurveSegment> segment;
    {
        CComClassPtr<Curve> curve = Polyline({{0, 0, 0}, {1, 0, 0}});
        // This reference keeps the segment alive after the block ends, when the curve's only owner
        // goes away.
        segment = curve->GetSegment(0);
        std::int32_t state = 0;
        segment->get_databaseState(&state);
        EXPECT_EQ(state, ObjectDatabaseState_Unattached);
        EXPECT_EQ(curve->GetFirstSubObject(), segment.Get());
        // With a single segment, the walk over the sub-objects ends right after the first.
        EXPECT_EQ(curve->GetNextSubObject(segment.Get()), nullptr);
    }
    std::int32_t state = 0;
    segment->get_databaseState(&state);
    EXPECT_EQ(state, ObjectDatabaseState_Deleted);
    // The link to the parent must be cleared when the curve goes. GetNext and GetCircle are then
    // called on the orphan and have to report nothing instead of following a stale pointer.
    EXPECT_EQ(segment->GetParent(), nullptr);
    EXPECT_EQ(segment->GetNext(), nullptr);
    ParamPlane frame;
    double r = 0;
    EXPECT_FALSE(segment->GetCircle(frame, r));
}

TEST(CurveObject, CloneCopiesNameAndStyleButNotId) {
    CComClassPtr<Curve> curve = Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    curve->SetName(u"rail");
    curve->SetStyleIndex(4, false);
    curve->SetId(MakeGuid("{11111111-2222-3333-4444-555555555555}"));
    // The clone arrives as a raw interface pointer owned by this test, hence the Release near the
    // end.
    IVynGeomObject* copy = nullptr;
    ASSERT_EQ(curve->clone(&copy), S_OK);
    ASSERT_NE(copy, nullptr);
    BSTR name = nullptr;
    copy->get_name(&name);
    EXPECT_EQ(platform::WString(BStrView(name)), u"rail");
    // The returned string belongs to the caller and is freed once compared.
    SysFreeString(name);
    std::int32_t type = 0;
    copy->get_Type(&type);
    EXPECT_EQ(type, GeomObject_Curve);
    std::uint64_t handle = 0;
    copy->GetGeomObjectBase(&handle);
    // The handle leads from the script interface back to the implementation object. It is used
    // only while the clone is still held, and the cast to Curve below relies on the type checked
    // above.
    GeomObjectBase* base = GeomObjectBase::FromHandle(handle);
    ASSERT_NE(base, nullptr);
    // An id names one object, so the copy starts with none, while name and style carry over.
    EXPECT_EQ(base->GetId(), GUID_NULL);
    EXPECT_EQ(base->GetStyleIndex(), 4);
    EXPECT_EQ(static_cast<Curve*>(base)->GetSegmentCount(), 2u);
    copy->Release();
    EXPECT_EQ(curve->clone(nullptr), E_POINTER);
}

TEST(CurveObject, ScriptMembers) {
    CComClassPtr<Curve> curve = Polyline({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    // Starts as true so that a getter which leaves its output alone would fail the check.
    VARIANT_BOOL closed = VARIANT_TRUE;
    EXPECT_EQ(curve->get_isClosed(&closed), S_OK);
    EXPECT_EQ(closed, VARIANT_FALSE);
    EXPECT_EQ(curve->get_isClosed(nullptr), E_POINTER);
    double length = 0;
    EXPECT_EQ(curve->getLength(&length), S_OK);
    EXPECT_NEAR(length, 7, 1e-6);
    EXPECT_EQ(curve->getLength(nullptr), E_POINTER);
    // A free curve has no faces, and the call must then give an empty list rather than null. The
    // count starts at -1 to prove that 0 was written.
    IVynObjectList* faces = nullptr;
    ASSERT_EQ(curve->getFacesOfEdge(&faces), S_OK);
    std::int32_t count = -1;
    faces->get_length(&count);
    EXPECT_EQ(count, 0);
    faces->Release();
    IVynPoint* end = nullptr;
    ASSERT_EQ(curve->getEndPt(&end), S_OK);
    double y = 0;
    end->get_y(&y);
    EXPECT_EQ(y, 4);
    end->Release();
}

TEST(CurveObject, ScriptsReachTheMembersByName) {
    CComClassPtr<Curve> curve = Polyline({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    IDispatch* d = static_cast<IVynCurve*>(curve.Get());
    struct Case {
        const char16_t* name;
        VARTYPE type;
    } cases[] = {
        {u"getLength", VT_R8}, {u"isClosed", VT_BOOL}, {u"Type", VT_I4}, {u"getStartPt", VT_DISPATCH}};
    for (const Case& c : cases) {
        DISPID id = -1;
        ASSERT_EQ(GetDispId(d, c.name, &id), S_OK) << platform::ToUtf8(c.name);
        Variant result;
        DISPPARAMS none;
        // Both flags are passed so that one loop can call methods such as getLength and read
        // properties such as isClosed.
        WORD flags = static_cast<WORD>(DISPATCH_METHOD | DISPATCH_PROPERTYGET);
        ASSERT_EQ(d->Invoke(id, GUID_NULL, 0, flags, &none, &result, nullptr, nullptr), S_OK)
            << platform::ToUtf8(c.name);
        EXPECT_EQ(result.vt, c.type) << platform::ToUtf8(c.name);
        // The other cases check only the type of the result; the length is 3 + 4 = 7.
        if (c.type == VT_R8) {
            EXPECT_NEAR(result.dblVal, 7, 1e-6);
        }
    }
    DISPID id = -1;
    EXPECT_NE(GetDispId(d, u"noSuchMember", &id), S_OK);
}

// Each parameter is a radius followed by an angle in degrees.
class ArcLength : public ::testing::TestWithParam<std::pair<double, double>> {};

TEST_P(ArcLength, MatchesRadiusTimesAngle) {
    auto [radius, degrees] = GetParam();
    CComClassPtr<Curve> arc(CreateArcObject(ParamPlane(), radius, 0, degrees, nullptr));
    ASSERT_TRUE(arc);
    double length = 0;
    arc->getLength(&length);
    // Radius 2.5 over 180 degrees, for example, gives 2.5 * pi, about 7.854.
    EXPECT_NEAR(length, radius * degrees * kPi / 180, 1e-6);
    // The display linearisation is close to it too.
    EXPECT_NEAR(arc->GetLength(), length, 1e-2 * length);
}

// The angles run from 30 to 350 degrees, so arcs both shorter and longer than a half circle are
// measured.
INSTANTIATE_TEST_SUITE_P(Arcs, ArcLength,
                         ::testing::Values(std::pair{1.0, 90.0}, std::pair{2.5, 180.0}, std::pair{10.0, 30.0},
                                           std::pair{3.0, 350.0}, std::pair{0.5, 270.0}));

TEST(CurveObject, CircleIsRecognisedWithCentreAndQuadrants) {
    ParamPlane plane;
    plane.origin = {1, 2, 0};
    CComClassPtr<Curve> circle(CreateCircleObject(plane, 2, nullptr));
    ASSERT_TRUE(circle);
    EXPECT_TRUE(circle->IsClosed());
    ParamPlane frame;
    double r = 0;
    ASSERT_TRUE(circle->GetCircle(frame, r));
    EXPECT_NEAR(r, 2, 1e-9);
    EXPECT_NEAR(PointDistance(frame.origin, plane.origin), 0, 1e-9);
    ASSERT_EQ(circle->GetCentreSnaps().size(), 1u);
    // The circle is one segment whose two ends meet at the seam; both are listed, but no midpoint
    // is.
    EXPECT_EQ(circle->GetEndSnaps().size(), 2u);
    EXPECT_TRUE(circle->GetMidSnaps().empty());

    struct Counter : DisplayGeometryVisitor {
        size_t points = 0, polylines = 0;
        // The comma expression adds the count and then returns true.
        bool VisitPoints(const Point3d*, std::size_t count) override { return points += count, true; }
        bool VisitPolyline(const Point3d*, std::size_t) override { return ++polylines, true; }
        bool VisitFaceMesh(const DisplayMeshChunk&) override { return true; }
    } counter;
    EXPECT_TRUE(circle->VisitDisplayGeometry(counter));
    // The points visited are the circle's four quadrant points.
    EXPECT_EQ(counter.points, 4u);
    EXPECT_GT(counter.polylines, 0u);
}

TEST(CurveObject, EllipseIsRecognisedWithItsRadii) {
    struct Case {
        // The second case has its longer radius along y, because the larger radius must be
        // returned first whatever the axis. The third is nearly round and must still not pass for
        // a circle.
        double rx, ry;
    } cases[] = {{3, 1}, {1, 2}, {5, 4.9}};
    for (const Case& c : cases) {
        ParamPlane plane;
        plane.origin = {1, -2, 3};
        CComClassPtr<Curve> ellipse(CreateEllipseObject(plane, c.rx, c.ry));
        ASSERT_TRUE(ellipse);
        ParamPlane frame;
        double r1 = 0, r2 = 0;
        ASSERT_TRUE(ellipse->GetEllipse(frame, r1, r2)) << c.rx << " " << c.ry;
        EXPECT_NEAR(r1, std::max(c.rx, c.ry), 1e-6);
        EXPECT_NEAR(r2, std::min(c.rx, c.ry), 1e-6);
        EXPECT_NEAR(PointDistance(frame.origin, plane.origin), 0, 1e-9);
        ASSERT_EQ(ellipse->GetCentreSnaps().size(), 1u);
        ParamPlane circleFrame;
        double r = 0;
        EXPECT_FALSE(ellipse->GetCircle(circleFrame, r));
    }
    // A free-form closed quadratic is no ellipse.
    Point3d pts[5] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 3, 0}, {0, 0, 0}};
    IwBSplineCurve* c = CurveFromControlPoints(pts, 5, 2);
    // Giving the curve weights prevents it from being turned down merely for being non-rational,
    // so its geometry has to decide.
    MakeCurveRational(c);
    CComClassPtr<Curve> blob(CreateCurveObject(&c, 1, nullptr, false, true));
    EXPECT_EQ(blob->GetSegment(0)->GetShape(), CurveShape_None);
}

TEST(CurveObject, EditableFormsOfArcs) {
    // A 90 degree arc is one rational piece of three points: they are its grips as they are.
    CComClassPtr<Curve> quarter(CreateArcObject(ParamPlane(), 1, 0, 90, nullptr));
    // Passing null only asks whether a separate form exists, with nothing to free.
    EXPECT_FALSE(quarter->GetSegment(0)->GetEditableForm(nullptr));
    EXPECT_EQ(quarter->GetControlPoints().size(), 3u);
    // A full circle is edited as a periodic non-rational cubic of 15 spans: its last 3 control points
    // repeat its first, leaving 15 grips.
    CComClassPtr<Curve> circle(CreateCircleObject(ParamPlane(), 2, nullptr));
    IwBSplineCurve* form = nullptr;
    ASSERT_TRUE(circle->GetSegment(0)->GetEditableForm(&form));
    // The form belongs to the caller, and the owner frees it even when an ASSERT leaves the test
    // early.
    std::unique_ptr<IwBSplineCurve> owner(form);
    EXPECT_EQ(form->GetDegree(), 3);
    EXPECT_FALSE(form->IsRational());
    EXPECT_FALSE(IsStartClamped(form));
    // A cubic with 15 spans has 15 + 3 = 18 control points.
    ASSERT_EQ(form->GetNumberControlPoints(), 18);
    std::vector<Point3d> poles = GetCurveControlPoints(form);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(PointDistance(poles[i], poles[15 + i]), 0, 1e-9) << i;
    EXPECT_EQ(circle->GetControlPoints().size(), 15u);
    for (const ControlPointEntry& e : circle->GetControlPoints())
        EXPECT_GT(e.point.Length(), 1.9);
}

// The periodic cubic offered for editing a circle or an ellipse stays as close to it as the arc fit it
// is made from (4.8e-5 of the radius): wrapping its ends must not bend it near the seam.
TEST(CurveObject, EditableFormOfAFullCircleOrEllipseStaysOnIt) {
    // Sizes from 0.01 to 100 show that the error grows with the radius instead of staying at a
    // fixed distance.
    struct Case {
        double rx, ry;
    } cases[] = {{1, 1}, {100, 100}, {0.01, 0.01}, {100, 40}};
    for (const Case& c : cases) {
        CComClassPtr<Curve> shape(c.rx == c.ry ? CreateCircleObject(ParamPlane(), c.rx, nullptr)
                                               : CreateEllipseObject(ParamPlane(), c.rx, c.ry));
        ASSERT_TRUE(shape);
        IwBSplineCurve* form = nullptr;
        ASSERT_TRUE(shape->GetSegment(0)->GetEditableForm(&form)) << c.rx << " " << c.ry;
        std::unique_ptr<IwBSplineCurve> owner(form);
        EXPECT_FALSE(IsStartClamped(form));
        const IwExtent1d iv = form->GetNaturalInterval();
        double worst = 0;
        // Both ends of the interval are sampled, so the seam is approached from either side.
        for (int k = 0; k <= 3000; ++k) {
            IwPoint3d p;
            form->EvaluatePoint(iv.Evaluate(k / 3000.0), p);
            // Distance to the ellipse to first order: |f| / |grad f| with f = (x/a)² + (y/b)² - 1.
            const double f = p.x * p.x / (c.rx * c.rx) + p.y * p.y / (c.ry * c.ry) - 1;
            // On a unit circle, a point at radius 1.0001 gives f of about 0.0002 and a gradient of
            // about 2, so a distance of 0.0001. Height above the plane is taken into the worst
            // value separately.
            const double gx = 2 * p.x / (c.rx * c.rx), gy = 2 * p.y / (c.ry * c.ry);
            worst = std::max({worst, std::abs(f) / std::hypot(gx, gy), std::abs(p.z)});
        }
        // The bound sits just above the error of the arc fit and scales with the x radius, the
        // larger one in every case: at 100 it is 0.006.
        EXPECT_LT(worst, 6e-5 * c.rx) << c.rx << " " << c.ry;
    }
}

// The half circle runs from (1, 0) to (-1, 0), so the quadrants at 0 and 180 degrees coincide with
// its ends and only (0, 1) is left to visit. That point is also its midpoint.
TEST(CurveObject, HalfCircleVisitsOnlyTheQuadrantOffItsChord) {
    CComClassPtr<Curve> half(CreateArcObject(ParamPlane(), 1, 0, 180, nullptr));
    ASSERT_TRUE(half);
    struct Collect : DisplayGeometryVisitor {
        std::vector<Point3d> points;
        bool VisitPoints(const Point3d* p, std::size_t count) override {
            points.insert(points.end(), p, p + count);
            return true;
        }
        bool VisitPolyline(const Point3d*, std::size_t) override { return true; }
        bool VisitFaceMesh(const DisplayMeshChunk&) override { return true; }
    } collect;
    half->VisitDisplayGeometry(collect);
    ASSERT_EQ(collect.points.size(), 1u);
    EXPECT_NEAR(collect.points[0].x, 0, 1e-9);
    EXPECT_NEAR(collect.points[0].y, 1, 1e-9);
    ASSERT_EQ(half->GetMidSnaps().size(), 1u);
    EXPECT_NEAR(half->GetMidSnaps()[0].point.y, 1, 1e-9);
}

TEST(CurveObject, SmoothJointWithinOneDegree) {
    // One angle on each side of the limit: half a degree passes as smooth, two degrees count as a
    // corner.
    for (auto [degrees, smooth] : {std::pair{0.5, true}, std::pair{2.0, false}}) {
        double a = degrees * kPi / 180;
        // The second side is 1 long and turned by the angle a from the first.
        Point3d pts[3] = {{0, 0, 0}, {1, 0, 0}, {1 + std::cos(a), std::sin(a), 0}};
        CComClassPtr<Curve> curve(CreatePolylineObject(pts, 3));
        ASSERT_EQ(curve->GetSegmentCount(), 2u);
        // True asks about the joint at the segment's end, false about the one at its start, so the
        // next two checks look at the same joint from both sides.
        EXPECT_EQ(curve->GetSegment(0)->IsSmoothJoint(true), smooth) << degrees;
        EXPECT_EQ(curve->GetSegment(1)->IsSmoothJoint(false), smooth) << degrees;
        // The last segment of an open curve has nothing after it, so its end is not a smooth
        // joint.
        EXPECT_FALSE(curve->GetSegment(1)->IsSmoothJoint(true));
    }
}

TEST(CurveObject, CollinearLineSegments) {
    // The second side goes on in the same direction, so the two lines could be one.
    EXPECT_TRUE(Polyline({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}})->HasCollinearLineSegments());
    EXPECT_FALSE(Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}})->HasCollinearLineSegments());
    // Folding back along the same line does not continue it.
    EXPECT_FALSE(Polyline({{0, 0, 0}, {2, 0, 0}, {1, 0, 0}})->HasCollinearLineSegments());
}

} // namespace
