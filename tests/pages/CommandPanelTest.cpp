// The command panels of a side pane driven as the command manager drives them: pages loaded in the
// background and shown once complete, with "Initialize" and "Shutdown", persisted control values across
// runs, the modal push and pop, and loads that fail or never complete.
#include "PagesFixture.h"

#include "objectmodel/DispatchForwarder.h"
#include "objectmodel/GridObject.h"
#include "objectmodel/UIObject.h"
#include "ui/FlyoutWindow.h"
#include "ui/ScriptDialogs.h"
#include "ui/UIPanelMembers.h"
#include "ui/controls/CommandPageDisplay.h"
#include "ui/controls/InputBinding.h"
#include "ui/controls/TextInputHost.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

constexpr HRESULT kAbort = HRESULT(0x80004004);

class CommandPanelFixture : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        vyn = MakeCom<TestHost>();
        SetPageGlobal("vyn", ComPtr<IDispatch>(vyn.Get()));
        // The command manager's option store, recorded.
        GetCommandPanelHooks().setOption = [this](const platform::WString& key, const Variant& value) {
            options[key] = value;
            Variant text;
            VariantChangeType(&text, &value, VT_BSTR);
            reports.push_back("save " + platform::ToUtf8(key) + " " + platform::ToUtf8(text.StringView()));
        };
        GetCommandPanelHooks().getOption = [this](const platform::WString& key, Variant& value) {
            auto found = options.find(key);
            if (found == options.end())
                return false;
            value = found->second;
            return true;
        };
        Open("vyn://ui/sidepane.htm");
        ASSERT_TRUE(uitest::WaitFor([] { return GetCommandUIContainer(CommandUIKind::Command) != nullptr; }))
            << "the command panel never registered";
    }
    void TearDown() override {
        SetPageGlobal("vyn", nullptr);
        PagesFixture::TearDown();
    }
    // Loads the page into the command panel and shows it once the panels are idle, as the command
    // manager's idle step does.
    void ShowCommandPage(const std::string& url) {
        ASSERT_EQ(LoadCommandUI(CommandUIKind::Command, platform::FromUtf8(url)), S_OK);
        ASSERT_TRUE(uitest::WaitFor([] { return IsCommandUIIdle(); })) << url << " never completed";
        ClearCommandUI(CommandUIKind::Command);
        ASSERT_EQ(ShowLoadedCommandUI(CommandUIKind::Command), S_OK);
    }
    std::string PageValue(const std::string& id) {
        return Eval("cmdPanel.CommandUIContainer.GetElementById('" + id + "').value");
    }
    std::string Displays() { return Eval("String(Array.from(cmdPanel.children).map(e => e.style.display))"); }
    bool Reported(const std::string& text) {
        return std::find(reports.begin(), reports.end(), text) != reports.end();
    }
    ComPtr<TestHost> vyn;
    std::map<platform::WString, Variant> options;
};

TEST_F(CommandPanelFixture, ACommandPageShowsAndKeepsItsValuesIntoTheNextRun) {
    EXPECT_TRUE(IsCommandUIIdle());
    EXPECT_EQ(Eval("cmdPanel.CommandUIContainer.kind"), "1");
    EXPECT_EQ(Eval("setPanel.CommandUIContainer.kind"), "0");
    EXPECT_EQ(Eval("secondPanel.CommandUIContainer.kind"), "1")
        << "\"CommandSet\" in other case is a command panel";
    EXPECT_EQ(GetCommandUIContainer(CommandUIKind::CommandSet) != nullptr, true);
    SetDontCompactSceneBrowser(true);
    EXPECT_EQ(Eval("String(window.g_DontCompactSceneBrowser)"), "undefined")
        << "only an existing global is set";
    Eval("window.g_DontCompactSceneBrowser = false");
    SetDontCompactSceneBrowser(true);
    EXPECT_EQ(Eval("g_DontCompactSceneBrowser"), "true");

    ShowCommandPage("vyn://commands/radius.htm");
    ASSERT_TRUE(uitest::WaitFor([this] { return !reports.empty(); }));
    EXPECT_EQ(reports, std::vector<std::string>{"Initialize radius object object 5 1"})
        << "Initialize runs once, with vyn and vynCommandUI, and the defaults";
    EXPECT_EQ(Eval("getComputedStyle(cmdPanel).display"), "block");
    bool shown = false;
    EXPECT_EQ(GetCommandUIOption(u"radius", u"isConnected", shown), S_OK);
    EXPECT_TRUE(shown);
    Snapshot("command_panel_radius");

    // The user changes both values; the command ends.
    Eval("cmdPanel.CommandUIContainer.GetElementById('radius').value = '7.5'");
    Eval("cmdPanel.CommandUIContainer.GetElementById('flat').value = '3'");
    reports.clear();
    ASSERT_EQ(ClearCommandUI(CommandUIKind::Command), S_OK);
    EXPECT_EQ(reports,
              (std::vector<std::string>{"save vyn://commands/radius.htmradius 7.5", "Shutdown radius"}))
        << "the page's objects are told before its Shutdown; a control with persist false is not one";
    EXPECT_EQ(Eval("getComputedStyle(cmdPanel).display"), "none");

    // The next run starts from the kept value; the other control from its default.
    reports.clear();
    ShowCommandPage("vyn://commands/radius.htm");
    ASSERT_TRUE(uitest::WaitFor([this] { return !reports.empty(); }));
    EXPECT_EQ(reports.front(), "Initialize radius object object 7.5 1");

    // The next command's page replaces it: the old page's objects are told, then its Shutdown runs, then
    // the new page's Initialize.
    reports.clear();
    ShowCommandPage("vyn://commands/second.htm");
    EXPECT_EQ(reports, (std::vector<std::string>{"save vyn://commands/radius.htmradius 7.5",
                                                 "Shutdown radius", "Initialize second"}));
}

