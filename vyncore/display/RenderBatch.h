// Render batches: gather the vertices (and, for indexed kinds, 16-bit indices) of one primitive type and
// vertex layout straight into the device record's locked dynamic buffers and draw each filled buffer in one
// call. A caller reserves room with BeginAddToBatch, writes exactly there, and commits with EndAddToBatch;
// the batch draws by itself when the next reservation would not fit, and draws the rest at Flush or when
// it is destroyed. A batch draws with whatever states and texture the device holds at the draw.
#pragma once

#include "display/RenderDevice.h"

#include <memory>
#include <vector>

struct DeviceRecord;

// The buffers a batch drew while it captured, so that the same draws can be made again without building
// their vertices. Each is kept on the device it was drawn with, and in memory to be sent again to another.
struct BatchCapture {
    struct Buffer {
        std::vector<std::uint8_t> vertices;
        std::vector<std::uint16_t> indices;
        std::uint32_t vertexCount = 0;
        std::uint32_t indexCount = 0;
        std::shared_ptr<DeviceBuffer> deviceVertices, deviceIndices;
        // The batch's own vertex buffer when these were made: while it lives, the device is the same.
        std::weak_ptr<DeviceBuffer> madeBeside;
        bool sent = false; // the device buffers hold what is written here
    };
    std::vector<Buffer> buffers; // the first `used` hold the draws; the rest keep their memory for reuse
    std::size_t used = 0;
    bool failed = false; // a buffer could not be drawn, so the capture misses part of what was asked

    void Clear() {
        used = 0;
        failed = false;
    }
};

class RenderBatch {
public:
    static constexpr std::uint32_t kVertexCapacity = 20000;
    static constexpr std::uint32_t kIndexCapacity = 50000;

    virtual ~RenderBatch();
    RenderBatch(const RenderBatch&) = delete;
    RenderBatch& operator=(const RenderBatch&) = delete;

    bool IsReady() const { return m_ready; }

    // Reserves room for a piece; the indices written are baseVertex plus the vertex's number in the piece.
    HRESULT BeginAddToBatch(std::uint32_t vertexCount, std::uint32_t indexCount, std::uint8_t** vertices,
                            std::uint16_t** indices = nullptr, std::uint16_t* baseVertex = nullptr);
    // Commits what was written of the last reservation (at most what it reserved).
    HRESULT EndAddToBatch(std::uint32_t verticesWritten, std::uint32_t indicesWritten);
    HRESULT Lock();
    HRESULT Unlock();
    HRESULT Flush();

    // While a capture is set, the batch writes into the capture's memory and draws each buffer from device
    // buffers of its own; null ends the capture (after a Flush, so that nothing is left out).
    void SetCapture(BatchCapture* capture);
    // Draws the capture's buffers again, in order, after drawing what is pending (not while capturing).
    HRESULT Replay(BatchCapture& capture);
    // Draws what is pending, then the index ranges of buffers kept elsewhere (in this batch's layout and
    // primitive), then streams from the batch's own buffers again (not while capturing).
    HRESULT DrawRanges(const std::shared_ptr<DeviceBuffer>& vertices,
                       const std::shared_ptr<DeviceBuffer>& indices, const IndexedRange* ranges,
                       std::uint32_t count);

    std::uint32_t VertexCount() const { return m_vertexCount; }
    std::uint32_t IndexCount() const { return m_indexCount; }

protected:
    explicit RenderBatch(DeviceRecord& record);
    HRESULT Init(std::shared_ptr<DeviceBuffer> vertexBuffer, std::uint32_t vertexCapacity,
                 std::shared_ptr<DeviceBuffer> indexBuffer, std::uint32_t indexCapacity, std::uint32_t stride,
                 VertexLayout layout, PrimitiveType primitive);
    // Asks the record for the index buffer (indexed kinds) and the kind's vertex buffer, then Init.
    void Make(bool indexed,
              HRESULT (*getVertexBuffer)(DeviceRecord&, std::uint32_t, std::shared_ptr<DeviceBuffer>&),
              VertexLayout layout, PrimitiveType primitive);

private:
    void ResetCounts();
    // Draws the pending counts from the buffers the device streams from.
    HRESULT Draw();
    // Draws a captured buffer from its device buffers, making them first when they are not on this device.
    HRESULT DrawKept(BatchCapture::Buffer& buffer);

    DeviceRecord* m_record;
    RenderDevice* m_device = nullptr;
    std::shared_ptr<DeviceBuffer> m_vertexBuffer;
    std::shared_ptr<DeviceBuffer> m_indexBuffer;
    std::uint32_t m_vertexCapacity = 0;
    std::uint32_t m_indexCapacity = 0;
    std::uint32_t m_stride = 0;
    VertexLayout m_layout = VertexLayout::None;
    std::uint32_t m_indexCount = 0;
    std::uint32_t m_vertexCount = 0;
    std::uint8_t* m_vertexWrite = nullptr;
    std::uint16_t* m_indexWrite = nullptr;
    std::uint32_t m_reservedVertices = 0;
    std::uint32_t m_reservedIndices = 0;
    PrimitiveType m_primitive = PrimitiveType::TriangleList;
    bool m_ready = false;
    BatchCapture* m_capture = nullptr;
};

// Lines drawn as textured screen quads (layout 322, indexed triangles).
class WideLineBatch : public RenderBatch {
public:
    explicit WideLineBatch(DeviceRecord& record);
};
// One-pixel lines (layout 66, indexed lines).
class LineListBatch : public RenderBatch {
public:
    explicit LineListBatch(DeviceRecord& record);
};
// Textured screen rectangles (layout 322, triangles, no indices).
class SpriteBatch : public RenderBatch {
public:
    explicit SpriteBatch(DeviceRecord& record);
};
// Shaded face meshes (layout 338, indexed triangles).
class MeshBatch : public RenderBatch {
public:
    explicit MeshBatch(DeviceRecord& record);
};
// Single-pixel points (layout 66, no indices).
class PointListBatch : public RenderBatch {
public:
    explicit PointListBatch(DeviceRecord& record);
};
