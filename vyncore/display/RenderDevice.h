// The device layer's view of the graphics API: a render system (the adapters) and its devices, with
// buffers, textures, render targets and state records. The OpenGL implementation is in GlDevice; tests
// drive the renderer through a recording implementation with scripted results.
//
// Conventions: matrices are row-major arrays used with row vectors (p × M), depth in 0..1; render-target
// and texture rows run top to bottom; colours are 32-bit A8R8G8B8 values (B, G, R, A bytes in memory).
#pragma once

#include "com/HResult.h"
#include "display/RenderStates.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Results of the device layer beyond the common ones (our own values).
inline constexpr HRESULT D3DERR_DEVICELOST = MakeHResult(0x88760868u);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = MakeHResult(0x88760869u);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = MakeHResult(0x8876086Au);
inline constexpr HRESULT D3DERR_INVALIDCALL = MakeHResult(0x8876086Cu);

// Pixel formats the layer uses.
enum class PixelFormat : std::uint32_t { A8R8G8B8, X8R8G8B8, L8, D24S8 };
// Managed-pool objects survive a device reset; default-pool ones must be released before it.
enum class ResourcePool : std::uint32_t { Default, Managed, SystemMemory };
enum class PrimitiveType : std::uint32_t { PointList = 1, LineList = 2, TriangleList = 4 };
enum class TransformKind : std::uint32_t { World, View, Projection, Texture0, Texture1 };

// A directional light: the direction light travels in (world axes) and its diffuse colour (r, g, b, a in
// 0..1). Lit vertices get their colour times the sum over the enabled lights of diffuse × max(0, n · −d).
struct DirectionalLight {
    float direction[3] = {0, 0, 1};
    float diffuse[4] = {1, 1, 1, 1};
};
inline constexpr std::uint32_t kMaxLights = 2;

// A vertex or 16-bit index buffer in the default pool, written through discard locks.
class DeviceBuffer {
public:
    virtual ~DeviceBuffer() = default;
    virtual std::uint32_t Size() const = 0;
    // Locks the whole buffer for writing; its old contents are dropped.
    virtual HRESULT LockDiscard(void** data) = 0;
    virtual HRESULT Unlock() = 0;
    // Writes bytes at the offset and keeps the rest, for buffers kept across frames; draws sent before
    // still read what was there. Devices that cannot keep buffers so fail.
    virtual HRESULT Write(std::uint32_t /*offset*/, const void* /*data*/, std::uint32_t /*bytes*/) {
        return E_NOTIMPL;
    }
};

// Indices of the current index buffer, each numbered from a base vertex of the current stream; the
// vertices they use lie from base + lowest to base + highest.
struct IndexedRange {
    std::int32_t baseVertex = 0;
    std::uint32_t startIndex = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t lowest = 0, highest = 0;
};

// A 2D texture (one face) or a cube texture (six faces, +X, −X, +Y, −Y, +Z, −Z in the cube's own axes).
class DeviceTexture {
public:
    virtual ~DeviceTexture() = default;
    virtual bool IsCube() const = 0;
    virtual std::uint32_t Width() const = 0;
    virtual std::uint32_t Height() const = 0;
    virtual PixelFormat Format() const = 0;
    virtual HRESULT LockRect(std::uint32_t face, std::uint32_t level, std::int32_t* pitch, void** bits) = 0;
    virtual HRESULT UnlockRect(std::uint32_t face, std::uint32_t level) = 0;
    // Makes the levels below 0 from level 0 (textures made with automatic mip maps).
    virtual void GenerateMipSubLevels() = 0;
};

// A colour render target (a window size's back buffer) or a depth-stencil surface.
class DeviceSurface {
public:
    virtual ~DeviceSurface() = default;
    virtual std::uint32_t Width() const = 0;
    virtual std::uint32_t Height() const = 0;
    virtual PixelFormat Format() const = 0;
};

// A recorded state record, applied in one call.
class DeviceStateBlock {
public:
    virtual ~DeviceStateBlock() = default;
    virtual const RenderStateRecord& Record() const = 0;
};

// A window the device presents into: its native handle (an X11 window id; 0 for none).
struct PresentWindow {
    std::uintptr_t nativeWindow = 0;
};

// One device of one adapter.
class RenderDevice {
public:
    virtual ~RenderDevice() = default;

    virtual const DeviceCaps& Caps() const = 0;
    // S_OK, D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET.
    virtual HRESULT TestCooperativeLevel() = 0;
    // Recovers a lost device; every default-pool object must have been released before.
    virtual HRESULT Reset() = 0;
    virtual void EvictManagedResources() = 0;
    virtual std::uint64_t AvailableTextureMemory() = 0;

