// While a move previews, its ghosted originals are passed by: a click over a curve, a face, an edge or a
// shown control point of an original finds nothing, and the point picker offers none of their snaps; once
// the move is cancelled the same places find the originals again (real OpenGL hit-test maps in a headless
// top view). A move of many faces shows proxies in their place, which are not picked either. Windows and
// crossing windows pass them by the same way.
#include "PickerTestSupport.h"

#include <algorithm>

#include "display/Direct3D.h"
#include "display/ViewDisplaySettings.h"
#include "document/ObjectList.h"
#include "factories/curves/MoveFactories.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "input/ClickSelection.h"
#include "input/WindowSelection.h"

namespace {

class GhostedPickingTest : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        Direct3D* d3d = GetDirect3D();
        if (!d3d->IsCreated() && !d3d->Create())
            GTEST_SKIP() << "no OpenGL device";
        top->GetCamera().SetViewSize(40);
        top->GetCamera().SetCameraLocation({0, 0, 100});
        GetViewDisplaySettings().showEditFrame = false;
    }
    void TearDown() override {
        GetViewDisplaySettings() = ViewDisplaySettings();
        PickerTest::TearDown();
    }
    // The object (a B-rep for its faces and edges) under the model point's pixel, or null; the index of
    // the control point hit, -1 for none.
    GeomObjectBase* PickAt(const Point3d& p, int* controlPoint = nullptr) {
        const Point2d s = Screen(top, p);
        top->InvalidateHitTestMap();
        PickHit hit;
        bool grip = false;
        GeomObjectBase* raw = nullptr;
        PickObjectsAtPoint(top, int(std::lround(s.x)), int(std::lround(s.y)), hit, false, &grip, &raw);
        if (controlPoint)
            *controlPoint = hit.controlPoint;
        return hit.object;
    }
    // What a window from the one model point to the other takes: a crossing window when dragged from right
    // to left.
    std::vector<GeomObjectBase*> WindowFrom(const Point3d& from, const Point3d& to) {
        const Point2d a = Screen(top, from), b = Screen(top, to);
        WindowSelectionCache cache;
        std::vector<PickHit> hits;
        top->InvalidateHitTestMap();
        CollectWindowHits(top, Point2d(std::min(a.x, b.x), std::min(a.y, b.y)),
                          Point2d(std::max(a.x, b.x), std::max(a.y, b.y)), b.x < a.x, 0, cache, hits);
        std::vector<GeomObjectBase*> objects;
        for (const PickHit& hit : hits)
            if (std::find(objects.begin(), objects.end(), hit.object) == objects.end())
                objects.push_back(hit.object);
        std::sort(objects.begin(), objects.end());
        return objects;
    }
};

