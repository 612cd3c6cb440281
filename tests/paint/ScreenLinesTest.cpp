// Screen-space line geometry: projection and clipping of world segments, and the quads of segments and
// joined polylines (joins, closing, degenerate legs, dash coordinates).
#include "display/ScreenLines.h"
#include "display/ViewCamera.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Checks how world segments become clipped screen segments, and how those and polylines become
// textured quads. The polyline tests skip projection: their points are already pixels measured
// from the view centre, with y upwards, and the camera only supplies the scale to clip units. The
// projection tests start from world points and read back the screen segments and their count. Both
// halves meet in the end-on line test, where a projected stub is expanded into a quad. The
// expected numbers depend on the 400 × 300 view set here.
constexpr int kWidth = 400, kHeight = 300;

ViewCamera TopCamera() {
    ViewCamera camera;
    camera.SetSize(kWidth, kHeight);
    camera.SetStandardView(MakeWorldFrame(), StandardView_Top, true, true);
    return camera;
}

ViewCamera PerspectiveCamera() {
    ViewCamera camera;
    camera.SetSize(kWidth, kHeight);
    camera.SetStandardView(MakeWorldFrame(), StandardView_3D, true, true);
    return camera;
}

// Output buffers together with the sink that writes into them. The vectors must be declared before
// the sink, whose initialiser takes their data pointers. Moving the struct keeps those pointers
// valid, but a copy's sink would still point into the source's buffers.
struct Expanded {
    std::vector<VertexPositionColorTex> vertices = std::vector<VertexPositionColorTex>(4096);
    std::vector<std::uint16_t> indices = std::vector<std::uint16_t>(8192);
    QuadSink sink{vertices.data(), indices.data(), 0, 0, 0};
};

LineStyleRecord Solid() {
    return {0.0f, 1.0f, 0.0f, false};
}

Expanded Polyline(const std::vector<Point3d>& points, float width = 1, bool dashed = false) {
    Expanded out;
    const ViewCamera camera = TopCamera();
    LineStyleRecord style = Solid();
    if (dashed) {
        style.dashed = true;
        // At 0.1 u per pixel one dash repeat is 10 pixels, so a 20-pixel leg spans two repeats.
        style.uPerPixel = 0.1f;
        ExpandPolylineDashed(points.size(), points.data(), width, 0xFF000000u, style, camera, out.sink);
    } else {
        ExpandPolylineSolid(points.size(), points.data(), width, 0xFF000000u, style, camera, out.sink);
    }
    return out;
}

TEST(ScreenLines, JoinsOfPolylines) {
    struct Case {
        const char* name;
        std::vector<Point3d> points;
        std::uint32_t vertices, indices;
    };
    // Width 1: half width 2.5, so a right angle's mitre is 3.54 long.
    const Case cases[] = {
        {"shorter than 0.01 pixel: no quad", {{0, 0, 0}, {0.005, 0, 0}}, 0, 0},
        {"straight two-point line", {{0, 0, 0}, {40, 0, 0}}, 4, 6},
        {"hairpin: butt, no spike", {{0, 0, 0}, {100, 0, 0}, {0, 1, 0}}, 8, 12},
        {"right angle with a leg at the mitre length: butt", {{0, 0, 0}, {3.5, 0, 0}, {3.5, 20, 0}}, 8, 12},
        {"right angle with long legs: mitred", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, 6, 12},
        {"closed square: four mitres onto the start pair",
         {{0, 0, 0}, {50, 0, 0}, {50, 50, 0}, {0, 50, 0}, {0, 0, 0}},
         8,
         24},
        {"a degenerate leg closes the quad and the next leg opens one",
         {{0, 0, 0}, {30, 0, 0}, {30, 0.001, 0}, {60, 0.001, 0}},
         8,
         12},
    };
    for (const Case& c : cases) {
        // Each quad takes six indices. A butt join gives both legs their own four vertices, while
        // a mitred join shares one pair: two legs make 2 + 2 + 2 = 6 vertices instead of 8.
        const Expanded e = Polyline(c.points);
        EXPECT_EQ(e.sink.vertexCount, c.vertices) << c.name;
        EXPECT_EQ(e.sink.indexCount, c.indices) << c.name;
    }
    // The closed square's last quad ends on vertices 0 and 1.
    const Expanded square = Polyline({{0, 0, 0}, {50, 0, 0}, {50, 50, 0}, {0, 50, 0}, {0, 0, 0}});
    // Three quads of six indices come first, so the fourth starts at 18; its slots 2 and 4 hold
    // its end pair.
    EXPECT_EQ(square.indices[18 + 2], 0);
    EXPECT_EQ(square.indices[18 + 4], 1);
}

