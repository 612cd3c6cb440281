// Shortcut keys end to end in the real main window with real keys: a key of the settings file opens the
// options page; a binding typed into its list runs at the next key press and is in the settings file as
// the program leaves it. Every wait here is the loop's own: nothing the keys start runs a nested loop.
#include "MainWindowFixture.h"

#include "objectmodel/GridObject.h"
#include "objectmodel/ObjectModel.h"
#include "ui/ShortcutKeyListControl.h"
#include "ui/ShortcutKeyTable.h"

#include <gtk/gtk.h>

#include <fstream>

namespace {

std::shared_ptr<UIWindow> OptionsPage() {
    return FindUIWindowByUrlName(u"vyn://ui/Options.htm");
}

std::string Eval(UIWindow& page, const std::string& script) {
    Variant value;
    if (FAILED(page.GetView()->Evaluate(script, &value)))
        return "(failed)";
    if (value.vt == VT_BSTR)
        return platform::ToUtf8(value.StringView());
    if (value.vt == VT_BOOL)
        return value.boolVal ? "true" : "false";
    return "(other)";
}

bool Active(platform::HWND hwnd) {
    GtkWidget* widget = platform::gtk::GetWidget(platform::GetRootWindow(hwnd));
    return widget && GTK_IS_WINDOW(widget) && gtk_window_is_active(GTK_WINDOW(widget));
}

double GridSize() {
    double size = 0;
    GetGridObject()->get_size(&size);
    return size;
}

} // namespace

class ShortcutsEndToEnd : public MainWindowFixture {
protected:
    void PrepareSettings(const std::filesystem::path& path) override {
        std::ofstream(path) << "[Shortcut Keys]\nF6=script:vyn.ui.createDialog('Options.htm', "
                               "'resizeable,defaultWidth=36em,defaultHeight=30em', null);\n";
    }
};

TEST_F(ShortcutsEndToEnd, AKeyOpensTheOptionsPageAndABindingTypedThereRunsAndIsSaved) {
    GtkWidget* top = platform::gtk::GetWidget(main->GetHwnd());
    gtk_window_present(GTK_WINDOW(top));
    if (!uitest::WaitFor([&] { return Active(main->GetHwnd()); }))
        GTEST_SKIP() << "the window manager gave the main window no focus";
    ASSERT_NE(GridSize(), 7.0);

    uitest::PressKey("F6");
    std::shared_ptr<UIWindow> page;
    ASSERT_TRUE(uitest::WaitFor([&] { return (page = OptionsPage()) && page->IsReady(); })) << "F6 opens it";
    ASSERT_TRUE(uitest::WaitFor([&] {
        return Eval(*page, "String(document.querySelectorAll('#ShortcutKeyList tbody tr').length)") == "14";
    })) << "the 13 defaults and F6";
    ASSERT_TRUE(uitest::WaitFor([&] { return Active(page->GetHwnd()); })) << "the page has the keyboard";

    // A new row: its key, Tab to its command, Enter. The button takes clicks once its behaviour is on
    // and the dialog stands where it was placed.
    ASSERT_TRUE(uitest::WaitFor([&] {
        return Eval(*page, "String(!!(window.VynBehaviors && VynBehaviors.behaviorOf(AddShortcut)))") ==
               "true";
    }));
    platform::Rect placed;
    ASSERT_TRUE(uitest::WaitFor([&] {
        platform::Rect now;
        platform::GetWindowRect(platform::GetRootWindow(page->GetHwnd()), now);
        const bool still = now == placed;
        placed = now;
        uitest::Settle();
        return still;
    }));
    const platform::Rect add = uitest::ElementScreenRect(*page->GetView(), "#AddShortcut");
    ASSERT_FALSE(add.IsEmpty());
    uitest::Click(add.left + add.Width() / 2, add.top + add.Height() / 2);
    auto editing = [&](int row, int column) {
        return Eval(*page, "(l => String(l.editing && l.editRow == " + std::to_string(row) +
                               " && l.editColumn == " + std::to_string(column) +
                               "))(document.getElementById('ShortcutKeyList').__vynList)") == "true";
    };
    ASSERT_TRUE(uitest::WaitFor([&] { return editing(0, 0); }));
    uitest::PressKey("F", {"Shift_L"});
    uitest::PressKey("7");
    ASSERT_TRUE(uitest::WaitFor([&] {
        return Eval(*page, "document.querySelector('.vyn-list-editor').value") == "F7";
    })) << Eval(*page, "document.querySelector('.vyn-list-editor').value");
    uitest::PressKey("Tab");
    ASSERT_TRUE(uitest::WaitFor([&] { return editing(0, 1); }));
    Eval(*page, "document.querySelector('.vyn-list-editor').value = 'script:vyn.grid.size = 7;'");
    uitest::PressKey("Return");
    ASSERT_TRUE(uitest::WaitFor([] {
        const auto& entries = GetShortcutKeyTable().GetEntries();
        auto found = entries.find(u"F7");
        return found != entries.end() && found->second == u"script:vyn.grid.size = 7;";
    })) << "the list's commit reached the table";
    EXPECT_TRUE(uitest::SavePageSnapshot(*page->GetView(), "images_options_with_typed_binding"));

    // OK closes the page; the next F7 in the main window runs the binding.
    const platform::Rect ok = uitest::ElementScreenRect(*page->GetView(), "#DialogOK");
    uitest::Click(ok.left + ok.Width() / 2, ok.top + ok.Height() / 2);
    const platform::HWND dialog = platform::GetRootWindow(page->GetHwnd());
    ASSERT_TRUE(uitest::WaitFor([&] {
        return !platform::IsWindow(dialog) || !platform::IsWindowVisible(dialog);
    })) << "OK closes the page";
    page.reset();
    gtk_window_present(GTK_WINDOW(top));
    ASSERT_TRUE(uitest::WaitFor([&] { return Active(main->GetHwnd()); }));
    uitest::PressKey("F7");
    EXPECT_TRUE(uitest::WaitFor([] { return GridSize() == 7.0; })) << "F7 ran its binding";

    // What the program writes as it leaves.
    GetShortcutKeyTable().Save();
    std::ifstream in(ini);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("F7=script:vyn.grid.size = 7;"), std::string::npos) << text;
    EXPECT_NE(text.find("F6=script:vyn.ui.createDialog('Options.htm', "
                        "'resizeable,defaultWidth=36em,defaultHeight=30em', null);"),
              std::string::npos)
        << text;
    GetGridObject()->put_size(1.0);
}
