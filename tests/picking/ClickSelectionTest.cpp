// Click and window selection on real OpenGL hit-test maps in a headless top view: a box's face selects
// the box and then the face, Ctrl prefers a selected curve near the cursor over a nearer surface, empty
// clicks clear, windows and crossing windows take what lies inside or touches, and a click leaves the
// one-step selection undo current.
#include "PickerTestSupport.h"

#include "display/Direct3D.h"
#include "display/HitTestMap.h"
#include "display/ViewDisplaySettings.h"
#include "document/SelectionNotices.h"
#include "geometry/BRep.h"
#include "geometry/Face.h"
#include "input/BulkSelection.h"
#include "input/ClickSelection.h"
#include "input/SelectionDrag.h"
#include "input/SelectionUndo.h"
#include "input/WindowSelection.h"

namespace {

class ClickSelectionTest : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        Direct3D* d3d = GetDirect3D();
        if (!d3d->IsCreated() && !d3d->Create())
            GTEST_SKIP() << "no OpenGL device";
        top->GetCamera().SetViewSize(30);
        top->GetCamera().SetCameraLocation({0, 0, 100});
        // The object frame's grips would take presses near the selection.
        GetViewDisplaySettings().showEditFrame = false;
    }
    void TearDown() override {
        GetViewDisplaySettings() = ViewDisplaySettings();
        for (int key : {vynmsg::VK_CONTROL, vynmsg::VK_SHIFT})
            SetHeadlessKeyDown(key, false);
        PickerTest::TearDown();
    }
    // A press and release at the model point's pixel (moved by dx, dy).
    bool Click(const Point3d& p, int dx = 0, int dy = 0) {
        const Point2d s = Screen(top, p);
        const int x = int(std::lround(s.x)) + dx, y = int(std::lround(s.y)) + dy;
        PostMouse(top, vynmsg::WM_LBUTTONUP, x, y);
        top->InvalidateHitTestMap();
        return HandleSelectionMouseDown(top, x, y, true, true);
    }
    std::vector<PickHit> Window(const Point3d& from, const Point3d& to) {
        const Point2d a = Screen(top, from), b = Screen(top, to);
        WindowSelectionCache cache;
        std::vector<PickHit> hits;
        top->InvalidateHitTestMap();
        CollectWindowHits(top, Point2d(std::min(a.x, b.x), std::min(a.y, b.y)),
                          Point2d(std::max(a.x, b.x), std::max(a.y, b.y)), b.x < a.x, 0, cache, hits);
        return hits;
    }
};

TEST_F(ClickSelectionTest, AFaceOfAnUnselectedSolidSelectsTheSolidThenTheFace) {
    BRep* box = Add(CreateBoxObject(ParamPlane({-3, -3, -1}, {1, 0, 0}, {0, 1, 0}), 6, 6, 2));
    const Point3d onTop(1, 1, 1);
    EXPECT_TRUE(Click(onTop));
    EXPECT_TRUE(box->IsSelected());
    EXPECT_FALSE(box->HasSelectedFaces());
    EXPECT_EQ(box->GetSelectionBlock().method, SelectionMethod_Click);
    EXPECT_TRUE(Click(onTop));
    EXPECT_FALSE(box->IsSelected()) << "the face takes the selection from its solid";
    ASSERT_TRUE(box->HasSelectedFaces());
    int selectedFaces = 0;
    for (Face* face : box->GetFaces())
        selectedFaces += face->IsSelected();
    EXPECT_EQ(selectedFaces, 1);
    EXPECT_TRUE(SelectionRevisionIsCurrent()) << "an undo now restores the previous selection";
}

TEST_F(ClickSelectionTest, CtrlPrefersASelectedCurveNearTheCursorOverANearerSurface) {
    BRep* plane = Add(CreatePlaneObject(ParamPlane({-6, -6, 1}, {1, 0, 0}, {0, 1, 0}), 12, 12));
    Curve* line = AddLine({-5, 0, 0}, {5, 0, 0});
    line->SetSelected(true);
    // Five pixels off the line, over the plane that lies above it.
    SetHeadlessKeyDown(vynmsg::VK_CONTROL, true);
    Click({0, 0, 0}, 0, 5);
    EXPECT_FALSE(line->IsSelected()) << "Ctrl took the selected curve and deselected it";
    EXPECT_FALSE(plane->IsSelected());
    // Without Ctrl a curve within the pick radius still wins over the surface; beyond it the surface
    // under the cursor is taken.
    SetHeadlessKeyDown(vynmsg::VK_CONTROL, false);
    Click({0, 0, 0}, 0, 5);
    EXPECT_TRUE(line->IsSelected());
    EXPECT_FALSE(plane->IsSelected());
    Click({0, 3, 0});
    EXPECT_TRUE(line->IsSelected());
    EXPECT_TRUE(plane->IsSelected());
}

