// The UI settings: clamps, recent files, panes, Language.ini, the font choice and the formatting members.
#include "objectmodel/UIObject.h"
#include "SettingsFixture.h"
#include "com/BStr.h"
#include "com/MemberTableDispatch.h"
#include "core/FileUtilities.h"
#include "display/TextRenderer.h"
#include "geometry/List.h"
#include "geometry/ScriptValueObjects.h"
#include "input/PickedPointHistory.h"
#include "input/PointPickerObject.h"
#include "objectmodel/DispatchForwarder.h"
#include "objectmodel/ViewportInterfaces.h"

namespace {

using platform::WString;

// Gives each test its own copy of the hooks to change. The hooks are one object shared by the
// process, so SetUp saves them and TearDown puts them back. Tests can therefore install lambdas
// that capture their locals without restoring anything themselves, as long as nothing calls those
// hooks once the test body has ended.
class UIObjectTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        m_saved = GetUIObjectHooks();
        // Answers from m_fonts at the time of the call, not from a copy, so a test can change the
        // list after SetUp and the next object sees the new fonts.
        GetUIObjectHooks().isFontInstalled = [this](platform::WStringView family) {
            for (const WString& f : m_fonts)
                if (platform::EqualsNoCase(f, family))
                    return true;
            return false;
        };
    }
    void TearDown() override {
        GetUIObjectHooks() = m_saved;
        SettingsFixture::TearDown();
    }
    // The object takes its values from the file while it is being made, so a test has to call
    // WriteIni first. A later WriteIni shows up only in an object made after it.
    ComPtr<UIObject> Make(const WString& uiDir = WString()) { return MakeCom<UIObject>(m_file, uiDir); }

    std::vector<WString> m_fonts{u"DejaVu Sans"};
    UIObjectHooks m_saved;
};

TEST_F(UIObjectTest, PutsClampToTheirRanges) {
    ComPtr<UIObject> ui = Make();
    ComPtr<RecordingSink> sink = Listen(*ui);
    struct Case {
        float put;
        float stored;
    } sizes[] = {{2, 3}, {31, 30}, {12.5f, 12.5f}};
    for (const Case& c : sizes) {
        ui->put_fontSize(c.put);
        EXPECT_EQ(ui->Settings().fontSize, c.stored);
    }
    ui->put_numDecimalPlaces(100);
    EXPECT_EQ(ui->Settings().numDecimalPlaces, 40u);
    ui->put_fractionalDisplayPrecision(12);
    EXPECT_EQ(ui->Settings().fractionalDisplayPrecision, 10u);
    ui->put_maxNumRecentFiles(80);
    EXPECT_EQ(ui->Settings().maxNumRecentFiles, 50u);
    // The put of 80 was already cut to 50, so this one changes nothing and sends no notice: 0x24
    // appears once in the list below. The three font sizes each differ from the value before and
    // give 4 three times.
    ui->put_maxNumRecentFiles(50);
    EXPECT_EQ(sink->dispids, (std::vector<DISPID>{4, 4, 4, 0x20, 0x22, 0x24}));
}

TEST_F(UIObjectTest, FileValuesHaveTheirOwnLimits) {
    // The file may hold more recent files than a put allows: 300 is cut to 200 and 80 stays 80,
    // whereas put_maxNumRecentFiles(80) stores 50. The font size has the same upper limit of 30
    // both ways, and the unreadable decimal places fall back to 2.
    WriteIni("[UI]\nMaxNumRecentFiles=300\nUIFontSize=31\nDecimalPlacesToDisplay=x\n");
    EXPECT_EQ(Make()->Settings().maxNumRecentFiles, 200u);
    EXPECT_EQ(Make()->Settings().fontSize, 30.0f);
    EXPECT_EQ(Make()->Settings().numDecimalPlaces, 2u);
    WriteIni("[UI]\nMaxNumRecentFiles=80\n");
    EXPECT_EQ(Make()->Settings().maxNumRecentFiles, 80u);
}

