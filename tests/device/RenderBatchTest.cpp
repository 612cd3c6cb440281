// Render batches on the recording device: reservations, automatic draws, flushes and the unready batch.
#include "display/RenderBatch.h"
#include "DeviceFixture.h"

namespace devicetest {
namespace {

using Batches = DeviceFixture;

// Reserves and commits a piece of n vertices (and m indices) with its indices written from the base.
HRESULT AddPiece(RenderBatch& batch, std::uint32_t n, std::uint32_t m, std::uint16_t* base = nullptr) {
    std::uint8_t* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    std::uint16_t b = 0;
    // A piece without indices passes a null index pointer, and the loop below then leaves
    // `indices` untouched.
    HRESULT hr = batch.BeginAddToBatch(n, m, &vertices, m ? &indices : nullptr, &b);
    if (FAILED(hr))
        return hr;
    // The indices cycle through the piece's own vertices, b to b + n - 1; the divisor of at least
    // 1 keeps n = 0 from dividing by zero.
    for (std::uint32_t i = 0; i < m; ++i)
        indices[i] = std::uint16_t(b + i % std::max(n, 1u));
    if (base)
        *base = b;
    return batch.EndAddToBatch(n, m);
}

TEST_F(Batches, KindsAskForTheirBuffersAndSetThemOnce) {
    DeviceRecord& record = Record();
    world.ClearCalls();
    {
        MeshBatch mesh(record);
        EXPECT_TRUE(mesh.IsReady());
    }
    // 100000 bytes are 50000 two-byte indices, and 720000 bytes are 20000 vertices at the mesh
    // stride of 36; the refusal test exceeds these two limits by one.
    EXPECT_EQ(world.Count("CreateIndexBuffer 100000"), 1);
    EXPECT_EQ(world.Count("CreateVertexBuffer 720000 338"), 1);
    EXPECT_EQ(world.Count("SetIndices"), 1);
    EXPECT_EQ(world.Count("SetStreamSource 36"), 1);
    EXPECT_EQ(world.Count("SetVertexLayout 338"), 1);
    world.ClearCalls();
    {
        PointListBatch points(record);
        SpriteBatch sprites(record);
        WideLineBatch lines(record);
        LineListBatch thin(record);
    }
    EXPECT_EQ(world.Count("CreateVertexBuffer 320000 66"), 2);
    EXPECT_EQ(world.Count("CreateVertexBuffer 480000 322"), 2);
    EXPECT_EQ(world.Count("CreateIndexBuffer"), 0); // the shared one is big enough
    // Wide and thin lines draw with indices and bind the shared index buffer; points and sprites
    // do without it.
    EXPECT_EQ(world.Count("SetIndices"), 2);
}

TEST_F(Batches, ZeroVerticesSucceed) {
    DeviceRecord& record = Record();
    MeshBatch batch(record);
    std::uint8_t* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    ASSERT_EQ(batch.BeginAddToBatch(0, 0, &vertices, &indices), S_OK);
    EXPECT_NE(vertices, nullptr);
    EXPECT_NE(indices, nullptr);
    EXPECT_EQ(batch.EndAddToBatch(0, 0), S_OK);
}

TEST_F(Batches, OversizedPiecesAreRefusedAndTheBatchStaysUsable) {
    DeviceRecord& record = Record();
    WideLineBatch batch(record);
    ASSERT_EQ(AddPiece(batch, 4, 6), S_OK);
    // Each pair exceeds one limit by one and keeps the other count in range. A refusal must leave
    // the 4 pending vertices as they are.
    for (auto [n, m] : {std::pair{20001u, 0u}, std::pair{4u, 50001u}}) {
        LogMarker log;
        std::uint8_t* vertices = nullptr;
        std::uint16_t* indices = nullptr;
        EXPECT_EQ(batch.BeginAddToBatch(n, m, &vertices, &indices), E_FAIL);
        // The line carries no source prefix.
        EXPECT_EQ(log.Text(), "Buffer passed to BeginAddToBatch too large\n");
    }
    EXPECT_EQ(batch.VertexCount(), 4u);
    ASSERT_EQ(AddPiece(batch, 4, 6), S_OK);
    world.ClearCalls();
    batch.Flush();
    // Two pieces of 4 vertices and 6 indices make 8 vertices and 12 / 3 = 4 triangles in one draw.
    EXPECT_EQ(world.calls.back(), "DrawIndexedPrimitive 4 base 0 min 0 vertices 8 start 0 count 4");
}

TEST_F(Batches, AFullBufferDrawsAndTheNextPieceStartsAtZero) {
    DeviceRecord& record = Record();
    SpriteBatch batch(record);
    ASSERT_EQ(AddPiece(batch, 19999, 0), S_OK);
    world.ClearCalls();
    // Starts at 1 so that the 0 expected below must come from the reservation.
    std::uint16_t base = 1;
    ASSERT_EQ(AddPiece(batch, 2, 0, &base), S_OK);
    EXPECT_EQ(base, 0);
    // 19999 + 2 passes the limit of 20000, so the reservation draws first: 19999 / 3 gives 6666
    // whole triangles and leaves one vertex undrawn.
    EXPECT_EQ(world.Count("DrawPrimitive 4 start 0 count 6666"), 1);
    EXPECT_EQ(batch.VertexCount(), 2u);
}

TEST_F(Batches, IndexedBatchFlushesBeforeSixteenBitIndicesWouldOverflow) {
    DeviceRecord& record = Record();
    LineListBatch batch(record);
    std::uint16_t base = 0;
    ASSERT_EQ(AddPiece(batch, 10000, 2), S_OK);
    ASSERT_EQ(AddPiece(batch, 9000, 2, &base), S_OK);
    EXPECT_EQ(base, 10000);
    world.ClearCalls();
    // Both totals would pass their limits, 20001 vertices and 4 + 49999 = 50003 indices, so the
    // pending 4 / 2 = 2 lines are drawn and the base restarts at 0.
    ASSERT_EQ(AddPiece(batch, 1001, 49999, &base), S_OK);
    EXPECT_EQ(base, 0);
    EXPECT_EQ(world.Count("DrawIndexedPrimitive 2 base 0 min 0 vertices 19000 start 0 count 2"), 1);
}

TEST_F(Batches, EmptyFlushDrawsNothing) {
    DeviceRecord& record = Record();
    PointListBatch batch(record);
    world.ClearCalls();
    EXPECT_EQ(batch.Flush(), S_OK);
    EXPECT_EQ(world.Count("Draw"), 0);
}

TEST_F(Batches, IndexedBatchWithoutIndicesDropsItsVertices) {
    DeviceRecord& record = Record();
    MeshBatch batch(record);
    ASSERT_EQ(AddPiece(batch, 30, 0), S_OK);
    world.ClearCalls();
    // Without indices there is nothing an indexed draw could use, so the flush succeeds, draws
    // nothing and still empties the batch.
    EXPECT_EQ(batch.Flush(), S_OK);
    EXPECT_EQ(world.Count("Draw"), 0);
    EXPECT_EQ(batch.VertexCount(), 0u);
}

TEST_F(Batches, PointsAndLinesCountTheirPrimitives) {
    DeviceRecord& record = Record();
    {
        // The batch draws its pending points on destruction, so the scope must close before the
        // count is read.
        PointListBatch points(record);
        ASSERT_EQ(AddPiece(points, 7, 0), S_OK);
    }
    EXPECT_EQ(world.Count("DrawPrimitive 1 start 0 count 7"), 1);
}

TEST_F(Batches, CountsBeyondTheReservationAreRefused) {
    DeviceRecord& record = Record();
    WideLineBatch batch(record);
    std::uint8_t* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    ASSERT_EQ(batch.BeginAddToBatch(4, 6, &vertices, &indices), S_OK);
    LogMarker log;
    // Refused commits leave both the counts and the reservation intact, which is why the (3, 6)
    // commit below can still succeed.
    EXPECT_EQ(batch.EndAddToBatch(5, 6), E_FAIL);
    EXPECT_EQ(batch.EndAddToBatch(4, 7), E_FAIL);
    EXPECT_EQ(log.Count("EndAddToBatch counts exceed the reservation"), 2);
    EXPECT_EQ(batch.VertexCount(), 0u);
    EXPECT_EQ(batch.IndexCount(), 0u);
    // Fewer than reserved is fine, and a commit uses up its reservation.
    EXPECT_EQ(batch.EndAddToBatch(3, 6), S_OK);
    EXPECT_EQ(batch.EndAddToBatch(1, 0), E_FAIL);
    EXPECT_EQ(batch.VertexCount(), 3u);
}

TEST_F(Batches, FailedLockFailsThePieceOnly) {
    DeviceRecord& record = Record();
    MeshBatch batch(record);
    LogMarker log;
    world.Fail("LockBuffer", E_OUTOFMEMORY);
    std::uint8_t* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    EXPECT_EQ(batch.BeginAddToBatch(3, 3, &vertices, &indices), E_OUTOFMEMORY);
    // The armed failure hits the first lock, and the message names the index buffer, so that one
    // is locked before the vertex buffer. It strikes once: the next piece succeeds.
    EXPECT_EQ(log.Count("Lock on the index buffer failed hr = -2147024882"), 1);
    EXPECT_EQ(AddPiece(batch, 3, 3), S_OK);
}

TEST_F(Batches, UnreadyBatchFailsEverythingAndLeavesTheDeviceAlone) {
    DeviceRecord& record = Record();
    world.Fail("CreateVertexBuffer", E_OUTOFMEMORY);
    world.ClearCalls();
    {
        MeshBatch batch(record);
        EXPECT_FALSE(batch.IsReady());
        std::uint8_t* vertices = nullptr;
        EXPECT_EQ(batch.BeginAddToBatch(3, 3, &vertices), E_FAIL);
        EXPECT_EQ(batch.EndAddToBatch(0, 0), E_FAIL);
        EXPECT_EQ(batch.Lock(), E_FAIL);
        EXPECT_EQ(batch.Flush(), E_FAIL);
        // Clearing here leaves just the destructor's calls for the check below: an unready batch
        // must not flush or touch the device as it goes.
        world.ClearCalls();
    }
    EXPECT_TRUE(world.calls.empty());
}

TEST_F(Batches, FailedSetupCallLeavesTheBatchUnready) {
    DeviceRecord& record = Record();
    LogMarker log;
    world.Fail("SetStreamSource", E_FAIL);
    WideLineBatch batch(record);
    EXPECT_FALSE(batch.IsReady());
    // -2147467259 is E_FAIL (0x80004005) printed as a signed number.
    EXPECT_EQ(log.Count("SetStreamSource failed hr = -2147467259"), 1);
}

} // namespace
} // namespace devicetest
