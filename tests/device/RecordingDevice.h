// A render system and device that record every call and answer with scripted results, so the device
// layer's state machines (device loss, second attempts, capability branches) run without a GPU.
#pragma once

#include "display/RenderDevice.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace devicetest {

// What the tests script and read back, shared by the system and all devices it makes.
struct FakeWorld {
    // Calls as "Name" or "Name args", in order, for every device.
    std::vector<std::string> calls;
    // Results handed out by name, first in first out; S_OK once a queue is empty.
    std::map<std::string, std::deque<HRESULT>> script;
    // Handed out by both the system and the devices. A device returns a reference to it, so a
    // change made by a test reaches existing devices at once.
    DeviceCaps caps;
    // 256 * 2^20 = 268,435,456, the same for each device and not lowered by the textures created.
    std::uint64_t textureMemory = 256u << 20;
    // The formats CheckCubeFormat accepts; taking one out drives the caller into its branch for a
    // missing format.
    std::set<PixelFormat> cubeFormats = {PixelFormat::L8, PixelFormat::X8R8G8B8};
    // The index is the adapter's number and the value the monitor it shows, so the length is also
    // the adapter count.
    std::vector<std::uintptr_t> adapterMonitors = {100};
    // Counts successful creations only; refused ones appear just in calls.
    int devicesMade = 0;

    HRESULT Result(const std::string& name);
    void Record(std::string call) { calls.push_back(std::move(call)); }
    int Count(const std::string& prefix) const;
    void ClearCalls() { calls.clear(); }
    // Appends to the queue, so calls of Fail add up. Queueing S_OK first lets one call pass: S_OK
    // and then E_FAIL under "Reset" makes the second reset fail.
    void Fail(const std::string& name, HRESULT hr, int times = 1) {
        for (int i = 0; i < times; ++i)
            script[name].push_back(hr);
    }
};

// Holds one 32-bit value per pixel whatever the format says, depth surfaces included, so the index
// is always y * width + x.
class FakeSurface final : public DeviceSurface {
public:
    // The width is widened before multiplying, so the product cannot wrap in 32 bits. All pixels
    // start as 0.
    FakeSurface(std::uint32_t w, std::uint32_t h, PixelFormat f)
        : width(w), height(h), format(f), pixels(std::size_t(w) * h, 0) {}
    std::uint32_t Width() const override { return width; }
    std::uint32_t Height() const override { return height; }
    PixelFormat Format() const override { return format; }
    std::uint32_t width, height;
    PixelFormat format;
    std::vector<std::uint32_t> pixels; // top row first
};

// Zero-filled memory of a fixed size. It refers to the world for its records and results, so the
// world must outlive it.
class FakeBuffer final : public DeviceBuffer {
public:
    FakeBuffer(FakeWorld& world, std::uint32_t size) : memory(size), m_world(world) {}
    std::uint32_t Size() const override { return std::uint32_t(memory.size()); }
    HRESULT LockDiscard(void** data) override;
    HRESULT Unlock() override;
    std::vector<std::uint8_t> memory;
    // True from a successful LockDiscard until the next Unlock, so a test can spot a buffer left
    // locked.
    bool locked = false;

private:
    FakeWorld& m_world;
};