TEST_F(UIObjectTest, RecentFilesEndAtTheFirstEmptyEntry) {
    // The empty File2 ends the list, so /c.3dm is not read although its key is there. The unknown
    // flag "odd" counts as no flag and does not cost the entry.
    WriteIni("[Recent Files]\nFile0=/a.3dm\nFileFlags0=ReadOnly\nFile1=/b.3dm\nFileFlags1=odd\nFile2=\n"
             "File3=/c.3dm\n");
    ComPtr<UIObject> ui = Make();
    ASSERT_EQ(ui->RecentFiles().size(), 2u);
    EXPECT_EQ(ui->RecentFiles()[0].flag, RecentFileFlag_ReadOnly);
    EXPECT_EQ(ui->RecentFiles()[1].flag, RecentFileFlag_None);

    // The same file in another case: one entry, the newest, at the end.
    ui->AddRecentFile(u"/A.3dm", RecentFileFlag_Template);
    ASSERT_EQ(ui->RecentFiles().size(), 2u);
    EXPECT_EQ(ui->RecentFiles()[0].path, u"/b.3dm");
    EXPECT_EQ(ui->RecentFiles()[1].path, u"/A.3dm");

    ui->WriteSettings(m_file);
    // The list is written from the oldest entry to the newest. /b.3dm has no flag, so its
    // FileFlags0 key, still ReadOnly from the earlier /a.3dm, must go; otherwise the file would
    // come back read-only on the next load. The empty File2 marks the end for that load.
    EXPECT_EQ(Value(u"Recent Files", u"File0"), "/b.3dm");
    EXPECT_EQ(Value(u"Recent Files", u"FileFlags0"), "<missing>");
    EXPECT_EQ(Value(u"Recent Files", u"FileFlags1"), "template");
    EXPECT_EQ(Value(u"Recent Files", u"File2"), "");

    // The oldest drop off first.
    ui->put_maxNumRecentFiles(1);
    // With room for one entry, adding a third file pushes out both older ones and keeps the one
    // just added.
    ui->AddRecentFile(u"/new.3dm", RecentFileFlag_None);
    ASSERT_EQ(ui->RecentFiles().size(), 1u);
    EXPECT_EQ(ui->RecentFiles()[0].path, u"/new.3dm");
}

TEST_F(UIObjectTest, GetRecentFilesDropsMissingFiles) {
    // The display name depends on the length of the path. The folder has 27 characters and the
    // rest 36, which makes 63, so the row shows the bare file name instead of the full path.
    const std::string kept = m_dir + "/a model with a rather long name.3dm";
    std::ofstream(kept) << "x";
    ComPtr<UIObject> ui = Make();
    ui->AddRecentFile(platform::FromUtf8(kept), RecentFileFlag_ReadOnly);
    ui->AddRecentFile(platform::FromUtf8(m_dir + "/gone.3dm"), RecentFileFlag_None);
    IDispatch* result = nullptr;
    ASSERT_EQ(ui->getRecentFiles(&result), S_OK);
    // QueryAs gives the list a reference of its own, so the raw pointer from getRecentFiles can be
    // released right away.
    ComPtr<IVynList> list = QueryAs<IVynList>(result);
    result->Release();
    std::int32_t count = 0;
    list->get_length(&count);
    ASSERT_EQ(count, 1);
    Variant row;
    // Each row is itself a list of three: the full path, the text to show and the name of the
    // flag.
    list->item(0, &row);
    ComPtr<IVynList> entry = QueryAs<IVynList>(row.pdispVal);
    Variant path, shown, flag;
    entry->item(0, &path);
    entry->item(1, &shown);
    entry->item(2, &flag);
    EXPECT_EQ(platform::ToUtf8(path.StringView()), kept);
    EXPECT_EQ(shown.StringView(), u"a model with a rather long name.3dm"); // 40 characters or more
    EXPECT_EQ(flag.StringView(), u"readonly");
    // The missing file has gone from the object's own list as well, not just from the answer, so a
    // later write would not bring it back.
    EXPECT_EQ(ui->RecentFiles().size(), 1u);
}

