/*
 * Gathers small pieces of geometry into large buffers so that many pieces share one draw call.
 * Begin locks a buffer when none is open, the caller writes at the returned pointers, End moves
 * them on, and Flush unlocks, draws and resets the counts. With a capture set, the same path
 * writes into the capture's memory instead, and DrawKept sends that to device buffers which Replay
 * can draw again later. The device's stream and index bindings are shared state: Init binds the
 * batch's own buffers, and whatever binds others puts these back afterwards.
 */
#include "display/RenderBatch.h"

#include <algorithm>
#include <cstring>

#include "core/Log.h"
#include "display/Direct3D.h"

namespace {
// Two bytes for each 16-bit index: 50,000 indices take 100,000 bytes.
constexpr std::uint32_t kIndexBufferBytes = RenderBatch::kIndexCapacity * 2;
} // namespace

RenderBatch::RenderBatch(DeviceRecord& record) : m_record(&record) {}

// Destruction can draw, so the device states must still suit the pending pieces, and a capture
// that is still set must still exist.
RenderBatch::~RenderBatch() {
    if (m_ready)
        Flush();
}

// When a buffer cannot be had, Init is not reached and the batch stays not ready. The constructor
// reports nothing; IsReady tells, and BeginAddToBatch then returns E_FAIL.
void RenderBatch::Make(bool indexed,
                       HRESULT (*getVertexBuffer)(DeviceRecord&, std::uint32_t,
                                                  std::shared_ptr<DeviceBuffer>&),
                       VertexLayout layout, PrimitiveType primitive) {
    std::shared_ptr<DeviceBuffer> indexBuffer;
    if (indexed && FAILED(Direct3D::GetIndexBuffer(*m_record, kIndexBufferBytes, indexBuffer)))
        return;
    const std::uint32_t stride = VertexStride(layout);
    std::shared_ptr<DeviceBuffer> vertexBuffer;
    if (FAILED(getVertexBuffer(*m_record, kVertexCapacity * stride, vertexBuffer)))
        return;
    Init(std::move(vertexBuffer), kVertexCapacity, std::move(indexBuffer), indexed ? kIndexCapacity : 0,
         stride, layout, primitive);
}

// A null m_vertexWrite is the sign that no buffer is open, so after this the next BeginAddToBatch
// locks afresh and writes from the start.
void RenderBatch::ResetCounts() {
    m_indexCount = m_vertexCount = 0;
    m_vertexWrite = nullptr;
    m_indexWrite = nullptr;
    m_reservedVertices = m_reservedIndices = 0;
}

// The batch becomes ready only after every binding has succeeded. Draw binds nothing itself, so it
// relies on the bindings made here still being in force when it runs.
HRESULT RenderBatch::Init(std::shared_ptr<DeviceBuffer> vertexBuffer, std::uint32_t vertexCapacity,
                          std::shared_ptr<DeviceBuffer> indexBuffer, std::uint32_t indexCapacity,
                          std::uint32_t stride, VertexLayout layout, PrimitiveType primitive) {
    m_device = m_record->device.get();
    m_vertexBuffer = std::move(vertexBuffer);
    m_indexBuffer = std::move(indexBuffer);
    m_vertexCapacity = vertexCapacity;
    m_indexCapacity = indexCapacity;
    m_stride = stride;
    m_layout = layout;
    m_primitive = primitive;
    ResetCounts();
    if (!m_device)
        return E_FAIL;
    if (m_indexBuffer) {
        HRESULT hr = m_device->SetIndices(m_indexBuffer);
        if (FAILED(hr)) {
            VYN_LOG("SetIndices failed hr = " << hr);
            return hr;
        }
    }
    HRESULT hr = m_device->SetStreamSource(m_vertexBuffer, stride);
    if (FAILED(hr)) {
        VYN_LOG("SetStreamSource failed hr = " << hr);
        return hr;
    }
    hr = m_device->SetVertexLayout(layout);
    if (FAILED(hr)) {
        VYN_LOG("SetFVF failed hr = " << hr);
        return hr;
    }
    ResetCounts();
    m_ready = true;
    return S_OK;
}

