// Picking under the cursor on a large model, 800 × 600: a B-rep of about a thousand faces (and a few
// thousand edges) plus 1000 curves. Ours builds the viewport's hit-test map in selection mode after a view
// change and then queries 400 scattered points at the pick radius; OpenCASCADE's viewer (AIS, face and edge
// selection active on the same shapes, its camera set from ours) answers MoveTo at the same points. Before
// timing, both must name the same face at 20 sample points inside faces. Each side runs on a thread of its
// own and the sides alternate. The last line: pick ratio (our query / one MoveTo, the median of the
// rounds'), our map build and our shaded frame, in ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <AIS_InteractiveContext.hxx>
#include <AIS_Shape.hxx>
#include <Aspect_DisplayConnection.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <Graphic3d_Camera.hxx>
#include <OpenGl_GraphicDriver.hxx>
#include <Poly_Triangulation.hxx>
#include <Prs3d_Drawer.hxx>
#include <StdSelect_BRepOwner.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <V3d_View.hxx>
#include <V3d_Viewer.hxx>
#include <Xw_Window.hxx>

#include <GL/gl.h>

#include "MesherTestModels.h"
#include "ViewerPeer.h"
#include "core/KernelContext.h"
#include "display/Direct3D.h"
#include "display/HitTestMap.h"
#include "display/ViewDisplaySettings.h"
#include "display/Viewport.h"
#include "document/GeometryDatabase.h"
#include "geometry/BRep.h"
#include "geometry/CComClassPtr.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/Face.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"
#include "objectmodel/GridObject.h"
#include "objectmodel/ObjectModel.h"

namespace {

using benchsupport::Seconds;
using benchsupport::Worker;

constexpr int kWidth = 800, kHeight = 600;
constexpr int kQueries = 400;
constexpr int kRounds = 15;

struct Line {
    Point3d a, b;
};

// 1000 short lines in a grid over the model's box, just above it.
std::vector<Line> CurvesOver(const BoundingBox3d& box) {
    std::vector<Line> lines;
    const Point3d size = box.max - box.min;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 25; ++j) {
            const double x = box.min.x + size.x * (i + 0.5) / 40, y = box.min.y + size.y * (j + 0.5) / 25;
            const double z = box.max.z + 0.01 * size.z;
            lines.push_back({{x, y, z}, {x + size.x / 120, y + size.y / 90, z}});
        }
    return lines;
}

struct OurSide {
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    std::unique_ptr<Viewport> viewport;
    BRep* brep = nullptr;

    void Make(const TopoDS_Shape& shape, const std::vector<Line>& lines) {
        GetGeometryDatabase()->BeginNewDocument();
        brep = CreateBRepObject(FromTopoDS(GetKernelContext(), shape), nullptr, nullptr, false);
        objects.emplace_back(static_cast<GeomObjectBase*>(brep));
        GetGeometryDatabase()->AddObject(brep);
        for (const Line& line : lines) {
            Curve* curve = CreateLineObject(line.a, line.b);
            objects.emplace_back(static_cast<GeomObjectBase*>(curve));
            GetGeometryDatabase()->AddObject(curve);
        }
        viewport = std::make_unique<Viewport>();
        viewport->Create(nullptr, nullptr, ViewportKind_3D);
        viewport->OnSize(kWidth, kHeight);
        viewport->ResetView(true);
        viewport->ResetOrFit(ResetMode_FitSelectedOrAll);
    }
    HitTestMap& Map() { return viewport->GetHitTestMap(); }
    // The index of the face seen at the pixel, -1 for none.
    int FaceAt(int x, int y) {
        std::vector<HitTestHit> hits;
        Map().Query(x, y, 0, hits);
        for (const HitTestHit& hit : hits)
            for (std::size_t i = 0; i < brep->GetFaces().size(); ++i)
                if (hit.object == brep->GetFaces()[i])
                    return int(i);
        return -1;
    }
    // The pixel and its 5 × 5 neighbourhood show one face.
    bool InsideOneFace(int x, int y) {
        const auto& image = Map().GetVisibleImage();
        const std::uint32_t v = image[std::size_t(y) * kWidth + x];
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (image[std::size_t(y + dy) * kWidth + (x + dx)] != v)
                    return false;
        return FaceAt(x, y) >= 0;
    }
};

