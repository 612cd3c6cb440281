/*
 * Keeps one device record per adapter and gives each paint a device whose colour target matches
 * the window's size. GetDevice drives the flow: it finds or creates the record, resets the device
 * if it asks for that, finds or creates the swap chain for the exact size and binds it. The
 * render-mode and buffer helpers then work on that record, which remembers what is set on the
 * device so that repeated requests cost nothing. A reset empties the swap chains, dynamic buffers
 * and state blocks, and they are made again on demand. A render system must be in place, through
 * Create or CreateWith, before a device can be had.
 */
#include "display/Direct3D.h"

#include "core/Log.h"
#include "core/Singletons.h"
#include "display/GlDevice.h"
#include "display/MeshBuffers.h"
#include "display/Sprite.h"
#include "display/TextRenderer.h"
#include "display/ViewportManager.h"
#include "platform/Window.h"
#include "ui/MessageBox.h"

#include <algorithm>
#include <set>
#include <utility>

namespace {

// Owned here: made by GetDirect3D and deleted by DestroyDirect3D.
Direct3D* g_direct3D = nullptr;

// The hook goes first, so that no later prune request is sent to a renderer being deleted.
void DestroyDirect3D() {
    SetReleaseIdleAdapterDevicesHook({});
    delete g_direct3D;
    g_direct3D = nullptr;
}

// The shown viewport windows as the renderer sees them: their client sizes keep their targets, and every
// window is on adapter 0's monitor (the only adapter here).
void PruneToShownWindows(const std::vector<platform::HWND>& windows) {
    // A window whose client rectangle cannot be read is left out, so it keeps neither a device nor
    // a target size alive.
    std::vector<RenderWindow> shown;
    for (platform::HWND hwnd : windows) {
        platform::Rect client;
        if (platform::GetClientRect(hwnd, client))
            shown.push_back(RenderWindow{0, client.Width(), client.Height(), {}});
    }
    // The renderer is not created just to be pruned; without one there is nothing to release.
    if (g_direct3D)
        g_direct3D->PruneDevices(shown);
}

} // namespace

// Defined here and not in the header because the record owns the sprite, text renderer and mesh
// cache through unique_ptr to types the header only forward-declares; destroying them needs the
// complete types included above.
DeviceRecord::DeviceRecord() = default;
DeviceRecord::~DeviceRecord() = default;

Direct3D::Direct3D()
    : m_messageBox([](platform::WStringView text, platform::WStringView caption) {
          ShowMessageBox(nullptr, text, caption, MB_OK);
      }) {
    // Room for four adapters without regrowth, not a limit.
    m_records.reserve(4);
}

Direct3D::~Direct3D() {
    // Every record releases what it holds before the render system goes.
    m_records.clear();
    m_system.reset();
}

// A system already in place is kept, including one handed in through CreateWith, so repeated calls
// are harmless and return true.
bool Direct3D::Create() {
    if (m_system)
        return true;
    return CreateWith(CreateGlRenderSystem());
}

// A null system is refused before anything is touched, leaving the present system and its records
// as they were. Otherwise the records go first, because their devices were made by the system that
// the assignment then destroys.
bool Direct3D::CreateWith(std::unique_ptr<RenderSystem> system) {
    if (!system)
        return false;
    m_records.clear();
    m_system = std::move(system);
    return true;
}

// The index picks the flag in m_boxShown: 0 for the missing depth format, 1 for the mismatch with
// the display mode. The flag is set before the hook runs, so a paint triggered while the box is
// open cannot open it again.
void Direct3D::ShowBoxOnce(int which, platform::WStringView text, platform::WStringView caption) {
    // Inside a paint a box per failing call would open one for every viewport and every paint.
    if (m_boxShown[which])
        return;
    m_boxShown[which] = true;
    if (m_messageBox)
        m_messageBox(text, caption);
}

