/*
 * Implements fakes for the render device layer that append calls to a FakeWorld as text and take
 * their results from its script. A typical device call records itself first, then asks for the
 * next scripted result, and fills its output or changes its state only if that succeeded, so a
 * failed attempt shows in the call list but leaves nothing behind. Surfaces, buffers and textures
 * keep their contents in plain memory, which tests can inspect directly. The system and its
 * devices share one world, so the call list keeps its order across devices. LogMarker stands apart
 * and searches the program's log from a chosen point on.
 */
#include "RecordingDevice.h"

#include "core/Log.h"

#include <cstring>
#include <sstream>

namespace devicetest {

// Takes the oldest queued result for the name, so two queued failures fail two calls and the third
// gives S_OK. The name is the bare one without arguments: "CreateTexture", not "CreateTexture
// 64x64".
HRESULT FakeWorld::Result(const std::string& name) {
    auto found = script.find(name);
    if (found == script.end() || found->second.empty())
        return S_OK;
    const HRESULT hr = found->second.front();
    found->second.pop_front();
    return hr;
}

// Counts calls that begin with the prefix, so "SetTexture 0" also counts "SetTexture 0 null", and
// "ApplyState" counts both ApplyStates and ApplyStateBlock. Give the arguments too when the
// difference matters.
int FakeWorld::Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& call : calls)
        if (call.rfind(prefix, 0) == 0)
            ++n;
    return n;
}

HRESULT FakeBuffer::LockDiscard(void** data) {
    *data = nullptr;
    // Recorded before the result is known, so refused locks are counted as well.
    m_world.Record("LockBuffer");
    const HRESULT hr = m_world.Result("LockBuffer");
    if (FAILED(hr))
        return hr;
    // The old bytes are left in place despite the discard, and the pointer stays good because
    // nothing here resizes the memory.
    locked = true;
    *data = memory.data();
    return S_OK;
}

HRESULT FakeBuffer::Unlock() {
    m_world.Record("UnlockBuffer");
    // The flag is cleared even when the script makes the unlock fail.
    locked = false;
    return m_world.Result("UnlockBuffer");
}

// Locks are not recorded; an upload is counted by its UnlockRect. The pitch is written only on
// success.
HRESULT FakeTexture::LockRect(std::uint32_t face, std::uint32_t level, std::int32_t* pitch, void** bits) {
    *bits = nullptr;
    const HRESULT hr = m_world.Result("LockRect");
    if (FAILED(hr))
        return hr;
    // Just level 0 has memory, with one face for a plain texture and six for a cube. The scripted
    // result is already used up when this check refuses a call.
    if (level != 0 || face >= faces.size())
        return D3DERR_INVALIDCALL;
    *pitch = std::int32_t(width * (format == PixelFormat::L8 ? 1 : 4));
    *bits = faces[face].data();
    return S_OK;
}

HRESULT FakeTexture::UnlockRect(std::uint32_t, std::uint32_t) {
    m_world.Record("UnlockRect");
    return m_world.Result("UnlockRect");
}

// Rows are packed without padding, matching the pitch LockRect gives. In a 4-byte texture 64 wide,
// texel (3, 2) is number 2 * 64 + 3 = 131 and starts at byte 524. Coordinates and face are not
// checked and must be in range.
std::uint32_t FakeTexture::Texel(std::uint32_t x, std::uint32_t y, std::uint32_t face) const {
    if (format == PixelFormat::L8)
        return faces[face][std::size_t(y) * width + x];
    std::uint32_t v = 0;
    // Copied, since the storage is a byte array and not an array of 32-bit values.
    std::memcpy(&v, faces[face].data() + (std::size_t(y) * width + x) * 4, 4);
    return v;
}

RecordingDevice::RecordingDevice(FakeWorld& world) : m_world(world) {
    // A target is bound from the start, so GetRenderTarget gives a surface before any
    // SetRenderTarget.
    defaultTarget = std::make_shared<FakeSurface>(32, 32, PixelFormat::X8R8G8B8);
    m_target = defaultTarget;
}

HRESULT RecordingDevice::TestCooperativeLevel() {
    m_world.Record("TestCooperativeLevel");
    return m_world.Result("TestCooperativeLevel");
}

// Success binds the default target again, as after a real device reset; a failed reset leaves the
// current one bound. The merged states and the stage 0 texture are not touched.
HRESULT RecordingDevice::Reset() {
    m_world.Record("Reset");
    const HRESULT hr = m_world.Result("Reset");
    if (SUCCEEDED(hr))
        m_target = defaultTarget;
    return hr;
}

// The caller's pointer is left as it was on failure, so a test can see whether an old target was
// kept or dropped.
HRESULT RecordingDevice::CreateColorTarget(std::uint32_t w, std::uint32_t h,
                                           std::shared_ptr<DeviceSurface>& t) {
    m_world.Record("CreateColorTarget " + std::to_string(w) + "x" + std::to_string(h));
    const HRESULT hr = m_world.Result("CreateColorTarget");
    if (SUCCEEDED(hr))
        t = std::make_shared<FakeSurface>(w, h, PixelFormat::A8R8G8B8);
    return hr;
}