TEST_F(UIObjectTest, SidePaneAndBrowserPositions) {
    ComPtr<UIObject> ui = Make();
    std::vector<bool> moves;
    GetUIObjectHooks().moveSidePane = [&](bool left) { moves.push_back(left); };
    ComPtr<RecordingSink> sink = Listen(*ui);
    BStr left(u"left"), leftAgain(u"Left"), top(u"Top");
    // Three puts move the pane once: "left" is stored and moves it, "Left" counts as the same
    // value, and "Top" is refused. That is why the sink below has 0x2f a single time.
    EXPECT_EQ(ui->put_sidePanePosition(left), S_OK);
    EXPECT_EQ(ui->put_sidePanePosition(leftAgain), S_OK); // same without regard to case
    EXPECT_EQ(ui->put_sidePanePosition(top), E_INVALIDARG);
    EXPECT_EQ(ui->Settings().sidePanePosition, u"left"); // in the case given
    EXPECT_TRUE(ui->IsSidePaneOnLeft());
    EXPECT_EQ(moves, std::vector<bool>{true});

    BStr opposite(u"OPPOSITE"), nowhere(u"nowhere");
    EXPECT_EQ(ui->put_browserPosition(nowhere), E_INVALIDARG);
    // One put sends two notices, 0x30 for the position and then 0x31, because choosing a position
    // also shows the browser pane. The getter returns "Opposite" in its fixed spelling, unlike the
    // side pane, which keeps the case it was given.
    EXPECT_EQ(ui->put_browserPosition(opposite), S_OK);
    EXPECT_TRUE(ui->Settings().showBrowserPane); // shown through its own setter
    EXPECT_EQ(sink->dispids, (std::vector<DISPID>{0x2f, 0x30, 0x31}));
    BSTR name = nullptr;
    ui->get_browserPosition(&name);
    EXPECT_EQ(BStrView(name), u"Opposite");
    SysFreeString(name);
}

TEST_F(UIObjectTest, LanguageIniSuffixAndFontFallback) {
    std::filesystem::create_directories(m_dir + "/ui");
    // The reader has to trim blanks around names and values and pass over the line without "=".
    // The empty DefaultFont does not count, so the later one gives Noto Sans.
    std::ofstream(m_dir + "/ui/Language.ini")
        << "  DefaultLanguage = German \nLanguageSuffix=_de\nDefaultFont=\nbroken line\nDefaultFont=Noto "
           "Sans\n";
    // The suffix _de from Language.ini is appended to the key names, so Language_de gives French
    // and the plain Language=Italian is not used. UIFontName_de names a font that is not in
    // m_fonts, which leads to the fallback.
    WriteIni("[UI]\nLanguage_de=French\nUIFontName_de=Missing Font\nLanguage=Italian\n");
    m_fonts = {u"Noto Sans"};
    ComPtr<UIObject> ui = Make(platform::FromUtf8(m_dir + "/ui/"));
    EXPECT_EQ(ui->Language().defaultLanguage, u"German");
    EXPECT_EQ(ui->Settings().language, u"French");
    EXPECT_EQ(ui->Settings().fontName, u"Noto Sans"); // the named font is missing: Language.ini's

    // With no font name and neither candidate installed: Arial.
    m_fonts.clear();
    WriteIni("");
    ComPtr<UIObject> plain = Make();
    EXPECT_EQ(plain->Settings().language, u"English");
    EXPECT_EQ(plain->Settings().fontName, u"Arial");

    BStr same(u"ARIAL"), empty(u"");
    ComPtr<RecordingSink> sink = Listen(*plain);
    // "ARIAL" differs from the stored name in case alone, and an empty name is ignored, so neither
    // sends a notice. An empty language, by contrast, is refused with an error.
    plain->put_fontName(same);
    plain->put_fontName(empty);
    EXPECT_TRUE(sink->dispids.empty());
    EXPECT_EQ(plain->put_language(empty), E_INVALIDARG);
}

