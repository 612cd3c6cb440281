// The grid array and the non-uniform scale against OpenCASCADE. "arraygrid" 10 x 10 x 10 of a filleted
// box (999 copies whose display meshes are carried through the matrix) against 999 BRepBuilderAPI_Transform
// copies meshed by BRepMesh_IncrementalMesh; "scalenonuniform" of 100 B-reps against
// BRepBuilderAPI_GTransform, both on B-reps scaled before and on B-reps never scaled. The last line gives
// both ratios (ours / OpenCASCADE's, medians of pairs run in turn; for the scale the worse of its two).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <BRepBuilderAPI_GTransform.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_GTrsf.hxx>

#include "document/GeometryDatabase.h"
#include "document/ObjectList.h"
#include "factories/curves/ArrayFactories.h"
#include "factories/curves/ScaleFactories.h"
#include "factories/solids/ArrayGridFactory.h"
#include "factory/ActiveFactories.h"
#include "geometry/BRep.h"
#include "geometry/ObjectKinds.h"
#include "kernel/IwContext.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

namespace {

constexpr int kScaled = 100;

TopoDS_Shape FilletedBox() {
    TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 8, 6).Shape();
    BRepFilletAPI_MakeFillet fillet(box);
    for (TopExp_Explorer x(box, TopAbs_EDGE); x.More(); x.Next())
        fillet.Add(1.0, TopoDS::Edge(x.Current()));
    return fillet.Shape();
}

struct Models {
    TopoDS_Shape shape = FilletedBox();
    CComClassPtr<BRep> box;
    ComPtr<ObjectList> one = CreateObjectList();
    ComPtr<ObjectList> hundred = CreateObjectList();
    std::vector<CComClassPtr<BRep>> many;

    Models() {
        GetGeometryDatabase()->BeginNewDocument();
        box = CComClassPtr<BRep>(
            CreateBRepObject(FromTopoDS(GetKernelContext(), shape), nullptr, nullptr, false));
        box->EnsureDisplayMeshes();
        GetGeometryDatabase()->AddObject(box.Get());
        one->Add(ToIVynGeomObject(box.Get()));
        for (int i = 0; i < kScaled; ++i) {
            many.emplace_back(
                CreateBRepObject(FromTopoDS(GetKernelContext(), shape), nullptr, nullptr, false));
            GetGeometryDatabase()->AddObject(many.back().Get());
            hundred->Add(ToIVynGeomObject(many.back().Get()));
        }
    }
};

Models& TheModels() {
    static Models models;
    return models;
}

// The committed grid: the copies a commit makes (no proxies), left uncommitted.
std::size_t OurGrid() {
    ComPtr<ArrayGridFactory> grid = MakeCom<ArrayGridFactory>();
    grid->Initialize(nullptr);
    grid->previewing = false;
    grid->SetCoordinateFrameInput(0, MakeWorldFrame());
    grid->SetDoubleInput(2, 12);
    grid->SetDoubleInput(3, 10);
    grid->SetDoubleInput(4, 8);
    for (int axis = 0; axis < 3; ++axis)
        grid->SetIntInput(6 + axis, 10);
    grid->SetObjectListInput(9, TheModels().one.Get());
    grid->update();
    const std::size_t made = grid->GetCreatedObjectVector().size();
    grid->cancel();
    return made;
}

std::size_t TheirGrid() {
    const TopoDS_Shape& shape = TheModels().shape;
    std::size_t made = 0;
    for (int z = 0; z < 10; ++z)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                if (x == 0 && y == 0 && z == 0)
                    continue;
                gp_Trsf move;
                move.SetTranslation(gp_Vec(12.0 * x, 10.0 * y, 8.0 * z));
                TopoDS_Shape copy = BRepBuilderAPI_Transform(shape, move, true).Shape();
                BRepMesh_IncrementalMesh(copy, 0.1, false, 10 * M_PI / 180, false);
                made += !copy.IsNull();
            }
    return made;
}

// The scale of the hundred B-reps: the copies a commit makes, left uncommitted.
std::size_t OurScale(ObjectList* objects = TheModels().hundred.Get()) {
    ComPtr<ScaleNonUniformFactory> scale = MakeCom<ScaleNonUniformFactory>();
    scale->Initialize(nullptr);
    scale->previewing = false;
    scale->SetObjectListInput(0, objects);
    scale->SetCoordinateFrameInput(1, MakeWorldFrame());
    scale->SetDoubleInput(2, 2);
    scale->SetDoubleInput(3, 0.5);
    scale->SetDoubleInput(4, 3);
    scale->update();
    const std::size_t made = scale->GetCreatedObjectVector().size();
    scale->cancel();
    return made;
}

