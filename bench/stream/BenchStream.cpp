// Writing and reading an object stream of 10 000 curves and 1 000 B-reps with their attributes, in the
// chunks and window of large transfers (200 000 bytes). Rates count uncompressed bytes. The peer is
// OpenCASCADE's binary shape format: the same 1 000 boxes read by BinTools::Read against our stream of
// those boxes alone, timed in alternating pairs after the table; each side holds all the boxes it read
// and lets them go within the timing. The last line gives both rates and the
// median time ratio of reading the boxes. The writer deflates on worker threads, so its rate is taken
// from the wall clock; for scale, BM_DeflateOnly is plain zlib at level 9 in one stream on one thread,
// over the same uncompressed bytes:
// "write MB/s: X, read MB/s: Y, read ratio vs OCCT binary: Z".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <istream>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <zlib.h>

#include <BinTools.hxx>
#include <TopoDS_Shape.hxx>

#include "core/ObjectStreamReader.h"
#include "core/ObjectStreamWriter.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

namespace {

constexpr std::size_t kChunkSize = 200000;

struct Model {
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    std::vector<std::uint8_t> block;
    std::uint64_t uncompressed = 0;
    std::vector<std::uint8_t> content; // the block's uncompressed record sequence
    // The boxes alone: our block and each box's shape in OpenCASCADE's binary form.
    std::vector<std::uint8_t> boxBlock;
    std::vector<std::string> boxShapes;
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
        m.content.resize(m.uncompressed);
        ObjectStreamReader(kChunkSize, m.block.data(), m.block.size())
            .Read(m.content.data(), m.content.size());

        ObjectStreamWriter boxes(kChunkSize);
        for (const auto& object : m.objects) {
            auto* brep = dynamic_cast<BRep*>(object.Get());
            if (brep == nullptr)
                continue;
            boxes.WriteObject(brep, false, false, false, nullptr);
            std::ostringstream out(std::ios::binary);
            BinTools::Write(ToTopoDS(*brep->GetIwBrep()).m_sShape, out);
            m.boxShapes.push_back(out.str());
        }
        boxes.TakeVector(m.boxBlock);

        // The rates are those of a running program, whose allocator holds the memory of earlier reads: one
        // read before the timing takes the first touch of fresh pages out of the first timed run.
        ObjectStreamReader warm(kChunkSize, m.block.data(), m.block.size());
        std::vector<CComClassPtr<GeomObjectBase>> discarded;
        warm.ReadObjects(discarded, true, nullptr, nullptr);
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
BENCHMARK(BM_WriteStream)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_DeflateOnly(benchmark::State& state) {
    Model& model = TheModel();
    std::vector<std::uint8_t> out(compressBound(model.content.size()));
    for (auto _ : state) {
        uLongf size = out.size();
        if (compress2(out.data(), &size, model.content.data(), model.content.size(), 9) != Z_OK)
            state.SkipWithError("deflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(model.uncompressed));
}
BENCHMARK(BM_DeflateOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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

// One read of the 1 000 boxes each way; false when boxes were lost.
bool ReadBoxesOurs(const Model& model) {
    ObjectStreamReader r(kChunkSize, model.boxBlock.data(), model.boxBlock.size());
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    r.ReadObjects(objects, true, nullptr, nullptr);
    return objects.size() == model.boxShapes.size();
}

// A stream over bytes in place, so that the peer's read is not charged with a copy of its input.
class InPlaceBuffer : public std::streambuf {
public:
    explicit InPlaceBuffer(const std::string& bytes) {
        char* begin = const_cast<char*>(bytes.data());
        setg(begin, begin, begin + bytes.size());
    }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        char* at = dir == std::ios_base::beg ? eback() : dir == std::ios_base::cur ? gptr() : egptr();
        at += offset;
        if (at < eback() || at > egptr())
            return pos_type(off_type(-1));
        setg(eback(), at, egptr());
        return pos_type(at - eback());
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override {
        return seekoff(off_type(position), std::ios_base::beg, mode);
    }
};

// Like ours, the peer's read hands back all the boxes at once, and they go when the read is done: both
// sides build and tear down 1 000 boxes held together, not one box after another in the cache.
bool ReadBoxesOcctBinary(const Model& model) {
    std::vector<TopoDS_Shape> shapes(model.boxShapes.size());
    std::size_t read = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        InPlaceBuffer buffer(model.boxShapes[i]);
        std::istream in(&buffer);
        BinTools::Read(shapes[i], in);
        read += shapes[i].IsNull() ? 0 : 1;
    }
    return read == model.boxShapes.size();
}

void BM_ReadBoxesOurs(benchmark::State& state) {
    Model& model = TheModel();
    for (auto _ : state)
        if (!ReadBoxesOurs(model))
            state.SkipWithError("boxes lost");
}
BENCHMARK(BM_ReadBoxesOurs)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ReadBoxesOcctBinary(benchmark::State& state) {
    Model& model = TheModel();
    for (auto _ : state)
        if (!ReadBoxesOcctBinary(model))
            state.SkipWithError("boxes lost");
}
BENCHMARK(BM_ReadBoxesOcctBinary)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The time ratio of reading the boxes, ours over OpenCASCADE's: the median over pairs of reads that take
// turns (which side goes first alternates), so that a load that comes and goes on the machine falls on
// both sides alike. 0 when boxes were lost.
double MedianPairedBoxReadRatio(int pairs) {
    const Model& model = TheModel();
    auto seconds = [&](bool (*read)(const Model&), bool& ok) {
        auto start = std::chrono::steady_clock::now();
        ok = read(model) && ok;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> ratios;
    bool ok = true;
    for (int i = 0; i < pairs; ++i) {
        double ours = 0, occt = 0;
        if (i % 2 == 0) {
            ours = seconds(&ReadBoxesOurs, ok);
            occt = seconds(&ReadBoxesOcctBinary, ok);
        } else {
            occt = seconds(&ReadBoxesOcctBinary, ok);
            ours = seconds(&ReadBoxesOurs, ok);
        }
        if (occt > 0)
            ratios.push_back(ours / occt);
    }
    if (!ok || ratios.empty())
        return 0;
    std::sort(ratios.begin(), ratios.end());
    const std::size_t n = ratios.size();
    return n % 2 ? ratios[n / 2] : 0.5 * (ratios[n / 2 - 1] + ratios[n / 2]);
}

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
    const double ratio = MedianPairedBoxReadRatio(21);
    std::printf("write MB/s: %.1f, read MB/s: %.1f, read ratio vs OCCT binary: %.3f\n",
                reporter.rates["BM_WriteStream"] / 1e6, reporter.rates["BM_ReadStream"] / 1e6, ratio);
    return 0;
}
