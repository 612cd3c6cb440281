// The batch writers on the recording device: what they reserve, chunk and draw.
#include "display/BatchWriters.h"
#include "RecordingDevice.h"
#include "display/DepthOccluder.h"
#include "display/Direct3D.h"
#include "display/NinePartImage.h"
#include "display/ViewCamera.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 400, kHeight = 300;

class BatchWriters : public ::testing::Test {
protected:
    BatchWriters() {
        d3d.CreateWith(std::make_unique<devicetest::RecordingSystem>(world));
        d3d.SetMessageBoxHook([](platform::WStringView, platform::WStringView) {});
        RenderDevice* device = nullptr;
        std::shared_ptr<DeviceSurface> target;
        EXPECT_EQ(d3d.GetDevice(0, kWidth, kHeight, record, device, target), S_OK);
        camera.SetSize(kWidth, kHeight);
        camera.SetStandardView(MakeWorldFrame(), StandardView_Top, true, true);
        world.ClearCalls();
    }

    // The primitive counts of the draws recorded so far.
    std::vector<int> Draws() const {
        std::vector<int> counts;
        for (const std::string& call : world.calls)
            if (call.rfind("Draw", 0) == 0)
                counts.push_back(std::stoi(call.substr(call.rfind(' ') + 1)));
        return counts;
    }
    const std::uint8_t* VertexMemory(VertexBufferSlot slot) const {
        auto* buffer = static_cast<devicetest::FakeBuffer*>(record->vertexBuffers[std::size_t(slot)].get());
        return buffer->memory.data();
    }

    devicetest::FakeWorld world;
    Direct3D d3d;
    DeviceRecord* record = nullptr;
    ViewCamera camera;
};

TEST_F(BatchWriters, ScreenQuadsOutsideTheViewReserveNothing) {
    const TextureSizeRecord size{16, 16, 16, 16};
    SpriteBatch batch(*record);
    struct Case {
        float x0, y0, x1, y1;
        std::uint32_t vertices;
    };
    const Case cases[] = {
        {-20, 10, -4, 26, 0},  // left of the view
        {10, -20, 26, -4, 0},  // above it
        {-16, 10, 0, 26, 0},   // far corner at 0
        {400, 10, 416, 26, 0}, // at the right edge
        {-8, 10, 8, 26, 6},    // partly inside
    };
    for (const Case& c : cases) {
        batch.Flush();
        AddScreenQuad({0, 0, 16, 16}, c.x0, c.y0, c.x1, c.y1, 0, size, camera, 0xFF000000u, batch);
        EXPECT_EQ(batch.VertexCount(), c.vertices) << c.x0 << ", " << c.y0;
    }
}

TEST_F(BatchWriters, AnIconAtAnIntegerPositionIsTexelExact) {
    // The quad's corners are the pixel corners: GL samples texel centres at pixel centres already.
    const TextureSizeRecord size{16, 16, 16, 16};
    {
        SpriteBatch batch(*record);
        AddScreenQuad({0, 0, 16, 16}, 100, 50, 116, 66, 0, size, camera, 0xFF000000u, batch);
    }
    const auto* v = reinterpret_cast<const VertexPositionColorTex*>(VertexMemory(VertexBufferSlot::Sprite));
    EXPECT_FLOAT_EQ(v[0].x, 2.0f * 100 / kWidth - 1);
    EXPECT_FLOAT_EQ(v[0].y, 1 - 2.0f * 50 / kHeight);
    EXPECT_FLOAT_EQ(v[5].x, 2.0f * 116 / kWidth - 1);
    EXPECT_FLOAT_EQ(v[5].u, 1.0f);
}

// A frame image of 12 × 12 pixels plus its guide border, with guides at the given columns and rows.
TextureBitmap FrameImage(int x0, int x1, int y0, int y1) {
    TextureBitmap image;
    image.width = image.height = 13;
    image.pixels.assign(13 * 13 * 4, 0);
    for (std::uint32_t y = 1; y < 13; ++y)
        for (std::uint32_t x = 1; x < 13; ++x)
            image.Row(y)[x] = 0xFFFFFFFFu;
    image.Row(0)[x0] = image.Row(0)[x1] = 0xFF000000u;
    image.Row(y0)[0] = image.Row(y1)[0] = 0xFF000000u;
    return image;
}

