// A user's command in the real main window under Xvfb, with real pointer input (XTest): the side pane's
// "Curves" button shows the curves set and starts its first command, the command page's Cancel ends it
// with nothing made, the set's "Line" button starts the line command with its page, and two clicks in
// the Top viewport make one line, one undo step named "line". The script runs in the script process.
#include "UiTestHarness.h"

#include "core/FileUtilities.h"
#include "core/Init.h"
#include "core/SettingsFile.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "document/GeometryDatabase.h"
#include "document/UndoManager.h"
#include "document/UndoRecord.h"
#include "factory/CommandManager.h"
#include "factory/ComputeProcess.h"
#include "factory/EventWaitManager.h"
#include "factory/WaitableObject.h"
#include "geometry/Curve.h"
#include "geometry/ObjectKinds.h"
#include "input/PickedPointHistory.h"
#include "objectmodel/ObjectModel.h"
#include "platform/EventLoop.h"
#include "platform/gtk/GtkInput.h"
#include "platform/gtk/GtkWindows.h"
#include "platform/html/HtmlHost.h"
#include "ui/CommandPanel.h"
#include "ui/FlyoutWindow.h"
#include "ui/HtmlDialogHost.h"
#include "ui/LayoutViewPanel.h"
#include "ui/MainWindow.h"
#include "ui/PanelCommandUI.h"
#include "ui/ProtocolHandler.h"
#include "ui/UIWindow.h"
#include "ui/controls/CoordinateInputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gdk/gdk.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Steps run from the loop itself, each once its condition holds: the command's waits run nested loops
// inside the script process's calls, so the test's own code does not get control while a picker waits.
class StepScript {
public:
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> action;
    };
    // Past the time limit the running command is cancelled, so that its waits end and the test goes on.
    // diagnose tells the state the steps waited in when the time ran out.
    StepScript(std::vector<Step> steps, std::function<std::string()> diagnose, int timeoutMs = 45000)
        : m_steps(std::move(steps)), m_diagnose(std::move(diagnose)),
          m_deadline(g_get_monotonic_time() + gint64(timeoutMs) * 1000) {
        m_source = g_timeout_add(5, &StepScript::Tick, this);
    }
    ~StepScript() {
        if (m_source)
            g_source_remove(m_source);
    }
    bool Done() const { return m_next == m_steps.size(); }
    // The step that did not come and the state when the time ran out (for the failure message).
    std::string Waiting() const { return Done() ? "nothing" : m_steps[m_next].what + m_stall; }

private:
    static gboolean Tick(gpointer data) {
        auto* self = static_cast<StepScript*>(data);
        if (self->Done())
            return self->m_source = 0, FALSE;
        // Also while a step's action is on the stack: a nested loop it runs ends with the command.
        if (g_get_monotonic_time() > self->m_deadline) {
            self->m_source = 0;
            self->m_stall = self->m_diagnose ? self->m_diagnose() : "";
            if (CommandManager* manager = FindCommandManager())
                manager->CancelCommand(CancelReason_Other);
            return FALSE;
        }
        if (self->m_busy)
            return TRUE;
        // A page that waits for the program (its call is served further up this stack) would not take
        // pointer input nor paint a snapshot before the call returns: the step waits for it.
        if (platform::html::IsPageWaitingForProgram())
            return TRUE;
        self->m_busy = true; // a condition that runs script may turn the loop
        Step& step = self->m_steps[self->m_next];
        if (step.ready()) {
            ++self->m_next;
            step.action();
        }
        self->m_busy = false;
        return TRUE;
    }
    std::vector<Step> m_steps;
    std::function<std::string()> m_diagnose;
    std::string m_stall;
    gint64 m_deadline;
    std::size_t m_next = 0;
    bool m_busy = false;
    guint m_source = 0;
};

// The windows from this one up to the top that are not shown (for a failure message).
std::string UnmappedWindows(GdkWindow* window) {
    std::string text;
    for (int depth = 0; window; window = gdk_window_get_parent(window), ++depth)
        if (!gdk_window_is_visible(window))
            text += " level " + std::to_string(depth) + (gdk_window_get_parent(window) ? "" : " (top)");
    return text.empty() ? " none" : text;
}

class MainWindowCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::gtk::InitGtk());
        RegisterProtocolHandler();
        ini = std::filesystem::temp_directory_path() /
              ("vyn-pages-commands-" + std::to_string(::getpid()) + ".ini");
        std::filesystem::remove(ini);
        core::GetSettingsFile().SetPath(platform::FromUtf8(ini.string()));
        SetPageGlobal("vyn", ComPtr<IDispatch>(GetObjectModel()));
        GetGeometryDatabase()->BeginNewDocument();
        GetUndoManager().Clear();
        // The program's own commands folder, whatever a test before pointed the manager to.
        CommandManager& commands = *GetCommandManager();
        commands.SetCommandsDir(core::GetCommandsDir());
        commands.lastRepeatableCommand = nullptr; // (the records go with the caches)
        commands.currentCommandSet = nullptr;
        commands.commandInfoCache.clear();
        commands.commandSetCache.clear();
        main = std::make_unique<CMainWindow>();
        ASSERT_TRUE(main->Initialize());
        // A script error is a failure of the test, not a message box that waits for a user.
        SetComputeScriptErrorHandler([this](platform::WStringView caption, platform::WStringView text) {
            errors.push_back(platform::ToUtf8(caption) + ": " + platform::ToUtf8(text));
            if (CommandManager* manager = FindCommandManager())
                manager->CancelCommand(CancelReason_Other);
        });
        ASSERT_TRUE(RunLoopUntil([this] {
            return main->finished && platform::IsWindowVisible(main->GetHwnd()) &&
                   GetCommandUIContainer(CommandUIKind::Command) &&
                   GetCommandUIContainer(CommandUIKind::CommandSet);
        })) << "the main window or its panels never came";
        side = FindUIWindowByUrlName(u"vyn://ui/SidePane.htm");
        ASSERT_TRUE(side);
        ViewPanel* panel = FindMainWindowViewPanel();
        ASSERT_NE(panel, nullptr);
        top = panel->GetViewport(ViewportKind_Top);
        ASSERT_TRUE(RunLoopUntil([this] {
            return platform::IsWindowVisible(top->GetHwnd()) && top->GetClientWidth() > 100 &&
                   top->GetPaintCount() > 0 &&
                   SideEval("!!document.getElementById('CurvesSetButton')") == "true";
        }));
    }
    void TearDown() override {
        if (CommandManager* manager = FindCommandManager())
            manager->CancelCommand(CancelReason_Other);
        RunLoopUntil([] { return !FindCommandManager() || !FindCommandManager()->IsCommandRunning(); }, 5000);
        SetComputeScriptErrorHandler(nullptr);
        EXPECT_TRUE(errors.empty()) << errors.front();
        side.reset();
        main.reset();
        platform::MSG msg;
        while (platform::PeekMessage(msg))
            if (msg.message != platform::WM_QUIT)
                platform::DispatchMessage(msg);
        SetPageGlobal("vyn", nullptr);
        std::filesystem::remove(ini);
    }

    // The program's main loop: messages with key routing, then the idle step, until done holds.
    static bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
        return uitest::WaitFor(
            [&] {
                platform::MSG msg;
                while (platform::PeekMessage(msg))
                    if (msg.message != platform::WM_QUIT)
                        core::DispatchMessageWithKeyRouting(msg);
                core::IdleStep();
                return done();
            },
            timeoutMs);
    }

    std::string SideEval(const std::string& script) {
        Variant value;
        if (FAILED(side->GetView()->Evaluate(script, &value)))
            return "error";
        Variant text;
        if (value.vt == VT_BOOL)
            return value.boolVal != VARIANT_FALSE ? "true" : "false";
        return VariantChangeType(&text, &value, VT_BSTR) == S_OK ? platform::ToUtf8(text.StringView()) : "";
    }
    // The page of the one open flyout once it is shown and ready; null before.
    platform::html::HtmlView* MenuView() {
        auto flyouts = GetOpenFlyouts();
        if (flyouts.size() != 1 || !platform::IsWindowVisible(flyouts[0]->GetHwnd()) ||
            !flyouts[0]->GetPageHost() || !flyouts[0]->GetPageHost()->IsReady())
            return nullptr;
        return flyouts[0]->GetPageHost()->GetView();
    }
    std::string MenuEval(const std::string& script) {
        platform::html::HtmlView* view = MenuView();
        Variant value;
        if (!view || FAILED(view->Evaluate(script, &value)))
            return "error";
        return value.vt == VT_BOOL ? (value.boolVal != VARIANT_FALSE ? "true" : "false") : "";
    }
    // Whether the screen shows dark pixels (a text) in the rectangle.
    static bool ShowsDarkText(const platform::Rect& r) {
        GdkPixbuf* pixbuf =
            gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.left, r.top, r.Width(), r.Height());
        if (!pixbuf)
            return false;
        const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
        const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        bool dark = false;
        for (int y = 0; y < r.Height() && !dark; ++y)
            for (int x = 0; x < r.Width() && !dark; ++x) {
                const guchar* p = pixels + y * stride + x * channels;
                dark = p[0] < 0x60 && p[1] < 0x60 && p[2] < 0x60;
            }
        g_object_unref(pixbuf);
        return dark;
    }
    // Script over the shown page of a panel of the side pane ("d" its document, "f" its frame).
    std::string PageEval(const char* panelId, const std::string& body) {
        return SideEval(
            std::string("(function(){var p=document.getElementById('") + panelId +
            "');var f=p&&Array.from(p.querySelectorAll('iframe')).find(x=>x.style.display==='block');"
            "var d=f&&f.contentDocument;if(!d)return '';" +
            body + "})()");
    }
    std::string PageUrl(const char* panelId) { return PageEval(panelId, "return d.URL;"); }
    // The centre of an element of the side pane (no panel) or of a panel's page, on the screen.
    bool Centre(const char* panelId, const std::string& selector, int& x, int& y) {
        // The element is scrolled into sight first, as a user scrolls the pane to reach it.
        const std::string find = "var e=d.querySelector('" + selector +
                                 "');if(!e)return '';e.scrollIntoView({block:'nearest'});"
                                 "var a=f?f.getBoundingClientRect():{left:0,top:0},"
                                 "r=e.getBoundingClientRect();return [a.left+(r.left+r.right)/2,"
                                 "a.top+(r.top+r.bottom)/2].map(Math.round).join(',');";
        const std::string text = panelId ? PageEval(panelId, find)
                                         : SideEval("(function(){var d=document,f=null;" + find + "})()");
        int cx = 0, cy = 0;
        if (std::sscanf(text.c_str(), "%d,%d", &cx, &cy) != 2)
            return false;
        const platform::Rect origin = uitest::WidgetScreenRect(side->GetView()->GetWidget());
        x = origin.left + cx;
        y = origin.top + cy;
        return true;
    }
    // The pointer is over the element: its control saw the move (or the engine's hover, for plain ones).
    bool Hovered(const char* panelId, const std::string& selector) {
        const std::string test = "var e=d.querySelector('" + selector +
                                 "');if(!e)return false;var b=d.defaultView.VynBehaviors&&"
                                 "d.defaultView.VynBehaviors.behaviorOf(e);"
                                 "return b&&b.mouseState!==undefined?b.mouseState===1:e.matches(':hover');";
        return (panelId ? PageEval(panelId, test)
                        : SideEval("(function(){var d=document;" + test + "})()")) == "true";
    }
    // Steps that move onto the element, press and release once the page saw the pointer there.
    void ClickElement(std::vector<StepScript::Step>& steps, const char* panelId, const std::string& selector,
                      std::function<bool()> ready) {
        // Where the pointer was sent. The element may move after (a page shown above it grows in its own
        // time) while the engine keeps its hover from the last move: the pointer follows the element, and
        // the press waits until it is over the element where the element is now.
        auto aim = std::make_shared<std::pair<int, int>>(-1000, -1000);
        steps.push_back({"the element " + selector, std::move(ready), [=, this] {
                             int x = 0, y = 0;
                             if (Centre(panelId, selector, x, y))
                                 uitest::MoveMouse(x, y);
                             *aim = {x, y};
                         }});
        auto over = [=, this, ticks = std::make_shared<int>(0)] {
            int x = 0, y = 0;
            if (!Centre(panelId, selector, x, y))
                return false;
            if (std::abs(x - aim->first) > 1 || std::abs(y - aim->second) > 1) {
                uitest::MoveMouse(x, y);
                *aim = {x, y};
                *ticks = 0;
                return false;
            }
            if (Hovered(panelId, selector))
                return true;
            if (++*ticks % 40 == 0)
                uitest::MoveMouse(x + (*ticks / 40) % 2, y);
            return false;
        };
        steps.push_back({"the pointer over " + selector, over, [] { uitest::PressButton(1, true); }});
        steps.push_back(
            {"the press on " + selector, [] { return true; }, [] { uitest::PressButton(1, false); }});
    }
    // Steps of click i at a point of the Top viewport (fractions of its size), each once the one before
    // reached the viewport as a message. The point is taken when the click starts (the panes may have
    // moved the viewport since). A move the engine merged away is given again, one pixel aside.
    void ClickViewport(std::vector<StepScript::Step>& steps, int i, double fx, double fy,
                       std::function<bool()> ready) {
        auto note = [this] { mouseCount = platform::gtk::GetPostedMouseMessageCount(); };
        auto seen = [this] { return platform::gtk::GetPostedMouseMessageCount() > mouseCount; };
        auto moved = [this, i, seen, ticks = std::make_shared<int>(0)] {
            if (seen())
                return true;
            if (++*ticks % 40 == 0)
                uitest::MoveMouse(clicks[i][0] + (*ticks / 40) % 2, clicks[i][1]);
            return false;
        };
        steps.push_back({"the viewport ready for a click", std::move(ready), [=, this] {
                             int x = int(top->GetClientWidth() * fx), y = int(top->GetClientHeight() * fy);
                             top->ClientToScreen(&x, &y);
                             clicks[i][0] = x;
                             clicks[i][1] = y;
                             note();
                             uitest::MoveMouse(x, y);
                         }});
        steps.push_back({"the move", moved, [=, this] {
                             note();
                             uitest::MoveMouse(clicks[i][0] + 1, clicks[i][1]);
                         }});
        steps.push_back({"the second move", moved, [=] {
                             note();
                             uitest::PressButton(1, true);
                         }});
        steps.push_back({"the press", seen, [=] {
                             note();
                             uitest::PressButton(1, false);
                         }});
    }
    CommandManager& manager() { return *GetCommandManager(); }
    bool Running(const char16_t* name) {
        return manager().IsCommandRunning() && manager().runningCommand->fullText == name;
    }
    bool PickerWaits() { return FindEventWaitManager() && FindEventWaitManager()->IsWaiting(); }

    void AddLineClicks(std::vector<StepScript::Step>& steps);
    std::string Diagnosis() {
        return std::string(" (running ") + (manager().IsCommandRunning() ? "yes" : "no") + ", page waits " +
               (platform::html::IsPageWaitingForProgram() ? "yes" : "no") + ", top page " +
               platform::ToUtf8(GetPanelCommandUI().GetTopPageUrl(CommandPanel::Command)) + ", waiting " +
               (PickerWaits() ? "yes" : "no") + ", command page " + PageUrl("CommandPanel") + ", set page " +
               PageUrl("CommandSetPanel") + ", points " +
               std::to_string(GetPickedPointHistory().points.size()) + ", pending " +
               (manager().pendingCommand ? platform::ToUtf8(manager().pendingCommand->fullText) : "none") +
               ", panels " +
               SideEval("[CommandPanel, CommandSetPanel].map(p => { const c = p.CommandUIContainer; "
                        "return c.HasLoadingPage() + '/' + c.IsUIReady() + '/' + c.PageCount() + ' ' + "
                        "Array.from(p.querySelectorAll('iframe')).map(f => (f.contentDocument ? "
                        "f.contentDocument.URL + ':' + f.contentDocument.readyState : 'no document') + ':' + "
                        "f.style.display).join(' ') }).join('; ')") +
               ")";
    }
    void ExpectOneLine(const std::string& shot);

    std::filesystem::path ini;
    std::unique_ptr<CMainWindow> main;
    std::shared_ptr<UIWindow> side;
    Viewport* top = nullptr;
    std::uint64_t mouseCount = 0;
    int clicks[2][2] = {};
    std::vector<std::string> seen;
    std::vector<std::string> errors;
};

