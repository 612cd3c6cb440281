/*
 * Checks how a camera is fitted to the objects of a document: near and far distances for drawing,
 * zooming to objects, and the clipping and scene box beneath them. The fixture supplies the
 * document, and tests add points or lines to it before they fit a camera. NearFarScope alters the
 * camera only while it lives, so the inner braces matter: the checks after them see the camera put
 * back. The clipping tests feed geometry straight to a recording sink and compare what comes out,
 * call by call.
 */
#include <cmath>
#include <random>

#include "ViewportTestSupport.h"
#include "display/ViewFitting.h"

namespace {

using ViewFittingTest = ViewportTest;

// Looks straight down from (0, 0, 50), the eye position that the near and far tests count on.
ViewCamera TopCamera(bool perspective, int width = 300, int height = 200) {
    ViewCamera camera;
    if (perspective)
        camera.SetPerspective();
    camera.SetStandardView(MakeWorldFrame(), StandardView_Top, false, false);
    camera.SetSize(width, height);
    return camera;
}

// Records what the clipping reaches Consume with.
class RecordingSink : public ClippingGeometrySink {
public:
    using ClippingGeometrySink::ClippingGeometrySink;
    bool Consume(const Point3d* points, std::size_t count) override {
        // The points are copied because the pointer is only known to be good during the call. Each
        // call gets its own entry, so tests can check the grouping as well as the points.
        calls.emplace_back(points, points + count);
        return true;
    }
    std::vector<std::vector<Point3d>> calls;
};

// Geometry that belongs to no document object: a unit box far from the origin, so that its corner
// in a scene box cannot come from anything else.
class FixedExtra : public ExtraViewGeometry {
public:
    bool GetBoundingBox(BoundingBox3d* box) override {
        *box = BoundingBox3d({100, 100, 100}, {101, 101, 101});
        return true;
    }
    // False says there is no box that depends on the camera, which leaves just the fixed one
    // above.
    bool GetViewBoundingBox(const ViewCamera&, BoundingBox3d*) override { return false; }
    bool VisitViewGeometry(ClippingGeometrySink& sink, std::vector<Point3d>&) override {
        const Point3d p(100, 100, 100);
        return sink.VisitPoints(&p, 1);
    }
};

} // namespace

TEST_F(ViewFittingTest, EmptyDocumentGivesTheFixedNearAndFar) {
    ViewCamera camera = TopCamera(false);
    // Unusual distances first, so that 0.1 and 1000 can only have come from the scope.
    camera.SetNearFar(3, 4);
    const std::uint64_t counter = camera.GetChangeCounter();
    BoundingBox3d box;
    {
        NearFarScope scope(camera, &box);
        EXPECT_FALSE(scope.Moved());
        EXPECT_EQ(camera.GetNear(), 0.1);
        EXPECT_EQ(camera.GetFar(), 1000);
    }
    // The box is filled in even when there is nothing to enclose, and is then marked invalid.
    EXPECT_FALSE(box.valid);
    EXPECT_EQ(camera.GetChangeCounter(), counter);
    ExpectPointNear(camera.GetCameraPoint(), {0, 0, 50}, 0);
}

TEST_F(ViewFittingTest, ParallelViewMovesBackQuietlyForObjectsBehindIt) {
    AddLine({0, 0, 80}, {0, 0, -20}); // reaches 30 units behind the camera at z = 50
    ViewCamera camera = TopCamera(false);
    const std::uint64_t counter = camera.GetChangeCounter();
    {
        NearFarScope scope(camera);
        EXPECT_TRUE(scope.Moved());
        EXPECT_EQ(camera.GetChangeCounter(), counter) << "the move is quiet";
        const double range = camera.GetFar() - camera.GetNear();
        // After moving back, the near distance is a fifth of the depth range. The line is 100 long
        // in depth, so the range exceeds 100, near exceeds 20, and the eye ends above z = 100.
        EXPECT_NEAR(camera.GetNear(), 0.2 * range, 1e-9);
        // The whole line lies between near and far.
        const PlaneEquation& plane = camera.GetCameraPlane();
        EXPECT_GT(plane.Evaluate({0, 0, 80}), camera.GetNear());
        EXPECT_LT(plane.Evaluate({0, 0, -20}), camera.GetFar());
        EXPECT_GT(camera.GetCameraPoint().z, 80);
    }
    // The end of the scope puts the eye back, again without a step of the counter, so anything
    // that watches the counter sees no change.
    ExpectPointNear(camera.GetCameraPoint(), {0, 0, 50}, 0);
    EXPECT_EQ(camera.GetChangeCounter(), counter);
}

