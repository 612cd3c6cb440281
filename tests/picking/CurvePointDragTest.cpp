// Reshaping a curve by dragging one of its points: the factory's result passes through the target at the
// pressed parameter; an open cubic keeps its ends, a periodic curve dragged near its seam stays closed and
// smooth, the last segment of a closed polyline moves the seam point for both ends, and a target at the
// pressed point changes nothing. Seeded random targets and parameters.
#include "PickerTestSupport.h"

#include <random>

#include "factory/FactoryRegistry.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveSegment.h"
#include "geometry/ObjectKinds.h"
#include "input/CurvePointDrag.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

// Each test adds a source curve to the document, passes it through Drag and compares the returned
// curve with the source or with the target.
class CurvePointDragTest : public PickerTest {
protected:
    // The factory's result for the curve pressed at t and dragged to the target.
    CComClassPtr<Curve> Drag(Curve* source, double t, const Point3d& target) {
        // Holds the reference that keeps the factory alive; the raw pointer cast from it below is
        // valid only as long as this one is.
        ComPtr<IVynGeometryFactory> made;
        // EXPECT is used throughout this helper because gtest's ASSERT macros return without a
        // value and so compile only in functions returning void.
        EXPECT_EQ(CreateFactoryInstance<DragPointOnCurveFactory>(nullptr, &made), S_OK);
        auto* factory = dynamic_cast<DragPointOnCurveFactory*>(made.Get());
        CComClassPtr<Curve> copy(CopyCurveObject(source));
        // The segment is looked up from the same t that goes to the factory, so index and
        // parameter describe one pressed point.
        const int segment = copy->FindSegmentAt(t);
        EXPECT_GE(segment, 0);
        factory->SetDragSource(source, copy.Get(), std::size_t(segment), t);
        factory->SetPointInput(0, target);
        GeomObjectVector originals, created;
        factory->ProcessObjects(originals, created);
        EXPECT_EQ(originals.size(), 1u);
        // Anything but a single created curve comes back as a null pointer, which callers must
        // test with ASSERT_TRUE before using the result.
        if (created.size() != 1)
            return {};
        return CComClassPtr<Curve>(AsCurve(GetGeomObjectBaseOf(created[0].Get())));
    }
};

TEST_F(CurvePointDragTest, ASingleSpanCubicPassesThroughTheTargetAndKeepsItsEnds) {
    std::mt19937 random(42);
    // Parameters stay away from the ends, since a point at a fixed end could not follow the
    // target. On a single cubic span the two inner poles together weigh 3u(1-u): 0.3825 at u =
    // 0.15 and 0.75 at u = 0.5, enough to carry the point there while the end poles stay put.
    std::uniform_real_distribution<double> offset(-3, 3), along(0.15, 0.85);
    const Point3d poles[] = {{0, 0, 0}, {2, 3, 0}, {5, 3, 0}, {7, 0, 0}};
    Curve* source =
        Add(CreateCurveObjectFromIwCurve(CurveFromControlPoints(poles, 4, 3), nullptr, false, true));
    ASSERT_NE(source, nullptr);
    const IwExtent1d domain = source->GetDomain();
    for (int i = 0; i < 20; ++i) {
        const double t = domain.GetMin() + along(random) * (domain.GetMax() - domain.GetMin());
        const Point3d target =
            source->EvaluatePoint(t) + Point3d(offset(random), offset(random), offset(random));
        CComClassPtr<Curve> result = Drag(source, t, target);
        ASSERT_TRUE(result);
        ExpectNear(result->EvaluatePoint(t), target, 1e-9);
        ExpectNear(result->GetStartPoint(), poles[0], 1e-12);
        ExpectNear(result->GetEndPoint(), poles[3], 1e-12);
    }
}

