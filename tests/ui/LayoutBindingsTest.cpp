// The "binding" attributes of layout-file elements: bindings of a panel's script object to the object
// model, read in index order up to the first missing or empty one, one way or both ways without echo.
#include "core/SettingsFile.h"
#include "objectmodel/ObjectModel.h"
#include "objectmodel/UIObject.h"
#include "platform/EventLoop.h"
#include "ui/ElementBindings.h"
#include "ui/LayoutPanel.h"
#include "ui/LayoutPanelObject.h"
#include "ui/LayoutXml.h"

#include "RecordingSink.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <unistd.h>

namespace {

using platform::WString;

// Minimal panel for viewpanel elements, which lets a layout load without a real view. It is panel
// and window in one, so the window it reports to the layout is its own, created as a child in the
// constructor.
class BarePanel final : public PanelWindowBase, public platform::Window {
public:
    explicit BarePanel(platform::HWND parent) { CreateChild(parent); }
    platform::HWND GetWindow() override { return GetHwnd(); }
    void Measure(int& width, int& height, bool) override { width = height = 10; }
};

// Goes through the script object's getter and not the dock field, so it yields the text a script
// would see. The getter hands over a string that the caller must free, and a null string reads as
// an empty one.
WString Dock(PanelWindowBase& panel) {
    BSTR text = nullptr;
    GetLayoutPanelObject(panel)->get_dock(&text);
    WString value = text ? WString(BStrView(text)) : WString();
    SysFreeString(text);
    return value;
}

WString SidePanePosition() {
    BSTR text = nullptr;
    GetUIObject()->get_sidePanePosition(&text);
    WString value = text ? WString(BStrView(text)) : WString();
    SysFreeString(text);
    return value;
}

// The object model's UI object is shared by the whole process and outlives each panel, so both
// ends of a test put the side pane position back to "Right". The expected docks below are worked
// out from that value.
class LayoutBindingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time from sharing one settings
        // file.
        ini = std::filesystem::temp_directory_path() /
              ("vyn-layout-bindings-" + std::to_string(::getpid()) + ".ini");
        core::GetSettingsFile().SetPath(platform::FromUtf8(ini.string()));
        top.Create();
        // Layout elements of the view kind get their panel from this factory, so it must be in
        // place before a test calls Load.
        SetViewPanelFactory(
            [](platform::HWND parent, IDispatch*) { return std::make_shared<BarePanel>(parent); });
        ASSERT_EQ(GetUIObject()->put_sidePanePosition(BStr(u"Right").Get()), S_OK);
    }
    void TearDown() override {
        SetViewPanelFactory(nullptr);
        GetUIObject()->put_sidePanePosition(BStr(u"Right").Get());
        std::filesystem::remove(ini);
    }
    // Parses into the fixture's document, so a second call discards the nodes of the first. The
    // first child is the layout element, whose children become the returned panels, and the
    // vector's pointers keep those panels alive.
    std::vector<std::shared_ptr<PanelWindowBase>> Load(const char* xml) {
        EXPECT_TRUE(document.load_string(xml));
        return CreatePanelsFromXml(document.first_child(), top.GetHwnd(), nullptr);
    }

    // Members are destroyed in reverse order, so the parent window goes before the event loop it
    // was made under.
    platform::EventLoop loop;
    std::filesystem::path ini;
    platform::Window top;
    pugi::xml_document document;
};

