// Object snapping through the hit-test map on real OpenGL: of two faces stacked in the top view only the
// upper one answers under the cursor; where the lower one shows, it answers.
#include "PickerTestSupport.h"

#include "display/Direct3D.h"
#include "display/HitTestMap.h"
#include "geometry/BRep.h"
#include "geometry/Face.h"
#include "input/SnapHitMap.h"
#include "input/SnapHitTestMap.h"

namespace {

class SnapHitTestMapTest : public PickerTest {
protected:
    void TearDown() override {
        UninstallHitTestMapSnapping();
        PickerTest::TearDown();
    }
    BRep* AddPlane(double x, double y, double z, double size) {
        ParamPlane frame = MakeWorldFrame();
        frame.origin = {x, y, z};
        return Add(CreatePlaneObject(frame, size, size));
    }
    std::vector<GeomObjectBase*> FacesAt(const Point3d& p) {
        Point2d s;
        top->GetCamera().ProjectPoints(1, &p, &s);
        std::vector<SnapHit> hits;
        GetSnapHitTester().QueryNear(top, s.x, s.y, 5, hits);
        std::vector<GeomObjectBase*> faces;
        for (const SnapHit& hit : hits)
            if (hit.object->GetKind() == GeomObject_Face)
                faces.push_back(hit.object);
        return faces;
    }
};

TEST_F(SnapHitTestMapTest, AFaceBehindAnotherNeverAnswers) {
    Direct3D* d3d = GetDirect3D();
    if (!d3d->IsCreated() && !d3d->Create())
        GTEST_SKIP() << "no OpenGL device";
    BRep* upper = AddPlane(-2, -2, 0, 4);
    BRep* lower = AddPlane(-6, -6, -3, 12);
    top->GetCamera().SetViewSize(30);
    top->GetCamera().SetCameraLocation({0, 0, 100});
    // The cell map alone offers both faces whose screen boxes hold the cursor.
    EXPECT_EQ(FacesAt({0, 0, 0}).size(), 2u);
    InstallHitTestMapSnapping();
    top->InvalidateHitTestMap();
    EXPECT_EQ(FacesAt({0, 0, 0}), std::vector<GeomObjectBase*>{upper->GetFaces()[0]});
    EXPECT_EQ(FacesAt({4, 4, -3}), std::vector<GeomObjectBase*>{lower->GetFaces()[0]});
}

} // namespace