// Keeps the texels of level 0 for each face. Smaller levels have no memory: making them is merely
// counted, and locking them is refused.
class FakeTexture final : public DeviceTexture {
public:
    // L8 takes one byte a texel and any other format four: 16x16 is 256 bytes a face in L8 and
    // 1024 otherwise.
    FakeTexture(FakeWorld& world, std::uint32_t w, std::uint32_t h, PixelFormat f, bool cube, bool mips)
        : m_world(world), width(w), height(h), format(f), cube(cube), mipMaps(mips),
          faces(cube ? 6 : 1,
                std::vector<std::uint8_t>(std::size_t(w) * h * (f == PixelFormat::L8 ? 1 : 4))) {}
    bool IsCube() const override { return cube; }
    std::uint32_t Width() const override { return width; }
    std::uint32_t Height() const override { return height; }
    PixelFormat Format() const override { return format; }
    HRESULT LockRect(std::uint32_t face, std::uint32_t level, std::int32_t* pitch, void** bits) override;
    HRESULT UnlockRect(std::uint32_t face, std::uint32_t level) override;
    void GenerateMipSubLevels() override { ++mipGenerations; }
    std::uint32_t Texel(std::uint32_t x, std::uint32_t y, std::uint32_t face = 0) const;

private:
    // Declared ahead of the public fields to follow the constructor's order of initialisation.
    FakeWorld& m_world;

public:
    std::uint32_t width, height;
    PixelFormat format;
    // mipMaps only remembers what was asked for at creation and changes nothing in the storage.
    bool cube, mipMaps;
    std::vector<std::vector<std::uint8_t>> faces;
    // Not in the call list, so a test has to read this counter to see whether the levels were
    // rebuilt after an upload.
    int mipGenerations = 0;
};

// Copies the record, so changing the original after creation does not alter what the block
// applies.
class FakeStateBlock final : public DeviceStateBlock {
public:
    explicit FakeStateBlock(const RenderStateRecord& r) : record(r) {}
    const RenderStateRecord& Record() const override { return record; }
    RenderStateRecord record;
};

// Keeps just enough state to answer later calls: the bound target, the merged render states and
// the texture of stage 0. It refers to the world, which must outlive it.
class RecordingDevice final : public RenderDevice {
public:
    explicit RecordingDevice(FakeWorld& world);
    const DeviceCaps& Caps() const override { return m_world.caps; }
    HRESULT TestCooperativeLevel() override;
    HRESULT Reset() override;
    void EvictManagedResources() override { m_world.Record("EvictManagedResources"); }
    std::uint64_t AvailableTextureMemory() override { return m_world.textureMemory; }
    // Scripted but not recorded, like the check below it: a test can make either fail but will not
    // find it in calls.
    HRESULT CheckDepthStencilFormat() override { return m_world.Result("CheckDepthStencilFormat"); }
    HRESULT CheckDepthStencilMatch() override { return m_world.Result("CheckDepthStencilMatch"); }
    HRESULT CreateColorTarget(std::uint32_t w, std::uint32_t h,
                              std::shared_ptr<DeviceSurface>& target) override;
    HRESULT CreateDepthStencil(std::uint32_t w, std::uint32_t h,
                               std::shared_ptr<DeviceSurface>& surface) override;
    HRESULT SetRenderTarget(const std::shared_ptr<DeviceSurface>& target) override;
    HRESULT SetDepthStencil(const std::shared_ptr<DeviceSurface>& surface) override;
    // Shares ownership with the caller, so the surface survives being unbound while someone still
    // holds it.
    std::shared_ptr<DeviceSurface> GetRenderTarget() override { return m_target; }
    HRESULT ReadRenderTarget(const std::shared_ptr<DeviceSurface>& target, std::uint8_t* pixels,
                             std::int32_t pitch) override;
    HRESULT Present(const std::shared_ptr<DeviceSurface>&, const PresentWindow&) override {
        // Recorded without its arguments; it succeeds whatever the script says.
        m_world.Record("Present");
        return S_OK;
    }
    // Neither recorded nor scripted, and the target's pixels stay as they were, so a test paints
    // them itself.
    HRESULT Clear(std::uint32_t, float) override { return S_OK; }
    HRESULT CreateVertexBuffer(std::uint32_t bytes, VertexLayout layout,
                               std::shared_ptr<DeviceBuffer>& b) override;
    HRESULT CreateIndexBuffer(std::uint32_t bytes, std::shared_ptr<DeviceBuffer>& b) override;
    HRESULT CreateTexture(std::uint32_t w, std::uint32_t h, bool autoMipMaps, PixelFormat format,
                          std::shared_ptr<DeviceTexture>& texture) override;
    HRESULT CheckCubeFormat(PixelFormat format) override;
    HRESULT CreateCubeTexture(std::uint32_t edge, PixelFormat format,
                              std::shared_ptr<DeviceTexture>& t) override;
    HRESULT CreateStateBlock(const RenderStateRecord& record,
                             std::shared_ptr<DeviceStateBlock>& block) override;
    HRESULT ApplyStateBlock(const DeviceStateBlock& block) override;
    HRESULT ApplyStates(const RenderStateRecord& record) override;
    HRESULT SetTexture(std::uint32_t stage, DeviceTexture* texture) override;
    HRESULT SetTransform(TransformKind kind, const Matrix4& matrix) override;
    HRESULT SetLight(std::uint32_t index, const DirectionalLight&) override {
        // Recorded before the range check, so a refused index shows in calls too. Valid indexes
        // run from 0 to kMaxLights - 1.
        m_world.Record("SetLight " + std::to_string(index));
        return index < kMaxLights ? S_OK : D3DERR_INVALIDCALL;
    }
    HRESULT LightEnable(std::uint32_t index, bool enable) override {
        m_world.Record("LightEnable " + std::to_string(index) + (enable ? " on" : " off"));
        return index < kMaxLights ? S_OK : D3DERR_INVALIDCALL;
    }
    HRESULT SetIndices(const std::shared_ptr<DeviceBuffer>& buffer) override;
    HRESULT SetStreamSource(const std::shared_ptr<DeviceBuffer>& buffer, std::uint32_t stride) override;
    HRESULT SetVertexLayout(VertexLayout layout) override;
    HRESULT DrawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t count) override;
    HRESULT DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                                 std::uint32_t vertexCount, std::uint32_t startIndex,
                                 std::uint32_t primitiveCount) override;

    // The states as the applied records left them.
    RenderStateRecord state;
    // Does not own the texture, so it must not be followed once the texture's owner has let go.
    DeviceTexture* texture = nullptr;
    // The surface bound at construction and again after each successful Reset; holding it here
    // keeps it alive while another target is bound.
    std::shared_ptr<DeviceSurface> defaultTarget;