// The first adapter that shows the monitor wins. With no match, or no render system, the answer is
// adapter 0, so callers cannot tell a fallback from a real match except by the log.
std::uint32_t Direct3D::GetAdapterForMonitor(std::uintptr_t monitor) {
    if (m_system) {
        const std::uint32_t count = m_system->GetAdapterCount();
        for (std::uint32_t adapter = 0; adapter < count; ++adapter)
            if (m_system->AdapterShowsMonitor(adapter, monitor))
                return adapter;
    }
    VYN_LOG("Could not find a match - using primary adapter");
    return 0;
}

// Appends a record for the adapter without looking for an existing one; GetDevice does that search
// before calling. Every failure returns before the push_back, so m_records holds only records with
// a device and a default target.
HRESULT Direct3D::CreateDevice(std::uint32_t adapter) {
    if (!m_system) {
        VYN_LOG("Direct3D interface is NULL");
        return E_FAIL;
    }
    DeviceCaps caps;
    HRESULT hr = m_system->GetDeviceCaps(adapter, caps);
    if (FAILED(hr)) {
        VYN_LOG("GetDeviceCaps failed, Adapter = " << adapter << " hr = " << hr);
        return hr;
    }
    std::unique_ptr<RenderDevice> device;
    // The flag is true when the adapter reports no hardware transform. If this attempt fails, the
    // second one passes true whatever the caps say.
    hr = m_system->CreateDevice(adapter, !caps.hardwareTransform, device);
    if (FAILED(hr)) {
        VYN_LOG("First attempt at creating device failed, trying a second time hr = " << hr);
        hr = m_system->CreateDevice(adapter, true, device);
        if (FAILED(hr)) {
            VYN_LOG("All attempts at CreateDevice failed hr = " << hr);
            return hr;
        }
    }
    if (!device) {
        VYN_LOG("Device is NULL");
        return E_FAIL;
    }
    auto target = device->GetRenderTarget();
    if (!target) {
        VYN_LOG("GetRenderTarget() from device failed hr = " << E_FAIL);
        return E_FAIL;
    }
    auto record = std::make_unique<DeviceRecord>();
    record->adapter = adapter;
    record->caps = device->Caps();
    record->device = std::move(device);
    record->defaultRenderTarget = std::move(target);
    m_records.push_back(std::move(record));
    return S_OK;
}

// On success all three outputs are set and the swap chain of this size is bound. On failure the
// device and swap chain come back null, but outRecord is left untouched, so it must not be read
// unless the call succeeded.
HRESULT Direct3D::GetDevice(std::uint32_t adapter, std::int32_t width, std::int32_t height,
                            DeviceRecord*& outRecord, RenderDevice*& outDevice,
                            std::shared_ptr<DeviceSurface>& outSwapChain) {
    outDevice = nullptr;
    outSwapChain.reset();
    if (width <= 0 || height <= 0)
        return E_FAIL;
    auto found = std::find_if(m_records.begin(), m_records.end(),
                              [&](const std::unique_ptr<DeviceRecord>& r) { return r->adapter == adapter; });
    DeviceRecord* record = nullptr;
    if (found == m_records.end()) {
        HRESULT hr = CreateDevice(adapter);
        if (FAILED(hr)) {
            VYN_LOG("CreateDevice failed hr = " << hr);
            return hr;
        }
        record = m_records.back().get();
    } else {
        record = found->get();
    }
    // A lost device cannot be reset yet, so the paint gives up and a later one tries again.
    // D3DERR_DEVICENOTRESET means the reset can be done now. This comes before the swap chain
    // search because ResetDevice empties the list being searched.
    HRESULT hr = record->device->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST) {
        VYN_LOG("TestCooperativeLevel returned D3DERR_DEVICELOST");
        return D3DERR_DEVICELOST;
    }
    if (hr == D3DERR_DEVICENOTRESET) {
        hr = ResetDevice(*record);
        if (FAILED(hr)) {
            VYN_LOG("ResetDevice failed hr = " << hr);
            return hr;
        }
    }
    // Sizes must match exactly: an 800×600 target does not serve an 800×599 window, which gets an
    // entry of its own.
    auto matches = [&](const SwapChainEntry& e) { return e.width == width && e.height == height; };
    auto entry = std::find_if(record->swapChains.begin(), record->swapChains.end(), matches);
    if (entry == record->swapChains.end()) {
        hr = CreateSwapChain(*record, width, height);
        if (FAILED(hr)) {
            VYN_LOG("CreateSwapChain failed hr = " << hr);
            return hr;
        }
        // The new entry was appended last. The iterator has to be taken afresh, since adding to
        // the vector, or a reset during creation, invalidates the old one.
        entry = record->swapChains.end() - 1;
    }
    // When this size is already bound, as when the same window paints repeatedly, no target calls
    // are made.
    if (!entry->current) {
        hr = SelectSwapChain(*record, *entry);
        if (FAILED(hr)) {
            VYN_LOG("SetRenderTarget failed hr = " << hr);
            return hr;
        }
    }
    outRecord = record;
    outDevice = record->device.get();
    outSwapChain = entry->swapChain;
    return S_OK;
}

