// Cut and fillet through our B-rep layer against the same OpenCASCADE calls on raw shapes.
// The last line gives the worst ratio ours / raw over the models.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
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

#include "../common/BenchSupport.h"
#include "kernel/IwContext.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/ops/IwFilletExecutive.h"
#include "kernel/ops/IwMerge.h"

namespace {

TopoDS_Shape Plate(int k) {
    return bench::HoledPlate(k);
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

// One side of a comparison: the operation on a model, ready to run again and again on the same state.
// Raw runs OpenCASCADE on the shapes; ours runs the same call through our B-rep layer.
class RawCutRun {
public:
    explicit RawCutRun(int k) : m_model(Model(k)), m_tool(Tool()) {}
    void Prepare() {}
    [[gnu::noinline]] void operator()() const {
        // The same distance tolerance as ours passes.
        BRepAlgoAPI_Cut op;
        TopTools_ListOfShape args, tools;
        args.Append(m_model);
        tools.Append(m_tool);
        op.SetArguments(args);
        op.SetTools(tools);
        op.SetFuzzyValue(1e-3);
        op.Build();
        benchmark::DoNotOptimize(op.Shape());
    }

private:
    const TopoDS_Shape& m_model;
    TopoDS_Shape m_tool;
};

// Ours converts both operands after an edit of each, cuts, and brings the result back with its attributes.
class OursCutRun {
public:
    explicit OursCutRun(int k)
        : m_ctx(GetKernelContext()), m_pModel(FromTopoDS(m_ctx, Model(k))),
          m_pTool(FromTopoDS(m_ctx, Tool())) {}
    void Prepare() {}
    [[gnu::noinline]] void operator()() const {
        EditOneFace(*m_pModel);
        EditOneFace(*m_pTool);
        IwMerge merge(m_ctx, m_pModel.get(), m_pTool.get(), 1e-3, 20 * M_PI / 180);
        IwBrep* pResult = nullptr;
        merge.ManifoldBoolean(IW_BO_DIFFERENCE, pResult);
        benchmark::DoNotOptimize(pResult);
        delete pResult;
    }
    size_t GetFaceCount() const { return m_pModel->GetFaceCount(); }

private:
    IwContext& m_ctx;
    std::unique_ptr<IwBrep> m_pModel, m_pTool;
};

class RawFilletRun {
public:
    explicit RawFilletRun(int k) : m_model(Model(k)) {
        TopTools_IndexedMapOfShape edges;
        TopExp::MapShapes(m_model, TopAbs_EDGE, edges);
        m_edge = TopoDS::Edge(edges(FilletEdgeIndex(edges)));
    }
    void Prepare() {}
    [[gnu::noinline]] void operator()() const {
        BRepFilletAPI_MakeFillet mk(m_model);
        mk.Add(2.0, m_edge);
        mk.Build();
        TopTools_ListOfShape args;
        args.Append(m_model);
        // The raw side reads the history too, as any caller keeping its face ids must.
        Handle(BRepTools_History) h = new BRepTools_History(args, mk);
        benchmark::DoNotOptimize(mk.Shape());
    }

private:
    const TopoDS_Shape& m_model;
    TopoDS_Edge m_edge;
};

// Ours fillets in place, as the fillet factory does: on a copy of the document's B-rep, made before each
// fillet. The copy is the caller's and is not timed (PhaseCopy times it); it takes over the model's image,
// so each timed run converts what the edit of one face changed, fillets, reads the result in place and
// deletes it.
class OursFilletRun {
public:
    explicit OursFilletRun(int k) : m_pModel(FromTopoDS(GetKernelContext(), Model(k))) {
        TopTools_IndexedMapOfShape edges;
        TopExp::MapShapes(Model(k), TopAbs_EDGE, edges);
        m_iEdge = size_t(FilletEdgeIndex(edges) - 1);
        // The document's B-rep has an image of its own by then.
        m_pModel->NoteEdit();
        ToTopoDS(*m_pModel);
    }
    void Prepare() { m_pWork.reset(m_pModel->Copy(GetKernelContext())); }
    [[gnu::noinline]] void operator()() {
        EditOneFace(*m_pWork);
        IwFilletExecutive op(m_pWork.get());
        op.AddConstantRadius(m_pWork->GetEdge(m_iEdge), 2.0);
        benchmark::DoNotOptimize(op.DoFilleting());
        m_pWork.reset();
    }
    size_t GetFaceCount() const { return m_pModel->GetFaceCount(); }

private:
    std::unique_ptr<IwBrep> m_pModel, m_pWork;
    size_t m_iEdge;
};

// Each side alone, for profiles of one side (callgrind) and to compare with the pairs below. Warm-up: the
// first image of a B-rep read from a foreign shape is made whole; from then on each edit remakes what it
// touched, which is what the loop measures. The raw side gets the same untimed first run.
template <class Run> void Alone(benchmark::State& state) {
    Run run((int)state.range(0));
    run.Prepare();
    run(); // warm-up
    for (auto _ : state) {
        state.PauseTiming();
        run.Prepare();
        state.ResumeTiming();
        run();
    }
}

void RawCut(benchmark::State& state) {
    Alone<RawCutRun>(state);
}
void OursCut(benchmark::State& state) {
    Alone<OursCutRun>(state);
}
void RawFillet(benchmark::State& state) {
    Alone<RawFilletRun>(state);
}
void OursFillet(benchmark::State& state) {
    Alone<OursFilletRun>(state);
}

// CPU time of the process (OpenCASCADE may use other threads), in seconds.
using bench::CpuSeconds;

// The times of both sides of every pair run so far, by operation and model ("Fillet/10").
struct PairTimes {
    std::vector<double> raw, ours;
};
std::map<std::string, PairTimes>& Pairs() {
    static std::map<std::string, PairTimes> s_pairs;
    return s_pairs;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    auto mid = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    if (values.size() % 2)
        return *mid;
    return 0.5 * (*mid + *std::max_element(values.begin(), mid));
}

// Ours / raw of each pair, in the order run.
std::vector<double> PairRatios(const PairTimes& crTimes, size_t iFrom = 0) {
    std::vector<double> ratios;
    for (size_t i = iFrom; i < crTimes.raw.size(); ++i)
        if (crTimes.raw[i] > 0)
            ratios.push_back(crTimes.ours[i] / crTimes.raw[i]);
    return ratios;
}

// Both sides in every iteration, each on its own clock, on the same model state: load on the machine then
// falls on the two alike. The side that runs first alternates, so neither always finds the caches as the
// other left them.
template <class Raw, class Ours> void Paired(benchmark::State& state, const char* szOp) {
    const int k = (int)state.range(0);
    Raw raw(k);
    Ours ours(k);
    raw.Prepare(); // warm-ups, as above
    raw();
    ours.Prepare();
    ours();
    PairTimes& rTimes = Pairs()[std::string(szOp) + "/" + std::to_string(k)];
    const size_t iFirst = rTimes.raw.size();
    bool bRawFirst = (iFirst % 2) == 0;
    for (auto _ : state) {
        double tRaw = 0, tOurs = 0;
        auto time = [](auto& run, double& rt) {
            run.Prepare();
            const double t0 = CpuSeconds();
            run();
            rt = CpuSeconds() - t0;
        };
        if (bRawFirst) {
            time(raw, tRaw);
            time(ours, tOurs);
        } else {
            time(ours, tOurs);
            time(raw, tRaw);
        }
        bRawFirst = !bRawFirst;
        rTimes.raw.push_back(tRaw);
        rTimes.ours.push_back(tOurs);
    }
    state.counters["faces"] = (double)ours.GetFaceCount();
    state.counters["ours/raw"] = Median(PairRatios(rTimes, iFirst));
}

void PairCut(benchmark::State& state) {
    Paired<RawCutRun, OursCutRun>(state, "Cut");
}
void PairFillet(benchmark::State& state) {
    Paired<RawFilletRun, OursFilletRun>(state, "Fillet");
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

// The copy a caller makes before an operation in place (with the model's image, which it takes over).
void PhaseCopy(benchmark::State& state) {
    IwContext& ctx = GetKernelContext();
    std::unique_ptr<IwBrep> pModel(FromTopoDS(ctx, Model((int)state.range(0))));
    pModel->NoteEdit();
    ToTopoDS(*pModel);
    for (auto _ : state) {
        std::unique_ptr<IwBrep> pCopy(pModel->Copy(ctx));
        benchmark::DoNotOptimize(pCopy.get());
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

BENCHMARK(PairCut)->Apply(Models);
BENCHMARK(PairFillet)->Apply(FilletModels);
BENCHMARK(RawCut)->Apply(Models);
BENCHMARK(OursCut)->Apply(Models);
BENCHMARK(RawFillet)->Apply(FilletModels);
BENCHMARK(OursFillet)->Apply(FilletModels);
BENCHMARK(PhaseToTopoDS)->Apply(FilletModels);
BENCHMARK(PhaseToTopoDSWhole)->Apply(FilletModels);
BENCHMARK(PhaseCopy)->Apply(FilletModels);
BENCHMARK(PhaseFromTopoDS)->Apply(FilletModels);
BENCHMARK(PhaseFilletOnImage)->Apply(FilletModels);

} // namespace

// Unless given: seven repetitions of at least 0.3 s each, interleaved, of the pairs and the phases (the
// sides alone run when asked for by a filter). The ratio of a model is the median of ours / raw over all
// its pairs; the last line gives the worst model.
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
    static char szFilter[] = "--benchmark_filter=^(Pair|Phase)";
    if (!given("--benchmark_filter"))
        args.insert(args.begin() + 1, szFilter);
    // Repetitions of all benchmarks run in a shuffled order, so that load coming and going on the machine
    // falls on all of them alike.
    static char szInterleave[] = "--benchmark_enable_random_interleaving=true";
    if (!given("--benchmark_enable_random_interleaving"))
        args.insert(args.begin() + 1, szInterleave);
    int nArgs = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&nArgs, args.data());
    benchmark::RunSpecifiedBenchmarks();
    double worst = 0;
    for (const auto& [sName, times] : Pairs()) {
        if (times.raw.empty())
            continue;
        const double ratio = Median(PairRatios(times));
        const double dMinRaw = *std::min_element(times.raw.begin(), times.raw.end());
        const double dMinOurs = *std::min_element(times.ours.begin(), times.ours.end());
        std::printf("%s: %zu pairs, median raw %.3f ms, ours %.3f ms; ours / raw: median of pairs %.3f, of "
                    "least times %.3f\n",
                    sName.c_str(), times.raw.size(), 1e3 * Median(times.raw), 1e3 * Median(times.ours), ratio,
                    dMinRaw > 0 ? dMinOurs / dMinRaw : 0.0);
        worst = std::max(worst, ratio);
    }
    std::printf("layer overhead ratio: %.3f\n", worst);
    return 0;
}
