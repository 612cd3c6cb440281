// The object frame: which selections are framed and where, the grips' places and hit tests, the highlight,
// and the mirror points of corner drags.
#include "ViewportTestSupport.h"

#include <cmath>

#include "display/ObjectFrame.h"
#include "display/ViewDisplaySettings.h"
#include "display/ViewFitting.h"
#include "display/Viewport.h"
#include "document/SelectionNotices.h"
#include "geometry/BRep.h"

namespace {

// Exercises the edit frame drawn around the selection, from the choice of what is framed to the
// grips, hit tests, highlight and drags that build on it. The frame is one global object shared by
// all viewports, so the fixture replaces it before and after each test. Data flows in a fixed
// order: objects are selected, the change is announced, Update works out the frame, and
// GetFrameRect then gives the rectangle for one viewport. Grip positions and hit tests follow from
// that rectangle and the viewport's camera.
class ObjectFrameTest : public ViewportTest {
protected:
    void SetUp() override {
        ViewportTest::SetUp();
        // These settings are global and one test switches the edit frame off, so each test starts
        // from the defaults.
        GetViewDisplaySettings() = ViewDisplaySettings();
        ObjectFrame& frame = GetObjectFrame();
        frame = ObjectFrame();
        m_panel = MakePanel();
    }
    void TearDown() override {
        GetObjectFrame() = ObjectFrame();
        m_panel.reset();
        ViewportTest::TearDown();
    }
    // Adds the object to the database and holds a reference in m_kept, so the raw pointer returned
    // stays valid until that list is cleared.
    template <class T> T* Keep(T* object) {
        CComClassPtr<GeomObjectBase> held(static_cast<GeomObjectBase*>(object));
        GetGeometryDatabase()->AddObject(held.Get());
        m_kept.push_back(held);
        return object;
    }
    // Only sets flags and never clears any, so a test that wants a new selection has to deselect
    // the old objects itself. The notice goes out once, after the last flag is set.
    static void Select(std::initializer_list<GeomObjectBase*> objects) {
        for (GeomObjectBase* o : objects)
            o->SetSelected(true);
        NotifySelectionChanged();
    }
    Viewport* View(ViewportKind kind) { return m_panel->GetViewport(kind); }
    // Brings the frame up to date before asking for the rectangle. The rectangle is copied to out
    // even when there is no frame, so callers have to check the result first.
    bool Framed(ViewportKind kind, FrameRect* out = nullptr) {
        GetObjectFrame().Update();
        FrameRect rect;
        const bool ok = GetObjectFrame().GetFrameRect(View(kind), rect);
        if (out)
            *out = rect;
        return ok;
    }