HRESULT RenderBatch::BeginAddToBatch(std::uint32_t vertexCount, std::uint32_t indexCount,
                                     std::uint8_t** vertices, std::uint16_t** indices,
                                     std::uint16_t* baseVertex) {
    if (!m_ready)
        return E_FAIL;
    // Flushing could never make room for a piece larger than a whole buffer, so it is refused
    // before anything pending is drawn. The caller has to split it.
    if (vertexCount > m_vertexCapacity || indexCount > m_indexCapacity || vertexCount > 65535) {
        ::core::LogCharBuffer("Buffer passed to BeginAddToBatch too large");
        return E_FAIL;
    }
    // With 19,990 vertices pending and room for 20,000, a piece of 20 would end at 20,010, so the
    // pending ones are drawn first and the piece starts at base vertex 0. Indexed batches also
    // flush when their indices would not fit, or when vertex numbers would outgrow 16 bits.
    if (m_vertexCount + vertexCount > m_vertexCapacity ||
        (m_indexBuffer &&
         (m_indexCount + indexCount > m_indexCapacity || m_vertexCount + vertexCount > 65535)))
        Flush();
    if (!m_vertexWrite) {
        HRESULT hr = Lock();
        if (FAILED(hr))
            return hr;
    }
    // The counts are not advanced yet: a second Begin without an End hands out the same room
    // again.
    m_reservedVertices = vertexCount;
    m_reservedIndices = indexCount;
    *vertices = m_vertexWrite;
    if (indices)
        *indices = m_indexWrite;
    if (baseVertex)
        *baseVertex = static_cast<std::uint16_t>(m_vertexCount);
    return S_OK;
}

HRESULT RenderBatch::EndAddToBatch(std::uint32_t verticesWritten, std::uint32_t indicesWritten) {
    if (!m_ready)
        return E_FAIL;
    // Counts past the reservation would run the next writer beyond the locked buffers.
    if (verticesWritten > m_reservedVertices || indicesWritten > m_reservedIndices) {
        VYN_LOG("EndAddToBatch counts exceed the reservation: "
                << verticesWritten << " vertices of " << m_reservedVertices << ", " << indicesWritten
                << " indices of " << m_reservedIndices);
        return E_FAIL;
    }
    // The write pointers move by what was written, not by what was reserved, so unused room goes
    // to the next piece. With a stride of 24, four vertices move the byte pointer by 96.
    m_vertexCount += verticesWritten;
    m_vertexWrite += std::size_t(verticesWritten) * m_stride;
    m_indexCount += indicesWritten;
    if (m_indexWrite)
        m_indexWrite += indicesWritten;
    m_reservedVertices = m_reservedIndices = 0;
    return S_OK;
}

HRESULT RenderBatch::Lock() {
    if (!m_ready)
        return E_FAIL;
    // Each lock during a capture takes the next buffer, reusing the memory of an earlier capture
    // where there is some. The resize never shrinks it and gives a full batch's capacity, so the
    // limits checked in BeginAddToBatch hold here too.
    if (m_capture) {
        if (m_capture->used == m_capture->buffers.size())
            m_capture->buffers.emplace_back();
        BatchCapture::Buffer& buffer = m_capture->buffers[m_capture->used++];
        buffer.vertices.resize(
            std::max<std::size_t>(buffer.vertices.size(), std::size_t(m_vertexCapacity) * m_stride));
        if (m_indexBuffer)
            buffer.indices.resize(std::max<std::size_t>(buffer.indices.size(), m_indexCapacity));
        buffer.vertexCount = buffer.indexCount = 0;
        // The memory is about to be rewritten, so device buffers left from an earlier capture no
        // longer match it and must be filled again.
        buffer.sent = false;
        m_vertexWrite = buffer.vertices.data();
        m_indexWrite = m_indexBuffer ? buffer.indices.data() : nullptr;
        return S_OK;
    }
    if (m_indexBuffer) {
        void* data = nullptr;
        HRESULT hr = m_indexBuffer->LockDiscard(&data);
        if (FAILED(hr) || !data) {
            VYN_LOG("Lock on the index buffer failed hr = " << hr);
            m_indexWrite = nullptr;
            return FAILED(hr) ? hr : E_FAIL;
        }
        m_indexWrite = static_cast<std::uint16_t*>(data);
    }
    void* data = nullptr;
    HRESULT hr = m_vertexBuffer->LockDiscard(&data);
    if (FAILED(hr) || !data) {
        VYN_LOG("Lock on the vertex buffer failed hr = " << hr);
        m_vertexWrite = nullptr;
        // The index buffer was locked first, so it is released here; otherwise it would stay
        // locked with no batch writing to it.
        if (m_indexBuffer)
            m_indexBuffer->Unlock();
        m_indexWrite = nullptr;
        return FAILED(hr) ? hr : E_FAIL;
    }
    m_vertexWrite = static_cast<std::uint8_t*>(data);
    return S_OK;
}