// A command page's frame runs the side pane's runtime function with its own window: its own behaviours and
// state, and its style properties, handler scripts, events and errors belong to the frame.
TEST_F(CommandPanelFixture, ACommandPageRunsTheSidePanesRuntimeForItsOwnWindow) {
    ShowCommandPage("vyn://commands/radius.htm");
    ASSERT_TRUE(uitest::WaitFor([this] { return !reports.empty(); }));
    Eval("window.page = cmdPanel.CommandUIContainer.GetActiveViewlink().defaultView;"
         "window.radius = page.document.getElementById('radius'), 0");
    EXPECT_EQ(Eval("typeof page.__vynRuntime === 'function' && page.__vynRuntime === window.__vynRuntime"),
              "true");
    EXPECT_EQ(Eval("page.VynBehaviors !== window.VynBehaviors"), "true");
    EXPECT_EQ(
        Eval("page.VynBehaviors.behaviorOf(radius) !== null && VynBehaviors.behaviorOf(radius) === null"),
        "true")
        << "each window's runtime knows its own elements";
    // The behaviour's style property is registered in the frame's document: a child does not inherit it.
    EXPECT_EQ(Eval("const child = page.document.createElement('span'); radius.appendChild(child);"
                   "JSON.stringify(page.getComputedStyle(child).getPropertyValue('--behavior').trim())"),
              "\"\"");
    // So are the flags, the buttons' and the painters' properties, in the frame and in the side pane itself;
    // a property the runtime does not read is inherited as any custom property.
    Eval("window.inherited = (view, name) => { const doc = view.document;"
         " const parent = doc.createElement('div'), child = doc.createElement('span');"
         " parent.style.setProperty(name, 'x'); parent.appendChild(child); doc.body.appendChild(parent);"
         " const value = view.getComputedStyle(child).getPropertyValue(name).trim(); parent.remove();"
         " return value === 'x'; }, 0");
    const struct {
        const char* property;
        bool inherited;
    } properties[] = {{"--behavior", false}, {"--persist", false},   {"--notabindex", false},
                      {"--menu", false},     {"--knobImage", false}, {"--notOneOfOurs", true}};
    for (const char* view : {"page", "window"})
        for (const auto& p : properties)
            EXPECT_EQ(Eval(std::string("inherited(") + view + ", '" + p.property + "')"),
                      p.inherited ? "true" : "false")
                << view << " " << p.property;
    // A handler attribute runs in the frame's global scope, with an event of the frame.
    Eval("radius.setAttribute('onprobe', 'window.probed = event instanceof CustomEvent');"
         "page.VynBehaviors.fireElementEvent(radius, 'onprobe', {}), 0");
    EXPECT_EQ(Eval("[page.probed, String(window.probed)].join()"), "true,undefined");
    EXPECT_EQ(Eval("new page.VynBehaviors.CheckedFailure(1) instanceof page.Error"), "true");
    // The frame's timers are the frame's: they go with it.
    EXPECT_EQ(Eval("window.ticks = 0; page.VynBehaviors.CallbackTimer && (window.frameTimer ="
                   " new page.VynBehaviors.CallbackTimer(() => ++window.ticks)).start(20, true) > 0"),
              "true");
    ASSERT_TRUE(WaitForScript("ticks > 0"));
    ASSERT_EQ(ClearCommandUI(CommandUIKind::Command), S_OK);
    ASSERT_TRUE(WaitForScript("!page.frameElement")) << "the page's frame is still in the panel";
    Eval("window.ticksAtUnload = ticks");
    uitest::Settle();
    g_usleep(150 * 1000);
    uitest::Settle();
    EXPECT_EQ(Eval("ticks === ticksAtUnload"), "true") << "a timer of the unloaded page went on";
}

