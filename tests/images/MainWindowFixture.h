// A real main window under the test display, its panes loaded and its four viewports painted once.
#pragma once

#include "ImageFiles.h"
#include "UiTestHarness.h"

#include "core/SettingsFile.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "document/GeometryDatabase.h"
#include "platform/EventLoop.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/FlyoutWindow.h"
#include "ui/LayoutViewPanel.h"
#include "ui/MainWindow.h"
#include "ui/ProtocolHandler.h"
#include "ui/UIWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::gtk::InitGtk());
        RegisterProtocolHandler();
        ini = std::filesystem::temp_directory_path() / ("vyn-images-" + std::to_string(::getpid()) + ".ini");
        std::filesystem::remove(ini);
        PrepareSettings(ini);
        core::GetSettingsFile().SetPath(platform::FromUtf8(ini.string()));
        GetGeometryDatabase()->BeginNewDocument();
        main = std::make_unique<CMainWindow>();
        ASSERT_TRUE(main->Initialize());
        ASSERT_TRUE(
            uitest::WaitFor([this] { return main->finished && platform::IsWindowVisible(main->GetHwnd()); }));
        panel = FindMainWindowViewPanel();
        ASSERT_NE(panel, nullptr);
        // The panes beside the view panel loaded and took their widths, so the layout stays as it is.
        auto side = FindUIWindowByUrlName(u"vyn://ui/SidePane.htm");
        auto browser = FindUIWindowByUrlName(u"vyn://ui/BrowserPane.htm");
        ASSERT_TRUE(side && browser);
        uitest::WaitFor(
            [&] {
                platform::Rect r, client;
                platform::GetWindowRect(panel->GetHwnd(), r);
                platform::GetClientRect(main->GetHwnd(), client);
                return side->IsReady() && browser->IsReady() && r.left > 100 && r.right < client.right - 100;
            },
            20000);
        ASSERT_TRUE(uitest::WaitFor([this] {
            for (Viewport* v : panel->GetViewports())
                if (!platform::IsWindowVisible(v->GetHwnd()) || v->GetClientWidth() < 100 ||
                    v->GetPaintCount() == 0)
                    return false;
            return true;
        }));
        uitest::Settle();
    }
    void TearDown() override {
        main.reset();
        platform::MSG msg;
        while (platform::PeekMessage(msg))
            if (msg.message != platform::WM_QUIT)
                platform::DispatchMessage(msg);
        std::filesystem::remove(ini);
    }

    // Writes what the settings file holds at the start (nothing here).
    virtual void PrepareSettings(const std::filesystem::path&) {}

    std::filesystem::path ini;
    std::unique_ptr<CMainWindow> main;
    ViewPanel* panel = nullptr;
};

// The main window with a private folder of pages in the UI folder for flyouts; every flyout is gone at
// the end.
class FlyoutPagesFixture : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        // A click into another window takes the focus from a flyout only through the window manager.
        ASSERT_TRUE(uitest::HasWindowManager()) << "no window manager on the test display";
        pages = std::make_unique<imagetest::ScratchFolder>(imagetest::UIFolder());
    }
    void TearDown() override {
        HideAllFlyouts();
        uitest::WaitFor([] { return GetOpenFlyouts().empty(); }, 10000);
        pages.reset();
        MainWindowFixture::TearDown();
    }
    // Writes the page into the folder; its name for CreateFlyout.
    std::u16string WritePage(const std::string& name, const std::string& html) {
        imagetest::WriteAll(pages->Path() / name, html);
        return pages->Relative(name);
    }
    std::unique_ptr<imagetest::ScratchFolder> pages;
};