TEST_F(GhostedPickingTest, AMovesGhostedOriginalsAreNeitherPickedNorSnappedTo) {
    Curve* line = AddLine({-12, 6, 0}, {-4, 6, 0});
    Curve* circle = Add(CreateCircleObject(ParamPlane({8, 6, 0}, {1, 0, 0}, {0, 1, 0}), 3, nullptr));
    circle->SetShowPoints(true);
    BRep* box = Add(CreateBoxObject(ParamPlane({-4, -10, -1}, {1, 0, 0}, {0, 1, 0}), 8, 6, 2));
    ComPtr<ObjectList> list = CreateObjectList();
    for (GeomObjectBase* object : {static_cast<GeomObjectBase*>(line), static_cast<GeomObjectBase*>(circle),
                                   static_cast<GeomObjectBase*>(box)})
        list->Add(ToIVynGeomObject(object));
    // The preview lies far off to the side, outside the view.
    ComPtr<MoveFactory> move = MakeCom<MoveFactory>();
    move->Initialize(nullptr);
    move->SetObjectListInput(0, list.Get());
    move->SetPointInput(1, {0, 0, 0});
    move->SetPointInput(2, {500, 0, 0});

    struct Place {
        const char* what;
        Point3d at;
        GeomObjectBase* object;
        bool controlPoint;
    };
    const Place places[] = {
        {"curve", {-8, 6, 0}, line, false},
        {"control point off the circle", {11, 9, 0}, circle, true},
        {"box top face", {0, -7, 1}, box, false},
        {"box edge", {-4, -7, 1}, box, false},
    };
    auto endSnapAt = [&](const Point3d& p) {
        PointPicker picker;
        EXPECT_TRUE(TrackAt(picker, top, p, 3, -2));
        return HasKind(picker, ObjectSnap_End) && (picker.GetCurrentPoint() - p).Length() < 1e-9;
    };
    for (bool ghosted : {false, true, false}) {
        SCOPED_TRACE(ghosted ? "while the move previews" : "without a preview");
        if (ghosted) {
            ASSERT_EQ(move->update(), S_OK);
            ASSERT_EQ(line->GetGhosted(), 1);
            ASSERT_EQ(box->GetGhosted(), 1);
        } else if (line->GetGhosted()) {
            ASSERT_EQ(move->cancel(), S_OK);
            ASSERT_EQ(line->GetGhosted(), 0);
        }
        for (const Place& place : places) {
            SCOPED_TRACE(place.what);
            int point = -1;
            GeomObjectBase* hit = PickAt(place.at, &point);
            if (ghosted) {
                EXPECT_EQ(hit, nullptr);
            } else {
                EXPECT_EQ(hit, place.object);
                EXPECT_EQ(point >= 0, place.controlPoint);
            }
        }
        // Ends of a curve and of a box edge.
        EXPECT_EQ(endSnapAt({-4, 6, 0}), !ghosted);
        EXPECT_EQ(endSnapAt({4, -4, 1}), !ghosted);
        // A window round all three, and crossing windows that only touch them (the line's middle, the
        // circle's left side and the box's top face).
        std::vector<GeomObjectBase*> all = {line, circle, box};
        std::sort(all.begin(), all.end());
        const std::vector<GeomObjectBase*> none;
        EXPECT_EQ(WindowFrom({-14, 12, 0}, {14, -12, 0}), ghosted ? none : all) << "window round them";
        EXPECT_EQ(WindowFrom({-6, 7, 0}, {-10, 5, 0}), ghosted ? none : std::vector<GeomObjectBase*>{line});
        EXPECT_EQ(WindowFrom({5.5, 7, 0}, {4.5, 5, 0}),
                  ghosted ? none : std::vector<GeomObjectBase*>{circle});
        EXPECT_EQ(WindowFrom({1, -6, 0}, {-1, -8, 0}), ghosted ? none : std::vector<GeomObjectBase*>{box});
    }
}

TEST_F(GhostedPickingTest, ProxiesOfAMovedSolidAndTheirOriginalsAreNotPicked) {
    // Enough faces for the move to draw proxies instead of making copies while it previews.
    const int boxes = GetGeometryDatabase()->GetProxyGenerationNumFaces() / 6 + 1;
    ComPtr<ObjectList> list = CreateObjectList();
    std::vector<BRep*> all;
    for (int i = 0; i < boxes; ++i) {
        all.push_back(Add(CreateBoxObject(
            ParamPlane({-14 + 3.0 * (i % 10), -14 + 3.0 * (i / 10), 0}, {1, 0, 0}, {0, 1, 0}), 2, 2, 2)));
        list->Add(ToIVynGeomObject(all.back()));
    }
    // A small lift: in the top view the proxies lie over their originals.
    ComPtr<MoveFactory> move = MakeCom<MoveFactory>();
    move->Initialize(nullptr);
    move->SetObjectListInput(0, list.Get());
    move->SetPointInput(1, {0, 0, 0});
    move->SetPointInput(2, {0, 0, 0.5});
    const Point3d onFirst(-13, -13, 2);
    ASSERT_EQ(PickAt(onFirst), all[0]);
    ASSERT_EQ(move->update(), S_OK);
    ASSERT_FALSE(GetGeometryDatabase()->GetBRepTransformProxies().empty());
    EXPECT_EQ(PickAt(onFirst), nullptr);
    EXPECT_EQ(PickAt(onFirst + Point3d(0, 0, 0.5)), nullptr);
    // A window round the first box and its proxy, and a crossing window on its top, take nothing.
    const Point3d low(-14.5, -14.5, 0), high(-11.5, -11.5, 0);
    EXPECT_TRUE(WindowFrom(low, high).empty());
    EXPECT_TRUE(WindowFrom({-12.8, -12.8, 0}, {-13.2, -13.2, 0}).empty());
    ASSERT_EQ(move->cancel(), S_OK);
    EXPECT_EQ(PickAt(onFirst), all[0]);
    EXPECT_EQ(WindowFrom(low, high), std::vector<GeomObjectBase*>{all[0]});
    EXPECT_EQ(WindowFrom({-12.8, -12.8, 0}, {-13.2, -13.2, 0}), std::vector<GeomObjectBase*>{all[0]});
}

} // namespace