HRESULT RecordingDevice::CreateDepthStencil(std::uint32_t w, std::uint32_t h,
                                            std::shared_ptr<DeviceSurface>& s) {
    m_world.Record("CreateDepthStencil " + std::to_string(w) + "x" + std::to_string(h));
    const HRESULT hr = m_world.Result("CreateDepthStencil");
    if (SUCCEEDED(hr))
        s = std::make_shared<FakeSurface>(w, h, PixelFormat::D24S8);
    return hr;
}

// A null target is recorded as 0x0 and, if the call succeeds, really is bound: GetRenderTarget
// then gives null.
HRESULT RecordingDevice::SetRenderTarget(const std::shared_ptr<DeviceSurface>& target) {
    m_world.Record("SetRenderTarget " + std::to_string(target ? target->Width() : 0) + "x" +
                   std::to_string(target ? target->Height() : 0));
    const HRESULT hr = m_world.Result("SetRenderTarget");
    if (SUCCEEDED(hr))
        m_target = target;
    return hr;
}

// The surface itself is not kept; only whether one was given can be told from the record.
HRESULT RecordingDevice::SetDepthStencil(const std::shared_ptr<DeviceSurface>& surface) {
    m_world.Record(surface ? "SetDepthStencil" : "SetDepthStencil null");
    return m_world.Result("SetDepthStencil");
}

HRESULT RecordingDevice::ReadRenderTarget(const std::shared_ptr<DeviceSurface>& target, std::uint8_t* pixels,
                                          std::int32_t pitch) {
    m_world.Record("ReadRenderTarget");
    const HRESULT hr = m_world.Result("ReadRenderTarget");
    if (FAILED(hr))
        return hr;
    // Gives null both for a null target and for a surface of another class, and either is refused.
    auto* surface = dynamic_cast<FakeSurface*>(target.get());
    if (!surface)
        return D3DERR_INVALIDCALL;
    // Each row moves by the caller's pitch, which may exceed the row: width 300 copies 1200 bytes,
    // and with a pitch of 1280 the last 80 stay untouched. The signed offset lets a negative pitch
    // fill the memory upwards from the last row.
    for (std::uint32_t y = 0; y < surface->height; ++y)
        std::memcpy(pixels + std::ptrdiff_t(y) * pitch,
                    surface->pixels.data() + std::size_t(y) * surface->width, surface->width * 4);
    return S_OK;
}

// The layout appears only in the recorded text, as its number; the buffer knows just its size.
HRESULT RecordingDevice::CreateVertexBuffer(std::uint32_t bytes, VertexLayout layout,
                                            std::shared_ptr<DeviceBuffer>& b) {
    m_world.Record("CreateVertexBuffer " + std::to_string(bytes) + " " +
                   std::to_string(static_cast<std::uint32_t>(layout)));
    const HRESULT hr = m_world.Result("CreateVertexBuffer");
    if (SUCCEEDED(hr))
        b = std::make_shared<FakeBuffer>(m_world, bytes);
    return hr;
}

HRESULT RecordingDevice::CreateIndexBuffer(std::uint32_t bytes, std::shared_ptr<DeviceBuffer>& b) {
    m_world.Record("CreateIndexBuffer " + std::to_string(bytes));
    const HRESULT hr = m_world.Result("CreateIndexBuffer");
    if (SUCCEEDED(hr))
        b = std::make_shared<FakeBuffer>(m_world, bytes);
    return hr;
}

HRESULT RecordingDevice::CreateTexture(std::uint32_t w, std::uint32_t h, bool autoMipMaps, PixelFormat format,
                                       std::shared_ptr<DeviceTexture>& texture) {
    m_world.Record("CreateTexture " + std::to_string(w) + "x" + std::to_string(h) +
                   (autoMipMaps ? " mips" : ""));
    const HRESULT hr = m_world.Result("CreateTexture");
    if (SUCCEEDED(hr))
        texture = std::make_shared<FakeTexture>(m_world, w, h, format, false, autoMipMaps);
    return hr;
}

// Answered from the world's set of formats, neither recorded nor scripted, so tests steer it by
// editing that set.
HRESULT RecordingDevice::CheckCubeFormat(PixelFormat format) {
    return m_world.cubeFormats.contains(format) ? S_OK : D3DERR_NOTAVAILABLE;
}

// The format is not checked against cubeFormats here; callers are expected to have asked
// CheckCubeFormat.
HRESULT RecordingDevice::CreateCubeTexture(std::uint32_t edge, PixelFormat format,
                                           std::shared_ptr<DeviceTexture>& t) {
    m_world.Record("CreateCubeTexture " + std::to_string(edge));
    const HRESULT hr = m_world.Result("CreateCubeTexture");
    if (SUCCEEDED(hr))
        t = std::make_shared<FakeTexture>(m_world, edge, edge, format, true, false);
    return hr;
}