TEST_F(BatchWriters, NinePartFramesDrawTheirCornersAndWhatStretches) {
    const TextureSizeRecord size{16, 16, 12, 12};
    struct Case {
        const char* name;
        TextureBitmap image;
        bool centre;
        std::uint32_t quads;
    };
    const Case cases[] = {
        {"stretching edges and centre", FrameImage(4, 9, 4, 9), true, 9},
        {"without the centre", FrameImage(4, 9, 4, 9), false, 8},
        {"no stretchable edges: four corners", FrameImage(4, 5, 4, 5), true, 4},
    };
    for (const Case& c : cases) {
        SpriteBatch batch(*record);
        DrawNinePartFrame(c.image, {20, 20, 120, 80}, size, camera, 255, c.centre, batch);
        EXPECT_EQ(batch.VertexCount(), 6 * c.quads) << c.name;
        batch.Flush();
    }
    NinePartRects rects;
    ASSERT_TRUE(ComputeImageRects(FrameImage(4, 9, 4, 9), {20, 20, 120, 80}, 0, rects));
    EXPECT_EQ(rects.parts[0].destination.right, 24) << "the corner keeps its 4 pixels";
    EXPECT_EQ(rects.parts[2].destination.left, 120 - 4);
    EXPECT_EQ(rects.parts[1].source.left, 5);
    EXPECT_EQ(rects.parts[1].source.right, 9);
    TextureBitmap unguided = FrameImage(4, 9, 4, 9);
    unguided.Row(9)[0] = 0xFFFFFFFFu;
    EXPECT_FALSE(ComputeImageRects(unguided, {20, 20, 120, 80}, 0, rects)) << "one guide in the left column";
}

TEST_F(BatchWriters, APointLabelBehindTheEyeDrawsNothing) {
    ViewCamera perspective;
    perspective.SetSize(kWidth, kHeight);
    perspective.SetStandardView(MakeWorldFrame(), StandardView_3D, true, true);
    const TextureSizeRecord size{16, 16, 12, 12};
    const TextureBitmap image = FrameImage(4, 9, 4, 9);
    std::int32_t rect[4] = {7, 7, 7, 7};
    SpriteBatch batch(*record);
    const Point3d behind = perspective.GetCameraPoint() - perspective.GetDirection();
    EXPECT_FALSE(DrawPointLabel(behind, nullptr, u"A", image, size, perspective, 255, batch, rect));
    EXPECT_EQ(batch.VertexCount(), 0u);
    EXPECT_EQ(rect[0], 7);
    EXPECT_EQ(rect[3], 7);
    EXPECT_TRUE(DrawPointLabel({0, 0, 0}, nullptr, u"A", image, size, perspective, 255, batch, rect));
    EXPECT_GT(batch.VertexCount(), 0u);
    EXPECT_GT(rect[2], rect[0]);
}

TEST_F(BatchWriters, LongPolylinesGoInChunksThatShareAPoint) {
    std::vector<Point3d> points;
    for (int i = 0; i <= 5001; ++i)
        points.push_back({-180.0 + i * 0.07, (i % 2) * 3.0, 0});
    WideLinePen pen;
    pen.style = {0, 1, 0, false};
    {
        WideLineBatch batch(*record);
        AddScreenPolyline(points.size(), points.data(), pen, camera, batch);
    }
    // 5001 segments: 5000 in the first chunk, the last one alone in the second, which starts on the
    // first chunk's end point (a chunk of one point would draw nothing).
    const std::vector<int> draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0], 2 * 5000);
    EXPECT_EQ(draws[1], 2);
}

// A polyline that the depth hides as a whole is left out before it is expanded; otherwise its quads are
// tested one by one. Either way the same quads are drawn as when each is tested: a hidden one, one in
// front, one reaching the uncovered columns, a sharp turn whose mitre alone reaches them, a closed square.
TEST_F(BatchWriters, APolylineTheDepthHidesIsLeftOutWholeAsItsQuadsWouldBe) {
    // A surface at depth 0.3 but for the columns from x = 300 on (window pixels), left cleared.
    std::vector<float> depth(std::size_t(kWidth) * kHeight, 0.3f);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 300; x < kWidth; ++x)
            depth[std::size_t(y) * kWidth + x] = 1.0f;
    DepthOccluder occluder;
    occluder.Build(depth, kWidth, kHeight);
    // Pixels from the centre, y up: x = 100 is the first uncovered column. The turn of 150 degrees at
    // x = 90 is mitred, its outer vertex about 9.3 pixels further right.
    struct Case {
        const char* name;
        std::vector<Point3d> points;
        bool drawn;
    };
    const Case cases[] = {
        {"behind the surface", {{-150, 0, 0.5}, {-50, 20, 0.5}, {0, 0, 0.5}}, false},
        {"in front of it", {{-150, 0, 0.2}, {-50, 20, 0.2}, {0, 0, 0.2}}, true},
        {"reaching the uncovered columns", {{-150, 0, 0.5}, {0, 20, 0.5}, {120, 0, 0.5}}, true},
        {"a turn whose mitre reaches them", {{0, 0, 0.5}, {90, 0, 0.5}, {55.36, 20, 0.5}}, true},
        {"a closed square behind the surface",
         {{-100, -50, 0.5}, {0, -50, 0.5}, {0, 50, 0.5}, {-100, 50, 0.5}, {-100, -50, 0.5}},
         false},
    };
    WideLinePen pen;
    pen.style = {0, 1, 0, false};
    pen.occluder = &occluder;
    for (const Case& c : cases) {
        // Each quad tested alone.
        std::vector<VertexPositionColorTex> vertices(64);
        std::vector<std::uint16_t> indices(128);
        QuadSink each{vertices.data(), indices.data(), 0, 0, 0, &occluder};
        ExpandPolylineSolid(c.points.size(), c.points.data(), pen.width, pen.color, pen.style, camera, each);
        world.ClearCalls();
        {
            WideLineBatch batch(*record);
            AddScreenPolyline(c.points.size(), c.points.data(), pen, camera, batch);
        }
        int triangles = 0;
        for (int n : Draws())
            triangles += n;
        EXPECT_EQ(each.indexCount > 0, c.drawn) << c.name;
        EXPECT_EQ(triangles, int(each.indexCount / 3)) << c.name;
    }
}

