// Shared setup of the point-picker tests: an empty document, a headless view panel of 801 x 601 pixels,
// drawing aids and grid of the test's own, and helpers to place objects and to find where a model point
// lies on screen.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/ViewPanel.h"
#include "display/ViewportManager.h"
#include "display/ViewportServices.h"
#include "document/GeometryDatabase.h"
#include "geometry/BRep.h"
#include "geometry/CComClassPtr.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "input/PickedPointHistory.h"
#include "input/PointPicker.h"
#include "objectmodel/DrawingAidsObject.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"

// Compares each coordinate by itself, so the distance between the points may be up to sqrt(3)
// times the tolerance. A tolerance of 0 demands equal coordinates. A failure is recorded and the
// test goes on.
inline void ExpectNear(const Point3d& a, const Point3d& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class PickerTest : public ::testing::Test {
protected:
    // Has to be declared before loop, which is constructed from it.
    platform::ManualClock clock{1000};
    platform::EventLoop loop{clock};
    // The picker settings read these three members through functions, so a test can change them
    // between two tracks and the next track sees the new values.
    DrawingAidsSettings aids;
    double gridStep = 1;
    bool showHiddenLines = false;
    std::unique_ptr<ViewPanel> panel;
    // Belongs to panel and is valid only while the panel exists.
    Viewport* top = nullptr;

    // Clears the global state first, as another test may have left some behind. The distances set
    // here are the ones tests count on: straight snaps start within 5 pixels and hold to 12,
    // object snaps reach 10.
    void SetUp() override {
        Reset();
        aids.straightSnapActivateDistance = 5;
        aids.straightSnapKeepActiveDistance = 12;
        aids.objectSnapRadius = 10;
        aids.objectSnapMarkerDisplayRadius = 10;
        PointPickerSettings& s = GetPointPickerSettings();
        s = PointPickerSettings();
        s.drawingAids = [this]() -> const DrawingAidsSettings& { return aids; };
        s.gridSnapSize = [this] { return gridStep; };
        s.showHiddenLines = [this] { return showHiddenLines; };
        panel = std::make_unique<ViewPanel>();
        ASSERT_TRUE(panel->Create(nullptr));
        panel->Place({0, 0, 801, 601});
        top = panel->GetViewport(ViewportKind_Top);
    }
    // The panel goes before the objects it shows. The settings must be replaced as well, because
    // their functions hold a pointer to this fixture.
    void TearDown() override {
        panel.reset();
        m_objects.clear();
        GetPointPickerSettings() = PointPickerSettings();
        Reset();
    }

    static void Reset() {
        GetGeometryDatabase()->BeginNewDocument();
        GetViewportServices() = ViewportServices();
        GetViewportWindowServices() = ViewportWindowServices();
        ViewportReleaseCapture();
        SetHeadlessCursorPos(-1000, -1000);
        // A test may end with a key held down, as the Alt test does.
        for (int key : {vynmsg::VK_CONTROL, vynmsg::VK_MENU, 0x10})
            SetHeadlessKeyDown(key, false);
        GetPickedPointHistory() = PickedPointHistory();
    }

    // The fixture keeps a reference of its own, so the returned raw pointer stays usable until
    // TearDown.
    template <class T> T* Add(T* object) {
        CComClassPtr<GeomObjectBase> held(static_cast<GeomObjectBase*>(object));
        GetGeometryDatabase()->AddObject(held.Get());
        m_objects.push_back(held);
        return object;
    }
    Curve* AddLine(const Point3d& a, const Point3d& b) { return Add(CreateLineObject(a, b)); }

    Point2d Screen(Viewport* v, const Point3d& p) const {
        Point2d s;
        v->GetCamera().ProjectPoints(1, &p, &s);
        return s;
    }
    // Tracks at the screen position of the model point, moved by (dx, dy) pixels.
    bool TrackAt(PointPicker& picker, Viewport* v, const Point3d& p, double dx = 0, double dy = 0) {
        const Point2d s = Screen(v, p);
        return picker.TrackMouse(v, s.x + dx, s.y + dy);
    }
    // Looks through the whole list, since several snaps can apply to one point.
    static bool HasKind(const PointPicker& picker, int kind) {
        for (const ObjectSnapInfo& s : picker.GetCurrentSnaps())
            if (s.type == kind)
                return true;
        return false;
    }

private:
    std::vector<CComClassPtr<GeomObjectBase>> m_objects;
};
