// Pieces the benchmarks share: the process's CPU clock, the median of a run's samples, the tally of
// ratios against the peer, paired runs of ours and the peer's, and the holed plate the solid benchmarks
// cut.
#pragma once

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Ax2.hxx>

namespace bench {

inline double CpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// The middle sample (the upper one of an even count); 0 for none.
inline double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Ratios (ours over the peer's) by case, and how many results were valid of how many made.
struct Tally {
    std::map<std::string, std::vector<double>> ratios;
    int valid = 0, results = 0;
};
inline Tally& Totals() {
    static Tally tally;
    return tally;
}

// Both sides each iteration on their own clocks, the first side alternating; ours tells whether its result
// was valid. The ratio ours / raw of every iteration goes into the tally under the name.
inline void Paired(benchmark::State& state, const std::string& name, const std::function<bool()>& raw,
                   const std::function<bool()>& ours) {
    raw();
    ours();
    std::vector<double>& ratios = Totals().ratios[name];
    bool rawFirst = true;
    for (auto _ : state) {
        double rawSeconds = 0, ourSeconds = 0;
        bool valid = false;
        auto time = [](const std::function<bool()>& run, double& seconds) {
            const double t0 = CpuSeconds();
            const bool ok = run();
            seconds = CpuSeconds() - t0;
            return ok;
        };
        if (rawFirst) {
            time(raw, rawSeconds);
            valid = time(ours, ourSeconds);
        } else {
            valid = time(ours, ourSeconds);
            time(raw, rawSeconds);
        }
        rawFirst = !rawFirst;
        ++Totals().results;
        Totals().valid += valid;
        if (rawSeconds > 0)
            ratios.push_back(ourSeconds / rawSeconds);
    }
    state.counters["ours/raw"] = Median(ratios);
}

// A 100 x 100 x 10 plate with k x k through holes: 6 + k * k faces (a plain box for k = 0).
inline TopoDS_Shape HoledPlate(int k) {
    TopoDS_Shape plate = BRepPrimAPI_MakeBox(100, 100, 10).Shape();
    if (k == 0)
        return plate;
    BRep_Builder builder;
    TopoDS_Compound holes;
    builder.MakeCompound(holes);
    const double step = 100.0 / k;
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            builder.Add(holes,
                        BRepPrimAPI_MakeCylinder(
                            gp_Ax2(gp_Pnt((i + 0.5) * step, (j + 0.5) * step, -1), gp::DZ()), step * 0.3, 12)
                            .Shape());
    return BRepAlgoAPI_Cut(plate, holes).Shape();
}

} // namespace bench
