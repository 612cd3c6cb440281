// The boolean factories' kernel work (operand copies, attempts, acceptance, separation into pieces) on
// plates of 10 to 967 faces cut by a box, fused with a cylinder and intersected with a box, against
// OpenCASCADE's Cut, Fuse and Common followed by BRepCheck_Analyzer on the same shapes. Our pieces are
// checked by our shape check and by BRepCheck_Analyzer off the clock (the factories accept a result by its
// status and naked edges; each case also reports the ratio with our check on the clock). The last line gives
// the worst median ratio ours / OpenCASCADE over the models and how many of our results are valid (by both
// checks). Each case runs 21 pairs (7 for the two whose pairs take over ten seconds), the first side
// alternating, after one unmeasured run of each side. Neither side keeps anything from one pair to the next:
// our operands' images forget what they learnt of their shapes (whether a solid is inverted), as the images
// of a user's objects know nothing of them before their first boolean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include "../common/BenchSupport.h"
#include "core/KernelContext.h"
#include "factories/solids/BooleanOperations.h"
#include "geometry/BRepBuilding.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwShapeCheck.h"
#include "kernel/topo/IwBrep.h"

namespace {

TopoDS_Shape Plate(int k) {
    return bench::HoledPlate(k);
}

TopoDS_Shape BoxTool() {
    return BRepPrimAPI_MakeBox(gp_Pnt(-5, -5, 5), 40, 40, 10).Shape();
}

TopoDS_Shape CylinderTool() {
    return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(70, 70, -5), gp::DZ()), 20, 30).Shape();
}

const int kHoles[] = {2, 10, 31}; // 10, 106 and 967 faces

enum Operation { Difference = 0, Union = 1, Intersection = 2 };
const char* const kNames[] = {"Difference", "Union", "Intersection"};

using bench::CpuSeconds;

using bench::Totals;

using bench::Median;

class Models {
public:
    explicit Models(int k, Operation op)
        : m_plate(Plate(k)), m_tool(op == Union ? CylinderTool() : BoxTool()),
          m_ours(FromTopoDS(GetKernelContext(), m_plate)), m_oursTool(FromTopoDS(GetKernelContext(), m_tool)),
          m_op(op) {}

    bool RunRaw() const {
        TopoDS_Shape result;
        if (m_op == Difference)
            result = BRepAlgoAPI_Cut(m_plate, m_tool).Shape();
        else if (m_op == Union)
            result = BRepAlgoAPI_Fuse(m_plate, m_tool).Shape();
        else
            result = BRepAlgoAPI_Common(m_plate, m_tool).Shape();
        return BRepCheck_Analyzer(result).IsValid();
    }
    // The factories' kernel work: the boolean, its attempts and acceptance, the pieces, and letting them go.
    // Each piece is checked by our shape check and by BRepCheck_Analyzer off the clock (rOffClock, our
    // check's share in rCheck): valid means valid by both.
    bool RunOurs(double& rOffClock, double& rCheck) const {
        IwBrep* body = nullptr;
        if (m_op == Difference)
            body = SubtractBReps(m_ours.get(), {m_oursTool.get()});
        else if (m_op == Union)
            body = UnionBRepList({m_ours.get(), m_oursTool.get()});
        else
            body = IntersectBRepLists({m_ours.get()}, {m_oursTool.get()});
        if (!body)
            return false;
        std::vector<IwBrep*> pieces;
        SeparateBRep(body, pieces);
        bool valid = !pieces.empty();
        for (IwBrep* piece : pieces) {
            const double t0 = CpuSeconds();
            const TopoDS_Shape& shape = ToTopoDS(*piece).m_sShape;
            valid = valid && IsValidShape(shape);
            const double t1 = CpuSeconds();
            valid = valid && BRepCheck_Analyzer(shape).IsValid();
            rOffClock += CpuSeconds() - t0;
            rCheck += t1 - t0;
            delete piece;
        }
        return valid;
    }
    std::size_t Faces() const { return m_ours->GetFaceCount(); }
    // Our operands' images as they were made, knowing nothing of their shapes yet.
    void ForgetFacts() const {
        for (const IwBrep* brep : {m_ours.get(), m_oursTool.get()})
            if (IwOcctImage* image = brep->GetCachedImage())
                image->m_pFacts = std::make_shared<IwOcctShapeFacts>();
    }

private:
    TopoDS_Shape m_plate, m_tool;
    std::unique_ptr<IwBrep> m_ours, m_oursTool;
    Operation m_op;
};

// Both sides each iteration on their own clocks, the first side alternating.
void Paired(benchmark::State& state, Operation op) {
    const int k = int(state.range(0));
    Models models(k, op);
    double offClock = 0, check = 0;
    models.RunRaw();
    models.RunOurs(offClock, check);
    std::vector<double>& ratios = Totals().ratios[std::string(kNames[op]) + "/" + std::to_string(k)];
    std::vector<double> withCheck;
    bool rawFirst = true;
    for (auto _ : state) {
        double raw = 0, ours = 0;
        bool valid = false;
        auto time = [&offClock, &check](auto&& run, double& seconds) {
            offClock = check = 0;
            const double t0 = CpuSeconds();
            const bool ok = run();
            seconds = CpuSeconds() - t0 - offClock;
            return ok;
        };
        models.ForgetFacts();
        double ourCheck = 0;
        if (rawFirst) {
            time([&] { return models.RunRaw(); }, raw);
            valid = time([&] { return models.RunOurs(offClock, check); }, ours);
            ourCheck = check;
        } else {
            valid = time([&] { return models.RunOurs(offClock, check); }, ours);
            ourCheck = check;
            time([&] { return models.RunRaw(); }, raw);
        }
        rawFirst = !rawFirst;
        ++Totals().results;
        Totals().valid += valid;
        if (raw > 0) {
            ratios.push_back(ours / raw);
            withCheck.push_back((ours + ourCheck) / raw);
        }
    }
    state.counters["faces"] = double(models.Faces());
    state.counters["ours/raw"] = Median(ratios);
    // For comparison: our side with our own shape check of its pieces on the clock as well.
    state.counters["ours+check/raw"] = Median(withCheck);
}

void PairDifference(benchmark::State& state) {
    Paired(state, Difference);
}
void PairUnion(benchmark::State& state) {
    Paired(state, Union);
}
void PairIntersection(benchmark::State& state) {
    Paired(state, Intersection);
}

// Pairs per case: enough for a steady median where a pair is short, fewer where the peer takes seconds.
constexpr int kPairs = 21;
constexpr int kLongPairs = 7;

// Every model size, the largest with longPairs pairs.
void Sizes(benchmark::internal::Benchmark* b, int longPairs) {
    b->Unit(benchmark::kMillisecond);
    if (longPairs == kPairs) {
        for (int k : kHoles)
            b->Arg(k);
        b->Iterations(kPairs);
    } else if (longPairs > 0) {
        b->Arg(kHoles[2])->Iterations(longPairs);
    } else {
        b->Arg(kHoles[0])->Arg(kHoles[1])->Iterations(kPairs);
    }
}

BENCHMARK(PairDifference)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 0); });
BENCHMARK(PairDifference)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, kLongPairs); });
BENCHMARK(PairUnion)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 0); });
BENCHMARK(PairUnion)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, kLongPairs); });
BENCHMARK(PairIntersection)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, kPairs); });

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double worst = 0;
    for (const auto& [name, ratios] : Totals().ratios)
        worst = std::max(worst, Median(ratios));
    std::printf("boolean ratio vs OCCT: %.3f, valid: %d/%d\n", worst, Totals().valid, Totals().results);
    return 0;
}