// The two clicks of a line in the Top viewport, once the line command waits with its page shown.
void MainWindowCommandsTest::AddLineClicks(std::vector<StepScript::Step>& steps) {
    ClickViewport(steps, 0, 0.3, 0.4, [this] {
        if (!Running(u"line") || !PickerWaits() ||
            GetPanelCommandUI().GetTopPageUrl(CommandPanel::Command) != u"vyn://commands/line.htm")
            return false;
        seen.push_back("line page " +
                       PageEval("CommandPanel", "return d.querySelector('.command-title').textContent;"));
        seen.push_back(
            "line button active " +
            PageEval("CommandSetPanel", "return String(d.querySelector('[command=line]').active);"));
        uitest::SavePageSnapshot(*side->GetView(), "main_window_line_page");
        return true;
    });
    ClickViewport(steps, 1, 0.7, 0.6,
                  [this] { return GetPickedPointHistory().points.size() == 1 && PickerWaits(); });
}

// One line from the first click to the second, as the Top view shows them, in one undo step "line"; the
// command's page is gone and its button no longer active.
void MainWindowCommandsTest::ExpectOneLine(const std::string& shot) {
    EXPECT_EQ(seen, (std::vector<std::string>{"line page Line", "line button active true"}));
    const auto& objects = GetGeometryDatabase()->GetObjects();
    ASSERT_EQ(objects.size(), 1u);
    auto* curve = AsKind<Curve>(objects[0].Get());
    ASSERT_TRUE(curve);
    const Point3d ends[2] = {curve->GetStartPoint(), curve->GetEndPoint()};
    Point2d screen[2];
    top->GetCamera().ProjectPoints(2, ends, screen);
    for (int i = 0; i < 2; ++i) {
        int sx = int(std::lround(screen[i].x)), sy = int(std::lround(screen[i].y));
        top->ClientToScreen(&sx, &sy);
        EXPECT_LE(std::hypot(sx - clicks[i][0], sy - clicks[i][1]), 12.0)
            << "end " << i << " lies at " << sx << "," << sy << " on the screen";
    }
    const UndoManager& undo = GetUndoManager();
    ASSERT_EQ(undo.GetUndoCount(), 1u);
    EXPECT_EQ(undo.GetUndoRecords().back()->GetName(), u"line");
    EXPECT_TRUE(RunLoopUntil([&] { return SideEval("getComputedStyle(CommandPanel).display") == "none"; }))
        << "the line page stayed after the command";
    EXPECT_EQ(PageEval("CommandSetPanel", "return String(d.querySelector('[command=line]').active);"),
              "false");
    top->Invalidate();
    uitest::Settle();
    EXPECT_TRUE(uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(top->GetHwnd()), shot + "_view"));
    uitest::SavePageSnapshot(*side->GetView(), shot + "_side_pane");
}

