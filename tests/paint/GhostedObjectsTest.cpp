// The ghosted pass: while a transform previews, its originals are drawn as dimmed wires (halfway to the
// background) and not in the normal passes; a ghosted solid shows no shaded faces; shown control points of a
// ghosted curve are dimmed too.
#include <algorithm>
#include <cmath>

#include "PaintTestSupport.h"

#include "display/Direct3D.h"

namespace painttest {
namespace {

constexpr int kWidth = 320, kHeight = 240;

bool Render(Viewport& viewport, TextureBitmap& frame, const std::string& name) {
    DeviceRecord* record = nullptr;
    if (!viewport.Render(false, kWidth, kHeight, &record) || !record ||
        !Direct3D::CopyRenderTargetToBitmap(*record, frame))
        return false;
    for (std::size_t i = 3; i < frame.pixels.size(); i += 4)
        frame.pixels[i] = 255;
    return WritePngFile(OutputPath(name + ".png"), frame);
}

// How far the frame departs from the empty one: the largest summed channel difference of a pixel and the
// number of pixels that differ by more than 24.
struct Departure {
    int largest = 0;
    std::size_t pixels = 0;
};

Departure DepartureFrom(const TextureBitmap& frame, const TextureBitmap& empty) {
    Departure d;
    for (std::size_t p = 0; p + 3 < frame.pixels.size() && p + 3 < empty.pixels.size(); p += 4) {
        int sum = 0;
        for (int c = 0; c < 3; ++c)
            sum += std::abs(int(frame.pixels[p + c]) - int(empty.pixels[p + c]));
        d.largest = std::max(d.largest, sum);
        d.pixels += sum > 24;
    }
    return d;
}

class GhostedObjects : public PaintTest {};

TEST_F(GhostedObjects, ACurveIsDrawnDimmedAndASolidAsWires) {
    struct Case {
        const char* name;
        ViewportKind kind;
        bool solid;
    };
    for (const Case& c :
         {Case{"ghosted-curve", ViewportKind_Top, false}, Case{"ghosted-box", ViewportKind_3D, true}}) {
        SCOPED_TRACE(c.name);
        GetGeometryDatabase()->BeginNewDocument();
        auto viewport = MakeViewport(c.kind, kWidth, kHeight);
        TextureBitmap empty, shown, ghosted;
        ASSERT_TRUE(Render(*viewport, empty, std::string(c.name) + "-empty")) << "no OpenGL device";
        GeomObjectBase* object = c.solid ? static_cast<GeomObjectBase*>(AddBox({-5, -5, 0}, 10, 10, 10))
                                         : Add(CreateLineObject({-10, -5, 0}, {10, 5, 0}));
        ASSERT_TRUE(Render(*viewport, shown, std::string(c.name) + "-shown"));
        object->SetGhosted(1);
        ASSERT_TRUE(Render(*viewport, ghosted, c.name));
        const Departure s = DepartureFrom(shown, empty), g = DepartureFrom(ghosted, empty);
        ASSERT_GT(s.largest, 60);
        ASSERT_GT(g.pixels, 0u) << "the ghosted object is drawn";
        if (c.solid) {
            // Only the edges: far fewer pixels than the shaded box.
            EXPECT_LT(g.pixels * 4, s.pixels);
        } else {
            EXPECT_NEAR(g.largest, s.largest / 2.0, 0.15 * s.largest + 6);
            EXPECT_GT(g.pixels * 2, s.pixels) << "the whole curve is drawn";
        }
    }
}

// The largest summed channel difference from the empty frame within r pixels of the model point.
int DepartureNear(const Viewport& viewport, const Point3d& p, const TextureBitmap& frame,
                  const TextureBitmap& empty, int r) {
    Point2d s;
    viewport.GetCamera().ProjectPoints(1, &p, &s);
    const int cx = int(std::lround(s.x)), cy = int(std::lround(s.y));
    int largest = 0;
    for (int y = std::max(0, cy - r); y <= std::min(kHeight - 1, cy + r); ++y)
        for (int x = std::max(0, cx - r); x <= std::min(kWidth - 1, cx + r); ++x) {
            const std::size_t at = (std::size_t(y) * kWidth + std::size_t(x)) * 4;
            int sum = 0;
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(frame.pixels[at + c]) - int(empty.pixels[at + c]));
            largest = std::max(largest, sum);
        }
    return largest;
}

TEST_F(GhostedObjects, ShownControlPointsOfAGhostedCurveAreDimmed) {
    auto viewport = MakeViewport(ViewportKind_Top, kWidth, kHeight);
    TextureBitmap empty, shown, ghosted;
    ASSERT_TRUE(Render(*viewport, empty, "ghosted-points-empty")) << "no OpenGL device";
    // A closed cubic on the corners of a square runs well inside them: only the points (and their dim
    // polygon) are drawn there.
    const Point3d corners[4] = {{6, 6, 0}, {-6, 6, 0}, {-6, -6, 0}, {6, -6, 0}};
    Curve* curve = Add(CreateClosedCurveFromControlPoints(corners, 4, 3));
    curve->SetShowPoints(true);
    ASSERT_TRUE(Render(*viewport, shown, "ghosted-points-shown"));
    curve->SetGhosted(1);
    ASSERT_TRUE(Render(*viewport, ghosted, "ghosted-points"));
    for (const Point3d& corner : corners) {
        SCOPED_TRACE(testing::Message() << "corner " << corner.x << ", " << corner.y);
        const int s = DepartureNear(*viewport, corner, shown, empty, 4);
        const int g = DepartureNear(*viewport, corner, ghosted, empty, 4);
        ASSERT_GT(s, 60) << "the control point is drawn";
        EXPECT_GT(g, s / 8) << "the ghosted point is still drawn";
        EXPECT_LT(g, s * 0.6) << "at alpha 96 of 255";
    }
}

} // namespace
} // namespace painttest