private:
    FakeWorld& m_world;
    // May be null after SetRenderTarget was given null.
    std::shared_ptr<DeviceSurface> m_target;
};

// Makes RecordingDevice objects on the shared world, so a test can let one creation fail and
// follow the next attempt in the same call list.
class RecordingSystem final : public RenderSystem {
public:
    explicit RecordingSystem(FakeWorld& world) : m_world(world) {}
    std::uint32_t GetAdapterCount() override { return std::uint32_t(m_world.adapterMonitors.size()); }
    bool AdapterShowsMonitor(std::uint32_t adapter, std::uintptr_t monitor) override {
        // The range is tested first, so an adapter number past the end gives false instead of
        // reading outside the list.
        return adapter < m_world.adapterMonitors.size() && m_world.adapterMonitors[adapter] == monitor;
    }
    HRESULT GetDeviceCaps(std::uint32_t, DeviceCaps& caps) override {
        // The caps are filled in even when the scripted result is a failure, and they are the same
        // for every adapter.
        caps = m_world.caps;
        return m_world.Result("GetDeviceCaps");
    }
    HRESULT CreateDevice(std::uint32_t adapter, bool softwareOnly,
                         std::unique_ptr<RenderDevice>& device) override;
    // The devices made, in order (owned by the renderer's records).
    std::vector<RecordingDevice*> devices;

private:
    FakeWorld& m_world;
};

// Text the log received after the marker was made (each test's output stays far below the ring's size).
class LogMarker {
public:
    LogMarker();
    std::string Text() const;
    int Count(const std::string& line) const;

private:
    // The exact text written to the log, with its closing bracket and line break: marker 1 is
    // therefore not found inside marker 10, and Text begins on a fresh line.
    std::string m_marker;
};

} // namespace devicetest