HRESULT RenderBatch::Unlock() {
    if (m_capture && m_vertexWrite) {
        // The buffer written is the capture's last; it reaches the device when drawn.
        BatchCapture::Buffer& buffer = m_capture->buffers[m_capture->used - 1];
        buffer.vertexCount = m_vertexCount;
        buffer.indexCount = m_indexCount;
        m_vertexWrite = nullptr;
        m_indexWrite = nullptr;
        return S_OK;
    }
    HRESULT hr = m_vertexBuffer ? m_vertexBuffer->Unlock() : S_OK;
    if (FAILED(hr))
        VYN_LOG("Unlock of vertex buffer failed hr = " << hr);
    if (m_indexBuffer) {
        hr = m_indexBuffer->Unlock();
        if (FAILED(hr))
            VYN_LOG("Unlock of index buffer failed hr = " << hr);
    }
    m_vertexWrite = nullptr;
    m_indexWrite = nullptr;
    return S_OK;
}

namespace {

// Only the first bytes of the buffer are written; a larger reused buffer may hold more, but the
// draw counts do not reach past them.
HRESULT Fill(DeviceBuffer& buffer, const void* data, std::size_t bytes) {
    void* target = nullptr;
    HRESULT hr = buffer.LockDiscard(&target);
    if (FAILED(hr) || !target) {
        VYN_LOG("Lock on a kept buffer failed hr = " << hr);
        return FAILED(hr) ? hr : E_FAIL;
    }
    std::memcpy(target, data, bytes);
    return buffer.Unlock();
}

} // namespace

// Sizes come from this batch's stride, so the buffer must have been captured by a batch of the
// same layout and primitive. If the device copy is still good, nothing is uploaded.
HRESULT RenderBatch::DrawKept(BatchCapture::Buffer& buffer) {
    if (buffer.vertexCount == 0)
        return S_OK;
    const std::size_t vertexBytes = std::size_t(buffer.vertexCount) * m_stride;
    const std::size_t indexBytes = std::size_t(buffer.indexCount) * sizeof(std::uint16_t);
    // Comparing the live pointer, not just a stored address, also rules out a new buffer that
    // happens to sit where a destroyed one was.
    const bool sameDevice = buffer.deviceVertices && buffer.madeBeside.lock() == m_vertexBuffer;
    if (!sameDevice || !buffer.sent) {
        buffer.sent = false;
        // Buffers of this device that are large enough are filled again, others made.
        auto fits = [&](const std::shared_ptr<DeviceBuffer>& b, std::size_t bytes) {
            return sameDevice && b && b->Size() >= bytes;
        };
        HRESULT hr = S_OK;
        if (!fits(buffer.deviceVertices, vertexBytes)) {
            buffer.deviceVertices.reset();
            hr = m_device->CreateVertexBuffer(std::uint32_t(vertexBytes), m_layout, buffer.deviceVertices);
        }
        if (SUCCEEDED(hr) && m_indexBuffer && !fits(buffer.deviceIndices, indexBytes)) {
            buffer.deviceIndices.reset();
            // At least one index's worth of bytes is asked for, so a buffer with vertices but no
            // indices does not request a size of zero.
            hr = m_device->CreateIndexBuffer(std::uint32_t(std::max<std::size_t>(indexBytes, 2)),
                                             buffer.deviceIndices);
        }
        if (SUCCEEDED(hr) && (!buffer.deviceVertices || (m_indexBuffer && !buffer.deviceIndices)))
            hr = E_FAIL;
        if (SUCCEEDED(hr))
            hr = Fill(*buffer.deviceVertices, buffer.vertices.data(), vertexBytes);
        if (SUCCEEDED(hr) && m_indexBuffer)
            hr = Fill(*buffer.deviceIndices, buffer.indices.data(), indexBytes);
        if (FAILED(hr))
            return hr;
        // Recorded only after both uploads succeed. After a failure sent stays false, so the next
        // draw tries again.
        buffer.madeBeside = m_vertexBuffer;
        buffer.sent = true;
    }
    m_device->SetStreamSource(buffer.deviceVertices, m_stride);
    if (m_indexBuffer)
        m_device->SetIndices(buffer.deviceIndices);
    // Draw works from the member counts, so the captured ones are lent to it. Any pending counts
    // are overwritten, which is why callers flush first.
    m_vertexCount = buffer.vertexCount;
    m_indexCount = buffer.indexCount;
    const HRESULT hr = Draw();
    ResetCounts();
    // Later pieces are written to the batch's own buffers, so the device must stream from them
    // again even when the draw failed.
    m_device->SetStreamSource(m_vertexBuffer, m_stride);
    if (m_indexBuffer)
        m_device->SetIndices(m_indexBuffer);
    return hr;
}

