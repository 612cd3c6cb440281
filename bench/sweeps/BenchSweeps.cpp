// Sweeps and fillets against OpenCASCADE's on the same inputs, each of our results checked by
// BRepCheck_Analyzer: a circle along a B-spline rail, along an L polyline and along a line kinked into an
// arc (both mitred) against BRepOffsetAPI_MakePipeShell, a two-rail sweep against MakePipeShell with rail 2
// as an auxiliary spine in contact, constant-radius fillets of a box and of a holed plate against
// BRepFilletAPI_MakeFillet, and a G2 fillet of a box edge against the circular fillet of the same radius.
// Ours run through the factories as a command runs them on objects already drawn (display meshes included,
// the inputs' already built). The last line gives the worst median ratio ours / OpenCASCADE of the sweeps and
// of the fillets, and how many of our results were valid.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepFill_TypeOfContact.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include "../common/BenchSupport.h"
#include "core/KernelContext.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectList.h"
#include "factories/solids/FilletFactories.h"
#include "factories/solids/SweepFactory.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveSegment.h"
#include "geometry/ObjectKinds.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

namespace {

using bench::Median;
using bench::Paired;
using bench::Totals;

bool IsValid(const TopoDS_Shape& shape) {
    return !shape.IsNull() && BRepCheck_Analyzer(shape).IsValid();
}

// The factory computed here, its created B-reps checked, then cancelled (so the document stays as it was).
template <class F> bool RunFactory(const ComPtr<F>& factory) {
    factory->asyncAllowed = false;
    bool valid = factory->update() == S_OK && !factory->GetCreatedObjectVector().empty();
    for (const auto& object : factory->GetCreatedObjectVector()) {
        BRep* brep = AsBRep(GetGeomObjectBaseOf(object.Get()));
        valid = valid && brep && brep->GetIwBrep() && IsValid(ToTopoDS(*brep->GetIwBrep()).m_sShape);
    }
    factory->cancel();
    return valid;
}

ComPtr<ObjectList> ListOf(const std::vector<GeomObjectBase*>& objects) {
    ComPtr<ObjectList> list = CreateObjectList();
    for (GeomObjectBase* object : objects)
        list->Add(ToIVynGeomObject(object));
    return list;
}

// Added to the document as a drawn object is: a B-rep with its display meshes.
template <class T> T* Added(T* object) {
    GetGeometryDatabase()->AddObject(object);
    if (BRep* brep = AsBRep(object))
        brep->EnsureDisplayMeshes();
    return object;
}

TopoDS_Wire WireOf(const Curve* curve) {
    BRepBuilderAPI_MakeWire wire;
    for (size_t i = 0; i < curve->GetSegmentCount(); ++i)
        wire.Add(
            BRepBuilderAPI_MakeEdge(Handle(Geom_Curve)(curve->GetSegment(i)->GetIwCurve()->GetGeomBSpline()))
                .Edge());
    return wire.Wire();
}

// A circle about the point, in the plane normal to the direction.
Curve* CircleAcross(const Point3d& centre, const Point3d& normal, double radius) {
    ParamPlane plane;
    plane.SetOriginAndNormal(centre, normal);
    return CreateCircleObject(plane, radius, nullptr);
}

Curve* CurveThrough(const std::vector<Point3d>& points) {
    return CreateCurveObjectFromIwCurve(CurveThroughPoints(points.data(), int(points.size()), 3, false, 0),
                                        nullptr, false, true);
}

// One rail: a closed circle along the rail, capped, against the pipe shell made solid.
void OneRail(benchmark::State& state, const std::string& name, Curve* rail,
             BRepBuilderAPI_TransitionMode mode, const TopoDS_Wire* peerSpine = nullptr) {
    GetGeometryDatabase()->BeginNewDocument();
    Added(rail);
    const Point3d start = rail->GetStartPoint();
    const Point3d tangent = rail->GetStartTangent();
    Curve* profile = Added(CircleAcross(start, tangent, 0.5));
    const TopoDS_Wire spine = peerSpine ? *peerSpine : WireOf(rail), section = WireOf(profile);
    Paired(
        state, name,
        [&] {
            // The peer throws on some spines; that run counts as its failure.
            try {
                BRepOffsetAPI_MakePipeShell pipe(spine);
                pipe.SetTransitionMode(mode);
                pipe.Add(section);
                pipe.Build();
                return pipe.IsDone() && pipe.MakeSolid() && IsValid(pipe.Shape());
            } catch (const Standard_Failure&) {
                return false;
            }
        },
        [&] {
            ComPtr<SweepFactory> sweep = MakeCom<SweepFactory>();
            sweep->Initialize(nullptr);
            sweep->SetObjectListInput(0, ListOf({profile}).Get());
            sweep->SetObjectListInput(1, ListOf({rail}).Get());
            sweep->setInput(5, Variant::String(u"freeform"));
            sweep->SetBoolInput(7, true);
            return RunFactory(sweep);
        });
}

void SweepAlongBSpline(benchmark::State& state) {
    std::vector<Point3d> points;
    for (int k = 0; k <= 8; ++k)
        points.push_back({2.5 * k, 2 * std::sin(0.6 * k), 0.8 * std::cos(0.4 * k)});
    OneRail(state, "sweep/bspline rail", CurveThrough(points), BRepBuilderAPI_Transformed);
}

void SweepAlongL(benchmark::State& state) {
    const Point3d points[] = {{0, 0, 0}, {10, 0, 0}, {10, 8, 0}};
    // The peer's mitre wants its spine of lines joined at shared vertices.
    const TopoDS_Wire spine =
        BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0), gp_Pnt(10, 8, 0)).Wire();
    OneRail(state, "sweep/L polyline", CreatePolylineObject(points, 3), BRepBuilderAPI_RightCorner, &spine);
}

