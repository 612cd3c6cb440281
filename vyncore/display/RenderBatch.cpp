#include "display/RenderBatch.h"

#include "core/Log.h"
#include "display/Direct3D.h"

namespace {
constexpr std::uint32_t kIndexBufferBytes = RenderBatch::kIndexCapacity * 2;
} // namespace

RenderBatch::RenderBatch(DeviceRecord& record) : m_record(&record) {}

RenderBatch::~RenderBatch() {
    if (m_ready)
        Flush();
}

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

void RenderBatch::ResetCounts() {
    m_indexCount = m_vertexCount = 0;
    m_vertexWrite = nullptr;
    m_indexWrite = nullptr;
    m_reservedVertices = m_reservedIndices = 0;
}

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
    if (vertexCount > m_vertexCapacity || indexCount > m_indexCapacity || vertexCount > 65535) {
        ::core::LogCharBuffer("Buffer passed to BeginAddToBatch too large");
        return E_FAIL;
    }
    if (m_vertexCount + vertexCount > m_vertexCapacity ||
        (m_indexBuffer &&
         (m_indexCount + indexCount > m_indexCapacity || m_vertexCount + vertexCount > 65535)))
        Flush();
    if (!m_vertexWrite) {
        HRESULT hr = Lock();
        if (FAILED(hr))
            return hr;
    }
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
        if (m_indexBuffer)
            m_indexBuffer->Unlock();
        m_indexWrite = nullptr;
        return FAILED(hr) ? hr : E_FAIL;
    }
    m_vertexWrite = static_cast<std::uint8_t*>(data);
    return S_OK;
}

HRESULT RenderBatch::Unlock() {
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

HRESULT RenderBatch::Flush() {
    if (!m_ready)
        return E_FAIL;
    if (m_vertexWrite)
        Unlock();
    if (m_indexBuffer) {
        if (m_indexCount != 0 && m_vertexCount != 0) {
            const std::uint32_t primitives =
                m_primitive == PrimitiveType::LineList ? m_indexCount / 2 : m_indexCount / 3;
            HRESULT hr = m_device->DrawIndexedPrimitive(m_primitive, 0, 0, m_vertexCount, 0, primitives);
            if (FAILED(hr))
                VYN_LOG("DrawIndexedPrimitive failed hr = " << hr);
        }
    } else if (m_vertexCount != 0) {
        const std::uint32_t primitives = m_primitive == PrimitiveType::TriangleList ? m_vertexCount / 3
                                         : m_primitive == PrimitiveType::LineList   ? m_vertexCount / 2
                                                                                    : m_vertexCount;
        HRESULT hr = m_device->DrawPrimitive(m_primitive, 0, primitives);
        if (FAILED(hr))
            VYN_LOG("DrawPrimitive failed hr = " << hr);
    }
    ResetCounts();
    return S_OK;
}

WideLineBatch::WideLineBatch(DeviceRecord& record) : RenderBatch(record) {
    Make(true, &Direct3D::GetWideLineVertexBuffer, VertexLayout::PositionColorTex,
         PrimitiveType::TriangleList);
}
LineListBatch::LineListBatch(DeviceRecord& record) : RenderBatch(record) {
    Make(true, &Direct3D::GetLineListVertexBuffer, VertexLayout::PositionColor, PrimitiveType::LineList);
}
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