HRESULT Direct3D::GetDeviceForWindow(const RenderWindow& window, DeviceRecord*& record, RenderDevice*& device,
                                     std::shared_ptr<DeviceSurface>& swapChain) {
    device = nullptr;
    swapChain.reset();
    // Checked before the adapter search, so an empty window, such as a minimised one, does not
    // query the monitors.
    if (window.width <= 0 || window.height <= 0)
        return E_FAIL;
    const std::uint32_t adapter = GetAdapterForMonitor(window.monitor);
    return GetDevice(adapter, window.width, window.height, record, device, swapChain);
}

// Makes the colour target and its depth buffer and records them as a pair; on failure no entry is
// added. If either creation reports a lost device on the first attempt, the device is reset and
// retry tells CreateSwapChain to start over. That reset also drops the record's other swap chains,
// so references to entries do not survive this call.
HRESULT Direct3D::CreateSwapChainAttempt(DeviceRecord& record, std::int32_t width, std::int32_t height,
                                         bool lastAttempt, bool& retry) {
    retry = false;
    RenderDevice& device = *record.device;
    std::shared_ptr<DeviceSurface> swapChain;
    HRESULT hr = device.CreateColorTarget(std::uint32_t(width), std::uint32_t(height), swapChain);
    if (hr == D3DERR_DEVICELOST && !lastAttempt) {
        device.EvictManagedResources();
        ResetDevice(record);
        retry = true;
        return hr;
    }
    if (FAILED(hr)) {
        VYN_LOG("CreateAdditionalSwapChain failed hr = " << hr);
        return hr;
    }
    if (!swapChain) {
        VYN_LOG("SwapChain is NULL");
        return E_FAIL;
    }
    hr = device.CheckDepthStencilFormat();
    if (FAILED(hr)) {
        ShowBoxOnce(0, u"This device does not support 24-bit depth buffer with 8-bit stencil.",
                    u"Incompatible hardware");
        VYN_LOG("CheckDeviceFormat failed hr = " << hr);
        return hr;
    }
    hr = device.CheckDepthStencilMatch();
    if (FAILED(hr)) {
        ShowBoxOnce(
            1,
            u"This device cannot use a 24-bit depth buffer with 8-bit stencil, with the current desktop "
            u"color display mode",
            u"Incompatible hardware or display mode");
        VYN_LOG("CheckDepthStencilMatch failed hr = " << hr);
        return hr;
    }
    std::shared_ptr<DeviceSurface> depth;
    hr = device.CreateDepthStencil(std::uint32_t(width), std::uint32_t(height), depth);
    if (hr == D3DERR_DEVICELOST && !lastAttempt) {
        // The record does not know about this target yet, so ResetDevice could not release it. A
        // Direct3D reset needs all such resources freed first.
        swapChain.reset();
        device.EvictManagedResources();
        ResetDevice(record);
        retry = true;
        return hr;
    }
    if (FAILED(hr)) {
        VYN_LOG("CreateDepthStencilSurface failed hr = " << hr);
        return hr;
    }
    if (!depth) {
        VYN_LOG("DepthStencilSurface is NULL");
        return E_FAIL;
    }
    // Added as not current: nothing is bound yet, and the caller has to run SelectSwapChain.
    record.swapChains.push_back({std::move(swapChain), std::move(depth), width, height, false});
    return S_OK;
}

