// Rectangle tests of display mesh chunks against parallel and perspective cameras, and the shutdown of
// background work.
#include <gtest/gtest.h>

#include <memory>

#include "core/BackgroundWork.h"
#include "core/DisplayMesh.h"
#include "display/ViewCamera.h"

namespace {

// One chunk of the given triangles (three points each).
DisplayMeshList ChunkOf(const std::vector<Point3d>& corners) {
    // Each corner becomes a vertex of its own, so triangles share none. Corner i is vertex i, and
    // every third corner (i = 2, 5, ...) closes the triangle (i - 2, i - 1, i).
    std::vector<double> positions, normals, uvs;
    std::vector<MeshTriangle> triangles;
    for (size_t i = 0; i < corners.size(); ++i) {
        positions.insert(positions.end(), {corners[i].x, corners[i].y, corners[i].z});
        normals.insert(normals.end(), {0, 0, 1});
        uvs.insert(uvs.end(), {0, 0});
        if (i % 3 == 2)
            triangles.push_back({{int32_t(i - 2), int32_t(i - 1), int32_t(i)}, 0});
    }
    DisplayMeshList list;
    BuildDisplayMeshChunks(uint32_t(corners.size()), uint32_t(triangles.size()), positions.data(),
                           normals.data(), uvs.data(), triangles.data(), true, list);
    return list;
}

// A 200 x 200 window looking along +z with y down the screen. Parallel: one unit a pixel, the window
// showing (0, 0) to (200, 200), so pixels are the model's x and y.
ViewCamera Parallel() {
    ViewCamera c;
    // With the eye at z = -10 and a near distance of 1, the near plane is z = -9, so the triangles
    // here (z from 0.5 to 5) all lie in front of it.
    c.SetCameraFrame({100, 100, -10}, {0, 0, 1}, {0, -1, 0});
    c.SetNearFar(1, 1000);
    c.SetViewSize(200);
    c.SetSize(200, 200);
    return c;
}

// Perspective from the origin: pixels (100 + 100 x / z, 100 + 100 y / z); the near plane is z = 1.
ViewCamera Perspective() {
    ViewCamera c;
    c.SetPerspective();
    c.SetCameraFrame({0, 0, 0}, {0, 0, 1}, {0, -1, 0});
    c.SetNearFar(1, 1000);
    // Two units across 200 pixels at z = 1 gives the factor 100 in the formula above: x / z = 1
    // lands on pixel 200, the window's edge.
    c.SetViewSize(2);
    c.SetSize(200, 200);
    return c;
}

TEST(ChunkTouchesRect, Table) {
    struct Case {
        const char* name;
        ViewCamera camera;
        std::vector<Point3d> triangle;
        Point2d min, max;
        bool touches;
    };
    // The long edge is x + y = 10. The square (6, 6) to (7, 7) starts at a sum of 12 and misses
    // it, while (4, 4) to (6, 6) spans 8 to 12 and is cut by it without holding a vertex.
    const std::vector<Point3d> flat = {{0, 0, 5}, {10, 0, 5}, {0, 10, 5}};
    // Clipping at z = 1 cuts the edges from the first vertex at (1/3, 0, 1) and (0, 1/3, 1),
    // pixels (133.3, 100) and (100, 133.3). The far vertices land on (150, 100) and (100, 150).
    // What stays visible is the band between those two lines, so a rectangle close to (100, 100)
    // misses it.
    const std::vector<Point3d> crossing = {{0, 0, 0.5}, {1, 0, 2}, {0, 1, 2}};
    // In the near plane case the unclipped vertices would project to (100, 100), (300, 100) and
    // (100, 300), all inside the rectangle, so only the clipping can make the answer false.
    const Case cases[] = {
        {"rectangle inside the triangle, no vertex in it", Parallel(), flat, {1, 1}, {2, 2}, true},
        {"vertex inside the rectangle", Parallel(), flat, {9, -1}, {11, 1}, true},
        {"far away", Parallel(), flat, {20, 20}, {30, 30}, false},
        {"inside the bounds, beside the triangle", Parallel(), flat, {6, 6}, {7, 7}, false},
        {"edge passes through", Parallel(), flat, {4, 4}, {6, 6}, true},
        {"behind the near plane",
         Perspective(),
         {{0, 0, 0.5}, {1, 0, 0.5}, {0, 1, 0.5}},
         {-400, -400},
         {600, 600},
         false},
        {"visible part of a triangle through the near plane",
         Perspective(),
         crossing,
         {120, 110},
         {130, 120},
         true},
        {"clipped-away part of that triangle", Perspective(), crossing, {101, 101}, {105, 105}, false},
    };
    for (const Case& c : cases) {
        DisplayMeshList list = ChunkOf(c.triangle);
        // The checks below look at the front chunk alone, which stands for the whole triangle only
        // if there is no second chunk.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(ChunkTouchesRect(list.front(), c.camera, c.min, c.max), c.touches) << c.name;
        EXPECT_EQ(MeshListTouchesRect(list, c.camera, c.min, c.max), c.touches) << c.name;
    }
}

TEST(ProjectChunkVertices, NearPlaneFlagsOnlyInPerspective) {
    // Points come back as x, y pairs, so vertex 1 fills points[2] and points[3]: (2, 4, 2) gives
    // 100 + 100 * 2 / 2 = 200 and 100 + 100 * 4 / 2 = 300. Vertex 0, at z = 0.5, is the one short
    // of the perspective near plane.
    DisplayMeshList list = ChunkOf({{0, 0, 0.5}, {2, 4, 2}, {0, 1, 2}});
    double points[6];
    uint8_t flags[3];
    ProjectChunkVertices(Perspective(), list.front(), points, flags);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0);
    EXPECT_DOUBLE_EQ(points[2], 200);
    EXPECT_DOUBLE_EQ(points[3], 300);
    ProjectChunkVertices(Parallel(), list.front(), points, flags);
    EXPECT_EQ(flags[0], 0);
    EXPECT_DOUBLE_EQ(points[2], 2);
}

