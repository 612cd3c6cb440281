// Point picking in the main window under Xvfb: real pointer input (XTest) over the top viewport of the
// layout's view panel ends a picker's wait exactly at a line's end, with a screenshot of the view.
#include "UiTestHarness.h"

#include "core/SettingsFile.h"
#include "display/ViewPanel.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "geometry/CComClassPtr.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "input/PointPickerObject.h"
#include "platform/EventLoop.h"
#include "platform/gtk/GtkInput.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/LayoutViewPanel.h"
#include "ui/MainWindow.h"
#include "ui/ProtocolHandler.h"
#include "ui/UIWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <gdk/gdk.h>
#include <glib.h>
#include <string>
#include <vector>

namespace {

// Pointer input given from the loop itself (so that it reaches the picker's wait and the drag detection
// a press starts), one step once the one before became a posted mouse message.
class InputScript {
public:
    explicit InputScript(std::vector<std::function<void()>> steps) : m_steps(std::move(steps)) {
        m_source = g_timeout_add(2, &InputScript::Tick, this);
    }
    ~InputScript() {
        if (m_source)
            g_source_remove(m_source);
    }

private:
    bool Seen() const { return platform::gtk::GetPostedMouseMessageCount() > m_countBefore; }
    static gboolean Tick(gpointer data) {
        auto* self = static_cast<InputScript*>(data);
        if (self->m_next > 0 && !self->Seen())
            return TRUE;
        if (self->m_next == self->m_steps.size()) {
            self->m_source = 0;
            return FALSE;
        }
        self->m_countBefore = platform::gtk::GetPostedMouseMessageCount();
        self->m_steps[self->m_next++]();
        return TRUE;
    }
    std::vector<std::function<void()>> m_steps;
    std::size_t m_next = 0;
    std::uint64_t m_countBefore = 0;
    guint m_source = 0;
};

// A PNG of what the screen shows in the rectangle (viewports present into X windows of their own).
bool SaveScreen(const PixelRect& r, const std::string& name) {
    GdkPixbuf* pixbuf =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.left, r.top, r.Width(), r.Height());
    if (!pixbuf)
        return false;
    const std::string path = uitest::TestOutputDir() + "/" + name + ".png";
    const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    return saved;
}

class PickingWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::gtk::InitGtk());
        RegisterProtocolHandler();
        ini = std::filesystem::temp_directory_path() / ("vyn-picking-" + std::to_string(::getpid()) + ".ini");
        std::filesystem::remove(ini);
        core::GetSettingsFile().SetPath(platform::FromUtf8(ini.string()));
        GetGeometryDatabase()->BeginNewDocument();
        main = std::make_unique<CMainWindow>();
        ASSERT_TRUE(main->Initialize());
        ASSERT_TRUE(
            uitest::WaitFor([this] { return main->finished && platform::IsWindowVisible(main->GetHwnd()); }));
        panel = FindMainWindowViewPanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(uitest::WaitFor([this] {
            for (Viewport* v : panel->GetViewports())
                if (!platform::IsWindowVisible(v->GetHwnd()) || v->GetClientWidth() < 100 ||
                    v->GetPaintCount() == 0)
                    return false;
            return true;
        }));
        uitest::Settle();
    }
    void TearDown() override {
        main.reset();
        platform::MSG msg;
        while (platform::PeekMessage(msg))
            if (msg.message != platform::WM_QUIT)
                platform::DispatchMessage(msg);
        std::filesystem::remove(ini);
    }

    std::filesystem::path ini;
    std::unique_ptr<CMainWindow> main;
    ViewPanel* panel = nullptr;
};

TEST_F(PickingWindowTest, AClickNearALinesEndFinishesAtTheEnd) {
    Viewport* top = panel->GetViewport(ViewportKind_Top);
    const Point3d a(1, 1, 0), b(4, 3, 0);
    CComClassPtr<GeomObjectBase> line(static_cast<GeomObjectBase*>(CreateLineObject(a, b)));
    GetGeometryDatabase()->AddObject(line.Get());
    top->Invalidate();
    uitest::Settle();
    Point2d end;
    top->GetCamera().ProjectPoints(1, &b, &end);
    int sx = int(end.x) + 3, sy = int(end.y) - 2;
    top->ClientToScreen(&sx, &sy);

    ComPtr<PointPickerObject> picker = NewPointPicker();
    InputScript input({[=] { uitest::MoveMouse(sx, sy); }, [=] { uitest::MoveMouse(sx + 1, sy); },
                       [] { uitest::PressButton(1, true); }, [] { uitest::PressButton(1, false); }});
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(picker->waitForEvent(&result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    const PointPicker& p = picker->Picker();
    ASSERT_TRUE(p.HasPoint());
    EXPECT_EQ(p.GetCurrentPoint(), b) << "exactly at the end";
    ASSERT_FALSE(p.GetCurrentSnaps().empty());
    EXPECT_EQ(p.GetCurrentSnaps().front().type, ObjectSnap_End);
    top->Invalidate();
    uitest::Settle();
    EXPECT_TRUE(SaveScreen(top->GetScreenRect(), "picking_end_snap"));
}

} // namespace
