// The root object: components made once on first use, the shutdown writer, restoring defaults by group,
// the debug words, the log and the clipboard, help, exit and the hooks it fills.
#include "RootFixture.h"
#include "SettingsFixture.h"
#include "core/Init.h"
#include "core/Log.h"
#include "core/NumberText.h"
#include "document/DocumentServices.h"
#include "document/FileCommands.h"
#include "platform/Clipboard.h"

namespace {

using platform::WString;

using ObjectModelTest = RootFixture;

// A plain substring search: it does not tell in which section a key stands, and a longer value
// with the same beginning matches too.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A component reads its section when it is first asked for and keeps those values. Later edits of
// the file do not reach it while the root lives.
TEST_F(ObjectModelTest, ComponentsAreMadeOnceAndReadTheirSectionThen) {
    WriteIni("[Grid]\nSnapSize=2\n");
    ComPtr<IDispatch> first = Component(u"grid");
    ASSERT_TRUE(first);
    // The file now says 3, but the component was made while it said 2. Reading 2 below shows that
    // the second request did not make or reload anything.
    WriteIni("[Grid]\nSnapSize=3\n");
    ComPtr<IDispatch> second = Component(u"grid");
    // COM promises equal pointers for one object only through its IUnknown, so identities are
    // compared and not the IDispatch pointers.
    EXPECT_EQ(IdentityOf(first.Get()), IdentityOf(second.Get()));
    Variant snap;
    ASSERT_EQ(GetPropertyByName(second.Get(), u"snapSize", &snap), S_OK);
    EXPECT_EQ(snap.dblVal, 2.0);
    // C++ code and scripts must share one grid: the accessor gives the object that the root made
    // for the script property, not one of its own.
    EXPECT_EQ(GetGridObject(), FindObjectModel()->FindGrid());

    for (const char16_t* name :
         {u"ui", u"drawingAids", u"vectorMath", u"command", u"settings", u"geometryDatabase"})
        EXPECT_TRUE(Component(name)) << platform::ToUtf8(name);
    Variant version, major;
    ASSERT_EQ(GetPropertyByName(Root(), u"version", &version), S_OK);
    EXPECT_EQ(version.StringView(), u"2.0");
    ASSERT_EQ(GetPropertyByName(Root(), u"majorVersionNumber", &major), S_OK);
    EXPECT_EQ(major.ulVal, 2u);
    EXPECT_EQ(GetObjectModel()->get_ui(nullptr), E_POINTER);
}

TEST_F(ObjectModelTest, ShutdownWritesOnlyTheComponentsThatWereMade) {
    WriteIni("[Grid]\nSnapSize=7\n[Commands]\nNonRepeatingCommands=zap\n[UI]\nUIFontSize=oops\n");
    // Called for its effect alone: it makes the drawing-aids component, the single one in this
    // test that shutdown has to write.
    GetDrawingAidsObject();
    const std::string text = SaveAndRead();
    EXPECT_TRUE(Has(text, "SnapSize=7"));
    // A UI or command component would write its parsed values over such text. Since neither was
    // made, even unreadable entries survive as they were. The missing drawing-aids section, in
    // contrast, appears with its defaults.
    EXPECT_TRUE(Has(text, "NonRepeatingCommands=zap"));
    EXPECT_TRUE(Has(text, "UIFontSize=oops"));
    EXPECT_TRUE(Has(text, "[Drawing Aids]"));
    EXPECT_TRUE(Has(text, "StraightSnapLineColor=103,0,0,0"));
}

TEST_F(ObjectModelTest, RestoreDefaultsByGroup) {
    // The flags tell which groups are expected back at their defaults. Group names ignore case, an
    // empty name means the same as "all", and an unknown name changes nothing yet still returns
    // S_OK.
    struct Case {
        const char16_t* group;
        bool general, grid, snaps, importExport;
    } cases[] = {
        {u"GRID", false, true, false, false},    {u"", true, true, true, true},
        {u"all", true, true, true, true},        {u"bogus", false, false, false, false},
        {u"snaps", false, false, true, false},   {u"ImportExport", false, false, false, true},
        {u"general", true, false, false, false},
    };
    for (const Case& c : cases) {
        // Each round starts with a new root and moves one value of every group off its default, so
        // that a restore which does too little or too much shows.
        ReleaseObjectModel();
        GetUIObject()->put_numDecimalPlaces(7);
        GetGridObject()->put_snapSize(0.5);
        GetDrawingAidsObject()->put_gridSnap(VARIANT_TRUE);
        GetDrawingAidsObject()->put_objectSnapEnd(VARIANT_FALSE);
        GetImportExportSettings()->put_objExportScaleFactor(3);
        BStr group(c.group);
        EXPECT_EQ(GetImportExportSettings()->restoreDefaults(group), S_OK);
        const std::string label = platform::ToUtf8(c.group);
        // Being at the default is compared with the flag, so both answers are tested. For "GRID"
        // the snap size must be 1.0 again while the decimal places must still be 7.
        EXPECT_EQ(GetUIObject()->Settings().numDecimalPlaces == 2, c.general) << label;
        EXPECT_EQ(GetGridObject()->Settings().snapSize == 1.0, c.grid) << label;
        EXPECT_EQ(GetDrawingAidsObject()->Settings().objectSnapEnd, c.snaps) << label;
        EXPECT_TRUE(GetDrawingAidsObject()->Settings().gridSnap) << label; // a master switch stays
        EXPECT_EQ(GetImportExportSettings()->Export().objScale == 1.0, c.importExport) << label;
    }
    // The group may be left out.
    Variant none;
    // Called by name because a C++ call can't leave out the argument. The last round restored
    // "general" and left the snap size at 0.5, so the 1.0 below comes from this call.
    EXPECT_EQ(
        InvokeByName(Component(u"settings").Get(), u"restoreDefaults", DISPATCH_METHOD, nullptr, 0, &none),
        S_OK);
    EXPECT_EQ(GetGridObject()->Settings().snapSize, 1.0);
}

TEST_F(ObjectModelTest, DebugWordsLogAndClipboard) {
    int redraws = 0;
    GetObjectModelHooks().redrawMainWindow = [&] { ++redraws; };
    ObjectModel* root = GetObjectModel();
    const std::string logBefore = core::ReadLog();
    // None of these words may redraw the window or fail, whether known, empty or unknown. The loop
    // has to run before the [Debug] section is written below, since that turns the crash test on.
    for (const char16_t* word : {u"testcrash2", u"TESTCRASH2", u"", u"nonsense", u"testcrash"}) {
        BStr text(word);
        EXPECT_EQ(root->test(text), S_OK); // testcrash: the crash-test key is off
    }
    EXPECT_EQ(redraws, 0);
    BStr llama(u"LlamaMode");
    const bool before = g_LlamaMode;
    // The word flips the flag, so it is sent twice to leave the global as it was found. Each flip
    // redraws the main window, which makes the count 2.
    root->test(llama);
    EXPECT_NE(g_LlamaMode, before);
    root->test(llama);
    EXPECT_EQ(g_LlamaMode, before);
    EXPECT_EQ(redraws, 2);
    EXPECT_FALSE(IsCrashTestEnabled());
    // The key is looked up at each question: the answer changes although the root object is the
    // same one as before.
    WriteIni("[Debug]\nEnableCrashTest=y\n");
    EXPECT_TRUE(IsCrashTestEnabled());

    const std::string logNow = core::ReadLog();
    BStr empty(u""), line(u"a line from a script\n");
    root->log(empty);
    // An empty text adds nothing to the log, not even a line end.
    EXPECT_EQ(core::ReadLog(), logNow);
    root->log(line);
    BSTR log = nullptr;
    ASSERT_EQ(root->getLog(&log), S_OK);
    EXPECT_TRUE(Has(platform::ToUtf8(BStrView(log)), "a line from a script\n"));
    SysFreeString(log);
    (void)logBefore;

    // The clipboard gets a known text first, since otherwise an ignored empty copy could not be
    // told from one that cleared it.
    platform::GetClipboard().SetText(u"kept");
    root->copyTextToClipboard(empty);
    EXPECT_EQ(platform::GetClipboard().GetText().value_or(u""), u"kept");
    BStr copied(u"copied");
    root->copyTextToClipboard(copied);
    EXPECT_EQ(platform::GetClipboard().GetText().value_or(u""), u"copied");
}

TEST_F(ObjectModelTest, HelpOpensTheReferenceAtTheTopic) {
    std::vector<WString> opened;
    ObjectModelHooks& hooks = GetObjectModelHooks();
    hooks.openAddress = [&](const WString& address) {
        opened.push_back(address);
        return true;
    };
    // The hooks read these two variables by reference, so changing them sets the scene for the
    // next launchHelp.
    WString dialog = u"vyn://ui/MeshDialog.htm", command = u"Fillet Edges";
    hooks.focusedDialogPage = [&] { return dialog; };
    hooks.commandPanelCommand = [&] { return command; };
    ObjectModel* root = GetObjectModel();
    root->launchHelp();
    dialog = u"vyn://ui/Options.htm?x";
    root->launchHelp();
    dialog.clear();
    root->launchHelp();
    command.clear();
    root->launchHelp();
    ASSERT_EQ(opened.size(), 4u);
    const WString docs = GetDocsDir();
    EXPECT_EQ(opened[0], u"file://" + docs + u"vyn_command_reference.htm#meshdialog");
    // The query after the page name is dropped as well, so Options.htm?x gives #options, which is
    // 8 characters long.
    EXPECT_EQ(opened[1].substr(opened[1].size() - 8), u"#options");
    // Without a dialog the command in the panel is the topic, with its space written as %20. With
    // neither, the help's start page is opened.
    EXPECT_EQ(opened[2].substr(opened[2].size() - 15), u"#fillet%20edges");
    EXPECT_EQ(opened[3], u"file://" + docs + u"vyn_help.htm");

    EXPECT_EQ(HelpAddress(u"/opt/my docs/", u"Mesh Dialog", u""),
              u"file:///opt/my%20docs/vyn_command_reference.htm#mesh%20dialog");
    // A language's own page wins when it exists.
    const std::string docsDir = m_dir + "/docs/";
    // A real directory is needed because the language page is looked for on disk. Only the German
    // page is made, so French falls back to vyn_help.htm, which is returned although it does not
    // exist here either.
    std::filesystem::create_directories(docsDir);
    std::ofstream(docsDir + "vyn_help_German.htm") << "<html></html>";
    EXPECT_EQ(HelpAddress(platform::FromUtf8(docsDir), u"", u"German"),
              platform::FromUtf8("file://" + docsDir + "vyn_help_German.htm"));
    EXPECT_EQ(HelpAddress(platform::FromUtf8(docsDir), u"", u"French"),
              platform::FromUtf8("file://" + docsDir + "vyn_help.htm"));
}

TEST_F(ObjectModelTest, ExitAndEditingTheIniGoThroughTheCloseQuestion) {
    std::vector<bool> closes;
    ObjectModelHooks& hooks = GetObjectModelHooks();
    // The flag tells whether the window closes without asking. A script that calls exit with no
    // argument gets the question, and passing true skips it.
    hooks.closeMainWindow = [&](bool noQuery) { closes.push_back(noQuery); };
    Variant result, yes = Variant::Bool(true);
    ASSERT_EQ(InvokeByName(Root(), u"exit", DISPATCH_METHOD, nullptr, 0, &result), S_OK);
    ASSERT_EQ(InvokeByName(Root(), u"exit", DISPATCH_METHOD, &yes, 1, &result), S_OK);
    EXPECT_EQ(closes, (std::vector<bool>{false, true}));

    closes.clear();
    // The dialog's result decides what happens: with 1 the file is not edited, with the text "0"
    // it is. The fake dialog reads this variable by reference, so the assignment below changes its
    // next answer.
    Variant answer = Variant::Int(1);
    std::vector<WString> pages;
    hooks.runModalDialog = [&](platform::WStringView page, Variant& out) {
        pages.emplace_back(page);
        out = answer;
        return true;
    };
    SettingsObject* settings = GetImportExportSettings();
    settings->editIniFile(); // declined
    answer = Variant::String(u"0");
    settings->editIniFile(); // agreed: the main window asks to save as at any close
    EXPECT_EQ(pages, (std::vector<WString>{u"PromptEditIni.htm", u"PromptEditIni.htm"}));
    EXPECT_EQ(closes, std::vector<bool>{false});
    // This setting belongs to core and is not among the hooks that TearDown puts back, so the test
    // clears it itself.
    core::SetOpenFileAtShutdown(u"");
    BSTR path = nullptr;
    settings->getIniPath(&path);
    EXPECT_EQ(platform::ToUtf8(BStrView(path)), m_path);
    SysFreeString(path);
}

TEST_F(ObjectModelTest, FillsTheHooksOfCoreAndDocument) {
    WriteIni("[UI]\nDecimalPlacesToDisplay=5\nShowTrailingZeros=y\n[FileDialog]\nExcludeFileTypes=stp igs\n");
    // Making the root is enough to fill the number and file-dialog settings from the file; no
    // component has to be asked for first.
    GetObjectModel();
    EXPECT_EQ(GetNumberDisplaySettings().decimalPlaces, 5);
    EXPECT_TRUE(GetNumberDisplaySettings().showTrailingZeros);
    // -1 means the number of decimals from the settings. With 5 places and trailing zeros shown, 1
    // becomes 1.00000.
    EXPECT_EQ(FormatNumber(1, -1), u"1.00000");
    GetUIObject()->put_numDecimalPlaces(1);
    // The put reaches the number formatting at once. 1.25 is exact in binary and so a true tie at
    // one decimal, which goes to the even digit: 1.2 and not 1.3.
    EXPECT_EQ(FormatNumber(1.25, -1), u"1.2");

    EXPECT_EQ(GetFileDialogSettings().excludeFileTypes, u"stp igs");
    GetDocumentServices().addRecentFile(u"/x/model.3dm", 2);
    ASSERT_EQ(GetUIObject()->RecentFiles().size(), 1u);
    EXPECT_EQ(GetUIObject()->RecentFiles()[0].flag, RecentFileFlag_ReadOnly);

    GUID id = MakeGuid("{11111111-2222-3333-4444-555555555555}");
    // The id is kept by the drawing-aids object, while the document reads and clears it through
    // its services. Cleared means the all-zero GUID.
    GetDrawingAidsObject()->SetRememberedConstructionLineId(id);
    EXPECT_EQ(GetDocumentServices().getRememberedConstructionLineId(), id);
    GetDocumentServices().resetRememberedConstructionLineId();
    EXPECT_EQ(GetDrawingAidsObject()->GetRememberedConstructionLineId(), GUID{});

    ReleaseObjectModel();
    // Services left in place would reach into a root that is gone, so releasing it empties them
    // and the number display falls back to 2 places.
    EXPECT_FALSE(GetDocumentServices().addRecentFile);
    EXPECT_EQ(GetNumberDisplaySettings().decimalPlaces, 2); // the defaults again
}

} // namespace

