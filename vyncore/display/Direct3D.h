// The renderer: one object for the process that owns the render system and one device record per adapter
// on which viewports are drawn. Every window is drawn into a colour target of its client size (shared by
// the windows of that size), the device's own 32×32 target stands in when none is selected, and the record
// holds every other resource of the device layer: render-mode state blocks, dynamic buffers, line-style
// textures, lighting cubes, image textures, the sprite, the text renderer and the read-back surface.
//
// On this platform the render system is OpenGL 3.3 core through EGL (GlDevice); tests hand the renderer a
// recording system of their own.
#pragma once

#include "display/RenderDevice.h"
#include "geometry/BasePoint3D.h"
#include "platform/Text.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class MeshBufferCache;
class Sprite;
class TextRenderer;

struct SwapChainEntry {
    std::shared_ptr<DeviceSurface> swapChain;    // the colour target of this size
    std::shared_ptr<DeviceSurface> depthStencil; // D24S8, same size
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool current = false;
};

// Which texture rows a line quad maps across it and how its dash pattern advances along it.
struct LineStyleRecord {
    float vTop = 0;
    float vBottom = 0;
    float uPerPixel = 0;
    bool dashed = false;
    bool operator==(const LineStyleRecord&) const = default;
};

struct LargeLineTexture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<LineStyleRecord, 4> records{};
    std::shared_ptr<DeviceTexture> texture;
};

struct SmallLineTextureBlock {
    std::uint32_t width = 16;
    std::uint32_t height = 256;
    std::array<LineStyleRecord, 16> records{}; // (width − 1) × 4 + style, widths 1 to 4
    std::shared_ptr<DeviceTexture> texture;
    std::map<std::int32_t, LargeLineTexture> large; // widths above 4
};

// How much of a texture an image covers: the allocated size and the image's size from texel (0, 0).
struct TextureSizeRecord {
    std::uint32_t allocatedWidth = 0;
    std::uint32_t allocatedHeight = 0;
    std::uint32_t imageWidth = 0;
    std::uint32_t imageHeight = 0;
    bool operator==(const TextureSizeRecord&) const = default;
};

// A 32-bit image in memory: B, G, R, A bytes per pixel, rows top first, stride bytes apart. Premultiplied
// pixels (as cairo keeps them) are turned to straight alpha when uploaded.
struct TextureBitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
    bool premultiplied = false;

    bool IsEmpty() const {
        return width == 0 || height == 0 || pixels.size() < std::size_t(width) * height * 4;
    }
    std::uint32_t* Row(std::uint32_t y) {
        return reinterpret_cast<std::uint32_t*>(pixels.data()) + y * width;
    }
    const std::uint32_t* Row(std::uint32_t y) const {
        return reinterpret_cast<const std::uint32_t*>(pixels.data()) + y * width;
    }
};

// The system-memory copy of a render target.
struct ReadBackSurface {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels; // X8R8G8B8, top row first
    std::int32_t Pitch() const { return std::int32_t(width * 4); }
};

inline constexpr std::size_t kVertexBufferSlots = 5;
enum class VertexBufferSlot : std::uint32_t { WideLine, LineList, Sprite, Mesh, PointList };

struct DeviceRecord {
    DeviceRecord();
    ~DeviceRecord();
    DeviceRecord(const DeviceRecord&) = delete;
    DeviceRecord& operator=(const DeviceRecord&) = delete;

    std::uint32_t adapter = 0;
    std::unique_ptr<RenderDevice> device; // declared first: released last
    DeviceCaps caps;
    std::uint32_t currentRenderMode = 0;
    DeviceTexture* currentTexture = nullptr; // compared by identity only
    std::array<std::shared_ptr<DeviceStateBlock>, kRenderModeCount> stateBlocks;
    std::shared_ptr<DeviceSurface> defaultRenderTarget;
    std::vector<SwapChainEntry> swapChains;
    SmallLineTextureBlock lineTextures;
    std::map<platform::WString, std::shared_ptr<DeviceTexture>> textureCache;
    std::shared_ptr<DeviceBuffer> indexBuffer;
    std::uint32_t indexCapacity = 0;
    std::array<std::shared_ptr<DeviceBuffer>, kVertexBufferSlots> vertexBuffers;
    std::array<std::uint32_t, kVertexBufferSlots> vertexCapacities{};
    std::unique_ptr<Sprite> sprite;
    std::unique_ptr<TextRenderer> textRenderer;
    std::unique_ptr<ReadBackSurface> lockableSurface;
    std::shared_ptr<DeviceTexture> highlightLineTexture;
    LineStyleRecord highlightLineRecord;
    std::shared_ptr<DeviceTexture> diffuseLightingCube;
    std::shared_ptr<DeviceTexture> specularLightingCube;
    std::unique_ptr<MeshBufferCache> meshBuffers; // the shaded meshes kept on the device
};