TEST_F(CurvePointDragTest, APeriodicCurveDraggedNearItsSeamStaysClosedAndSmooth) {
    // The first pole is not repeated at the end, unlike the corners of the closed polyline below.
    const Point3d poles[] = {{4, 0, 0},  {3, 3, 0},   {0, 4, 0},  {-3, 3, 0},
                             {-4, 0, 0}, {-3, -3, 0}, {0, -4, 0}, {3, -3, 0}};
    Curve* source = Add(CreateClosedCurveFromControlPoints(poles, 8, 3));
    ASSERT_NE(source, nullptr);
    // The seam must be smooth before the drag, or the tangent check at the end would say nothing
    // about the edit.
    ASSERT_TRUE(source->IsSingleSmoothClosed());
    const IwExtent1d domain = source->GetDomain();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> offset(-1.5, 1.5);
    // Two parameters lie just after the seam, two just before it and one far from it, so an edit
    // that reaches across the seam is tried from both sides.
    for (double fraction : {0.002, 0.02, 0.5, 0.98, 0.999}) {
        const double t = domain.GetMin() + fraction * (domain.GetMax() - domain.GetMin());
        const Point3d target = source->EvaluatePoint(t) + Point3d(offset(random), offset(random), 0);
        CComClassPtr<Curve> result = Drag(source, t, target);
        ASSERT_TRUE(result) << fraction;
        ExpectNear(result->EvaluatePoint(t), target, 1e-7);
        EXPECT_TRUE(result->IsClosed()) << fraction;
        ExpectNear(result->GetStartPoint(), result->GetEndPoint(), 1e-9);
        // Normalized, the tangents' dot product is the cosine of the angle between them: above 1 -
        // 1e-9 means less than about 4.5e-5 radians. Only direction is compared, not length.
        Point3d a = result->GetStartTangent(), b = result->GetEndTangent();
        a.Normalize();
        b.Normalize();
        EXPECT_GT(a.Dot(b), 1 - 1e-9) << "smooth across the seam at " << fraction;
    }
}

TEST_F(CurvePointDragTest, TheLastSegmentOfAClosedPolylineMovesTheSeamPointForBothEnds) {
    const Point3d corners[] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}};
    Curve* source = Add(CreatePolylineObject(corners, 5));
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->IsClosed());
    ASSERT_EQ(source->GetSegmentCount(), 4u);
    // Near the end of the last segment (from (0, 4) down to the start).
    const IwExtent1d last = source->GetSegment(3)->GetDomain();
    // Nine tenths along the segment the point is (0, 0.4), so the target is (-1, 0.4). With (0, 4)
    // fixed, the seam point would need x = -1 / 0.9, about -1.11; the bound of -0.5 below only
    // asks for a clear move.
    const double t = last.GetMin() + 0.9 * (last.GetMax() - last.GetMin());
    CComClassPtr<Curve> result = Drag(source, t, source->EvaluatePoint(t) + Point3d(-1, 0, 0));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->IsClosed());
    ExpectNear(result->GetStartPoint(), result->GetEndPoint(), 1e-12);
    EXPECT_LT(result->GetStartPoint().x, -0.5) << "the seam point moved with the drag";
    ExpectNear(result->GetControlPoints()[1].point, Point3d(4, 0, 0), 1e-12); // the corners stay
}

TEST_F(CurvePointDragTest, ATargetAtThePressedPointChangesNothing) {
    const Point3d poles[] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {5, 0, 0}, {6, 1, 0}};
    Curve* source =
        Add(CreateCurveObjectFromIwCurve(CurveFromControlPoints(poles, 5, 3), nullptr, false, true));
    ASSERT_NE(source, nullptr);
    // Set before Drag, which copies the source, so that the flag can be looked for on the result.
    source->SetShowPoints(true);
    const IwExtent1d domain = source->GetDomain();
    const double t = 0.4 * (domain.GetMin() + domain.GetMax());
    CComClassPtr<Curve> result = Drag(source, t, source->EvaluatePoint(t));
    ASSERT_TRUE(result);
    const auto& before = source->GetControlPoints();
    const auto& after = result->GetControlPoints();
    // Equal counts show that no control point was added or dropped, and they keep the loop's
    // shared index within both vectors.
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        ExpectNear(after[i].point, before[i].point, 1e-12);
    EXPECT_TRUE(result->GetShowPoints()) << "the result takes the source's state";
}

} // namespace
