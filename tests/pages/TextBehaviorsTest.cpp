// The text behaviours in the real engine: texts of the strings table in the current language, shown
// again after a language switch without reloading the page (element texts, list entries and the caption
// of the dialog showing the page), and the units labels following the document's unit system.
#include "PagesFixture.h"

#include "core/StringsTable.h"
#include "core/UnitSystems.h"
#include "document/GeometryDatabase.h"
#include "ui/HtmlDialogWindow.h"
#include "ui/controls/TextBehaviors.h"

namespace {

std::string Text(const char16_t* id) {
    return platform::ToUtf8(core::GetStringsTable().GetText(id));
}

class TextBehaviorsTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        InstallTextBehaviors();
        core::SetLanguage(u"English");
        GetGeometryDatabase()->SetUnits(UnitSystem_Millimeters, 0);
    }
    void TearDown() override {
        core::SetLanguage(u"English");
        PagesFixture::TearDown();
    }
};

TEST_F(TextBehaviorsTest, ALanguageSwitchRetranslatesTheTextsOnScreenWithoutReloading) {
    Open("vyn://ui/texts.htm");
    ASSERT_TRUE(WaitForScript("list.options.length === 2"));
    ASSERT_EQ(Text(u"Import"), "Import");
    Eval("window.loadedOnce = true");
    EXPECT_EQ(Eval("[imp.textContent, exp.textContent, missing.textContent].join('|')"), "Import|Export|")
        << "the page's own text is replaced, and an id the table lacks shows what the table answers";
    EXPECT_EQ(Eval("quoted.textContent"), Text(u"Command cannot start")) << "quotes come through as written";
    EXPECT_EQ(
        Eval("[list.options[0].text, list.options[0].value, list.options[1].text, list.options[1].value]"
             ".join('|')"),
        "Import|in|Export|out")
        << "two options are entries 0 and 1 in document order";
    EXPECT_EQ(Eval("imp.textid"), "Import");
    Snapshot("texts_english");

    core::SetLanguage(u"German");
    ASSERT_EQ(Text(u"Import"), "Importieren");
    EXPECT_EQ(Eval("[imp.textContent, exp.textContent, list.options[0].text, list.options[1].text]"
                   ".join('|')"),
              "Importieren|Exportieren|Importieren|Exportieren");
    EXPECT_EQ(Eval("quoted.textContent"), Text(u"Command cannot start"));
    EXPECT_EQ(Eval("window.loadedOnce === true"), "true") << "the page was not reloaded";
    Snapshot("texts_german");

    // A put of the id shows the new id's text; an empty id changes nothing.
    EXPECT_EQ(Eval("imp.textid = 'Export', imp.textContent"), "Exportieren");
    EXPECT_EQ(Eval("imp.textid = '', [imp.textid, imp.textContent].join('|')"), "Export|Exportieren");

    // Texts that join the page later take part too; removed ones leave the table.
    const std::size_t before = CountLivePageTexts();
    Eval("later.innerHTML = \"<b id='late' style='--behavior: StringTableText' textid='Import'></b>\"");
    ASSERT_TRUE(WaitForScript("typeof late !== 'undefined' && late.textContent === 'Importieren'"));
    EXPECT_EQ(CountLivePageTexts(), before + 1);
    Eval("later.innerHTML = ''");
    ASSERT_TRUE(uitest::WaitFor([&] { return CountLivePageTexts() == before; }, 10000));

    core::SetLanguage(u"English");
    EXPECT_EQ(Eval("[imp.textContent, list.options[1].text].join('|')"), "Export|Export");

    // A page opened in another language shows its texts from the start, letters beyond ASCII included.
    core::SetLanguage(u"German");
    Open("vyn://ui/texts.htm");
    ASSERT_TRUE(WaitForScript("list.options.length === 2"));
    EXPECT_EQ(Eval("[imp.textContent, exp.textContent, missing.textContent, list.options[1].text].join('|')"),
              "Importieren|Exportieren||Exportieren");
    EXPECT_EQ(Eval("quoted.textContent"), Text(u"Command cannot start"));
}