TEST_F(ClickSelectionTest, AnEmptyClickClearsTheSelectionAndShiftCtrlPicksNothing) {
    Curve* line = AddLine({-5, 0, 0}, {5, 0, 0});
    Curve* other = AddLine({-5, 5, 0}, {5, 5, 0});
    line->SetSelected(true);
    EXPECT_TRUE(Click({0, -8, 0}));
    EXPECT_FALSE(line->IsSelected());
    // With Shift and Ctrl held a click on a curve takes nothing.
    SetHeadlessKeyDown(vynmsg::VK_CONTROL, true);
    SetHeadlessKeyDown(vynmsg::VK_SHIFT, true);
    Click({0, 5, 0});
    EXPECT_FALSE(other->IsSelected());
    EXPECT_FALSE(other->TestFlag(GeomObjectFlag_Highlighted));
}

TEST_F(ClickSelectionTest, TheHighlightFollowsTheCursorAlone) {
    Curve* a = AddLine({-5, 0, 0}, {5, 0, 0});
    Curve* b = AddLine({-5, 5, 0}, {5, 5, 0});
    auto hover = [&](const Point3d& p) {
        const Point2d s = Screen(top, p);
        top->InvalidateHitTestMap();
        UpdateHighlightAtPoint(top, int(std::lround(s.x)), int(std::lround(s.y)), true, true);
    };
    hover({0, 0, 0});
    EXPECT_TRUE(a->TestFlag(GeomObjectFlag_Highlighted));
    hover({0, 5, 0});
    EXPECT_FALSE(a->TestFlag(GeomObjectFlag_Highlighted));
    EXPECT_TRUE(b->TestFlag(GeomObjectFlag_Highlighted));
    hover({0, -9, 0});
    EXPECT_FALSE(b->TestFlag(GeomObjectFlag_Highlighted));
}

TEST_F(ClickSelectionTest, AWindowTakesWhatLiesInsideACrossingWindowAlsoWhatItTouches) {
    Curve* inside = AddLine({-2, 2, 0}, {2, 2, 0});
    Curve* touched = AddLine({-8, 0, 0}, {8, 0, 0});
    BRep* box = Add(CreateBoxObject(ParamPlane({-1, -5, -1}, {1, 0, 0}, {0, 1, 0}), 2, 2, 2));
    auto objects = [](const std::vector<PickHit>& hits) {
        std::vector<GeomObjectBase*> out;
        for (const PickHit& hit : hits)
            out.push_back(hit.object);
        return out;
    };
    // Left to right: only what lies fully inside.
    EXPECT_EQ(objects(Window({-4, 4, 0}, {4, -2, 0})), std::vector<GeomObjectBase*>{inside});
    // Right to left: the long line it crosses and the box whose face shows in it count too.
    const std::vector<GeomObjectBase*> crossing = objects(Window({4, -4, 0}, {-4, 4, 0}));
    EXPECT_EQ(crossing.size(), 3u);
    for (GeomObjectBase* object : {static_cast<GeomObjectBase*>(inside),
                                   static_cast<GeomObjectBase*>(touched), static_cast<GeomObjectBase*>(box)})
        EXPECT_NE(std::find(crossing.begin(), crossing.end(), object), crossing.end());
    // The preview draws a plain window solid and a crossing one dashed, and highlights what it takes.
    {
        const Point2d a = Screen(top, {-4, 4, 0}), b = Screen(top, {4, -2, 0});
        WindowSelectionCache cache;
        WindowSelectionPreview(top, int(a.x), int(a.y), int(b.x), int(b.y), cache);
        EXPECT_EQ(top->GetRubberBandStyle(), 0);
        EXPECT_TRUE(inside->TestFlag(GeomObjectFlag_Highlighted));
        EXPECT_FALSE(touched->TestFlag(GeomObjectFlag_Highlighted));
        WindowSelectionPreview(top, int(b.x), int(b.y), int(a.x), int(a.y), cache);
        EXPECT_EQ(top->GetRubberBandStyle(), 2);
        EXPECT_TRUE(touched->TestFlag(GeomObjectFlag_Highlighted));
    }
    // A selected object is not taken again; with Ctrl only the window deselects it.
    inside->SetSelected(true);
    EXPECT_TRUE(objects(Window({-4, 4, 0}, {4, -2, 0})).empty());
    const Point2d a = Screen(top, {-4, 4, 0}), b = Screen(top, {4, -2, 0});
    WindowSelectionCache cache;
    SetHeadlessKeyDown(vynmsg::VK_CONTROL, true);
    EXPECT_TRUE(WindowSelect(top, int(a.x), int(a.y), int(b.x), int(b.y), cache));
    EXPECT_FALSE(inside->IsSelected());
    SetHeadlessKeyDown(vynmsg::VK_CONTROL, false);
    EXPECT_TRUE(WindowSelect(top, int(b.x), int(b.y), int(a.x), int(a.y), cache));
    EXPECT_TRUE(inside->IsSelected());
    EXPECT_TRUE(touched->IsSelected());
    EXPECT_EQ(touched->GetSelectionBlock().method, SelectionMethod_Window);
}