// The program's own Language.ini must name a font this machine has: "Arial", the last fallback, is not
// installed here, and without an installed font the viewports draw no text at all (titles, labels).
TEST_F(UIObjectTest, TheShippedLanguageFileGivesAnInstalledFontTheViewportsCanUse) {
    GetUIObjectHooks().isFontInstalled = nullptr;
    WriteIni("");
    ComPtr<UIObject> ui = Make(core::GetUIDir());
    EXPECT_TRUE(IsFontInstalled(ui->Settings().fontName)) << platform::ToUtf8(ui->Settings().fontName);
    // The provider refers to this test's ui and is kept outside the test, so it has to be taken
    // away again before the test ends. The checks in between are EXPECTs, which do not return
    // early and so cannot skip that step.
    SetInterfaceFontProvider([&](WString& name, float& points) {
        name = ui->Settings().fontName;
        points = ui->Settings().fontSize;
    });
    FontDescription description;
    EXPECT_TRUE(GetFontInfo(description));
    EXPECT_FALSE(description.file.empty());
    SetInterfaceFontProvider(nullptr);
}

TEST(DefaultFontSize, FollowsTheScreen) {
    struct Case {
        // A wider screen raises the size and a higher resolution lowers it: 1280 pixels give 11 at
        // 96 dpi but 10 at 120 dpi. 1024 pixels give 10 at both resolutions tried.
        int width, dpi;
        float size;
    } cases[] = {{1024, 96, 10},  {1024, 144, 10}, {1280, 96, 11},
                 {1280, 120, 10}, {1600, 96, 12},  {1920, 120, 13}};
    for (const Case& c : cases)
        EXPECT_EQ(DefaultUIFontSize(c.width, c.dpi), c.size) << c.width << " " << c.dpi;
}

TEST_F(UIObjectTest, FormattingUsesTheSettingsForMissingArguments) {
    ComPtr<UIObject> ui = Make();
    BSTR text = nullptr;
    ui->put_numDecimalPlaces(3);
    // A count of -1 stands for the setting, here 3, so 1.23456 becomes 1.235. An explicit 1 wins
    // over the setting and gives 1.2.
    ASSERT_EQ(ui->formatNumber(1.23456, -1, &text), S_OK);
    EXPECT_EQ(BStrView(text), u"1.235");
    SysFreeString(text);
    ASSERT_EQ(ui->formatNumber(1.23456, 1, &text), S_OK);
    EXPECT_EQ(BStrView(text), u"1.2");
    SysFreeString(text);
    // The placeholders go by argument number, not by position in the pattern, so %2% can come
    // first and pick up the second text.
    BStr pattern(u"%2% and %1%"), one(u"one"), two(u"two"), empty(u"");
    ASSERT_EQ(ui->formatString(pattern, one, two, nullptr, nullptr, &text), S_OK);
    EXPECT_EQ(BStrView(text), u"two and one");
    SysFreeString(text);
    // Arguments end at the first empty one.
    ASSERT_EQ(ui->formatString(pattern, one, empty, two, nullptr, &text), S_OK);
    // The second argument is empty, so the "two" after it is not used and %2% turns into nothing,
    // which leaves the leading blank.
    EXPECT_EQ(BStrView(text), u" and one");
    SysFreeString(text);
    EXPECT_EQ(ui->formatString(empty, one, nullptr, nullptr, nullptr, &text), E_INVALIDARG);
    EXPECT_EQ(ui->getText(empty, &text), E_INVALIDARG);
}

// A script function: counts its calls; once gone, every call fails as a call into a vanished page does.
class ScriptFunction final : public ComImpl<IDispatch> {
public:
    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, std::uint32_t, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*,
                   std::uint32_t*) override {
        // Counts before deciding the result, so a call that fails is counted too; the test of
        // property change functions relies on that. Id 0 is the default member, through which a
        // function object is called.
        ++calls;
        return id == 0 && !gone ? S_OK : E_FAIL;
    }
    int calls = 0;
    bool gone = false;
};

