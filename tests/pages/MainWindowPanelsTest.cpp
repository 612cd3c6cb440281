// The program's own side pane in the main window: its two command panels register with the program.
#include "UiTestHarness.h"

#include "core/SettingsFile.h"
#include "platform/EventLoop.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/CommandPanel.h"
#include "ui/MainWindow.h"
#include "ui/ProtocolHandler.h"
#include "ui/UIWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

TEST(MainWindowPanels, TheSidePaneRegistersItsCommandSetPanelAndCommandPanel) {
    ASSERT_TRUE(platform::gtk::InitGtk());
    RegisterProtocolHandler();
    const auto ini =
        std::filesystem::temp_directory_path() / ("vyn-pages-main-" + std::to_string(::getpid()) + ".ini");
    core::GetSettingsFile().SetPath(platform::FromUtf8(ini.string()));
    {
        auto main = std::make_unique<CMainWindow>();
        ASSERT_TRUE(main->Initialize());
        ASSERT_TRUE(uitest::WaitFor(
            [] {
                return GetCommandUIContainer(CommandUIKind::Command) &&
                       GetCommandUIContainer(CommandUIKind::CommandSet);
            },
            20000))
            << "the side pane's panels never registered";
        EXPECT_TRUE(IsCommandUIIdle());
        if (auto pane = FindUIWindowByUrlName(u"vyn://ui/SidePane.htm"))
            uitest::SavePageSnapshot(*pane->GetView(), "main_window_side_pane");
        main.reset();
    }
    // The destroyed window asked the loop to end; that request is this test's.
    platform::MSG msg;
    while (platform::PeekMessage(msg))
        if (msg.message != platform::WM_QUIT)
            platform::DispatchMessage(msg);
    // The pages let go of their panels as their views went, not whenever their process got to it.
    EXPECT_FALSE(GetCommandUIContainer(CommandUIKind::Command)) << "the panel outlived its page";
    EXPECT_FALSE(GetCommandUIContainer(CommandUIKind::CommandSet)) << "the set panel outlived its page";
    std::filesystem::remove(ini);
}

} // namespace
