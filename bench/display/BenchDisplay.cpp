// One frame of a shaded B-rep with its edges, drawn 800 × 600 off-screen by our paint and by
// OpenCASCADE's viewer (V3d on its OpenGL driver, AIS_Shape shaded, given our display meshes as each face's
// triangulation with its own triangulation off, its edges shown as wires since face boundaries come only
// from polygons on the triangulations, the camera set from ours). A frame is the draw and glFinish. Each
// side draws on a thread of its own (each holds its own GL context), the sides alternate, and the median of
// the pairs' ratios is taken. Each model is timed with a still camera and with the camera turning about the
// target between frames (the same camera given to both sides before each frame, outside the time), since a
// still camera lets our paint keep its edge quads from the frame before. The last line gives the worst
// model and camera's ratio (ours / OpenCASCADE). The viewer draws into a virtual X window, so the run needs
// an X display.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <AIS_InteractiveContext.hxx>
#include <AIS_Shape.hxx>
#include <Aspect_DisplayConnection.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <Graphic3d_Camera.hxx>
#include <OpenGl_GraphicDriver.hxx>
#include <Poly_Triangulation.hxx>
#include <Prs3d_Drawer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <V3d_View.hxx>
#include <V3d_Viewer.hxx>
#include <Xw_Window.hxx>

#include <GL/gl.h>

#include "MesherTestModels.h"
#include "ViewerPeer.h"
#include "core/KernelContext.h"
#include "display/Direct3D.h"
#include "display/Viewport.h"
#include "display/ViewportPaint.h"
#include "document/GeometryDatabase.h"
#include "geometry/BRep.h"
#include "geometry/CComClassPtr.h"
#include "geometry/Face.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"
#include "objectmodel/GridObject.h"
#include "objectmodel/ObjectModel.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr int kPairs = 30;

// A 100 × 60 × 20 block with ten through holes and one rounded edge.
TopoDS_Shape BlockWithHoles() {
    TopoDS_Shape block = BRepPrimAPI_MakeBox(100, 60, 20).Shape();
    BRepFilletAPI_MakeFillet fillet(block);
    TopExp_Explorer edges(block, TopAbs_EDGE);
    fillet.Add(5, TopoDS::Edge(edges.Current()));
    TopoDS_Shape rounded = fillet.Shape();
    TopTools_ListOfShape args, tools;
    args.Append(rounded);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 2; ++j)
            tools.Append(
                BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(15 + 17.5 * i, 18 + 24 * j, -5), gp::DZ()), 5, 30)
                    .Shape());
    BRepAlgoAPI_Cut cut;
    cut.SetArguments(args);
    cut.SetTools(tools);
    cut.Build();
    return cut.Shape();
}

struct Model {
    std::string name;
    TopoDS_Shape shape;
};

// Our side: the B-rep in the document, a 3D viewport fitted to it, off-screen frames.
struct OurSide {
    CComClassPtr<GeomObjectBase> object;
    std::unique_ptr<Viewport> viewport;
    BRep* brep = nullptr;
    std::size_t triangles = 0;

    void Make(const TopoDS_Shape& shape) {
        GetGeometryDatabase()->BeginNewDocument();
        IwBrep* kernel = FromTopoDS(GetKernelContext(), shape);
        brep = CreateBRepObject(kernel, nullptr, nullptr, false);
        object = CComClassPtr<GeomObjectBase>(static_cast<GeomObjectBase*>(brep));
        GetGeometryDatabase()->AddObject(brep);
        viewport = std::make_unique<Viewport>();
        viewport->Create(nullptr, nullptr, ViewportKind_3D);
        viewport->OnSize(kWidth, kHeight);
        viewport->ResetView(true);
        viewport->ResetOrFit(ResetMode_FitSelectedOrAll);
        for (Face* face : brep->GetFaces())
            if (face && face->GetDisplayMeshes())
                for (const DisplayMeshChunk& chunk : *face->GetDisplayMeshes())
                    triangles += chunk.indexCount / 3;
    }
    void Frame() {
        viewport->Render(false, kWidth, kHeight);
        glFinish();
    }
    // The camera turned by the angle about the vertical through the target, from where the fit left it.
    void Turn(const Point3d& eye, const Point3d& direction, const Point3d& up, double angle) {
        const double c = std::cos(angle), s = std::sin(angle);
        auto turn = [&](const Point3d& v) { return Point3d(c * v.x - s * v.y, s * v.x + c * v.y, v.z); };
        const Point3d& target = viewport->GetTarget();
        viewport->GetCamera().SetCameraFrame(target + turn(eye - target), turn(direction), turn(up));
    }
};

