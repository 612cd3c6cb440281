// The desktop dialogs behind the foundation's dialog hooks, driven with real keys.
#include "UiTestHarness.h"

#include "core/AssertReport.h"
#include "core/FileUtilities.h"
#include "core/WindowsUtilities.h"
#include "platform/EventLoop.h"
#include "platform/Thread.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/DialogRunners.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <gtk/gtk.h>
#include <thread>

namespace {

// The active top-level GTK window of the given kind, once it is on the screen; null before.
GtkWidget* ActiveDialog(GType kind) {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWidget* widget = GTK_WIDGET(item->data);
        if (G_TYPE_CHECK_INSTANCE_TYPE(widget, kind) && gtk_widget_get_mapped(widget) &&
            gtk_window_is_active(GTK_WINDOW(widget)))
            found = widget;
    }
    g_list_free(windows);
    return found;
}

// Once a dialog of the kind is up and has the focus: a screenshot, then the keys. A dialog that never
// comes up fails the test (and the dialog under test is closed by its bound).
void WhenDialogIsUp(GType kind, const std::string& screenshot, std::vector<std::string> keys,
                    int clickResponse = 0) {
    auto ticks = std::make_shared<int>(0);
    platform::SetTimer(nullptr, 0, 20, [=](platform::UINT_PTR id) {
        GtkWidget* dialog = ActiveDialog(kind);
        if (!dialog && ++*ticks < 1500)
            return;
        platform::KillTimer(nullptr, id);
        if (!dialog) {
            ADD_FAILURE() << "no dialog came up";
            return;
        }
        uitest::Settle();
        uitest::SaveWidgetScreenshot(dialog, screenshot);
        for (const std::string& key : keys)
            uitest::PressKey(key);
        if (clickResponse) {
            GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), clickResponse);
            const platform::Rect rect = button ? uitest::WidgetScreenRect(button) : platform::Rect{};
            if (rect.IsEmpty())
                ADD_FAILURE() << "no button for the response";
            else
                uitest::Click((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        }
    });
}

class DialogRunnersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::gtk::InitGtk());
        InstallDialogRunners();
    }
};

TEST_F(DialogRunnersTest, SavingANameWithoutExtensionGivesTheChosenFiltersExtension) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vyn-filedialog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const core::DialogFilter filters[] = {
        {u"PNG (*.png)", u"*.png", u".png"},
        {u"JPEG (*.jpg; *.jpeg)", u"*.jpg;*.jpeg", u".jpg"},
    };
    core::FileDialogState state;
    state.filterIndex = 1;
    platform::WString path = platform::FromUtf8((dir / "picture").string());
    WhenDialogIsUp(GTK_TYPE_FILE_CHOOSER_DIALOG, "file-dialog-save", {"Return"});
    ASSERT_TRUE(core::ShowSaveFileDialog(path, filters, 2, state, u"Save picture", nullptr));
    EXPECT_EQ(path, platform::FromUtf8((dir / "picture.jpg").string()));
    EXPECT_EQ(state.filterIndex, 1);

    // Escape cancels and leaves the name as it was.
    WhenDialogIsUp(GTK_TYPE_FILE_CHOOSER_DIALOG, "file-dialog-cancel", {"Escape"});
    platform::WString kept = u"kept";
    EXPECT_FALSE(core::ShowSaveFileDialog(kept, filters, 2, state, u"Save picture", nullptr));
    EXPECT_EQ(kept, u"kept");
    std::filesystem::remove_all(dir);
}

TEST_F(DialogRunnersTest, TheColourChooserGivesTheConfirmedColour) {
    // A click on "Select" takes the preselected colour.
    WhenDialogIsUp(GTK_TYPE_COLOR_CHOOSER_DIALOG, "color-dialog", {}, GTK_RESPONSE_OK);
    std::uint32_t color = 0x336699;
    ASSERT_TRUE(core::ShowColorDialog(color));
    EXPECT_EQ(color, 0x336699u);
    WhenDialogIsUp(GTK_TYPE_COLOR_CHOOSER_DIALOG, "color-dialog-cancel", {"Escape"});
    color = 0x102030;
    EXPECT_FALSE(core::ShowColorDialog(color));
    EXPECT_EQ(color, 0x102030u);
}

TEST_F(DialogRunnersTest, AnAssertionOnAnotherThreadWaitsForTheDialogOnTheUIThread) {
    WhenDialogIsUp(GTK_TYPE_MESSAGE_DIALOG, "assert-dialog", {"Escape"});
    std::atomic<bool> answered{false};
    bool brk = true;
    std::thread worker([&] {
        brk = core::DoAssert("x > 0", "A check failed", "Somewhere.cpp", 42, false);
        answered = true;
    });
    ASSERT_TRUE(uitest::WaitFor([&] { return answered.load(); }));
    worker.join();
    EXPECT_FALSE(brk); // Escape is "Ignore"
}

} // namespace
