// Logging lines through VYN_LOG: 100 000 lines from four threads at once, as the program's threads log.
// The time of a line is the run's wall time over the lines written. The last line gives it:
// "log line us: X".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/Log.h"

namespace {

constexpr int kThreads = 4;
constexpr int kLines = 100000;

double g_lineMicroseconds = 0;

void BM_LogLinesFromFourThreads(benchmark::State& state) {
    double totalSeconds = 0;
    std::int64_t totalLines = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < kLines / kThreads; ++i)
                    VYN_LOG("bench writer " << t << " line " << i << " of the run");
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        totalSeconds += elapsed.count();
        totalLines += kLines;
    }
    g_lineMicroseconds = totalSeconds * 1e6 / double(totalLines);
    state.counters["line_us"] = g_lineMicroseconds;
}
BENCHMARK(BM_LogLinesFromFourThreads)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One thread alone: the cost of a line without contention.
void BM_LogLineOneThread(benchmark::State& state) {
    int i = 0;
    for (auto _ : state)
        VYN_LOG("bench single line " << ++i << " of the run");
}
BENCHMARK(BM_LogLineOneThread);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("log line us: %.3f\n", g_lineMicroseconds);
    return 0;
}