HRESULT Direct3D::CreateSwapChain(DeviceRecord& record, std::int32_t width, std::int32_t height) {
    bool retry = false;
    HRESULT hr = CreateSwapChainAttempt(record, width, height, false, retry);
    // The second attempt is marked as the last, so a device lost again ends in an error, not a
    // loop.
    if (retry)
        hr = CreateSwapChainAttempt(record, width, height, true, retry);
    return hr;
}

HRESULT Direct3D::SelectSwapChain(DeviceRecord& record, SwapChainEntry& entry) {
    // All flags are cleared before the device is touched. If a later step fails, no entry claims
    // to be bound, and the next GetDevice selects again.
    for (SwapChainEntry& e : record.swapChains)
        e.current = false;
    RenderDevice& device = *record.device;
    // The old depth buffer is detached first, so that it is never paired with a new target of
    // another size. A failure here is only logged; the calls below decide the result.
    HRESULT hr = device.SetDepthStencil(nullptr);
    if (FAILED(hr))
        VYN_LOG("SetDepthStencilSurface(NULL) failed hr = " << hr);
    if (!entry.swapChain) {
        VYN_LOG("BackBuffer is NULL");
        return E_FAIL;
    }
    hr = device.SetRenderTarget(entry.swapChain);
    if (FAILED(hr)) {
        VYN_LOG("SetRenderTarget failed hr = " << hr);
        return hr;
    }
    hr = device.SetDepthStencil(entry.depthStencil);
    if (FAILED(hr)) {
        VYN_LOG("SetDepthStencilSurface failed hr = " << hr);
        return hr;
    }
    entry.current = true;
    return S_OK;
}

// The order matters: bind the device's own target so that no swap chain target is in use, let go
// of that reference, release everything that cannot live through a reset, then reset. Afterwards
// the default target is fetched anew and the sprite and text renderer are told. Swap chains are
// not rebuilt here; GetDevice makes them when next asked. Line, image and lighting textures stay
// in the record.
HRESULT Direct3D::ResetDevice(DeviceRecord& record) {
    RenderDevice& device = *record.device;
    if (record.defaultRenderTarget) {
        device.SetRenderTarget(record.defaultRenderTarget);
        record.defaultRenderTarget.reset();
    }
    ReleaseDefaultPoolResources(record);
    HRESULT hr = device.Reset();
    if (FAILED(hr)) {
        VYN_LOG("Reset failed hr = " << hr);
        return hr;
    }
    record.defaultRenderTarget = device.GetRenderTarget();
    if (!record.defaultRenderTarget) {
        VYN_LOG("GetRenderTarget in Reset failed hr = " << E_FAIL);
        return E_FAIL;
    }
    if (record.sprite)
        record.sprite->OnResetDevice();
    if (record.textRenderer)
        record.textRenderer->OnResetDevice();
    // The reset discards the device's states, so the remembered ones no longer hold. Mode 0 is no
    // real mode, so the next SetRenderMode with a valid mode applies its block.
    record.currentRenderMode = 0;
    record.currentTexture = nullptr;
    return S_OK;
}

// Capacities are zeroed along with their buffers, and empty slots make HandOutBuffer and
// SetRenderMode create new resources on next use. The sprite and text renderer objects survive and
// only drop their device resources; ResetDevice calls their OnResetDevice later.
void Direct3D::ReleaseDefaultPoolResources(DeviceRecord& record) {
    record.swapChains.clear();
    record.meshBuffers.reset();
    record.indexBuffer.reset();
    record.indexCapacity = 0;
    for (std::size_t i = 0; i < kVertexBufferSlots; ++i) {
        record.vertexBuffers[i].reset();
        record.vertexCapacities[i] = 0;
    }
    for (auto& block : record.stateBlocks)
        block.reset();
    if (record.sprite)
        record.sprite->OnLostDevice();
    if (record.textRenderer)
        record.textRenderer->OnLostDevice();
}