TEST_F(UIObjectTest, AlertCaptionDefaultsToTheProgramsName) {
    std::vector<std::pair<WString, WString>> shown;
    GetUIObjectHooks().alert = [&](platform::WStringView text, platform::WStringView caption) {
        shown.emplace_back(WString(text), WString(caption));
    };
    ComPtr<UIObject> ui = Make();
    BStr text(u"Hello"), none, title(u"Title");
    EXPECT_EQ(ui->alert(text.Get(), none.Get()), S_OK);
    EXPECT_EQ(ui->alert(text.Get(), title.Get()), S_OK);
    EXPECT_EQ(ui->alert(none.Get(), title.Get()), E_INVALIDARG);
    // The refused alert without text must not reach the hook, so there are two entries. A missing
    // caption becomes "Vyn".
    EXPECT_EQ(shown, (std::vector<std::pair<WString, WString>>{{u"Hello", u"Vyn"}, {u"Hello", u"Title"}}));
}

TEST_F(UIObjectTest, ShowAndHideApplyInOrderAtTheEndOfTheBatch) {
    std::vector<std::vector<std::pair<bool, WString>>> applied;
    GetUIObjectHooks().applyUIUpdates = [&](const std::vector<std::pair<bool, WString>>& updates) {
        applied.push_back(updates);
    };
    ComPtr<UIObject> ui = Make();
    BStr a(u"A"), b(u"B"), empty;
    // Shows and hides are collected and handed over as one batch. A is shown and later hidden, and
    // both steps stay in the batch in the order they were called; they are not merged into the
    // final state.
    ui->beginUIUpdate();
    EXPECT_EQ(ui->showUI(a.Get()), S_OK);
    EXPECT_EQ(ui->showUI(b.Get()), S_OK);
    EXPECT_EQ(ui->hideUI(a.Get()), S_OK);
    EXPECT_EQ(ui->hideUI(empty.Get()), E_INVALIDARG);
    EXPECT_TRUE(applied.empty()) << "nothing before the end";
    ui->endUIUpdate();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], (std::vector<std::pair<bool, WString>>{{true, u"A"}, {true, u"B"}, {false, u"A"}}));
    EXPECT_TRUE(ui->PendingUIUpdates().empty());
    ui->endUIUpdate();
    EXPECT_EQ(applied.size(), 1u) << "an empty batch applies nothing";
    // A new batch forgets what was not applied.
    ui->showUI(a.Get());
    // The show just before was queued but never ended, so the begin has to throw it away instead
    // of mixing it into the new batch.
    ui->beginUIUpdate();
    EXPECT_TRUE(ui->PendingUIUpdates().empty());
}

TEST_F(UIObjectTest, PropertyChangeFunctionsRunForTheirPropertyUntilTheyAreGone) {
    ComPtr<UIObject> ui = Make();
    ComPtr<ScriptFunction> f = MakeCom<ScriptFunction>();
    BStr places(u"numDecimalPlaces"), unknown(u"noSuchProperty"), empty;
    // A name the object does not know still gives S_OK, so a script cannot tell from the result
    // that nothing was bound. The missing arguments below do fail.
    EXPECT_EQ(ui->bindPropertyChangeFunc(ui.Get(), unknown.Get(), f.Get()), S_OK);
    EXPECT_EQ(ui->GetPropertyNotifySinks().Count(), 0u) << "an unknown name binds nothing";
    EXPECT_EQ(ui->bindPropertyChangeFunc(ui.Get(), empty.Get(), f.Get()), E_INVALIDARG);
    EXPECT_EQ(ui->bindPropertyChangeFunc(nullptr, places.Get(), f.Get()), E_INVALIDARG);
    EXPECT_EQ(ui->bindPropertyChangeFunc(ui.Get(), places.Get(), nullptr), E_INVALIDARG);

    ASSERT_EQ(ui->bindPropertyChangeFunc(ui.Get(), places.Get(), f.Get()), S_OK);
    ui->put_numDecimalPlaces(5);
    ui->put_fontSize(20); // another property
    EXPECT_EQ(f->calls, 1);
    // Its page went: the next call fails and the sink lets go; later changes call nothing.
    f->gone = true;
    ui->put_numDecimalPlaces(6);
    // The failing call itself is counted, which makes 2. It also removes the sink, so the put of 7
    // below adds nothing to the count.
    EXPECT_EQ(f->calls, 2);
    EXPECT_EQ(ui->GetPropertyNotifySinks().Count(), 0u);
    ui->put_numDecimalPlaces(7);
    EXPECT_EQ(f->calls, 2);
}

} // namespace