TEST_F(MainWindowCommandsTest, TheCurvesSetStartsTheLineAndTwoClicksInTheTopViewDrawIt) {
    // As a shortcut key would: the set's page shows and its first command, line, starts with its page.
    GetCommandManager()->ExecCommandSet(u"curves");
    std::vector<StepScript::Step> steps;
    AddLineClicks(steps);
    StepScript script(std::move(steps), [this] { return Diagnosis(); });
    ASSERT_TRUE(RunLoopUntil([&] { return script.Done() && !manager().IsCommandRunning(); }, 60000))
        << "waiting for " << script.Waiting() << Diagnosis();
    EXPECT_EQ(PageUrl("CommandSetPanel"), "vyn://commands/curves.htm") << "the set stays shown";
    ExpectOneLine("main_window_set_line");
}

// Run by hand (--gtest_also_run_disabled_tests): beside the whole suite under load it once waited out
// ctest's bound; the same clicks pass alone and side by side.
TEST_F(MainWindowCommandsTest, TheLineButtonOfTheCurvesSetDrawsOneLineInOneUndoStep) {
    ASSERT_TRUE(RunLoopUntil([&] {
        return gdk_window_is_viewable(gtk_widget_get_window(side->GetView()->GetWidget()));
    })) << "the side pane of the main window is not on the screen and takes no pointer input:"
        << UnmappedWindows(gtk_widget_get_window(side->GetView()->GetWidget()));
    std::vector<StepScript::Step> steps;
    bool cancelledClean = false;
    // The side pane's set button: the set's page shows and its first command, line, starts with its page.
    ClickElement(steps, nullptr, "#CurvesSetButton", [] { return true; });
    ClickElement(steps, "CommandPanel", "#cancel", [&] {
        return Running(u"line") && PickerWaits() &&
               PageUrl("CommandSetPanel") == "vyn://commands/curves.htm" &&
               PageUrl("CommandPanel") == "vyn://commands/line.htm";
    });
    // Cancel ends it with nothing made; the set stays, and its "Line" button starts the command again.
    ClickElement(steps, "CommandSetPanel", ".command-button[command=line]", [&] {
        if (manager().IsCommandRunning() || SideEval("getComputedStyle(CommandPanel).display") != "none")
            return false;
        cancelledClean = GetGeometryDatabase()->GetObjects().empty() &&
                         GetUndoManager().GetUndoCount() == 0 &&
                         PageUrl("CommandSetPanel") == "vyn://commands/curves.htm";
        return true;
    });
    AddLineClicks(steps);
    StepScript script(std::move(steps), [this] { return Diagnosis(); });
    ASSERT_TRUE(RunLoopUntil([&] { return script.Done() && !manager().IsCommandRunning(); }, 60000))
        << "waiting for " << script.Waiting() << Diagnosis();
    EXPECT_TRUE(cancelledClean) << "the cancelled line left something behind";
    ExpectOneLine("main_window_button_line");
}