// A command panel whose pages bind to a setting of the program.
class BoundCommandPanelFixture : public CommandPanelFixture {
protected:
    void SetUp() override {
        const auto path = std::filesystem::temp_directory_path() / "vyn-pages-bound-panel.ini";
        std::filesystem::remove(path);
        settings = std::make_unique<core::SettingsFile>(platform::FromUtf8(path.string()));
        grid = MakeCom<GridObject>(*settings);
        grid->put_size(2.5);
        grid->put_snapSize(0.25);
        SetPageGlobal("grid", ComPtr<IDispatch>(static_cast<IDispatch*>(grid.Get())));
        CommandPanelFixture::SetUp();
    }
    void TearDown() override {
        CommandPanelFixture::TearDown();
        SetPageGlobal("grid", nullptr);
    }
    void ShowGridPage() {
        reports.clear();
        ShowCommandPage("vyn://commands/gridsize.htm");
        ASSERT_TRUE(uitest::WaitFor([this] { return !reports.empty(); }));
    }
    std::size_t Sinks() const { return grid->GetPropertyNotifySinks().Count(); }
    // The sources the panel bound for the shown page while it loaded: "name taken changed" each.
    std::string HandedSources() {
        return Eval("(() => { const page = cmdPanel.CommandUIContainer.GetActiveViewlink();"
                    " const handed = page && page.defaultView.frameElement.__vynBindAnswers || [];"
                    " return handed.map((e) => [e.name, e.taken, e.changed].join(' ')).join(', '); })()");
    }
    std::unique_ptr<core::SettingsFile> settings;
    ComPtr<GridObject> grid;
};

// A command page bound to a setting, shown again and again: its bindings start from the setting as it is
// then (also when it changed while the page loaded), follow it both ways while shown, and leave no page
// sink behind when the page goes, binds nothing, or is replaced before it completed. From the second
// time on, the panel binds the page's sources while the page loads and the page's bindings take them.
TEST_F(BoundCommandPanelFixture, ABoundPageShownAgainFollowsTheSettingAndLeavesNoSinkBehind) {
    ShowGridPage();
    EXPECT_EQ(reports.front(), "Initialize gridsize 2.5 0.25");
    EXPECT_EQ(HandedSources(), "") << "the panel knew nothing of the page yet";
    const std::size_t bound = Sinks();
    EXPECT_EQ(bound, 1u) << "one page sink for the setting";
    ASSERT_EQ(ClearCommandUI(CommandUIKind::Command), S_OK);
    ASSERT_TRUE(uitest::WaitFor([&] { return Sinks() == 0; })) << "the unloaded page left a sink";

    // Shown again: the values as they are now, the setting's later changes, and back the other way.
    grid->put_size(4);
    ShowGridPage();
    EXPECT_EQ(reports.front(), "Initialize gridsize 4 0.25");
    EXPECT_EQ(HandedSources(), "size true false, snapSize true false");
    EXPECT_EQ(Sinks(), bound);
    grid->put_size(6);
    EXPECT_EQ(PageValue("size"), "6");
    grid->put_snapSize(0.75);
    EXPECT_EQ(PageValue("snap"), "0.75") << "the second property of the setting follows it too";
    Eval("cmdPanel.CommandUIContainer.GetElementById('snap').value = 0.5");
    double snap = 0;
    grid->get_snapSize(&snap);
    EXPECT_EQ(snap, 0.5);
    ASSERT_EQ(ClearCommandUI(CommandUIKind::Command), S_OK);
    ASSERT_TRUE(uitest::WaitFor([&] { return Sinks() == 0; })) << "the unloaded page left a sink";

    // The setting changes while the page loads, before its bindings ran: they get the new value.
    Eval("window.sizeWhileLoading = 7");
    ShowGridPage();
    EXPECT_EQ(reports.front(), "Initialize gridsize 7 0.5");
    EXPECT_EQ(HandedSources(), "size true true, snapSize true true") << "the change came before the bindings";
    grid->put_size(7.5);
    EXPECT_EQ(PageValue("size"), "7.5");
    ASSERT_EQ(ClearCommandUI(CommandUIKind::Command), S_OK);
    Eval("delete window.sizeWhileLoading");

    // A page that binds nothing this time advises nothing.
    Eval("window.unbound = true");
    ShowGridPage();
    EXPECT_EQ(reports.front(), "Initialize gridsize  ");
    EXPECT_TRUE(uitest::WaitFor([&] { return Sinks() == 0; })) << "a page without bindings left a sink";
    grid->put_size(8);
    EXPECT_EQ(PageValue("size"), "");
    ASSERT_EQ(ClearCommandUI(CommandUIKind::Command), S_OK);
    Eval("delete window.unbound");

    // A load that the next one replaces before it completed leaves nothing advised.
    ShowGridPage();
    ASSERT_EQ(ClearCommandUI(CommandUIKind::Command), S_OK);
    ASSERT_EQ(LoadCommandUI(CommandUIKind::Command, u"vyn://commands/gridsize.htm"), S_OK);
    reports.clear();
    ShowCommandPage("vyn://commands/second.htm");
    EXPECT_EQ(reports, std::vector<std::string>{"Initialize second"});
    EXPECT_TRUE(uitest::WaitFor([&] { return Sinks() == 0; })) << "the replaced load left a sink";
    ASSERT_EQ(ClearCommandUI(CommandUIKind::Command), S_OK);
}