namespace {

TEST(UIObjectMenus, PlacementCodesBySideAndDirection) {
    // One row for each side, with direction 0 in the first column and a nonzero direction in the
    // second. The loop uses 7 as the direction to show that the value need not be 1.
    const int expected[4][2] = {{1, 2}, {6, 5}, {3, 4}, {8, 7}};
    for (std::uint32_t side = 0; side < 4; ++side) {
        EXPECT_EQ(MenuPlacementCode(side, 0), expected[side][0]) << side;
        EXPECT_EQ(MenuPlacementCode(side, 7), expected[side][1]) << side;
    }
    // A side outside 0 to 3 gives 0, a code that does not occur in the table.
    EXPECT_EQ(MenuPlacementCode(4, 0), 0);
}

TEST_F(UIObjectTest, MenusPickedPointsAndViewportsWithoutWindows) {
    ComPtr<UIObject> ui = Make();
    // A made-up non-null pointer, never followed: it is there to show that a failed call sets the
    // result to null. Other tests in this file start their results the same way.
    IDispatch* menu = reinterpret_cast<IDispatch*>(1);
    BStr page(u"Menu.htm");
    EXPECT_EQ(ui->showMenu(page.Get(), nullptr, 0, 0, &menu), E_INVALIDARG) << "no parent element";
    EXPECT_EQ(menu, nullptr);
    int placement = -1;
    GetUIObjectHooks().showMenu = [&](platform::WStringView url, IDispatch*, int code, IDispatch** out) {
        placement = code;
        EXPECT_EQ(platform::ToUtf8(url), "Menu.htm");
        *out = nullptr;
        return S_OK;
    };
    EXPECT_EQ(ui->showMenu(page.Get(), static_cast<IVynUI*>(ui.Get()), 3, 1, &menu), S_OK);
    // Side 3 with direction 1 is the last row's second column in the table above, code 7.
    EXPECT_EQ(placement, 7);
    BStr empty(u"");
    EXPECT_EQ(ui->showMenu(empty.Get(), static_cast<IVynUI*>(ui.Get()), 0, 0, &menu), E_INVALIDARG);

    // The picked-point history as scripts see it.
    ClearPickedPointsAndRedraw();
    ComPtr<IVynPoint> last;
    EXPECT_EQ(ui->getLastPickedPoint(&last), S_OK);
    EXPECT_FALSE(last) << "nothing picked";
    GetPickedPointHistory().Append({1, 2, 3}, {});
    GetPickedPointHistory().Append({4, 5, 6}, {});
    ASSERT_EQ(ui->getLastPickedPoint(&last), S_OK);
    Point3d p;
    ASSERT_EQ(GetPointFromIVynPoint(last.Get(), &p), S_OK);
    EXPECT_EQ(p, Point3d(4, 5, 6));
    EXPECT_EQ(ui->removeLastPickedPoint(), S_OK);
    // Points and snaps run in parallel, one snap for each point, so removing a point has to
    // shorten both.
    EXPECT_EQ(GetPickedPointHistory().points.size(), 1u);
    EXPECT_EQ(GetPickedPointHistory().snaps.size(), 1u);
    EXPECT_EQ(ui->clearPickedPoints(), S_OK);
    EXPECT_TRUE(GetPickedPointHistory().points.empty());
    EXPECT_EQ(ui->removeLastPickedPoint(), S_OK) << "an empty history stays empty";

    // No viewports and no pickers: null results, not errors.
    ComPtr<IVynViewport> viewport;
    EXPECT_EQ(ui->getActiveViewport(&viewport), S_OK);
    EXPECT_FALSE(viewport);
    EXPECT_EQ(ui->getViewportUnderMouse(nullptr), E_POINTER);
    ComPtr<IVynPointPicker> picker;
    EXPECT_EQ(ui->getActivePointPicker(&picker), S_OK);
    EXPECT_FALSE(picker);
    IDispatch* made = nullptr;
    EXPECT_EQ(ui->createBackgroundImageEditor(&made), E_NOTIMPL) << "nobody makes editors yet";
}

// A page's window as the bridge hands it over: "answer" gives 42, "calls" counts the calls.
ComPtr<MemberTableDispatch> FakePageWindow(int& calls) {
    ComPtr<MemberTableDispatch> window = MakeCom<MemberTableDispatch>();
    // The lambda keeps a reference to the caller's counter, so that int has to outlive the window.
    // Two windows may share a counter, as they do in the panel test.
    window->AddMethod(u"answer", [&calls](std::vector<Variant>&, Variant& result) {
        ++calls;
        result = Variant::Int(42);
        return S_OK;
    });
    return window;
}

// Calls "answer" by name and returns its number, or -1 when the call or the conversion to an
// integer fails. The result code of the call goes out through hr, so a test can tell which error
// it was.
int AnswerOf(IDispatch* object, HRESULT& hr) {
    Variant result;
    hr = InvokeByName(object, u"answer", DISPATCH_METHOD, nullptr, 0, &result);
    Variant number;
    return SUCCEEDED(hr) && VariantChangeType(&number, &result, VT_I4) == S_OK ? number.lVal : -1;
}

TEST_F(UIObjectTest, CommandUIForwardsToTheShownPagesWindowUntilItLetsGo) {
    ComPtr<UIObject> ui = Make();
    IDispatch* out = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(ui->get_commandUI(&out), E_FAIL) << "no command panel";
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ui->get_commandUI(nullptr), E_POINTER);