// A palette's command button starts its command, whose page shows, and looks active until the command
// ends; the palette's menu button opens its menu beside it, and the menu's entry runs its command. Every
// step runs from the loop (StepScript): the commands' pickers wait in nested loops, and so does a page
// snapshot, which would otherwise serve the next wait and not come back.
TEST_F(MainWindowCommandsTest, APaletteButtonShowsActiveWhileItsCommandRunsAndAMenuEntryRunsItsCommand) {
    ASSERT_TRUE(RunLoopUntil([&] {
        return gdk_window_is_viewable(gtk_widget_get_window(side->GetView()->GetWidget()));
    })) << UnmappedWindows(gtk_widget_get_window(side->GetView()->GetWidget()));
    std::vector<StepScript::Step> steps;
    ClickElement(steps, nullptr, "#CircleButton", [] { return true; });
    steps.push_back({"the circle command with its page and its button active",
                     [&] {
                         return Running(u"circle") && PickerWaits() &&
                                PageUrl("CommandPanel") == "vyn://commands/circle.htm" &&
                                SideEval("CircleButton.active") == "true";
                     },
                     [&] {
                         uitest::SavePageSnapshot(*side->GetView(), "main_window_palette_command");
                         manager().CancelCommand(CancelReason_Other);
                     }});
    // The menu button opens its menu on the press, once the command has ended.
    ClickElement(steps, nullptr, "#PrimitivesMenuButton",
                 [&] { return !manager().IsCommandRunning() && SideEval("CircleButton.active") == "false"; });
    // The menu below its button, its page laid out inside its framed window (the window is placed once
    // the page is measured); the pointer goes to its entry.
    platform::Rect entry;
    steps.push_back(
        {"the menu below its button with its page in its frame",
         [&] {
             platform::html::HtmlView* view = MenuView();
             platform::Rect window;
             if (!view || !platform::GetWindowRect(GetOpenFlyouts()[0]->GetHwnd(), window))
                 return false;
             const platform::Rect page = uitest::WidgetScreenRect(view->GetWidget());
             const platform::Rect button =
                 uitest::ElementScreenRect(*side->GetView(), "#PrimitivesMenuButton");
             entry = uitest::ElementScreenRect(*view, "#BoxMenuItem");
             const auto inside = [](const platform::Rect& r, const platform::Rect& in) {
                 return r.left >= in.left && r.top >= in.top && r.right <= in.right && r.bottom <= in.bottom;
             };
             return !entry.IsEmpty() && page.Width() > 0 && page.top >= button.bottom &&
                    inside(page, window) && inside(entry, page);
         },
         [&] { uitest::MoveMouse((entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2); }});
    // The entry saw the pointer (a move merged away as the window came under the pointer is given again
    // aside); then the click.
    steps.push_back({"the pointer over the menu's entry, whose text shows on the screen",
                     [&, ticks = 0]() mutable {
                         if (MenuEval("VynBehaviors.behaviorOf(BoxMenuItem).visualState === 2") == "true" &&
                             ShowsDarkText(entry))
                             return true;
                         if (++ticks % 40 == 0)
                             uitest::MoveMouse((entry.left + entry.right) / 2 + (ticks / 40) % 2,
                                               (entry.top + entry.bottom) / 2);
                         return false;
                     },
                     [&] {
                         uitest::SaveWidgetScreenshot(
                             platform::gtk::GetWidget(GetOpenFlyouts()[0]->GetHwnd()), "main_window_menu");
                         uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(main->GetHwnd()),
                                                      "main_window_palette_menu");
                         uitest::PressButton(1, true);
                     }});
    steps.push_back({"the press on the entry", [] { return true; }, [] { uitest::PressButton(1, false); }});
    steps.push_back({"the entry's command with its page and the menu gone",
                     [&] {
                         return Running(u"box") && PickerWaits() &&
                                PageUrl("CommandPanel") == "vyn://commands/box.htm" &&
                                GetOpenFlyouts().empty();
                     },
                     [&] {
                         uitest::SavePageSnapshot(*side->GetView(), "main_window_box_options");
                         manager().CancelCommand(CancelReason_Other);
                     }});
    StepScript script(
        std::move(steps), [this] { return Diagnosis(); }, 90000);
    ASSERT_TRUE(RunLoopUntil([&] { return script.Done() && !manager().IsCommandRunning(); }, 100000))
        << "waiting for " << script.Waiting() << Diagnosis();
}