// The viewer's side: our meshes as the faces' triangulations, the camera copied from ours.
struct TheirSide : benchsupport::ShadedViewer {
    void Make(const IwOcctImage& image, const BRep& brep, const ViewCamera& camera, const Point3d& target) {
        benchsupport::GiveFacesOurMeshes(image, brep);
        Open("bench_display", kWidth, kHeight, image.m_sShape, 0);
        benchsupport::SetViewerCamera(view, camera, target);
        view->Redraw();
    }
    void Frame() {
        view->Redraw();
        glFinish();
    }
};

} // namespace

using benchsupport::Seconds;
using benchsupport::Worker;

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!std::getenv("DISPLAY")) {
        std::printf("no X display: the viewer cannot draw; run under xvfb-run\n");
        return 0;
    }
    const std::vector<Model> models = {{"block, 10 holes, fillet", BlockWithHoles()},
                                       {"about 1000 faces", mesher_models::ThousandFaceModel()}};
    Worker oursThread, theirsThread;
    double worst = 0;
    for (const Model& model : models) {
        OurSide ours;
        TheirSide theirs;
        oursThread.Run([&] {
            // The same picture on both sides: the shaded B-rep and its edges, no grid, no hidden edges.
            GetViewDisplaySettings().showHiddenLines = false;
            if (GridObject* grid = GetGridObject()) {
                grid->put_display(VARIANT_FALSE);
                grid->put_showXYAxes(VARIANT_FALSE);
            }
            GetDirect3D()->Create();
            ours.Make(model.shape);
            ours.Frame();
        });
        const IwOcctImage& image = ToTopoDS(*ours.brep->GetIwBrep());
        theirsThread.Run([&] {
            theirs.Make(image, *ours.brep, ours.viewport->GetCamera(), ours.viewport->GetTarget());
            theirs.Frame();
        });
        const ViewCamera& camera = ours.viewport->GetCamera();
        const Point3d eye = camera.GetCameraPoint(), direction = camera.GetDirection(), up = camera.GetUp();
        for (const bool moving : {false, true}) {
            std::vector<double> ratios, ourTimes, theirTimes;
            for (int pair = 0; pair < kPairs; ++pair) {
                double a = 0, b = 0;
                if (moving) {
                    oursThread.Run([&] { ours.Turn(eye, direction, up, 0.01 * (pair + 1)); });
                    theirsThread.Run([&] {
                        benchsupport::SetViewerCamera(theirs.view, camera, ours.viewport->GetTarget());
                    });
                }
                oursThread.Run([&] { a = Seconds([&] { ours.Frame(); }); });
                theirsThread.Run([&] { b = Seconds([&] { theirs.Frame(); }); });
                ratios.push_back(a / b);
                ourTimes.push_back(a);
                theirTimes.push_back(b);
            }
            auto median = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            const double ratio = median(ratios);
            std::printf("%-26s %-7s %5zu faces %7zu triangles: ours %8.3f ms, OCCT viewer %8.3f ms, ratio "
                        "%.3f\n",
                        model.name.c_str(), moving ? "moving" : "still", ours.brep->GetFaces().size(),
                        ours.triangles, median(ourTimes) * 1e3, median(theirTimes) * 1e3, ratio);
            worst = std::max(worst, ratio);
        }
        theirsThread.Run([&] { theirs = TheirSide(); });
        oursThread.Run([&] {
            ours.viewport.reset();
            ours.object = CComClassPtr<GeomObjectBase>();
            GetGeometryDatabase()->BeginNewDocument();
        });
    }
    benchmark::Shutdown();
    std::printf("frame ratio vs OCCT viewer: %.3f\n", worst);
    return 0;
}