TEST_F(LayoutBindingsTest, ATwoWayBindingCopiesAtOnceThenFollowsBothWaysWithoutEcho) {
    auto panels = Load(R"(<layout>
      <layoutpanel dock="left" binding0="dock = vyn.ui.sidePanePosition"/>
      <viewpanel dock="fill"/>
    </layout>)");
    ASSERT_EQ(panels.size(), 2u);
    PanelWindowBase& side = *panels[0];
    EXPECT_EQ(side.dock, Dock_Right) << "the source's value is copied at once";
    EXPECT_EQ(SidePanePosition(), u"Right") << "the reverse link makes no first copy";
    EXPECT_FALSE(panels[1]->bindings) << "a panel without binding attributes holds none";

    // The sinks are advised only after loading, so the first copy is not in their counts and both
    // start from zero.
    auto sideSink = MakeCom<RecordingSink>();
    auto uiSink = MakeCom<RecordingSink>();
    std::uint32_t sideCookie = 0, uiCookie = 0;
    ASSERT_EQ(GetLayoutPanelObject(side)->GetPropertyNotifySinks().Advise(sideSink.Get(), &sideCookie), S_OK);
    ASSERT_EQ(GetUIObject()->GetPropertyNotifySinks().Advise(uiSink.Get(), &uiCookie), S_OK);

    // From the object model to the panel...
    ASSERT_EQ(GetUIObject()->put_sidePanePosition(BStr(u"Left").Get()), S_OK);
    // One put should give exactly one notice on each side. If the panel's new dock were written
    // back to the object model, the second sink would count 2 here.
    EXPECT_EQ(side.dock, Dock_Left);
    EXPECT_EQ(sideSink->changes.size(), 1u);
    EXPECT_EQ(uiSink->changes.size(), 1u) << "the panel's change did not echo back";

    // ...and from the panel's script object to the object model.
    ASSERT_EQ(GetLayoutPanelObject(side)->put_dock(BStr(u"right").Get()), S_OK);
    // The text arrives as it was put, in lower case, while the dock taken from "Right" above was
    // the same Dock_Right: case does not matter to the dock but is kept in the text.
    EXPECT_EQ(SidePanePosition(), u"right");
    EXPECT_EQ(side.dock, Dock_Right);
    EXPECT_EQ(sideSink->changes.size(), 2u);
    EXPECT_EQ(uiSink->changes.size(), 2u);

    // "Any property" notices copy again.
    side.dock = Dock_Top;
    // The line above writes the field directly and so bypasses put_dock. The object model still
    // holds "right", and only a fresh copy set off by this notice can bring the panel back from
    // top.
    GetUIObject()->GetPropertyNotifySinks().FireOnChanged(-1);
    EXPECT_EQ(Dock(side), u"right");

    GetLayoutPanelObject(side)->GetPropertyNotifySinks().Unadvise(sideCookie);
    GetUIObject()->GetPropertyNotifySinks().Unadvise(uiCookie);
    // The panel's bindings go with it: the object model no longer reaches it.
    const std::size_t advised = GetUIObject()->GetPropertyNotifySinks().Count();
    // The reference "side" points into this vector and must not be used from here on. The count is
    // compared with the one taken just before, so listeners that belong to others do not matter.
    panels.clear();
    EXPECT_EQ(GetUIObject()->GetPropertyNotifySinks().Count(), advised - 1);
}