HRESULT RecordingDevice::CreateStateBlock(const RenderStateRecord& record,
                                          std::shared_ptr<DeviceStateBlock>& block) {
    m_world.Record("CreateStateBlock");
    const HRESULT hr = m_world.Result("CreateStateBlock");
    if (SUCCEEDED(hr))
        block = std::make_shared<FakeStateBlock>(record);
    return hr;
}

// Merges the block's record over the states already there. The script is not asked, so a failure
// queued under this name has no effect; the same holds for ApplyStates.
HRESULT RecordingDevice::ApplyStateBlock(const DeviceStateBlock& block) {
    m_world.Record("ApplyStateBlock");
    state.Merge(block.Record());
    return S_OK;
}

HRESULT RecordingDevice::ApplyStates(const RenderStateRecord& record) {
    m_world.Record("ApplyStates");
    state.Merge(record);
    return S_OK;
}

// Every stage is recorded, but only the texture of stage 0 is remembered, as a plain pointer that
// does not keep it alive.
HRESULT RecordingDevice::SetTexture(std::uint32_t stage, DeviceTexture* t) {
    m_world.Record("SetTexture " + std::to_string(stage) + (t ? "" : " null"));
    if (stage == 0)
        texture = t;
    return S_OK;
}

// The matrix is dropped; tests can check which transforms were set and in what order, not their
// values.
HRESULT RecordingDevice::SetTransform(TransformKind kind, const Matrix4&) {
    m_world.Record("SetTransform " + std::to_string(static_cast<std::uint32_t>(kind)));
    return S_OK;
}

HRESULT RecordingDevice::SetIndices(const std::shared_ptr<DeviceBuffer>&) {
    m_world.Record("SetIndices");
    return m_world.Result("SetIndices");
}

HRESULT RecordingDevice::SetStreamSource(const std::shared_ptr<DeviceBuffer>&, std::uint32_t stride) {
    m_world.Record("SetStreamSource " + std::to_string(stride));
    return m_world.Result("SetStreamSource");
}

HRESULT RecordingDevice::SetVertexLayout(VertexLayout layout) {
    m_world.Record("SetVertexLayout " + std::to_string(static_cast<std::uint32_t>(layout)));
    return m_world.Result("SetVertexLayout");
}

// The text reads like "DrawPrimitive 4 start 0 count 4", with the type as its number and the count
// in primitives, not vertices. Tests match it literally, so a change of wording breaks them.
HRESULT RecordingDevice::DrawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t count) {
    std::ostringstream s;
    s << "DrawPrimitive " << static_cast<int>(type) << " start " << startVertex << " count " << count;
    m_world.Record(s.str());
    return m_world.Result("DrawPrimitive");
}

HRESULT RecordingDevice::DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex,
                                              std::uint32_t minIndex, std::uint32_t vertexCount,
                                              std::uint32_t startIndex, std::uint32_t primitiveCount) {
    std::ostringstream s;
    s << "DrawIndexedPrimitive " << static_cast<int>(type) << " base " << baseVertex << " min " << minIndex
      << " vertices " << vertexCount << " start " << startIndex << " count " << primitiveCount;
    m_world.Record(s.str());
    return m_world.Result("DrawIndexedPrimitive");
}

HRESULT RecordingSystem::CreateDevice(std::uint32_t adapter, bool softwareOnly,
                                      std::unique_ptr<RenderDevice>& device) {
    m_world.Record("CreateDevice " + std::to_string(adapter) + (softwareOnly ? " software" : ""));
    const HRESULT hr = m_world.Result("CreateDevice");
    if (FAILED(hr))
        return hr;
    auto made = std::make_unique<RecordingDevice>(m_world);
    // The plain pointer must be stored before the move below empties made. It is good only while
    // the owner of the device keeps it.
    devices.push_back(made.get());
    ++m_world.devicesMade;
    device = std::move(made);
    return S_OK;
}

namespace {
// Numbers the markers across all tests of the process, so no two share a text.
int g_markers = 0;
} // namespace

LogMarker::LogMarker() : m_marker("[device test marker " + std::to_string(++g_markers) + "]\n") {
    core::WriteLog(m_marker);
}

// Searches from the end for this marker's own text. If the marker is no longer in the log, the
// whole log is returned, as everything left may be newer.
std::string LogMarker::Text() const {
    const std::string log = core::ReadLog();
    const std::size_t at = log.rfind(m_marker);
    return at == std::string::npos ? log : log.substr(at + m_marker.size());
}

// Counts occurrences, not lines, so a part of a line is enough and two in one line count twice.
// The text sought must not be empty, because the search moves on by its length.
int LogMarker::Count(const std::string& line) const {
    const std::string text = Text();
    int n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
        ++n;
    return n;
}

} // namespace devicetest
