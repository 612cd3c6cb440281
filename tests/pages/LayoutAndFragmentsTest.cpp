// Layout limits, fragments of the UI folder and the focus behaviours in the real engine: the heights the
// limits give, fragments read once, and keys typed into fields and select lists.
#include "PagesFixture.h"

#include "core/Globals.h"
#include "ui/KeyboardFocusState.h"
#include "ui/KeyboardRouter.h"
#include "ui/controls/ContextAreaSizer.h"
#include "ui/controls/PageControlServices.h"

#include <filesystem>
#include <fstream>

namespace {

class LayoutAndFragmentsTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        InstallPageControlServices();
        SetFragmentFolder(platform::FromUtf8(VYN_TEST_PAGES_DIR));
        Open("vyn://ui/layout.htm");
        ASSERT_TRUE(WaitForScript("document.readyState === 'complete'"));
    }
    void TearDown() override {
        SetFragmentFolder({});
        g_hwndMainWindow = nullptr;
        SetKeyMessageHandler({});
        GetKeyboardFocusState().textFieldFocused = false;
        ClearKeyboardTarget();
        PagesFixture::TearDown();
    }
    int Height(const std::string& id) { return std::stoi(Eval(id + ".offsetHeight")); }
    int RootHeight() {
        platform::Rect r;
        platform::GetWindowRect(top.GetHwnd(), r);
        return r.bottom - r.top;
    }
};

TEST_F(LayoutAndFragmentsTest, HeightLimits) {
    // A quarter of the window, never less than the content needs.
    const int quarter = RootHeight() / 4;
    ASSERT_GT(quarter, 100);
    EXPECT_EQ(Height("cas"), quarter) << "a window " << RootHeight() << " high";
    EXPECT_TRUE(HasContextAreaSizer());
    Eval("casContent.style.height = '" + std::to_string(quarter + 100) + "px'");
    ASSERT_TRUE(WaitForScript("cas.offsetHeight === " + std::to_string(quarter + 100)));
    // After the window's height changed, the next arrangement gives the new limit.
    Eval("casContent.style.height = '100px'");
    ASSERT_TRUE(WaitForScript("cas.offsetHeight === " + std::to_string(quarter)));
    platform::SetWindowPos(top.GetHwnd(), 0, 0, 800, 520, platform::SWP_NOZORDER | platform::SWP_NOMOVE);
    ASSERT_TRUE(uitest::WaitFor([&] { return RootHeight() == 520; }));
    // (The window manager may still be placing the window: the sizer is asked until the limit settles.)
    EXPECT_TRUE(uitest::WaitFor(
        [&] {
            ResizeContextAreaSizer();
            return Height("cas") == 130;
        },
        10000))
        << Height("cas");

    EXPECT_EQ(Height("l120"), 120);
    EXPECT_EQ(Height("l50"), 50);
    EXPECT_EQ(Height("lunit"), 200) << "a limit with a unit is none";
    EXPECT_EQ(Eval("[l120.offsetWidth, lunit.offsetWidth].join()"), "100,100") << "width never changes";
    Snapshot("layout_limits");
}

