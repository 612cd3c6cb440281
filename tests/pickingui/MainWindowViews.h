// The main window of the window tests: a settings file of the test's own, the window opened with its
// panes, and closed again with what its going away posted.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "UiTestHarness.h"
#include "core/SettingsFile.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "platform/EventLoop.h"
#include "ui/LayoutViewPanel.h"
#include "ui/MainWindow.h"
#include "ui/UIWindow.h"

// A fresh settings file named for the test and this process.
inline std::filesystem::path UseFreshSettingsFile(const std::string& name) {
    const std::filesystem::path ini =
        std::filesystem::temp_directory_path() / ("vyn-" + name + "-" + std::to_string(::getpid()) + ".ini");
    std::filesystem::remove(ini);
    core::GetSettingsFile().SetPath(platform::FromUtf8(ini.string()));
    return ini;
}

// Opens the main window and waits until the panes beside the view panel loaded and took their widths (the
// viewports mostly keep their places from then on; beside many other programs a pane's arrangement can
// come later still, so steps work out where they aim when they run) and every viewport painted. The view
// panel, or null after a failed expectation.
inline ViewPanel* OpenMainWindowWithViews(std::unique_ptr<CMainWindow>& main) {
    main = std::make_unique<CMainWindow>();
    EXPECT_TRUE(main->Initialize());
    if (!uitest::WaitFor([&] { return main->finished && platform::IsWindowVisible(main->GetHwnd()); })) {
        ADD_FAILURE() << "the main window did not show";
        return nullptr;
    }
    ViewPanel* panel = FindMainWindowViewPanel();
    auto side = FindUIWindowByUrlName(u"vyn://ui/SidePane.htm");
    auto browser = FindUIWindowByUrlName(u"vyn://ui/BrowserPane.htm");
    if (!panel || !side || !browser) {
        ADD_FAILURE() << "the view panel or a pane is missing";
        return nullptr;
    }
    // When a pane never loads, the layout already stays as the ready timer left it.
    platform::Rect r, client;
    const bool settled = uitest::WaitFor(
        [&] {
            platform::GetWindowRect(panel->GetHwnd(), r);
            platform::GetClientRect(main->GetHwnd(), client);
            return side->IsReady() && browser->IsReady() && r.left > 100 && r.right < client.right - 100;
        },
        20000);
    if (!settled)
        std::fprintf(
            stderr, "the panes did not settle: side ready %d, browser ready %d, panel %d..%d of %d\n",
            int(side->IsReady()), int(browser->IsReady()), int(r.left), int(r.right), int(client.right));
    const bool painted = uitest::WaitFor([panel] {
        for (Viewport* v : panel->GetViewports())
            if (!platform::IsWindowVisible(v->GetHwnd()) || v->GetClientWidth() < 100 ||
                v->GetPaintCount() == 0)
                return false;
        return true;
    });
    if (!painted) {
        ADD_FAILURE() << "the viewports did not paint";
        return nullptr;
    }
    return panel;
}

// Destroys the window and handles what its going away posted.
inline void CloseMainWindow(std::unique_ptr<CMainWindow>& main) {
    main.reset();
    platform::MSG msg;
    while (platform::PeekMessage(msg))
        if (msg.message != platform::WM_QUIT)
            platform::DispatchMessage(msg);
}
