// By-name host calls from script: `s = vyn.add(s, 1)` a million times through the script host.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "factory/ScriptHost.h"
#include "factory/VynIDispatchImpl.h"

namespace {

// Measures what one by-name call from script into a native object costs. A ScriptHost is given the
// root object, runs a loop over its add method, and the wall time of the run is divided by the
// number of calls. The fastest figure is kept in a global, which main prints after the library's
// own report.
struct IBenchRoot : IDispatch {
    static constexpr IID kIid = MakeGuid("{0f7d2a91-3c44-4e1b-8d6a-5b2e9c1f7a03}");
    using InterfaceBase = IDispatch;
    static TypeLib& TypeLibrary() {
        static TypeLib lib(TypeLibAttributes{u"BenchLib", GUID_NULL, 1, 0, 0x409, u"bench"},
                           {{u"IBenchRoot", kIid, nullptr, true}}, {});
        return lib;
    }
    virtual HRESULT add(double a, double b, double* sum) = 0;
};

VYN_DESCRIBE_INTERFACE(IBenchRoot) {
    b.Method<&IBenchRoot::add>(u"add");
}

class BenchRoot final : public VynIDispatchImpl<IBenchRoot> {
public:
    HRESULT add(double a, double b, double* sum) override {
        *sum = a + b;
        return S_OK;
    }
};

// Has to equal the literal loop bound inside kLoop, since the time per call and the item count are
// both derived from it.
constexpr int kCalls = 1000000;
const char16_t kLoop[] = u"var s = 0; for (var i = 0; i < 1000000; i++) { s = vyn.add(s, 1); } s;";

// Zero stands for no measurement yet, so the first successful run is taken as it is.
double g_bestMicroseconds = 0;

void BM_HostCallsByName(benchmark::State& state) {
    // Declared before host, so the host is destroyed first.
    ComPtr<BenchRoot> root = MakeCom<BenchRoot>();
    ScriptHost host;
    host.SetObjectModel(root.Get(), nullptr);
    for (auto _ : state) {
        Variant result;
        auto start = std::chrono::steady_clock::now();
        HRESULT hr = host.ExecScript(kLoop, &result, false);
        double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        if (FAILED(hr)) {
            state.SkipWithError("script failed");
            return;
        }
        // The script's own loop is charged too: a run of 250000 us gives 0.25 us per call.
        double perCall = us / kCalls;
        if (g_bestMicroseconds == 0 || perCall < g_bestMicroseconds)
            g_bestMicroseconds = perCall;
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_HostCallsByName)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("host call us: %.3f\n", g_bestMicroseconds);
    return 0;
}
