// Shared setup of the viewport tests: an empty document and default viewport services before and after each
// test, a loop on a manual clock, and helpers to add objects.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "display/ViewPanel.h"
#include "display/ViewportManager.h"
#include "display/ViewportServices.h"
#include "document/GeometryDatabase.h"
#include "geometry/CComClassPtr.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/PointObject.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"

inline void ExpectPointNear(const Point3d& a, const Point3d& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class ViewportTest : public ::testing::Test {
protected:
    platform::ManualClock clock{1000};
    platform::EventLoop loop{clock};

    void SetUp() override { Reset(); }
    void TearDown() override {
        m_objects.clear();
        Reset();
    }

    static void Reset() {
        GetGeometryDatabase()->BeginNewDocument();
        GetViewportServices() = ViewportServices();
        GetViewportWindowServices() = ViewportWindowServices();
        GetViewNavigationSettings() = ViewNavigationSettings();
        ViewportReleaseCapture();
        GetViewportManager().SetInvalidateDeferred(false);
        ResetWheelAcceleration();
        SetHeadlessCursorPos(-1000, -1000);
        for (int key : {vynmsg::VK_CONTROL, vynmsg::VK_MENU})
            SetHeadlessKeyDown(key, false);
    }

    GeomObjectBase* AddPoint(const Point3d& p) {
        CComClassPtr<GeomObjectBase> object(static_cast<GeomObjectBase*>(CreatePointObject(p)));
        GetGeometryDatabase()->AddObject(object.Get());
        m_objects.push_back(object);
        return object.Get();
    }
    GeomObjectBase* AddLine(const Point3d& a, const Point3d& b) {
        CComClassPtr<GeomObjectBase> object(static_cast<GeomObjectBase*>(CreateLineObject(a, b)));
        GetGeometryDatabase()->AddObject(object.Get());
        m_objects.push_back(object);
        return object.Get();
    }

    // A view panel of the given client size at (0, 0) of the screen.
    std::unique_ptr<ViewPanel> MakePanel(int width = 801, int height = 601) {
        auto panel = std::make_unique<ViewPanel>();
        EXPECT_TRUE(panel->Create(nullptr));
        panel->Place({0, 0, width, height});
        return panel;
    }

    // Posts a mouse message to the viewport (client coordinates).
    static void PostMouse(Viewport* viewport, std::uint32_t message, int x, int y,
                          platform::WPARAM flags = 0) {
        platform::PostMessage(viewport->GetHwnd(), message, flags, vynmsg::MakePointParam(x, y));
    }

private:
    std::vector<CComClassPtr<GeomObjectBase>> m_objects;
};

// Drives timed loops on the manual clock: started by a posted message inside the loop, it steps the clock by
// the loop's period after every tick of the viewport's timer and calls the step with the tick number; a step
// that returns false ends the driving (it should have posted the button-up).
class LoopDriver : public platform::Window {
public:
    static constexpr std::uint32_t kStart = platform::WM_USER + 1;
    // wParam milliseconds pass.
    static constexpr std::uint32_t kAdvance = platform::WM_USER + 2;
    LoopDriver(platform::ManualClock& clock, std::function<bool(int tick)> step)
        : m_clock(clock), m_step(std::move(step)) {
        Create();
    }
    void PostStart() { platform::PostMessage(GetHwnd(), kStart, 0, 0); }
    int GetTicks() const { return m_ticks; }

    platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        if (message == kStart) {
            platform::SetTimer(GetHwnd(), 1, 20);
            m_clock.Advance(20);
            return 0;
        }
        if (message == kAdvance) {
            m_clock.Advance(wParam);
            return 0;
        }
        if (message == platform::WM_TIMER && wParam == 1) {
            ++m_ticks;
            if (m_step(m_ticks))
                m_clock.Advance(20);
            else
                platform::KillTimer(GetHwnd(), 1);
            return 0;
        }
        return platform::Window::WindowProc(message, wParam, lParam);
    }

private:
    platform::ManualClock& m_clock;
    std::function<bool(int)> m_step;
    int m_ticks = 0;
};
