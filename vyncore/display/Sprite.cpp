/*
 * Queues textured quads in memory between Begin and End, and touches the device only in End. End
 * sets the render states and a pixel-to-clip projection, cuts the queue into runs of one texture
 * and hands each to DrawRun, which streams it through one reused vertex buffer. The queue keeps
 * bare texture pointers, so a texture passed to Draw must stay alive until End.
 */
#include "display/Sprite.h"

#include "core/Log.h"
#include "display/Direct3D.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::uint32_t kQuadsPerDraw = 2048;
} // namespace

Sprite::Sprite(DeviceRecord& record) : m_record(record) {}
Sprite::~Sprite() = default;

// The flags are only stored here and take effect in End. A second Begin before End fails and
// leaves the queue as it was.
HRESULT Sprite::Begin(std::uint32_t flags) {
    if (m_begun)
        return D3DERR_INVALIDCALL;
    m_flags = flags;
    m_begun = true;
    m_quads.clear();
    return S_OK;
}

// A 16-texel-wide source at left 0 of a 512-wide texture, drawn at x = 10, spans 9.5 to 25.5 with
// u from 0 to 0.03125.
HRESULT Sprite::Draw(DeviceTexture* texture, const SpriteRect& source, float x, float y,
                     std::uint32_t color) {
    if (!m_begun || !texture)
        return D3DERR_INVALIDCALL;
    const float tw = float(texture->Width()), th = float(texture->Height());
    const float w = float(source.right - source.left), h = float(source.bottom - source.top);
    // Texel corners half a pixel up and left of the pixel centres, so texels land on pixels.
    const float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x0 + w, y1 = y0 + h;
    const float u0 = float(source.left) / tw, v0 = float(source.top) / th;
    const float u1 = float(source.right) / tw, v1 = float(source.bottom) / th;
    const VertexPositionColorTex a{x0, y0, 0, color, u0, v0}, b{x1, y0, 0, color, u1, v0};
    const VertexPositionColorTex c{x0, y1, 0, color, u0, v1}, d{x1, y1, 0, color, u1, v1};
    m_quads.push_back({texture, {a, b, c, b, d, c}});
    return S_OK;
}

// Draws count quads from index first in batches the buffer can hold: 5000 quads go out as 2048,
// 2048 and 904. A failed lock ends the run, while a failed draw is logged and the next batch still
// goes out.
HRESULT Sprite::DrawRun(DeviceTexture* texture, std::size_t first, std::size_t count) {
    RenderDevice& device = *m_record.device;
    const std::uint32_t bytes = kQuadsPerDraw * 6 * sizeof(VertexPositionColorTex);
    if (!m_buffer) {
        HRESULT hr = device.CreateVertexBuffer(bytes, VertexLayout::PositionColorTex, m_buffer);
        if (FAILED(hr) || !m_buffer) {
            m_buffer.reset();
            VYN_LOG("CreateVertexBuffer failed hr = " << (FAILED(hr) ? hr : E_FAIL));
            return FAILED(hr) ? hr : E_FAIL;
        }
    }
    device.SetTexture(0, texture);
    device.SetStreamSource(m_buffer, sizeof(VertexPositionColorTex));
    device.SetVertexLayout(VertexLayout::PositionColorTex);
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min<std::size_t>(count - done, kQuadsPerDraw);
        void* data = nullptr;
        HRESULT hr = m_buffer->LockDiscard(&data);
        if (FAILED(hr) || !data) {
            VYN_LOG("Lock on the sprite buffer failed hr = " << (FAILED(hr) ? hr : E_FAIL));
            return FAILED(hr) ? hr : E_FAIL;
        }
        auto* out = static_cast<VertexPositionColorTex*>(data);
        for (std::size_t i = 0; i < n; ++i)
            std::memcpy(out + i * 6, m_quads[first + done + i].v, sizeof m_quads[0].v);
        m_buffer->Unlock();
        hr = device.DrawPrimitive(PrimitiveType::TriangleList, 0, std::uint32_t(n * 2));
        if (FAILED(hr))
            VYN_LOG("DrawPrimitive failed hr = " << hr);
        done += n;
    }
    return S_OK;
}

HRESULT Sprite::End() {
    if (!m_begun)
        return D3DERR_INVALIDCALL;
    // Cleared before anything can fail, so a new Begin works whatever the drawing returns.
    m_begun = false;
    if (m_quads.empty())
        return S_OK;
    RenderDevice& device = *m_record.device;
    if (!(m_flags & D3DXSPRITE_DONOTMODIFY_RENDERSTATE)) {
        device.ApplyStates(*MakeRenderModeRecord(5, m_record.caps));
        m_record.currentRenderMode = 0;
    }
    // The sort is stable, so quads of one texture keep their drawing order among themselves.
    // Textures A, B, A make three runs unsorted and two sorted.
    if (m_flags & D3DXSPRITE_SORT_TEXTURE)
        std::stable_sort(m_quads.begin(), m_quads.end(),
                         [](const Quad& a, const Quad& b) { return a.texture < b.texture; });
    // Pixels to clip space, as row vectors: x' = 2x / w − 1, y' = 1 − 2y / h.
    auto target = device.GetRenderTarget();
    const float w = target ? float(target->Width()) : 1.0f, h = target ? float(target->Height()) : 1.0f;
    device.SetTransform(TransformKind::World, IdentityMatrix4());
    device.SetTransform(TransformKind::View, IdentityMatrix4());
    // On an 800 × 600 target, pixel (0, 0) maps to (−1, 1) and pixel (800, 600) to (1, −1).
    device.SetTransform(TransformKind::Projection,
                        {2 / w, 0, 0, 0, 0, -2 / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1});
    HRESULT result = S_OK;
    for (std::size_t first = 0; first < m_quads.size();) {
        std::size_t last = first;
        while (last < m_quads.size() && m_quads[last].texture == m_quads[first].texture)
            ++last;
        HRESULT hr = DrawRun(m_quads[first].texture, first, last - first);
        if (FAILED(hr))
            result = hr;
        first = last;
    }
    m_quads.clear();
    // The render-mode cache keeps its texture bound.
    device.SetTexture(0, m_record.currentTexture);
    return result;
}

// The next DrawRun creates the buffer again; queued quads are kept.
void Sprite::OnLostDevice() {
    m_buffer.reset();
}
