// What the program's page windows do beyond the engine: double clicks that act as one only where they
// mean something, and scroll bars that come and go with the content.

#include "PagesFixture.h"

namespace {

class PageWindowFixture : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        Open("vyn://ui/pagewindow.htm");
        ASSERT_TRUE(WaitForScript("!!window.VynBehaviors && !!VynBehaviors.doubleClick"));
    }
    void DoubleClick(const std::string& selector) {
        auto [x, y] = Centre(selector);
        uitest::MoveMouse(x, y);
        uitest::Settle();
        uitest::DoubleClick(x, y);
        uitest::Settle();
    }
};

TEST_F(PageWindowFixture, ADoubleClickActsAsOneOnlyInEditableTextOrWhereTheStyleAllowsIt) {
    // A button clicked twice quickly is clicked twice, and hears no double click.
    DoubleClick("#go");
    ASSERT_TRUE(WaitForScript("clicks === 2")) << Eval("clicks");
    EXPECT_EQ(Eval("doubles.join()"), "");

    // Plain text: no word is selected, no double click heard.
    DoubleClick("#words");
    EXPECT_EQ(Eval("String(getSelection())"), "");
    EXPECT_EQ(Eval("doubles.join()"), "");

    // A text field: the double click selects a word.
    DoubleClick("#field");
    ASSERT_TRUE(WaitForScript("doubles.indexOf('field') >= 0")) << Eval("doubles.join()");
    EXPECT_EQ(Eval("field.value.substring(field.selectionStart, field.selectionEnd).trim().length > 0"),
              "true");
    Snapshot("page_window_double_click_in_field");

    // An element whose style allows it.
    DoubleClick("#opened");
    ASSERT_TRUE(WaitForScript("doubles.indexOf('opened') >= 0")) << Eval("doubles.join()");
    EXPECT_EQ(Eval("doubles.join()"), "field,opened");
}

TEST_F(PageWindowFixture, AScrollBarComesWhenTheContentOverflowsAndGoesWhenItFitsAgain) {
    EXPECT_FALSE(panel->NeedsSecondPass()) << "content that fits keeps the page without bars";
    EXPECT_EQ(Eval("getComputedStyle(document.body).overflowY"), "hidden");

    Eval("var tall = document.createElement('div'); tall.style.height = '2000px'; "
         "document.body.appendChild(tall)");
    // The bar comes; the panel's wanted width already has room for it, so no second step is asked for
    // unless the bar made the content overflow the other way.
    const bool overflowedSideways = panel->NeedsSecondPass();
    EXPECT_EQ(Eval("document.body.style.overflowY"), "scroll");
    EXPECT_EQ(overflowedSideways, Eval("document.body.style.overflowX") == "scroll");
    EXPECT_FALSE(panel->NeedsSecondPass()) << "nothing changed since";
    Snapshot("page_window_scroll_bar");

    Eval("tall.remove()");
    EXPECT_TRUE(panel->NeedsSecondPass()) << "the bar went: the layout sizes the panel once more";
    EXPECT_EQ(Eval("document.body.style.overflowY"), "hidden");

    // Content wider than the page: a horizontal bar.
    Eval("var wide = document.createElement('div'); wide.style.width = '3000px'; wide.style.height = '10px';"
         "document.body.appendChild(wide)");
    panel->NeedsSecondPass();
    EXPECT_EQ(Eval("document.body.style.overflowX"), "scroll");
    Eval("wide.remove()");
    EXPECT_TRUE(panel->NeedsSecondPass());
    EXPECT_EQ(Eval("document.body.style.overflowX"), "hidden");
}

} // namespace
