// The kernel work of the intersect and project factories on plates of 10 to 967 faces: our B-rep
// intersection against OpenCASCADE's BRepAlgoAPI_Section of the same shapes (a tilted box through the
// plate), and our projection of a curve along a direction against BRepProj_Projection. The last line gives
// the worst median ratio ours / OpenCASCADE of each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepProj_Projection.hxx>
#include <BRep_Builder.hxx>
#include <GC_MakeCircle.hxx>
#include <TopoDS_Compound.hxx>

#include "../common/BenchSupport.h"
#include "kernel/IwContext.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"

namespace {

// Times two kernel operations, intersection and projection, side by side on three plate sizes.
// Each registered benchmark goes through Paired, which builds one Models for its size, calls a Raw
// and an Ours method on it in every iteration, and files the time ratios in the map from Ratios().
// main reads that map only after the benchmarks have run, so the summary covers just the cases
// that ran and shows 0 for an operation without samples.
TopoDS_Shape Plate(int k) {
    return bench::HoledPlate(k);
}

// A box tilted through the plate, crossing a good part of its holes.
TopoDS_Shape Tool() {
    gp_Trsf tilt;
    // The angle is in radians, about 17 degrees. The axis runs through (50, 50, 5), so that point
    // of the box stays where it is.
    tilt.SetRotation(gp_Ax1(gp_Pnt(50, 50, 5), gp_Dir(1, 1, 0)), 0.3);
    return BRepBuilderAPI_Transform(BRepPrimAPI_MakeBox(gp_Pnt(10, 10, 2), 60, 60, 6).Shape(), tilt).Shape();
}

// The face counts follow k * k + 6: 31 gives 961 + 6 = 967.
const int kHoles[] = {2, 10, 31}; // 10, 106 and 967 faces

using bench::CpuSeconds;

// Keyed by operation and size, such as "intersect/10". Map insertions leave references to other
// entries valid, so Paired can hold on to its vector.
std::map<std::string, std::vector<double>>& Ratios() {
    static std::map<std::string, std::vector<double>> ratios;
    return ratios;
}

// Takes a copy because sorting would reorder the caller's samples. An even count yields the upper
// middle value: four samples give the one at index 2.
double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Members are initialised in declaration order, and the B-reps and oursCircle are converted from
// the shapes and circle before them, so the order of the fields matters.
struct Models {
    explicit Models(int k)
        : plate(Plate(k)), tool(Tool()), ours(FromTopoDS(GetKernelContext(), plate)),
          oursTool(FromTopoDS(GetKernelContext(), tool)),
          circle(GC_MakeCircle(gp_Ax2(gp_Pnt(50, 50, 30), gp::DZ()), 35).Value()),
          oursCircle(
              IwCurveFromOcct(GetKernelContext(), circle, circle->FirstParameter(), circle->LastParameter()),
              &IwDeleteCurve) {}

    std::size_t RawIntersect() const {
        // This constructor computes the section at once, so no separate Build call is needed.
        BRepAlgoAPI_Section section(plate, tool);
        return section.Shape().IsNull() ? 0 : 1;
    }
    std::size_t OursIntersect() const {
        IwTArray<IwCurve*> curves;
        ours->BrepIntersect(GetKernelContext(), oursTool.get(), 0.002, 20, curves, nullptr);
        const std::size_t n = curves.GetSize();
        // The curves are released here, inside the timed call, so our side's time includes freeing
        // its results.
        for (IwCurve* c : curves)
            IwDeleteCurve(c);
        return n;
    }
    std::size_t RawProject() const {
        // Building the wire from the circle counts towards the OpenCASCADE time.
        TopoDS_Wire wire = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle)).Wire();
        BRepProj_Projection projection(wire, plate, gp_Dir(0, 0, -1));
        return projection.IsDone() ? 1 : 0;
    }
    std::size_t OursProject() const {
        IwTArray<IwCurve*> curves;
        ours->CreateParallelProjectionCurves(GetKernelContext(), oursCircle.get(), IwVector3d(0, 0, -1),
                                             IwTArray<IwFace*>(), 0.002, curves);
        const std::size_t n = curves.GetSize();
        for (IwCurve* c : curves)
            IwDeleteCurve(c);
        return n;
    }

    TopoDS_Shape plate, tool;
    std::unique_ptr<IwBrep> ours, oursTool;
    Handle(Geom_Curve) circle;
    std::unique_ptr<IwCurve, void (*)(IwCurve*)> oursCircle;
};

// Both sides each iteration on their own clocks, the first side alternating.
template <class Raw, class Ours> void Paired(benchmark::State& state, const char* name, Raw raw, Ours ours) {
    const int k = int(state.range(0));
    Models models(k);
    // One untimed run of each side first keeps first-call costs out of the ratios.
    raw(models);
    ours(models);
    std::vector<double>& ratios = Ratios()[std::string(name) + "/" + std::to_string(k)];
    bool rawFirst = true;
    for (auto _ : state) {
        double tr = 0, to = 0;
        auto time = [](auto&& run, double& seconds) {
            const double t0 = CpuSeconds();
            // Consuming the result keeps the compiler from dropping the work as unused.
            benchmark::DoNotOptimize(run());
            seconds = CpuSeconds() - t0;
        };
        if (rawFirst) {
            time([&] { return raw(models); }, tr);
            time([&] { return ours(models); }, to);
        } else {
            time([&] { return ours(models); }, to);
            time([&] { return raw(models); }, tr);
        }
        rawFirst = !rawFirst;
        // A span too short for the clock reads as 0 and would divide by zero, so that pair is
        // dropped and the median may rest on fewer samples.
        if (tr > 0)
            ratios.push_back(to / tr);
    }
    state.counters["faces"] = double(models.ours->GetFaceCount());
    state.counters["ours/raw"] = Median(ratios);
}

void Intersect(benchmark::State& state) {
    Paired(
        state, "intersect", [](const Models& m) { return m.RawIntersect(); },
        [](const Models& m) { return m.OursIntersect(); });
}
void Project(benchmark::State& state) {
    Paired(
        state, "project", [](const Models& m) { return m.RawProject(); },
        [](const Models& m) { return m.OursProject(); });
}

void ModelSizes(benchmark::internal::Benchmark* b) {
    for (int k : kHoles)
        b->Arg(k);
    b->Unit(benchmark::kMillisecond);
    // A fixed count gives at most five ratios per run, with the raw side first in the first, third
    // and fifth.
    b->Iterations(5);
}

BENCHMARK(Intersect)->Apply(ModelSizes);
BENCHMARK(Project)->Apply(ModelSizes);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double intersect = 0, project = 0;
    // The prefix test sends "intersect/..." keys to one maximum and all others to project. Medians
    // of 0.8, 1.1 and 0.9 would report 1.100.
    for (const auto& [name, ratios] : Ratios())
        (name.rfind("intersect", 0) == 0 ? intersect : project) =
            std::max(name.rfind("intersect", 0) == 0 ? intersect : project, Median(ratios));
    std::printf("intersect ratio vs OCCT: %.3f, project ratio vs OCCT: %.3f\n", intersect, project);
    return 0;
}