// Each panel starts docked at the top while the source says "Right", so Dock_Right proves a copy
// and Dock_Top proves none. An empty or missing binding0 ends the reading, so a valid binding1
// after it is not used. A malformed text does not end it: in the last row binding0 adds nothing,
// yet binding1 still makes its one link. In the XML, &lt; stands for the one-way arrow "<".
TEST_F(LayoutBindingsTest, AttributesAreReadInOrderUpToTheFirstEmptyOneAndBadTextsAddNothing) {
    struct Case {
        const char* attributes;
        int dock;
        std::size_t links;
    } cases[] = {
        {R"(binding0="dock &lt; vyn.ui.sidePanePosition")", Dock_Right, 1},
        {R"(binding0="" binding1="dock &lt; vyn.ui.sidePanePosition")", Dock_Top, 0},
        {R"(binding1="dock &lt; vyn.ui.sidePanePosition")", Dock_Top, 0},
        {R"(binding0="= vyn.ui.sidePanePosition")", Dock_Top, 0},
        {R"(binding0="dock &lt;")", Dock_Top, 0},
        {R"(binding0="dock vyn.ui.sidePanePosition")", Dock_Top, 0},
        {R"(binding0="nothing &lt; vyn.ui.sidePanePosition" binding1="dock &lt; vyn.ui.nothing")", Dock_Top,
         0},
        {R"(binding0="dock &lt; vyn.nothing.sidePanePosition")", Dock_Top, 0},
        {R"(binding0="bad &lt; text" binding1=" this.dock &lt; vyn.ui.sidePanePosition ")", Dock_Right, 1},
    };
    // The rows bind one way only, towards the panel, so the source is still "Right" for the next
    // row.
    for (const Case& c : cases) {
        const std::string xml =
            std::string("<layout><layoutpanel dock=\"top\" ") + c.attributes + "/></layout>";
        auto panels = Load(xml.c_str());
        ASSERT_EQ(panels.size(), 1u) << c.attributes;
        EXPECT_EQ(panels[0]->dock, c.dock) << c.attributes;
        // A panel with no usable binding may hold no bindings object at all, which counts as zero
        // links.
        EXPECT_EQ(panels[0]->bindings ? panels[0]->bindings->LinkCount() : 0u, c.links) << c.attributes;
    }
}

// The layout's own dock, left, is neither of the expression's two results, so the top seen after
// loading can only come from the first run: "Right" is not 'Left', which picks 'top'.
TEST_F(LayoutBindingsTest, AnExpressionRunsAgainOnlyWhenAPropertyItNamesChanges) {
    auto panels = Load(R"(<layout>
      <layoutpanel dock="left" binding0="dock &lt; vyn.ui.sidePanePosition == 'Left' ? 'bottom' : 'top'"/>
    </layout>)");
    ASSERT_EQ(panels.size(), 1u);
    PanelWindowBase& panel = *panels[0];
    ASSERT_TRUE(panel.bindings);
    EXPECT_EQ(panel.bindings->FunctionCount(), 1u);
    EXPECT_EQ(panel.dock, Dock_Top) << "the expression runs once when it is bound";

    ASSERT_EQ(GetUIObject()->put_sidePanePosition(BStr(u"Left").Get()), S_OK);
    EXPECT_EQ(panel.dock, Dock_Bottom);

    // Another property of the same object, or an "any property" notice, does not run it again.
    panel.dock = Dock_Left;
    // Left serves as a marker that the expression cannot produce, so one extra run would overwrite
    // it. The pane setting is flipped and then put back, which leaves the shared object as it was.
    VARIANT_BOOL shown = VARIANT_FALSE;
    GetUIObject()->get_showBrowserPane(&shown);
    ASSERT_EQ(GetUIObject()->put_showBrowserPane(shown ? VARIANT_FALSE : VARIANT_TRUE), S_OK);
    GetUIObject()->put_showBrowserPane(shown);
    // Plain links do copy on this notice, as the two-way test shows; expressions do not run on it.
    GetUIObject()->GetPropertyNotifySinks().FireOnChanged(-1);
    EXPECT_EQ(panel.dock, Dock_Left);

    ASSERT_EQ(GetUIObject()->put_sidePanePosition(BStr(u"Right").Get()), S_OK);
    EXPECT_EQ(panel.dock, Dock_Top);

    const std::size_t advised = GetUIObject()->GetPropertyNotifySinks().Count();
    panels.clear();
    EXPECT_EQ(GetUIObject()->GetPropertyNotifySinks().Count(), advised - 1) << "the watcher went with it";
}