// The count is turned into primitives by type: 36 indices make 18 lines or 12 triangles, and
// without indices each point is one vertex. An empty batch makes no device call and succeeds.
HRESULT RenderBatch::Draw() {
    if (m_indexBuffer) {
        if (m_indexCount != 0 && m_vertexCount != 0) {
            const std::uint32_t primitives =
                m_primitive == PrimitiveType::LineList ? m_indexCount / 2 : m_indexCount / 3;
            HRESULT hr = m_device->DrawIndexedPrimitive(m_primitive, 0, 0, m_vertexCount, 0, primitives);
            if (FAILED(hr))
                VYN_LOG("DrawIndexedPrimitive failed hr = " << hr);
            return hr;
        }
    } else if (m_vertexCount != 0) {
        const std::uint32_t primitives = m_primitive == PrimitiveType::TriangleList ? m_vertexCount / 3
                                         : m_primitive == PrimitiveType::LineList   ? m_vertexCount / 2
                                                                                    : m_vertexCount;
        HRESULT hr = m_device->DrawPrimitive(m_primitive, 0, primitives);
        if (FAILED(hr))
            VYN_LOG("DrawPrimitive failed hr = " << hr);
        return hr;
    }
    return S_OK;
}

// Draw failures are logged but not returned: a ready batch gives S_OK and starts over empty. While
// capturing, a failure is also remembered in the capture's failed flag.
HRESULT RenderBatch::Flush() {
    if (!m_ready)
        return E_FAIL;
    if (m_capture && m_vertexWrite) {
        Unlock();
        // A buffer that could not be drawn leaves the capture short.
        if (FAILED(DrawKept(m_capture->buffers[m_capture->used - 1])))
            m_capture->failed = true;
        ResetCounts();
        return S_OK;
    }
    if (m_vertexWrite)
        Unlock();
    Draw();
    ResetCounts();
    return S_OK;
}

// The flush comes before the switch so that pending vertices go where they were written: to the
// old capture or to the batch's own buffers. The capture is held by plain pointer and must outlive
// its use here.
void RenderBatch::SetCapture(BatchCapture* capture) {
    if (m_ready)
        Flush();
    m_capture = capture;
    if (m_capture) {
        m_capture->Clear();
        // A batch without its buffers draws nothing, so it captures nothing worth drawing again.
        m_capture->failed = !m_ready;
    }
}

HRESULT RenderBatch::Replay(BatchCapture& capture) {
    if (!m_ready || m_capture)
        return E_FAIL;
    Flush();
    HRESULT result = S_OK;
    // A buffer that fails does not stop the ones after it; the last failure is what is returned.
    for (std::size_t k = 0; k < capture.used; ++k)
        if (const HRESULT hr = DrawKept(capture.buffers[k]); FAILED(hr))
            result = hr;
    return result;
}

HRESULT RenderBatch::DrawRanges(const std::shared_ptr<DeviceBuffer>& vertices,
                                const std::shared_ptr<DeviceBuffer>& indices, const IndexedRange* ranges,
                                std::uint32_t count) {
    if (!m_ready || m_capture || !m_indexBuffer || !vertices || !indices)
        return E_FAIL;
    // Pending pieces were added earlier, so they are drawn first to keep the drawing order, and
    // while the batch's own buffers are still bound.
    Flush();
    if (count == 0)
        return S_OK;
    m_device->SetStreamSource(vertices, m_stride);
    m_device->SetIndices(indices);
    const HRESULT hr = m_device->DrawIndexedRanges(m_primitive, ranges, count);
    if (FAILED(hr))
        VYN_LOG("DrawIndexedRanges failed hr = " << hr);
    m_device->SetStreamSource(m_vertexBuffer, m_stride);
    m_device->SetIndices(m_indexBuffer);
    return hr;
}

WideLineBatch::WideLineBatch(DeviceRecord& record) : RenderBatch(record) {
    Make(true, &Direct3D::GetWideLineVertexBuffer, VertexLayout::PositionColorTex,
         PrimitiveType::TriangleList);
}
LineListBatch::LineListBatch(DeviceRecord& record) : RenderBatch(record) {
    Make(true, &Direct3D::GetLineListVertexBuffer, VertexLayout::PositionColor, PrimitiveType::LineList);
}
// Without indices, a rectangle of two triangles takes six vertices, so one buffer holds 3,333 of
// them (19,998 vertices).
SpriteBatch::SpriteBatch(DeviceRecord& record) : RenderBatch(record) {
    Make(false, &Direct3D::GetSpriteVertexBuffer, VertexLayout::PositionColorTex,
         PrimitiveType::TriangleList);
}
MeshBatch::MeshBatch(DeviceRecord& record) : RenderBatch(record) {
    Make(true, &Direct3D::GetMeshVertexBuffer, VertexLayout::PositionNormalColorTex,
         PrimitiveType::TriangleList);
}
PointListBatch::PointListBatch(DeviceRecord& record) : RenderBatch(record) {
    Make(false, &Direct3D::GetPointListVertexBuffer, VertexLayout::PositionColor, PrimitiveType::PointList);
}