TEST_F(ClickSelectionTest, SelectVisibleSelectsWhatTheViewShows) {
    Curve* shown = AddLine({-2, 2, 0}, {2, 2, 0});
    Curve* away = AddLine({100, 100, 0}, {101, 100, 0});
    BRep* box = Add(CreateBoxObject(ParamPlane({-1, -5, -1}, {1, 0, 0}, {0, 1, 0}), 2, 2, 2));
    top->InvalidateHitTestMap();
    EXPECT_TRUE(SelectVisible());
    EXPECT_TRUE(shown->IsSelected());
    EXPECT_TRUE(box->IsSelected());
    EXPECT_FALSE(box->HasSelectedFaces());
    EXPECT_FALSE(away->IsSelected());
    EXPECT_FALSE(SelectVisible()) << "nothing more to select";
}

} // namespace

namespace {

using SelectionFromUserTest = PickerTest;

TEST_F(SelectionFromUserTest, SelectingObjectsForTheUserPassesLockedOnesAndMarksTheSelectionUndo) {
    Curve* a = AddLine({0, 0, 0}, {1, 0, 0});
    Curve* b = AddLine({0, 1, 0}, {1, 1, 0});
    Curve* locked = AddLine({0, 2, 0}, {1, 2, 0});
    Curve* other = AddLine({0, 3, 0}, {1, 3, 0});
    locked->SetLocked(true);
    other->SetSelected(true);
    const std::uint64_t counter = GetSelectionCounter();
    EXPECT_TRUE(SelectObjectsFromUser({a, b, locked}, true, true));
    EXPECT_TRUE(a->IsSelected() && b->IsSelected());
    EXPECT_FALSE(locked->IsSelected());
    EXPECT_FALSE(other->IsSelected()) << "the others lost their selection";
    EXPECT_EQ(GetSelectionCounter(), counter + 1) << "one notice for the whole change";
    EXPECT_TRUE(SelectionRevisionIsCurrent());
    EXPECT_FALSE(SelectObjectsFromUser({a, b}, true, false)) << "nothing to change";
    EXPECT_TRUE(SelectObjectsFromUser({b}, false, false));
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(b->IsSelected());
}

} // namespace