namespace {

TEST_F(ObjectModelTest, PagesTakeTheUIFont) {
    WriteIni("[UI]\nUIFontName=Some Font\nUIFontSize=12.5\n");
    // The fixture reports every font as not installed, so the font named in the file has to be
    // declared present here.
    GetUIObjectHooks().isFontInstalled = [](platform::WStringView family) { return family == u"Some Font"; };
    std::vector<std::pair<WString, WString>> styles;
    // The function hands out the style as pairs of property and value, which the caller applies.
    // The size gets the unit pt and no needless decimals: 12.5pt, but 10pt.
    SetDocumentFont([&](platform::WStringView property, platform::WStringView value) {
        styles.emplace_back(property, value);
    });
    EXPECT_EQ(styles, (std::vector<std::pair<WString, WString>>{{u"fontFamily", u"Some Font"},
                                                                {u"fontSize", u"12.5pt"}}));
    EXPECT_EQ(FontSizeText(10), u"10pt");

    // A change of the size reaches the pages through the font hook.
    std::vector<float> applied;
    GetUIObjectHooks().applyFont = [&](platform::WStringView, float size) { applied.push_back(size); };
    // 31 is above the largest size and is brought down to 30 before the hook runs, so the pages
    // don't get the value that was asked for.
    Variant size = Variant::Double(31);
    ASSERT_EQ(PutPropertyByName(Component(u"ui").Get(), u"fontSize", size), S_OK);
    EXPECT_EQ(applied, std::vector<float>{30});
}

} // namespace