// The program refuses a list of texts it cannot read whole; a text registered again under its token
// replaces the one before, and leaves with it.
TEST_F(TextBehaviorsTest, AListOfTextsJoinsWholeOrNotAtAll) {
    Open("vyn://ui/texts.htm");
    ASSERT_TRUE(WaitForScript("list.options.length === 2"));
    const std::size_t before = CountLivePageTexts();
    Eval("window.registerTexts = (entries, ...pages) => { try {"
         " VynBehaviors.service('texts').registerTexts(entries, ...pages); return 'taken'; }"
         " catch (e) { return 'refused'; } }; window.reapplied = 0;"
         " window.page = { ReapplyText() { ++reapplied; return 0; } }");
    for (const char* entries : {"", "a", "a,9", ",0", "a,", "a,0 b,1", "a,01"}) {
        SCOPED_TRACE(entries);
        EXPECT_EQ(Eval(std::string("registerTexts('") + entries + "', page)"), "refused");
    }
    EXPECT_EQ(Eval("registerTexts('a,0', null)"), "refused");
    EXPECT_EQ(CountLivePageTexts(), before);
    EXPECT_EQ(Eval("registerTexts('again,0', page)"), "taken");
    EXPECT_EQ(Eval("registerTexts('again,2', page)"), "taken");
    EXPECT_EQ(CountLivePageTexts(), before + 1);
    core::SetLanguage(u"German");
    EXPECT_EQ(Eval("reapplied"), "1") << "one text under the token";
    Eval("VynBehaviors.service('texts').unregister('again')");
    EXPECT_EQ(CountLivePageTexts(), before);
}

TEST_F(TextBehaviorsTest, TheTitleIsTheCaptionOfTheDialogShowingThePageInEveryLanguage) {
    ComPtr<HtmlDialogWindow> dialog = OpenPopupHtmlWindow(top.GetHwnd(), u"vyn://ui/titled.htm", u"");
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(
        uitest::WaitFor([&] { return platform::GetWindowText(dialog->GetHwnd()) == u"Import"; }, 20000))
        << platform::ToUtf8(platform::GetWindowText(dialog->GetHwnd()));
    core::SetLanguage(u"German");
    EXPECT_TRUE(
        uitest::WaitFor([&] { return platform::GetWindowText(dialog->GetHwnd()) == u"Importieren"; }, 10000))
        << platform::ToUtf8(platform::GetWindowText(dialog->GetHwnd()));
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(dialog->GetHwnd()), "texts_dialog_german");
    dialog->GetScriptWindow()->endDialog(Variant::Int(0));
    uitest::Settle();

    // The same page outside a dialog sets no caption.
    platform::SetWindowText(top.GetHwnd(), u"Top");
    Open("vyn://ui/texts.htm");
    ASSERT_TRUE(WaitForScript("list.options.length === 2"));
    EXPECT_EQ(platform::ToUtf8(platform::GetWindowText(top.GetHwnd())), "Top");
}

TEST_F(TextBehaviorsTest, AUnitsChangeUpdatesEveryLabelAndNoUnitsHidesThem) {
    Open("vyn://ui/texts.htm");
    ASSERT_TRUE(WaitForScript("units.textContent === 'mm'"));
    EXPECT_EQ(Eval("[units2.textContent, units.style.display].join('|')"), "mm|inline");
    GetGeometryDatabase()->SetUnits(UnitSystem_Inches, 0);
    EXPECT_EQ(Eval("[units.textContent, units2.textContent].join('|')"), "in|in");
    core::SetLanguage(u"German");
    EXPECT_EQ(Eval("[units.textContent, units2.textContent].join('|')"), "Zoll|Zoll")
        << "unit labels are texts of the table too";
    GetGeometryDatabase()->SetUnits(UnitSystem_None, 0);
    EXPECT_EQ(
        Eval("[units.textContent, units.style.display, units2.style.display, units.offsetWidth].join('|')"),
        "|none|none|0");
    Snapshot("texts_no_units");
}

} // namespace
