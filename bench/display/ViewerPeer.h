// What the viewer benchmarks share: a thread that keeps its GL context for the whole run, the time of one
// call, our display meshes as the peer's face triangulations, and the peer's camera set from ours.
#pragma once

#include <AIS_InteractiveContext.hxx>
#include <AIS_Shape.hxx>
#include <Aspect_DisplayConnection.hxx>
#include <BRep_Builder.hxx>
#include <Graphic3d_Camera.hxx>
#include <OpenGl_GraphicDriver.hxx>
#include <Poly_Triangulation.hxx>
#include <Prs3d_Drawer.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <V3d_View.hxx>
#include <V3d_Viewer.hxx>
#include <Xw_Window.hxx>

#include <cmath>
#include <vector>

#include "display/ViewCamera.h"
#include "geometry/BRep.h"
#include "geometry/Face.h"
#include "kernel/occt/IwOcctConvert.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace benchsupport {

// Runs jobs on one thread that keeps its GL context for the whole run.
class Worker {
public:
    Worker() : m_thread([this] { Loop(); }) {}
    ~Worker() {
        Run([this] { m_stop = true; });
        m_thread.join();
    }
    void Run(std::function<void()> job) {
        std::unique_lock lock(m_mutex);
        m_job = std::move(job);
        m_done = false;
        m_wake.notify_all();
        m_wake.wait(lock, [this] { return m_done; });
    }

private:
    void Loop() {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            m_wake.wait(lock, [this] { return bool(m_job); });
            std::function<void()> job = std::move(m_job);
            m_job = nullptr;
            lock.unlock();
            job();
            lock.lock();
            m_done = true;
            m_wake.notify_all();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_job;
    bool m_done = false, m_stop = false;
    std::thread m_thread;
};

inline double Seconds(const std::function<void()>& frame) {
    const auto t0 = std::chrono::steady_clock::now();
    frame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each face of the image takes our face's display meshes as its triangulation.
inline void GiveFacesOurMeshes(const IwOcctImage& image, const BRep& brep) {
    BRep_Builder builder;
    const std::vector<Face*>& faces = brep.GetFaces();
    // The faces as the shape uses them: those it holds reversed.
    TopTools_MapOfShape reversedFaces;
    for (TopExp_Explorer it(image.m_sShape, TopAbs_FACE); it.More(); it.Next())
        if (it.Current().Orientation() == TopAbs_REVERSED)
            reversedFaces.Add(it.Current());
    for (std::size_t i = 0; i < faces.size() && i < image.m_faces.size(); ++i) {
        if (!faces[i] || !faces[i]->GetDisplayMeshes())
            continue;
        int nodes = 0, triangles = 0;
        for (const DisplayMeshChunk& chunk : *faces[i]->GetDisplayMeshes())
            nodes += int(chunk.vertexCount), triangles += int(chunk.indexCount / 3);
        Handle(Poly_Triangulation) mesh = new Poly_Triangulation(nodes, triangles, false, true);
        // Our meshes wind about their outward normals; the viewer turns the triangles and normals of a
        // reversed face round, so such a face takes them turned already.
        const bool reversed = reversedFaces.Contains(image.m_faces[i]);
        const float sign = reversed ? -1.0f : 1.0f;
        int node = 1, triangle = 1, base = 0;
        for (const DisplayMeshChunk& chunk : *faces[i]->GetDisplayMeshes()) {
            for (std::uint32_t k = 0; k < chunk.vertexCount; ++k, ++node) {
                const DisplayVertex& v = chunk.vertices[k];
                mesh->SetNode(node, gp_Pnt(v.x, v.y, v.z));
                mesh->SetNormal(node, gp_Vec3f(sign * v.nx, sign * v.ny, sign * v.nz));
            }
            for (std::uint32_t k = 0; k + 2 < chunk.indexCount; k += 3, ++triangle) {
                const int a = base + chunk.indices[k] + 1, b = base + chunk.indices[k + 1] + 1,
                          c = base + chunk.indices[k + 2] + 1;
                mesh->SetTriangle(triangle, reversed ? Poly_Triangle(a, c, b) : Poly_Triangle(a, b, c));
            }
            base += int(chunk.vertexCount);
        }
        builder.UpdateFace(image.m_faces[i], mesh);
    }
}

inline void SetViewerCamera(const Handle(V3d_View) & view, const ViewCamera& camera, const Point3d& target) {
    const Handle(Graphic3d_Camera)& c = view->Camera();
    const Point3d& eye = camera.GetCameraPoint();
    const Point3d& up = camera.GetUp();
    c->SetProjectionType(camera.IsPerspective() ? Graphic3d_Camera::Projection_Perspective
                                                : Graphic3d_Camera::Projection_Orthographic);
    c->SetEyeAndCenter(gp_Pnt(eye.x, eye.y, eye.z), gp_Pnt(target.x, target.y, target.z));
    c->SetUp(gp_Dir(up.x, up.y, up.z));
    c->SetFOVy(2 * std::atan(camera.GetViewSize() / 2) * 180 / M_PI);
}

// The viewer with one shape shown shaded in an off-screen window of the size, its faces drawn from the
// triangulations they hold (ours), and its edges; the shape's presentation is returned.
struct ShadedViewer {
    Handle(Aspect_DisplayConnection) display;
    Handle(OpenGl_GraphicDriver) driver;
    Handle(V3d_Viewer) viewer;
    Handle(V3d_View) view;
    Handle(AIS_InteractiveContext) context;
    Handle(AIS_Shape) boundaries;

    Handle(AIS_Shape)
        Open(const char* title, int width, int height, const TopoDS_Shape& shape, int selectionMode) {
        display = new Aspect_DisplayConnection();
        driver = new OpenGl_GraphicDriver(display, true);
        viewer = new V3d_Viewer(driver);
        viewer->SetDefaultLights();
        viewer->SetLightOn();
        view = viewer->CreateView();
        Handle(Xw_Window) window = new Xw_Window(display, title, 0, 0, width, height);
        window->SetVirtual(true);
        view->SetWindow(window);
        context = new AIS_InteractiveContext(viewer);
        Handle(AIS_Shape) presentation = new AIS_Shape(shape);
        presentation->Attributes()->SetAutoTriangulation(false);
        context->Display(presentation, AIS_Shaded, selectionMode, false);
        // The face boundaries: the viewer draws a shaded face's boundary only from polygons on its
        // triangulation, which our meshes do not bring, so the edges are shown once each as wires, hidden
        // where the faces hide them, as ours are.
        TopTools_IndexedMapOfShape edges;
        TopExp::MapShapes(shape, TopAbs_EDGE, edges);
        TopoDS_Compound wires;
        BRep_Builder builder;
        builder.MakeCompound(wires);
        for (int i = 1; i <= edges.Extent(); ++i)
            builder.Add(wires, edges(i));
        boundaries = new AIS_Shape(wires);
        context->Display(boundaries, AIS_WireFrame, -1, false);
        return presentation;
    }
};

} // namespace benchsupport
