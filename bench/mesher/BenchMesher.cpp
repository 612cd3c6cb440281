// Our face mesher against OpenCASCADE's BRepMesh_IncrementalMesh on the same B-reps, BRepMesh's angular
// deflection set to our normal angle. The last line gives the worst model's ratios (ours / BRepMesh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>

#include "MesherTestModels.h"
#include "kernel/IwContext.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"
#include "mesher/EdgeSamplingMap.h"
#include "mesher/FaceTessellator.h"
#include "mesher/MeshSettings.h"

namespace {

constexpr double kAngle = 10.0;

struct Subject {
    std::string name;
    TopoDS_Shape shape;
    std::unique_ptr<IwBrep> brep;
    double linearDeflection = 1;
};

std::vector<Subject>& Subjects() {
    static std::vector<Subject> subjects = [] {
        std::vector<Subject> all;
        auto models = mesher_models::TableModels();
        models.push_back({"1000 faces", mesher_models::ThousandFaceModel});
        for (auto& m : models) {
            Subject s;
            s.name = m.name;
            s.shape = m.make();
            s.brep.reset(FromTopoDS(GetKernelContext(), s.shape));
            // A tenth of the smallest face's size: generous, so that the angle decides as it does for us, yet
            // small enough that BRepMesh keeps to the angle on the smallest features too.
            double smallest = 1e300;
            for (TopExp_Explorer x(s.shape, TopAbs_FACE); x.More(); x.Next()) {
                Bnd_Box box;
                BRepBndLib::Add(x.Current(), box);
                smallest = std::min(smallest, std::sqrt(box.SquareExtent()));
            }
            s.linearDeflection = 0.1 * smallest;
            all.push_back(std::move(s));
        }
        return all;
    }();
    return subjects;
}

size_t MeshOurs(IwBrep* brep) {
    EdgeSamplingMap map;
    BuildEdgeSamplingMap(brep, &map);
    size_t triangles = 0;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
        FaceMesh mesh;
        IwFace* face = brep->GetFace(i);
        MeshFace(face, IsFaceReversedInBrep(face), &map, &mesh);
        triangles += mesh.triangleCount;
    }
    return triangles;
}

size_t MeshTheirs(const Subject& s) {
    BRepTools::Clean(s.shape);
    BRepMesh_IncrementalMesh mesher(s.shape, s.linearDeflection, false, kAngle * M_PI / 180, false);
    size_t triangles = 0;
    for (TopExp_Explorer x(s.shape, TopAbs_FACE); x.More(); x.Next()) {
        TopLoc_Location loc;
        Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(TopoDS::Face(x.Current()), loc);
        if (!t.IsNull())
            triangles += t->NbTriangles();
    }
    return triangles;
}

void BM_Ours(benchmark::State& state) {
    Subject& s = Subjects()[state.range(0)];
    size_t triangles = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(triangles = MeshOurs(s.brep.get()));
    state.SetLabel(s.name);
    state.counters["triangles"] = double(triangles);
}

void BM_BRepMesh(benchmark::State& state) {
    Subject& s = Subjects()[state.range(0)];
    size_t triangles = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(triangles = MeshTheirs(s));
    state.SetLabel(s.name);
    state.counters["triangles"] = double(triangles);
}

template <class F> double Seconds(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

} // namespace

int main(int argc, char** argv) {
    SetMeshSettings(kAngle, kAngle, false);
    size_t count = Subjects().size();
    for (size_t i = 0; i < count; ++i) {
        benchmark::RegisterBenchmark("Ours", BM_Ours)->Arg(int(i))->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BRepMesh", BM_BRepMesh)->Arg(int(i))->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double worstTime = 0, worstTriangles = 0;
    for (Subject& s : Subjects()) {
        // The sides alternate; the ratio is the median of the pairs' ratios, the load of the machine being
        // much the same within a pair. Seven pairs at least, and as many more as a second of both sides
        // holds: on a shared machine a burst of load outlasts a few pairs of a model meshed in milliseconds.
        size_t ours = 0, theirs = 0;
        std::vector<double> as, bs, ratios;
        double spent = 0;
        for (int r = 0; r < 7 || (spent < 1.0 && r < 1000); ++r) {
            double a = Seconds([&] { ours = MeshOurs(s.brep.get()); });
            double b = Seconds([&] { theirs = MeshTheirs(s); });
            as.push_back(a), bs.push_back(b), ratios.push_back(a / b);
            spent += a + b;
        }
        double a = Median(as), b = Median(bs);
        double timeRatio = Median(ratios), triangleRatio = theirs ? double(ours) / double(theirs) : 0;
        std::printf("%-14s ours %9.3f ms %8zu triangles, BRepMesh %9.3f ms %8zu triangles: time %.3f, "
                    "triangles %.3f\n",
                    s.name.c_str(), a * 1e3, ours, b * 1e3, theirs, timeRatio, triangleRatio);
        worstTime = std::max(worstTime, timeRatio);
        worstTriangles = std::max(worstTriangles, triangleRatio);
    }
    std::printf("time ratio vs BRepMesh: %.3f, triangle ratio: %.3f\n", worstTime, worstTriangles);
    return 0;
}
