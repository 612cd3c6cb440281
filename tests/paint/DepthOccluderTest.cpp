// Wide-line quads left out where the depth already drawn hides them: which quads the coarse depth hides,
// and that a polyline loses only the indices of those quads.
#include "display/DepthOccluder.h"
#include "display/ScreenLines.h"
#include "display/ViewCamera.h"

#include <gtest/gtest.h>

#include "PaintCameras.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace painttest;

constexpr std::uint32_t kW = 40, kH = 30;

// Depth 0.3 over the columns left of x = 20, cleared (1) right of it.
std::vector<float> HalfCovered() {
    std::vector<float> depth(kW * kH, 1.0f);
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < 20; ++x)
            depth[y * kW + x] = 0.3f;
    return depth;
}

// A quad over the pixel rectangle (left, top) to (right, bottom) at the corners' depths.
bool HidesRect(const DepthOccluder& occluder, float left, float top, float right, float bottom, float z,
               float zFar = -1) {
    auto ndcX = [](float x) { return x / float(kW) * 2 - 1; };
    auto ndcY = [](float y) { return 1 - y / float(kH) * 2; };
    const VertexPositionColorTex v[4] = {{ndcX(left), ndcY(top), z, 0, 0, 0},
                                         {ndcX(left), ndcY(bottom), z, 0, 0, 0},
                                         {ndcX(right), ndcY(top), zFar < 0 ? z : zFar, 0, 0, 0},
                                         {ndcX(right), ndcY(bottom), zFar < 0 ? z : zFar, 0, 0, 0}};
    const VertexPositionColorTex* const corners[4] = {&v[0], &v[1], &v[2], &v[3]};
    return occluder.Hides(corners);
}

TEST(DepthOccluder, HidesOnlyQuadsBehindTheDepthEverywhereTheyMayReach) {
    DepthOccluder occluder;
    occluder.Build(HalfCovered(), kW, kH);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float left, top, right, bottom, z, zFar;
        bool hidden;
    };
    const Case cases[] = {
        {"behind the surface", 2, 4, 12, 8, 0.5f, -1, true},
        {"at the surface's depth: nearer-or-equal passes", 2, 4, 12, 8, 0.3f, -1, false},
        {"a hair behind it, within what interpolation loses", 2, 4, 12, 8, 0.3f + 4e-7f, -1, false},
        {"in front of it", 2, 4, 12, 8, 0.2f, -1, false},
        {"one end behind, the other in front", 2, 4, 12, 8, 0.5f, 0.2f, false},
        {"behind it but within the margin of the uncovered columns", 2, 4, 18.8f, 8, 0.5f, -1, false},
        {"over the cleared columns", 24, 4, 36, 8, 0.5f, -1, false},
        {"across the edge of the surface", 10, 4, 30, 8, 0.5f, -1, false},
        {"wholly outside the view: left to the clipper", -30, 4, -10, 8, 0.5f, -1, false},
        {"reaching past the view's border behind the surface", -10, -5, 12, 8, 0.5f, -1, true},
        {"a corner that is not a number", 2, 4, 12, 8, nan, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HidesRect(occluder, c.left, c.top, c.right, c.bottom, c.z, c.zFar), c.hidden) << c.name;
}

TEST(DepthOccluder, UnreadableOrStrangeDepthHidesNothing) {
    std::vector<float> withNan = HalfCovered();
    withNan[5 * kW + 6] = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> depth;
        std::uint32_t width, height;
    };
    const Case cases[] = {
        {"no depth read", {}, kW, kH},
        {"fewer values than pixels", std::vector<float>(kW * kH - 1, 0.0f), kW, kH},
        {"no size", HalfCovered(), 0, 0},
        {"a value that is not a number under the quad", withNan, kW, kH},
    };
    for (const Case& c : cases) {
        DepthOccluder occluder;
        occluder.Build(c.depth, c.width, c.height);
        EXPECT_FALSE(HidesRect(occluder, 2, 4, 12, 8, 0.5f)) << c.name;
    }
}

TEST(DepthOccluder, TheFingerprintChangesWithWhatTheBufferMayHide) {
    DepthOccluder reference;
    reference.Build(HalfCovered(), kW, kH);
    EXPECT_NE(reference.GetFingerprint(), 0u);
    struct Case {
        const char* name;
        std::uint32_t pixel;
        float depth;
        bool same;
    };
    const Case cases[] = {
        {"the same buffer", 0, 0.3f, true},
        {"a block's farthest depth moved back", 5 * kW + 6, 0.35f, false},
        {"a value that is not a number", 5 * kW + 6, std::numeric_limits<float>::quiet_NaN(), false},
        {"a pixel nearer than its block's farthest: nothing more is hidden", 5 * kW + 6, 0.1f, true},
    };
    for (const Case& c : cases) {
        std::vector<float> depth = HalfCovered();
        depth[c.pixel] = c.depth;
        DepthOccluder changed;
        changed.Build(depth, kW, kH);
        EXPECT_EQ(changed.GetFingerprint() == reference.GetFingerprint(), c.same) << c.name;
    }
}

