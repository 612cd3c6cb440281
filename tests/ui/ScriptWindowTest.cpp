// The window object scripts and pages see: dialog ends, modal runs, state notices.
#include "UiTestHarness.h"

#include "platform/EventLoop.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/ScriptWindow.h"

#include "RecordingSink.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {

// Checks what a ScriptWindow reports to its callers and listeners: dialog results, modal runs,
// state changes and its view panel. The fixture ties the object to a window that is created but
// never shown, and a RecordingSink collects the state notices, which arrive as WindowState_
// values. The last test uses a shown top-level window instead, because minimising needs the window
// system to take part; there the window's own message handler tells the object to look at its
// state again.
class ScriptWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.Create();
        object = MakeCom<ScriptWindow>();
        object->SetHwnd(window.GetHwnd());
        sink = MakeCom<RecordingSink>();
        std::uint32_t cookie = 0;
        ASSERT_EQ(object->GetPropertyNotifySinks().Advise(sink.Get(), &cookie), S_OK);
    }
    platform::Window window;
    ComPtr<ScriptWindow> object;
    ComPtr<RecordingSink> sink;
};

TEST_F(ScriptWindowTest, EndDialogKeepsTheFirstValueAndDoModalThenReturnsAtOnce) {
    int ends = 0;
    // Counts how often the handler runs: the second endDialog still returns S_OK but neither calls
    // it again nor replaces "open".
    object->SetEndDialogHandler([&ends] { ++ends; });
    EXPECT_EQ(object->endDialog(Variant::String(u"open")), S_OK);
    EXPECT_EQ(object->endDialog(Variant::String(u"merge")), S_OK);
    EXPECT_EQ(ends, 1);
    Variant value;
    ASSERT_EQ(object->doModal(&value), S_OK); // the window is still there: returns without a loop
    EXPECT_EQ(value.StringView(), u"open");
    Variant copy;
    ASSERT_EQ(object->get_dialogReturnValue(&copy), S_OK);
    EXPECT_EQ(copy.StringView(), u"open");
    EXPECT_EQ(object->doModal(nullptr), E_POINTER);
}

TEST_F(ScriptWindowTest, DoModalRunsUntilTheDialogEnds) {
    // A timer ends the dialog from inside the modal loop.
    platform::SetOneShotTimer(window.GetHwnd(), 1, 1,
                              [this](platform::UINT_PTR) { object->endDialog(Variant::Int(7)); });
    // doModal blocks, so the timer has to be set before it; nothing else in this test would end
    // the loop.
    Variant value;
    ASSERT_EQ(object->doModal(&value), S_OK);
    EXPECT_EQ(value.lVal, 7);
}

TEST_F(ScriptWindowTest, DestroyedWindowIsClosedAndTellsItsListeners) {
    platform::DestroyWindow(window.GetHwnd());
    object->OnWindowDestroyed();
    VARIANT_BOOL closed = VARIANT_FALSE;
    ASSERT_EQ(object->get_isClosed(&closed), S_OK);
    EXPECT_EQ(closed, VARIANT_TRUE);
    // A change of state sends two notices, first the state being left and then the new one, so a
    // restored window that is destroyed gives Restored, Closed.
    EXPECT_EQ(sink->changes, (std::vector<DISPID>{WindowState_Restored, WindowState_Closed}));
    EXPECT_EQ(object->maximize(), S_OK); // nothing to maximise
    EXPECT_EQ(object->GetState(), WindowState_Closed);
}

TEST_F(ScriptWindowTest, ViewPanelIsSetOnce) {
    auto first = MakeCom<RecordingSink>();
    auto second = MakeCom<RecordingSink>();
    ComPtr<IDispatch> a = MakeCom<ScriptWindow>(), b = MakeCom<ScriptWindow>();
    EXPECT_EQ(object->put_viewPanel(nullptr), E_INVALIDARG);
    EXPECT_EQ(object->put_viewPanel(a.Get()), S_OK);
    // The null refused before did not use up the one set, but a second object is turned away and
    // the first stays.
    EXPECT_EQ(object->put_viewPanel(b.Get()), E_FAIL);
    ComPtr<IDispatch> kept;
    ASSERT_EQ(object->get_viewPanel(&kept), S_OK);
    EXPECT_EQ(kept.Get(), a.Get());
}

// A real window on the test display: minimising tells "restored" is over, then "minimized".
TEST(ScriptWindowOnScreen, MinimisingFiresRestoredThenMinimized) {
    ASSERT_TRUE(platform::gtk::InitGtk());
    class Top final : public platform::Window {
    public:
        ComPtr<ScriptWindow> object = MakeCom<ScriptWindow>();
        platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM w, platform::LPARAM l) override {
            if (message == platform::WM_WINDOWPOSCHANGED)
                object->UpdateState();
            return platform::Window::WindowProc(message, w, l);
        }
    } top;
    top.Create();
    platform::SetWindowPos(top.GetHwnd(), 50, 50, 300, 200, platform::SWP_NOZORDER);
    ASSERT_TRUE(platform::gtk::AttachTopLevel(top));
    top.object->SetHwnd(top.GetHwnd());
    // The sink is attached before the window is shown, so the checks on changes[0] and changes[1]
    // also prove that showing it sends no notice of its own.
    auto sink = MakeCom<RecordingSink>();
    std::uint32_t cookie;
    top.object->GetPropertyNotifySinks().Advise(sink.Get(), &cookie);
    platform::ShowWindow(top.GetHwnd(), platform::SW_SHOW);
    ASSERT_TRUE(
        uitest::WaitFor([&] { return gtk_widget_get_mapped(platform::gtk::GetWidget(top.GetHwnd())); }));
    uitest::Settle();
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(top.GetHwnd()), "script_window_before_minimize");
    ASSERT_EQ(top.object->minimize(), S_OK);
    // The window system carries out the minimising in its own time, so the state is waited for and
    // not read straight after the call.
    EXPECT_TRUE(uitest::WaitFor([&] { return top.object->GetState() == WindowState_Minimized; }));
    uitest::Settle();
    ASSERT_GE(sink->changes.size(), 2u);
    EXPECT_EQ(sink->changes[0], WindowState_Restored);
    EXPECT_EQ(sink->changes[1], WindowState_Minimized);
    VARIANT_BOOL minimized = VARIANT_FALSE;
    top.object->get_isMinimized(&minimized);
    EXPECT_EQ(minimized, VARIANT_TRUE);
    platform::DestroyWindow(top.GetHwnd());
}

} // namespace