void SweepAlongLineAndArc(benchmark::State& state) {
    // A line, then an arc turning away from it at a kink: a mitre next to a curved segment.
    ParamPlane centre;
    centre.origin = {10, 6, 0};
    Curve* arc = CreateArcObject(centre, 6, -60, 30, nullptr);
    std::vector<IwBSplineCurve*> pieces{
        CopyBSplineCurve(
            CComClassPtr<Curve>(CreateLineObject({0, 0, 0}, arc->GetStartPoint()))->GetIwCurve()),
        CopyBSplineCurve(CComClassPtr<Curve>(arc)->GetIwCurve())};
    OneRail(state, "sweep/line and arc", JoinCurvesToObject(pieces), BRepBuilderAPI_RightCorner);
}

void SweepTwoRails(benchmark::State& state) {
    GetGeometryDatabase()->BeginNewDocument();
    Curve* rail1 = Added(CreateLineObject({0, 0, 0}, {20, 0, 0}));
    std::vector<Point3d> second;
    for (int k = 0; k < 5; ++k)
        second.push_back({5.0 * k, 4 + 0.5 * k + 0.8 * std::sin(1.3 * k), 0.3 * std::cos(0.9 * k)});
    second.front() = {0, 4, 0};
    Curve* rail2 = Added(CurveThrough(second));
    Curve* profile = Added(CreateArcObjectThroughPoints({0, 0, 0}, {0, 2, 1}, {0, 4, 0}, nullptr));
    const TopoDS_Wire spine = WireOf(rail1), aux = WireOf(rail2), section = WireOf(profile);
    Paired(
        state, "sweep/two rails",
        [&] {
            BRepOffsetAPI_MakePipeShell pipe(spine);
            pipe.SetMode(aux, Standard_True, BRepFill_Contact);
            pipe.Add(section);
            pipe.Build();
            return pipe.IsDone() && IsValid(pipe.Shape());
        },
        [&] {
            ComPtr<SweepFactory> sweep = MakeCom<SweepFactory>();
            sweep->Initialize(nullptr);
            sweep->SetObjectListInput(0, ListOf({profile}).Get());
            sweep->SetObjectListInput(1, ListOf({rail1, rail2}).Get());
            sweep->setInput(5, Variant::String(u"freeform"));
            return RunFactory(sweep);
        });
}

// The edges of the B-rep object and of its OpenCASCADE image that pass the test (at their ends).
struct EdgePicks {
    std::vector<GeomObjectBase*> ours;
    std::vector<TopoDS_Edge> theirs;
};
EdgePicks PickEdges(BRep* brep, const std::function<bool(const Point3d&, const Point3d&)>& test) {
    EdgePicks picks;
    for (Curve* edge : brep->GetEdgeCurves())
        if (test(edge->GetStartPoint(), edge->GetEndPoint()))
            picks.ours.push_back(edge);
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(ToTopoDS(*brep->GetIwBrep()).m_sShape, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge& e = TopoDS::Edge(edges(i));
        TopoDS_Vertex v0, v1;
        TopExp::Vertices(e, v0, v1);
        const gp_Pnt p = BRep_Tool::Pnt(v0), q = BRep_Tool::Pnt(v1);
        if (test({p.X(), p.Y(), p.Z()}, {q.X(), q.Y(), q.Z()}))
            picks.theirs.push_back(e);
    }
    return picks;
}