TEST_F(CommandPanelFixture, PushHidesThePageBelowAndPopShowsIt) {
    ShowCommandPage("vyn://commands/radius.htm");
    EXPECT_EQ(RunCommandUI(u""), E_INVALIDARG);
    EXPECT_EQ(Eval("String(-2147024809)"), "-2147024809");
    Eval("cmdPanel.push('').then(hr => tester.report('push empty ' + hr))");
    ASSERT_TRUE(uitest::WaitFor([this] { return Reported("push empty -2147024809"); }));

    reports.clear();
    ASSERT_EQ(RunCommandUI(u"vyn://commands/second.htm"), S_OK) << "the modal push returns once shown";
    EXPECT_TRUE(Reported("Initialize second"));
    EXPECT_EQ(Displays(), "block,none") << "the newest page stands first; the page below is hidden";
    EXPECT_EQ(Eval("calls.join()"), "") << "no palette state is saved over a shown page";
    Snapshot("command_panel_pushed");

    ASSERT_EQ(PopCommandUI(), S_OK);
    EXPECT_TRUE(Reported("Shutdown second"));
    EXPECT_EQ(Displays(), "block");
    ASSERT_EQ(PopCommandUI(), S_OK);
    EXPECT_EQ(Eval("getComputedStyle(cmdPanel).display"), "none") << "popping the last hides the panel";
    EXPECT_EQ(Eval("calls.join()"), "restore");
    EXPECT_EQ(PopCommandUI(), E_FAIL);
    EXPECT_EQ(Eval("cmdPanel.pop()"), "0") << "pop from script never fails";
    EXPECT_EQ(Eval("calls.join()"), "restore");

    // A push on an empty panel saves the palette state and compacts the headers, with the header above
    // the first of the running command's buttons that stands in a palette.
    std::vector<ComPtr<IDispatch>> buttons;
    for (const char16_t* id : {u"looseButton", u"lineButton"}) {
        ComPtr<IDispatch> button;
        ASSERT_EQ(panel->FindElement(id, &button), S_OK);
        buttons.push_back(button);
    }
    GetCommandPanelHooks().activeCommandButtons = [&] { return buttons; };
    ASSERT_EQ(RunCommandUI(u"vyn://commands/second.htm"), S_OK);
    EXPECT_EQ(Eval("calls.join()"), "restore,save,compact curvesHeader");
    PopCommandUI();
    buttons.erase(buttons.begin() + 1);
    ASSERT_EQ(RunCommandUI(u"vyn://commands/second.htm"), S_OK);
    EXPECT_EQ(Eval("calls.slice(-1).join()"), "compact none") << "a button outside every palette gives none";
}

TEST_F(CommandPanelFixture, ThePersistedValuesOfAPagesControlsComeBackAsTheyWereStored) {
    // Asked for together as the controls become ready (the first time by the page, then by the panel
    // while the page loads again): each must come back as asking alone gives it, as stored at that time.
    const platform::WString page = u"vyn://commands/stored.htm";
    struct Case {
        const char* id;
        Variant stored;
        const char* json;
    };
    const Case first[] = {
        {"text", Variant::String(u"say \"hi\" \\ back\nslash\t"), R"("say \"hi\" \\ back\nslash\t")"},
        {"real", Variant::Double(2.5), "2.5"},
        {"flag", Variant::Bool(true), "true"},
        {"none", Variant(), R"("4")"},
        {"wide", Variant::String(u"\U0001F600 wide"), "\"\U0001F600 wide\""},
        {"whole", Variant::Int(-7), "-7"},
    };
    const Case second[] = {
        {"text", Variant::String(u"later"), R"("later")"},
        {"real", Variant(), R"("1")"},
        {"flag", Variant::Bool(false), "false"},
        {"none", Variant::Int(12), "12"},
        {"wide", Variant::String(u"\U0001F601"), "\"\U0001F601\""},
        {"whole", Variant::Double(0.25), "0.25"},
    };
    for (const auto* run : {first, second}) {
        SCOPED_TRACE(run == first ? "first show" : "shown again");
        options.clear();
        for (const Case* c = run; c != run + std::size(first); ++c)
            if (c->stored.vt != VT_EMPTY)
                options[page + platform::FromUtf8(c->id)] = c->stored;
        reports.clear();
        ShowCommandPage("vyn://commands/stored.htm");
        ASSERT_TRUE(uitest::WaitFor([this] { return Reported("Initialize stored"); }));
        for (const Case* c = run; c != run + std::size(first); ++c)
            EXPECT_EQ(Eval(std::string("JSON.stringify(cmdPanel.CommandUIContainer.GetElementById('") +
                           c->id + "').value)"),
                      c->json)
                << c->id;
        ASSERT_EQ(ClearCommandUI(CommandUIKind::Command), S_OK);
    }
}

