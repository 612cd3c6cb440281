/*
 * Checks geometric queries on B-reps against values worked out by hand: boxes in a frame, closest
 * points, recognition of cylinders, cones and spheres, comparison of faces, and the sides of a
 * rectangular UV domain. Each test builds its own small solids or surfaces, calls the query and
 * compares the outputs within a tolerance, so the tests share no state. Faces are looked up by
 * position where a particular one is needed, while the table-driven comparisons pair faces of two
 * solids by index and so rely on both being built in the same order. Negative cases sit next to
 * the positive ones to pin down where a query must refuse.
 */
#include "BRepAlgTestSupport.h"

#include "geometry/BRepCleanup.h"
#include "geometry/BRepTransforms.h"
#include "geometry/KernelQueries.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCone.h"
#include "kernel/geom/IwCylinder.h"
#include "kernel/geom/IwSphere.h"

#include <cmath>

using namespace brepalg;

namespace {

// The face of the B-rep whose box lies flat at z.
IwFace* FaceAtHeight(IwBrep& brep, double z) {
    for (size_t i = 0; i < brep.GetFaceCount(); ++i) {
        BoundingBox3d box;
        // Both ends of the box are compared, so a wall that merely touches z is passed over: in a
        // box from 0 to 3 a side face has min.z 0 but max.z 3.
        if (GetFaceBoundingBox(brep.GetFace(i), box) && std::abs(box.min.z - z) < 1e-7 &&
            std::abs(box.max.z - z) < 1e-7)
            return brep.GetFace(i);
    }
    // Null means no face is flat at this height; callers that dereference the result assert on it
    // first.
    return nullptr;
}

TEST(KernelQueriesTest, BoxOfUnitSphereInWorldFrame) {
    BrepPtr sphere = MakeSphere(1);
    BoundingBox3d box;
    // A null face asks for the box of the whole B-rep.
    ASSERT_TRUE(GetBoxInFrame(sphere.get(), nullptr, box, BaseParamPlane<double>()));
    ExpectNear(box.min, {-1, -1, -1}, 1e-6);
    ExpectNear(box.max, {1, 1, 1}, 1e-6);
    EXPECT_TRUE(box.valid);
}

TEST(KernelQueriesTest, BoxInTurnedFrameIsInLocalCoordinates) {
    BrepPtr box3 = MakeBox(0, 0, 0, 1, 2, 3);
    // Local x is world y and local y is world -x. The 1 x 2 x 3 box therefore spans 0..2 in local
    // x, -1..0 in local y and keeps 0..3 in z.
    BaseParamPlane<double> frame({0, 0, 0}, {0, 1, 0}, {-1, 0, 0});
    BoundingBox3d box;
    ASSERT_TRUE(GetBoxInFrame(box3.get(), nullptr, box, frame));
    ExpectNear(box.min, {0, -1, 0}, 1e-6);
    ExpectNear(box.max, {2, 0, 3}, 1e-6);

    // Turned by 45 degrees the extreme points lie on edges.
    const double h = std::sqrt(0.5);
    // For the unit cube the corner (1, 1) projects to 2h, about 1.414, on local x, while (1, 0)
    // and (0, 1) give -h and h on local y.
    BaseParamPlane<double> diagonal({0, 0, 0}, {h, h, 0}, {-h, h, 0});
    BrepPtr cube = MakeBox(0, 0, 0, 1, 1, 1);
    ASSERT_TRUE(GetBoxInFrame(cube.get(), nullptr, box, diagonal));
    ExpectNear(box.min, {0, -h, 0}, 1e-6);
    ExpectNear(box.max, {2 * h, h, 1}, 1e-6);

    // One face only: the top one, in the world frame.
    IwFace* top = FaceAtHeight(*box3, 3);
    ASSERT_TRUE(top);
    // With a face given, the B-rep's other faces must not widen the box: min.z is 3 here, not 0.
    ASSERT_TRUE(GetBoxInFrame(box3.get(), top, box, BaseParamPlane<double>()));
    ExpectNear(box.min, {0, 0, 3}, 1e-6);
    ExpectNear(box.max, {1, 2, 3}, 1e-6);
}

TEST(KernelQueriesTest, ClosestPointOnFaceEdgeGivesItsSurfaceUV) {
    BrepPtr cube = MakeBox(0, 0, 0, 1, 1, 1);
    IwFace* top = FaceAtHeight(*cube, 1);
    ASSERT_TRUE(top);
    Point3d closest;
    IwPoint2d uv;
    IwTopology* hit = nullptr;
    // The foot of the perpendicular on the plane is (2, 0.5, 1), outside the unit square, so the
    // answer is pulled back to the edge at x = 1.
    ASSERT_TRUE(ClosestPointOnIwFace(top, {2, 0.5, 3}, &closest, &uv, &hit));
    ExpectNear(closest, {1, 0.5, 1}, 1e-7);
    IwPoint3d onSurface;
    // Evaluating the surface at uv must lead back to the closest point. This shows that uv belongs
    // to the face's surface even though an edge was hit, and is not a parameter of the edge curve.
    ASSERT_EQ(top->GetSurface()->EvaluatePoint(uv, onSurface), IW_SUCCESS);
    ExpectNear({onSurface.x, onSurface.y, onSurface.z}, {1, 0.5, 1}, 1e-7);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->IsKindOf(IW_EDGE));

