/*
 * Checks the layer over the geometry kernel: creators for curves, surfaces and breps, the kernel
 * contexts kept per thread, and the attributes hung on kernel objects. The tests take ownership of
 * the raw pointers the creators return by wrapping them in unique_ptr at once. Degenerate input
 * must give null, while copying a null source must give an empty object. The attribute tests set a
 * value through one accessor and read it back through another, also after a copy, to pin down what
 * a copy shares, keeps or loses.
 */
#include "core/KernelContext.h"

#include "core/TlsData.h"

#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwPlane.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwFace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

namespace {

// Origin, x axis and y axis of the world, so an angle in this frame is the angle OnCircle uses.
const BaseParamPlane<double> kWorld({0, 0, 0}, {1, 0, 0}, {0, 1, 0});

// Compares each component by itself, so a failure names the axis. A tolerance of 0 demands exact
// equality.
void ExpectNear(const IwVector3d& a, const IwVector3d& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The circle lies around the origin in the plane z = 0: 90 degrees with radius 2 gives (0, 2, 0)
// up to rounding.
IwPoint3d OnCircle(double degrees, double radius) {
    double a = degrees * M_PI / 180;
    return {radius * std::cos(a), radius * std::sin(a), 0};
}

// The start and end go to the creator as they stand; the expected angles are the same directions
// brought into one turn. For 400 to 490 that is 400 - 360 = 40 and 490 - 360 = 130, with a sweep
// of 90. The name becomes part of the test's name, so it must hold only letters, digits and
// underscores.
struct ArcCase {
    const char* name;
    double start, end;
    double expectedFrom, expectedTo; // angles of the arc's ends in the world frame
    double sweep;                    // the built extent, degrees
};

class ContextArcTest : public ::testing::TestWithParam<ArcCase> {};

TEST_P(ContextArcTest, ArcIsBuiltOnTheTurnedFrame) {
    const ArcCase& c = GetParam();
    std::unique_ptr<IwBSplineCurve> arc(CreateArcCurve(kWorld, 2, c.start, c.end, 3));
    ASSERT_NE(arc, nullptr);
    ExpectNear(arc->GetStartPoint(), OnCircle(c.expectedFrom, 2), 1e-12);
    ExpectNear(arc->GetEndPoint(), OnCircle(c.expectedTo, 2), 1e-12);
    // The parameter runs in radians of the sweep and not from 0 to 1: a quarter turn has length
    // 1.5708.
    EXPECT_NEAR(arc->GetNaturalInterval().GetLength(), c.sweep * M_PI / 180, 1e-12);
    IwExtent1d interval = arc->GetNaturalInterval();
    // Nine points with both ends included. Right end points alone would also fit a straight chord.
    for (int k = 0; k <= 8; ++k) {
        IwPoint3d p;
        arc->EvaluatePoint(interval.Evaluate(k / 8.0), p);
        EXPECT_NEAR(p.Length(), 2, 1e-12);
    }
    // Midway through the sweep, counter-clockwise from the start.
    IwPoint3d mid;
    // The end points of a half turn fit either half of the circle, and only this point tells them
    // apart. CrossingZero runs from 270 over 180 degrees, so its middle is at 360, which is (2, 0,
    // 0); the wrong half would give (-2, 0, 0).
    arc->EvaluatePoint(interval.GetMid(), mid);
    ExpectNear(mid, OnCircle(c.expectedFrom + c.sweep / 2, 2), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContextArcTest,
                         ::testing::Values(ArcCase{"Plain", 30, 120, 30, 120, 90},
                                           ArcCase{"CrossingZero", 270, 90, 270, 90, 180},
                                           ArcCase{"NegativeStart", -90, 90, 270, 90, 180},
                                           ArcCase{"AboveFullTurn", 400, 490, 40, 130, 90}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ContextCleanupTest, ClearingTheThreadsDataFreesItsKernelContexts) {
    // The count covers more than this test's contexts, so the checks below compare against it and
    // not against 0.
    const long before = IwContext::GetLiveContextCount();
    bool clearedFirst = false, clearedSecond = false;
    long liveWhileHeld = 0;
    // A new thread starts without contexts, so what it adds to the count is exact and the main
    // thread's contexts stay untouched. The join makes the results visible before they are
    // checked.
    std::thread([&] {
        core::ClearTlsData(); // nothing to clear yet
        GetKernelContext();
        GetNLibContext();
        liveWhileHeld = IwContext::GetLiveContextCount();
        core::ClearTlsData();
        clearedFirst = !HasThreadKernelContexts();
        // Contexts made again after a clear are cleared again.
        GetNLibContext();
        core::ClearTlsData();
        clearedSecond = !HasThreadKernelContexts();
    }).join();
    // Each of the two getters made one context of its own.
    EXPECT_EQ(liveWhileHeld, before + 2);
    EXPECT_TRUE(clearedFirst);
    EXPECT_TRUE(clearedSecond);
    EXPECT_EQ(IwContext::GetLiveContextCount(), before);
}

TEST(ContextCreatorsTest, CirclesEllipsesAndLines) {
    // A radius of 1e-13 is refused and 1e-11 further down is accepted, so the limit lies between
    // them.
    EXPECT_EQ(CreateCircleCurve(kWorld, 1e-13, 3), nullptr);
    EXPECT_EQ(CreateArcCurve(kWorld, 1e-13, 0, 90, 3), nullptr);
    std::unique_ptr<IwBSplineCurve> circle(CreateCircleCurve(kWorld, 1e-11, 3));
    ASSERT_NE(circle, nullptr);
    // The tolerance is far below the radius of 1e-11; a coarser one would call such a small curve
    // closed whatever its shape.
    EXPECT_TRUE(circle->IsClosed(1e-20));
    EXPECT_EQ(&circle->GetContext(), &GetKernelContext());

    // Centre (1, 0, 0) with the radius 3 along y and 1 along z. Points therefore keep x = 1 and
    // satisfy (y/3)^2 + z^2 = 1.
    std::unique_ptr<IwBSplineCurve> ellipse(CreateEllipseCurve({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 3, 1, 3));
    ASSERT_NE(ellipse, nullptr);
    IwExtent1d interval = ellipse->GetNaturalInterval();
    for (int k = 0; k < 12; ++k) {
        IwPoint3d p;
        ellipse->EvaluatePoint(interval.Evaluate(k / 12.0), p);
        EXPECT_NEAR(p.x, 1, 1e-12);
        EXPECT_NEAR(std::pow(p.y / 3, 2) + std::pow(p.z, 2), 1, 1e-12);
    }
    EXPECT_EQ(CreateEllipseCurve({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2, 0, 3), nullptr);

    std::unique_ptr<IwBSplineCurve> line(CreateLineSegmentCurve({0, 0, 0}, {3, 4, 0}, 3));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->IsKindOf(IW_BSPLINE_CURVE));
    ExpectNear(line->GetEndPoint(), {3, 4, 0}, 0);
    EXPECT_EQ(CreateLineSegmentCurve({1, 1, 1}, {1, 1, 1}, 3), nullptr);

    // Copying null yields a curve object without data, so callers must look at the data pointer
    // and not only at the curve pointer.
    std::unique_ptr<IwBSplineCurve> empty(CopyBSplineCurve(nullptr));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetDegree(), 3);
    EXPECT_EQ(empty->GetGwNurbPointer(), nullptr);
}

TEST(ContextCreatorsTest, CurveFromDataTakesTheRequestedDimension) {
    std::unique_ptr<IwBSplineCurve> line(CreateLineSegmentCurve({1, 2, 3}, {4, 5, 6}, 3));
    // Asking for two dimensions drops z: the control point (4, 5, 6) comes back as (4, 5, 0).
    std::unique_ptr<IwBSplineCurve> flat(CopyBSplineCurveFromData(2, *line->GetGwNurbPointer()));
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->GetDim(), 2);
    EXPECT_FALSE(flat->IsRational());
    ExpectNear(flat->GetControlPoint(1), {4, 5, 0}, 0);
    std::unique_ptr<IwBSplineCurve> same(CopyBSplineCurveFromData(3, *line->GetGwNurbPointer()));
    ASSERT_NE(same, nullptr);
    ExpectNear(same->GetControlPoint(1), {4, 5, 6}, 0);
}

TEST(ContextCreatorsTest, PlaneSurfaceAndFrames) {
    // The empty extent leaves the domain to the sizes, 0 to 2 and 0 to 3. The axes are y and z, so
    // the parameters (2, 3) give (0, 0, 1) + (0, 2, 0) + (0, 0, 3) = (0, 2, 4).
    std::unique_ptr<IwBSplineSurface> plane(
        CreatePlaneSurface({0, 0, 1}, {0, 1, 0}, {0, 0, 1}, 2, 3, IwExtent2d()));
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->GetNaturalUVDomain(), IwExtent2d(0, 0, 2, 3));
    IwPoint3d p;
    plane->EvaluatePoint({2, 3}, p);
    ExpectNear(p, {0, 2, 4}, 1e-15);
    // Parallel axes span no plane.
    EXPECT_EQ(CreatePlaneSurface({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 1, 1, IwExtent2d()), nullptr);

    // The normal is the cross product of the x and y axes: z cross x is y, hence (0, 1, 0).
    BaseParamPlane<double> frame({1, 2, 3}, {0, 0, 1}, {1, 0, 0});
    IwAxis2Placement placement = PlaneToAxisPlacement(frame);
    ExpectNear(placement.GetZAxis(), {0, 1, 0}, 1e-15);
    BaseParamPlane<double> back = AxisPlacementToPlane(placement);
    EXPECT_EQ(back, frame);
}

TEST(ContextAttributesTest, CopiedBrepFacesNameTheirSourcesAndLoseTheirOwners) {
    // Only the address is used, as a recognisable owner; it must never be dereferenced as a
    // geometry object.
    int owner = 0;
    std::unique_ptr<IwBrep> brep(CopyBrep(nullptr));
    ASSERT_NE(brep, nullptr);
    EXPECT_EQ(brep->GetTolerance(), 0.001);
    ASSERT_EQ(IwPrimitiveCreation(brep.get()).CreateBox(IwAxis2Placement(), 1, 2, 3), IW_SUCCESS);
    ASSERT_GT(brep->GetFaceCount(), 0u);
    IwFace* face = brep->GetFace(0);
    SetGeomObjectOfKernelObject(face, reinterpret_cast<GeomObjectBase*>(&owner));
    // The marks must be on the original before it is copied, since the copy's faces and surfaces
    // learn their sources from them.
    MarkBrepFacesAsSource(brep.get());
    MarkBrepSurfacesAsSource(brep.get());
    std::unique_ptr<IwBrep> copy(CopyBrep(brep.get()));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetFaceCount(), brep->GetFaceCount());
    IwFace* copied = copy->GetFace(0);
    EXPECT_EQ(GetSourceObjectAttribute(copied), face);
    EXPECT_EQ(GetSourceObjectAttribute(copied->GetSurface()), face->GetSurface());
    // The attribute itself is still on the copy and only its pointer is null. Finding the
    // attribute is thus no proof of an owner.
    ASSERT_NE(copied->FindAttribute(IW_ATTR_GEOMETRY_OBJECT), nullptr);
    EXPECT_EQ(GetGeomObjectOfKernelObject(copied), nullptr);
    EXPECT_EQ(GetGeomObjectOfKernelObject(face), reinterpret_cast<GeomObjectBase*>(&owner));
}

TEST(ContextAttributesTest, AccessorsOnPlainObjects) {
    std::unique_ptr<IwBSplineCurve> curve(CreateLineSegmentCurve({0, 0, 0}, {1, 0, 0}, 3));
    IwObject* object = curve.get();

    // Null carriers and absent attributes do nothing.
    RemoveKernelAttribute(nullptr, IW_ATTR_FLAGS);
    RemoveFlagsAttribute(object);
    EXPECT_FALSE(TestAttributeFlags(nullptr, 1));
    EXPECT_EQ(GetGeomObjectOfKernelObject(nullptr), nullptr);

    SetAttributeFlags(object, 1 | 8, true);
    SetAttributeFlags(object, 8, false);
    EXPECT_TRUE(TestAttributeFlags(object, 1));
    EXPECT_FALSE(TestAttributeFlags(object, 8));
    // A mask passes when one of its bits is set: here 1 is set and 2 is not.
    EXPECT_TRUE(TestAttributeFlags(object, 2 | 1));

    // The nines show that a failed read still overwrites the output with zeros.
    std::array<uint32_t, 4> words{9, 9, 9, 9};
    EXPECT_FALSE(GetVectorAttribute(object, words));
    EXPECT_EQ(words, (std::array<uint32_t, 4>{}));
    SetVectorAttribute(object, {1, 2, 3, 4});
    EXPECT_TRUE(GetVectorAttribute(object, words));
    EXPECT_EQ(words, (std::array<uint32_t, 4>{1, 2, 3, 4}));
    RemoveVectorAttribute(object);
    EXPECT_FALSE(GetVectorAttribute(object, words));

    SetObjectListAttribute(object, {5, 6}, 1);
    std::unique_ptr<IwBSplineCurve> other(CreateLineSegmentCurve({0, 0, 0}, {0, 1, 0}, 3));
    CopyFaceuseAttribute(object, other.get());
    const std::vector<uint32_t>* items = nullptr;
    const std::vector<uint32_t>* otherItems = nullptr;
    uint8_t flag = 0;
    ASSERT_TRUE(GetFaceuseAttribute(object, &items, &flag));
    ASSERT_TRUE(GetFaceuseAttribute(other.get(), &otherItems));
    EXPECT_EQ(items, otherItems) << "the copy shares the record";
    EXPECT_EQ(flag, 1);
    SetObjectListAttribute(object, {7}, 0);
    // The pointers lead into the record, so this one has to be fetched again after the record was
    // replaced.
    GetFaceuseAttribute(object, &items, &flag);
    EXPECT_EQ(*items, (std::vector<uint32_t>{7}));
    EXPECT_EQ(*otherItems, (std::vector<uint32_t>{5, 6}))
        << "setting replaces the record, the copy keeps the old";
    EXPECT_FALSE(GetFaceuseAttribute(nullptr, &items));

    EXPECT_FALSE(GetBoolAttribute(object));
    SetBoolAttribute(object, true);
    EXPECT_TRUE(GetBoolAttribute(object));
    SetBoolAttribute(object, false);
    EXPECT_FALSE(GetBoolAttribute(object));
    // Storing false keeps the attribute, although the getter answers the same as when it is
    // absent.
    EXPECT_NE(object->FindAttribute(IW_ATTR_REVERSED), nullptr);
}

} // namespace