void Direct3D::PruneDevices(const std::vector<RenderWindow>& windows) {
    if (!m_system)
        return;
    // A record stays if at least one window is on a monitor its adapter shows. An empty window
    // list therefore drops every record, and record pointers handed out earlier for dropped ones
    // become invalid.
    std::erase_if(m_records, [&](const std::unique_ptr<DeviceRecord>& r) {
        return std::none_of(windows.begin(), windows.end(), [&](const RenderWindow& w) {
            return m_system->AdapterShowsMonitor(r->adapter, w.monitor);
        });
    });
    for (auto& record : m_records) {
        // Client sizes wanted on this adapter, duplicates merged. Windows of 800×600, 800×600 and
        // 1024×768 give two sizes, and a chain of 640×480 is released.
        std::set<std::pair<std::int32_t, std::int32_t>> sizes;
        for (const RenderWindow& w : windows)
            if (m_system->AdapterShowsMonitor(record->adapter, w.monitor))
                sizes.insert({w.width, w.height});
        for (SwapChainEntry& e : record->swapChains) {
            if (sizes.contains({e.width, e.height}))
                continue;
            e.swapChain.reset();
            e.depthStencil.reset();
            // The released pair is still set on the device, so the depth buffer is detached and
            // the device's own target put in its place.
            if (e.current) {
                record->device->SetDepthStencil(nullptr);
                if (record->defaultRenderTarget)
                    record->device->SetRenderTarget(record->defaultRenderTarget);
                e.current = false;
            }
        }
        // The loop above marked the unwanted entries by emptying their swapChain; they are removed
        // here, once it no longer walks the vector.
        std::erase_if(record->swapChains, [](const SwapChainEntry& e) { return !e.swapChain; });
    }
}

// ---- Render modes and dynamic buffers

HRESULT Direct3D::SetRenderMode(DeviceRecord& record, std::uint32_t mode, DeviceTexture* texture,
                                bool* changed) {
    // Compares the request with what the record remembers and sends only the differences. This
    // works only while modes and the stage 0 texture are changed through these helpers. On
    // failure, changed is not written and the texture is left as it was.
    bool didChange = false;
    RenderDevice& device = *record.device;
    if (mode != record.currentRenderMode) {
        if (mode < 1 || mode > kRenderModeCount)
            return E_FAIL;
        // Modes count from 1, so mode 1 uses slot 0. A block is built on first use from the
        // device's caps and kept until a reset releases it.
        auto& block = record.stateBlocks[mode - 1];
        if (!block) {
            auto states = MakeRenderModeRecord(mode, record.caps);
            std::shared_ptr<DeviceStateBlock> made;
            HRESULT hr = device.CreateStateBlock(*states, made);
            if (FAILED(hr)) {
                VYN_LOG("EndStateBlock failed hr = " << hr);
                return hr;
            }
            block = std::move(made);
        }
        device.ApplyStateBlock(*block);
        record.currentRenderMode = mode;
        didChange = true;
    }
    if (texture != record.currentTexture) {
        device.SetTexture(0, texture);
        record.currentTexture = texture;
        didChange = true;
    }
    if (changed)
        *changed = didChange;
    return S_OK;
}

// Unbinds both texture stages even if the record remembers no texture, since stage 1 is not
// tracked. With the mode at 0, the next valid SetRenderMode applies its block in full.
void Direct3D::ResetRenderMode(DeviceRecord& record) {
    record.currentRenderMode = 0;
    if (record.device) {
        record.device->SetTexture(0, nullptr);
        record.device->SetTexture(1, nullptr);
    }
    record.currentTexture = nullptr;
}

// Needed before a bound texture goes away, because the record holds only a raw pointer to it. The
// mode is forgotten even when no texture was set, so the next SetRenderMode applies its block
// again.
HRESULT Direct3D::ClearTexture(DeviceRecord& record) {
    if (record.currentTexture && record.device) {
        record.device->SetTexture(0, nullptr);
        record.currentTexture = nullptr;
    }
    record.currentRenderMode = 0;
    return S_OK;
}

// World and view are identity, so vertices pass through the screen projection alone.
void Direct3D::SetScreenTransforms(RenderDevice& device) {
    device.SetTransform(TransformKind::World, IdentityMatrix4());
    device.SetTransform(TransformKind::View, IdentityMatrix4());
    device.SetTransform(TransformKind::Projection, ScreenProjectionMatrix());
}

