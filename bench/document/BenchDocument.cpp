// The document's costs against its size: removing an object and finding one by id must not grow with the
// number of objects (constant and logarithmic), and a command's undo record costs what it removed.
#include <benchmark/benchmark.h>

#include <vector>

#include "document/GeometryDatabase.h"
#include "document/UndoManager.h"
#include "geometry/PointObject.h"

namespace {

std::vector<CComClassPtr<PointObject>> FillDocument(std::size_t count) {
    GeometryDatabase* database = GetGeometryDatabase();
    database->BeginNewDocument();
    std::vector<CComClassPtr<PointObject>> points;
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        points.emplace_back(CreatePointObject({double(i), 0, 0}));
        database->AddObject(points.back().Get());
    }
    return points;
}

// Removes and re-adds one object in the middle of a document of the given size.
void BM_RemoveAndAddOne(benchmark::State& state) {
    std::vector<CComClassPtr<PointObject>> points = FillDocument(static_cast<std::size_t>(state.range(0)));
    GeometryDatabase* database = GetGeometryDatabase();
    PointObject* middle = points[points.size() / 2].Get();
    for (auto _ : state) {
        database->RemoveObject(middle);
        database->AddObject(middle);
    }
    database->BeginNewDocument();
}
BENCHMARK(BM_RemoveAndAddOne)->RangeMultiplier(10)->Range(100, 100000);

void BM_FindObjectById(benchmark::State& state) {
    std::vector<CComClassPtr<PointObject>> points = FillDocument(static_cast<std::size_t>(state.range(0)));
    GeometryDatabase* database = GetGeometryDatabase();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(database->FindObjectById(points[i].Get()->GetId()));
        i = (i + 7919) % points.size();
    }
    database->BeginNewDocument();
}
BENCHMARK(BM_FindObjectById)->RangeMultiplier(10)->Range(100, 100000);

// One command deleting the given number of points, then its undo.
void BM_DeleteCommandAndUndo(benchmark::State& state) {
    GeometryDatabase* database = GetGeometryDatabase();
    UndoManager& undo = GetUndoManager();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<CComClassPtr<PointObject>> points =
            FillDocument(static_cast<std::size_t>(state.range(0)));
        state.ResumeTiming();
        undo.BeginCommandRecord();
        for (const CComClassPtr<PointObject>& point : points)
            database->RemoveObject(point.Get());
        undo.EndCommandRecord(u"Delete");
        undo.UndoCommand();
    }
    database->BeginNewDocument();
}
BENCHMARK(BM_DeleteCommandAndUndo)->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
