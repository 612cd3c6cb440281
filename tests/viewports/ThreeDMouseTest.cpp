// 3D-mouse navigation fed by a synthetic device: rotation only in 3D views, pushes of the cap pan, zoom by
// the view's projection and the settings, the reset key, and nothing at all without a connected device.
#include "ViewportTestSupport.h"

#include "objectmodel/ObjectModel.h"
#include "ui/ThreeDMouse.h"

namespace {

class FakeDevice final : public ThreeDMouseSource {
public:
    explicit FakeDevice(bool present) : m_present(present) {}
    bool Connect(std::function<void(const ThreeDMouseMotion&)> onMotion,
                 std::function<void(int)> onKey) override {
        if (!m_present)
            return false;
        motion = std::move(onMotion);
        key = std::move(onKey);
        return true;
    }
    void Disconnect() override { ++*disconnects; }

    std::function<void(const ThreeDMouseMotion&)> motion;
    std::function<void(int)> key;
    std::shared_ptr<int> disconnects = std::make_shared<int>(0);

private:
    bool m_present;
};

struct CameraState {
    Point3d eye, direction;
    double size;
};

CameraState StateOf(const Viewport* v) {
    const ViewCamera& c = v->GetCamera();
    return {c.GetCameraPoint(), c.GetDirection(), c.GetViewSize()};
}

class ThreeDMouseTest : public ViewportTest {
protected:
    void SetUp() override {
        ViewportTest::SetUp();
        panel = MakePanel();
        auto device = std::make_unique<FakeDevice>(true);
        this->device = device.get();
        disconnects = device->disconnects;
        Connect3DMouse(std::move(device));
        ASSERT_TRUE(Is3DMouseConnected());
    }
    void TearDown() override {
        Disconnect3DMouse();
        GetViewportManager().SetLastActiveViewport(nullptr);
        panel.reset();
        ReleaseObjectModel();
        ViewportTest::TearDown();
    }
    Viewport* Activate(ViewportKind kind) {
        Viewport* v = panel->GetViewport(kind);
        GetViewportManager().SetLastActiveViewport(v);
        EXPECT_EQ(GetActiveViewport(), v);
        return v;
    }
    void Send(const ThreeDMouseMotion& m) { device->motion(m); }
    static ThreeDMouseMotion Twist(double angle) {
        ThreeDMouseMotion m;
        m.axisZ = 1;
        m.angle = angle;
        return m;
    }
    static ThreeDMouseMotion Push(double x, double y, double z) {
        ThreeDMouseMotion m;
        m.x = x;
        m.y = y;
        m.z = z;
        return m;
    }

    std::unique_ptr<ViewPanel> panel;
    FakeDevice* device = nullptr;
    std::shared_ptr<int> disconnects;
};

TEST_F(ThreeDMouseTest, ATwistInATopViewDoesNothingAndAPushPans) {
    Viewport* top = Activate(ViewportKind_Top);
    const CameraState before = StateOf(top);
    Send(Twist(300));
    ExpectPointNear(StateOf(top).eye, before.eye, 0);
    ExpectPointNear(StateOf(top).direction, before.direction, 0);

    // Pushing the cap right moves what is seen: the eye goes sideways, its direction and size stay.
    Send(Push(256, 0, 0));
    const CameraState after = StateOf(top);
    EXPECT_GT(std::fabs(after.eye.x - before.eye.x), 1e-6);
    EXPECT_NEAR(after.eye.y, before.eye.y, 1e-9);
    ExpectPointNear(after.direction, before.direction, 1e-12);
    EXPECT_EQ(after.size, before.size);

    // Reversed pan moves the other way by the same amount.
    ReleaseObjectModel();
    GetViewObject()->put_reversePan3dx(VARIANT_TRUE);
    Send(Push(256, 0, 0));
    ExpectPointNear(StateOf(top).eye, before.eye, 1e-9);
}

TEST_F(ThreeDMouseTest, ATwistTurnsA3DView) {
    Viewport* view = Activate(ViewportKind_3D);
    const CameraState before = StateOf(view);
    Send(Twist(100));
    EXPECT_GT((StateOf(view).direction - before.direction).Length(), 1e-3);
}

TEST_F(ThreeDMouseTest, ZoomByProjectionAndTheApproachSetting) {
    Viewport* top = Activate(ViewportKind_Top);
    const double size = top->GetCamera().GetViewSize();
    Send(Push(0, 0, -256)); // pz = 1: a factor of 1.0015^100
    EXPECT_NEAR(top->GetCamera().GetViewSize(), size * std::pow(1.0015, 100), 1e-9)
        << "a parallel view zooms";

    Viewport* view = Activate(ViewportKind_3D);
    ASSERT_TRUE(view->GetCamera().IsPerspective());
    const CameraState before = StateOf(view);
    const double distance = (view->GetTarget() - before.eye).Dot(before.direction);
    // Pushed in far enough to pass the target: the camera moves forward along its view and drags the
    // target ahead of it.
    const double pz = distance / 12 + 1;
    Send(Push(0, 0, 256 * pz));
    const CameraState after = StateOf(view);
    ExpectPointNear(after.eye, before.eye + before.direction * (pz * 12), 1e-6);
    ExpectPointNear(after.direction, before.direction, 1e-12);
    ExpectPointNear(view->GetTarget(), after.eye + after.direction, 1e-9);

    // With "ZoomApproachTarget" the perspective view zooms and its eye stays.
    ViewSettings& settings = const_cast<ViewSettings&>(GetViewObject()->Settings());
    settings.mouse3d.zoomApproachTarget = true;
    const Point3d eye = view->GetCamera().GetCameraPoint();
    const Point3d target = view->GetTarget();
    Send(Push(0, 0, -256));
    ExpectPointNear(view->GetTarget(), target, 1e-9);
    EXPECT_GT((view->GetCamera().GetCameraPoint() - eye).Length(), 0) << "zoomed about the target";
}

TEST_F(ThreeDMouseTest, TheResetKeyAndNoDevice) {
    Viewport* top = Activate(ViewportKind_Top);
    const CameraState home = StateOf(top);
    Send(Push(512, 512, 0));
    ASSERT_GT((StateOf(top).eye - home.eye).Length(), 1e-6);
    device->key(7);
    EXPECT_GT((StateOf(top).eye - home.eye).Length(), 1e-6) << "other keys do nothing";
    device->key(kThreeDMouseResetKey);
    ExpectPointNear(StateOf(top).eye, home.eye, 1e-6);

    // Disconnected (the main window went): readings are ignored.
    auto handler = device->motion;
    Disconnect3DMouse();
    EXPECT_EQ(*disconnects, 1);
    EXPECT_FALSE(Is3DMouseConnected());
    handler(Push(512, 0, 0));
    ExpectPointNear(StateOf(top).eye, home.eye, 1e-6);

    // A device that is not there is dropped without a trace.
    Connect3DMouse(std::make_unique<FakeDevice>(false));
    EXPECT_FALSE(Is3DMouseConnected());
}

} // namespace