    // Above the middle the face itself is hit.
    ASSERT_TRUE(ClosestPointOnIwFace(top, {0.25, 0.75, 4}, &closest, &uv, &hit));
    ExpectNear(closest, {0.25, 0.75, 1}, 1e-7);
    EXPECT_TRUE(hit->IsKindOf(IW_FACE));
}

TEST(KernelQueriesTest, ClosestPointOnBRepReportsWhatWasHit) {
    BrepPtr sphere = MakeSphere(1);
    Point3d closest;
    IwPoint2d uv;
    bool onFace = false;
    IwTopology* hit = nullptr;
    // The point lies inside the sphere at distance 0.5 from the centre; stretching it to length 1
    // gives (0.6, 0.8, 0).
    ASSERT_TRUE(ClosestPointOnBRep(sphere.get(), {0.3, 0.4, 0}, &closest, &uv, &onFace, &hit));
    ExpectNear(closest, {0.6, 0.8, 0}, 1e-6);
    EXPECT_TRUE(onFace);
    EXPECT_TRUE(hit && hit->IsKindOf(IW_FACE));

    BrepPtr cube = MakeBox(0, 0, 0, 1, 1, 1);
    // The flag is still true from the sphere, so it is cleared first; the check below then holds
    // whether the call writes false or leaves it alone.
    onFace = false;
    ASSERT_TRUE(ClosestPointOnBRep(cube.get(), {2, 2, 2}, &closest, &uv, &onFace, &hit));
    ExpectNear(closest, {1, 1, 1}, 1e-9);
    EXPECT_FALSE(onFace);
    // Three faces and three edges also meet at (1, 1, 1), all equally near, yet the vertex is what
    // must be reported.
    EXPECT_TRUE(hit && hit->IsKindOf(IW_VERTEX));
}

TEST(KernelQueriesTest, SolutionsRankVertexOverEdgeOverFace) {
    BrepPtr cube = MakeBox(0, 0, 0, 1, 1, 1);
    IwFace* top = FaceAtHeight(*cube, 1);
    ASSERT_TRUE(top);
    IwVertex* corner = nullptr;
    for (size_t i = 0; i < cube->GetVertexCount(); ++i)
        if (cube->GetVertex(i)->GetPoint().DistanceBetween({1, 1, 1}) < 1e-9)
            corner = cube->GetVertex(i);
    ASSERT_TRUE(corner);
    IwPoint2d uv0;
    Point3d p0;
    // Gives a valid UV on the top surface for the face solution built below; its point (0.5, 0.5,
    // 1) is well away from the corner, so the two solutions cannot be confused.
    ASSERT_TRUE(ClosestPointOnSurface(top->GetSurface(), {0.5, 0.5, 2}, uv0, &p0));
    ExpectNear(p0, {0.5, 0.5, 1}, 1e-9);

    IwSolutionArray solutions;
    // The face is added before the vertex, so simply taking the first solution would fail the
    // test.
    solutions.Add(IwSolution(top, {uv0.x, uv0.y}, 1));
    solutions.Add(IwSolution(corner, {}, 1));
    Point3d point;
    IwPoint2d uv;
    bool onFace = false;
    IwTopology* best = nullptr;
    ASSERT_TRUE(SolutionsToPoint(&point, solutions, &uv, &onFace, &best));
    EXPECT_EQ(best, corner);
    ExpectNear(point, {1, 1, 1}, 1e-12);
    // The outputs come from different solutions: the point is the vertex's, while the flag and uv
    // are still taken from the face solution.
    EXPECT_TRUE(onFace);
    EXPECT_DOUBLE_EQ(uv.x, uv0.x);

    // A solution on nothing known gives no point.
    IwSolutionArray none;
    none.Add(IwSolution(nullptr, {0, 0}, 1));
    EXPECT_FALSE(SolutionsToPoint(&point, none, nullptr, nullptr, nullptr));
}