    int calls = 0;
    ComPtr<MemberTableDispatch> page = FakePageWindow(calls);
    HRESULT answer = S_OK;
    // Reads answer and page at the time of the call, so the test steers later calls by changing
    // those variables. The reference added here belongs to whoever receives the window.
    GetUIObjectHooks().commandPageWindow = [&](IDispatch** window) {
        if (FAILED(answer))
            return answer;
        *window = page.Get();
        if (*window)
            (*window)->AddRef();
        return S_OK;
    };
    ComPtr<IDispatch> forwarder;
    Variant viaTable;
    // Fetched by name, the way a script does it, so the member's entry in the dispatch table is
    // tested along with the getter.
    ASSERT_EQ(GetPropertyByName(static_cast<IVynUI*>(ui.Get()), u"commandUI", &viaTable), S_OK);
    ASSERT_EQ(viaTable.vt, VT_DISPATCH);
    forwarder = viaTable.pdispVal;
    EXPECT_NE(forwarder.Get(), static_cast<IDispatch*>(page.Get())) << "a forwarder, not the page itself";
    HRESULT hr = E_FAIL;
    EXPECT_EQ(AnswerOf(forwarder.Get(), hr), 42);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(calls, 1);

    auto* held = dynamic_cast<DispatchForwarder*>(forwarder.Get());
    ASSERT_NE(held, nullptr);
    // Clearing cuts the forwarder off from the page while a script may still hold it. Later calls
    // then fail with E_FAIL and do not reach the page: the counter stays at 1 although the page
    // still exists.
    held->Clear();
    EXPECT_EQ(AnswerOf(forwarder.Get(), hr), -1);
    EXPECT_EQ(hr, E_FAIL) << "a forwarder that holds nothing fails";
    std::uint32_t count = 7;
    EXPECT_EQ(forwarder->GetTypeInfoCount(&count), E_FAIL);
    EXPECT_EQ(calls, 1);

    // A failing step's code reaches the script; a page that gives no window is E_FAIL.
    answer = E_ACCESSDENIED;
    EXPECT_EQ(ui->get_commandUI(&out), E_ACCESSDENIED);
    answer = S_OK;
    page = nullptr;
    EXPECT_EQ(ui->get_commandUI(&out), E_FAIL);
    EXPECT_EQ(out, nullptr);
}