    // Render targets.
    virtual HRESULT CheckDepthStencilFormat() = 0;
    virtual HRESULT CheckDepthStencilMatch() = 0;
    virtual HRESULT CreateColorTarget(std::uint32_t width, std::uint32_t height,
                                      std::shared_ptr<DeviceSurface>& target) = 0;
    virtual HRESULT CreateDepthStencil(std::uint32_t width, std::uint32_t height,
                                       std::shared_ptr<DeviceSurface>& surface) = 0;
    virtual HRESULT SetRenderTarget(const std::shared_ptr<DeviceSurface>& target) = 0;
    virtual HRESULT SetDepthStencil(const std::shared_ptr<DeviceSurface>& surface) = 0;
    virtual std::shared_ptr<DeviceSurface> GetRenderTarget() = 0;
    // Copies a colour target into memory, top row first, 32-bit X8R8G8B8 pixels, rows pitch bytes apart.
    virtual HRESULT ReadRenderTarget(const std::shared_ptr<DeviceSurface>& target, std::uint8_t* pixels,
                                     std::int32_t pitch) = 0;
    // Starts drawing what was sent so far, without waiting for it.
    virtual HRESULT Submit() { return S_OK; }
    // The depth drawn so far into the current colour target's area, in 0..1, top row first, as many values
    // as the colour target has pixels. Devices that cannot read it back fail and leave out empty.
    virtual HRESULT ReadDepth(std::vector<float>& out) {
        out.clear();
        return E_NOTIMPL;
    }
    // The same depth as the buffer stores it, cheaper to read: 24 bits of depth (0..2^24 - 1 for 0..1)
    // above 8 of stencil in each value, bottom row first.
    virtual HRESULT ReadPackedDepth(std::vector<std::uint32_t>& out) {
        out.clear();
        return E_NOTIMPL;
    }
    // Shows a colour target in the window (nothing without one).
    virtual HRESULT Present(const std::shared_ptr<DeviceSurface>& target, const PresentWindow& window) = 0;
    // Clears the current target's colour (A8R8G8B8) and its depth and stencil.
    virtual HRESULT Clear(std::uint32_t color, float depth) = 0;
    // Clears the current target's colour only, keeping depth and stencil.
    virtual HRESULT ClearColor(std::uint32_t color) { return Clear(color, 1.0f); }

    // Buffers, textures and state records.
    virtual HRESULT CreateVertexBuffer(std::uint32_t bytes, VertexLayout layout,
                                       std::shared_ptr<DeviceBuffer>& buffer) = 0;
    virtual HRESULT CreateIndexBuffer(std::uint32_t bytes, std::shared_ptr<DeviceBuffer>& buffer) = 0;
    virtual HRESULT CreateTexture(std::uint32_t width, std::uint32_t height, bool autoMipMaps,
                                  PixelFormat format, std::shared_ptr<DeviceTexture>& texture) = 0;
    virtual HRESULT CheckCubeFormat(PixelFormat format) = 0;
    virtual HRESULT CreateCubeTexture(std::uint32_t edge, PixelFormat format,
                                      std::shared_ptr<DeviceTexture>& texture) = 0;
    virtual HRESULT CreateStateBlock(const RenderStateRecord& record,
                                     std::shared_ptr<DeviceStateBlock>& block) = 0;
    virtual HRESULT ApplyStateBlock(const DeviceStateBlock& block) = 0;
    // Applies the set fields of a record at once, outside any block.
    virtual HRESULT ApplyStates(const RenderStateRecord& record) = 0;

    // Drawing.
    // Stages 0 and 1.
    virtual HRESULT SetTexture(std::uint32_t stage, DeviceTexture* texture) = 0;
    virtual HRESULT SetLight(std::uint32_t index, const DirectionalLight& light) = 0;
    virtual HRESULT LightEnable(std::uint32_t index, bool enable) = 0;
    virtual HRESULT SetTransform(TransformKind kind, const Matrix4& matrix) = 0;
    virtual HRESULT SetIndices(const std::shared_ptr<DeviceBuffer>& buffer) = 0;
    virtual HRESULT SetStreamSource(const std::shared_ptr<DeviceBuffer>& buffer, std::uint32_t stride) = 0;
    virtual HRESULT SetVertexLayout(VertexLayout layout) = 0;
    virtual HRESULT DrawPrimitive(PrimitiveType type, std::uint32_t startVertex,
                                  std::uint32_t primitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                                         std::uint32_t vertexCount, std::uint32_t startIndex,
                                         std::uint32_t primitiveCount) = 0;
    // Draws the ranges in order with the same states, as one call where the device can.
    virtual HRESULT DrawIndexedRanges(PrimitiveType type, const IndexedRange* ranges, std::uint32_t count) {
        const std::uint32_t perPrimitive = type == PrimitiveType::LineList ? 2 : 3;
        HRESULT result = S_OK;
        for (std::uint32_t k = 0; k < count; ++k)
            if (const HRESULT hr = DrawIndexedPrimitive(
                    type, ranges[k].baseVertex, ranges[k].lowest, ranges[k].highest - ranges[k].lowest + 1,
                    ranges[k].startIndex, ranges[k].indexCount / perPrimitive);
                FAILED(hr))
                result = hr;
        return result;
    }
};

// The adapters and the devices on them.
class RenderSystem {
public:
    virtual ~RenderSystem() = default;
    virtual std::uint32_t GetAdapterCount() = 0;
    // True when the adapter drives the monitor (an opaque handle from the window layer).
    virtual bool AdapterShowsMonitor(std::uint32_t adapter, std::uintptr_t monitor) = 0;
    virtual HRESULT GetDeviceCaps(std::uint32_t adapter, DeviceCaps& caps) = 0;
    // softwareOnly asks for the plainest device (the second attempt).
    virtual HRESULT CreateDevice(std::uint32_t adapter, bool softwareOnly,
                                 std::unique_ptr<RenderDevice>& device) = 0;
};