TEST_F(LayoutAndFragmentsTest, FragmentsComeFromTheUIFolderReadOnce) {
    EXPECT_EQ(Eval("loaded.innerHTML.trim()"), "<b id=\"fromSubfolder\">from the subfolder</b>");
    EXPECT_EQ(Eval("again.innerHTML.trim()"), "<b id=\"fromSubfolder\">from the subfolder</b>");
    EXPECT_EQ(Eval("byTag.innerHTML"), "<u id=\"byTagContent\">by its tag</u>")
        << "empty content: the tag name";
    EXPECT_EQ(Eval("nothing.innerHTML"), "kept") << "a missing file changes nothing";
    // Only the first "%1%" takes the element's content; the element stays.
    EXPECT_EQ(Eval("tmpl.nextElementSibling.outerHTML"),
              "<em class=\"t\">before inner <i>text</i> middle %1% after</em>");
    EXPECT_EQ(Eval("[tmpl.innerHTML, tmplNone.nextElementSibling.id].join('|')"), "inner <i>text</i>|spacer")
        << "a template without a marker inserts nothing";
    EXPECT_EQ(Eval("spacer.innerHTML"), "<span style=\"font-size:0px\"></span>");

    // The file is read once: a page loaded after the file changed still gets the first text.
    const std::string path = std::string(VYN_TEST_PAGES_DIR) + "fragments/changing.htm";
    std::ofstream(path) << "<i>first</i>";
    Eval("document.body.insertAdjacentHTML('beforeend', \"<p id='c1' style='--behavior: ContentLoader' "
         "content='fragments/changing.htm'></p>\")");
    ASSERT_TRUE(WaitForScript("typeof c1 !== 'undefined' && c1.innerHTML === '<i>first</i>'"));
    std::ofstream(path) << "<i>second</i>";
    Eval("document.body.insertAdjacentHTML('beforeend', \"<p id='c2' style='--behavior: ContentLoader' "
         "content='fragments/changing.htm'></p>\")");
    const bool same = WaitForScript("typeof c2 !== 'undefined' && c2.innerHTML === '<i>first</i>'");
    std::filesystem::remove(path);
    EXPECT_TRUE(same) << Eval("typeof c2 !== 'undefined' && c2.innerHTML");
}

TEST_F(LayoutAndFragmentsTest, FocusedFieldsAndListsKeepTheirKeys) {
    InstallKeyboardRouting();
    g_hwndMainWindow = top.GetHwnd();
    GtkWidget* widget = platform::gtk::GetWidget(top.GetHwnd());
    gtk_window_present(GTK_WINDOW(widget));
    ASSERT_TRUE(uitest::WaitFor([&] { return gtk_window_is_active(GTK_WINDOW(widget)); }));

    // A FocusNotify field: the text-field flag while it has the focus; a typed letter is typed.
    auto [fx, fy] = Centre("#field");
    uitest::Click(fx, fy);
    ASSERT_TRUE(WaitForScript("document.activeElement === field"));
    ASSERT_TRUE(uitest::WaitFor([] { return GetKeyboardFocusState().textFieldFocused; }));
    uitest::PressKey("x");
    ASSERT_TRUE(WaitForScript("field.value === 'x'"));

    // A SelectControl: the keyboard target while focused; arrows change the selection; Escape gives the
    // focus to the main window.
    Eval("list.focus()");
    ASSERT_TRUE(WaitForScript("document.activeElement === list"));
    ASSERT_TRUE(uitest::WaitFor([] { return !!GetKeyboardFocusState().keyboardTarget; }));
    EXPECT_FALSE(GetKeyboardFocusState().textFieldFocused) << "the field's blur cleared the flag";
    uitest::PressKey("Down");
    ASSERT_TRUE(WaitForScript("list.selectedIndex === 1")) << Eval("list.selectedIndex");
    Snapshot("layout_select_focused");
    uitest::PressKey("Escape");
    // The page loses the keyboard to its window (the list stays the page's active element).
    ASSERT_TRUE(WaitForScript("!document.hasFocus()"));
    ASSERT_TRUE(uitest::WaitFor([] { return !GetKeyboardFocusState().keyboardTarget; }));
    EXPECT_EQ(Eval("list.selectedIndex"), "1");

    // A focused element removed from the page leaves neither the flag nor the target set.
    Eval("field.focus()");
    ASSERT_TRUE(uitest::WaitFor([] { return GetKeyboardFocusState().textFieldFocused; }));
    Eval("field.remove()");
    ASSERT_TRUE(uitest::WaitFor([] { return !GetKeyboardFocusState().textFieldFocused; }));
    Eval("list.focus()");
    ASSERT_TRUE(uitest::WaitFor([] { return !!GetKeyboardFocusState().keyboardTarget; }));
    Eval("list.remove()");
    ASSERT_TRUE(uitest::WaitFor([] { return !GetKeyboardFocusState().keyboardTarget; }));
}

} // namespace