// The buffer as stored (24 bits of depth above 8 of stencil, the bottom row first) hides what the same
// depths read as numbers hide: rows taken the right way up, the stencil bits never counted as depth.
TEST(DepthOccluder, PackedDepthHidesWhatTheSameDepthAsNumbersHides) {
    std::mt19937 random(7);
    std::vector<float> depth(kW * kH);
    std::vector<std::uint32_t> packed(kW * kH);
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x) {
            // Near at the top left, cleared towards the bottom right, with noise.
            const double d = std::min(1.0, 0.2 + 0.02 * (x + y) + 0.01 * (random() % 8));
            const std::uint32_t bits = std::uint32_t(std::lround(d * 16777215.0));
            depth[y * kW + x] = float(double(bits) / 16777215.0);
            packed[(kH - 1 - y) * kW + x] = bits << 8 | (random() & 0xFF);
        }
    DepthOccluder numbers, stored;
    numbers.Build(depth, kW, kH);
    stored.BuildFromPacked(packed, kW, kH);
    EXPECT_NE(stored.GetFingerprint(), 0u);
    EXPECT_EQ(stored.GetFingerprint(), numbers.GetFingerprint());
    int hidden = 0;
    for (float top = 0; top < kH; top += 3)
        for (float left = 0; left < kW; left += 4)
            for (const float z : {0.3f, 0.6f, 0.9f}) {
                const bool expected = HidesRect(numbers, left, top, left + 5, top + 2, z);
                hidden += expected;
                EXPECT_EQ(HidesRect(stored, left, top, left + 5, top + 2, z), expected)
                    << left << ", " << top << " at " << z;
            }
    EXPECT_GT(hidden, 0);
    // A width that leaves a part block at the right: its columns count as well.
    constexpr std::uint32_t kOddW = kW + 2;
    const std::uint32_t near = std::uint32_t(std::lround(0.3 * 16777215.0));
    std::vector<float> oddDepth(kOddW * kH, float(double(near) / 16777215.0));
    std::vector<std::uint32_t> oddPacked(kOddW * kH, near << 8);
    for (std::uint32_t y = 0; y < kH; ++y) {
        oddDepth[y * kOddW + kOddW - 1] = 1.0f;
        oddPacked[(kH - 1 - y) * kOddW + kOddW - 1] = 0xFFFFFF00u;
    }
    DepthOccluder oddNumbers, oddStored;
    oddNumbers.Build(oddDepth, kOddW, kH);
    oddStored.BuildFromPacked(oddPacked, kOddW, kH);
    EXPECT_NE(oddStored.GetFingerprint(), 0u);
    EXPECT_EQ(oddStored.GetFingerprint(), oddNumbers.GetFingerprint()) << "a part block at the right";
    std::vector<std::uint32_t> fewer(kW * kH - 1, 0);
    DepthOccluder none;
    none.BuildFromPacked(fewer, kW, kH);
    EXPECT_EQ(none.GetFingerprint(), 0u) << "fewer values than pixels hide nothing";
}

TEST(DepthOccluder, APolylineLosesTheIndicesOfItsHiddenQuadsOnly) {
    const ViewCamera camera = TopCamera();
    const std::uint32_t w = std::uint32_t(camera.GetWidth()), h = std::uint32_t(camera.GetHeight());
    // A surface at depth 0.3 over the left half of the view.
    std::vector<float> depth(std::size_t(w) * h, 1.0f);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w / 2; ++x)
            depth[std::size_t(y) * w + x] = 0.3f;
    DepthOccluder occluder;
    occluder.Build(depth, w, h);
    // Pixels from the centre: three legs left of it (hidden behind the surface), a leg across the middle,
    // and one leg right of it; corners mitred or butt alike.
    const double left = -double(w) / 2;
    const std::vector<Point3d> points = {{left + 20, 0, 0.5},   {left + 60, 10, 0.5}, {left + 100, 0, 0.5},
                                         {left + 140, 30, 0.5}, {10, 30, 0.5},        {60, 0, 0.5}};
    const LineStyleRecord style{0.0f, 1.0f, 0.0f, false};
    for (const bool dashed : {false, true}) {
        std::vector<VertexPositionColorTex> plainVertices(64), culledVertices(64);
        std::vector<std::uint16_t> plainIndices(128), culledIndices(128);
        QuadSink plain{plainVertices.data(), plainIndices.data(), 0, 0, 0};
        QuadSink culled{culledVertices.data(), culledIndices.data(), 0, 0, 0, &occluder};
        for (QuadSink* sink : {&plain, &culled})
            (dashed ? ExpandPolylineDashed : ExpandPolylineSolid)(points.size(), points.data(), 1,
                                                                  0xFF000000u, style, camera, *sink);
        ASSERT_EQ(plain.indexCount, 5u * 6) << dashed;
        EXPECT_EQ(culled.indexCount, 2u * 6) << dashed << ": the three legs behind the surface left out";
        EXPECT_EQ(culled.vertexCount, plain.vertexCount) << dashed;
        // The quads kept are the last two, over the same vertices.
        for (std::uint32_t k = 0; k < culled.indexCount; ++k)
            EXPECT_EQ(culledIndices[k], plainIndices[3 * 6 + k]) << dashed;
    }
}

} // namespace