TEST(KernelQueriesTest, SphereSurfaceBox) {
    IwSphere sphere(GetKernelContext(), IwAxis2Placement(), 1);
    BoundingBox3d box;
    ASSERT_TRUE(GetSurfaceBoundingBox(&sphere, box));
    ExpectNear(box.min, {-1, -1, -1}, 1e-6);
    ExpectNear(box.max, {1, 1, 1}, 1e-6);
    // The box still holds the sphere's extents here, so a failing call has to mark it invalid
    // rather than leave the earlier result standing.
    EXPECT_FALSE(GetSurfaceBoundingBox(nullptr, box));
    EXPECT_FALSE(box.valid);
}

IwAxis2Placement Tilted() {
    // The local x axis is world z and the local y axis is world x, which makes the local z axis,
    // the axis of a cylinder placed here, world y.
    return IwAxis2Placement(IwPoint3d(1, 2, 3), IwVector3d(0, 0, 1), IwVector3d(1, 0, 0));
}

TEST(KernelQueriesTest, RecognisesCylinderConeAndSphereInNurbsForm) {
    IwContext& context = GetKernelContext();
    // The extent lists the lower u and v, then the upper u and v: a full turn in u and 0 to 5
    // along the axis, hence the height of 5 expected below.
    IwCylinder cylinder(context, Tilted(), 2, IwExtent2d(0, 0, 2 * M_PI, 5));
    std::unique_ptr<IwBSplineSurface> nurbs(cylinder.CreateNurbsForm(context));
    ASSERT_TRUE(nurbs);
    BaseParamPlane<double> frame;
    double radius = 0, height = 0;
    ASSERT_TRUE(GetCylinderOfSurface(nurbs.get(), frame, radius, height));
    EXPECT_NEAR(radius, 2, 1e-9);
    EXPECT_NEAR(height, 5, 1e-9);
    // The absolute value accepts an axis pointing either way along world y, since a cylinder has
    // no preferred end.
    EXPECT_NEAR(std::abs(frame.zAxis.Dot({0, 1, 0})), 1, 1e-9);
    // The same surface must be refused by the other two recognisers, so a caller may try them in
    // turn without the order deciding the kind.
    EXPECT_FALSE(GetSphereOfSurface(nurbs.get(), frame, radius));
    EXPECT_FALSE(GetConeOfSurface(nurbs.get(), frame, radius, height));

    IwSphere sphere(context, Tilted(), 3);
    nurbs.reset(sphere.CreateNurbsForm(context));
    ASSERT_TRUE(nurbs);
    ASSERT_TRUE(GetSphereOfSurface(nurbs.get(), frame, radius));
    EXPECT_NEAR(radius, 3, 1e-9);
    // A sphere's frame must be centred on it, so the origin is the placement's own point.
    ExpectNear(frame.origin, {1, 2, 3}, 1e-9);
    EXPECT_FALSE(GetCylinderOfSurface(nurbs.get(), frame, radius, height));
}

