// Viewport::Render off-screen on real OpenGL (surfaceless EGL on Mesa), 400 × 300, against golden
// pictures kept beside the test: each channel within a few levels, and only a tiny share of pixels
// beyond. Every frame is written to the test output; a mismatch also writes the difference picture.
// VYN_BLESS_GOLDENS=1 writes the goldens afresh.
#include "PaintTestSupport.h"

#include <cmath>
#include <cstdlib>

#include "MesherTestModels.h"
#include "core/KernelContext.h"
#include "display/Direct3D.h"
#include "kernel/occt/IwOcctConvert.h"

namespace painttest {
namespace {

// At this size a frame has 400 × 300 = 120000 pixels, the number the shares below are taken from.
constexpr int kWidth = 400, kHeight = 300;
// The comparison is strict: channels 6 levels apart still match, 7 levels apart count the pixel as
// beyond.
constexpr int kChannelTolerance = 6;
// Of 120000 pixels, 480 may lie beyond the tolerance; the 481st fails the golden.
constexpr double kShareBeyond = 0.004;

// Draws one frame and reads it back. False means there was no picture to compare, so callers
// assert on it before they look at the pixels.
bool Render(Viewport& viewport, TextureBitmap& frame) {
    DeviceRecord* record = nullptr;
    if (!viewport.Render(false, kWidth, kHeight, &record) || !record)
        return false;
    if (!Direct3D::CopyRenderTargetToBitmap(*record, frame))
        return false;
    // Alpha is the fourth byte of each pixel. Setting it to 255 makes the PNGs opaque and keeps
    // alpha out of the tests that compare the whole pixel vectors for equality.
    for (std::size_t i = 3; i < frame.pixels.size(); i += 4)
        frame.pixels[i] = 255;
    return true;
}

// Share of pixels with a channel further apart than the tolerance; the difference picture shows them red.
double CompareFrames(const TextureBitmap& a, const TextureBitmap& b, TextureBitmap* difference) {
    // Pictures of different size count as wholly different. The loop below indexes b with a's
    // offsets, so it relies on this return.
    if (a.width != b.width || a.height != b.height)
        return 1;
    std::size_t beyond = 0;
    // The copy gives the difference picture its size and alpha; the loop then overwrites the three
    // colour bytes of each pixel.
    if (difference)
        *difference = a;
    for (std::size_t p = 0; p + 3 < a.pixels.size(); p += 4) {
        bool far = false;
        // Only the colour bytes are compared, and one channel beyond the tolerance is enough. A
        // pixel counts once, however many of its channels are off.
        for (int c = 0; c < 3; ++c)
            far |= std::abs(int(a.pixels[p + c]) - int(b.pixels[p + c])) > kChannelTolerance;
        beyond += far;
        if (difference) {
            // A pale ghost of the frame, so the red marks stand out: the first byte, 0 to 255,
            // maps to 160 to 223, which can't overflow the byte.
            const std::uint8_t grey = std::uint8_t(a.pixels[p] / 4 + 160);
            difference->pixels[p] = far ? 0 : grey;
            difference->pixels[p + 1] = far ? 0 : grey;
            // Bytes are stored blue, green, red, so 0, 0, 255 is pure red.
            difference->pixels[p + 2] = far ? 255 : grey;
        }
    }
    return double(beyond) / double(a.width * a.height);
}

// Draws the viewport, then checks it against the golden of that name or replaces that golden. The
// ASSERTs return from this helper only, so a test that calls it goes on with its next picture and
// its clean-up.
void ExpectGolden(Viewport& viewport, const std::string& name) {
    TextureBitmap frame;
    ASSERT_TRUE(Render(viewport, frame)) << "no OpenGL device";
    // Written before the golden is read, so a missing golden still leaves the frame to look at.
    ASSERT_TRUE(WritePngFile(OutputPath(name + ".png"), frame));
    const std::string golden = std::string(VYN_PAINT_GOLDENS) + "/" + name + ".png";
    // Only the exact value 1 blesses. The golden is then overwritten and nothing is compared, so
    // such a run says nothing about whether the picture is right.
    if (const char* bless = std::getenv("VYN_BLESS_GOLDENS"); bless && std::string(bless) == "1") {
        ASSERT_TRUE(WritePngFile(golden, frame));
        return;
    }
    TextureBitmap expected;
    ASSERT_TRUE(ReadPngFile(golden, expected)) << "missing golden " << golden;
    TextureBitmap difference;
    const double share = CompareFrames(frame, expected, &difference);
    if (share > kShareBeyond)
        WritePngFile(OutputPath(name + "-difference.png"), difference);
    EXPECT_LE(share, kShareBeyond) << name << ": " << share * 100 << "% of the pixels differ";
}

class GoldenPaint : public PaintTest {};

TEST_F(GoldenPaint, ShadedBoxWithEdgesInPerspectiveAndParallel) {
    AddBox({-5, -5, 0}, 10, 10, 10);
    auto perspective = MakeViewport(ViewportKind_3D);
    ExpectGolden(*perspective, "box-3d-view");
    auto parallel = MakeViewport(ViewportKind_3D);
    // The projection is switched on the camera before the first paint of this second viewport; the
    // box in the scene is shared by both pictures.
    parallel->GetCamera().SetParallel();
    ExpectGolden(*parallel, "box-parallel");
}

TEST_F(GoldenPaint, CurveWithControlPointsAndPolygon) {
    const Point3d net[6] = {{-8, -4, 0}, {-2, -7, 0}, {6, -5, 0}, {8, 3, 0}, {1, 6, 0}, {-6, 4, 0}};
    Curve* curve = Add(CreateClosedCurveFromControlPoints(net, 6, 3));
    ASSERT_NE(curve, nullptr);
    curve->SetShowPoints(true);
    auto top = MakeViewport(ViewportKind_Top);
    ExpectGolden(*top, "curve-control-points");
}

TEST_F(GoldenPaint, PointObjectsAndALabelledPoint) {
    // One plain point, one selected and one with a name, so a single golden covers the three ways
    // of drawing them.
    Add(CreatePointObject({-6, 0, 0}));
    Add(CreatePointObject({0, 3, 0}))->SetSelected(true);
    Add(CreatePointObjectNamed({4, -3, 0}, u"Corner A"));
    auto top = MakeViewport(ViewportKind_Top);
    ExpectGolden(*top, "point-objects");
}

TEST_F(GoldenPaint, GridWithAxesAndAxisIcon) {
    GetViewDisplaySettings().showAxisIcon = true;
    auto top = MakeViewport(ViewportKind_Top);
    ExpectGolden(*top, "grid-top");
    auto view3d = MakeViewport(ViewportKind_3D);
    ExpectGolden(*view3d, "grid-3d");
}

TEST_F(GoldenPaint, GhostedAndHiddenLineWireframe) {
    AddBox({-5, -5, 0}, 10, 10, 10);
    // A reference to the shared settings, not a copy: the changes made between the two pictures
    // below reach the same viewport at its next Render.
    ViewDisplaySettings& view = GetViewDisplaySettings();
    view.showHiddenLines = true;
    view.hiddenLineStyle = 2;
    view.hiddenLineOpacity = 128;
    auto viewport = MakeViewport(ViewportKind_3D);
    ExpectGolden(*viewport, "box-ghosted");
    view.shadeMode = ShadeMode_HiddenLineWireframe;
    view.showHiddenLines = false;
    ExpectGolden(*viewport, "box-hidden-line-wireframe");
}

TEST_F(GoldenPaint, TransformProxyShowsItsTwoSelectedFaces) {
    BRep* box = AddBox({-5, -5, 0}, 10, 10, 10);
    // With the box itself hidden, the faces in the picture have to come from the proxy. The box
    // spans -5 to 5 in x and y, the translated proxy -3 to 7.
    box->SetHidden(true);
    ASSERT_GE(box->GetFaces().size(), 2u);
    box->GetFaces()[0]->SetFlag(GeomObjectFlag_Selected, true);
    box->GetFaces()[1]->SetFlag(GeomObjectFlag_Selected, true);
    GetGeometryDatabase()->AddBRepTransformProxy(box, Matrix4d::Translation({2, 2, 0}), Matrix4d(), false);
    auto viewport = MakeViewport(ViewportKind_3D);
    ExpectGolden(*viewport, "proxy-two-faces");
}

TEST_F(GoldenPaint, SelectedAndHighlightedCurveAndFace) {
    BRep* box = AddBox({-5, -5, 0}, 10, 10, 10);
    // Highlighted alone, selected alone and, on the line below, both flags at once are each shown
    // by a different object.
    box->GetFaces()[1]->SetFlag(GeomObjectFlag_Highlighted, true);
    box->GetFaces()[2]->SetFlag(GeomObjectFlag_Selected, true);
    Curve* curve = Add(CreateLineObject({-12, -8, 0}, {12, -8, 6}));
    curve->SetFlag(GeomObjectFlag_Selected, true);
    curve->SetFlag(GeomObjectFlag_Highlighted, true);
    auto viewport = MakeViewport(ViewportKind_3D);
    ExpectGolden(*viewport, "selected-highlighted");
}

TEST_F(GoldenPaint, BackgroundImagesBelowWithAndAboveObjects) {
    // A checker picture written for the test, placed as a 16 × 12 image behind the box's middle.
    TextureBitmap picture;
    picture.width = 65, picture.height = 49;
    picture.pixels.resize(std::size_t(picture.width) * picture.height * 4);
    // Squares of 8 pixels by integer division: pixel (0, 0) gives 0 and is yellow, (8, 0) gives 1
    // and is blue, (8, 8) gives 2 and is yellow again.
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x)
            picture.Row(y)[x] = ((x / 8 + y / 8) % 2) ? 0xFF3050C0u : 0xFFF0C040u;
    const std::string path = OutputPath("checker.png");
    ASSERT_TRUE(WritePngFile(path, picture));
    PaintBackgroundImage image;
    // From this corner the image covers -8 to 8 in x and -6 to 6 in y, so it sticks out past the
    // box on all four sides. At z = 5 it cuts the box, which is 10 high, at half its height.
    image.frame = ParamPlane({-8, -6, 5}, {1, 0, 0}, {0, 1, 0});
    image.width = 16, image.height = 12;
    // The key is the path of the PNG just written, so the file has to be there before the first
    // paint.
    image.textureKey = platform::FromUtf8(path);
    SetPaintBackgroundImageProvider([image](PaintBackgroundImages& images) { images.images = {image}; });
    AddBox({-5, -5, 0}, 10, 10, 10);
    auto viewport = MakeViewport(ViewportKind_3D);
    const char* names[3] = {"images-below", "images-with", "images-above"};
    for (int order = 0; order < 3; ++order) {
        // The order values 0, 1 and 2 match the positions in names. Only the image drawn above the
        // objects gets a transparency, as it would otherwise cover the box.
        GetViewDisplaySettings().backgroundImageDrawOrder = order;
        GetViewDisplaySettings().backgroundImageTransparency = order == 2 ? 50 : 0;
        ExpectGolden(*viewport, names[order]);
    }
    // The provider isn't tied to this viewport; left in place it would go on handing the image to
    // later paints.
    SetPaintBackgroundImageProvider({});
}

TEST_F(GoldenPaint, ControlPointsBehindSurfacesAreFaded) {
    // The box shows its points (the hidden corner faint), the curve's points behind the box are faded.
    BRep* box = AddBox({-5, -5, 0}, 10, 10, 10);
    box->SetShowPoints(true);
    const Point3d net[5] = {{-3, 12, 2}, {0, 8, 8}, {3, 12, 2}, {6, 8, 8}, {1, 14, 4}};
    Curve* curve = Add(CreateClosedCurveFromControlPoints(net, 5, 3));
    curve->SetShowPoints(true);
    auto viewport = MakeViewport(ViewportKind_3D);
    ExpectGolden(*viewport, "control-points-hidden");
}

TEST_F(GoldenPaint, PickerOverlays) {
    Add(CreateLineObject({-8, -6, 0}, {8, -2, 0}));
    auto viewport = MakeViewport(ViewportKind_Top);
    int x = 0, y = 0;
    // The cursor is placed relative to the projected end of the line, so it stays beside that end
    // if the view's scale changes.
    viewport->GetCamera().ProjectPointToPixel({8, -2, 0}, &x, &y);
    SetHeadlessCursorPos(x - 20, y + 10);
    // The points agree with each other: from the base point (-4, 5, 0) to the current point (4, 5,
    // 0) is (8, 0, 0), exactly along the snap direction. The label sits on the line's end.
    SetPaintPickerProvider([](PaintPickerState& state) {
        state.active = true;
        state.hasCurrentPoint = true;
        state.currentPoint = {4, 5, 0};
        state.pickedPoints = {{-4, 5, 0}};
        state.hasBasePoint = true;
        state.basePoint = {-4, 5, 0};
        state.hasStraightSnap = true;
        state.straightSnapDirection = {1, 0, 0};
        PointLabelRecord label;
        label.text = u"End";
        label.anchor = {8, -2, 0};
        state.labels = {label};
        return true;
    });
    ExpectGolden(*viewport, "picker-overlays");
}

TEST_F(GoldenPaint, EdgesDrawnAgainFromTheKeptQuadsMatchTheBuiltOnesExactly) {
    AddBox({-5, -5, 0}, 10, 10, 10);
    ViewDisplaySettings& view = GetViewDisplaySettings();
    view.showHiddenLines = true;
    view.hiddenLineStyle = 2;
    for (const bool perspective : {true, false}) {
        auto viewport = MakeViewport(ViewportKind_3D);
        if (!perspective)
            viewport->GetCamera().SetParallel();
        const std::string name = perspective ? "edges-kept-3d" : "edges-kept-parallel";
        TextureBitmap built, again;
        ASSERT_TRUE(Render(*viewport, built)) << "no OpenGL device";
        ASSERT_TRUE(Render(*viewport, again));
        // A reference to the live cache, so the counts read after the pan include the later paint.
        const ViewportPaintCache& cache = viewport->GetPaintCache();
        // Two paints but one build: the second paint drew the kept quads. Without this check,
        // equal pictures could just mean that the edges were built twice.
        EXPECT_EQ(cache.edges[0].builds, 1u) << name;
        EXPECT_EQ(cache.edges[1].builds, 1u) << name;
        WritePngFile(OutputPath(name + ".png"), again);
        EXPECT_EQ(again.pixels, built.pixels) << name;
        // Built again after a pan into the buffers kept from before: the same as a fresh viewport's.
        auto fresh = MakeViewport(ViewportKind_3D);
        if (!perspective)
            fresh->GetCamera().SetParallel();
        // Both cameras get the same pan before either paints again; the fresh viewport has no
        // earlier quads it could show by mistake.
        for (Viewport* v : {viewport.get(), fresh.get()})
            v->Pan(1, 0, 0);
        TextureBitmap panned, expected;
        ASSERT_TRUE(Render(*viewport, panned));
        ASSERT_TRUE(Render(*fresh, expected));
        EXPECT_EQ(cache.edges[0].builds, 2u) << name;
        // Guards the next check: if the pan moved nothing, stale edges would match as well.
        EXPECT_NE(panned.pixels, built.pixels) << name;
        EXPECT_EQ(panned.pixels, expected.pixels) << name << ": the pan shows the edges from before it";
    }
}

TEST_F(GoldenPaint, EdgesMadeOnTheWorkerMatchThoseMadeOnThePaintThreadExactly) {
    // B-reps of different sizes (their edges at different depth biases), with curved edges, hidden lines
    // shown dashed so that both passes draw from the polylines.
    AddBox({-5, -5, 0}, 10, 10, 10);
    AddBox({6, -2, 0}, 40, 3, 2);
    Add(CreateBRepObject(FromTopoDS(GetKernelContext(), mesher_models::PlateWithHoles(3, 2, 4)), nullptr,
                         nullptr, false));
    ViewDisplaySettings& view = GetViewDisplaySettings();
    view.showHiddenLines = true;
    view.hiddenLineStyle = 2;
    for (const bool perspective : {true, false}) {
        const std::string name = perspective ? "edges-worker-3d" : "edges-worker-parallel";
        // Two viewports, since each keeps its own edge quads and counters; one is painted with the
        // worker on, the other with it off.
        auto worker = MakeViewport(ViewportKind_3D), onPaint = MakeViewport(ViewportKind_3D);
        for (Viewport* v : {worker.get(), onPaint.get()}) {
            if (!perspective)
                v->GetCamera().SetParallel();
            v->ResetOrFit(ResetMode_FitSelectedOrAll);
        }
        // A copy of the fitted camera. Each turn rotates from this start, not from the turn
        // before, so rounding doesn't build up; turn 3 stands at 0.9 radians.
        const ViewCamera start = worker->GetCamera();
        const Point3d target = worker->GetTarget();
        // The camera turned about the vertical through the target between paints, as while rotating.
        for (int turn = 0; turn < 4; ++turn) {
            const double c = std::cos(0.3 * turn), s = std::sin(0.3 * turn);
            // Turns about the z axis through the origin. The camera point is therefore taken
            // relative to the target and moved back afterwards, while the direction and up vectors
            // are turned as they are.
            auto rotate = [&](const Point3d& v) {
                return Point3d(c * v.x - s * v.y, s * v.x + c * v.y, v.z);
            };
            TextureBitmap fromWorker, fromPaint;
            for (Viewport* v : {worker.get(), onPaint.get()})
                v->GetCamera().SetCameraFrame(target + rotate(start.GetCameraPoint() - target),
                                              rotate(start.GetDirection()), rotate(start.GetUp()));
            ASSERT_TRUE(Render(*worker, fromWorker)) << "no OpenGL device";
            // The switch is global, so it is off for this one paint only. It goes back on before
            // the ASSERT, which would otherwise leave the test with the worker still off.
            SetEdgePolylineWorker(false);
            const bool painted = Render(*onPaint, fromPaint);
            SetEdgePolylineWorker(true);
            ASSERT_TRUE(painted);
            // Each turn moves the camera and so forces one build: 1 after turn 0, 4 after turn 3.
            // The worker count must keep step, or the paint thread made the edges and the
            // comparison proves nothing.
            EXPECT_EQ(worker->GetPaintCache().edges[0].builds, std::uint64_t(turn + 1)) << name;
            EXPECT_EQ(worker->GetPaintCache().edgePolylinesFromWorker, std::uint64_t(turn + 1)) << name;
            EXPECT_EQ(onPaint->GetPaintCache().edgePolylinesFromWorker, 0u) << name;
            EXPECT_EQ(fromWorker.pixels, fromPaint.pixels) << name << " turn " << turn;
            if (turn == 3)
                WritePngFile(OutputPath(name + ".png"), fromWorker);
        }
        // Painted again unchanged: the kept quads are drawn, no worker is started.
        TextureBitmap again;
        ASSERT_TRUE(Render(*worker, again));
        EXPECT_EQ(worker->GetPaintCache().edgePolylinesFromWorker, 4u) << name;
    }
}

// Indices of the visible edge pass's quads as the viewport keeps them.
std::uint32_t KeptEdgeIndices(const Viewport& viewport) {
    const BatchCapture& capture = const_cast<Viewport&>(viewport).GetPaintCache().edges[0].capture;
    std::uint32_t n = 0;
    // Goes by used, not by the number of buffers held. A quad takes six indices, so each one left
    // out lowers the sum by 6.
    for (std::size_t k = 0; k < capture.used; ++k)
        n += capture.buffers[k].indexCount;
    return n;
}

TEST_F(GoldenPaint, EdgesTheSurfacesHideAreLeftOutAndThePictureStaysTheSame) {
    AddBox({-5, -5, 0}, 10, 10, 10);
    // Shown hidden lines would draw the inner boxes' edges through the outer faces, and the
    // pictures would differ.
    GetViewDisplaySettings().showHiddenLines = false;
    for (const bool perspective : {true, false}) {
        const std::string name = perspective ? "enclosed-box-3d" : "enclosed-box-parallel";
        auto MakeView = [&] {
            auto viewport = MakeViewport(ViewportKind_3D);
            if (!perspective)
                viewport->GetCamera().SetParallel();
            return viewport;
        };
        auto alone = MakeView();
        TextureBitmap expected;
        ASSERT_TRUE(Render(*alone, expected)) << "no OpenGL device";
        const std::uint32_t aloneIndices = KeptEdgeIndices(*alone);
        // Boxes inside the first, enough of them to make reading the depth worth it: their faces and edges
        // are all behind the outer box's faces. The scene's bounds stay the same, and so do the camera and
        // its depth range.
        std::vector<BRep*> inner;
        // 6 × 6 × 5 = 180 boxes. The last reaches x = -4 + 6.5 + 0.8 = 3.3 and z = 1 + 6.4 + 0.8 =
        // 8.2, well inside the outer box's 5 and 10.
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                for (int k = 0; k < 5; ++k)
                    inner.push_back(AddBox({-4 + 1.3 * i, -4 + 1.3 * j, 1 + 1.6 * k}, 0.8, 0.8, 0.8));
        auto both = MakeView();
        TextureBitmap frame;
        ASSERT_TRUE(Render(*both, frame));
        WritePngFile(OutputPath(name + ".png"), frame);
        EXPECT_EQ(frame.pixels, expected.pixels) << name;
        // The depth test alone would give the same picture, so only the index count shows that the
        // hidden quads were really dropped.
        EXPECT_EQ(KeptEdgeIndices(*both), aloneIndices) << name << ": none of the inner boxes' quads is kept";
        // The next projection's reference view needs the outer box alone again.
        for (BRep* box : inner)
            GetGeometryDatabase()->RemoveObject(box);
    }
}

TEST_F(GoldenPaint, BoxFarFromTheOriginMatchesTheBoxAtIt) {
    AddBox({-5, -5, 0}, 10, 10, 10);
    auto near = MakeViewport(ViewportKind_3D);
    TextureBitmap atOrigin;
    ASSERT_TRUE(Render(*near, atOrigin));
    Reset();
    AddBox({2501 - 5, -5, 0}, 10, 10, 10);
    auto far = MakeViewport(ViewportKind_3D);
    ViewCamera& camera = far->GetCamera();
    // Camera, target and construction plane all move by the same 2501 as the box, so the view
    // relative to the box is unchanged and the frames can be compared.
    camera.SetCameraLocation(camera.GetCameraPoint() + Point3d(2501, 0, 0));
    far->SetTarget({2501, 0, 0});
    ParamPlane plane = MakeWorldFrame();
    plane.origin = {2501, 0, 0};
    far->SetConstructionPlane(plane);
    TextureBitmap moved;
    ASSERT_TRUE(Render(*far, moved));
    WritePngFile(OutputPath("box-far.png"), moved);
    WritePngFile(OutputPath("box-near.png"), atOrigin);
    TextureBitmap difference;
    // The limit here is 5%, or 6000 pixels, far wider than the 480 a golden is allowed.
    const double share = CompareFrames(moved, atOrigin, &difference);
    if (share > 0.05)
        WritePngFile(OutputPath("box-far-difference.png"), difference);
    EXPECT_LE(share, 0.05);
}

} // namespace
} // namespace painttest
