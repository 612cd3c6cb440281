// The views of a 3DM file and the four viewports: a file saved with the viewports' cameras opens with the
// same cameras, views that match no viewport leave it reset, and a new document resets every view.
#include "ViewportTestSupport.h"

#include <filesystem>
#include <unistd.h>

#include "display/FileViews.h"
#include "document/FileCommands.h"
#include "document/Writer3dm.h"

namespace {

// A copy of the values that define a viewport's camera, kept so that they can be compared after
// the live camera has changed. The tests take snapshots of the four viewports with Cameras, change
// the views through a file, a list of file views or a new document, and compare with
// ExpectSameCamera. The snapshots follow the panel's viewport order: 3D, Top, Front, Right. The
// file commands reach the viewports through callbacks in the global document services, which the
// fixture installs before each test and clears after it.
struct Camera {
    Point3d point, direction, up;
    double size;
    bool perspective;
};

Camera CameraOf(const Viewport* v) {
    const ViewCamera& c = v->GetCamera();
    return {c.GetCameraPoint(), c.GetDirection(), c.GetUp(), c.GetViewSize(), c.IsPerspective()};
}

// The size tolerance grows with the size: a size of 14 may differ by 1.4e-11, while sizes below 1
// keep the fixed 1e-12.
void ExpectSameCamera(const Camera& a, const Camera& b) {
    ExpectPointNear(a.point, b.point, 1e-9);
    ExpectPointNear(a.direction, b.direction, 1e-12);
    ExpectPointNear(a.up, b.up, 1e-12);
    EXPECT_NEAR(a.size, b.size, 1e-12 * std::max(1.0, a.size));
    EXPECT_EQ(a.perspective, b.perspective);
}

class FileViewsTest : public ViewportTest {
protected:
    void SetUp() override {
        ViewportTest::SetUp();
        InstallFileViewServices();
        panel = MakePanel();
        // The process id in the name keeps test processes that run at the same time from writing
        // to the same file.
        path = std::filesystem::temp_directory_path() / ("vyn-views-" + std::to_string(::getpid()) + ".3dm");
    }
    void TearDown() override {
        DocumentServices& services = GetDocumentServices();
        // The services outlive the fixture, so the callbacks are cleared to keep later tests from
        // reaching viewports through them.
        services.applyFileViews = nullptr;
        services.collectFileViews = nullptr;
        services.resetViewports = nullptr;
        // Tests that write no file pass here too, since remove reports a missing file by returning
        // false and does not throw.
        std::filesystem::remove(path);
        panel.reset();
        ViewportTest::TearDown();
    }
    std::array<Camera, 4> Cameras() const {
        std::array<Camera, 4> cameras;
        for (int i = 0; i < 4; ++i)
            cameras[i] = CameraOf(panel->GetViewports()[i]);
        return cameras;
    }

    std::unique_ptr<ViewPanel> panel;
    std::filesystem::path path;
};

TEST_F(FileViewsTest, SavedCamerasOpenAgainAsTheyWere) {
    AddLine({-3, -2, 0}, {4, 5, 1});
    Viewport* view3d = panel->GetViewport(ViewportKind_3D);
    Viewport* top = panel->GetViewport(ViewportKind_Top);
    Viewport* front = panel->GetViewport(ViewportKind_Front);
    Viewport* right = panel->GetViewport(ViewportKind_Right);
    Point3d direction(-2, 3, -1.5);
    direction.Normalize();
    view3d->GetCamera().SetCameraFrame({20, -30, 15}, direction, {0, 0, 1});
    view3d->GetCamera().SetViewSize(0.7);
    top->GetCamera().SetViewSize(12);
    top->Pan(1, 2, 0);
    // Reversing makes Front look from behind, which the file can only hold as a back view; opening
    // has to recognise it and set the flag again.
    front->SetReversed(true);
    right->GetCamera().SetViewSize(7.5);
    const std::array<Camera, 4> saved = Cameras();
    ASSERT_TRUE(Write3dmFile(*GetGeometryDatabase(), platform::FromUtf8(path.string())));

    // Puts every camera back to its defaults between saving and opening, so that a match
    // afterwards can only come from the file.
    ResetViewports(ResetMode_ResetDefaults);
    EXPECT_FALSE(front->IsReversed());
    std::string error;
    ASSERT_TRUE(
        OpenFile(*GetGeometryDatabase(), platform::FromUtf8(path.string()), OpenMode_Normal, true, &error))
        << error;
    const std::array<Camera, 4> opened = Cameras();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ExpectSameCamera(opened[i], saved[i]);
    }
    EXPECT_TRUE(front->IsReversed()) << "the back view opens as the reversed front view";
    EXPECT_TRUE(panel->IsViewLabelReversed(ViewportKind_Front));
}

TEST_F(FileViewsTest, ViewsThatMatchNoViewportLeaveItReset) {
    const std::array<Camera, 4> defaults = [&] {
        ResetViewports(ResetMode_ResetDefaults);
        return Cameras();
    }();
    // Only a top view (in a turned frame) and a parallel view looking along no axis of its plane: the
    // latter is the 3D view, the top view sets the top viewport, front and right stay reset.
    FileView topView;
    topView.cplane = MakeWorldFrame();
    topView.location = {5, 6, 50};
    topView.direction = {0, 0, -1};
    topView.up = {0, 1, 0};
    topView.size = 9;
    FileView slanted;
    slanted.cplane = MakeWorldFrame();
    slanted.location = {10, 10, 10};
    // Each component becomes about -0.577 once normalised, so the direction is parallel to none of
    // the world frame's axes.
    slanted.direction = Point3d(-1, -1, -1);
    slanted.direction.Normalize();
    slanted.up = {0, 0, 1};
    slanted.size = 14;
    ApplyFileViews({topView, slanted});
    const std::array<Camera, 4> applied = Cameras();
    EXPECT_FALSE(applied[0].perspective) << "the 3D view takes the parallel projection it was stored with";
    ExpectPointNear(applied[0].direction, slanted.direction, 1e-12);
    EXPECT_NEAR(applied[1].size, 9, 1e-12);
    ExpectPointNear(applied[1].point, {5, 6, 50}, 1e-12);
    ExpectSameCamera(applied[2], defaults[2]);
    ExpectSameCamera(applied[3], defaults[3]);
    // A maximised view shows its viewport alone; no views at all reset every viewport.
    topView.maximized = true;
    // The list holds no 3D view this time; the maximised top view alone decides the panel's mode.
    ApplyFileViews({topView});
    EXPECT_EQ(panel->GetMode(), ViewPanelMode_Top);
    ApplyFileViews({});
    ExpectSameCamera(Cameras()[1], defaults[1]);
}

TEST_F(FileViewsTest, ANewDocumentResetsTheViewsToTheirDefaults) {
    ResetViewports(ResetMode_ResetDefaults);
    const std::array<Camera, 4> defaults = Cameras();
    panel->GetViewport(ViewportKind_Top)->GetCamera().SetViewSize(3);
    // Top and 3D are moved off their defaults so that the reset has something to undo; Front and
    // Right have to come through unchanged.
    panel->GetViewport(ViewportKind_3D)->Rotate(0.5, 0.2, 0, false);
    std::string error;
    ASSERT_TRUE(NewFile(*GetGeometryDatabase(), true, &error)) << error;
    for (int i = 0; i < 4; ++i)
        ExpectSameCamera(Cameras()[i], defaults[i]);
}

} // namespace
