// Pages with the behaviour runtime in the real engine: a top-level window with one panel, vyn://ui/ and
// vyn://commands/ served from the tests' pages folder, and the page global "tester" whose report() hands
// the page's results to the test.
#pragma once

#include "TestHost.h"
#include "UiTestHarness.h"

#include "platform/gtk/GtkWindows.h"
#include "ui/BehaviorHost.h"
#include "ui/CommandPanel.h"
#include "ui/HtmlDialogHost.h"
#include "ui/ProtocolHandler.h"
#include "ui/ScriptWindow.h"
#include "ui/UIWindow.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <map>
#include <string>
#include <vector>

class PagesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::gtk::InitGtk());
        host = platform::html::GetHtmlHost();
        ASSERT_TRUE(host);
        host->SetSchemeHandler([](const std::string& uri) {
            const platform::WString pages = platform::FromUtf8(VYN_TEST_PAGES_DIR);
            return ServeUiUrl(uri, pages, pages + u"commands/");
        });
        ASSERT_TRUE(InstallBehaviorRuntime(platform::FromUtf8(VYN_BEHAVIORS_DIR)));
        ResetCommandPanelHooks();
        tester = MakeCom<TestHost>();
        tester->Add(u"report", DISPATCH_METHOD, [this](std::vector<Variant>& args, Variant*, WORD) {
            reports.push_back(args.empty() ? "" : platform::ToUtf8(args[0].StringView()));
            return S_OK;
        });
        SetPageGlobal("tester", ComPtr<IDispatch>(tester.Get()));
        top.Create();
        platform::SetWindowPos(top.GetHwnd(), 0, 0, 800, 600, platform::SWP_NOZORDER);
        ASSERT_TRUE(platform::gtk::AttachTopLevel(top));
        scriptWindow = MakeCom<ScriptWindow>();
        scriptWindow->SetHwnd(top.GetHwnd());
    }
    void TearDown() override {
        panel.reset();
        SetPageGlobal("tester", nullptr);
        platform::DestroyWindow(top.GetHwnd());
        ResetCommandPanelHooks();
        uitest::Settle();
    }
    // Opens the page and waits until it loaded and the window is on the screen.
    void Open(const char* url) {
        panel = RegisterUIWindow(top.GetHwnd(), scriptWindow.Get(), platform::FromUtf8(url));
        ASSERT_TRUE(panel);
        platform::SetWindowPos(panel->GetHwnd(), 0, 0, 800, 600,
                               platform::SWP_SHOWWINDOW | platform::SWP_NOZORDER);
        platform::ShowWindow(top.GetHwnd(), platform::SW_SHOW);
        GtkWidget* widget = platform::gtk::GetWidget(top.GetHwnd());
        ASSERT_TRUE(uitest::WaitFor([&] { return panel->IsReady() && gtk_widget_get_mapped(widget); }, 20000))
            << "the page did not load";
        uitest::Settle();
    }
    // Runs script in the page for its value as text (the error text when it throws).
    std::string Eval(const std::string& script) {
        Variant value;
        std::string error;
        if (FAILED(panel->GetView()->Evaluate(script, &value, &error)))
            return "error: " + error;
        Variant text;
        if (value.vt == VT_EMPTY)
            return "undefined";
        if (value.vt == VT_NULL)
            return "null";
        if (value.vt == VT_BOOL)
            return value.boolVal != VARIANT_FALSE ? "true" : "false";
        return VariantChangeType(&text, &value, VT_BSTR) == S_OK ? platform::ToUtf8(text.StringView()) : "?";
    }
    bool WaitForScript(const std::string& condition, int timeoutMs = 10000) {
        return uitest::WaitFor([&] { return Eval(condition) == "true"; }, timeoutMs);
    }
    // The centre of the element the selector finds, on the screen.
    std::pair<int, int> Centre(const std::string& selector) {
        const platform::Rect r = uitest::ElementScreenRect(*panel->GetView(), selector);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Opens a page that checks itself and hands its results to report(): it ran to the end without a
    // failure. Saves a snapshot of it under the name, when one is given.
    void ExpectPageChecksPass(const char* url, const char* snapshot = nullptr) {
        Open(url);
        ASSERT_TRUE(uitest::WaitFor([this] { return !reports.empty(); }, 20000)) << "the page never reported";
        if (snapshot)
            Snapshot(snapshot);
        const std::string& report = reports.front();
        EXPECT_NE(report.find("\"done\":true"), std::string::npos) << report;
        EXPECT_NE(report.find("\"failures\":[]"), std::string::npos) << report;
    }
    void Snapshot(const std::string& name) { uitest::SavePageSnapshot(*panel->GetView(), name); }

    platform::html::HtmlHost* host = nullptr;
    ComPtr<TestHost> tester;
    ComPtr<ScriptWindow> scriptWindow;
    platform::Window top;
    std::shared_ptr<UIWindow> panel;
    std::vector<std::string> reports;
};
