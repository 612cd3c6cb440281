// Reading and writing whole archives: a model of many NURBS curves and the largest sample file.
#include <benchmark/benchmark.h>

#include <fstream>

#include "file3dm/ONX_Model.h"
#include "file3dm/ON_MemoryArchive.h"
#include "file3dm/ON_NurbsCurve.h"

namespace {

// Measures how fast whole archives are written and read. CurveModel builds the synthetic model in
// memory; the write benchmark serialises it on each pass, while the read benchmarks parse bytes
// prepared before timing starts. Each reports throughput as iterations times archive size.
ONX_Model CurveModel(int count) {
    ONX_Model model;
    model.m_layer_table.push_back(std::make_shared<ON_Layer>());
    for (int i = 0; i < count; ++i) {
        auto curve = std::make_shared<ON_NurbsCurve>(3, false, 4, 20);
        for (int k = 0; k < curve->KnotCount(); ++k)
            curve->m_knot[size_t(k)] = k;
        // Offsetting by i makes the curves differ: curve 2 starts 2, 3, 4.
        for (size_t k = 0; k < curve->m_cv.size(); ++k)
            curve->m_cv[k] = double(k + size_t(i));
        ONX_ModelObject item;
        // Adding one keeps the ids distinct and the first one nonzero.
        item.m_attributes.m_uuid.Data1 = uint32_t(i + 1);
        item.m_object = curve;
        model.m_object_table.push_back(std::move(item));
    }
    return model;
}

void BM_WriteCurves(benchmark::State& state) {
    const ONX_Model model = CurveModel(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        // A new archive per pass means buffer growth is part of the measured time.
        ON_MemoryArchive archive;
        model.Write(archive);
        bytes = archive.Buffer().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_WriteCurves)->Arg(1000)->Arg(10000);

void BM_ReadCurves(benchmark::State& state) {
    ON_MemoryArchive archive;
    CurveModel(int(state.range(0))).Write(archive);
    const std::vector<uint8_t>& bytes = archive.Buffer();
    for (auto _ : state) {
        // The model is also destroyed inside the loop, so freeing it is timed too.
        ONX_Model model;
        benchmark::DoNotOptimize(model.Read(bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadCurves)->Arg(1000)->Arg(10000);

void BM_ReadSample(benchmark::State& state) {
    std::ifstream in(std::string(VYN_SHARED_DATA) + "/3dm/v7_rhino_logo_subd.3dm", std::ios::binary);
    // The extra parentheses stop this from parsing as a function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // An unopened file yields no bytes. SkipWithError does not leave the function, hence the
    // return.
    if (bytes.empty()) {
        state.SkipWithError("no sample data");
        return;
    }
    for (auto _ : state) {
        ONX_Model model;
        benchmark::DoNotOptimize(model.Read(bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadSample);

} // namespace