namespace {

using DragStartTest = PickerTest;

TEST_F(DragStartTest, ADragStartsAtTheSnapPointNearThePressWithinOneAndAHalfSnapRadii) {
    top->GetCamera().SetViewSize(30);
    top->GetCamera().SetCameraLocation({0, 0, 100});
    Curve* line = AddLine({-5, 0, 0}, {5, 0, 0});
    Curve* circle = Add(CreateCircleObject(ParamPlane({0, 8, 0}, {1, 0, 0}, {0, 1, 0}), 3, nullptr));
    struct Case {
        const char* name;
        GeomObjectBase* object;
        Point3d near;
        int dx;
        bool snaps;
        ObjectSnap_Type kind;
        Point3d at;
    };
    // 15 pixels reach with a snap radius of 10.
    const Case cases[] = {
        {"end", line, {5, 0, 0}, -14, true, ObjectSnap_End, {5, 0, 0}},
        {"mid", line, {0, 0, 0}, 9, true, ObjectSnap_Mid, {0, 0, 0}},
        {"beyond the reach", line, {5, 0, 0}, -17, false, ObjectSnap_None, {}},
        {"quad", circle, {0, 11, 0}, 0, true, ObjectSnap_Quad, {0, 11, 0}},
    };
    for (const Case& c : cases) {
        const Point2d s = Screen(top, c.near);
        Point3d point;
        ObjectSnap_Type kind = ObjectSnap_None;
        std::vector<ObjectSnapInfo> snaps;
        const bool snapped = SnapDragStartToObject(c.object, top, int(std::lround(s.x)) + c.dx,
                                                   int(std::lround(s.y)), point, kind, snaps);
        ASSERT_EQ(snapped, c.snaps) << c.name;
        if (!snapped)
            continue;
        EXPECT_EQ(kind, c.kind) << c.name;
        ExpectNear(point, c.at, 1e-9);
        ASSERT_EQ(snaps.size(), 1u);
        EXPECT_EQ(snaps[0].type, c.kind);
    }
    aids.objectSnap = false;
    Point3d point;
    ObjectSnap_Type kind = ObjectSnap_None;
    std::vector<ObjectSnapInfo> snaps;
    const Point2d end = Screen(top, {5, 0, 0});
    EXPECT_FALSE(SnapDragStartToObject(line, top, int(end.x), int(end.y), point, kind, snaps));
}

// A box seen from above: each point on screen stands for one on top and one below (and a vertical edge's
// middle at a corner); the location nearest the eye wins with every record that holds there, in kind
// order, and a face's centre counts for a pressed B-rep.
TEST_F(DragStartTest, ABoxSnapsAtItsTopPointsWithEveryRecordThere) {
    top->GetCamera().SetViewSize(30);
    top->GetCamera().SetCameraLocation({0, 0, 100});
    BRep* box = Add(CreateBoxObject(ParamPlane({2, -2, 0}, {1, 0, 0}, {0, 1, 0}), 4, 4, 3));
    struct Case {
        const char* name;
        Point3d near;
        int dx;
        ObjectSnap_Type kind;
        std::size_t records; // at the chosen location
    };
    const Case cases[] = {
        {"corner", {2, -2, 0}, 3, ObjectSnap_End, 3},       // the two top edges and the vertical one
        {"edge middle", {4, -2, 0}, -2, ObjectSnap_Mid, 1}, // the top edge only
        {"face centre", {4, 0, 0}, 4, ObjectSnap_Cen, 1},   // the top face's
    };
    for (const Case& c : cases) {
        const Point2d s = Screen(top, c.near);
        Point3d point;
        ObjectSnap_Type kind = ObjectSnap_None;
        std::vector<ObjectSnapInfo> snaps;
        ASSERT_TRUE(SnapDragStartToObject(box, top, int(std::lround(s.x)) + c.dx, int(std::lround(s.y)),
                                          point, kind, snaps))
            << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
        ExpectNear(point, {c.near.x, c.near.y, 3}, 1e-9);
        ASSERT_EQ(snaps.size(), c.records) << c.name;
        for (std::size_t i = 0; i < snaps.size(); ++i) {
            EXPECT_LT(PointDistance(snaps[i].point, point), 1e-9) << c.name;
            if (i > 0) {
                EXPECT_LE(snaps[i - 1].type, snaps[i].type) << c.name << ": in kind order";
            }
        }
    }
    // The centres of faces are Cen snaps: with Cen off the middle of the top face has nothing in reach.
    aids.objectSnapCen = false;
    Point3d point;
    ObjectSnap_Type kind = ObjectSnap_None;
    std::vector<ObjectSnapInfo> snaps;
    const Point2d centre = Screen(top, {4, 0, 0});
    EXPECT_FALSE(SnapDragStartToObject(box, top, int(std::lround(centre.x)), int(std::lround(centre.y)),
                                       point, kind, snaps));
}

} // namespace