std::size_t TheirScale() {
    gp_GTrsf stretch;
    stretch.SetValue(1, 1, 2);
    stretch.SetValue(2, 2, 0.5);
    stretch.SetValue(3, 3, 3);
    std::size_t made = 0;
    for (int i = 0; i < kScaled; ++i) {
        BRepBuilderAPI_GTransform transform(TheModels().shape, stretch, true);
        made += transform.IsDone() && !transform.Shape().IsNull();
    }
    return made;
}

void BM_OurGrid(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(OurGrid());
}
void BM_TheirGrid(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(TheirGrid());
}
void BM_OurScale(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(OurScale());
}
void BM_TheirScale(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(TheirScale());
}

template <class F> double Seconds(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Pairs {
    double ours = 0, theirs = 0, ratio = 0; // medians
};

// Runs the two sides in turn, so that both see the same load; the medians of the times and of the ratios
// of the pairs.
// prepare runs untimed before each pair.
template <class F, class G, class P = void (*)()>
Pairs MedianOfPairs(
    F&& ours, G&& theirs, int pairs, P&& prepare = [] {}) {
    std::vector<double> a, b, r;
    for (int i = 0; i < pairs; ++i) {
        prepare();
        a.push_back(Seconds(ours));
        b.push_back(Seconds(theirs));
        r.push_back(a.back() / b.back());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    return {median(a), median(b), median(r)};
}

} // namespace

int main(int argc, char** argv) {
    TheModels();
    benchmark::RegisterBenchmark("arraygrid 10x10x10", BM_OurGrid)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BRepBuilderAPI_Transform + BRepMesh", BM_TheirGrid)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("scalenonuniform 100", BM_OurScale)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BRepBuilderAPI_GTransform 100", BM_TheirScale)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::size_t ours = 0, theirs = 0, oursScaled = 0, theirsScaled = 0, firstScaled = 0;
    const Pairs grid = MedianOfPairs([&] { ours = OurGrid(); }, [&] { theirs = TheirGrid(); }, 3);
    const Pairs scale =
        MedianOfPairs([&] { oursScaled = OurScale(); }, [&] { theirsScaled = TheirScale(); }, 5);
    // The first pass over B-reps never scaled before, as a user first feels it: each pair scales a new
    // hundred (made outside the timing).
    std::vector<CComClassPtr<BRep>> fresh;
    ComPtr<ObjectList> freshList;
    const auto makeFresh = [&] {
        fresh.clear();
        freshList = CreateObjectList();
        for (int i = 0; i < kScaled; ++i) {
            fresh.emplace_back(
                CreateBRepObject(FromTopoDS(GetKernelContext(), TheModels().shape), nullptr, nullptr, false));
            GetGeometryDatabase()->AddObject(fresh.back().Get());
            freshList->Add(ToIVynGeomObject(fresh.back().Get()));
        }
    };
    const Pairs first =
        MedianOfPairs([&] { firstScaled = OurScale(freshList.Get()); }, [] { TheirScale(); }, 5, makeFresh);
    std::printf("arraygrid: ours %.1f ms (%zu copies), OpenCASCADE %.1f ms (%zu copies)\n", grid.ours * 1e3,
                ours, grid.theirs * 1e3, theirs);
    std::printf("scalenonuniform repeated: ours %.1f ms (%zu B-reps), OpenCASCADE %.1f ms (%zu B-reps), "
                "ratio %.3f\n",
                scale.ours * 1e3, oursScaled, scale.theirs * 1e3, theirsScaled, scale.ratio);
    std::printf("scalenonuniform first pass: ours %.1f ms (%zu B-reps), OpenCASCADE %.1f ms, ratio %.3f\n",
                first.ours * 1e3, firstScaled, first.theirs * 1e3, first.ratio);
    // The scale's figure is the worse of the two passes.
    std::printf("array ratio vs OCCT: %.3f, scale ratio vs OCCT: %.3f\n", grid.ratio,
                std::max(first.ratio, scale.ratio));
    CancelActiveFactories();
    return 0;
}
