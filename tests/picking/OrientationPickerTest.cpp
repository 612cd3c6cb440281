// The orientation picker: frames aligned to faces and curve tangents, the flipped z axis, locking an axis
// (its marker at the axis's end) and turning the frame by a handle drag; a pick on a line in a real wait;
// and the construction-plane command started a second time while it runs.
#include "PickerTestSupport.h"

#include <random>

#include "display/ImageOverlay.h"
#include "geometry/BRepBuilding.h"
#include "geometry/Face.h"
#include "geometry/ScriptValueObjects.h"
#include "input/OrientationPicker.h"
#include "ui/controls/CPlaneCommand.h"
#include "ui/controls/ConstructionPlane.h"

namespace {

using OrientationPickerTest = PickerTest;

// Unit lengths and x·y = 0 would also pass for a mirrored frame. The cross product settles the
// rest: x × y = z holds only if z is perpendicular to both and the frame is right-handed.
void ExpectRightHandedOrthonormal(const ParamPlane& f) {
    EXPECT_NEAR(f.xAxis.Length(), 1, 1e-9);
    EXPECT_NEAR(f.yAxis.Length(), 1, 1e-9);
    EXPECT_NEAR(f.zAxis.Length(), 1, 1e-9);
    EXPECT_NEAR(f.xAxis.Dot(f.yAxis), 0, 1e-9);
    ExpectNear(CrossProduct(f.xAxis, f.yAxis), f.zAxis, 1e-9);
}

// Matches the full direction of the normal: the opposite face of the box differs from wanted by a
// vector of length 2 and is not mistaken for it. wanted has to be a unit vector; null comes back
// when nothing matches, so callers assert on the result.
Face* FaceWithNormal(BRep* box, const Point3d& wanted) {
    for (Face* face : box->GetFaces()) {
        Point3d p, n;
        if (face->GetPlaneNormal(&p, &n) && (n - wanted).Length() < 1e-9)
            return face;
    }
    return nullptr;
}

// The box spans 0 to 4 along x, y and z, and each point lies in the face its normal names. (4, 1,
// 3) is off the centre of its face, so a frame put at the face's centre instead of at the point
// would fail.
TEST_F(OrientationPickerTest, APlanarFaceGivesItsNormalAndFlippingPointsIntoIt) {
    BRep* box = Add(CreateBoxObject(ParamPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 4, 4, 4));
    ASSERT_NE(box, nullptr);
    struct Case {
        Point3d normal, point;
    } cases[] = {{{0, 0, 1}, {2, 2, 4}}, {{0, -1, 0}, {2, 0, 2}}, {{1, 0, 0}, {4, 1, 3}}};
    for (const Case& c : cases) {
        Face* face = FaceWithNormal(box, c.normal);
        ASSERT_NE(face, nullptr);
        // The snap is built by hand with its parameter marked as not computed, so the frame has to
        // come from the object and the point alone, without a viewport.
        const ObjectSnapInfo onFace(0, face->GetScriptInterface(), kSnapParameterNotComputed,
                                    ObjectSnap_OnSrf, c.point);
        bool aligned = false;
        ParamPlane frame = ObjectFrameAtPoint(c.point, {onFace}, MakeWorldFrame(), nullptr, &aligned);
        EXPECT_TRUE(aligned);
        ExpectNear(frame.origin, c.point);
        ExpectNear(frame.zAxis, c.normal);
        ExpectRightHandedOrthonormal(frame);
        // Negating z alone would leave a left-handed frame, so the flip must change x or y as
        // well; the second orthonormality check covers that.
        frame.Flip();
        ExpectNear(frame.zAxis, -c.normal); // flipped: into the face
        ExpectRightHandedOrthonormal(frame);
    }
    // Starts as the opposite of the expected answer, so a call that left the flag untouched would
    // fail.
    bool aligned = true;
    const ParamPlane plane = ObjectFrameAtPoint({1, 2, 3}, {}, MakeWorldFrame(), nullptr, &aligned);
    EXPECT_FALSE(aligned) << "nothing under the point: the construction plane there";
    ExpectNear(plane.origin, {1, 2, 3});
    ExpectNear(plane.zAxis, {0, 0, 1});
}

TEST_F(OrientationPickerTest, ALineGivesItsTangentWithYUpUnlessVertical) {
    struct Case {
        Point3d a, b;
        bool vertical;
    } cases[] = {{{0, 0, 0}, {5, 0, 0}, false},
                 {{1, 1, 0}, {1, -4, 0}, false},
                 {{0, 0, 0}, {1, 1, 1}, false},
                 {{2, 2, 0}, {2, 2, 5}, true}};
    for (const Case& c : cases) {
        Curve* line = AddLine(c.a, c.b);
        const Point3d mid = (c.a + c.b) * 0.5;
        const ObjectSnapInfo on(0, line->GetSegment(0)->GetScriptInterface(), kSnapParameterNotComputed,
                                ObjectSnap_Mid, mid);
        bool aligned = false;
        const ParamPlane frame = ObjectFrameAtPoint(mid, {on}, MakeWorldFrame(), nullptr, &aligned);
        ASSERT_TRUE(aligned);
        // The expected z runs from the line's start to its end, so the sign of the tangent is
        // checked and not just its line.
        Point3d along = c.b - c.a;
        along.Normalize();
        ExpectNear(frame.zAxis, along);
        ExpectRightHandedOrthonormal(frame);
        // For a vertical line "up" is parallel to the tangent and cannot steer y, so y is expected
        // to be horizontal. Otherwise the bound only tests the sign: on the (1, 1, 1) line a unit
        // y perpendicular to the tangent reaches at most sqrt(2/3), about 0.82, in z.
        if (c.vertical)
            EXPECT_NEAR(frame.yAxis.z, 0, 1e-12);
        else
            EXPECT_GT(frame.yAxis.z, 0.1) << "y points up";
        // In a 3D view a tangent pointing away from the camera's z is reversed.
        const Point3d cameraZ = -along;
        const ParamPlane facing = ObjectFrameAtPoint(mid, {on}, MakeWorldFrame(), &cameraZ, &aligned);
        ExpectNear(facing.zAxis, -along);
    }
}

// Each result is the input of the next call, so the lock runs through None, Y, X, None and at most
// one axis holds it at a time.
TEST(OrientationFrame, LockingAnAxisTwiceUnlocksIt) {
    int locked = OrientationHandle_None;
    locked = ToggleLockedAxis(locked, OrientationHandle_Y);
    EXPECT_EQ(locked, OrientationHandle_Y);
    locked = ToggleLockedAxis(locked, OrientationHandle_X);
    EXPECT_EQ(locked, OrientationHandle_X) << "another axis takes the lock";
    locked = ToggleLockedAxis(locked, OrientationHandle_X);
    EXPECT_EQ(locked, OrientationHandle_None);
}

// The fixed seed repeats the same cases from run to run. Odd rounds drag X and even rounds drag Y.
TEST(OrientationFrame, DraggingAnAxisWithZLockedKeepsZAndStaysRightHanded) {
    std::mt19937 random(41);
    std::uniform_real_distribution<double> coordinate(-5, 5);
    for (int i = 0; i < 200; ++i) {
        // A new frame in each round keeps rounding errors from adding up. The z drag below aims at
        // an offset of height 3, so its direction cannot be zero and the drag has to succeed.
        ParamPlane frame({1, 2, 3}, {1, 0, 0}, {0, 1, 0});
        // Start from a turned frame.
        ASSERT_TRUE(DragFrameAxis(frame, OrientationHandle_Z, OrientationHandle_None,
                                  frame.origin + Point3d(coordinate(random), coordinate(random), 3),
                                  {0, 0, 1}));
        const Point3d z = frame.zAxis;
        const Point3d target =
            frame.origin + Point3d(coordinate(random), coordinate(random), coordinate(random));
        const int axis = i % 2 ? OrientationHandle_X : OrientationHandle_Y;
        if (!DragFrameAxis(frame, axis, OrientationHandle_Z, target, {0, 0, 1}))
            continue; // the target lay on the locked axis
        ExpectNear(frame.zAxis, z, 1e-9);
        ExpectRightHandedOrthonormal(frame);
        // The dragged axis points at the target as far as the lock allows.
        Point3d wanted = target - frame.origin;
        // Taking away the part along the locked unit axis leaves the part in the plane of x and y.
        // With z = (0, 0, 1) an offset of (3, 4, 5) becomes (3, 4, 0) and, normalized, (0.6, 0.8,
        // 0).
        wanted = wanted - z * wanted.Dot(z);
        wanted.Normalize();
        ExpectNear(axis == OrientationHandle_X ? frame.xAxis : frame.yAxis, wanted, 1e-9);
    }
}

// The origin is at zero, so each target is also the direction. Only that direction counts, not its
// length: a target 3 units up y gives a quarter turn that carries y along to (-1, 0, 0).
TEST(OrientationFrame, DraggingWithoutALockTurnsTheWholeFrame) {
    ParamPlane frame({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(DragFrameAxis(frame, OrientationHandle_X, OrientationHandle_None, {0, 3, 0}, {0, 0, 1}));
    ExpectNear(frame.xAxis, {0, 1, 0});
    ExpectNear(frame.yAxis, {-1, 0, 0});
    ExpectNear(frame.zAxis, {0, 0, 1});
    // Straight back: the axis and the direction are parallel, the plane's z turns it half round.
    ASSERT_TRUE(DragFrameAxis(frame, OrientationHandle_X, OrientationHandle_None, {0, -2, 0}, {0, 0, 1}));
    ExpectNear(frame.xAxis, {0, -1, 0});
    ExpectNear(frame.zAxis, {0, 0, 1});
    ExpectRightHandedOrthonormal(frame);
    // Both refused drags are compared with this copy. The target at the origin has no direction at
    // all; (0, 0, 5) has one, but nothing of it is left once the part along the locked z is
    // removed.
    const ParamPlane before = frame;
    EXPECT_FALSE(DragFrameAxis(frame, OrientationHandle_Y, OrientationHandle_None, frame.origin, {0, 0, 1}));
    EXPECT_TRUE(frame == before) << "a zero direction leaves the frame";
    EXPECT_FALSE(DragFrameAxis(frame, OrientationHandle_Y, OrientationHandle_Z, {0, 0, 5}, {0, 0, 1}))
        << "a target on the locked axis";
    EXPECT_TRUE(frame == before);
}

// The mouse messages are posted before the wait, because waitForEvent blocks until the pick is
// done and takes them from the queue. The click is 2 and 1 pixels off the line's end, within the
// snap radius of 10, so the frame lands on the end itself.
TEST_F(OrientationPickerTest, AClickOnALineEndPicksAFrameAlongItAndFeedsTheBindings) {
    AddLine({2, 3, 0}, {7, 3, 0});
    ComPtr<OrientationPicker> picker = CreateOrientationPicker();
    // Starts as the world frame, so the z axis read back from it after the wait can only have come
    // from the picker writing into the bound object.
    ComPtr<IVynCoordinateFrame> bound;
    ASSERT_EQ(CreateScriptCoordinateFrame(MakeWorldFrame(), &bound), S_OK);
    picker->bindResultFrame(bound.Get());
    const Point2d end = Screen(top, {7, 3, 0});
    PostMouse(top, vynmsg::WM_MOUSEMOVE, end.x + 2, end.y + 1);
    PostMouse(top, vynmsg::WM_LBUTTONDOWN, end.x + 2, end.y + 1);
    PostMouse(top, vynmsg::WM_LBUTTONUP, end.x + 2, end.y + 1);
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(picker->waitForEvent(&result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_TRUE(picker->IsAlignedToObject());
    ExpectNear(picker->Frame().origin, {7, 3, 0});
    ExpectNear(picker->Frame().zAxis, {1, 0, 0});
    ExpectNear(picker->Frame().yAxis, {0, 0, 1});
    ParamPlane seen;
    ASSERT_EQ(ScriptFrameToParamPlane(bound.Get(), &seen), S_OK);
    ExpectNear(seen.zAxis, {1, 0, 0});
    ASSERT_NE(picker->Overlay(), nullptr);
    EXPECT_EQ(picker->Overlay()->segments.size(), 3u);

    // The edit stage locks the aligned z axis; the script's reset takes the axes out of the views.
    picker->initEditAxisStage();
    EXPECT_EQ(picker->LockedAxis(), OrientationHandle_Z);
    // The locked axis carries the marker image at its end, 150 pixels along it in every view.
    ASSERT_NE(picker->LockedAxisMarker(), nullptr);
    EXPECT_EQ(picker->LockedAxisMarker()->image, u"LockedAxisMarker.png");
    ExpectNear(picker->LockedAxisMarker()->anchor, {7, 3, 0});
    ExpectNear(picker->LockedAxisMarker()->direction, {1, 0, 0});
    EXPECT_EQ(picker->LockedAxisMarker()->lengthPixels, 150);
    EXPECT_EQ(GetGeometryDatabase()->GetShapeOverlays().size(), 1u);
    // Y is clicked twice: the first click takes the lock over from Z and moves the one marker, the
    // second releases the lock and removes the marker.
    picker->ClickAxis(OrientationHandle_Y);
    ASSERT_NE(picker->LockedAxisMarker(), nullptr);
    ExpectNear(picker->LockedAxisMarker()->direction, picker->Frame().yAxis);
    EXPECT_EQ(GetGeometryDatabase()->GetShapeOverlays().size(), 1u) << "one marker, moved to the new lock";
    picker->ClickAxis(OrientationHandle_Y);
    EXPECT_EQ(picker->LockedAxis(), OrientationHandle_None);
    EXPECT_EQ(picker->LockedAxisMarker(), nullptr);
    EXPECT_TRUE(GetGeometryDatabase()->GetShapeOverlays().empty()) << "no lock, no marker";
    // Brings the lock and its marker back, so that the reset below has both axes and marker to
    // remove.
    picker->initEditAxisStage();
    EXPECT_EQ(GetGeometryDatabase()->GetShapeOverlays().size(), 1u);
    picker->reset();
    EXPECT_EQ(picker->Overlay(), nullptr);
    EXPECT_TRUE(GetGeometryDatabase()->GetLineOverlays().empty());
    EXPECT_TRUE(GetGeometryDatabase()->GetShapeOverlays().empty()) << "the reset takes the marker away";

    // The page's "FlipAlignedZAxis" turns the aligned frame round.
    SetCommandPageOptionReader([](platform::WStringView id, bool* value) {
        *value = true;
        return id == u"FlipAlignedZAxis";
    });
    PostMouse(top, vynmsg::WM_MOUSEMOVE, end.x + 2, end.y + 1);
    PostMouse(top, vynmsg::WM_LBUTTONDOWN, end.x + 2, end.y + 1);
    PostMouse(top, vynmsg::WM_LBUTTONUP, end.x + 2, end.y + 1);
    ASSERT_EQ(picker->waitForEvent(&result), S_OK);
    // The reader is set outside the picker and would outlive this test; taken out here, it cannot
    // flip the frames of later picks.
    SetCommandPageOptionReader(nullptr);
    // The same click on the same line gave (1, 0, 0) in the first wait, so the sign comes from the
    // option alone.
    ExpectNear(picker->Frame().zAxis, {-1, 0, 0});
    ExpectRightHandedOrthonormal(picker->Frame());
    picker->reset();
}

// Runs a function when its posted message comes up in a nested loop.
class PostedCall : public platform::Window {
public:
    static constexpr std::uint32_t kCall = platform::WM_USER + 9;
    // The window is created here, so Post has a handle to post to as soon as the object exists.
    explicit PostedCall(std::function<void()> call) : m_call(std::move(call)) { Create(); }
    void Post() { platform::PostMessage(GetHwnd(), kCall, 0, 0); }
    // Runs inside whichever message loop is dispatching at that moment, so the function can start
    // a nested command. Other messages go on to the base class.
    platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        if (message == kCall) {
            m_call();
            return 0;
        }
        return platform::Window::WindowProc(message, wParam, lParam);
    }

private:
    std::function<void()> m_call;
};

// The second start has to happen inside the first, on the same thread. It is therefore posted
// beforehand, and the loop of the first RunCPlaneCommand dispatches it; the nested call then ends
// the running command and puts the plane back to the world.
TEST_F(OrientationPickerTest, StartingTheCommandAgainWhileItRunsResetsThePlane) {
    // The hooks are global. They are copied, replaced by defaults for this test and put back at
    // its end.
    const CPlaneCommandHooks saved = GetCPlaneCommandHooks();
    GetCPlaneCommandHooks() = CPlaneCommandHooks();
    // A plane away from the world position and orientation, so that finding the world plane at the
    // end proves a reset.
    ASSERT_TRUE(SetConstructionPlane(ParamPlane({1, 2, 3}, {0, 1, 0}, {0, 0, 1}), true, false));
    bool wasRunning = false;
    PostedCall again([&] {
        // Read before the nested call, since that call ends the command it reports on.
        wasRunning = IsCPlaneCommandRunning();
        RunCPlaneCommand();
    });
    again.Post();
    RunCPlaneCommand();
    EXPECT_TRUE(wasRunning);
    EXPECT_FALSE(IsCPlaneCommandRunning());
    EXPECT_TRUE(IsConstructionPlaneWorld());
    // Being at the world position and being set are separate states: after the reset the plane
    // still counts as set.
    EXPECT_TRUE(IsConstructionPlaneSet() && GetConstructionPlaneScope());
    EXPECT_TRUE(GetGeometryDatabase()->GetLineOverlays().empty()) << "the frame's axes are gone";
    GetCPlaneCommandHooks() = saved;
    GetConstructionPlaneState() = ConstructionPlaneState();
}

} // namespace
