// Writing and reading an object stream of 10 000 curves and 1 000 B-reps with their attributes, in the
// chunks and window of large transfers (200 000 bytes). Rates count uncompressed bytes. The last line
// gives both rates: "write MB/s: X, read MB/s: Y".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/ObjectStreamReader.h"
#include "core/ObjectStreamWriter.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"

namespace {

constexpr std::size_t kChunkSize = 200000;

struct Model {
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    std::vector<std::uint8_t> block;
    std::uint64_t uncompressed = 0;
};

Model& TheModel() {
    static Model model = [] {
        Model m;
        for (int i = 0; i < 10000; ++i) {
            Point3d points[8];
            for (int k = 0; k < 8; ++k)
                points[k] = Point3d(i * 0.01 + k, (k % 3) * 0.5, i % 7);
            m.objects.emplace_back(CreatePolylineObject(points, 8));
            m.objects.back()->SetName(u"Curve");
        }
        for (int i = 0; i < 1000; ++i) {
            ParamPlane frame;
            frame.origin = Point3d(i % 10 * 3.0, i / 10 * 3.0, 0);
            m.objects.emplace_back(CreateBoxObject(frame, 1 + i % 3, 2, 1.5));
        }
        ObjectStreamWriter w(kChunkSize);
        for (const auto& object : m.objects)
            w.WriteObject(object.Get(), false, false, false, nullptr);
        m.uncompressed = w.GetUncompressedSize();
        w.TakeVector(m.block);
        return m;
    }();
    return model;
}

void BM_WriteStream(benchmark::State& state) {
    Model& model = TheModel();
    for (auto _ : state) {
        ObjectStreamWriter w(kChunkSize);
        for (const auto& object : model.objects)
            w.WriteObject(object.Get(), false, false, false, nullptr);
        std::vector<std::uint8_t> block;
        w.TakeVector(block);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(model.uncompressed));
}
BENCHMARK(BM_WriteStream)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Display meshes are not rebuilt: the rate is the stream's, not the mesher's.
void BM_ReadStream(benchmark::State& state) {
    Model& model = TheModel();
    for (auto _ : state) {
        ObjectStreamReader r(kChunkSize, model.block.data(), model.block.size());
        std::vector<CComClassPtr<GeomObjectBase>> objects;
        r.ReadObjects(objects, true, nullptr, nullptr);
        if (objects.size() != model.objects.size())
            state.SkipWithError("objects lost");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(model.uncompressed));
}
BENCHMARK(BM_ReadStream)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the bytes-per-second of every run for the closing line.
class RateReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                rates[run.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const Model& model = TheModel();
    std::printf("%zu objects, %.1f MB uncompressed, %.1f MB compressed\n", model.objects.size(),
                model.uncompressed / 1e6, model.block.size() / 1e6);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("write MB/s: %.1f, read MB/s: %.1f\n", reporter.rates["BM_WriteStream"] / 1e6,
                reporter.rates["BM_ReadStream"] / 1e6);
    return 0;
}