TEST_F(CommandPanelFixture, AnUnloadingPagesValuesAreStoredTogetherEachUnderItsKeyAndType) {
    // The page's controls store their values in one go as it unloads: each must reach its own key, in
    // document order, with the type storing it alone gives it.
    ShowCommandPage("vyn://commands/stored.htm");
    ASSERT_TRUE(uitest::WaitFor([this] { return Reported("Initialize stored"); }));
    Eval("(() => { const set = (id, v) => { cmdPanel.CommandUIContainer.GetElementById(id).value = v; };"
         " set('text', 'two\\nlines'); set('real', 2.5); set('flag', true); set('wide', '\U0001F600');"
         " set('whole', -7); })()");
    reports.clear();
    ASSERT_EQ(ClearCommandUI(CommandUIKind::Command), S_OK);
    struct Case {
        const char* id;
        Variant value;
    } const cases[] = {
        {"text", Variant::String(u"two\nlines")},
        {"real", Variant::Double(2.5)},
        {"flag", Variant::Bool(true)},
        {"none", Variant::String(u"4")},
        {"wide", Variant::String(u"\U0001F600")},
        {"whole", Variant::Int(-7)},
    };
    auto text = [](const Variant& value) {
        Variant converted;
        return VariantChangeType(&converted, &value, VT_BSTR) == S_OK
                   ? platform::ToUtf8(converted.StringView())
                   : std::string("?");
    };
    std::vector<std::string> saves;
    for (const Case& c : cases) {
        const platform::WString key = u"vyn://commands/stored.htm" + platform::FromUtf8(c.id);
        saves.push_back("save " + platform::ToUtf8(key) + " " + text(c.value));
        ASSERT_TRUE(options.count(key)) << c.id;
        EXPECT_EQ(options[key].vt, c.value.vt) << c.id;
        EXPECT_EQ(text(options[key]), text(c.value)) << c.id;
    }
    EXPECT_EQ(reports, saves);

    // Keys and values that do not pair up store nothing.
    options.clear();
    EXPECT_EQ(Eval("(() => { try { __vynBehaviorHost.setOptions('a\\nb', 1); return 'stored'; }"
                   " catch (e) { return 'refused'; } })()"),
              "refused");
    EXPECT_TRUE(options.empty());
}

TEST_F(CommandPanelFixture, TheNumbersOfACommandPagesTextInputsComeBackInTheNextRuns) {
    InstallTextInputs();
    const platform::WString page = u"vyn://commands/numbers.htm";
    options[page + u"width"] = Variant::Double(2.5);
    options[page + u"rounded"] = Variant::Double(2.5);
    ShowCommandPage("vyn://commands/numbers.htm");
    ASSERT_TRUE(uitest::WaitFor([this] { return Reported("Initialize numbers 2.5 4 3"); }))
        << "a stored number, else the field's own";
    // Two fields that come back with the same number show it each as its own style formats it.
    const auto text = [this](const char* id) {
        return Eval(std::string("cmdPanel.CommandUIContainer.GetElementById('") + id + "').value");
    };
    EXPECT_EQ(text("width"), "2.5");
    EXPECT_EQ(text("rounded"), Eval("VynBehaviors.host().service('textInputs').formatNumber(2.5, 0)"));
    EXPECT_NE(text("rounded"), "2.5");
    Eval("(() => { const get = (id) => cmdPanel.CommandUIContainer.GetElementById(id);"
         " get('height').numericValue = 6; get('count').integerValue = 9; })()");
    ASSERT_EQ(ClearCommandUI(CommandUIKind::Command), S_OK);
    for (const char16_t* id : {u"width", u"height", u"count"})
        EXPECT_TRUE(options.count(page + id)) << platform::ToUtf8(id);
    // Shown twice more: the first time the panel asks for the page's options as it loads; in between, the
    // program changes one of them.
    for (const char* expected : {"Initialize numbers 2.5 6 9", "Initialize numbers 2.5 6 11"}) {
        reports.clear();
        ShowCommandPage("vyn://commands/numbers.htm");
        ASSERT_TRUE(uitest::WaitFor([this] { return !reports.empty(); }));
        EXPECT_EQ(reports.front(), expected);
        ASSERT_EQ(ClearCommandUI(CommandUIKind::Command), S_OK);
        options[page + u"count"] = Variant::Int(11);
    }
}

