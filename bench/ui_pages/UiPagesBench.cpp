// A command page of 60 of the program's controls (see CommandPage), pushed into the side pane's command
// panel until its "Initialize" ran, with the services the program gives controls; against the same HTML
// loaded as a plain page the way the push loads its page, by navigating a new frame of the same pane: to
// a blob URL of the text, which the behaviour runtime is not injected into (it goes only into vyn://
// frames), until the frame's load. One run under a private X server; each figure is the mean of the middle
// half of its loads: the engine's clock counts whole milliseconds, and loads that start anywhere within one
// average to a figure below that grain, while the quarters left out at each end drop loads that a garbage
// collection or the machine held up.
// Last line: "command page ready ms: X, ratio vs plain page: Y" (goal: X under 150, Y under 1.5).
#include "TestHost.h"
#include "UiTestHarness.h"

#include "objectmodel/GridObject.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/BehaviorHost.h"
#include "ui/HtmlDialogHost.h"
#include "ui/KeyboardRouter.h"
#include "ui/UIWindow.h"
#include "ui/controls/ButtonHost.h"
#include "ui/controls/PageControlServices.h"
#include "ui/controls/TextBehaviors.h"
#include "ui/controls/TextInputHost.h"

#include <benchmark/benchmark.h>

#include <glib.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

constexpr int kControls = 60;
constexpr int kLoads = 32;

// The controls of the page, in turn: the program's own numeric and text inputs, sliders and state buttons,
// each bound to a property of the grid object; the text inputs keep their values as command options.
std::string CommandPage() {
    std::string html = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Controls</title>
<style>body{font:13px sans-serif;margin:6px}input{display:block;margin:1px 0;width:120px}
.number{--behavior:NumericTextInput}.text{--behavior:TextInput}
.slider{--behavior:Slider;width:100px;height:10px;margin:2px 0}
.state{--behavior:StateButton;display:inline-block;width:80px;height:20px}</style>
<script>function Initialize() { if (parent.benchReady) parent.benchReady(); }</script></head><body>
)";
    for (int i = 0; i < kControls; ++i) {
        const std::string n = std::to_string(i), id = " id=\"c" + n + "\"";
        switch (i % 4) {
        case 0:
            html += "<div>Number " + n + " <input" + id +
                    " class=\"number\" default=\"1\" binding0=\"value &lt; grid.size\"></div>\n";
            break;
        case 1:
            html += "<div>Text " + n + " <input" + id +
                    " class=\"text\" default=\"a\" binding0=\"value &lt; grid.lineStyle\"></div>\n";
            break;
        case 2:
            html += "<div>Slider " + n + " <div" + id +
                    " class=\"slider\" min=\"0\" max=\"10\" binding0=\"Value &lt; grid.size\"></div></div>\n";
            break;
        default:
            html += "<div><span" + id + " class=\"state\" binding0=\"Value &lt; grid.display\">State " + n +
                    "</span></div>\n";
            break;
        }
    }
    return html + "</body></html>\n";
}

const char* const kSidePane = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Side pane</title>
<style>body{font:13px sans-serif;margin:0}vyn\:CommandUIContainer{display:none}</style>
<script>
function middleMean(a) {
  a.sort((x, y) => x - y);
  const middle = a.slice(a.length >> 2, a.length - (a.length >> 2));
  return middle.reduce((sum, x) => sum + x, 0) / middle.length;
}
async function pushOnce(url) {
  const start = performance.now();
  const ready = new Promise((resolve) => { window.benchReady = () => resolve(performance.now()); });
  await cmdPanel.push(url);
  const end = await ready;
  cmdPanel.pop();
  return end - start;
}
async function plainOnce(html) {
  const frame = document.createElement('iframe');
  frame.style.cssText = 'border:0;width:100%;display:block';
  const page = URL.createObjectURL(new Blob([html], { type: 'text/html' }));
  const start = performance.now();
  const loaded = new Promise((resolve) => frame.addEventListener('load', () => resolve(performance.now()), { once: true }));
  frame.src = page;
  document.body.appendChild(frame);
  const end = await loaded;
  const doc = frame.contentDocument;
  if (!doc || doc.URL !== page || !doc.getElementById('c0') || frame.contentWindow.VynBehaviors)
    throw new Error('the plain page did not load as a plain page');
  frame.remove();
  URL.revokeObjectURL(page);
  return end - start;
}
async function run(count, url) {
  const html = await (await fetch(url)).text();
  const pushes = [], plains = [];
  try {
    for (let i = 0; i < count; ++i) {
      pushes.push(await pushOnce(url));
      plains.push(await plainOnce(html));
    }
  } catch (e) {
    bench.done('0,0', String(e));
    return;
  }
  window.benchDetail = 'pushes ' + pushes.map(Math.round) + ' plains ' + plains.map(Math.round);
  bench.done(middleMean(pushes) + ',' + middleMean(plains), window.benchDetail);
}
</script></head><body><vyn:CommandUIContainer id="cmdPanel"></vyn:CommandUIContainer></body></html>
)";

