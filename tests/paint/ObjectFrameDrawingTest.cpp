// The object frame's drawing on the recording device: what is drawn in which order, where the origin
// marker goes, and what an open wheel or an edge-on rectangle leaves out.
#include "PaintTestSupport.h"

#include "RecordingDevice.h"
#include "display/Direct3D.h"
#include "display/ObjectFrameDrawing.h"
#include "document/SelectionNotices.h"

namespace painttest {
namespace {

// Each test draws into a fake device whose calls world keeps as text, and the assertions read that
// text. The renderer hook, the edited-image provider and the object frame are process-wide, so
// SetUp and TearDown bracket them. world is declared before d3d, so it is destroyed after the
// renderer that was built on it.
class ObjectFrameDrawing : public PaintTest {
protected:
    void SetUp() override {
        PaintTest::SetUp();
        d3d.CreateWith(std::make_unique<devicetest::RecordingSystem>(world));
        d3d.SetMessageBoxHook([](platform::WStringView, platform::WStringView) {});
        // The lambda captures the fixture and returns the address of its member, so TearDown has
        // to replace the services before the fixture goes away.
        GetViewportPaintServices().renderer = [this] { return &d3d; };
        GetObjectFrame() = ObjectFrame();
        viewport = MakeViewport(ViewportKind_Top);
        RenderDevice* device = nullptr;
        std::shared_ptr<DeviceSurface> target;
        // Draw dereferences record, so a failure here must be fatal: gtest then skips the test
        // body.
        ASSERT_EQ(d3d.GetDevice(0, 400, 300, record, device, target), S_OK);
    }
    void TearDown() override {
        SetEditedImageFrameProvider({});
        GetObjectFrame() = ObjectFrame();
        GetViewportPaintServices() = ViewportPaintServices();
        viewport.reset();
        PaintTest::TearDown();
    }
    void SelectLine() {
        // The diagonal runs 8 units in x and 4 in y, so the frame around it has extent both ways
        // in the top view.
        Curve* line = Add(CreateLineObject({-4, -2, 0}, {4, 2, 0}));
        line->SetSelected(true);
        NotifySelectionChanged();
    }
    // Triangle counts of the sprite draws, in order.
    std::vector<int> SpriteDraws() const {
        std::vector<int> counts;
        // A matching call starts with the prefix, since rfind with position 0 looks nowhere else,
        // and its triangle count is the number after the last space. Indexed draws start with
        // other text and are passed over.
        for (const std::string& call : world.calls)
            if (call.rfind("DrawPrimitive 4", 0) == 0)
                counts.push_back(std::stoi(call.substr(call.rfind(' ') + 1)));
        return counts;
    }
    void Draw() {
        // Forgets the calls made by setting up or by an earlier Draw, so the lists describe this
        // one drawing.
        world.ClearCalls();
        DrawObjectFrame(*viewport, *record);
    }