TEST_F(MainWindowCommandsTest, EverySetButtonOfTheSidePaneShowsItsSet) {
    ASSERT_TRUE(RunLoopUntil([&] {
        return gdk_window_is_viewable(gtk_widget_get_window(side->GetView()->GetWidget()));
    })) << "the side pane of the main window is not on the screen:"
        << UnmappedWindows(gtk_widget_get_window(side->GetView()->GetWidget()));
    struct Set {
        const char* button;
        const char* page;
    };
    const Set sets[] = {{"#SurfacesSetButton", "vyn://commands/surfaces.htm"},
                        {"#SolidsSetButton", "vyn://commands/solids.htm"},
                        {"#TransformsSetButton", "vyn://commands/transforms.htm"},
                        {"#EditingSetButton", "vyn://commands/editing.htm"}};
    for (const Set& set : sets) {
        SCOPED_TRACE(set.button);
        std::vector<StepScript::Step> steps;
        // Whatever ran before has ended, so the click shows this set.
        ClickElement(steps, nullptr, set.button, [&] { return !manager().IsCommandRunning(); });
        steps.push_back({std::string("the set page ") + set.page,
                         [&] { return PageUrl("CommandSetPanel") == set.page; }, [] {}});
        StepScript script(std::move(steps), [this] { return Diagnosis(); });
        ASSERT_TRUE(RunLoopUntil([&] { return script.Done(); }, 60000))
            << "waiting for " << script.Waiting() << Diagnosis();
        // The set's first command may have started with it: end it before the next set, and before the
        // snapshot (the engine's snapshot runs the loop, where a running command's wait would go on).
        if (manager().IsCommandRunning())
            manager().CancelCommand(0);
        ASSERT_TRUE(RunLoopUntil([&] { return !manager().IsCommandRunning(); }, 30000)) << Diagnosis();
        EXPECT_EQ(PageUrl("CommandSetPanel"), set.page) << "the set stays shown";
        // Every button of the set is in sight: the frame holds the whole page, the pane scrolls to it.
        const char* const fits = "var b=d.querySelectorAll('.command-button');if(!b.length)return 'none';"
                                 "var last=b[b.length-1].getBoundingClientRect();"
                                 "return String(last.bottom<=f.clientHeight+0.5)+' '+last.bottom+' in '+"
                                 "f.clientHeight;";
        EXPECT_TRUE(
            RunLoopUntil([&] { return PageEval("CommandSetPanel", fits).rfind("true", 0) == 0; }, 10000))
            << PageEval("CommandSetPanel", fits);
        uitest::SavePageSnapshot(*side->GetView(), std::string("main_window_set_") + (set.button + 1));
    }
}

