// Picking feeds a factory: two pickers bound to the "line" factory's point inputs, the first picked near an
// existing curve's end, the second on the grid; the preview follows the cursor between the picks and the
// committed line runs exactly from that end to the grid point.
#include "CreatedLine.h"
#include "PickerTestSupport.h"
#include "factory/ActiveFactories.h"
#include "factory/FactoryRegistry.h"
#include "geometry/ObjectKinds.h"
#include "objectmodel/DocumentListInterfaces.h"

namespace {

using LineFactoryPickingTest = PickerTest;

TEST_F(LineFactoryPickingTest, PreviewFollowsAndTheCommittedLineKeepsTheSnaps) {
    AddLine({2, 3, 0}, {7, 3, 0});
    aids.gridSnap = true;
    gridStep = 1;
    ComPtr<IVynGeometryFactory> factory;
    ASSERT_EQ(CreateFactory(u"line", nullptr, &factory), S_OK);
    AddActiveFactory(factory.Get());
    ComPtr<IVynGeometryFactoryInput> first, second;
    ASSERT_EQ(factory->getInput(0, &first), S_OK);
    ASSERT_EQ(factory->getInput(1, &second), S_OK);

    // First point: a click 3 pixels from the curve's end.
    PointPicker a;
    int finished = 0;
    a.SetOwner(nullptr, [&] { ++finished; });
    a.pointTargets.push_back(ComPtr<IDispatch>(first.Get()));
    a.BeginWait(false);
    const Point2d end = Screen(top, {7, 3, 0});
    a.OnMouseMove(top, int(end.x) + 3, int(end.y) - 2);
    PostMouse(top, vynmsg::WM_LBUTTONUP, int(end.x) + 3, int(end.y) - 2);
    a.OnMouseDown(top, int(end.x) + 3, int(end.y) - 2);
    a.EndWait(false);
    ASSERT_EQ(finished, 1);
    ExpectNear(a.GetCurrentPoint(), {7, 3, 0}, 0);

    // Second point: the preview follows the grid-snapped cursor.
    PointPicker b;
    b.SetOwner(nullptr, [&] { ++finished; });
    b.pointTargets.push_back(ComPtr<IDispatch>(second.Get()));
    b.BeginWait(false);
    Point3d s, e;
    for (const Point3d& target : {Point3d(10.3, 6.2, 0), Point3d(12.2, 8.8, 0)}) {
        const Point2d at = Screen(top, target);
        b.OnMouseMove(top, int(at.x), int(at.y));
        ASSERT_TRUE(CreatedLine(factory.Get(), &s, &e));
        ExpectNear(s, {7, 3, 0}, 1e-12);
        ExpectNear(e, {std::round(target.x), std::round(target.y), 0}, 1e-12);
    }
    const Point2d at = Screen(top, {10.3, 6.2, 0});
    b.OnMouseMove(top, int(at.x), int(at.y));
    PostMouse(top, vynmsg::WM_LBUTTONUP, int(at.x), int(at.y));
    b.OnMouseDown(top, int(at.x), int(at.y));
    b.EndWait(false);
    ASSERT_EQ(finished, 2);
    ASSERT_TRUE(CreatedLine(factory.Get(), &s, &e));
    Curve* preview = nullptr;
    for (const auto& object : GetGeometryDatabase()->GetObjects())
        if (Curve* c = AsKind<Curve>(object.Get()); c && !c->IsHitTestOn())
            preview = c;
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(factory->commit(), S_OK);
    EXPECT_TRUE(GetGeometryDatabase()->Contains(preview));
    EXPECT_TRUE(preview->IsHitTestOn()) << "committed";
    ExpectNear(preview->GetStartPoint(), {7, 3, 0}, 0);
    ExpectNear(preview->GetEndPoint(), {10, 6, 0}, 0);
    RemoveActiveFactory(factory.Get());
}

} // namespace