    std::unique_ptr<ViewPanel> m_panel;
    std::vector<CComClassPtr<GeomObjectBase>> m_kept;
};

TEST_F(ObjectFrameTest, ASinglePointGivesNoFrameALineGivesOne) {
    GeomObjectBase* point = AddPoint({1, 2, 3});
    Select({point});
    EXPECT_FALSE(Framed(ViewportKind_Top));
    GeomObjectBase* line = AddLine({0, 0, 0}, {4, 0, 0});
    point->SetSelected(false);
    Select({line});
    FrameRect rect;
    ASSERT_TRUE(Framed(ViewportKind_Top, &rect));
    EXPECT_NEAR(rect.width, 4, 1e-9);
    // A line along x has no extent in y, yet a frame of zero height still counts as a frame.
    EXPECT_NEAR(rect.height, 0, 1e-9);
    // The z value is fed back in as its own expectation, so only x and y are checked and the depth
    // of the frame is left open.
    ExpectPointNear(rect.PointAt(0), {0, 0, rect.PointAt(0).z}, 1e-9);
    ExpectPointNear(rect.Center(), {2, 0, rect.Center().z}, 1e-9);
}

TEST_F(ObjectFrameTest, RectanglePointsByKind) {
    FrameRect rect;
    rect.plane = ParamPlane({1, 1, 0}, {1, 0, 0}, {0, 1, 0});
    rect.width = 4;
    rect.height = 2;
    // Kinds 0 to 3 are the corners, with the low bit choosing the right side and the next bit the
    // top: kind 1 is (1 + 4, 1). Kind 4 is the middle of the top edge, (1 + 4 / 2, 1 + 2). Kind 5
    // names no point and gives the zero point, not the plane's origin.
    const Point3d expected[] = {{1, 1, 0}, {5, 1, 0}, {1, 3, 0}, {5, 3, 0}, {3, 3, 0}, {0, 0, 0}};
    for (int kind = 0; kind < 6; ++kind)
        ExpectPointNear(rect.PointAt(kind), expected[kind], 1e-12);
    ExpectPointNear(rect.Center(), {3, 2, 0}, 1e-12);
}

TEST_F(ObjectFrameTest, PlanarSelectionsAreFramedInThe3DViewOthersOnlyInTheOtherThree) {
    struct Case {
        const char* name;
        // The objects are made by a function and not stored in the table, because each case has to
        // create them after its own new document has begun.
        std::function<std::vector<GeomObjectBase*>()> make;
        bool planar;
    };
    const Case cases[] = {
        {"a planar curve",
         [this] { return std::vector<GeomObjectBase*>{Keep(CreateCircleObject(ParamPlane(), 3, nullptr))}; },
         true},
        {"coplanar curves",
         [this] {
             ParamPlane tilted({0, 0, 1}, {1, 0, 0}, {0, 0.6, 0.8});
             ParamPlane moved = tilted;
             // Moving within the tilted plane, to (5, 0.6, 1.8), keeps both circles coplanar
             // although their centres differ in z.
             moved.origin = tilted.PointAtUV(5, 1);
             return std::vector<GeomObjectBase*>{Keep(CreateCircleObject(tilted, 2, nullptr)),
                                                 Keep(CreateCircleObject(moved, 1, nullptr))};
         },
         true},
        {"a planar one-face B-rep",
         [this] { return std::vector<GeomObjectBase*>{Keep(CreatePlaneObject(ParamPlane(), 4, 2))}; }, true},
        {"coplanar points and curves",
         [this] {
             return std::vector<GeomObjectBase*>{Keep(CreateCircleObject(ParamPlane(), 3, nullptr)),
                                                 AddPoint({7, 1, 0})};
         },
         true},
        {"a point off the curves' plane",
         [this] {
             return std::vector<GeomObjectBase*>{Keep(CreateCircleObject(ParamPlane(), 3, nullptr)),
                                                 AddPoint({7, 1, 2})};
         },
         false},
        {"one line",
         [this] {
             // A single line lies in infinitely many planes, so it fixes none and counts as not
             // planar.
             return std::vector<GeomObjectBase*>{AddLine({0, 0, 0}, {3, 1, 2})};
         },
         false},
        {"two lines spanning a plane",
         [this] {
             // The lines share the origin and run along x and z, so together they fix the xz
             // plane.
             return std::vector<GeomObjectBase*>{AddLine({0, 0, 0}, {3, 0, 0}),
                                                 AddLine({0, 0, 0}, {0, 0, 2})};
         },
         true},
        {"two skew lines",
         [this] {
             // One line runs along x at z = 0 and the other along y at z = 1; they neither meet
             // nor are parallel, so no plane holds both.
             return std::vector<GeomObjectBase*>{AddLine({0, 0, 0}, {3, 0, 0}),
                                                 AddLine({0, 1, 1}, {0, 3, 1})};
         },
         false},
        {"a box",
         [this] { return std::vector<GeomObjectBase*>{Keep(CreateBoxObject(ParamPlane(), 1, 2, 3))}; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with a new document and without the kept references, so the objects of
        // the case before do not join its selection.
        GetGeometryDatabase()->BeginNewDocument();
        m_kept.clear();
        std::vector<GeomObjectBase*> objects = c.make();
        for (GeomObjectBase* o : objects)
            o->SetSelected(true);
        NotifySelectionChanged();
        FrameRect rect;
        // A planar selection is framed in all four views; any other only in the three ortho views.
        EXPECT_EQ(Framed(ViewportKind_3D, &rect), c.planar);
        EXPECT_TRUE(Framed(ViewportKind_Top));
        EXPECT_TRUE(Framed(ViewportKind_Front));
        EXPECT_TRUE(Framed(ViewportKind_Right));
        if (c.planar) {
            // Every framed object lies in the rectangle's plane.
            for (GeomObjectBase* o : objects) {
                BoundingBox3d box;
                ASSERT_TRUE(o->GetBoundingBox(&box));
                box.UpdateCorners();
                // The centre of the box is tested and not its corners, since the box of a tilted
                // circle reaches out of the circle's plane while its centre stays in it.
                EXPECT_NEAR(rect.plane.LocalZ((box.min + box.max) * 0.5), 0, 1e-6);
            }
        }
    }
}

TEST_F(ObjectFrameTest, SelectedControlPointsAreFramedAlone) {
    Curve* curve =
        Keep(CreatePolylineObject(std::vector<Point3d>{{0, 0, 0}, {10, 0, 0}, {10, 8, 0}}.data(), 3));
    curve->SetShowPoints(true);
    // The curve itself is not selected, only its points. Point 1 at (10, 0, 0) alone gives no
    // frame; with point 2 at (10, 8, 0) the frame is 0 wide and 8 high.
    curve->SetControlPointSelected(1, true);
    NotifySelectionChanged();
    FrameRect rect;
    ASSERT_FALSE(Framed(ViewportKind_Top)) << "one selected control point is a single point";
    curve->SetControlPointSelected(2, true);
    NotifySelectionChanged();
    ASSERT_TRUE(Framed(ViewportKind_Top, &rect));
    EXPECT_NEAR(rect.width, 0, 1e-9);
    EXPECT_NEAR(rect.height, 8, 1e-9);
}

TEST_F(ObjectFrameTest, GripsOfFlatFramesMoveOutwards) {
    Viewport* top = View(ViewportKind_Top);
    const ViewCamera& camera = top->GetCamera();
    double s = 0;
    FrameRect rect;
    rect.plane = ParamPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(PixelsToWorldAtFrame(24, s, rect.plane, camera));
    // In a parallel view a pixel covers the same length at any depth, so 24 pixels are simply 24
    // pixel sizes.
    EXPECT_NEAR(s, 24 * camera.GetPixelSize(), 1e-12);
    // The factor a places the corner grips sideways and b the rotation grip upwards. A frame
    // without width pushes the corners out from 0.75 s to 1.2 s, and one without height lifts the
    // rotation grip from 0.2 s to 0.3 s above the top edge, so that the grips of a flat frame stay
    // apart.
    struct Case {
        double width, height, a, b;
    } cases[] = {{4, 3, -0.75, 1.0}, {0, 3, -1.2, 1.0}, {4, 0, -0.75, 1.5}};
    for (const Case& c : cases) {
        rect.width = c.width;
        rect.height = c.height;
        FrameGrip grips[kFrameGripCount];
        bool present[kFrameGripCount];
        ComputeFrameGrips(rect, camera, grips, present);
        for (bool p : present)
            EXPECT_TRUE(p);
        // Corner 0's square: the corner lies a·s in from its left side and 0.75 s up from its bottom.
        ExpectPointNear(grips[0].plane.origin, {c.a * s, -0.75 * s, 0}, 1e-9);
        // Grip 3 is grip 0 mirrored through the middle of the frame: with a width of 4 its origin
        // lies at x = 4 + 0.75 s.
        ExpectPointNear(grips[3].plane.origin, {c.width - c.a * s, c.height + 0.75 * s, 0}, 1e-9);
        ExpectPointNear(grips[4].plane.origin, {c.width / 2 - 0.5 * s, c.height + 0.2 * c.b * s, 0}, 1e-9);
        EXPECT_NEAR(grips[4].size, s, 1e-12);
    }
    // Edge-on in a parallel view: no grips.
    rect.plane = ParamPlane({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
    FrameGrip grips[kFrameGripCount];
    bool present[kFrameGripCount];
    ComputeFrameGrips(rect, camera, grips, present);
    for (bool p : present)
        EXPECT_FALSE(p);
}

// The grips keep their size in pixels beyond the frame: a viewport's view-dependent bounds hold their
// squares (so near and far never clip them), and nothing once the frame is off.
TEST_F(ObjectFrameTest, TheViewBoundsHoldTheGripSquares) {
    GeomObjectBase* line = AddLine({-4, -2, 0}, {4, 2, 0});
    Select({line});
    for (ViewportKind kind : {ViewportKind_Top, ViewportKind_Front, ViewportKind_Right}) {
        Viewport* view = View(kind);
        FrameRect rect;
        ASSERT_TRUE(Framed(kind, &rect)) << int(kind);
        FrameGrip grips[kFrameGripCount];
        bool present[kFrameGripCount];
        ComputeFrameGrips(rect, view->GetCamera(), grips, present);
        BoundingBox3d bounds;
        ASSERT_TRUE(GetViewDependentBounds(view->GetCamera(), &bounds)) << int(kind);
        for (int g = 0; g < kFrameGripCount; ++g) {
            if (!present[g])
                continue;
            const double s = grips[g].size;
            // When the sides of the square run along world axes, two opposite corners are enough
            // to show that the bounds hold all of it.
            for (const Point3d& p : {grips[g].plane.PointAtUV(0, 0), grips[g].plane.PointAtUV(s, s)})
                for (int k = 0; k < 3; ++k) {
                    EXPECT_GE((&p.x)[k], (&bounds.min.x)[k] - 1e-9) << int(kind) << " grip " << g;
                    EXPECT_LE((&p.x)[k], (&bounds.max.x)[k] + 1e-9) << int(kind) << " grip " << g;
                }
        }
        // The rotation grip sits above the frame: the bounds reach beyond the line's box.
        EXPECT_GT(rect.plane.ToLocal(bounds.max).y, rect.height) << int(kind);
    }
    // A camera of no viewport has no frame to bound.
    ViewCamera loose = View(ViewportKind_Top)->GetCamera();
    EXPECT_FALSE(GetViewDependentBounds(loose, nullptr));
    GetViewDisplaySettings().showEditFrame = false;
    EXPECT_FALSE(GetViewDependentBounds(View(ViewportKind_Top)->GetCamera(), nullptr));
}

TEST_F(ObjectFrameTest, HitTestingFindsTheNearestGripWithinOneAndAHalfPickSizes) {
    GeomObjectBase* line = AddLine({-4, -2, 0}, {4, 2, 0});
    Select({line});
    Viewport* top = View(ViewportKind_Top);
    FrameRect rect;
    ASSERT_TRUE(Framed(ViewportKind_Top, &rect));
    FrameGrip grips[kFrameGripCount];
    bool present[kFrameGripCount];
    ComputeFrameGrips(rect, top->GetCamera(), grips, present);
    for (int g = 0; g < kFrameGripCount; ++g) {
        const Point3d hot = FrameGripHotPoint(grips[g], g);
        Point2d at;
        top->GetCamera().ProjectPoints(1, &hot, &at);
        int grip = -1;
        double distance = -1;
        FrameRect found;
        // The probe is 5 pixels below the grip in y. Rounding moves each coordinate by up to half
        // a pixel, so the true distance lies between 4.5 and about 5.5, within the 0.8 allowed
        // below.
        ASSERT_TRUE(HitTestObjectFrame(top, int(std::lround(at.x)), int(std::lround(at.y)) + 5, found, grip,
                                       distance));
        EXPECT_EQ(grip, g);
        EXPECT_NEAR(distance, 5, 0.8);
        // 18 pixels away is outside (12 × 1.5).
        EXPECT_FALSE(HitTestObjectFrame(top, int(std::lround(at.x)) + 30, int(std::lround(at.y)) + 30, found,
                                        grip, distance));
    }
}

TEST_F(ObjectFrameTest, TheHighlightKeepsItsViewportWhenTheSameGripIsSetFromAnother) {
    GeomObjectBase* line = AddLine({-4, -2, 0}, {4, 2, 0});
    Select({line});
    // Selecting only announces the change; until Update has run there is no valid frame that could
    // carry a highlight.
    EXPECT_FALSE(SetObjectFrameHighlight(View(ViewportKind_Top), 1)) << "no frame before an update";
    GetObjectFrame().Update();
    EXPECT_TRUE(SetObjectFrameHighlight(View(ViewportKind_Top), 1));
    // The return value tells whether anything changed. Grip 1 is already lit, so the call does
    // nothing and the highlight stays with Top.
    EXPECT_FALSE(SetObjectFrameHighlight(View(ViewportKind_Front), 1));
    EXPECT_EQ(GetObjectFrame().highlightViewport, View(ViewportKind_Top));
    FrameRect rect;
    ASSERT_TRUE(GetObjectFrame().GetFrameRect(View(ViewportKind_Top), rect));
    EXPECT_TRUE(rect.highlight[1]);
    ASSERT_TRUE(GetObjectFrame().GetFrameRect(View(ViewportKind_Front), rect));
    // The flag appears only in the rectangle of the viewport that owns the highlight, so the same
    // grip stays dark in the others.
    EXPECT_FALSE(rect.highlight[1]);
    // A different grip does count as a change, and it takes the highlight over to the viewport it
    // was set from.
    EXPECT_TRUE(SetObjectFrameHighlight(View(ViewportKind_Front), 4));
    EXPECT_EQ(GetObjectFrame().highlightViewport, View(ViewportKind_Front));
    EXPECT_TRUE(ClearObjectFrameHighlight());
    EXPECT_FALSE(ClearObjectFrameHighlight());
}

TEST_F(ObjectFrameTest, NoFrameWhileACommandRuns) {
    GeomObjectBase* line = AddLine({-4, -2, 0}, {4, 2, 0});
    bool running = true;
    // The lambda reads the local by reference, so setting running to false below is what ends the
    // command.
    GetViewportServices().isCommandRunning = [&] { return running; };
    Select({line});
    EXPECT_FALSE(Framed(ViewportKind_Top));
    running = false;
    // No new selection notice is sent before this call, so the refused update must not have been
    // recorded as done.
    EXPECT_TRUE(Framed(ViewportKind_Top)) << "the next update tries again";
}

TEST_F(ObjectFrameTest, TheFrameFollowsADragAndARotation) {
    GeomObjectBase* line = AddLine({-4, -2, 0}, {4, 2, 0});
    Select({line});
    // No Update comes first: saving has to bring the frame up to date itself, as the check for a
    // valid frame below requires.
    SaveObjectFrameForDrag();
    ObjectFrame& frame = GetObjectFrame();
    ASSERT_TRUE(frame.valid);
    const Point3d origin = frame.framePlane.origin;
    OffsetObjectFrame({1, 2, 3});
    OffsetObjectFrame({2, 0, 0}); // from the saved frame, not the moved one
    // Adding up both offsets would give (3, 2, 3); measuring each from the saved frame gives (2,
    // 0, 0). This lets a drag pass its total movement at every step.
    ExpectPointNear(frame.framePlane.origin, origin + Point3d(2, 0, 0), 1e-12);
    ExpectPointNear(frame.worldBox.min, {-2, -2, 0}, 1e-12);
    // Rotations turn the frame only while a grip drag runs.
    Matrix4d quarter;
    // The first row becomes (0, 1, 0) and the second (-1, 0, 0), so x turns to y and y to -x.
    quarter.m[0] = 0, quarter.m[1] = 1, quarter.m[4] = -1, quarter.m[5] = 0;
    RotateObjectFramePlane(quarter);
    EXPECT_FALSE(frame.framePlaneRotated);
    frame.dragging = true;
    // The rotation is applied to the plane the drag started with. Here that is the default plane,
    // so its x axis has to end up along world y.
    frame.dragRect.plane = ParamPlane();
    RotateObjectFramePlane(quarter);
    EXPECT_TRUE(frame.framePlaneRotated);
    ExpectPointNear(frame.framePlane.xAxis, {0, 1, 0}, 1e-12);
    frame.dragging = false;
}

TEST_F(ObjectFrameTest, MirrorPointsReflectTheDraggedCornerAcrossTheAnchor) {
    const ParamPlane plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    const double w = 4, h = 2;
    // The anchor is the corner opposite the dragged one. Corner 0 at (0, 0) reflects across x = 4
    // to (8, 0) and across y = 2 to (0, 4); corner 3 at (4, 2) reflects across x = 0 to (-4, 2)
    // and across y = 0 to (4, -2).
    const Point3d acrossX[4] = {{8, 0, 0}, {-4, 0, 0}, {8, 2, 0}, {-4, 2, 0}};
    const Point3d acrossY[4] = {{0, 4, 0}, {4, 4, 0}, {0, -2, 0}, {4, -2, 0}};
    for (int k = 0; k < 4; ++k) {
        Point3d x, y;
        bool xu = false, yu = false;
        GetMirrorSnapPoints(plane, w, h, k, x, y, xu, yu);
        ExpectPointNear(x, acrossX[k], 1e-12);
        ExpectPointNear(y, acrossY[k], 1e-12);
        EXPECT_TRUE(xu && yu);
        Point3d point, normal;
        // With false the function gives the plane of the x reflection, which is why the check
        // below compares against x and not y.
        GetMirrorPlane(plane, w, h, k, false, point, normal);
        // The mirror plane lies halfway between the corner and its reflection.
        const Point3d corner = plane.PointAtUV(k == 0 || k == 2 ? 0 : w, k < 2 ? 0 : h);
        // The two signed distances have to be equal and opposite: for corner 0 the plane is at x =
        // 4, with the corner 4 to one side and its reflection at x = 8 as far to the other.
        EXPECT_NEAR((corner - point).Dot(normal), -(x - point).Dot(normal), 1e-12);
    }
    Point3d x, y;
    // Both flags start as true, so the false expected for y has to be written by the call. A
    // height of 0.01 is too small for a usable y reflection, while the width of 4 still gives one
    // in x.
    bool xu = true, yu = true;
    GetMirrorSnapPoints(plane, 4, 0.01, 0, x, y, xu, yu);
    EXPECT_TRUE(xu);
    EXPECT_FALSE(yu);
}

} // namespace