TEST_F(LayoutBindingsTest, ExpressionTextsThatFailBindNothingOrKeepTheTarget) {
    struct Case {
        const char* binding;
        int dock; // after binding, with the side pane on the right
        // Counts expressions that were bound, even if running them fails. A bad result or an
        // exception therefore gives 1 with the dock unchanged, while a text that does not compile
        // or a target that does not resolve gives 0. The "this.dock" row ends at bottom and not
        // left, so its own write to the dock did not run it a second time.
        std::size_t functions;
    } cases[] = {
        // A body with its own return statements, and one that reads the element through "this".
        {"dock &lt; if (vyn.ui.sidePanePosition == 'Right') return 'fill'; return 'left';", Dock_Fill, 1},
        {"dock &lt; this.dock == 'top' ? 'bottom' : 'left'", Dock_Bottom, 1},
        {"dock &lt; vyn.ui.sidePanePosition + ')'", Dock_Top, 1}, // "right)" is no dock: the put fails
        {"dock &lt; (vyn.ui.sidePanePosition, noSuchName)", Dock_Top, 1}, // throws when it runs
        {"dock &lt; 'le' +", Dock_Top, 0},                                // does not compile
        {"dock = vyn.ui.sidePanePosition + ''", Dock_Top, 0},             // both ways needs a path
        {"nothing &lt; 'left' + ''", Dock_Top, 0},                        // the target does not resolve
    };
    for (const Case& c : cases) {
        const std::string xml =
            std::string("<layout><layoutpanel dock=\"top\" binding0=\"") + c.binding + "\"/></layout>";
        auto panels = Load(xml.c_str());
        ASSERT_EQ(panels.size(), 1u) << c.binding;
        EXPECT_EQ(panels[0]->dock, c.dock) << c.binding;
        EXPECT_EQ(panels[0]->bindings ? panels[0]->bindings->FunctionCount() : 0u, c.functions) << c.binding;
    }
}

TEST(PropertyPaths, AnExpressionWatchesTheDottedPathsThatResolve) {
    IDispatch* ui = static_cast<IDispatch*>(GetUIObject());
    struct Case {
        const char16_t* text;
        std::size_t references;
    } cases[] = {
        {u"vyn.ui.sidePanePosition == 'Left'", 1},
        {u"1e5 + vyn.ui.fontSize * 2.5", 1},
        {u"Math.max(vyn.ui.fontSize, this.fontName.length, this.fontSize)",
         2},                                 // not Math.max, nor a text's length
        {u"sidePanePosition + fontSize", 0}, // names without a dot are script names
        {u"vyn.ui.nothing + vyn.nothing.x", 0},
        {u"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollectPathReferences(c.text, ui).size(), c.references) << platform::ToUtf8(c.text);
}

// The result is the object that owns the last name plus that property's id, not the property's
// value. All three spellings therefore end at the same UI object. Unlike in an expression, a name
// without a dot is looked up on the element.
TEST(PropertyPaths, ResolveFromTheElementTheRootOrAnObjectProperty) {
    ComPtr<IDispatch> object;
    DISPID dispid = 0;
    IDispatch* ui = static_cast<IDispatch*>(GetUIObject());
    EXPECT_EQ(ResolvePropertyPath(ui, u"sidePanePosition", object, dispid), S_OK);
    EXPECT_EQ(object.Get(), ui);
    EXPECT_EQ(ResolvePropertyPath(ui, u"this.sidePanePosition", object, dispid), S_OK);
    EXPECT_EQ(object.Get(), ui);
    EXPECT_EQ(ResolvePropertyPath(ui, u"vyn.ui.sidePanePosition", object, dispid), S_OK);
    EXPECT_EQ(object.Get(), ui);
    // Empty parts fail wherever they stand, at the start, in the middle or after a last dot, and
    // so does a first name that is neither on the element nor the root.
    for (const char16_t* bad : {u"", u".", u"vyn.", u"vyn..ui", u"vyn.ui.", u"nothing.sidePanePosition"})
        EXPECT_TRUE(FAILED(ResolvePropertyPath(ui, bad, object, dispid))) << platform::ToUtf8(bad);
    EXPECT_TRUE(IsSimplePropertyPath(u"vyn.ui.a_1"));
    EXPECT_FALSE(IsSimplePropertyPath(u""));
    EXPECT_FALSE(IsSimplePropertyPath(u"a + b"));
}

} // namespace
