// A menu page opened as a flyout beside a button of a window, timed from CreateFlyout until the flyout is
// on the screen with its page painted (the page's colour shows inside the frame), then hidden again. The
// first opening (which loads the engine's caches and the border image) is timed apart; then 50 openings,
// 300 ms apart as a person's quickest, of which the median counts. One run under a private X server. Last
// line: "flyout shown ms: X (limit 100)" (goal: X under 50). With BENCH_DETAIL set, each opening prints when
// its page was ready and when it was painted.
#include "UiTestHarness.h"

#include "platform/gtk/GtkWindows.h"
#include "ui/FlyoutWindow.h"
#include "ui/ProtocolHandler.h"
#include "ui/ScreenCapture.h"
#include "ui/UIWindow.h"

#include <cstdlib>

#include <benchmark/benchmark.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kOpenings = 50;
// Openings start this far apart (milliseconds), as a person opens a menu again at the quickest.
constexpr int kOpeningGapMs = 300;
constexpr std::uint32_t kPageColour = 0xDCE6F4;

const char* const kMenuPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Menu</title>
<style>html,body{margin:0;background:#dce6f4;font:13px sans-serif}div{padding:3px 18px;white-space:nowrap}</style>
</head><body><div>Line</div><div>Polyline</div><div>Curve through points</div><div>Arc</div>
<div>Circle</div><div>Ellipse</div><div>Rectangle</div><div>Polygon</div><div>Text</div><div>Helix</div>
</body></html>)";

std::unique_ptr<platform::Window> g_owner;
double g_firstMs = 0, g_medianMs = 0;

bool OpenOwner() {
    if (!uitest::StartTestDisplay() || !platform::gtk::InitGtk())
        return false;
    platform::html::HtmlHost* html = platform::html::GetHtmlHost();
    if (!html)
        return false;
    RegisterProtocolHandler();
    // The menu page from memory; everything else as the program serves it.
    auto page = std::make_shared<const std::string>(kMenuPage);
    platform::html::SchemeHandler program = html->GetSchemeHandler();
    html->SetSchemeHandler([page, program](const std::string& uri) {
        if (uri == "vyn://ui/BenchMenu.htm") {
            platform::html::SchemeReply reply;
            reply.mime = "text/html";
            reply.ok = true;
            reply.data = page;
            return reply;
        }
        return program(uri);
    });
    g_owner = std::make_unique<platform::Window>();
    g_owner->Create();
    platform::SetWindowPos(g_owner->GetHwnd(), 100, 100, 600, 500, platform::SWP_NOZORDER);
    platform::gtk::AttachTopLevel(*g_owner);
    platform::ShowWindow(g_owner->GetHwnd(), platform::SW_SHOW);
    return uitest::WaitFor([] { return platform::IsWindowVisible(g_owner->GetHwnd()); }, 30000);
}

bool PagePainted(const ComPtr<FlyoutWindow>& flyout) {
    if (!flyout->GetHwnd() || !platform::IsWindowVisible(flyout->GetHwnd()) || flyout->IsParked() ||
        flyout->GetWindowBitmap().IsEmpty())
        return false;
    platform::Rect r;
    platform::GetWindowRect(flyout->GetHwnd(), r);
    const int x = r.left + flyout->insetLeft + 4, y = r.top + flyout->insetTop + 4;
    DibBitmap pixel;
    return CaptureScreenRect({x, y, x + 1, y + 1}, pixel) && (pixel.GetPixel(0, 0) & 0xFFFFFF) == kPageColour;
}

// One opening: milliseconds until painted, or a negative value when it never was.
double OpenOnce() {
    platform::Rect owner;
    GetWindowScreenRect(g_owner->GetHwnd(), owner);
    const platform::Rect button{owner.left + 40, owner.top + 40, owner.left + 120, owner.top + 64};
    const auto start = std::chrono::steady_clock::now();
    ComPtr<FlyoutWindow> flyout = CreateFlyout(g_owner->GetHwnd(), u"BenchMenu.htm", button, 1, nullptr);
    if (!flyout)
        return -1;
    bool painted = false;
    const auto limit = start + std::chrono::seconds(20);
    double readyAt = -1, shownAt = -1;
    auto now = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    while (!(painted = PagePainted(flyout)) && std::chrono::steady_clock::now() < limit) {
        g_main_context_iteration(nullptr, FALSE);
        if (readyAt < 0 && flyout->GetPageHost() && flyout->GetPageHost()->IsReady())
            readyAt = now();
        if (shownAt < 0 && platform::IsWindowVisible(flyout->GetHwnd()) && !flyout->IsParked())
            shownAt = now();
    }
    if (getenv("BENCH_DETAIL"))
        std::printf("ready %.1f shown %.1f painted %.1f\n", readyAt, shownAt, now());
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    HideAllFlyouts();
    uitest::WaitFor([] { return GetOpenFlyouts().empty(); }, 20000);
    // The next opening comes as soon as a person's would: a while after this one (the loop runs meanwhile).
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        start + std::chrono::milliseconds(kOpeningGapMs) - std::chrono::steady_clock::now());
    if (left.count() > 0) {
        bool due = false;
        g_timeout_add(
            guint(left.count()),
            [](gpointer flag) { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &due);
        while (!due)
            g_main_context_iteration(nullptr, TRUE);
    }
    return painted ? ms : -1;
}

void BM_FlyoutShown(benchmark::State& state) {
    for (auto _ : state) {
        g_firstMs = OpenOnce();
        std::vector<double> times;
        for (int i = 0; i < kOpenings; ++i) {
            const double ms = OpenOnce();
            if (ms < 0) {
                state.SkipWithError("a flyout was never shown with its page");
                return;
            }
            times.push_back(ms);
        }
        std::sort(times.begin(), times.end());
        g_medianMs = times[times.size() / 2];
        std::printf("first opening %.1f ms; openings %.1f..%.1f ms\n", g_firstMs, times.front(),
                    times.back());
    }
    state.counters["first_ms"] = g_firstMs;
    state.counters["median_ms"] = g_medianMs;
}
BENCHMARK(BM_FlyoutShown)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!OpenOwner()) {
        std::fprintf(stderr, "no window: Xvfb, GTK or the web engine did not start\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("flyout shown ms: %.1f (limit 100)\n", g_medianMs);
    std::fflush(stdout);
    uitest::StopTestDisplay();
    std::_Exit(0); // without tearing down the engine's singletons behind an X server that is gone
}
