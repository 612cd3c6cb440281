// The batch writers on the recording device: what they reserve, chunk and draw.
#include "display/BatchWriters.h"
#include "RecordingDevice.h"
#include "display/Direct3D.h"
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
