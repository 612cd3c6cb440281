// The shaded pass and the hit-test map cull the back sides of closed solids and draw the nearest faces
// first: the pictures and the maps must stay those of drawing every triangle in document order, in
// parallel and perspective views and in a view seen from below, for solids of planes, cylinders, spheres,
// tori, fillets and lofts. A culled front side shows the inside and fails by far.
#include "PaintTestSupport.h"

#include "MesherTestModels.h"
#include "core/KernelContext.h"
#include "display/Direct3D.h"
#include "display/HitTestMap.h"
#include "display/ShadedFaces.h"
#include "kernel/occt/IwOcctConvert.h"

namespace painttest {
namespace {

constexpr int kWidth = 320, kHeight = 240;

bool Render(Viewport& viewport, TextureBitmap& frame) {
    DeviceRecord* record = nullptr;
    return viewport.Render(false, kWidth, kHeight, &record) && record &&
           Direct3D::CopyRenderTargetToBitmap(*record, frame);
}

// Share of pixels with a channel more than 8 levels apart.
double ShareDiffering(const TextureBitmap& a, const TextureBitmap& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
        return 1;
    std::size_t differing = 0;
    for (std::size_t p = 0; p + 3 < a.pixels.size(); p += 4) {
        bool far = false;
        for (int c = 0; c < 3; ++c)
            far |= std::abs(int(a.pixels[p + c]) - int(b.pixels[p + c])) > 8;
        differing += far;
    }
    return double(differing) / double(a.width * a.height);
}

// The faces' IDs of a selection build of the viewport's hit-test map.
bool BuildMap(Viewport& viewport, std::vector<std::uint32_t>& ids) {
    viewport.InvalidateHitTestMap();
    if (FAILED(viewport.GetHitTestMap().Build(viewport, HitTestMode_Selection)))
        return false;
    ids = viewport.GetHitTestMap().GetVisibleImage();
    return true;
}

double ShareDiffering(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size() || a.empty())
        return 1;
    std::size_t differing = 0;
    for (std::size_t p = 0; p < a.size(); ++p)
        differing += a[p] != b[p];
    return double(differing) / double(a.size());
}

class BackFaceCulling : public PaintTest {
protected:
    void TearDown() override {
        SetSolidBackFaceCulling(true);
        PaintTest::TearDown();
    }
};

TEST_F(BackFaceCulling, ClosedSolidsLookAsWithEveryTriangleDrawn) {
    GetViewDisplaySettings().showHiddenLines = false;
    for (const mesher_models::Model& model : mesher_models::TableModels()) {
        SCOPED_TRACE(model.name);
        GetGeometryDatabase()->BeginNewDocument();
        BRep* brep =
            Add(CreateBRepObject(FromTopoDS(GetKernelContext(), model.make()), nullptr, nullptr, false));
        ASSERT_NE(brep, nullptr);
        struct View {
            const char* name;
            ViewportKind kind;
            bool perspective;
            bool fromBelow;
        };
        for (const View& view :
             {View{"parallel", ViewportKind_3D, false, false},
              View{"perspective", ViewportKind_3D, true, false}, View{"below", ViewportKind_3D, true, true},
              View{"top", ViewportKind_Top, false, false}}) {
            SCOPED_TRACE(view.name);
            auto viewport = MakeViewport(view.kind, kWidth, kHeight);
            ViewCamera& camera = viewport->GetCamera();
            if (view.kind == ViewportKind_3D && view.perspective)
                camera.SetPerspective();
            else if (view.kind == ViewportKind_3D)
                camera.SetParallel();
            if (view.fromBelow) {
                const Point3d d = camera.GetDirection();
                camera.SetCameraFrame(camera.GetCameraPoint(), Point3d(d.x, d.y, -d.z), Point3d(0, 0, -1));
            }
            viewport->ResetOrFit(ResetMode_FitAllOrReset);
            TextureBitmap culled, full;
            std::vector<std::uint32_t> culledMap, fullMap;
            SetSolidBackFaceCulling(true);
            ASSERT_TRUE(Render(*viewport, culled)) << "no OpenGL device";
            ASSERT_TRUE(BuildMap(*viewport, culledMap));
            SetSolidBackFaceCulling(false);
            ASSERT_TRUE(Render(*viewport, full));
            ASSERT_TRUE(BuildMap(*viewport, fullMap));
            SetSolidBackFaceCulling(true);
            // The hit-test map draws the same triangles: the faces it names stay those of every triangle.
            EXPECT_LE(ShareDiffering(culledMap, fullMap), 0.002);
            EXPECT_GT(std::count_if(culledMap.begin(), culledMap.end(),
                                    [&](std::uint32_t id) { return id < brep->GetFaces().size(); }),
                      kWidth * kHeight / 10);
            const double share = ShareDiffering(culled, full);
            if (share > 0.002) {
                const std::string name = "culling-" + model.name + "-" + view.name;
                WritePngFile(OutputPath(name + ".png"), culled);
                WritePngFile(OutputPath(name + "-full.png"), full);
            }
            EXPECT_LE(share, 0.002);
        }
    }
}

} // namespace
} // namespace painttest
