// The viewports' mouse input reaches the waits once the UI's services are installed: with a command
// running, a press, the moves while it is held and the release are kept for the next wait.
#include "CommandTestSupport.h"

#include "display/ViewportServices.h"
#include "factory/ScriptHost.h"
#include "ui/MainWindow.h"
#include "ui/UIServices.h"

namespace {

class ViewportRoutingTest : public CommandTest {
protected:
    void TearDown() override {
        // What the UI installed, out again for the tests that follow in this process.
        GetViewportServices() = ViewportServices();
        GetMainWindowCommandHooks() = MainWindowCommandHooks();
        SetCommandUI(nullptr);
        SetScriptErrorReporter(nullptr);
        SetComputeScriptErrorHandler(nullptr);
        manager().runningCommand = nullptr;
        CommandTest::TearDown();
    }
};

TEST_F(ViewportRoutingTest, HeldMovesBetweenPressAndReleaseAreKeptForTheNextWait) {
    InstallUIServices();
    const ViewportServices& services = GetViewportServices();
    ASSERT_TRUE(services.forwardToWaitingObject);
    EXPECT_FALSE(services.isCommandRunning());
    manager().runningCommand = manager().GetBuiltInCommand(u"undo");
    EXPECT_TRUE(services.isCommandRunning());
    EXPECT_FALSE(services.isWaiting());

    services.forwardToWaitingObject(vynmsg::WM_MOUSEMOVE, nullptr, 1, 1); // no button: dropped
    services.forwardToWaitingObject(vynmsg::WM_LBUTTONDOWN, nullptr, 2, 2);
    services.forwardToWaitingObject(vynmsg::WM_MOUSEMOVE, nullptr, 3, 3);
    services.forwardToWaitingObject(vynmsg::WM_LBUTTONUP, nullptr, 4, 4);
    services.forwardToWaitingObject(vynmsg::WM_MOUSEMOVE, nullptr, 5, 5); // released: dropped
    const auto& recorded = waits().GetRecordedInput();
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0].message, vynmsg::WM_LBUTTONDOWN);
    EXPECT_EQ(recorded[1].x, 3);
    EXPECT_EQ(recorded[2].message, vynmsg::WM_LBUTTONUP);

    // The press finishes the picker that waits next.
    ComPtr<RecordingWaiter> w = MakeCom<RecordingWaiter>();
    EXPECT_TRUE(w->WaitForEvent());
    ASSERT_EQ(w->log.size(), 1u);
    EXPECT_EQ(w->log[0].x, 2);
}

} // namespace