struct TheirSide : benchsupport::ShadedViewer {
    const IwOcctImage* image = nullptr;

    void Make(const IwOcctImage& from, const BRep& brep, const std::vector<Line>& lines,
              const ViewCamera& camera, const Point3d& target) {
        image = &from;
        benchsupport::GiveFacesOurMeshes(from, brep);
        BRep_Builder builder;
        // Shown with a selection mode, so that the context loads them into its selection manager: a shape
        // shown with none (-1) is never loaded, and modes activated on it later stay inactive, picking
        // nothing.
        Handle(AIS_Shape) shape =
            Open("bench_picking", kWidth, kHeight, from.m_sShape, AIS_Shape::SelectionMode(TopAbs_FACE));
        context->Activate(shape, AIS_Shape::SelectionMode(TopAbs_EDGE));
        TopoDS_Compound curves;
        builder.MakeCompound(curves);
        for (const Line& line : lines)
            builder.Add(curves, BRepBuilderAPI_MakeEdge(gp_Pnt(line.a.x, line.a.y, line.a.z),
                                                        gp_Pnt(line.b.x, line.b.y, line.b.z))
                                    .Edge());
        Handle(AIS_Shape) wires = new AIS_Shape(curves);
        context->Display(wires, AIS_WireFrame, AIS_Shape::SelectionMode(TopAbs_EDGE), false);
        benchsupport::SetViewerCamera(view, camera, target);
        view->ZFitAll();
        view->MustBeResized();
        view->Redraw();
    }
    // The index of the face MoveTo detects at the pixel, -1 for none or another kind.
    int FaceAt(int x, int y) {
        context->MoveTo(x, y, view, false);
        if (!context->HasDetected())
            return -1;
        Handle(StdSelect_BRepOwner) owner = Handle(StdSelect_BRepOwner)::DownCast(context->DetectedOwner());
        if (owner.IsNull() || owner->Shape().ShapeType() != TopAbs_FACE)
            return -1;
        for (std::size_t i = 0; i < image->m_faces.size(); ++i)
            if (image->m_faces[i].IsSame(owner->Shape()))
                return int(i);
        return -1;
    }
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!std::getenv("DISPLAY")) {
        std::printf("no X display: the viewer cannot draw; run under xvfb-run\n");
        return 0;
    }
    Worker oursThread, theirsThread;
    OurSide ours;
    TheirSide theirs;
    const TopoDS_Shape shape = mesher_models::ThousandFaceModel();
    std::vector<Line> lines;
    oursThread.Run([&] {
        GetViewDisplaySettings().showHiddenLines = false;
        if (GridObject* grid = GetGridObject()) {
            grid->put_display(VARIANT_FALSE);
            grid->put_showXYAxes(VARIANT_FALSE);
        }
        GetDirect3D()->Create();
        ours.Make(shape, {});
        BoundingBox3d box;
        ours.brep->GetBoundingBox(&box);
        lines = CurvesOver(box);
        ours.Make(shape, lines);
        ours.viewport->Render(false, kWidth, kHeight);
        ours.Map().Build(*ours.viewport, HitTestMode_Selection);
    });
    const IwOcctImage& image = ToTopoDS(*ours.brep->GetIwBrep());
    theirsThread.Run([&] {
        theirs.Make(image, *ours.brep, lines, ours.viewport->GetCamera(), ours.viewport->GetTarget());
    });
    std::size_t edges = ours.brep->GetEdgeCurves().size();
    // Both must name the same face inside faces.
    std::mt19937 random(38);
    std::uniform_int_distribution<int> px(40, kWidth - 41), py(40, kHeight - 41);
    int agreed = 0, disagreed = 0, insideCount = 0, detected = 0;
    for (int attempt = 0; attempt < 4000 && agreed < 20; ++attempt) {
        const int x = px(random), y = py(random);
        int a = -1, b = -1;
        bool inside = false;
        oursThread.Run([&] {
            inside = ours.InsideOneFace(x, y);
            a = ours.FaceAt(x, y);
        });
        if (!inside)
            continue;
        ++insideCount;
        theirsThread.Run([&] { b = theirs.FaceAt(x, y); });
        if (b < 0)
            continue;
        ++detected;
        (a == b ? agreed : disagreed) += 1;
    }
    std::printf("same face at %d sample points, different at %d (%d inside a face, %d detected)\n", agreed,
                disagreed, insideCount, detected);
    // Without the same picture the peer's times mean nothing: only ours are measured then.
    const bool peer = agreed >= 20 && disagreed == 0;
    if (!peer)
        std::printf("the two sides do not see the same picture: MoveTo is not timed\n");

    std::vector<std::pair<int, int>> points;
    std::uniform_int_distribution<int> qx(0, kWidth - 1), qy(0, kHeight - 1);
    for (int i = 0; i < kQueries; ++i)
        points.emplace_back(qx(random), qy(random));
    const int radius = GetSelectionPickSize();
    std::vector<double> builds, queries, frames, moves, wideMoves, ratios;
    std::size_t found = 0;
    auto ourTurn = [&](int round) {
        oursThread.Run([&] {
            ours.viewport->Rotate(round % 2 ? 0.002 : -0.002, 0, 0, true);
            frames.push_back(Seconds([&] {
                ours.viewport->Render(false, kWidth, kHeight);
                glFinish();
            }));
            builds.push_back(Seconds([&] { ours.Map().Build(*ours.viewport, HitTestMode_Selection); }));
            std::vector<HitTestHit> hits;
            queries.push_back(Seconds([&] {
                                  for (const auto& [x, y] : points) {
                                      ours.Map().Query(x, y, radius, hits);
                                      found += hits.size();
                                  }
                              }) /
                              kQueries);
        });
    };
    // MoveTo at the viewer's own pixel tolerance, which the ratio takes; then, for the record, at our pick
    // radius, the question our query answers.
    auto theirTurn = [&] {
        theirsThread.Run([&] {
            auto pickAll = [&] {
                for (const auto& [x, y] : points)
                    theirs.context->MoveTo(x, y, theirs.view, false);
            };
            moves.push_back(Seconds(pickAll) / kQueries);
            const Standard_Integer own = theirs.context->PixelTolerance();
            theirs.context->SetPixelTolerance(radius);
            wideMoves.push_back(Seconds(pickAll) / kQueries);
            theirs.context->SetPixelTolerance(own);
        });
    };
    for (int round = 0; round < kRounds; ++round) {
        if (!peer) {
            ourTurn(round);
            continue;
        }
        // The sides alternate; the ratio is the median of the rounds' ratios.
        if (round % 2) {
            ourTurn(round);
            theirTurn();
        } else {
            theirTurn();
            ourTurn(round);
        }
        ratios.push_back(queries.back() / moves.back());
    }
    std::printf("%zu faces, %zu edges, %zu curves; query %.4f ms, MoveTo %.4f ms (%.4f ms at %d px), hits "
                "%zu\n",
                ours.brep->GetFaces().size(), edges, lines.size(), Median(queries) * 1e3,
                peer ? Median(moves) * 1e3 : 0.0, peer ? Median(wideMoves) * 1e3 : 0.0, radius, found);
    theirsThread.Run([&] { theirs = TheirSide(); });
    oursThread.Run([&] {
        ours.viewport.reset();
        ours.objects.clear();
        GetGeometryDatabase()->BeginNewDocument();
    });
    benchmark::Shutdown();
    if (peer)
        std::printf("pick ratio vs OCCT: %.3f, map build ms: %.2f, shaded frame ms: %.2f\n", Median(ratios),
                    Median(builds) * 1e3, Median(frames) * 1e3);
    else
        std::printf("pick ratio vs OCCT: n/a, map build ms: %.2f, shaded frame ms: %.2f\n",
                    Median(builds) * 1e3, Median(frames) * 1e3);
    return peer ? 0 : 1;
}
