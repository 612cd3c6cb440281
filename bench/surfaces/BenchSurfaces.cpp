// The surface factories' construction against OpenCASCADE's on the same curves, each result checked by
// BRepCheck_Analyzer: lofts through 3 to 20 circles against BRepOffsetAPI_ThruSections, a revolved profile
// against BRepPrimAPI_MakeRevol, a box and a cylinder shelled with their tops open against
// BRepOffsetAPI_MakeThickSolid, and a 4 x 5 curve network against BRepOffsetAPI_MakeFilling with the same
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

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepOffsetAPI_MakeFilling.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <GeomAbs_Shape.hxx>
#include <Geom_BSplineCurve.hxx>

#include "../common/BenchSupport.h"
#include "core/KernelContext.h"
#include "factories/solids/LoftFactory.h"
#include "factories/solids/NetworkFactory.h"
#include "factories/solids/OffsetFactories.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveOrientation.h"
#include "geometry/NLib.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwFace.h"

namespace {

using bench::Median;
using bench::Paired;
using bench::Totals;

// Compares surface construction with OpenCASCADE's on equal input and reports the worst case. Each
// benchmark prepares its curves or solid once and hands Paired two callables, OpenCASCADE's first
// and ours second, which build one result and return whether it is valid. The validity check is
// part of both callables, so both sides carry its cost. main reads the gathered ratios and counts
// from Totals once the benchmarks have run.
bool IsValid(const TopoDS_Shape& shape) {
    return !shape.IsNull() && BRepCheck_Analyzer(shape).IsValid();
}
// Takes ownership: brep is deleted whether it is valid or not, so a caller must not touch it
// afterwards. Null gives false. The check has to finish before the delete, as it works on the
// shape made from brep.
bool IsValid(IwBrep* brep) {
    const bool valid = brep && IsValid(ToTopoDS(*brep).m_sShape);
    delete brep;
    return valid;
}

// Built on the B-spline taken from our curve, so OpenCASCADE works on the same geometry and not on
// a circle or line of its own.
TopoDS_Edge EdgeOf(const Curve* curve) {
    return BRepBuilderAPI_MakeEdge(Handle(Geom_Curve)(curve->GetIwCurve()->GetGeomBSpline())).Edge();
}
// A wire of one edge, enough for the circles of Loft; the profile in Revolve has several segments
// and builds its wire itself.
TopoDS_Wire WireOf(const Curve* curve) {
    return BRepBuilderAPI_MakeWire(EdgeOf(curve)).Wire();
}

// Circles of changing radius stacked along z.
std::vector<CComClassPtr<Curve>> Sections(int count) {
    std::vector<CComClassPtr<Curve>> out;
    for (int i = 0; i < count; ++i) {
        ParamPlane frame;
        // Sections are 2 apart, and the radius stays between 1 and 3, so no section shrinks to a
        // point: i = 3 gives z = 6 and a radius of about 2.86.
        frame.origin = {0, 0, 2.0 * i};
        out.emplace_back(CreateCircleObject(frame, 2 + std::sin(0.7 * i), nullptr));
    }
    return out;
}

void Loft(benchmark::State& state) {
    const int count = int(state.range(0));
    const std::vector<CComClassPtr<Curve>> sections = Sections(count);
    // Borrowed pointers: sections must stay alive until Paired returns.
    std::vector<Curve*> curves;
    for (const auto& c : sections)
        curves.push_back(c.Get());
    Paired(
        state, "loft/" + std::to_string(count),
        [&] {
            // The two flags ask for a shell without end caps and for a smooth surface instead of a
            // ruled one.
            BRepOffsetAPI_ThruSections loft(Standard_False, Standard_False);
            for (const Curve* c : curves)
                loft.AddWire(WireOf(c));
            loft.Build();
            return loft.IsDone() && IsValid(loft.Shape());
        },
        [&] {
            // Orienting the sections is repeated in each run, so it counts as part of our loft.
            std::vector<CurveOrientationData> orientations;
            OrientSectionCurves(curves, orientations);
            return IsValid(BuildLoftBrep(curves, orientations, LoftStyle_Normal, false, 2, 10));
        });
}

void Revolve(benchmark::State& state) {
    // The profile lies in the plane y = 0 and starts and ends on the z axis, so the turned surface
    // closes at both ends. Six points make five segments.
    const Point3d points[] = {{0, 0, 0}, {3, 0, 0}, {3, 0, 1}, {2, 0, 2}, {2.5, 0, 4}, {0, 0, 4}};
    CComClassPtr<Curve> profile(CreatePolylineObject(points, 6));
    Paired(
        state, "revolve",
        [&] {
            // Segments are added in profile order, so each new edge joins the end of the wire so
            // far.
            BRepBuilderAPI_MakeWire wire;
            for (size_t i = 0; i < profile->GetSegmentCount(); ++i)
                wire.Add(BRepBuilderAPI_MakeEdge(
                             Handle(Geom_Curve)(profile->GetSegment(i)->GetIwCurve()->GetGeomBSpline()))
                             .Edge());
            // A full turn is given in radians here and as 360 degrees in our call below.
            BRepPrimAPI_MakeRevol revol(wire.Wire(), gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2 * M_PI);
            return revol.IsDone() && IsValid(revol.Shape());
        },
        [&] {
            IwTArray<IwCurve*> curves;
            for (size_t i = 0; i < profile->GetSegmentCount(); ++i)
                curves.Add(profile->GetSegment(i)->GetIwCurve());
            // Deleted exactly once on either path: here when the sweep fails, in IsValid when it
            // succeeds.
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

// A solid hollowed to walls 0.2 thick inside, its top face left open: ours on our B-rep of the shape,
// OpenCASCADE's on the shape itself, both starting from the same faces.
void Shell(benchmark::State& state) {
    // Argument 0 is the box, 1 the cylinder.
    const bool cylinder = state.range(0) != 0;
    const TopoDS_Shape solid =
        cylinder ? BRepPrimAPI_MakeCylinder(1.5, 3).Shape() : BRepPrimAPI_MakeBox(4, 3, 2).Shape();
    std::unique_ptr<IwBrep> source(FromTopoDS(GetKernelContext(), solid));
    const IwOcctImage& image = ToTopoDS(*source);
    // The top: the face whose box lies highest.
    size_t top = 0;
    // Faces are compared by the lowest z of their bounding box. The side walls reach as high as
    // the top but start at 0, while the top of the box starts at about 2, so only the top wins.
    double highest = -1e300;
    for (size_t i = 0; i < image.m_faces.size(); ++i) {
        Bnd_Box box;
        BRepBndLib::Add(image.m_faces[i], box);
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        if (z0 > highest)
            highest = z0, top = i;
    }
    const TopoDS_Shape peerSolid = image.m_sShape;
    TopTools_ListOfShape open;
    open.Append(image.m_faces[top]);
    // The index found among the image's faces is used on the B-rep too, which relies on both
    // keeping the same face order.
    IwFace* topFace = source->GetFace(top);
    Paired(
        state, cylinder ? "shell/cylinder" : "shell/box",
        [&] {
            BRepOffsetAPI_MakeThickSolid shell;
            // The negative distance offsets inward, as in our call below. GeomAbs_Intersection
            // extends neighbouring offset faces until they meet, which keeps the inner corners
            // sharp.
            shell.MakeThickSolidByJoin(peerSolid, open, -0.2, 1e-3, BRepOffset_Skin, Standard_False,
                                       Standard_False, GeomAbs_Intersection);
            shell.Build();
            return shell.IsDone() && IsValid(shell.Shape());
        },
        [&] { return IsValid(ShellBRep(source.get(), {topFace}, -0.2, false)); });
}

// Rows and columns take their heights from this one function, so the two families agree wherever
// they cross.
double Height(double x, double y) {
    return 0.3 * std::sin(x) * std::cos(0.7 * y) + 0.1 * x * y;
}

Curve* CurveThrough(const std::vector<Point3d>& points) {
    return CreateCurveObjectFromIwCurve(
        FitCurveThroughPoints(points.data(), nullptr, points.size(), 3, false, 1, nullptr, nullptr, nullptr),
        nullptr, false, false);
}

void Network(benchmark::State& state) {
    // Both must be at least 2, because the spacing divides by rows - 1 and columns - 1.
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
            // Crossings fall on sample points of both families: (2, 1) is sample 8 of row 1 and
            // sample 4 of column 2. A sample count that breaks this leaves the crossings to the
            // fit between points.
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
            // GeomAbs_C0 asks for position only, not for tangency. Rows 0 and 3 and columns 0 and
            // 4 form the boundary, which leaves five inner curves.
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
            // The tolerance is worked out anew from the curves in each run and so belongs to our
            // cost. A null surface counts as an invalid result, and as no B-rep exists yet,
            // nothing is left to delete.
            IwBSplineSurface* surface = BuildNetworkSurface(uc, vc, NetworkTolerance(uc, vc));
            if (!surface)
                return false;
            auto* brep = new IwBrep(GetKernelContext());
            IwFace* face = nullptr;
            brep->CreateFaceFromSurface(surface, face);
            return IsValid(brep);
        });
}

// The argument arrives as state.range(0), the number of circles.
BENCHMARK(Loft)->Arg(3)->Arg(8)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(Revolve)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(Shell)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(Network)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stays 0 when no ratio was gathered, for instance when a filter excludes every benchmark. A
    // value above 1 means that ours was slower in at least one case.
    double worst = 0;
    for (const auto& [name, ratios] : Totals().ratios)
        worst = std::max(worst, Median(ratios));
    std::printf("surface ratio vs OCCT: %.3f, valid: %d/%d\n", worst, Totals().valid, Totals().results);
    return 0;
}
