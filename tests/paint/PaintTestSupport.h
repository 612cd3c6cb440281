// Shared pieces of the paint tests: a clean document and default settings around each test, objects
// added and kept alive, a viewport of a given kind and size without a panel, and PNG output.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display/PaintPicker.h"
#include "display/PngImage.h"
#include "display/ViewDisplaySettings.h"
#include "display/Viewport.h"
#include "display/ViewportPaint.h"
#include "display/ViewportServices.h"
#include "document/GeometryDatabase.h"
#include "geometry/BRep.h"
#include "geometry/CComClassPtr.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/PointObject.h"

namespace painttest {

inline std::string OutputPath(const std::string& name) {
    std::filesystem::create_directories(VYN_TEST_OUTPUT);
    return std::string(VYN_TEST_OUTPUT) + "/" + name;
}

class PaintTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override {
        m_objects.clear();
        Reset();
    }
    static void Reset() {
        GetGeometryDatabase()->BeginNewDocument();
        GetGeometryDatabase()->ClearTransformProxies();
        GetViewportServices() = ViewportServices();
        GetViewportWindowServices() = ViewportWindowServices();
        GetViewDisplaySettings() = ViewDisplaySettings();
        SetPaintPickerProvider({});
        ViewportReleaseCapture();
        SetHeadlessCursorPos(-1000, -1000);
    }

    template <class T> T* Add(T* object) {
        CComClassPtr<GeomObjectBase> held(static_cast<GeomObjectBase*>(object));
        GetGeometryDatabase()->AddObject(held.Get());
        m_objects.push_back(held);
        return object;
    }
    BRep* AddBox(const Point3d& origin, double sx, double sy, double sz) {
        ParamPlane frame = MakeWorldFrame();
        frame.origin = origin;
        return Add(CreateBoxObject(frame, sx, sy, sz));
    }

    // A viewport of the kind, sized to width × height, with its standard view.
    static std::unique_ptr<Viewport> MakeViewport(ViewportKind kind, int width = 400, int height = 300) {
        auto viewport = std::make_unique<Viewport>();
        EXPECT_TRUE(viewport->Create(nullptr, nullptr, kind));
        viewport->OnSize(width, height);
        viewport->ResetView(true);
        return viewport;
    }

private:
    std::vector<CComClassPtr<GeomObjectBase>> m_objects;
};

} // namespace painttest