// A fillet of the picked edges by the factory (shape "Round" or a blend) against the round of the same
// radius on the same shape.
void Fillet(benchmark::State& state, const std::string& name, BRep* brep, double radius,
            const char16_t* shape, const std::function<bool(const Point3d&, const Point3d&)>& test) {
    const EdgePicks picks = PickEdges(brep, test);
    const TopoDS_Shape solid = ToTopoDS(*brep->GetIwBrep()).m_sShape;
    Paired(
        state, name,
        [&] {
            BRepFilletAPI_MakeFillet round(solid);
            for (const TopoDS_Edge& e : picks.theirs)
                round.Add(radius, e);
            round.Build();
            return round.IsDone() && IsValid(round.Shape());
        },
        [&] {
            ComPtr<FilletFactory> fillet = MakeCom<FilletFactory>();
            fillet->Initialize(nullptr);
            fillet->SetObjectListInput(0, ListOf(picks.ours).Get());
            fillet->SetDoubleInput(3, radius);
            if (shape)
                fillet->setInput(4, Variant::String(shape));
            return RunFactory(fillet);
        });
}

bool Vertical(const Point3d& p, const Point3d& q) {
    return std::abs(p.x - q.x) < 1e-9 && std::abs(p.y - q.y) < 1e-9;
}

void FilletBox(benchmark::State& state) {
    GetGeometryDatabase()->BeginNewDocument();
    BRep* box = Added(CreateBoxObject(MakeWorldFrame(), 10, 8, 6));
    Fillet(state, "fillet/box", box, 1.0, nullptr, Vertical);
}

void FilletPlate(benchmark::State& state) {
    GetGeometryDatabase()->BeginNewDocument();
    BRep* plate = Added(
        CreateBRepObject(FromTopoDS(GetKernelContext(), bench::HoledPlate(3)), nullptr, nullptr, false));
    // The holes' top rims.
    Fillet(state, "fillet/plate", plate, 1.0, nullptr, [](const Point3d& p, const Point3d&) {
        return std::abs(p.z - 10) < 1e-9 && p.x > 1 && p.x < 99 && p.y > 1 && p.y < 99;
    });
}

void FilletG2(benchmark::State& state) {
    GetGeometryDatabase()->BeginNewDocument();
    BRep* box = Added(CreateBoxObject(MakeWorldFrame(), 10, 10, 10));
    Fillet(state, "fillet/G2 box edge", box, 2.0, u"G2", [](const Point3d& p, const Point3d& q) {
        return Vertical(p, q) && std::abs(p.x) < 1e-9 && std::abs(p.y) < 1e-9;
    });
}

// Pairs per case: enough that the median of the ratios holds still on a loaded machine.
constexpr int kIterations = 21;

BENCHMARK(SweepAlongBSpline)->Unit(benchmark::kMillisecond)->Iterations(kIterations);
BENCHMARK(SweepAlongL)->Unit(benchmark::kMillisecond)->Iterations(kIterations);
BENCHMARK(SweepAlongLineAndArc)->Unit(benchmark::kMillisecond)->Iterations(kIterations);
BENCHMARK(SweepTwoRails)->Unit(benchmark::kMillisecond)->Iterations(kIterations);
BENCHMARK(FilletBox)->Unit(benchmark::kMillisecond)->Iterations(kIterations);
BENCHMARK(FilletPlate)->Unit(benchmark::kMillisecond)->Iterations(kIterations);
BENCHMARK(FilletG2)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double sweeps = 0, fillets = 0;
    for (const auto& [name, ratios] : Totals().ratios)
        (name.rfind("sweep/", 0) == 0 ? sweeps : fillets) =
            std::max(name.rfind("sweep/", 0) == 0 ? sweeps : fillets, Median(ratios));
    std::printf("sweep ratio vs OCCT: %.3f, fillet ratio vs OCCT: %.3f, valid: %d/%d\n", sweeps, fillets,
                Totals().valid, Totals().results);
    return 0;
}