TEST(ScreenLines, MitreVerticesLieOnBothOffsetLines) {
    // Half width 2.5: the outer corner of a right-angle mitre is at (10 + 2.5, -2.5).
    const Expanded e = Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    // Vertices are in clip units, where the view spans -1 to 1, so one pixel is 2 / 400 = 0.005
    // across. An x of 0.0625 is therefore 12.5 pixels right of the centre.
    const float sx = 2.0f / kWidth, sy = 2.0f / kHeight;
    EXPECT_NEAR(e.vertices[2].x / sx, 12.5, 1e-3);
    EXPECT_NEAR(e.vertices[2].y / sy, -2.5, 1e-3);
    // Vertex 3 is the inner corner, opposite vertex 2 across the joint at (10, 0).
    EXPECT_NEAR(e.vertices[3].x / sx, 7.5, 1e-3);
    EXPECT_NEAR(e.vertices[3].y / sy, 2.5, 1e-3);
}

TEST(ScreenLines, DashedUStartsEveryLegInsideOneRepeat) {
    // The fixed seed makes each run use the same random legs.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> step(20, 90), turn(-2.5, 2.5);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<Point3d> points{{0, 0, 0}};
        double angle = 0;
        for (int k = 0; k < 8; ++k) {
            angle += turn(random);
            const double l = step(random);
            points.push_back(points.back() + Point3d(l * std::cos(angle), l * std::sin(angle), 0));
        }
        const Expanded e = Polyline(points, 1, true);
        ASSERT_GE(e.sink.vertexCount, 4u);
        // Pairs: the opening pair, then an ending and an opening pair at every join, then the last end.
        for (std::uint32_t pair = 0; pair + 1 < e.sink.vertexCount / 2; pair += 2) {
            // The two sides of a pair can carry different u at a slanted end, so their mean is
            // taken as the value on the centre line.
            const float u = (e.vertices[2 * pair].u + e.vertices[2 * pair + 1].u) / 2;
            EXPECT_GE(u, 0.0f) << "trial " << trial << " pair " << pair;
            EXPECT_LT(u, 1.0f) << "trial " << trial << " pair " << pair;
        }
    }
}

TEST(ScreenLines, SegmentsShorterThanAHundredthOfAPixelGiveNoQuad) {
    // The first segment is 0.005 × √2 ≈ 0.007 pixels long and is dropped; only the 10-pixel one
    // yields a quad.
    const ScreenSegment segments[2] = {{{0, 0, 0.5f, 0.005f, 0.005f, 0.5f}}, {{0, 0, 0.5f, 10, 0, 0.5f}}};
    Expanded e;
    ExpandSegmentsToQuads(2, segments, 1, 0xFF000000u, Solid(), TopCamera(), e.sink);
    EXPECT_EQ(e.sink.vertexCount, 4u);
    EXPECT_EQ(e.sink.indexCount, 6u);
}