TEST_F(UIObjectTest, PanelMembersCheckTheirArgumentsAndForwardToTheProgram) {
    ComPtr<UIObject> ui = Make();
    IDispatch* window = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(ui->getUIPanel(nullptr, &window), E_INVALIDARG);
    EXPECT_EQ(window, nullptr);
    BStr side(u"vyn://ui/SidePane.htm");
    EXPECT_EQ(ui->getUIPanel(side.Get(), &window), S_OK) << "no panels: null";
    EXPECT_EQ(window, nullptr);

    int calls = 0;
    ComPtr<MemberTableDispatch> a = FakePageWindow(calls), b = FakePageWindow(calls);
    std::vector<WString> asked;
    GetUIObjectHooks().uiPanel = [&](platform::WStringView url, IDispatch** out) {
        asked.emplace_back(url);
        *out = a.Get();
        (*out)->AddRef();
        return S_OK;
    };
    GetUIObjectHooks().uiPanels = [&](std::vector<ComPtr<IDispatch>>& out) {
        out.emplace_back(a.Get());
        // A panel without a window. It must be left out of the list, so three entries here give a
        // length of 2.
        out.emplace_back(nullptr);
        out.emplace_back(b.Get());
    };
    ASSERT_EQ(ui->getUIPanel(side.Get(), &window), S_OK);
    EXPECT_EQ(window, static_cast<IDispatch*>(a.Get()));
    window->Release();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], u"vyn://ui/SidePane.htm");
    IVynList* panels = nullptr;
    ASSERT_EQ(ui->getUIPanels(&panels), S_OK);
    // Attach takes over the reference that getUIPanels returned without adding another, so no
    // Release is needed.
    ComPtr<IVynList> list = ComPtr<IVynList>::Attach(panels);
    std::int32_t count = 0;
    ASSERT_EQ(list->get_length(&count), S_OK);
    EXPECT_EQ(count, 2) << "windows in order, none for a panel without a page";

    std::vector<WString> loaded;
    int cleared = 0, reloaded = 0, reset = 0;
    GetUIObjectHooks().loadCommandUI = [&](platform::WStringView url) { loaded.emplace_back(url); };
    GetUIObjectHooks().clearCommandUI = [&] { ++cleared; };
    GetUIObjectHooks().reloadPanels = [&] { ++reloaded; };
    GetUIObjectHooks().resetVisualStyles = [&] { ++reset; };
    BStr empty(u""), page(u"vyn://commands/Line.htm");
    // An empty URL succeeds but does not reach the hook, so the list below holds just the second
    // page.
    EXPECT_EQ(ui->loadCommandUI(empty.Get()), S_OK);
    EXPECT_EQ(ui->loadCommandUI(page.Get()), S_OK);
    EXPECT_EQ(loaded, std::vector<WString>{u"vyn://commands/Line.htm"}) << "an empty URL loads nothing";
    EXPECT_EQ(ui->clearCommandUI(), S_OK);
    EXPECT_EQ(ui->reloadPanels(), S_OK);
    EXPECT_EQ(ui->resetVisualStyles(), S_OK);
    EXPECT_EQ(cleared + reloaded + reset, 3);

    IDispatch* container = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(ui->get_commandDialog(&container), S_OK) << "no command panels: null";
    EXPECT_EQ(container, nullptr);

    // The orientation editor needs both its curves and its factory.
    bool made = false;
    GetUIObjectHooks().createOrientationEditor = [&](IDispatch*, IDispatch*, std::int32_t, IDispatch**) {
        made = true;
        return S_OK;
    };
    IDispatch* editor = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(ui->createOrientationEditor(nullptr, a.Get(), 0, &editor), E_INVALIDARG);
    EXPECT_EQ(editor, nullptr);
    EXPECT_EQ(ui->createOrientationEditor(a.Get(), nullptr, 0, &editor), E_INVALIDARG);
    // The arguments are checked before the hook is called, so neither of the two refused calls may
    // have set the flag.
    EXPECT_FALSE(made);
    EXPECT_EQ(ui->createOrientationEditor(a.Get(), b.Get(), 1, &editor), S_OK);
    EXPECT_TRUE(made);
}

} // namespace