TEST_F(CommandPanelFixture, APushThatCannotLoadKeepsThePageBelow) {
    ShowCommandPage("vyn://commands/radius.htm");
    EXPECT_EQ(RunCommandUI(u"vyn://commands/missing.htm"), E_FAIL);
    EXPECT_EQ(Displays(), "block") << "the page below stays shown";
    EXPECT_TRUE(IsCommandUIIdle());
    // A push whose page never completes waits until its command is cancelled.
    reports.clear();
    g_timeout_add(
        50,
        [](gpointer) {
            CancelCommandUIPush();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    EXPECT_EQ(RunCommandUI(u"vyn://commands/never.htm"), kAbort);
    EXPECT_EQ(Displays(), "block");
    EXPECT_FALSE(Reported("Initialize never"));

    // A page shown before (the panel asks for its controls' options as it loads it again) that cannot
    // load any more.
    ASSERT_EQ(RunCommandUI(u"vyn://commands/stored.htm"), S_OK);
    ASSERT_EQ(PopCommandUI(), S_OK);
    const platform::html::SchemeHandler serve = host->GetSchemeHandler();
    host->SetSchemeHandler([serve](const std::string& uri) {
        return uri.ends_with("/stored.htm") ? platform::html::SchemeReply() : serve(uri);
    });
    EXPECT_EQ(RunCommandUI(u"vyn://commands/stored.htm"), E_FAIL);
    host->SetSchemeHandler(serve);
    EXPECT_EQ(Displays(), "block");
    EXPECT_TRUE(IsCommandUIIdle());
}

TEST_F(CommandPanelFixture, APageThatNeverCompletesKeepsThePanelBusy) {
    ASSERT_EQ(LoadCommandUI(CommandUIKind::Command, u"vyn://commands/never.htm"), S_OK);
    ASSERT_TRUE(uitest::WaitFor([this] { return Reported("never parsed"); }));
    uitest::Settle();
    EXPECT_FALSE(IsCommandUIIdle());
    EXPECT_EQ(ShowLoadedCommandUI(CommandUIKind::Command), E_FAIL) << "nothing is shown before it completes";
    // A new load replaces it: only the second page is shown.
    ASSERT_EQ(LoadCommandUI(CommandUIKind::Command, u"vyn://commands/radius.htm"), S_OK);
    ASSERT_EQ(LoadCommandUI(CommandUIKind::Command, u"vyn://commands/second.htm"), S_OK);
    ASSERT_TRUE(uitest::WaitFor([] { return IsCommandUIIdle(); }));
    ASSERT_EQ(ShowLoadedCommandUI(CommandUIKind::Command), S_OK);
    ASSERT_TRUE(uitest::WaitFor([this] { return Reported("Initialize second"); }));
    EXPECT_FALSE(Reported("Initialize radius object object 5 1"));
    EXPECT_EQ(Eval("cmdPanel.children.length"), "1");
}

TEST_F(CommandPanelFixture, AViewlinkLoadReplacesItsPageInOrder) {
    Eval("document.body.insertAdjacentHTML('beforeend', '<vyn:ViewlinkContainer "
         "id=\"view\"></vyn:ViewlinkContainer>')");
    ASSERT_TRUE(WaitForScript("!!window.view && !!view.ViewlinkContainer"));
    Eval("view.ViewlinkContainer.load('vyn://commands/second.htm')");
    ASSERT_TRUE(uitest::WaitFor([this] { return Reported("Initialize second"); }));
    reports.clear();
    // Two loads before the first completes: only the second page is shown, after the old page's Shutdown.
    Eval("view.ViewlinkContainer.load('vyn://commands/radius.htm'); "
         "view.ViewlinkContainer.load('vyn://commands/second.htm')");
    ASSERT_TRUE(uitest::WaitFor([this] { return Reported("Initialize second"); }));
    EXPECT_EQ(reports, (std::vector<std::string>{"Shutdown second", "Initialize second"}));
    EXPECT_EQ(Eval("view.querySelectorAll('iframe').length"), "1");
    Snapshot("viewlink_second");
}

// bindUIToInput in the real engine: a number field, a check box and an integer field of a command page
// hand their values to factory inputs at once and at every change by the user; unknown ids and
// properties are refused. Then a show/hide batch: shown and hidden in one batch leaves it hidden.
TEST_F(CommandPanelFixture, BoundPageFieldsReachTheirInputsAndABatchHidesWhatItLastHid) {
    InstallTextInputs();
    EXPECT_EQ(BindCommandPageElementToInput(u"Radius", u"value", vyn.Get()), S_OK)
        << "no page: nothing bound";
    ShowCommandPage("vyn://commands/options.htm");
    std::map<std::string, std::vector<std::string>> values;
    auto makeInput = [&](const std::string& name) {
        ComPtr<TestHost> input = MakeCom<TestHost>();
        input->Add(u"setValue", DISPATCH_METHOD, [&values, name](std::vector<Variant>& args, Variant*, WORD) {
            Variant text;
            VariantChangeType(&text, &args.at(0), VT_BSTR);
            values[name].push_back((args[0].vt == VT_BOOL ? "bool " : "") +
                                   platform::ToUtf8(text.StringView()));
            return S_OK;
        });
        return input;
    };
    ComPtr<TestHost> radius = makeInput("radius"), vertical = makeInput("vertical"),
                     count = makeInput("count");
    EXPECT_EQ(BindCommandPageElementToInput(u"Missing", u"value", radius.Get()), E_INVALIDARG);
    EXPECT_EQ(BindCommandPageElementToInput(u"Radius", u"noSuchProperty", radius.Get()), E_INVALIDARG);
    ASSERT_EQ(BindCommandPageElementToInput(u"Radius", u"value", radius.Get()), S_OK);
    ASSERT_EQ(BindCommandPageElementToInput(u"Vertical", u"checked", vertical.Get()), S_OK);
    ASSERT_EQ(BindCommandPageElementToInput(u"Count", u"integerValue", count.Get()), S_OK);
    EXPECT_EQ(values["radius"], std::vector<std::string>{"5"}) << "the input takes the current value at once";
    EXPECT_EQ(values["vertical"], std::vector<std::string>{"bool False"});
    EXPECT_EQ(values["count"], std::vector<std::string>{"3"});

    // The user types a radius.
    const std::string page = "cmdPanel.CommandUIContainer.GetActiveViewlink()";
    auto centre = [&](const std::string& id) {
        const std::string text =
            Eval("(function(){var f=Array.from(cmdPanel.querySelectorAll('iframe')).find("
                 "x=>x.style.display==='block');var a=f.getBoundingClientRect();var r=" +
                 page + ".getElementById('" + id +
                 "').getBoundingClientRect();return Math.round(a.left+(r.left+r.right)/2)+','+"
                 "Math.round(a.top+(r.top+r.bottom)/2);})()");
        int x = 0, y = 0;
        std::sscanf(text.c_str(), "%d,%d", &x, &y);
        const platform::Rect origin = uitest::WidgetScreenRect(panel->GetView()->GetWidget());
        return std::pair<int, int>{origin.left + x, origin.top + y};
    };
    const auto [rx, ry] = centre("Radius");
    uitest::Click(rx, ry);
    ASSERT_TRUE(WaitForScript(page + ".activeElement.id === 'Radius'"));
    Eval(page + ".getElementById('Radius').select()");
    uitest::PressKey("7");
    ASSERT_TRUE(uitest::WaitFor([&] { return values["radius"].size() >= 2; })) << "the typed radius";
    EXPECT_EQ(values["radius"].back(), "7");

    // Shown, then hidden, in one batch: hidden.
    auto display = [&] { return Eval("getComputedStyle(" + page + ".getElementById('Extra')).display"); };
    ApplyCommandPageDisplay({{true, u"Extra"}});
    EXPECT_NE(display(), "none");
    ApplyCommandPageDisplay({{true, u"Extra"}, {false, u"Extra"}, {true, u"Missing"}});
    EXPECT_EQ(display(), "none");
    Snapshot("command_page_bound_options");
}

// A property of a page object as text ("" when it cannot be read).
std::string TextProperty(IDispatch* object, const char16_t* name) {
    Variant value, text;
    if (!object || FAILED(GetPropertyByName(object, name, &value)) ||
        VariantChangeType(&text, &value, VT_BSTR) != S_OK)
        return "";
    return platform::ToUtf8(text.StringView());
}
ComPtr<IDispatch> ObjectProperty(IDispatch* object, const char16_t* name) {
    Variant value;
    if (!object || FAILED(GetPropertyByName(object, name, &value)) || value.vt != VT_DISPATCH)
        return nullptr;
    return ComPtr<IDispatch>(value.pdispVal);
}

class UIPanelMembersFixture : public CommandPanelFixture {
protected:
    void SetUp() override {
        CommandPanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_saved = GetUIObjectHooks();
        InstallUIPanelMembers();
    }
    void TearDown() override {
        for (auto& flyout : GetOpenFlyouts())
            platform::DestroyWindow(flyout->GetHwnd());
        uitest::WaitFor([] { return GetOpenFlyouts().empty(); }, 5000);
        GetUIObjectHooks() = m_saved;
        CommandPanelFixture::TearDown();
    }
    UIObjectHooks m_saved;
};

TEST_F(UIPanelMembersFixture, CommandUIIsTheShownCommandPagesWindowAndPanelsAreFoundByTheirPages) {
    const UIObjectHooks& hooks = GetUIObjectHooks();
    ComPtr<IDispatch> window;
    EXPECT_EQ(hooks.commandPageWindow(&window), E_FAIL) << "no page shown yet";
    EXPECT_FALSE(window);

    ShowCommandPage("vyn://commands/radius.htm");
    ASSERT_EQ(hooks.commandPageWindow(&window), S_OK);
    ASSERT_TRUE(window);
    ComPtr<DispatchForwarder> forwarder = MakeCom<DispatchForwarder>(window.Get());
    // Through the forwarder, as a script reaches the page: its location and a global of its own.
    EXPECT_NE(TextProperty(ObjectProperty(forwarder.Get(), u"location").Get(), u"href").find("radius.htm"),
              std::string::npos);
    ComPtr<IDispatch> field = ObjectProperty(ObjectProperty(forwarder.Get(), u"document").Get(), u"body");
    EXPECT_TRUE(field) << "the page's document is reachable";

    // The command panel's scripting face tells its pages.
    ComPtr<IDispatch> dialog;
    ASSERT_EQ(hooks.commandDialog(&dialog), S_OK);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(TextProperty(dialog.Get(), u"pageCount"), "1");

    // Panels by their page's URL in any case; every panel with a page.
    ComPtr<IDispatch> side;
    ASSERT_EQ(hooks.uiPanel(u"VYN://UI/SIDEPANE.HTM", &side), S_OK);
    ASSERT_TRUE(side);
    EXPECT_NE(TextProperty(ObjectProperty(side.Get(), u"document").Get(), u"URL").find("sidepane.htm"),
              std::string::npos);
    ComPtr<IDispatch> none;
    ASSERT_EQ(hooks.uiPanel(u"vyn://ui/nothere.htm", &none), S_OK);
    EXPECT_FALSE(none);
    std::vector<ComPtr<IDispatch>> panels;
    hooks.uiPanels(panels);
    EXPECT_EQ(panels.size(), 1u);

    // The visual states are looked up afresh in the pane and in the command page inside it.
    Eval("VynBehaviors.controls.visualStyleCache.set('x', [])");
    hooks.resetVisualStyles();
    EXPECT_EQ(Eval("VynBehaviors.controls.visualStyleCache.size"), "0");

    // Cleared, the panel shows nothing and commandUI fails again.
    hooks.clearCommandUI();
    ASSERT_TRUE(uitest::WaitFor([this] { return Eval("getComputedStyle(cmdPanel).display") == "none"; }));
    window = nullptr;
    EXPECT_EQ(hooks.commandPageWindow(&window), E_FAIL);
    EXPECT_EQ(TextProperty(dialog.Get(), u"pageCount"), "0");

    // A page loaded through the UI object is shown by the next idle step, as the command manager does.
    hooks.loadCommandUI(u"vyn://commands/second.htm");
    ASSERT_TRUE(uitest::WaitFor([] { return IsCommandUIIdle(); }));
    ASSERT_EQ(ShowLoadedCommandUI(CommandUIKind::Command), S_OK);
    ASSERT_EQ(hooks.commandPageWindow(&window), S_OK);
    EXPECT_NE(TextProperty(ObjectProperty(window.Get(), u"location").Get(), u"href").find("second.htm"),
              std::string::npos);
}

TEST_F(UIPanelMembersFixture, AScriptsMenuOpensInAFlyoutBesideThePageElement) {
    ComPtr<IDispatch> side;
    ASSERT_EQ(GetUIObjectHooks().uiPanel(u"vyn://ui/sidepane.htm", &side), S_OK);
    ComPtr<IDispatch> document = ObjectProperty(side.Get(), u"document");
    Variant found;
    const Variant id = Variant::String(u"looseButton");
    ASSERT_EQ(InvokeByName(document.Get(), u"getElementById", DISPATCH_METHOD, &id, 1, &found), S_OK);
    ASSERT_EQ(found.vt, VT_DISPATCH);

    IDispatch* menu = nullptr;
    EXPECT_EQ(ShowMenuForScript(u"menu.htm", tester.Get(), 1, &menu), E_INVALIDARG) << "no page element";
    EXPECT_EQ(menu, nullptr);
    EXPECT_EQ(ShowMenuForScript(u"menu.htm", document.Get(), 1, &menu), E_INVALIDARG) << "a document";

    ASSERT_EQ(ShowMenuForScript(u"menu.htm", found.pdispVal, 1, &menu), S_OK);
    ASSERT_NE(menu, nullptr);
    ComPtr<IDispatch> held = ComPtr<IDispatch>::Attach(menu);
    ASSERT_TRUE(uitest::WaitFor([] {
        auto flyouts = GetOpenFlyouts();
        return flyouts.size() == 1 && platform::IsWindowVisible(flyouts[0]->GetHwnd()) &&
               flyouts[0]->GetPageHost() && flyouts[0]->GetPageHost()->IsReady();
    })) << "the menu never showed";
    ComPtr<FlyoutWindow> flyout = GetOpenFlyouts()[0];
    EXPECT_EQ(static_cast<IDispatch*>(static_cast<IVynWaitableWindow*>(flyout.Get())), held.Get());
    const platform::Rect element = uitest::ElementScreenRect(*panel->GetView(), "#looseButton");
    const platform::Rect anchor = flyout->GetAnchor();
    EXPECT_NEAR(anchor.left, element.left, 1);
    EXPECT_NEAR(anchor.top, element.top, 1);
    EXPECT_NEAR(anchor.right, element.right, 1);
    EXPECT_NEAR(anchor.bottom, element.bottom, 1);
    EXPECT_EQ(platform::GetRootWindow(flyout->GetOwner()), top.GetHwnd()) << "owned by the page's window";
    platform::Rect placed;
    ASSERT_TRUE(uitest::WaitFor([&] {
        return platform::GetWindowRect(flyout->GetHwnd(), placed) && placed.top >= element.bottom - 1;
    })) << "placed below the element";
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(top.GetHwnd()), "script_menu_owner");
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(flyout->GetHwnd()), "script_menu_beside_element");
}

} // namespace