// Full cones, base first and apex first: the frame ends at the base facing the apex.
TEST(KernelQueriesTest, ConeFrameSitsAtTheWideEnd) {
    IwContext& context = GetKernelContext();
    // The v range runs along the slant: for radius 2 and height 4 its length is sqrt(4 + 16), and
    // the half angle has tangent 2/4. Going the whole slant thus climbs 4 and changes the radius
    // by 2.
    const double slant = std::sqrt(20.0), angle = std::atan2(2.0, 4.0);
    struct ConeCase {
        const char* name;
        double radius, halfAngle;
        Point3d base, apex;
    } cases[] = {{"base first", 2, -angle, {0, 0, 0}, {0, 0, 4}},
                 {"apex first", 0, angle, {0, 0, 4}, {0, 0, 0}}};
    for (const ConeCase& c : cases) {
        IwCone cone(context, IwAxis2Placement(), c.radius, c.halfAngle, IwExtent2d(0, 0, 2 * M_PI, slant));
        BaseParamPlane<double> frame;
        double radius = 0, height = 0;
        ASSERT_TRUE(GetConeOfSurface(&cone, frame, radius, height)) << c.name;
        // The radius is that of the wide end in both cases, although the second cone is defined
        // with radius 0.
        EXPECT_NEAR(radius, 2, 1e-9) << c.name;
        EXPECT_NEAR(height, 4, 1e-9) << c.name;
        ExpectNear(frame.origin, c.base, 1e-9);
        // For the apex-first cone the frame's z axis has to point down: from (0, 0, 4), four units
        // along it reach the apex at the origin.
        ExpectNear(frame.origin + frame.zAxis * height, c.apex, 1e-9);
    }
}

// A truncated cone in NURBS form is recognised as a cone but not taken: it has two radii.
TEST(KernelQueriesTest, TruncatedConeIsNotTaken) {
    IwContext& context = GetKernelContext();
    // Over a slant of 1 the radius shrinks from 2 to 2 - sin(0.3), about 1.70, so neither end is a
    // point.
    IwCone truncated(context, IwAxis2Placement(), 2, -0.3, IwExtent2d(0, 0, 2 * M_PI, 1));
    std::unique_ptr<IwBSplineSurface> nurbs(truncated.CreateNurbsForm(context));
    ASSERT_TRUE(nurbs);
    IwCone* found = nullptr;
    // The kernel itself must see a cone first; otherwise the refusal below could come from failed
    // recognition instead of from the second radius.
    ASSERT_TRUE(IwCone::IsNurbSurfaceCone(context, *nurbs, found, 1.0));
    // The recognised cone is a new object that belongs to the caller; only the fact that it was
    // found matters.
    delete found;
    BaseParamPlane<double> frame;
    double radius, height;
    EXPECT_FALSE(GetConeOfSurface(nurbs.get(), frame, radius, height));
    EXPECT_FALSE(GetConeOfSurface(&truncated, frame, radius, height));
}

TEST(KernelQueriesTest, SlightlyBentCylinderIsNotACylinder) {
    IwContext& context = GetKernelContext();
    IwCylinder cylinder(context, IwAxis2Placement(), 2, IwExtent2d(0, 0, 2 * M_PI, 5));
    std::unique_ptr<IwBSplineSurface> nurbs(cylinder.CreateNurbsForm(context));
    ASSERT_TRUE(nurbs);
    // Push one control point out by a hundredth.
    const long nu = nurbs->GetNumberControlPoints(IW_SP_U), nv = nurbs->GetNumberControlPoints(IW_SP_V);
    // Each control point takes four doubles, weight last, with u running fastest: a step of 4 to
    // the next point in u and of 4 * nu to the next row in v.
    std::vector<double> net(4 * nu * nv);
    ASSERT_EQ(nurbs->GetControlPointsExpert(1, 0, nu - 1, 0, nv - 1, 4, 4 * nu, net.data()), IW_SUCCESS);
    // The middle point in u of the first row in v.
    double* p = &net[4 * (nu / 2)];
    // The weight stays as it is, so scaling the weighted x and y moves the point itself away from
    // the z axis by the same factor: from radius 2 to 2.01, for example.
    p[0] *= 1.005, p[1] *= 1.005;
    ASSERT_TRUE(SetSurfaceControlPointsHomogeneous(nurbs.get(), net.data(), nu * nv));
    BaseParamPlane<double> frame;
    double radius, height;
    EXPECT_FALSE(GetCylinderOfSurface(nurbs.get(), frame, radius, height));
}

// A B-spline face: a NURBS rectangle with B-spline trims and edge curves.
BrepPtr NurbsRectangle() {
    BrepPtr brep(CreateRectangleBRep(BaseParamPlane<double>(), 2, 1));
    IwFace* face = brep->GetFace(0);
    // The surface has to be a real B-spline, because the control point test casts it to
    // IwBSplineSurface and writes into its net.
    ReplaceFaceSurface(face, face->GetSurface()->CreateNurbsForm(GetKernelContext()));
    MakeFaceCurvesBSpline(face);
    return brep;
}