// A window as the device layer sees it: the monitor it is on, its client size and where to present.
struct RenderWindow {
    std::uintptr_t monitor = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    PresentWindow present;
};

class Direct3D {
public:
    Direct3D();
    ~Direct3D();
    Direct3D(const Direct3D&) = delete;
    Direct3D& operator=(const Direct3D&) = delete;

    // Makes the OpenGL render system (an OpenGL 3.3 core context on a surfaceless EGL display). Each failure
    // is logged; false leaves the renderer without a system.
    bool Create();
    // Takes the given render system in place of the OpenGL one.
    bool CreateWith(std::unique_ptr<RenderSystem> system);
    bool IsCreated() const { return m_system != nullptr; }
    RenderSystem* GetSystem() { return m_system.get(); }

    // The two "Incompatible hardware" boxes go through this hook (the message box by default). Each is
    // shown once per renderer; the failure is logged every time.
    using MessageBoxHook = std::function<void(platform::WStringView text, platform::WStringView caption)>;
    void SetMessageBoxHook(MessageBoxHook hook) { m_messageBox = std::move(hook); }

    // ---- Devices and swap chains
    std::uint32_t GetAdapterForMonitor(std::uintptr_t monitor);
    HRESULT CreateDevice(std::uint32_t adapter);
    // The main entry of every paint. The record pointer stays valid until the record is pruned.
    HRESULT GetDevice(std::uint32_t adapter, std::int32_t width, std::int32_t height, DeviceRecord*& record,
                      RenderDevice*& device, std::shared_ptr<DeviceSurface>& swapChain);
    HRESULT GetDeviceForWindow(const RenderWindow& window, DeviceRecord*& record, RenderDevice*& device,
                               std::shared_ptr<DeviceSurface>& swapChain);
    HRESULT CreateSwapChain(DeviceRecord& record, std::int32_t width, std::int32_t height);
    HRESULT SelectSwapChain(DeviceRecord& record, SwapChainEntry& entry);
    HRESULT ResetDevice(DeviceRecord& record);
    void ReleaseDefaultPoolResources(DeviceRecord& record);
    // Drops the devices and swap chains that none of the windows needs.
    void PruneDevices(const std::vector<RenderWindow>& windows);
    const std::vector<std::unique_ptr<DeviceRecord>>& Records() const { return m_records; }

    // ---- Render modes and dynamic buffers
    static HRESULT SetRenderMode(DeviceRecord& record, std::uint32_t mode, DeviceTexture* texture,
                                 bool* changed = nullptr);
    static void ResetRenderMode(DeviceRecord& record);
    static HRESULT ClearTexture(DeviceRecord& record);
    static void SetScreenTransforms(RenderDevice& device);
    // The device's kept shaded meshes, made on first use; null when the device cannot keep buffers.
    static MeshBufferCache* GetMeshBufferCache(DeviceRecord& record);
    static HRESULT GetIndexBuffer(DeviceRecord& record, std::uint32_t bytes,
                                  std::shared_ptr<DeviceBuffer>& buffer);
    static HRESULT GetVertexBuffer(DeviceRecord& record, VertexBufferSlot slot, std::uint32_t bytes,
                                   std::shared_ptr<DeviceBuffer>& buffer);
    static HRESULT GetWideLineVertexBuffer(DeviceRecord& r, std::uint32_t bytes,
                                           std::shared_ptr<DeviceBuffer>& b) {
        return GetVertexBuffer(r, VertexBufferSlot::WideLine, bytes, b);
    }
    static HRESULT GetLineListVertexBuffer(DeviceRecord& r, std::uint32_t bytes,
                                           std::shared_ptr<DeviceBuffer>& b) {
        return GetVertexBuffer(r, VertexBufferSlot::LineList, bytes, b);
    }
    static HRESULT GetSpriteVertexBuffer(DeviceRecord& r, std::uint32_t bytes,
                                         std::shared_ptr<DeviceBuffer>& b) {
        return GetVertexBuffer(r, VertexBufferSlot::Sprite, bytes, b);
    }
    static HRESULT GetMeshVertexBuffer(DeviceRecord& r, std::uint32_t bytes,
                                       std::shared_ptr<DeviceBuffer>& b) {
        return GetVertexBuffer(r, VertexBufferSlot::Mesh, bytes, b);
    }
    static HRESULT GetPointListVertexBuffer(DeviceRecord& r, std::uint32_t bytes,
                                            std::shared_ptr<DeviceBuffer>& b) {
        return GetVertexBuffer(r, VertexBufferSlot::PointList, bytes, b);
    }