TEST(SceneBounds, ToleranceDoublesWithTheFlag) {
    SceneBounds b;
    EXPECT_EQ(b.GetTolerance(), 0);
    b.min[0] = b.min[1] = b.min[2] = 0;
    b.max[0] = 10, b.max[1] = b.max[2] = 1;
    double t = b.GetTolerance();
    EXPECT_NEAR(t, 0.15, 1e-12);
    // The box is unchanged, so the flag alone takes the tolerance from 0.15 to 0.3.
    b.flag = true;
    EXPECT_NEAR(b.GetTolerance(), 2 * t, 1e-12);
}

struct CountingManager : core::BackgroundWorkManager {
    // Static, so that the count can still be read once the manager itself is gone.
    static int windows;
    void DestroyWindow() override { ++windows; }
};
int CountingManager::windows = 0;

TEST(BackgroundWork, CancelDropsEverythingAndStartsANewGeneration) {
    core::BackgroundWorkManager m;
    // Each closure below holds a copy of this pointer, so the use count tells whether closures are
    // still alive somewhere; 1 means only the test's own pointer is left.
    auto token = std::make_shared<int>(0);
    m.Queue([token] {});
    m.Queue([token] {});
    m.Queue([token] {});
    // One job is taken out first, so that Cancel meets a taken job as well as queued ones.
    EXPECT_TRUE(bool(m.TakeJob()));
    m.AddResult(0, [token] {});
    m.AddResult(2, [token] {});
    m.AddResult(3, [token] {}); // no such list
    uint64_t generation = m.GetGeneration();
    EXPECT_GT(token.use_count(), 1);
    m.Cancel();
    EXPECT_EQ(m.GetGeneration(), generation + 1);
    EXPECT_EQ(m.GetQueuedCount(), 0u);
    EXPECT_EQ(m.GetResultCount(0), 0u);
    EXPECT_EQ(m.GetResultCount(2), 0u);
    EXPECT_FALSE(m.HasCurrentJob());
    // This also covers the closure given to list 3, which no result count above would reveal.
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(bool(m.TakeJob()));
}

TEST(BackgroundWork, ShutdownCancelsAndReleasesTheManager) {
    auto token = std::make_shared<int>(0);
    auto* m = new CountingManager();
    m->Queue([token] {});
    // The test gives the manager away here and does not delete it; the shutdown has to.
    core::SetBackgroundWorkManager(m);
    // The count outlives a single run of the test, so it is reset for the case that tests are
    // repeated in one process.
    CountingManager::windows = 0;
    core::ShutdownBackgroundWork();
    EXPECT_EQ(CountingManager::windows, 1);
    EXPECT_EQ(core::GetBackgroundWorkManager(), nullptr);
    EXPECT_EQ(token.use_count(), 1);
    core::ShutdownBackgroundWork(); // nothing left to stop
}

} // namespace