TEST_F(ViewFittingTest, PerspectiveNearAndFarEncloseTheScene) {
    AddLine({-5, -5, 0}, {5, 5, 3});
    ViewCamera camera;
    camera.SetStandardView(MakeWorldFrame(), StandardView_3D, true, true);
    camera.SetSize(400, 300);
    NearFarScope scope(camera);
    EXPECT_FALSE(scope.Moved());
    // Evaluating the camera plane gives a point's depth in front of the eye, which compares
    // directly with near and far. The scope is still alive here, so these are the fitted
    // distances.
    const PlaneEquation& plane = camera.GetCameraPlane();
    for (const Point3d& p : {Point3d(-5, -5, 0), Point3d(5, 5, 3)}) {
        EXPECT_GT(plane.Evaluate(p), camera.GetNear());
        EXPECT_LT(plane.Evaluate(p), camera.GetFar());
    }
}

TEST_F(ViewFittingTest, ASinglePointPlacesTheCameraAtAFixedDistance) {
    AddPoint({1, 2, 3});
    struct Case {
        bool perspective;
        double distance;
    };
    // The 7 passed to ZoomToObjects sets the distance in perspective only; the parallel camera
    // stands 10 from the point all the same.
    for (const Case& c : {Case{false, 10}, Case{true, 7}}) {
        ViewCamera camera = TopCamera(c.perspective);
        const double size = camera.GetViewSize();
        Point3d target;
        ASSERT_TRUE(ZoomToObjects(camera, false, false, false, &target, 7, nullptr, nullptr));
        ExpectPointNear(target, {1, 2, 3}, 1e-12);
        ExpectPointNear(camera.GetCameraPoint(), Point3d(1, 2, 3 + c.distance), 1e-12);
        // A single point has no extent to derive a size from, so the view size is left as it was.
        EXPECT_EQ(camera.GetViewSize(), size);
    }
}

TEST_F(ViewFittingTest, ZoomToObjectsFillsTheWindow) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-20, 20);
    // The points spread over 40 units in x and y but only 10 in z.
    for (int i = 0; i < 12; ++i)
        AddPoint({u(rng), u(rng), u(rng) / 4});
    // Parallel: the view size is 1.15 times the larger of the extents about the target.
    ViewCamera parallel = TopCamera(false, 300, 200);
    Point3d target;
    ASSERT_TRUE(ZoomToObjects(parallel, false, false, false, &target, 10, nullptr, nullptr));
    // The fit puts the outermost point right on the margin of 1.15, so the test asks for a hair
    // less to keep rounding from failing it.
    EXPECT_TRUE(AreAllInsideWindow(1.15 - 1e-9, false, nullptr, parallel, nullptr));
    // Perspective: everything inside the shrunk window, and not from much further than needed.
    ViewCamera camera;
    camera.SetStandardView(MakeWorldFrame(), StandardView_3D, true, true);
    camera.SetSize(400, 300);
    ASSERT_TRUE(ZoomToObjects(camera, false, false, false, &target, 10, nullptr, nullptr));
    EXPECT_TRUE(AreAllInsideWindow(1.15, false, nullptr, camera, nullptr));
    const double fitted = PointDistance(camera.GetCameraPoint(), target);
    // Moves the eye along its own view line to nine tenths of the fitted distance, with direction
    // and size unchanged, to show that the fit is tight and not just large enough.
    camera.SetCameraLocation(target - camera.GetDirection() * (0.9 * fitted));
    EXPECT_FALSE(AreAllInsideWindow(1.15, false, nullptr, camera, nullptr))
        << "a tenth closer no longer fits";
    // Nothing selected: nothing to fit.
    EXPECT_FALSE(ZoomToObjects(camera, true, false, false, &target, 10, nullptr, nullptr));
}

