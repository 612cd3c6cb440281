// A real main window under the test display, its panes loaded and its four viewports painted once.
#pragma once

#include "UiTestHarness.h"

#include "core/SettingsFile.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "document/GeometryDatabase.h"
#include "platform/EventLoop.h"
#include "platform/gtk/GtkWindows.h"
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
        core::GetSettingsFile().SetPath(platform::FromUtf8(ini.string()));
        GetGeometryDatabase()->BeginNewDocument();
        main = std::make_unique<CMainWindow>();
        ASSERT_TRUE(main->Initialize());
        ASSERT_TRUE(
            uitest::WaitFor([this] { return main->finished && platform::IsWindowVisible(main->GetHwnd()); }));
        panel = FindMainWindowViewPanel();
        ASSERT_NE(panel, nullptr);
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

    std::filesystem::path ini;
    std::unique_ptr<CMainWindow> main;
    ViewPanel* panel = nullptr;
};