TEST_F(BatchWriters, AZeroLengthStripInAParallelViewIsOnePixelLong) {
    const Point3d same[2] = {{10, 10, 0.5}, {10, 10, 0.5}};
    {
        LineListBatch batch(*record);
        AddLineStrip(2, same, 0xFF000000u, camera, batch);
    }
    const auto* v = reinterpret_cast<const VertexPositionColor*>(VertexMemory(VertexBufferSlot::LineList));
    EXPECT_NEAR((v[1].x - v[0].x) * kWidth / 2, 1.0, 1e-5);
    EXPECT_EQ(Draws(), std::vector<int>{1});
}

DisplayMeshChunk& Grid(DisplayMeshList& list, std::uint32_t columns, std::uint32_t rows) {
    DisplayMeshChunk& chunk = list.emplace_back();
    chunk.SetVertexCount((columns + 1) * (rows + 1));
    for (std::uint32_t r = 0; r <= rows; ++r)
        for (std::uint32_t c = 0; c <= columns; ++c)
            chunk.vertices[r * (columns + 1) + c] = {float(c) * 0.01f, float(r) * 0.01f, 0, 0, 0, 1, 0, 0, 0};
    std::vector<std::uint32_t> indices;
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c) {
            const std::uint32_t a = r * (columns + 1) + c, b = a + 1, d = a + columns + 1, e = d + 1;
            indices.insert(indices.end(), {a, b, d, b, e, d});
        }
    chunk.SetIndexCount(std::uint32_t(indices.size()));
    for (std::size_t k = 0; k < indices.size(); ++k)
        chunk.indices[k] = std::uint16_t(indices[k]);
    ComputeChunkBounds(chunk);
    return chunk;
}

TEST_F(BatchWriters, AMeshDrawnTwiceInOneColourIsRecolouredOnce) {
    DisplayMeshList list;
    DisplayMeshChunk& chunk = Grid(list, 4, 4);
    {
        MeshBatch batch(*record);
        AddMeshList(list, camera, 0xFF336699u, nullptr, batch, nullptr, nullptr);
        EXPECT_EQ(chunk.vertices[7].colour, 0xFF336699u);
        chunk.vertices[7].colour = 0x12345678u; // not rewritten unless the colour changes
        AddMeshList(list, camera, 0xFF336699u, nullptr, batch, nullptr, nullptr);
        EXPECT_EQ(chunk.vertices[7].colour, 0x12345678u);
        AddMeshList(list, camera, 0xFF000000u, nullptr, batch, nullptr, nullptr);
        EXPECT_EQ(chunk.vertices[7].colour, 0xFF000000u);
    }
}

TEST_F(BatchWriters, AMeshBeyondOneDrawIsDrawnInPiecesThatFit) {
    // 30351 vertices and 60000 triangles: more than one draw holds, all of it drawn.
    DisplayMeshList list;
    Grid(list, 200, 150);
    ASSERT_GT(list.front().vertexCount, RenderBatch::kVertexCapacity);
    {
        MeshBatch batch(*record);
        AddMeshListAsIs(list, camera, nullptr, batch, nullptr, nullptr);
    }
    int triangles = 0;
    for (int count : Draws())
        triangles += count;
    EXPECT_EQ(triangles, 60000);
    EXPECT_GE(Draws().size(), 2u);
}

TEST_F(BatchWriters, MeshesOutsideTheFrustumAreSkipped) {
    DisplayMeshList list;
    DisplayMeshChunk& chunk = Grid(list, 2, 2);
    for (std::uint32_t k = 0; k < chunk.vertexCount; ++k)
        chunk.vertices[k].x += 500; // far right of the 40-unit wide view
    ComputeChunkBounds(chunk);
    {
        MeshBatch batch(*record);
        AddMeshList(list, camera, 0xFF000000u, nullptr, batch, nullptr, nullptr);
    }
    EXPECT_TRUE(Draws().empty());
}

} // namespace