    // ---- Line-style textures (LineStyles.cpp)
    static HRESULT GetLineTexture(DeviceRecord& record, float width, std::shared_ptr<DeviceTexture>& texture);
    static HRESULT GetLineStyleRecord(DeviceRecord& record, float width, std::uint32_t style,
                                      LineStyleRecord& out);
    static HRESULT GetSmallLineTexture(DeviceRecord& record, std::shared_ptr<DeviceTexture>& texture);
    static HRESULT GetLargeLineTexture(DeviceRecord& record, std::int32_t n,
                                       std::shared_ptr<DeviceTexture>& texture);
    static HRESULT GetHighlightLineTexture(DeviceRecord& record, std::shared_ptr<DeviceTexture>& texture,
                                           LineStyleRecord& out);
    static HRESULT CreateSmallLineTexture(DeviceRecord& record);
    static HRESULT CreateLargeLineTexture(DeviceRecord& record, std::int32_t n);

    // ---- Lighting cubes (LightingCube.cpp)
    static bool SupportsCubeLighting(const DeviceRecord& record);
    static HRESULT GetDiffuseLightingCube(DeviceRecord& record, std::int32_t type,
                                          const BasePoint3D<double>& lightDirection, double keyLevel,
                                          double fillLevel, std::shared_ptr<DeviceTexture>& cube);
    static HRESULT GetSpecularLightingCube(DeviceRecord& record, std::int32_t type,
                                           const BasePoint3D<double>& lightDirection, double keyLevel,
                                           double fillLevel, double focus, double brightness,
                                           std::shared_ptr<DeviceTexture>& cube);
    void ReleaseLightingCubes();
    static HRESULT CreateLightingCube(DeviceRecord& record, std::shared_ptr<DeviceTexture>& cube);

    // ---- Image textures and the texture cache (ImageTextures.cpp)
    static HRESULT GetBitmapTexture(DeviceRecord& record, const TextureBitmap& bitmap,
                                    bool dropFirstRowAndColumn, bool mipMaps, const platform::WString& key,
                                    TextureSizeRecord& size, std::shared_ptr<DeviceTexture>* texture);
    static HRESULT GetIconTexture(DeviceRecord& record, const platform::WString& key, TextureSizeRecord& size,
                                  std::shared_ptr<DeviceTexture>* texture);
    static HRESULT GetIconTextureMipmapped(DeviceRecord& record, const platform::WString& key,
                                           TextureSizeRecord& size, std::shared_ptr<DeviceTexture>* texture);
    static HRESULT GetImageTexture(DeviceRecord& record, const platform::WString& key,
                                   TextureSizeRecord& size, std::shared_ptr<DeviceTexture>* texture);
    static HRESULT CreateTextureFromPixels(DeviceRecord& record, const TextureBitmap& bitmap, bool mipMaps,
                                           std::shared_ptr<DeviceTexture>& texture);
    void RemoveCachedTexture(const platform::WString& key);

    // ---- Sprite, text renderer and read-back (Sprite.cpp, TextRenderer.cpp, ReadBack.cpp)
    static HRESULT GetSprite(DeviceRecord& record, Sprite*& sprite);
    static HRESULT GetTextRenderer(DeviceRecord& record, TextRenderer*& renderer);
    void ReleaseTextRenderers();
    // The render target as a top-down 32-bit bitmap (top byte 0), row 0 the target's top row.
    static bool CopyRenderTargetToBitmap(DeviceRecord& record, TextureBitmap& bitmap);

private:
    HRESULT CreateSwapChainAttempt(DeviceRecord& record, std::int32_t width, std::int32_t height,
                                   bool lastAttempt, bool& retry);
    void ShowBoxOnce(int which, platform::WStringView text, platform::WStringView caption);

    std::unique_ptr<RenderSystem> m_system;
    // Records are held by pointer: a record handed out stays where it is while others come and go.
    std::vector<std::unique_ptr<DeviceRecord>> m_records;
    MessageBoxHook m_messageBox;
    bool m_boxShown[2] = {false, false};
};

// The renderer singleton, made on first use.
Direct3D* GetDirect3D();