TEST_F(ViewFittingTest, ClippingTable) {
    // One plane: x >= 0 is inside.
    const ClipPlaneList planes = {PlaneEquation({0, 0, 0}, {1, 0, 0})};
    struct Case {
        const char* name;
        std::vector<Point3d> polyline;
        std::vector<std::vector<Point3d>> consumed;
    };
    // In the first case the inside start is consumed alone and then again with the crossing, since
    // the polyline is taken point by point. From (2, 0, 0) to (-2, 0, 0) the crossing is halfway,
    // at x = 0; from (-1, 1, 0) to (3, 1, 0) it is a quarter along, at (0, 1, 0).
    const Case cases[] = {
        {"inside to outside: the inside end and the crossing",
         {{2, 0, 0}, {-2, 0, 0}},
         {{{2, 0, 0}}, {{2, 0, 0}, {0, 0, 0}}}},
        {"outside to inside: the crossing and the inside end",
         {{-1, 1, 0}, {3, 1, 0}},
         {{{0, 1, 0}, {3, 1, 0}}}},
        {"wholly outside: dropped", {{-1, 0, 0}, {-3, 5, 0}}, {}},
        {"inside: point by point",
         {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
         {{{1, 0, 0}}, {{2, 0, 0}}, {{3, 0, 0}}}},
    };
    for (const Case& c : cases) {
        RecordingSink sink(&planes);
        sink.VisitPolyline(c.polyline.data(), c.polyline.size());
        ASSERT_EQ(sink.calls.size(), c.consumed.size()) << c.name;
        for (std::size_t i = 0; i < c.consumed.size(); ++i) {
            ASSERT_EQ(sink.calls[i].size(), c.consumed[i].size()) << c.name;
            for (std::size_t k = 0; k < c.consumed[i].size(); ++k)
                ExpectPointNear(sink.calls[i][k], c.consumed[i][k], 1e-12);
        }
    }
    // Without planes everything goes through in one call.
    RecordingSink open(nullptr);
    const Point3d two[2] = {{-5, 0, 0}, {5, 0, 0}};
    open.VisitPolyline(two, 2);
    ASSERT_EQ(open.calls.size(), 1u);
    EXPECT_EQ(open.calls[0].size(), 2u);
}

TEST_F(ViewFittingTest, MeshesAreTestedByTheirBoxFirst) {
    const ClipPlaneList planes = {PlaneEquation({0, 0, 0}, {1, 0, 0})};
    DisplayMeshChunk chunk;
    chunk.SetVertexCount(3);
    chunk.SetIndexCount(3);
    // All three vertices have x above 0 and so lie inside the plane. The box set below contradicts
    // them on purpose, which shows which of the two is looked at first.
    const float xs[3][3] = {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        chunk.vertices[i] = {};
        chunk.vertices[i].x = xs[i][0];
        chunk.vertices[i].y = xs[i][1];
        chunk.vertices[i].z = xs[i][2];
        chunk.indices[i] = std::uint16_t(i);
    }
    // The box says the mesh lies wholly outside: skipped without reading the (inside) vertices.
    chunk.bounds.min[0] = -5, chunk.bounds.min[1] = 0, chunk.bounds.min[2] = 0;
    chunk.bounds.max[0] = -4, chunk.bounds.max[1] = 1, chunk.bounds.max[2] = 0;
    RecordingSink skipped(&planes);
    // A skipped mesh still returns true: having nothing to consume is no reason to stop the visit.
    EXPECT_TRUE(skipped.VisitFaceMesh(chunk));
    EXPECT_TRUE(skipped.calls.empty());
    // A triangle across the plane: its inside vertices one by one, then the clipped polygon.
    chunk.vertices[0].x = -1;
    chunk.bounds.min[0] = -1;
    chunk.bounds.max[0] = 2;
    RecordingSink crossing(&planes);
    EXPECT_TRUE(crossing.VisitFaceMesh(chunk));
    // Vertices (2, 0, 0) and (1, 1, 0) are inside and make the first two calls. The edges to (-1,
    // 0, 0) cross the plane at (0, 0, 0) and (0, 0.5, 0), which with those two vertices form the
    // four corners of the third call.
    ASSERT_EQ(crossing.calls.size(), 3u);
    ASSERT_EQ(crossing.calls[2].size(), 4u) << "a triangle cut at one corner is a quadrilateral";
    for (const Point3d& p : crossing.calls[2])
        EXPECT_GE(p.x, -1e-12);
}

TEST_F(ViewFittingTest, ExtraGeometryRegistry) {
    FixedExtra extra;
    const std::uint64_t revision = GetDatabaseRevision();
    RegisterExtraViewGeometry(&extra);
    RegisterExtraViewGeometry(&extra);
    // Registering the same object again counts as a change too, so two calls make two steps.
    EXPECT_EQ(GetDatabaseRevision(), revision + 2);
    BoundingBox3d box;
    ASSERT_TRUE(GetSceneBoundingBox(&box)) << "the extra geometry alone makes a scene";
    ExpectPointNear(box.max, {101, 101, 101}, 0);
    // The object is a local handed over by address, so it has to leave the registry before the
    // test returns. One call is enough after two registrations, and it does not step the revision.
    UnregisterExtraViewGeometry(&extra);
    EXPECT_TRUE(GetExtraViewGeometry().empty());
    EXPECT_EQ(GetDatabaseRevision(), revision + 2);
}

TEST_F(ViewFittingTest, SceneBoxFollowsTheRevision) {
    AddPoint({1, 1, 1});
    BoundingBox3d box;
    ASSERT_TRUE(GetSceneBoundingBox(&box));
    ExpectPointNear(box.max, {1, 1, 1}, 0);
    // Changes the scene after a first query: a box kept from that query would still end at x = 1
    // instead of 5.
    AddPoint({5, 1, 1});
    ASSERT_TRUE(GetSceneBoundingBox(&box));
    ExpectPointNear(box.max, {5, 1, 1}, 0);
}
