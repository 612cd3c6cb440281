// The ghosted pass: while a transform previews, its originals are drawn as dimmed wires (halfway to the
// background) and not in the normal passes; a ghosted solid shows no shaded faces.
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

} // namespace
} // namespace painttest