namespace {

// Reuses the slot's buffer when it is large enough, otherwise replaces it with one of exactly the
// requested size. With a capacity of 4096, a request for 1000 bytes gets the same buffer, while
// 5000 makes a new one and the capacity becomes 5000. The old buffer lives on while a caller still
// shares it. If creation fails, the slot stays empty with capacity 0, so the next call tries
// again.
HRESULT HandOutBuffer(DeviceRecord& record, std::shared_ptr<DeviceBuffer>& slot, std::uint32_t& capacity,
                      std::uint32_t bytes, VertexLayout layout, bool index,
                      std::shared_ptr<DeviceBuffer>& out) {
    out.reset();
    if (slot && capacity >= bytes) {
        out = slot;
        return S_OK;
    }
    slot.reset();
    capacity = 0;
    if (!record.device) {
        VYN_LOG("Device is NULL");
        return E_FAIL;
    }
    std::shared_ptr<DeviceBuffer> made;
    HRESULT hr = index ? record.device->CreateIndexBuffer(bytes, made)
                       : record.device->CreateVertexBuffer(bytes, layout, made);
    if (FAILED(hr)) {
        if (index)
            VYN_LOG("CreateIndexBuffer failed hr = " << hr);
        else
            VYN_LOG("CreateVertexBuffer failed hr = " << hr);
        return hr;
    }
    if (!made) {
        if (index)
            VYN_LOG("Index buffer is NULL");
        else
            VYN_LOG("Vertex buffer is NULL");
        return E_FAIL;
    }
    slot = made;
    capacity = bytes;
    out = std::move(made);
    return S_OK;
}

// Indexed by VertexBufferSlot, so the order must follow that enum: wide lines, line lists,
// sprites, meshes, point lists.
constexpr VertexLayout kSlotLayouts[kVertexBufferSlots] = {
    VertexLayout::PositionColorTex, VertexLayout::PositionColor, VertexLayout::PositionColorTex,
    VertexLayout::PositionNormalColorTex, VertexLayout::PositionColor};

} // namespace

MeshBufferCache* Direct3D::GetMeshBufferCache(DeviceRecord& record) {
    if (!record.device || !record.caps.keptBuffers || !IsMeshBufferCachingOn())
        return nullptr;
    if (!record.meshBuffers)
        record.meshBuffers = std::make_unique<MeshBufferCache>(*record.device);
    // The cache is asked on every call. One that is not available stays in the record, so it is
    // not rebuilt each time.
    return record.meshBuffers->Available() ? record.meshBuffers.get() : nullptr;
}

HRESULT Direct3D::GetIndexBuffer(DeviceRecord& record, std::uint32_t bytes,
                                 std::shared_ptr<DeviceBuffer>& buffer) {
    // The layout matters only for vertex buffers; None fills the parameter here.
    return HandOutBuffer(record, record.indexBuffer, record.indexCapacity, bytes, VertexLayout::None, true,
                         buffer);
}

HRESULT Direct3D::GetVertexBuffer(DeviceRecord& record, VertexBufferSlot slot, std::uint32_t bytes,
                                  std::shared_ptr<DeviceBuffer>& buffer) {
    // The slot indexes the buffers, capacities and layouts alike, so each kind of geometry grows
    // its own buffer and keeps one fixed layout.
    const auto i = static_cast<std::size_t>(slot);
    return HandOutBuffer(record, record.vertexBuffers[i], record.vertexCapacities[i], bytes, kSlotLayouts[i],
                         false, buffer);
}

// Makes the object but no render system; Create or CreateWith must follow. The first call also
// registers the destruction and the hook that prunes idle devices.
Direct3D* GetDirect3D() {
    if (!g_direct3D) {
        g_direct3D = new Direct3D;
        core::SingletonObjectRegistry::RegisterObject(DestroyDirect3D);
        SetReleaseIdleAdapterDevicesHook(PruneToShownWindows);
    }
    return g_direct3D;
}