TEST(KernelQueriesTest, FacesAreIdenticalUntilAControlPointMoves) {
    BrepPtr a = NurbsRectangle();
    BrepPtr b(CopyBrep(a.get()));
    IwFace* fa = a->GetFace(0);
    IwFace* fb = b->GetFace(0);
    EXPECT_TRUE(FacesAreIdentical(fa, fa));
    EXPECT_FALSE(FacesAreIdentical(fa, nullptr));
    // With the last argument false the values are compared as well; with true only the structure
    // is.
    EXPECT_TRUE(SurfacesIdentical(fa->GetSurface(), fb->GetSurface(), false));
    ASSERT_TRUE(FacesAreIdentical(fa, fb));

    auto* surface = static_cast<IwBSplineSurface*>(fb->GetSurface());
    gw_surface* record = surface->GetGwNurbPointer();
    // The write goes straight into the surface's own record, past its interface, so the two
    // notifications must bracket it to tell the surface that its data changes.
    surface->Notify(IW_NOTIFY_BEFORE_CHANGE);
    // The smallest possible step of a double: the comparison of values must be exact, as any
    // tolerance would hide this change.
    record->net[0] = std::nextafter(record->net[0], 1e300);
    surface->Notify(IW_NOTIFY_AFTER_CHANGE);
    EXPECT_TRUE(SurfacesIdentical(fa->GetSurface(), fb->GetSurface(), true));
    EXPECT_FALSE(SurfacesIdentical(fa->GetSurface(), fb->GetSurface(), false));
    EXPECT_FALSE(FacesAreIdentical(fa, fb));

    // A B-spline never matches an analytic surface of the same shape.
    BrepPtr plane(CreateRectangleBRep(BaseParamPlane<double>(), 2, 1));
    // Even the looser comparison, structure only, must tell the two kinds of surface apart.
    EXPECT_FALSE(SurfacesIdentical(plane->GetFace(0)->GetSurface(), fa->GetSurface(), true));
    EXPECT_FALSE(FacesAreIdentical(plane->GetFace(0), fa));
}

