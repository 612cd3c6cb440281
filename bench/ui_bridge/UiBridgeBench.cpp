// The page bridge against the engine's own synchronous path, in one run under a private X server:
// 20 000 page -> host calls through the extension, the same call as a synchronous XMLHttpRequest to a
// vyn:// URL answered by the scheme handler, and 5 000 host -> page DOM reads. Last line:
// "page to host us: X, ratio vs sync XHR: Y" (goal: X under 100, Y under 0.3).
#include "TestHost.h"
#include "UiTestHarness.h"

#include "platform/gtk/GtkWindows.h"
#include "ui/HtmlDialogHost.h"
#include "ui/ProtocolHandler.h"
#include "ui/ScriptWindow.h"
#include "ui/UIWindow.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

// Sent to the page as text inside the script, so the page runs both loops itself; the DOM reads
// are looped on the host side.
constexpr int kPageCalls = 20000;
constexpr int kXhrCalls = 2000;
constexpr int kDomReads = 5000;

// Created once by OpenPage and never deleted, so the callbacks can reach it through the global for
// as long as the process runs.
struct Page {
    platform::Window top;
    std::shared_ptr<UIWindow> panel;
    ComPtr<TestHost> host;
    long noops = 0;
};
Page* g_page = nullptr;
// Microsecond figures, zero until a benchmark fills them in; main prints them after the run.
double g_pageToHostUs = 0, g_syncXhrUs = 0, g_hostToPageUs = 0;

// Display first, then GTK, which needs one to connect to, then the engine. False as soon as a step
// fails or the page is not ready within 30 seconds.
bool OpenPage() {
    if (!uitest::StartTestDisplay() || !platform::gtk::InitGtk())
        return false;
    platform::html::HtmlHost* html = platform::html::GetHtmlHost();
    if (!html)
        return false;
    html->SetSchemeHandler([](const std::string& uri) {
        platform::html::SchemeReply reply;
        if (uri.rfind("vyn://bench/", 0) == 0) { // the call as the engine's own synchronous request
            // Built on the first request and shared by later replies, so making the body adds
            // nothing to the XHR time.
            static auto ok = std::make_shared<const std::string>("ok");
            reply.ok = true;
            reply.data = ok;
            reply.mime = "text/plain";
            return reply;
        }
        const platform::WString pages = platform::FromUtf8(VYN_BENCH_PAGES_DIR);
        return ServeUiUrl(uri, pages, pages);
    });
    g_page = new Page;
    g_page->host = MakeCom<TestHost>();
    g_page->host->Add(u"noop", DISPATCH_METHOD, [](std::vector<Variant>&, Variant*, WORD) {
        ++g_page->noops;
        return S_OK;
    });
    // Set before the panel is given its URL, so the page's script can find the object when it
    // loads.
    SetPageGlobal("vyn", ComPtr<IDispatch>(g_page->host.Get()));
    g_page->top.Create();
    platform::SetWindowPos(g_page->top.GetHwnd(), 0, 0, 400, 300, platform::SWP_NOZORDER);
    platform::gtk::AttachTopLevel(g_page->top);
    g_page->panel = RegisterUIWindow(g_page->top.GetHwnd(), nullptr, u"vyn://ui/bench.htm");
    if (!g_page->panel)
        return false;
    platform::SetWindowPos(g_page->panel->GetHwnd(), 0, 0, 400, 300, platform::SWP_SHOWWINDOW);
    platform::ShowWindow(g_page->top.GetHwnd(), platform::SW_SHOW);
    return uitest::WaitFor(
        [] { return g_page->panel->IsReady() && g_page->panel->GetView()->GetWindowObject(); }, 30000);
}

// The benchmark's own time spans both loops of the script, so the figures per call are reported as
// counters.
void BM_PageToHostCalls(benchmark::State& state) {
    for (auto _ : state) {
        Variant result;
        std::string error;
        const std::string script =
            "runCalls(" + std::to_string(kPageCalls) + ", " + std::to_string(kXhrCalls) + ")";
        if (FAILED(g_page->panel->GetView()->Evaluate(script, &result, &error)) || result.vt != VT_BSTR) {
            state.SkipWithError(("the page failed: " + error).c_str());
            return;
        }
        // The page answers with two numbers in one string: "20.5,80" gives 20.5 for the bridge and
        // 80 for the XHR.
        std::sscanf(platform::ToUtf8(result.StringView()).c_str(), "%lf,%lf", &g_pageToHostUs, &g_syncXhrUs);
    }
    state.counters["page_to_host_us"] = g_pageToHostUs;
    state.counters["sync_xhr_us"] = g_syncXhrUs;
}
BENCHMARK(BM_PageToHostCalls)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HostToPageDomReads(benchmark::State& state) {
    ComPtr<IDispatch> window = g_page->panel->GetView()->GetWindowObject();
    Variant document, table;
    GetPropertyByName(window.Get(), u"document", &document);
    Variant id = Variant::String(u"cells");
    // Looked up once outside the timed loop, so that only the property reads are measured.
    InvokeByName(document.pdispVal, u"getElementById", DISPATCH_METHOD, &id, 1, &table);
    if (table.vt != VT_DISPATCH) {
        state.SkipWithError("no table in the page");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        long cells = 0;
        for (int i = 0; i < kDomReads; ++i) {
            Variant count;
            GetPropertyByName(table.pdispVal, u"childElementCount", &count);
            // The sum, kept alive by DoNotOptimize, uses the result of each read.
            cells += count.lVal;
        }
        // Elapsed time over the number of reads: 100 ms for 5000 reads is 20 us each.
        g_hostToPageUs =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
            kDomReads;
        benchmark::DoNotOptimize(cells);
    }
    state.counters["host_to_page_us"] = g_hostToPageUs;
}
BENCHMARK(BM_HostToPageDomReads)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Must succeed before the benchmarks run, since they use g_page and its view without checking
    // them.
    if (!OpenPage()) {
        std::fprintf(stderr, "no page: Xvfb, GTK or the web engine did not start\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("host to page us: %.1f\n", g_hostToPageUs);
    // 24 us against 96 us prints 0.250; with no XHR time, as when that benchmark is filtered out
    // or failed, it prints 0 instead of dividing by zero.
    std::printf("page to host us: %.1f, ratio vs sync XHR: %.3f\n", g_pageToHostUs,
                g_syncXhrUs > 0 ? g_pageToHostUs / g_syncXhrUs : 0.0);
    // _Exit does not flush stdio, so output buffered for a pipe would be lost without this.
    std::fflush(stdout);
    uitest::StopTestDisplay();
    std::_Exit(0); // without tearing down the engine's singletons behind an X server that is gone
}