std::unique_ptr<platform::Window> g_top;
std::shared_ptr<UIWindow> g_panel;
double g_pushMs = 0, g_plainMs = 0;

bool OpenSidePane() {
    if (!uitest::StartTestDisplay() || !platform::gtk::InitGtk())
        return false;
    platform::html::HtmlHost* html = platform::html::GetHtmlHost();
    if (!html)
        return false;
    auto command = std::make_shared<const std::string>(CommandPage());
    auto side = std::make_shared<const std::string>(kSidePane);
    html->SetSchemeHandler([command, side](const std::string& uri) {
        platform::html::SchemeReply reply;
        reply.mime = "text/html";
        reply.ok = uri == "vyn://commands/controls.htm" || uri == "vyn://ui/SidePane.htm";
        reply.data = uri == "vyn://ui/SidePane.htm" ? side : command;
        return reply;
    });
    if (!InstallBehaviorRuntime(platform::FromUtf8(VYN_BEHAVIORS_DIR)))
        return false;
    // The services the controls ask of the program, as the program installs them.
    InstallKeyboardRouting();
    InstallTextInputs();
    InstallButtonHost();
    InstallTextBehaviors();
    InstallPageControlServices();
    static core::SettingsFile settings(
        platform::FromUtf8((std::filesystem::temp_directory_path() / "vyn-bench-pages.ini").string()));
    static ComPtr<GridObject> grid = MakeCom<GridObject>(settings);
    SetPageGlobal("grid", ComPtr<IDispatch>(static_cast<IDispatch*>(grid.Get())));
    g_top = std::make_unique<platform::Window>();
    g_top->Create();
    platform::SetWindowPos(g_top->GetHwnd(), 0, 0, 320, 700, platform::SWP_NOZORDER);
    platform::gtk::AttachTopLevel(*g_top);
    g_panel = RegisterUIWindow(g_top->GetHwnd(), nullptr, u"vyn://ui/SidePane.htm");
    if (!g_panel)
        return false;
    platform::SetWindowPos(g_panel->GetHwnd(), 0, 0, 320, 700, platform::SWP_SHOWWINDOW);
    platform::ShowWindow(g_top->GetHwnd(), platform::SW_SHOW);
    return uitest::WaitFor([] { return g_panel->IsReady() && g_panel->GetView()->GetWindowObject(); }, 30000);
}

void BM_CommandPageReady(benchmark::State& state) {
    for (auto _ : state) {
        std::string result, detail;
        bool finished = false, timedOut = false;
        ComPtr<TestHost> bench = MakeCom<TestHost>();
        bench->Add(u"done", DISPATCH_METHOD, [&](std::vector<Variant>& args, Variant*, WORD) {
            result = platform::ToUtf8(args.at(0).StringView());
            detail = args.size() > 1 ? platform::ToUtf8(args[1].StringView()) : "";
            finished = true;
            return S_OK;
        });
        Variant arg = Variant::Dispatch(bench.Get());
        ComPtr<IDispatch> window = g_panel->GetView()->GetWindowObject();
        PutPropertyByName(window.Get(), u"bench", arg);
        std::string error;
        if (FAILED(g_panel->GetView()->Evaluate(
                "run(" + std::to_string(kLoads) + ", 'vyn://commands/controls.htm'), 1", nullptr, &error))) {
            state.SkipWithError(("the page failed: " + error).c_str());
            return;
        }
        // A blocking wait, as the program's own loop waits: each call of the page is served at once.
        const guint timeout = g_timeout_add(
            60000, [](gpointer flag) { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; },
            &timedOut);
        while (!finished && !timedOut)
            g_main_context_iteration(nullptr, TRUE);
        if (!timedOut)
            g_source_remove(timeout);
        if (!finished) {
            state.SkipWithError("the command page never became ready");
            return;
        }
        std::sscanf(result.c_str(), "%lf,%lf", &g_pushMs, &g_plainMs);
        std::printf("%s\n", detail.c_str());
        if (g_pushMs <= 0 || g_plainMs <= 0) {
            state.SkipWithError(("no figures: " + detail).c_str());
            return;
        }
    }
    state.counters["command_page_ms"] = g_pushMs;
    state.counters["plain_page_ms"] = g_plainMs;
}
BENCHMARK(BM_CommandPageReady)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!OpenSidePane()) {
        std::fprintf(stderr, "no page: Xvfb, GTK or the web engine did not start\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("command page ready ms: %.1f, ratio vs plain page: %.2f\n", g_pushMs,
                g_plainMs > 0 ? g_pushMs / g_plainMs : 0.0);
    std::fflush(stdout);
    uitest::StopTestDisplay();
    std::_Exit(0); // without tearing down the engine's singletons behind an X server that is gone
}