TEST(KernelQueriesTest, AnalyticFacesAreIdenticalUntilTheirFormOrTrimsChange) {
    // Face by face (in the order both are built): which faces of b are unchanged copies of a's.
    struct Case {
        const char* what;
        BrepPtr a, b;
        std::vector<bool> identical; // empty: every face identical
        bool none = false;           // no face identical
    };
    std::vector<Case> cases;
    auto withCopy = [&](const char* what, BrepPtr brep) {
        // The copy has to be taken before brep is moved into the case, which leaves brep empty.
        BrepPtr copied(CopyBrep(brep.get()));
        cases.push_back({what, std::move(brep), std::move(copied), {}, false});
    };
    withCopy("a box and its copy", MakeBox(0, 0, 0, 1, 2, 3));
    withCopy("a cylinder and its copy", MakeCylinder(1, 2));
    withCopy("a sphere and its copy", MakeSphere(1.5));
    // The planes at the top and bottom contain the x direction and so map onto themselves, but
    // those faces must count as changed too.
    cases.push_back(
        {"a box moved by a hair", MakeBox(0, 0, 0, 1, 2, 3), MakeBox(1e-9, 0, 0, 1, 2, 3), {}, true});
    cases.push_back({"a cylinder a hair wider", MakeCylinder(1, 2), MakeCylinder(1 + 1e-12, 2), {}, true});
    {
        // Only the bottom keeps its plane and its edges when the box grows upwards.
        BrepPtr a = MakeBox(0, 0, 0, 1, 2, 3), b = MakeBox(0, 0, 0, 1, 2, 4);
        std::vector<bool> identical;
        // The expected flags are worked out while a still owns the box; the push below moves it
        // away. The sides keep their planes but get longer trims, so they do not count as
        // identical.
        for (size_t i = 0; i < a->GetFaceCount(); ++i)
            identical.push_back(a->GetFace(i) == FaceAtHeight(*a, 0));
        cases.push_back({"a taller box", std::move(a), std::move(b), identical, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Faces are paired by index, so equal counts are needed before the loop may index into b.
        ASSERT_EQ(c.a->GetFaceCount(), c.b->GetFaceCount());
        for (size_t i = 0; i < c.a->GetFaceCount(); ++i) {
            SCOPED_TRACE(i);
            // The none flag wins; after it an empty list means every face, and only otherwise is
            // the entry for this face read.
            const bool expected = c.none ? false : c.identical.empty() ? true : bool(c.identical[i]);
            EXPECT_EQ(FacesAreIdentical(c.a->GetFace(i), c.b->GetFace(i)), expected);
            // Faces of one kind share their structure whatever their sizes.
            EXPECT_TRUE(
                SurfacesIdentical(c.a->GetFace(i)->GetSurface(), c.b->GetFace(i)->GetSurface(), true));
        }
    }
}

// Face by face, which faces of b are moved copies of a's, and by how much.
TEST(KernelQueriesTest, FacesMovedByATranslationAreMovedCopies) {
    const auto cylinderAt = [](double x, double y, double z, double radius, double height,
                               bool turned = false) {
        BrepPtr brep(new IwBrep(GetKernelContext()));
        // The turned frame has x along world y and y along world -x, so its z axis is still world
        // z: the same cylinder, given a quarter turn about its axis.
        const IwAxis2Placement frame =
            turned ? IwAxis2Placement(IwPoint3d(x, y, z), IwVector3d(0, 1, 0), IwVector3d(-1, 0, 0))
                   : FrameAt(x, y, z);
        // Equal radii at both ends make the cone a cylinder, and 0 to 360 closes it. EXPECT is
        // used because ASSERT would return without a value, which a function returning a BrepPtr
        // cannot do.
        EXPECT_EQ(IwPrimitiveCreation(brep.get()).CreateCone(height, radius, radius, 0, 360, frame),
                  IW_SUCCESS);
        return brep;
    };
    struct Case {
        const char* what;
        BrepPtr a, b;
        IwVector3d offset;
        std::vector<bool> moved; // empty: every face
        bool none = false;
        std::vector<IwVector3d> offsets; // per face, where they differ
    };
    std::vector<Case> cases;
    cases.push_back({"a box moved",
                     MakeBox(0, 0, 0, 1, 2, 3),
                     MakeBox(5, -2, 1.5, 1, 2, 3),
                     {5, -2, 1.5},
                     {},
                     false,
                     {}});
    cases.push_back({"a cylinder moved",
                     cylinderAt(0, 0, 0, 1, 2),
                     cylinderAt(-3, 4, 7, 1, 2),
                     {-3, 4, 7},
                     {},
                     false,
                     {}});
    cases.push_back(
        {"a sphere moved", MakeSphere(1.5), MakeSphere(1.5, FrameAt(2, 0, -1)), {2, 0, -1}, {}, false, {}});
    cases.push_back({"a cylinder moved and a hair wider",
                     cylinderAt(0, 0, 0, 1, 2),
                     cylinderAt(1, 0, 0, 1 + 1e-12, 2),
                     {1, 0, 0},
                     {},
                     true,
                     {}});
    // The two solids fill the same space up to the move, but the side's parametrisation starts a
    // quarter turn further round, and a moved copy must match by translation alone.
    cases.push_back({"a cylinder moved and turned about its axis",
                     cylinderAt(0, 0, 0, 1, 2),
                     cylinderAt(1, 0, 0, 1, 2, true),
                     {1, 0, 0},
                     {},
                     true,
                     {}});
    {
        // Moved and grown upwards: the sides' trims change; the bottom moves with the box, the top one
        // higher.
        BrepPtr a = MakeBox(0, 0, 0, 1, 2, 3), b = MakeBox(4, 0, 0, 1, 2, 4);
        std::vector<bool> moved;
        std::vector<IwVector3d> offsets;
        for (size_t i = 0; i < a->GetFaceCount(); ++i) {
            const bool bottom = a->GetFace(i) == FaceAtHeight(*a, 0),
                       top = a->GetFace(i) == FaceAtHeight(*a, 3);
            // A side gets a false flag but still an offset below, so that both lists stay in step
            // with the face index; that offset is not read.
            moved.push_back(bottom || top);
            // The top goes from z = 3 to z = 4 while the box moves 4 along x, giving (4, 0, 1);
            // the bottom gives (4, 0, 0).
            offsets.push_back(IwVector3d(4, 0, top ? 1 : 0));
        }
        cases.push_back({"a box moved and grown", std::move(a), std::move(b), {}, moved, false, offsets});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.a->GetFaceCount(), c.b->GetFaceCount());
        for (size_t i = 0; i < c.a->GetFaceCount(); ++i) {
            SCOPED_TRACE(i);
            const bool expected = c.none ? false : c.moved.empty() ? true : bool(c.moved[i]);
            IwVector3d offset;
            ASSERT_EQ(FaceIsMovedCopy(c.a->GetFace(i), c.b->GetFace(i), offset), expected);
            // The offset is checked only for a face that was recognised as moved.
            if (expected) {
                EXPECT_LT((offset - (c.offsets.empty() ? c.offset : c.offsets[i])).Length(), 1e-12);
            }
        }
    }
    // A face is no moved copy of itself; the cube's top is its bottom moved up (the plane the same way
    // round, the face on its other side), the sides are not.
    BrepPtr box = MakeBox(0, 0, 0, 1, 1, 1);
    IwFace* bottom = FaceAtHeight(*box, 0);
    IwFace* top = FaceAtHeight(*box, 1);
    ASSERT_TRUE(bottom && top);
    IwVector3d offset;
    EXPECT_FALSE(FaceIsMovedCopy(bottom, bottom, offset));
    ASSERT_TRUE(FaceIsMovedCopy(bottom, top, offset));
    EXPECT_LT((offset - IwVector3d(0, 0, 1)).Length(), 1e-12);
    for (size_t i = 0; i < box->GetFaceCount(); ++i)
        if (box->GetFace(i) != bottom && box->GetFace(i) != top) {
            // All the cube's faces are unit squares, so size cannot rule the sides out; reaching
            // one from the bottom takes a turn, not just a move.
            EXPECT_FALSE(FaceIsMovedCopy(bottom, box->GetFace(i), offset)) << i;
        }
}

TEST(KernelQueriesTest, RectangularFacesAndDomainSides) {
    BrepPtr rectangle = NurbsRectangleOverDomain(0, 2, 0, 1);
    IwFace* face = rectangle->GetFace(0);
    IwExtent2d domain;
    ASSERT_TRUE(GetRectangularFaceUVBox(face, domain));
    IwExtent2d natural = face->GetSurface()->GetNaturalUVDomain();
    EXPECT_NEAR(domain.GetUInterval().GetLength(), 2, 1e-9);
    EXPECT_NEAR(domain.GetVInterval().GetLength(), 1, 1e-9);

    // Every trim is iso-parametric and runs along one side of the domain; the four sides all occur.
    IwTArray<IwLoopuse*> loops;
    face->GetUpwardLoopuses(loops);
    IwTArray<IwEdgeuse*> uses;
    loops[0]->GetEdgeuses(uses);
    bool seen[4] = {false, false, false, false};
    for (IwEdgeuse* use : uses) {
        // Starting at -1, which is no valid value, makes an output that was left unset show up in
        // the checks.
        int direction = -1, reversed = -1, side = -1;
        ASSERT_TRUE(TrimIsIsoparametric(use, direction, reversed));
        ASSERT_TRUE(TrimCurveDomainSide(face->GetSurface(), use->GetUVTrimCurve(), side));
        // Sides 0 and 1 are the lower and upper ends of u, where u is constant (direction 0);
        // sides 2 and 3 are those of v, with v constant (direction 1).
        EXPECT_EQ(direction, side < 2 ? 0 : 1);
        seen[side] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);

    // Each vertex-use sits at a corner of the domain.
    int corners = 0;
    for (IwEdgeuse* use : uses) {
        int corner = -1;
        if (VertexuseDomainCorner(use->GetVertexuse(), corner))
            ++corners;
    }
    EXPECT_EQ(corners, 4);
    (void)natural;

    // A cylinder's caps are trimmed by circles.
    BrepPtr cylinder = MakeCylinder(1, 2);
    for (size_t i = 0; i < cylinder->GetFaceCount(); ++i)
        if (cylinder->GetFace(i)->GetSurface()->IsKindOf(IW_PLANE)) {
            EXPECT_FALSE(GetRectangularFaceUVBox(cylinder->GetFace(i), domain));
        }
}

// A trim along v = vmax run backwards still lies on side 3: only its box counts.
TEST(KernelQueriesTest, DomainSideComparesOnlyTheBox) {
    // The sphere serves only to supply a UV domain, 0..2 in u and 0..1 in v; the segments below
    // are UV curves with z left at 0.
    IwSphere sphere(GetKernelContext(), IwAxis2Placement(), 1, IwExtent2d(0, 0, 2, 1));
    struct SideCase {
        Point3d from, to;
        int side; // -1: none
    } cases[] = {
        {{2, 1, 0}, {0, 1, 0}, 3}, {{0, 0, 0}, {0, 1, 0}, 0},      {{2, 1, 0}, {2, 0, 0}, 1},
        {{0, 0, 0}, {2, 0, 0}, 2}, {{0, 0.5, 0}, {2, 0.5, 0}, -1},
    };
    // The last segment spans all of u at v = 0.5. It is parallel to sides 2 and 3 but runs through
    // the middle of the domain, so it lies on none.
    for (const SideCase& c : cases) {
        std::unique_ptr<IwBSplineCurve> trim(CreateLineSegmentCurve(c.from, c.to, 2));
        ASSERT_TRUE(trim);
        int side = -1;
        // The return value itself says whether a side was found; side is compared only when one is
        // expected.
        EXPECT_EQ(TrimCurveDomainSide(&sphere, trim.get(), side), c.side >= 0);
        if (c.side >= 0) {
            EXPECT_EQ(side, c.side);
        }
    }
}

} // namespace

