// Devices and swap chains of the renderer: window sizes, adapters, device loss and pruning.
#include "DeviceFixture.h"
#include "display/ViewportManager.h"

namespace devicetest {
namespace {

using Devices = DeviceFixture;

TEST_F(Devices, EmptyClientAreaGetsNoDeviceAndNoLogLine) {
    LogMarker log;
    // One empty dimension is enough for a refusal, so width and height are tried separately. The
    // zero in devicesMade shows that the refusal comes before a device is created.
    EXPECT_EQ(Paint(Window(0, 200)), E_FAIL);
    EXPECT_EQ(Paint(Window(300, 0)), E_FAIL);
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(world.devicesMade, 0);
}

TEST_F(Devices, WindowsOfOneSizeShareOneEntryWithoutTargetSwitches) {
    DeviceRecord* first = nullptr;
    DeviceRecord* second = nullptr;
    ASSERT_EQ(Paint(Window(300, 200), &first), S_OK);
    // Clearing the recorded calls after the first paint makes the counts below cover the second
    // paint alone.
    world.ClearCalls();
    ASSERT_EQ(Paint(Window(300, 200), &second), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->swapChains.size(), 1u);
    EXPECT_EQ(world.Count("SetRenderTarget"), 0);
    // The count matches part of a recorded call, so "Create" covers devices, colour targets and
    // depth buffers together.
    EXPECT_EQ(world.Count("Create"), 0);
    // Another size gets its own entry and becomes the target; going back selects the first one again.
    ASSERT_EQ(Paint(Window(640, 480)), S_OK);
    EXPECT_EQ(first->swapChains.size(), 2u);
    EXPECT_EQ(world.Count("SetRenderTarget 640x480"), 1);
    ASSERT_EQ(Paint(Window(300, 200)), S_OK);
    // The calls were last cleared before the second paint, so this single switch to 300x200
    // belongs to the return from 640x480.
    EXPECT_EQ(world.Count("SetRenderTarget 300x200"), 1);
    EXPECT_TRUE(first->swapChains[0].current);
    EXPECT_FALSE(first->swapChains[1].current);
}

TEST_F(Devices, UnknownMonitorDrawsOnAdapterZeroWithTheLine) {
    LogMarker log;
    DeviceRecord* record = nullptr;
    ASSERT_EQ(Paint(Window(300, 200, 999), &record), S_OK);
    EXPECT_EQ(record->adapter, 0u);
    EXPECT_EQ(log.Count("Could not find a match - using primary adapter"), 1);
}

TEST_F(Devices, SecondAdapterGetsItsOwnRecordAndRecordsStayPut) {
    // Monitor handles map to adapters by position, so monitor 103 must give adapter 3.
    world.adapterMonitors = {100, 101, 102, 103, 104, 105};
    DeviceRecord* first = nullptr;
    ASSERT_EQ(Paint(Window(300, 200, 100), &first), S_OK);
    // More adapters than the four reserved places: the first record must not move.
    for (std::uintptr_t monitor = 101; monitor <= 105; ++monitor) {
        DeviceRecord* other = nullptr;
        ASSERT_EQ(Paint(Window(300, 200, monitor), &other), S_OK);
        EXPECT_EQ(other->adapter, std::uint32_t(monitor - 100));
    }
    EXPECT_EQ(d3d.Records().size(), 6u);
    // Callers keep plain DeviceRecord pointers, so the address has to stay the same while the list
    // grows to six.
    EXPECT_EQ(d3d.Records()[0].get(), first);
    EXPECT_EQ(first->adapter, 0u);
    EXPECT_EQ(first->swapChains.size(), 1u);
}

TEST_F(Devices, DeviceCreationTriesTwiceThenFailsUntilTheNextPaint) {
    LogMarker log;
    // Two queued failures use up both attempts of a single paint. The number in the log lines is
    // E_OUTOFMEMORY printed as a signed 32-bit value.
    world.Fail("CreateDevice", E_OUTOFMEMORY, 2);
    EXPECT_EQ(Paint(Window(300, 200)), E_OUTOFMEMORY);
    EXPECT_EQ(world.Count("CreateDevice 0 software"), 1);
    EXPECT_EQ(log.Count("First attempt at creating device failed, trying a second time hr = -2147024882"), 1);
    EXPECT_EQ(log.Count("All attempts at CreateDevice failed hr = -2147024882"), 1);
    EXPECT_EQ(log.Count(": CreateDevice failed hr = -2147024882"), 1);
    // A failed creation must leave no half-made record behind, so that the next paint starts from
    // the beginning and succeeds.
    EXPECT_TRUE(d3d.Records().empty());
    EXPECT_EQ(Paint(Window(300, 200)), S_OK);
}

TEST_F(Devices, LostDeviceLogsOnceAPaintThenResetsAndRemakesTheEntry) {
    DeviceRecord& record = Record();
    world.ClearCalls();
    // The answers are used in order: paints one and two see a lost device, paint three sees one
    // that is ready for a reset, and paint four finds it working.
    world.Fail("TestCooperativeLevel", D3DERR_DEVICELOST, 2);
    world.Fail("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    for (int paint = 0; paint < 2; ++paint) {
        // A new marker for each paint lets the newline count prove one line per paint, not one in
        // total.
        LogMarker log;
        EXPECT_EQ(Paint(Window(300, 200)), D3DERR_DEVICELOST);
        EXPECT_EQ(log.Count("\n"), 1) << log.Text();
        EXPECT_EQ(log.Count("TestCooperativeLevel returned D3DERR_DEVICELOST"), 1);
    }
    // While the device is lost, nothing may be created or reset; the paint just returns the error.
    EXPECT_EQ(world.Count("Create"), 0);
    EXPECT_EQ(world.Count("Reset"), 0);
    EXPECT_EQ(Paint(Window(300, 200)), S_OK);
    EXPECT_EQ(world.Count("Reset"), 1);
    EXPECT_EQ(world.Count("CreateColorTarget 300x200"), 1);
    ASSERT_EQ(record.swapChains.size(), 1u);
    EXPECT_TRUE(record.swapChains[0].current);
    EXPECT_EQ(Paint(Window(300, 200)), S_OK);
    // The count is still 1, so the fourth paint did not reset a device that was already working.
    EXPECT_EQ(world.Count("Reset"), 1);
}

TEST_F(Devices, ResetDropsDefaultPoolResourcesAndKeepsManagedOnes) {
    DeviceRecord& record = Record();
    std::shared_ptr<DeviceBuffer> buffer;
    ASSERT_EQ(Direct3D::GetMeshVertexBuffer(record, 1000, buffer), S_OK);
    // A mode is set so that the later check for mode 0 shows that the reset clears it.
    ASSERT_EQ(Direct3D::SetRenderMode(record, 3, nullptr), S_OK);
    std::shared_ptr<DeviceTexture> managed;
    ASSERT_EQ(Device().CreateTexture(16, 16, false, PixelFormat::A8R8G8B8, managed), S_OK);
    record.textureCache[u"icon"] = managed;
    // Direct3D 9 refuses a reset while default-pool resources are alive, so targets, dynamic
    // buffers and state blocks must go first. Managed textures survive it, and the cache may keep
    // them.
    ASSERT_EQ(d3d.ResetDevice(record), S_OK);
    EXPECT_TRUE(record.swapChains.empty());
    EXPECT_FALSE(record.vertexBuffers[3]);
    EXPECT_EQ(record.vertexCapacities[3], 0u);
    EXPECT_FALSE(record.stateBlocks[2]);
    EXPECT_EQ(record.currentRenderMode, 0u);
    EXPECT_EQ(record.textureCache.at(u"icon"), managed);
    EXPECT_TRUE(record.defaultRenderTarget);
}

// One row of the table: which call reports a loss, how often, and what CreateSwapChain must then
// return and have called.
struct LostCreateCase {
    const char* name;
    const char* failingCall; // the call that answers "device lost"
    int losses;
    HRESULT expected;
    int colourTargets; // CreateColorTarget calls made
    int resets;
};

class LostCreate : public DeviceFixture, public ::testing::WithParamInterface<LostCreateCase> {};

// A first loss leads to an eviction, a reset and one more attempt; a second loss is returned to
// the caller. The colour target is made before the depth buffer, so a lost depth buffer also costs
// two colour targets.
TEST_P(LostCreate, SecondAttemptOnlyAfterALoss) {
    const LostCreateCase& c = GetParam();
    DeviceRecord& record = Record();
    world.ClearCalls();
    LogMarker log;
    world.Fail(c.failingCall, D3DERR_DEVICELOST, c.losses);
    EXPECT_EQ(d3d.CreateSwapChain(record, 640, 480), c.expected);
    EXPECT_EQ(world.Count("CreateColorTarget"), c.colourTargets);
    EXPECT_EQ(world.Count("Reset"), c.resets);
    EXPECT_EQ(world.Count("EvictManagedResources"), c.resets);
    if (FAILED(c.expected)) {
        // Only the final failure is logged in this form, so two losses still give one line.
        EXPECT_EQ(log.Count("failed hr = " + std::to_string(D3DERR_DEVICELOST)), 1);
    }
    // The reset drops the 300x200 entry that Record() made. Success therefore leaves only the new
    // 640x480 entry, and failure leaves none.
    EXPECT_EQ(record.swapChains.size(), SUCCEEDED(c.expected) ? 1u : 0u);
}

// The row names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, LostCreate,
    ::testing::Values(LostCreateCase{"OneLostSwapChain", "CreateColorTarget", 1, S_OK, 2, 1},
                      LostCreateCase{"TwoLostSwapChains", "CreateColorTarget", 2, D3DERR_DEVICELOST, 2, 1},
                      LostCreateCase{"OneLostDepth", "CreateDepthStencil", 1, S_OK, 2, 1},
                      LostCreateCase{"TwoLostDepths", "CreateDepthStencil", 2, D3DERR_DEVICELOST, 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Devices, IncompatibleHardwareBoxesShowOnceAndLogEveryTime) {
    LogMarker log;
    // Three queued failures serve exactly three paints, after which this check passes again and
    // the next one can be made to fail.
    world.Fail("CheckDepthStencilFormat", E_FAIL, 3);
    for (int paint = 0; paint < 3; ++paint)
        EXPECT_EQ(Paint(Window(300, 200)), E_FAIL);
    world.Fail("CheckDepthStencilMatch", E_FAIL, 2);
    for (int paint = 0; paint < 2; ++paint)
        EXPECT_EQ(Paint(Window(300, 200)), E_FAIL);
    EXPECT_EQ(log.Count("CheckDeviceFormat failed hr = -2147467259"), 3);
    EXPECT_EQ(log.Count("CheckDepthStencilMatch failed hr = -2147467259"), 2);
    // Five failed paints give two boxes, one for each kind of failure, although every paint writes
    // its log line.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], u"Incompatible hardware");
    EXPECT_EQ(boxes[1], u"Incompatible hardware or display mode");
    // The failures are used up, and this paint succeeds: a box shown earlier does not block the
    // renderer.
    EXPECT_EQ(Paint(Window(300, 200)), S_OK);
}

TEST_F(Devices, PruningDropsUnusedSizesAndReturnsToTheSmallTarget) {
    world.adapterMonitors = {100, 101};
    DeviceRecord* record = nullptr;
    ASSERT_EQ(Paint(Window(300, 200), &record), S_OK);
    ASSERT_EQ(Paint(Window(640, 480), &record), S_OK);
    ASSERT_EQ(Paint(Window(300, 200, 101)), S_OK);
    ASSERT_EQ(d3d.Records().size(), 2u);
    world.ClearCalls();
    // The 640×480 window (current) is hidden and nothing is left on the second monitor.
    d3d.PruneDevices({Window(300, 200)});
    ASSERT_EQ(d3d.Records().size(), 1u);
    EXPECT_EQ(d3d.Records()[0].get(), record);
    ASSERT_EQ(record->swapChains.size(), 1u);
    EXPECT_EQ(record->swapChains[0].width, 300);
    // The surviving entry was not the current one, and pruning does not select it. The device
    // rests on the small default target until the next paint.
    EXPECT_FALSE(record->swapChains[0].current);
    // The dropped size was still bound to the device, so its depth buffer is unbound and the 32x32
    // target set in its place.
    EXPECT_EQ(world.Count("SetDepthStencil null"), 1);
    EXPECT_EQ(world.Count("SetRenderTarget 32x32"), 1);
    EXPECT_EQ(Device().GetRenderTarget()->Width(), 32u);
    // Nothing shown at all drops the last record.
    d3d.PruneDevices({});
    EXPECT_TRUE(d3d.Records().empty());
}

} // namespace
} // namespace devicetest

namespace devicetest {
namespace {

// The program's renderer is the one the viewport manager hands its shown windows to: with no view panel
// shown, every device record goes.
TEST(ProgramRenderer, ViewportManagerPrunesItsDevices) {
    static FakeWorld world; // the program's renderer outlives the test
    // The only adapter is given monitor 0 to match the window handle used in the request below.
    world.adapterMonitors = {0};
    Direct3D* d3d = GetDirect3D();
    ASSERT_TRUE(d3d->CreateWith(std::make_unique<RecordingSystem>(world)));
    DeviceRecord* record = nullptr;
    RenderDevice* device = nullptr;
    std::shared_ptr<DeviceSurface> swapChain;
    ASSERT_EQ(d3d->GetDeviceForWindow(RenderWindow{0, 300, 200, {}}, record, device, swapChain), S_OK);
    ASSERT_EQ(d3d->Records().size(), 1u);
    // No view panel exists in this test, so the list of shown windows is empty and the record must
    // go.
    ReleaseIdleAdapterDevices();
    EXPECT_TRUE(d3d->Records().empty());
}

} // namespace
} // namespace devicetest
