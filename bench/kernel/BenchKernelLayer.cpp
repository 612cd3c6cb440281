// Cut and fillet through our B-rep layer against the same OpenCASCADE calls on raw shapes.
// The last line gives the worst ratio ours / raw over the models.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include "kernel/IwContext.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/ops/IwFilletExecutive.h"
#include "kernel/ops/IwMerge.h"

namespace {

// A 100 x 100 x 10 plate with k x k through holes: 6 + k * k faces.
TopoDS_Shape Plate(int k) {
    TopoDS_Shape plate = BRepPrimAPI_MakeBox(100, 100, 10).Shape();
    if (k == 0)
        return plate;
    BRep_Builder B;
    TopoDS_Compound holes;
    B.MakeCompound(holes);
    double step = 100.0 / k;
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            B.Add(holes, BRepPrimAPI_MakeCylinder(
                             gp_Ax2(gp_Pnt((i + 0.5) * step, (j + 0.5) * step, -1), gp::DZ()), step * 0.3, 12)
                             .Shape());
    return BRepAlgoAPI_Cut(plate, holes).Shape();
}

// The tool of the cut: a slab across one corner of the plate.
TopoDS_Shape Tool() {
    return BRepPrimAPI_MakeBox(gp_Pnt(-5, -5, 5), 40, 40, 10).Shape();
}

// The edge the fillet rounds: the plate's bottom edge along x at y = 0.
int FilletEdgeIndex(const TopTools_IndexedMapOfShape& edges) {
    for (int i = 1; i <= edges.Extent(); ++i) {
        TopoDS_Vertex a, b;
        TopExp::Vertices(TopoDS::Edge(edges(i)), a, b);
        gp_Pnt p = BRep_Tool::Pnt(a), q = BRep_Tool::Pnt(b);
        if (std::abs(p.Y()) < 1e-9 && std::abs(q.Y()) < 1e-9 && std::abs(p.Z()) < 1e-9 &&
            std::abs(q.Z()) < 1e-9 && std::abs(p.X() - q.X()) > 99)
            return i;
    }
    return 1;
}

// A real edit before each operation: the first face gets a copy of its surface (the same shape, a new
// object), so that face and its edges are made anew in the next image and the rest is taken over.
void EditOneFace(IwBrep& rBrep) {
    IwFace* pFace = rBrep.GetFace(0);
    IwDeleteSurface(pFace->SetSurface(IwCopySurface(rBrep.GetBrepContext(), pFace->GetSurface())));
}

const int kHoles[] = {2, 10, 31}; // 10, 106 and 967 faces
// OpenCASCADE's fillet crashes on the 967-face plate (raw as well as ours); it stops at 490 faces.
const int kFilletHoles[] = {2, 10, 22};

std::map<int, TopoDS_Shape>& Models() {
    static std::map<int, TopoDS_Shape> s_models;
    return s_models;
}

const TopoDS_Shape& Model(int k) {
    auto it = Models().find(k);
    if (it == Models().end())
        it = Models().emplace(k, Plate(k)).first;
    return it->second;
}

void RawCut(benchmark::State& state) {
    const TopoDS_Shape& model = Model((int)state.range(0));
    TopoDS_Shape tool = Tool();
    auto cut = [&] {
        // The same distance tolerance as ours passes.
        BRepAlgoAPI_Cut op;
        TopTools_ListOfShape args, tools;
        args.Append(model);
        tools.Append(tool);
        op.SetArguments(args);
        op.SetTools(tools);
        op.SetFuzzyValue(1e-3);
        op.Build();
        benchmark::DoNotOptimize(op.Shape());
    };
    cut(); // warm-up, as ours
    for (auto _ : state)
        cut();
}

// Ours converts both operands after an edit of each, cuts, and brings the result back with its attributes.
void OursCut(benchmark::State& state) {
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pModel(FromTopoDS(ctx, Model((int)state.range(0))));
    std::unique_ptr<IwBrep> pTool(FromTopoDS(ctx, Tool()));
    auto cut = [&] {
        EditOneFace(*pModel);
        EditOneFace(*pTool);
        IwMerge merge(ctx, pModel.get(), pTool.get(), 1e-3, 20 * M_PI / 180);
        IwBrep* pResult = nullptr;
        merge.ManifoldBoolean(IW_BO_DIFFERENCE, pResult);
        benchmark::DoNotOptimize(pResult);
        delete pResult;
    };
    // Warm-up: the first image of a B-rep read from a foreign shape is made whole; from then on each
    // edit remakes what it touched, which is what the loop measures.
    cut();
    for (auto _ : state)
        cut();
    state.counters["faces"] = (double)pModel->GetFaceCount();
}

void RawFillet(benchmark::State& state) {
    const TopoDS_Shape& model = Model((int)state.range(0));
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(model, TopAbs_EDGE, edges);
    TopoDS_Edge edge = TopoDS::Edge(edges(FilletEdgeIndex(edges)));
    auto fillet = [&] {
        BRepFilletAPI_MakeFillet mk(model);
        mk.Add(2.0, edge);
        mk.Build();
        TopTools_ListOfShape args;
        args.Append(model);
        // The raw side reads the history too, as any caller keeping its face ids must.
        Handle(BRepTools_History) h = new BRepTools_History(args, mk);
        benchmark::DoNotOptimize(mk.Shape());
    };
    fillet(); // warm-up, as ours
    for (auto _ : state)
        fillet();
}

void OursFillet(benchmark::State& state) {
    IwContext& ctx = GetKernelContext();
    const TopoDS_Shape& model = Model((int)state.range(0));
    std::unique_ptr<IwBrep> pModel(FromTopoDS(ctx, model));
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(model, TopAbs_EDGE, edges);
    IwEdge* pEdge = pModel->GetEdge(FilletEdgeIndex(edges) - 1);
    auto fillet = [&] {
        EditOneFace(*pModel);
        IwFilletExecutive op(pModel.get());
        op.AddConstantRadius(pEdge, 2.0);
        IwBrep* pResult = nullptr;
        op.DoFilleting(pResult);
        benchmark::DoNotOptimize(pResult);
        delete pResult;
    };
    fillet(); // warm-up, as in OursCut
    for (auto _ : state)
        fillet();
}

// The two conversions alone, to see where the layer spends its time: after an edit of one face, and
// after an edit of the whole B-rep (a copy of it, whose image is made from nothing).
void PhaseToTopoDS(benchmark::State& state) {
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pModel(FromTopoDS(ctx, Model((int)state.range(0))));
    EditOneFace(*pModel);
    ToTopoDS(*pModel); // warm-up, as in OursCut
    for (auto _ : state) {
        EditOneFace(*pModel);
        benchmark::DoNotOptimize(ToTopoDS(*pModel).m_sShape);
    }
}

void PhaseToTopoDSWhole(benchmark::State& state) {
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pModel(FromTopoDS(ctx, Model((int)state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<IwBrep> pCopy(pModel->Copy(ctx));
        state.ResumeTiming();
        benchmark::DoNotOptimize(ToTopoDS(*pCopy).m_sShape);
        state.PauseTiming();
        pCopy.reset();
        state.ResumeTiming();
    }
}

void PhaseFromTopoDS(benchmark::State& state) {
    IwContext& ctx = GetKernelContext();
    const TopoDS_Shape& model = Model((int)state.range(0));
    std::unique_ptr<IwBrep> pModel(FromTopoDS(ctx, model));
    pModel->NoteEdit();
    const IwOcctImage& image = ToTopoDS(*pModel);
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(model, TopAbs_EDGE, edges);
    BRepFilletAPI_MakeFillet mk(image.m_sShape);
    mk.Add(2.0, image.m_edges[FilletEdgeIndex(edges) - 1]);
    mk.Build();
    TopTools_ListOfShape args;
    args.Append(image.m_sShape);
    IwOcctHistory history{new BRepTools_History(args, mk), {&image}};
    for (auto _ : state) {
        IwBrep* pResult = FromTopoDS(ctx, mk.Shape(), &history);
        benchmark::DoNotOptimize(pResult);
        delete pResult;
    }
}

// The raw fillet on our image of the model, as the layer hands it to OpenCASCADE.
void PhaseFilletOnImage(benchmark::State& state) {
    IwContext& ctx = GetKernelContext();
    const TopoDS_Shape& model = Model((int)state.range(0));
    std::unique_ptr<IwBrep> pModel(FromTopoDS(ctx, model));
    pModel->NoteEdit();
    const IwOcctImage& image = ToTopoDS(*pModel);
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(model, TopAbs_EDGE, edges);
    TopoDS_Edge edge = image.m_edges[FilletEdgeIndex(edges) - 1];
    for (auto _ : state) {
        BRepFilletAPI_MakeFillet mk(image.m_sShape);
        mk.Add(2.0, edge);
        mk.Build();
        TopTools_ListOfShape args;
        args.Append(image.m_sShape);
        Handle(BRepTools_History) h = new BRepTools_History(args, mk);
        benchmark::DoNotOptimize(mk.Shape());
    }
}

// Repetitions and their least time come from the command line (main gives defaults), so a run under
// callgrind can ask for a fixed number of iterations.
void Models(benchmark::internal::Benchmark* b) {
    for (int k : kHoles)
        b->Arg(k);
    b->Unit(benchmark::kMillisecond);
}

void FilletModels(benchmark::internal::Benchmark* b) {
    for (int k : kFilletHoles)
        b->Arg(k);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(RawCut)->Apply(Models);
BENCHMARK(OursCut)->Apply(Models);
BENCHMARK(RawFillet)->Apply(FilletModels);
BENCHMARK(OursFillet)->Apply(FilletModels);
BENCHMARK(PhaseToTopoDS)->Apply(FilletModels);
BENCHMARK(PhaseToTopoDSWhole)->Apply(FilletModels);
BENCHMARK(PhaseFromTopoDS)->Apply(FilletModels);
BENCHMARK(PhaseFilletOnImage)->Apply(FilletModels);

// Collects the least CPU time of the repetitions of every benchmark, by name and argument.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> m_times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                std::string name = r.run_name.function_name + "/" + r.run_name.args;
                auto it = m_times.find(name);
                double t = r.GetAdjustedCPUTime();
                if (it == m_times.end() || t < it->second)
                    m_times[name] = t;
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

// Unless given: seven repetitions of at least 0.3 s each, interleaved; the ratio takes the fastest of each
// side, which other load on the machine disturbs least.
int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    auto given = [&](const std::string& sFlag) {
        return std::any_of(args.begin(), args.end(),
                           [&](const char* p) { return std::string(p).rfind(sFlag, 0) == 0; });
    };
    static char szMinTime[] = "--benchmark_min_time=0.3", szRepetitions[] = "--benchmark_repetitions=7";
    if (!given("--benchmark_min_time"))
        args.insert(args.begin() + 1, szMinTime);
    if (!given("--benchmark_repetitions"))
        args.insert(args.begin() + 1, szRepetitions);
    // Repetitions of all benchmarks run in a shuffled order, so that load coming and going on the machine
    // falls on both sides alike.
    static char szInterleave[] = "--benchmark_enable_random_interleaving=true";
    if (!given("--benchmark_enable_random_interleaving"))
        args.insert(args.begin() + 1, szInterleave);
    int nArgs = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&nArgs, args.data());
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double worst = 0;
    for (std::string op : {"Cut", "Fillet"})
        for (int k : op == "Cut" ? std::vector<int>(std::begin(kHoles), std::end(kHoles))
                                 : std::vector<int>(std::begin(kFilletHoles), std::end(kFilletHoles))) {
            auto key = [&](const char* szSide) {
                std::string s(szSide);
                s.append(op).append(1, '/').append(std::to_string(k));
                return s;
            };
            auto raw = reporter.m_times.find(key("Raw"));
            auto ours = reporter.m_times.find(key("Ours"));
            if (raw == reporter.m_times.end() || ours == reporter.m_times.end() || raw->second <= 0)
                continue;
            double ratio = ours->second / raw->second;
            std::printf("%s, %d holes: ours / raw = %.3f\n", op.c_str(), k, ratio);
            worst = std::max(worst, ratio);
        }
    std::printf("layer overhead ratio: %.3f\n", worst);
    return 0;
}