namespace {

BaseParamPlane<double> LeftHandedWorld() {
    BaseParamPlane<double> frame;
    // Only z is flipped, so x cross y points against the z axis. Local heights are the negated
    // world ones: 0..10 becomes -10..0.
    frame.zAxis = {0, 0, -1};
    return frame;
}

// Two blocks: a large one and, off to the side, a thin one that reaches a little farther along x. Probes
// from far away along x find the large block's face first; the box must still reach the thin block.
TEST(KernelQueriesTest, BoxInFrameReachesTheExtremePointsOfConcaveShapes) {
    BrepPtr shape = MakeBox(0, 0, 0, 10, 10, 10);
    // The thin block spans 0..10.1 in x and 30..31 in y. release() gives up its pointer, so it is
    // no longer freed here, while shape stays owned by the test and is queried as the merged body.
    MergeBRepList({shape.get(), MakeBox(0, 30, 0, 10.1, 1, 1).release()});
    struct Case {
        const char* name;
        BaseParamPlane<double> frame;
        Point3d min, max;
    } cases[] = {
        {"world", BaseParamPlane<double>(), {0, 0, 0}, {10.1, 31, 10}},
        {"turned", BaseParamPlane<double>({0, 0, 0}, {0, 1, 0}, {-1, 0, 0}), {0, -10.1, 0}, {31, 0, 10}},
        {"left-handed", LeftHandedWorld(), {0, 0, -10}, {10.1, 31, 0}},
    };
    for (const Case& c : cases) {
        BoundingBox3d box;
        ASSERT_TRUE(GetBoxInFrame(shape.get(), nullptr, box, c.frame)) << c.name;
        ExpectNear(box.min, c.min, 1e-7);
        ExpectNear(box.max, c.max, 1e-7);
    }
}

TEST(KernelQueriesTest, RecognisesAFullConeInNurbsForm) {
    IwContext& context = GetKernelContext();
    const double slant = std::sqrt(20.0), angle = std::atan2(2.0, 4.0);
    // The base-first cone of the analytic test again: radius 2 at z = 0, closing to its apex at z
    // = 4.
    IwCone cone(context, IwAxis2Placement(), 2, -angle, IwExtent2d(0, 0, 2 * M_PI, slant));
    std::unique_ptr<IwBSplineSurface> nurbs(cone.CreateNurbsForm(context));
    ASSERT_TRUE(nurbs);
    BaseParamPlane<double> frame;
    double radius = 0, height = 0;
    ASSERT_TRUE(GetConeOfSurface(nurbs.get(), frame, radius, height));
    // Values recovered from the NURBS form are held to 1e-6, where the analytic cone is held to
    // 1e-9.
    EXPECT_NEAR(radius, 2, 1e-6);
    EXPECT_NEAR(height, 4, 1e-6);
    ExpectNear(frame.origin, {0, 0, 0}, 1e-6);
    // The origin plus the height along z must reach the apex, which fixes the direction of the
    // axis as well as its length.
    ExpectNear(frame.origin + frame.zAxis * height, {0, 0, 4}, 1e-6);
}

} // namespace
