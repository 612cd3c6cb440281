// Render modes (the state records and their cache) and the record's dynamic buffers.
#include "DeviceFixture.h"

namespace devicetest {
namespace {

using RenderModes = DeviceFixture;

TEST_F(RenderModes, SameModeAndTextureChangesNothing) {
    DeviceRecord& record = Record();
    FakeTexture texture(world, 4, 4, PixelFormat::A8R8G8B8, false, false);
    bool changed = false;
    ASSERT_EQ(Direct3D::SetRenderMode(record, 3, &texture, &changed), S_OK);
    EXPECT_TRUE(changed);
    // Clearing the recorded calls after the first set leaves just the repeat's, which must find
    // mode and texture cached and make no device call.
    world.ClearCalls();
    ASSERT_EQ(Direct3D::SetRenderMode(record, 3, &texture, &changed), S_OK);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(world.calls.empty());
}

TEST_F(RenderModes, ModesOutsideOneToSevenFailWithNothingChanged) {
    DeviceRecord& record = Record();
    ASSERT_EQ(Direct3D::SetRenderMode(record, 3, nullptr), S_OK);
    world.ClearCalls();
    // The two values border the valid range. Mode 0 is refused while mode 3 is current; right
    // after a cache reset it equals the current mode and is accepted, as the next test shows.
    for (std::uint32_t mode : {0u, 8u}) {
        bool changed = true;
        EXPECT_EQ(Direct3D::SetRenderMode(record, mode, nullptr, &changed), E_FAIL);
        EXPECT_EQ(record.currentRenderMode, 3u);
    }
    EXPECT_TRUE(world.calls.empty());
}

TEST_F(RenderModes, CurrentModeWithANewTextureOnlyRebinds) {
    DeviceRecord& record = Record();
    FakeTexture a(world, 4, 4, PixelFormat::A8R8G8B8, false, false);
    FakeTexture b(world, 4, 4, PixelFormat::A8R8G8B8, false, false);
    ASSERT_EQ(Direct3D::SetRenderMode(record, 1, &a), S_OK);
    world.ClearCalls();
    bool changed = false;
    ASSERT_EQ(Direct3D::SetRenderMode(record, 1, &b, &changed), S_OK);
    EXPECT_TRUE(changed);
    EXPECT_EQ(world.calls, std::vector<std::string>{"SetTexture 0"});
    EXPECT_EQ(Device().texture, &b);
    // Mode 0 after a reset of the cache is "current" too: the texture alone is bound.
    Direct3D::ResetRenderMode(record);
    world.ClearCalls();
    ASSERT_EQ(Direct3D::SetRenderMode(record, 0, &a, &changed), S_OK);
    EXPECT_EQ(world.calls, std::vector<std::string>{"SetTexture 0"});
}

TEST_F(RenderModes, BlocksAreRecordedOnceAndAgainAfterAReset) {
    DeviceRecord& record = Record();
    for (std::uint32_t mode = 1; mode <= 7; ++mode)
        ASSERT_EQ(Direct3D::SetRenderMode(record, mode, nullptr), S_OK);
    // The second round starts with mode 7 current, so each set is a real change of mode and
    // applies its block: 7 created in the first round, 7 + 7 = 14 applied in all.
    for (std::uint32_t mode = 1; mode <= 7; ++mode)
        ASSERT_EQ(Direct3D::SetRenderMode(record, mode, nullptr), S_OK);
    EXPECT_EQ(world.Count("CreateStateBlock"), 7);
    EXPECT_EQ(world.Count("ApplyStateBlock"), 14);
    ASSERT_EQ(d3d.ResetDevice(record), S_OK);
    world.ClearCalls();
    // Mode 7 was current before the reset, so the apply counted below shows that the reset forgets
    // the current mode as well as the blocks; the block is recorded anew for this one mode.
    ASSERT_EQ(Direct3D::SetRenderMode(record, 7, nullptr), S_OK);
    EXPECT_EQ(world.Count("CreateStateBlock"), 1);
    EXPECT_EQ(world.Count("ApplyStateBlock"), 1);
}

TEST_F(RenderModes, FailedRecordingLeavesTheCacheAsItWas) {
    DeviceRecord& record = Record();
    ASSERT_EQ(Direct3D::SetRenderMode(record, 2, nullptr), S_OK);
    LogMarker log;
    world.Fail("CreateStateBlock", E_OUTOFMEMORY);
    EXPECT_EQ(Direct3D::SetRenderMode(record, 6, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(record.currentRenderMode, 2u);
    // Mode n keeps its block at index n - 1, so 5 is the slot of mode 6. It must stay empty after
    // the failure, so that the retry at the end records the block again.
    EXPECT_FALSE(record.stateBlocks[5]);
    EXPECT_EQ(log.Count("failed hr = -2147024882"), 1);
    EXPECT_EQ(Direct3D::SetRenderMode(record, 6, nullptr), S_OK);
}

TEST_F(RenderModes, ClearTextureForgetsTheTextureAndTheMode) {
    DeviceRecord& record = Record();
    FakeTexture texture(world, 4, 4, PixelFormat::A8R8G8B8, false, false);
    ASSERT_EQ(Direct3D::SetRenderMode(record, 5, &texture), S_OK);
    EXPECT_EQ(Direct3D::ClearTexture(record), S_OK);
    EXPECT_EQ(record.currentTexture, nullptr);
    // The mode is forgotten with the texture, so setting the same pair again applies the block and
    // binds the texture instead of being skipped.
    EXPECT_EQ(record.currentRenderMode, 0u);
    EXPECT_EQ(Device().texture, nullptr);
    world.ClearCalls();
    bool changed = false;
    ASSERT_EQ(Direct3D::SetRenderMode(record, 5, &texture, &changed), S_OK);
    EXPECT_EQ(world.Count("ApplyStateBlock"), 1);
    EXPECT_EQ(world.Count("SetTexture 0"), 1);
}

TEST_F(RenderModes, BuffersGrowAndAreReused) {
    DeviceRecord& record = Record();
    std::shared_ptr<DeviceBuffer> a, b, c;
    ASSERT_EQ(Direct3D::GetWideLineVertexBuffer(record, 480000, a), S_OK);
    ASSERT_EQ(Direct3D::GetWideLineVertexBuffer(record, 320000, b), S_OK);
    // 320000 bytes fit in the 480000 already there, so the smaller request gets the same buffer
    // back.
    EXPECT_EQ(a, b);
    EXPECT_EQ(world.Count("CreateVertexBuffer"), 1);
    // One byte beyond the capacity replaces the buffer, at exactly the size asked for. The test
    // still holds the old one through `a`, so the new buffer cannot appear at the same address and
    // the comparison is meaningful.
    ASSERT_EQ(Direct3D::GetWideLineVertexBuffer(record, 480001, c), S_OK);
    EXPECT_NE(c, a);
    EXPECT_EQ(c->Size(), 480001u);
    EXPECT_EQ(record.vertexCapacities[0], 480001u);
    // Each slot is its own buffer with its own layout; the index buffer is apart.
    std::shared_ptr<DeviceBuffer> mesh, index;
    ASSERT_EQ(Direct3D::GetMeshVertexBuffer(record, 720000, mesh), S_OK);
    EXPECT_EQ(world.Count("CreateVertexBuffer 720000 338"), 1);
    ASSERT_EQ(Direct3D::GetIndexBuffer(record, 100000, index), S_OK);
    EXPECT_EQ(world.Count("CreateIndexBuffer 100000"), 1);
}

TEST_F(RenderModes, FailedGrowthLeavesTheSlotEmpty) {
    DeviceRecord& record = Record();
    std::shared_ptr<DeviceBuffer> a, b;
    ASSERT_EQ(Direct3D::GetPointListVertexBuffer(record, 1000, a), S_OK);
    world.Fail("CreateVertexBuffer", E_OUTOFMEMORY);
    LogMarker log;
    EXPECT_EQ(Direct3D::GetPointListVertexBuffer(record, 2000, b), E_OUTOFMEMORY);
    EXPECT_FALSE(b);
    // After a failed creation the slot holds neither the old buffer nor a new one. The capacity
    // has to drop to 0 with it: 1000 would promise room that no buffer backs.
    EXPECT_FALSE(record.vertexBuffers[4]);
    EXPECT_EQ(record.vertexCapacities[4], 0u);
    EXPECT_EQ(log.Count("CreateVertexBuffer failed hr = -2147024882"), 1);
}

// The mode table's capability branches and the fields each mode leaves alone.
TEST(RenderModeRecords, ModeFourFollowsTheCaps) {
    struct Case {
        bool mipMaps, autoGen, mipLinear, greater;
        TextureFilter mip;
    };
    // Linear needs mipMaps, autoGenMipMaps and mipFilterLinear together; without the linear cap
    // the filter falls to Point, and with either of the first two missing to None, even though
    // mipFilterLinear is set in those rows.
    for (const Case& c : {Case{true, true, true, true, TextureFilter::Linear},
                          Case{true, true, false, true, TextureFilter::Point},
                          Case{true, false, true, false, TextureFilter::None},
                          Case{false, true, true, false, TextureFilter::None}}) {
        DeviceCaps caps;
        caps.mipMaps = c.mipMaps;
        caps.autoGenMipMaps = c.autoGen;
        caps.mipFilterLinear = c.mipLinear;
        caps.alphaCompareGreater = c.greater;
        const auto r = MakeRenderModeRecord(4, caps);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->mipFilter, c.mip);
        if (c.greater) {
            // With Greater and a reference of 0, pixels whose alpha is above 0 pass and fully
            // transparent ones are rejected.
            EXPECT_EQ(r->alphaTestEnable, true);
            EXPECT_EQ(r->alphaRef, 0u);
            EXPECT_EQ(r->alphaFunc, CompareFunc::Greater);
        } else {
            // No alpha-test state at all: what was set before stays.
            EXPECT_FALSE(r->alphaTestEnable);
            EXPECT_FALSE(r->alphaRef);
            EXPECT_FALSE(r->alphaFunc);
        }
        EXPECT_EQ(r->transforms, TransformSet::WorldOnly);
    }
}

TEST_F(RenderModes, ModeFourWithoutGreaterKeepsThePreviousAlphaTest) {
    // The cap is switched off ahead of Record(), so it is already false when the device record is
    // obtained.
    world.caps.alphaCompareGreater = false;
    DeviceRecord& record = Record();
    RenderStateRecord before;
    before.alphaTestEnable = true;
    before.alphaFunc = CompareFunc::Equal;
    // Applied straight to the device, past the mode cache, to stand for state left by earlier
    // drawing.
    Device().ApplyStates(before);
    ASSERT_EQ(Direct3D::SetRenderMode(record, 4, nullptr), S_OK);
    EXPECT_EQ(Device().state.alphaTestEnable, true);
    EXPECT_EQ(Device().state.alphaFunc, CompareFunc::Equal);
    // `before` does not set blending, so this value must come from mode 4 and shows that its
    // record was really applied.
    EXPECT_EQ(Device().state.alphaBlendEnable, true);
}

TEST(RenderModeRecords, TableRows) {
    const DeviceCaps caps;
    struct Row {
        std::uint32_t mode;
        TransformSet transforms;
        // An empty optional means the mode leaves that state as it was, which differs from setting
        // it to false.
        std::optional<bool> zEnable, zWrite;
        std::optional<CompareFunc> zFunc;
        VertexLayout layout;
        StageOp colorOp;
        bool blend;
    };
    // Mode 4 has no row, since its record depends on the caps and is checked above.
    const Row rows[] = {
        {1, TransformSet::Screen, true, false, CompareFunc::LessEqual, VertexLayout::PositionColorTex,
         StageOp::Modulate, true},
        {2, TransformSet::Screen, true, false, CompareFunc::Always, VertexLayout::PositionColor,
         StageOp::Disable, false},
        {3, TransformSet::Screen, true, false, CompareFunc::LessEqual, VertexLayout::PositionColorTex,
         StageOp::SelectArg1, true},
        {5, TransformSet::None, std::nullopt, std::nullopt, std::nullopt, VertexLayout::PositionColorTex,
         StageOp::Modulate, true},
        {6, TransformSet::None, true, true, CompareFunc::LessEqual, VertexLayout::PositionNormalColorTex,
         StageOp::SelectArg1, false},
        {7, TransformSet::None, true, true, CompareFunc::LessEqual, VertexLayout::PositionColor,
         StageOp::SelectArg1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        const auto r = MakeRenderModeRecord(row.mode, caps);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->transforms, row.transforms);
        // An empty optional equals only another empty one, so the mode 5 row demands that its
        // three depth fields are unset, not merely false.
        EXPECT_EQ(r->zEnable, row.zEnable);
        EXPECT_EQ(r->zWriteEnable, row.zWrite);
        EXPECT_EQ(r->zFunc, row.zFunc);
        EXPECT_EQ(r->vertexLayout, row.layout);
        EXPECT_EQ(r->colorOp, row.colorOp);
        EXPECT_EQ(r->alphaBlendEnable, row.blend);
        EXPECT_EQ(r->alphaTestEnable, false);
    }
    // The loop's ASSERT_TRUE ends the test if a record is missing, so these records can be
    // dereferenced directly.
    EXPECT_EQ(MakeRenderModeRecord(1, caps)->addressU, TextureAddress::Wrap);
    EXPECT_EQ(MakeRenderModeRecord(3, caps)->addressU, TextureAddress::Clamp);
    EXPECT_EQ(MakeRenderModeRecord(6, caps)->colorArg1, StageArg::Diffuse);
    EXPECT_EQ(MakeRenderModeRecord(7, caps)->pointSize, 1.0f);
    EXPECT_FALSE(MakeRenderModeRecord(0, caps));
    EXPECT_FALSE(MakeRenderModeRecord(8, caps));
}

} // namespace
} // namespace devicetest