    devicetest::FakeWorld world;
    Direct3D d3d;
    DeviceRecord* record = nullptr;
    std::unique_ptr<Viewport> viewport;
};

TEST_F(ObjectFrameDrawing, WithTheFrameOffNothingIsDrawnAndNoStateChanges) {
    SelectLine();
    GetViewDisplaySettings().showEditFrame = false;
    Draw();
    EXPECT_TRUE(world.calls.empty());
    GetViewDisplaySettings().showEditFrame = true;
    Draw();
    // Two triangles make one grip: 4 corners × 2 = 8 in the first batch, 1 × 2 in the second.
    EXPECT_EQ(SpriteDraws(), (std::vector<int>{8, 2})) << "four corner grips, then the rotation grip";
}

TEST_F(ObjectFrameDrawing, HighlightedGripsComeAfterAllNormalOnesThenTheMarker) {
    SelectLine();
    GetObjectFrame().Update();
    // Index 1 is a corner, which moves from the batch of normal corners (8 triangles down to 6) to
    // a draw of its own.
    ASSERT_TRUE(SetObjectFrameHighlight(viewport.get(), 1));
    Draw();
    // Normal: three corners, the rotation grip; highlighted: one corner; then the origin marker.
    EXPECT_EQ(SpriteDraws(), (std::vector<int>{6, 2, 2, 2}));
}

TEST_F(ObjectFrameDrawing, TheOriginMarkerSitsOnTheOppositeCornerFromCornerOnTheCentreForRotation) {
    FrameRect rect;
    rect.plane = ParamPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    rect.width = 4;
    rect.height = 2;
    rect.highlight[1] = true;
    ParamPlane plane;
    ASSERT_TRUE(FrameOriginMarkerPlane({rect}, *viewport, plane));
    EXPECT_EQ(plane.origin, rect.Center());
    rect.fromCorner = 1;
    ASSERT_TRUE(FrameOriginMarkerPlane({rect}, *viewport, plane));
    // Corner 2 lies opposite corner 1, so the corners are numbered row by row, not around the
    // rectangle, and the other diagonal joins 0 and 3.
    EXPECT_EQ(plane.origin, rect.PointAt(2));
    rect.highlight[1] = false;
    rect.highlight[kRotationGrip] = true;
    ASSERT_TRUE(FrameOriginMarkerPlane({rect}, *viewport, plane));
    // fromCorner is still set here, so this shows that rotation takes the centre regardless of it.
    EXPECT_EQ(plane.origin, rect.Center());
    rect.highlight[kRotationGrip] = false;
    // With no grip highlighted there is no marker, and the false result tells the caller so.
    EXPECT_FALSE(FrameOriginMarkerPlane({rect}, *viewport, plane));
}

TEST_F(ObjectFrameDrawing, AnOpenWheelHidesTheGripsNotItsMarker) {
    SelectLine();
    ObjectFrame& frame = GetObjectFrame();
    frame.wheelShown = true;
    frame.wheelPlane = ParamPlane({1, 1, 0}, {1, 0, 0}, {0, 1, 0});
    Draw();
    EXPECT_EQ(SpriteDraws(), (std::vector<int>{2})) << "only the marker at the wheel's centre";
    frame.wheelShown = false;
}

TEST_F(ObjectFrameDrawing, ARectangleEdgeOnInAParallelViewDrawsNothing) {
    SetEditedImageFrameProvider([](const Viewport&, std::vector<FrameRect>& rects) {
        FrameRect upright;
        // The rectangle spans x and z, and the top view looks along z, so it projects to a line
        // without area. Nothing is selected, so no other rectangle can add grips.
        upright.plane = ParamPlane({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
        upright.width = 3;
        upright.height = 2;
        rects.push_back(upright);
    });
    Draw();
    EXPECT_TRUE(SpriteDraws().empty());
}

TEST_F(ObjectFrameDrawing, SnapMarkersOfACornerDragOnlyInTheViewportUnderTheCursor) {
    SelectLine();
    ObjectFrame& frame = GetObjectFrame();
    frame.Update();
    FrameRect rect;
    ASSERT_TRUE(frame.GetFrameRect(viewport.get(), rect));
    // The drag is set up by hand from the frame's own rectangle instead of mouse messages. Grip 0
    // is the one dragged, which leaves corner 1 free to act as a snap point.
    frame.dragging = true;
    frame.dragRect = rect;
    frame.dragGrip = 0;
    frame.dragAnchor = rect.Center();
    frame.dragIncludesWholeObjects = true;
    // The cursor on corner 1, which is one of the drag's snap points.
    Point2d at;
    const Point3d corner = rect.PointAt(1);
    viewport->GetCamera().ProjectPoints(1, &corner, &at);
    // The projection gives fractional client pixels, while the cursor position is set in whole
    // screen pixels, hence the rounding and then the conversion.
    int sx = int(std::lround(at.x)), sy = int(std::lround(at.y));
    viewport->ClientToScreen(&sx, &sy);
    SetHeadlessCursorPos(sx, sy);
    Draw();
    const std::vector<int> inside = SpriteDraws();
    SetHeadlessCursorPos(-1000, -1000);
    Draw();
    const std::vector<int> outside = SpriteDraws();
    // The same drag is drawn twice and only the cursor differs, so the one extra draw is the batch
    // of snap markers. It comes last, which is why back() is read next.
    ASSERT_EQ(inside.size(), outside.size() + 1);
    EXPECT_GE(inside.back(), 2);
    frame.dragging = false;
}

} // namespace
} // namespace painttest
