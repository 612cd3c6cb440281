// Property binding between page controls and a program object (the grid component) over the bridge.
#include "PagesFixture.h"

#include "objectmodel/GridObject.h"
#include "objectmodel/ObjectModel.h"
#include "objectmodel/UIObject.h"

#include <filesystem>
#include <functional>
#include <limits>

namespace {

// Pages are loaded with controls whose binding attributes tie them to a native GridObject, then
// one side is changed and the other read back by evaluating script in the page. The grid and the
// object model are published as page globals before the page opens, because its bindings look them
// up while the controls attach. Program changes reach the page through property notices to a sink,
// and page changes arrive as property puts. Attaching, detaching and page teardown finish later,
// so tests wait for them before checking.
class BindingFixture : public PagesFixture {
protected:
    // A fatal assertion in the base SetUp returns from that function alone, hence the explicit
    // check. The old settings file is removed so that the grid starts from defaults, and the size
    // is put before the page opens so that the first copy has a known value.
    void SetUp() override {
        PagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        const auto path = std::filesystem::temp_directory_path() / "vyn-pages-binding.ini";
        std::filesystem::remove(path);
        settings = std::make_unique<core::SettingsFile>(platform::FromUtf8(path.string()));
        grid = MakeCom<GridObject>(*settings);
        grid->put_size(2.5);
        SetPageGlobal("grid", ComPtr<IDispatch>(static_cast<IDispatch*>(grid.Get())));
        SetPageGlobal("vyn", ComPtr<IDispatch>(static_cast<IDispatch*>(GetObjectModel())));
        Open("vyn://ui/binding.htm");
        ASSERT_TRUE(WaitForScript("typeof VynBehaviors !== 'undefined' && VynBehaviors.isDocumentReady()"));
    }
    // The globals are dropped first, while the grid and its settings are still alive.
    void TearDown() override {
        SetPageGlobal("grid", nullptr);
        SetPageGlobal("vyn", nullptr);
        PagesFixture::TearDown();
    }
    // The id is pasted into the script as a bare name, which works because elements with an id are
    // reachable as window globals.
    std::string Count(const char* id) {
        return Eval(std::string("VynBehaviors.behaviorOf(") + id + ").bindings.count");
    }
    // Declared before the grid, which is built on it: members are destroyed in reverse order, so
    // the settings outlive the fixture's reference to the grid.
    std::unique_ptr<core::SettingsFile> settings;
    ComPtr<GridObject> grid;
};

TEST_F(BindingFixture, TwoWayCopiesAtOnceThenBothWaysWithoutEcho) {
    EXPECT_EQ(Eval("size.value"), "2.5") << "the source's value is copied when the binding is made";
    // sets counts the writes to the control's value, so an extra copy shows even when the value is
    // unchanged.
    EXPECT_EQ(Eval("size.sets"), "1");
    grid->put_size(3);
    EXPECT_EQ(Eval("[size.value, size.sets].join()"), "3,2");
    // The page's own assignment accounts for the step from 2 to 3. The later look at the counter
    // would show 4 if the grid's notice were written back.
    EXPECT_EQ(Eval("size.value = 5, size.sets"), "3");
    EXPECT_EQ(grid->Settings().size, 5.0) << "the page's change reached the program";
    EXPECT_EQ(Eval("size.sets"), "3") << "no echo back into the control";
    // A binder of two page controls follows the first.
    EXPECT_EQ(Eval("copy.value"), "5");
    Snapshot("binding_two_way");
}

TEST_F(BindingFixture, ControlsJoiningInOnePassSeeAChangeMadeBetweenTheirReads) {
    // The three attach in one pass; the middle one's init changes the grid between the other two's reads.
    Eval("const box = document.createElement('div');"
         "box.innerHTML = '<div id=\"early\" class=\"v\" binding0=\"value < grid.size\"></div>' +"
         "  '<div id=\"changer\" class=\"v\" oninit=\"grid.size = 9\"></div>' +"
         "  '<div id=\"late\" class=\"v\" binding0=\"value < grid.size\"></div>';"
         "document.body.appendChild(box), 0");
    // The controls attach after the insertion, so the test polls; the guard on window.late covers
    // the time before the element can be found.
    ASSERT_TRUE(uitest::WaitFor([this] { return Eval("window.late && late.sets") == "1"; }));
    EXPECT_EQ(grid->Settings().size, 9.0);
    // early first reads 2.5, then changer puts 9, then late reads 9. early has to be copied again
    // although its read was correct when it was made.
    EXPECT_EQ(Eval("[early.value, late.value].join()"), "9,9") << "a read made before the change was kept";
}

TEST_F(BindingFixture, AnyPropertyNoticeCopiesAgain) {
    grid->put_snapSize(2);
    EXPECT_EQ(Eval("snap.value"), "2");
    grid->RestoreDefaults(); // tells every property at once
    EXPECT_EQ(Eval("snap.value"), "1");
}

TEST_F(BindingFixture, AnExpressionRunsAgainOnlyForItsProperty) {
    // The expression gives ten times the size, 2.5 to 25, and evaluations counts how often it has
    // run: once, when it was bound.
    EXPECT_EQ(Eval("[scaled.value, evaluations].join()"), "25,1");
    // The notice for sections carries another dispid, so the count stays at 1.
    grid->put_sections(20);
    EXPECT_EQ(Eval("evaluations"), "1");
    EXPECT_EQ(Eval("later.value"), "20") << "a binding that does not resolve leaves the next one";
    grid->put_size(4);
    EXPECT_EQ(Eval("[scaled.value, evaluations].join()"), "40,2");
}

TEST_F(BindingFixture, StyleRulesFollowTheProgramThroughTheirBindings) {
    UIObject* ui = GetUIObject();
    // The UI object outlives this test, so its two values are read here and put back at the end.
    std::uint32_t recent = 0, places = 0;
    ui->get_maxNumRecentFiles(&recent);
    ui->get_numDecimalPlaces(&places);
    ASSERT_EQ(ui->put_maxNumRecentFiles(4), S_OK);
    ASSERT_EQ(ui->put_numDecimalPlaces(3), S_OK);
    const auto sizes = [this] {
        return Eval("[follower, follower2, unbound].map((e) => getComputedStyle(e).width + ' ' +"
                    " getComputedStyle(e).height).join()");
    };
    ASSERT_TRUE(uitest::WaitFor([&] { return Eval("VynBehaviors.styleBindings.count") == "3"; }))
        << Eval("VynBehaviors.styleBindings.count");
    // With 4 recent files and 3 decimal places, follower is 4 times 10 px wide and 3 px high, and
    // follower2 takes its width from the decimals. The 7 px of the unbound rule is fixed and stays
    // the same after the changes below.
    EXPECT_EQ(sizes(), "40px 3px,3px 0px,7px 0px") << "an empty first binding ends the rule's bindings";
    ui->put_maxNumRecentFiles(6);
    ui->put_numDecimalPlaces(5);
    EXPECT_EQ(sizes(), "60px 5px,5px 0px,7px 0px");
    Snapshot("binding_style_rules");
    ui->put_maxNumRecentFiles(recent);
    ui->put_numDecimalPlaces(places);
}

TEST_F(BindingFixture, TextsThatDoNotBindAddNothing) {
    EXPECT_EQ(Count("stopped"), "0") << "an empty binding0 ends the attributes";
    EXPECT_EQ(Eval("stopped.value"), "");
    EXPECT_EQ(Count("first"), "0");
    EXPECT_EQ(Count("last"), "0");
    EXPECT_EQ(Count("size"), "2");
    // Detaching removes the bindings: the program's notices no longer reach the control.
    EXPECT_EQ(Eval("window.kept = size, size.remove(), 1"), "1");
    ASSERT_TRUE(WaitForScript("VynBehaviors.behaviorOf(kept) === null")) << "the control never detached";
    // Detached and live controls are tested with one change: kept must stay without a value while
    // scaled follows to 10 times 7.
    grid->put_size(7);
    EXPECT_EQ(Eval("String(kept.value)"), "undefined") << "a binding of the detached control wrote to it";
    EXPECT_EQ(Eval("scaled.value"), "70") << "the page's other bindings go on";
    // One sink of the page watches the grid for all its bindings; it goes with the page.
    EXPECT_EQ(grid->GetPropertyNotifySinks().Count(), 1u);
    // Destroying the panel ends the page while the fixture still holds the grid, so the sink count
    // can be watched falling to 0.
    panel.reset();
    ASSERT_TRUE(uitest::WaitFor([&] { return grid->GetPropertyNotifySinks().Count() == 0; }))
        << "the page's sink outlived its page";
}

// A binding asks for its source's dispid, its page sink and its first value in one call; each answer must
// be what the page reads alone, and a value the answer cannot carry is left for the page to read.
TEST_F(BindingFixture, OneCallForASourceAnswersWhatThePageReadsAlone) {
    ComPtr<TestHost> source = MakeCom<TestHost>();
    // The getter is captured by copy because the parameter ends with this call, while the
    // registered lambda runs later. A caller may pass no result, hence the check.
    const auto property = [&](const char16_t* name, std::function<Variant()> value) {
        source->Add(name, DISPATCH_PROPERTYGET, [value](std::vector<Variant>&, Variant* result, WORD) {
            if (result)
                *result = value();
            return S_OK;
        });
    };
    property(u"text", [] { return Variant::String(u"a \"quoted\" \\ line\nand \u00e9\u4e2d"); });
    property(u"half", [] { return Variant::Double(1.5); });
    property(u"whole", [] { return Variant::Int(-42); });
    property(u"flag", [] { return Variant::Bool(true); });
    property(u"nothing", [] { return Variant::Null(); });
    property(u"empty", [] { return Variant(); });
    // JSON has no infinity, and neither a lone surrogate nor an object reference survives as JSON
    // text. These are the values the answer leaves to the page.
    property(u"huge", [] { return Variant::Double(std::numeric_limits<double>::infinity()); });
    property(u"lone", [] { return Variant::String(std::u16string(1, char16_t(0xD800))); });
    // Capturing the local by reference keeps the host from holding a counted reference to itself.
    property(u"object", [&] { return Variant::Dispatch(source.Get()); });
    source->Add(u"fails", DISPATCH_PROPERTYGET, [](std::vector<Variant>&, Variant*, WORD) { return E_FAIL; });
    source->Add(u"method", DISPATCH_METHOD, [](std::vector<Variant>&, Variant*, WORD) { return S_OK; });
    Variant arg = Variant::Dispatch(source.Get());
    ASSERT_EQ(PutPropertyByName(panel->GetView()->GetWindowObject().Get(), u"source", arg), S_OK);
    // What the answer carries for a property: "same" as the page reads alone, "alone" when it leaves it.
    Eval("window.answer = (name) => JSON.parse(__vynBehaviorHost.bindSource(source, name, null, true));"
         "window.carried = (name) => {"
         "  const v = answer(name)[2];"
         "  if (v === 0) return 'alone';"
         "  let alone; try { alone = source[name]; } catch (e) { return 'throws'; }"
         "  const same = v.length ? Object.is(v[0], alone) : alone === undefined;"
         "  return same ? 'same' : 'differs ' + JSON.stringify(v);"
         "}");
    struct Case {
        const char* name;
        const char* carried;
    };
    const Case cases[] = {
        {"text", "same"},    {"half", "same"},   {"whole", "same"},   {"flag", "same"},
        {"nothing", "same"}, {"empty", "same"},  {"huge", "alone"},   {"lone", "alone"},
        {"object", "alone"}, {"fails", "alone"}, {"method", "alone"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string("'") + c.name + "'";
        // The answer is an array of dispid, sink cookie and value. The value is 0 when not
        // carried, a one-element array when carried, and an empty array for undefined, which JSON
        // cannot express. A failing getter or a method still yields its dispid.
        EXPECT_EQ(Eval("answer(" + name + ")[0] === __vynBehaviorHost.dispid(source, " + name + ")"), "true")
            << c.name;
        EXPECT_EQ(Eval("answer(" + name + ")[1]"), "0") << c.name << ": no sink was given";
        EXPECT_EQ(Eval("carried(" + name + ")"), c.carried) << c.name;
    }
    EXPECT_EQ(Eval("__vynBehaviorHost.bindSource(source, 'unknown', null, true)"), "null");
    EXPECT_EQ(Eval("__vynBehaviorHost.bindSource(source, 'text', null, false)"), "[1,0,0]")
        << "nothing is read when not asked";

    // A sink is advised before the value is read, and nothing is read where the object sends no notices.
    EXPECT_EQ(Eval("__vynBehaviorHost.bindSource(source, 'text', { OnChanged() {} }, true)"), "[1,0,0]");
    // The page's own sink is already on the grid, so the counts are compared with this one and not
    // with zero.
    const std::size_t before = grid->GetPropertyNotifySinks().Count();
    Eval("window.watched = JSON.parse(__vynBehaviorHost.bindSource(grid, 'size', { OnChanged() {} }, true))");
    EXPECT_EQ(Eval("watched[1] > 0 && watched[2][0] === grid.size"), "true");
    EXPECT_EQ(grid->GetPropertyNotifySinks().Count(), before + 1);
    // The cookie from the answer is what ends the watch, and the count returns to its former
    // value.
    Eval("__vynBehaviorHost.unadvise(watched[1])");
    EXPECT_EQ(grid->GetPropertyNotifySinks().Count(), before);
}

} // namespace