TEST(ScreenLines, ANearPlaneCutAndASegmentBehindTheEye) {
    const ViewCamera camera = PerspectiveCamera();
    const Point3d eye = camera.GetCameraPoint(), d = camera.GetDirection();
    // From well in front to behind the eye: cut at the near distance, which has depth 0.
    const Point3d crossing[2] = {eye + d * 50, eye - d * 5};
    ScreenSegment out[2];
    std::size_t n = 0;
    ProjectSegmentsDepthClipped(camera, 1, crossing, out, &n);
    ASSERT_EQ(n, 1u);
    // Elements 0 to 2 of p are the first end's x, y and depth, and 3 to 5 the second's. The cut
    // moves the end behind the eye, so depth 0 belongs at element 5.
    EXPECT_NEAR(out[0].p[5], 0.0, 1e-6);
    EXPECT_GT(out[0].p[2], 0.0f);
    const Point3d behind[2] = {eye - d * 2, eye - d * 5};
    ProjectSegmentsDepthClipped(camera, 1, behind, out, &n);
    // The count was 1 before this call, so 0 also shows that it is overwritten, not added to.
    EXPECT_EQ(n, 0u);
}

TEST(ScreenLines, AnEndOnLineIsSkippedInfiniteAndAStubFinite) {
    const ViewCamera camera = TopCamera();
    const Point3d line[2] = {{2, 3, 0}, {2, 3, 10}};
    ScreenSegment out[1];
    // Starts at a wrong value so that the test fails if the call leaves the count untouched when
    // it skips the line.
    std::size_t n = 5;
    ProjectInfiniteLines(camera, 1, line, out, &n);
    EXPECT_EQ(n, 0u) << "seen end-on in a parallel view";
    // As a finite line both ends project onto one point: a 2-pixel stub.
    ProjectSegmentsAtDepth(camera, 0, 1, line, out, &n);
    ASSERT_EQ(n, 1u);
    const Point3d ends[2] = {{out[0].p[0], out[0].p[1], 0}, {out[0].p[3], out[0].p[4], 0}};
    Expanded e;
    ExpandPolylineSolid(2, ends, 1, 0xFF000000u, Solid(), camera, e.sink);
    EXPECT_EQ(e.sink.vertexCount, 0u);
    // The polyline expansion drops this zero-length line, so the stub comes from a separate call.
    // The sink is still empty here, which puts the stub's vertices at 0 to 3.
    ExpandDegenerateSegment(ends[0], ends[1], 1, 0xFF000000u, Solid(), camera, e.sink);
    ASSERT_EQ(e.sink.vertexCount, 4u);
    EXPECT_NEAR((e.vertices[2].x - e.vertices[0].x) * kWidth / 2, 2.0, 1e-4);
    // A line not end-on is drawn across the whole view.
    const Point3d across[2] = {{0, 0, 0}, {1, 0, 0}};
    ProjectInfiniteLines(camera, 1, across, out, &n);
    ASSERT_EQ(n, 1u);
    // The view square reaches 1.1 times the half width to each side: -220 to 220, or 440 pixels.
    // The absolute value leaves the order of the ends open.
    EXPECT_NEAR(std::fabs(out[0].p[3] - out[0].p[0]), 1.1 * kWidth, 1e-2);
}

TEST(ScreenLines, ClippingToTheViewSquare) {
    struct Case {
        ClipPoint a, b;
        bool visible;
        double ax, bx;
    };
    const Case cases[] = {
        {{-0.5, 0, 0}, {0.5, 0, 0}, true, -0.5, 0.5},
        {{-3, 0, 0}, {3, 0, 1}, true, -1.1, 1.1},
        {{2, 0, 0}, {3, 0, 0}, false, 0, 0},
        {{-3, 2, 0}, {3, 2, 0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Clipping moves the ends in place, so it works on copies of the constant cases.
        ClipPoint a = c.a, b = c.b;
        EXPECT_EQ(ClipSegmentToViewSquare(a, b), c.visible);
        if (c.visible) {
            EXPECT_NEAR(a.x, c.ax, 1e-12);
            EXPECT_NEAR(b.x, c.bx, 1e-12);
        }
    }
}

} // namespace
