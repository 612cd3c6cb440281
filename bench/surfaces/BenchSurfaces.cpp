// The surface factories' construction against OpenCASCADE's on the same curves, each result checked by
// BRepCheck_Analyzer: lofts through 3 to 20 circles against BRepOffsetAPI_ThruSections, a revolved profile
// against BRepPrimAPI_MakeRevol, and a 4 x 5 curve network against BRepOffsetAPI_MakeFilling with the same
// curves as constraints. The last line gives the worst median ratio ours / OpenCASCADE and how many of our
// results are valid.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepOffsetAPI_MakeFilling.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <GeomAbs_Shape.hxx>
#include <Geom_BSplineCurve.hxx>

#include "../common/BenchSupport.h"
#include "core/KernelContext.h"
#include "factories/solids/LoftFactory.h"
#include "factories/solids/NetworkFactory.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveOrientation.h"
#include "geometry/NLib.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/topo/IwBrep.h"

namespace {

using bench::Median;
using bench::Paired;
using bench::Totals;

bool IsValid(const TopoDS_Shape& shape) {
    return !shape.IsNull() && BRepCheck_Analyzer(shape).IsValid();
}
bool IsValid(IwBrep* brep) {
    const bool valid = brep && IsValid(ToTopoDS(*brep).m_sShape);
    delete brep;
    return valid;
}

TopoDS_Edge EdgeOf(const Curve* curve) {
    return BRepBuilderAPI_MakeEdge(Handle(Geom_Curve)(curve->GetIwCurve()->GetGeomBSpline())).Edge();
}
TopoDS_Wire WireOf(const Curve* curve) {
    return BRepBuilderAPI_MakeWire(EdgeOf(curve)).Wire();
}

// Circles of changing radius stacked along z.
std::vector<CComClassPtr<Curve>> Sections(int count) {
    std::vector<CComClassPtr<Curve>> out;
    for (int i = 0; i < count; ++i) {
        ParamPlane frame;
        frame.origin = {0, 0, 2.0 * i};
        out.emplace_back(CreateCircleObject(frame, 2 + std::sin(0.7 * i), nullptr));
    }
    return out;
}

void Loft(benchmark::State& state) {
    const int count = int(state.range(0));
    const std::vector<CComClassPtr<Curve>> sections = Sections(count);
    std::vector<Curve*> curves;
    for (const auto& c : sections)
        curves.push_back(c.Get());
    Paired(
        state, "loft/" + std::to_string(count),
        [&] {
            BRepOffsetAPI_ThruSections loft(Standard_False, Standard_False);
            for (const Curve* c : curves)
                loft.AddWire(WireOf(c));
            loft.Build();
            return loft.IsDone() && IsValid(loft.Shape());
        },
        [&] {
            std::vector<CurveOrientationData> orientations;
            OrientSectionCurves(curves, orientations);
            return IsValid(BuildLoftBrep(curves, orientations, LoftStyle_Normal, false, 2, 10));
        });
}

void Revolve(benchmark::State& state) {
    const Point3d points[] = {{0, 0, 0}, {3, 0, 0}, {3, 0, 1}, {2, 0, 2}, {2.5, 0, 4}, {0, 0, 4}};
    CComClassPtr<Curve> profile(CreatePolylineObject(points, 6));
    Paired(
        state, "revolve",
        [&] {
            BRepBuilderAPI_MakeWire wire;
            for (size_t i = 0; i < profile->GetSegmentCount(); ++i)
                wire.Add(BRepBuilderAPI_MakeEdge(
                             Handle(Geom_Curve)(profile->GetSegment(i)->GetIwCurve()->GetGeomBSpline()))
                             .Edge());
            BRepPrimAPI_MakeRevol revol(wire.Wire(), gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2 * M_PI);
            return revol.IsDone() && IsValid(revol.Shape());
        },
        [&] {
            IwTArray<IwCurve*> curves;
            for (size_t i = 0; i < profile->GetSegmentCount(); ++i)
                curves.Add(profile->GetSegment(i)->GetIwCurve());
            auto* brep = new IwBrep(GetKernelContext());
            IwPrimitiveCreation creation(brep);
            if (creation.CreateRotationalSweep(curves, IwPoint3d(0, 0, 0), IwVector3d(0, 0, 1), 360, 1, 0) !=
                IW_SUCCESS) {
                delete brep;
                return false;
            }
            return IsValid(brep);
        });
}

double Height(double x, double y) {
    return 0.3 * std::sin(x) * std::cos(0.7 * y) + 0.1 * x * y;
}

Curve* CurveThrough(const std::vector<Point3d>& points) {
    return CreateCurveObjectFromIwCurve(
        FitCurveThroughPoints(points.data(), nullptr, points.size(), 3, false, 1, nullptr, nullptr, nullptr),
        nullptr, false, false);
}

void Network(benchmark::State& state) {
    const int rows = 4, columns = 5;
    std::vector<CComClassPtr<Curve>> u, v;
    for (int i = 0; i < rows; ++i) {
        std::vector<Point3d> points;
        for (int k = 0; k <= 16; ++k) {
            const double x = 4.0 * k / 16, y = 3.0 * i / (rows - 1);
            points.push_back({x, y, Height(x, y)});
        }
        u.emplace_back(CurveThrough(points));
    }
    for (int j = 0; j < columns; ++j) {
        std::vector<Point3d> points;
        for (int k = 0; k <= 12; ++k) {
            const double x = 4.0 * j / (columns - 1), y = 3.0 * k / 12;
            points.push_back({x, y, Height(x, y)});
        }
        v.emplace_back(CurveThrough(points));
    }
    std::vector<Curve*> uc, vc;
    for (const auto& c : u)
        uc.push_back(c.Get());
    for (const auto& c : v)
        vc.push_back(c.Get());
    Paired(
        state, "network",
        [&] {
            BRepOffsetAPI_MakeFilling filling;
            // The boundary as edge constraints, the inner curves as free constraints.
            for (int i : {0, rows - 1})
                filling.Add(EdgeOf(uc[i]), GeomAbs_C0, Standard_True);
            for (int j : {0, columns - 1})
                filling.Add(EdgeOf(vc[j]), GeomAbs_C0, Standard_True);
            for (int i = 1; i + 1 < rows; ++i)
                filling.Add(EdgeOf(uc[i]), GeomAbs_C0, Standard_False);
            for (int j = 1; j + 1 < columns; ++j)
                filling.Add(EdgeOf(vc[j]), GeomAbs_C0, Standard_False);
            filling.Build();
            return filling.IsDone() && IsValid(filling.Shape());
        },
        [&] {
            IwBSplineSurface* surface = BuildNetworkSurface(uc, vc, NetworkTolerance(uc, vc));
            if (!surface)
                return false;
            auto* brep = new IwBrep(GetKernelContext());
            IwFace* face = nullptr;
            brep->CreateFaceFromSurface(surface, face);
            return IsValid(brep);
        });
}

BENCHMARK(Loft)->Arg(3)->Arg(8)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Revolve)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Network)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double worst = 0;
    for (const auto& [name, ratios] : Totals().ratios)
        worst = std::max(worst, Median(ratios));
    std::printf("surface ratio vs OCCT: %.3f, valid: %d/%d\n", worst, Totals().valid, Totals().results);
    return 0;
}