// The typed point of the point-input bar: one click starts the line, then "r5,0" typed over the viewport
// (it lands in the bar's XYZ field) and Enter end it 5 units along x from its start. Under load the page's
// word that its field took the keyboard comes after the second key: that key must still go to the field,
// not start the entry again.
TEST_F(MainWindowCommandsTest, AClickThenATypedRelativePointDrawTheLine) {
    GetCommandManager()->ExecCommandSet(u"curves");
    auto xyz = [this] { return SideEval("document.getElementById('XYZCoordinateText').value"); };
    std::vector<StepScript::Step> steps;
    ClickViewport(steps, 0, 0.3, 0.4, [this] {
        return Running(u"line") && PickerWaits() &&
               GetPanelCommandUI().GetTopPageUrl(CommandPanel::Command) == u"vyn://commands/line.htm";
    });
    steps.push_back({"the first point",
                     [this] { return GetPickedPointHistory().points.size() == 1 && PickerWaits(); },
                     [] { uitest::PressKey("r"); }});
    // Each key once the one before is in the field (the field's page takes the keyboard from the first).
    steps.push_back({"the r in the XYZ field", [&] { return xyz() == "r"; }, [] { uitest::PressKey("5"); }});
    steps.push_back(
        {"r5 in the XYZ field", [&] { return xyz() == "r5"; }, [] { uitest::PressKey("comma"); }});
    steps.push_back({"r5, in the XYZ field", [&] { return xyz() == "r5,"; }, [] { uitest::PressKey("0"); }});
    steps.push_back({"r5,0 in the XYZ field", [&] { return xyz() == "r5,0"; },
                     [this] {
                         uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(main->GetHwnd()),
                                                      "main_window_typed_point");
                         uitest::PressKey("Return");
                     }});
    StepScript script(std::move(steps), [&] { return Diagnosis() + ", field '" + xyz() + "'"; });
    ASSERT_TRUE(RunLoopUntil([&] { return script.Done() && !manager().IsCommandRunning(); }, 60000))
        << "waiting for " << script.Waiting() << Diagnosis();
    const auto& objects = GetGeometryDatabase()->GetObjects();
    ASSERT_EQ(objects.size(), 1u);
    auto* curve = AsKind<Curve>(objects[0].Get());
    ASSERT_TRUE(curve);
    const Point3d start = curve->GetStartPoint(), end = curve->GetEndPoint();
    EXPECT_NEAR(end.x - start.x, 5, 1e-9);
    EXPECT_NEAR(end.y - start.y, 0, 1e-9);
    EXPECT_NEAR(end.z - start.z, 0, 1e-9);
    // The bar as the picker fills it (the command has ended, so the snapshot's loop runs no wait).
    const double distance = 5, angle = 30;
    SetPointTextFields({1.5, -2, 0}, &distance, &angle);
    // The fields are filled once the loop is idle.
    EXPECT_TRUE(RunLoopUntil(
        [&] { return !SideEval("document.getElementById('DistanceCoordinateText').value").empty(); }, 10000));
    uitest::SavePageSnapshot(*side->GetView(), "main_window_point_input_bar");
}

} // namespace
