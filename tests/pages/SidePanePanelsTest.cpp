// The side pane's properties panel and scene browser in the real main window under Xvfb, with real
// pointer and key input (XTest): clicks on the browser's icons hide, show and restore objects, a click on a
// section's name folds it, and a radius typed into the properties panel resizes the selected circle in one
// undo step. Screenshots of what is checked go to the test output.
#include "UiTestHarness.h"

#include "com/BStr.h"
#include "core/Init.h"
#include "core/NumberText.h"
#include "core/SettingsFile.h"
#include "core/StringsTable.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "display/ViewportServices.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectIterator.h"
#include "document/ObjectList.h"
#include "document/SelectionNotices.h"
#include "document/StyleList.h"
#include "document/UndoManager.h"
#include "document/UndoRecord.h"
#include "factory/CommandManager.h"
#include "factory/FactoryRegistry.h"
#include "factory/GeometryFactoryBase.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/ObjectKinds.h"
#include "objectmodel/ObjectModel.h"
#include "objectmodel/UIObject.h"
#include "platform/EventLoop.h"
#include "platform/gtk/GtkWindows.h"
#include "platform/html/HtmlHost.h"
#include "ui/CommandPanel.h"
#include "ui/FlyoutWindow.h"
#include "ui/HtmlDialogHost.h"
#include "ui/LayoutViewPanel.h"
#include "ui/MainWindow.h"
#include "ui/PropertiesPanel.h"
#include "ui/ProtocolHandler.h"
#include "ui/SceneBrowser.h"
#include "ui/UIWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Runs each test against a freshly built main window, with the side pane's page as the object
// under test. Input goes in as real pointer and key events and its effect arrives later, through
// the message queue and the page's script, so the tests poll with RunLoopUntil instead of checking
// straight after an action. Checks on the page go through Eval, which turns a script's result into
// text, and checks on the document read the objects themselves.
class SidePanePanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::gtk::InitGtk());
        RegisterProtocolHandler();
        // The process id in the name keeps test processes that run side by side from sharing one
        // settings file. A leftover under the same name is removed before the path is set, so no
        // old settings are read.
        ini = std::filesystem::temp_directory_path() /
              ("vyn-side-panels-" + std::to_string(::getpid()) + ".ini");
        std::filesystem::remove(ini);
        core::GetSettingsFile().SetPath(platform::FromUtf8(ini.string()));
        // Set before the main window exists, so that the pages it loads can find the global from
        // their first script on.
        SetPageGlobal("vyn", ComPtr<IDispatch>(GetObjectModel()));
        // Document, styles and undo records are reached through global accessors and outlive a
        // test, so they are brought to a known state here. Row numbers and undo counts in the
        // tests depend on it.
        GetGeometryDatabase()->BeginNewDocument();
        ResetDefaultStyles();
        GetUndoManager().Clear();
        // The browser inside the side pane, below the command panel.
        ASSERT_EQ(GetUIObject()->put_browserPosition(BStr(u"Inside").Get()), S_OK);
        // Created after the browser position is set, so the window comes up with the browser
        // already inside the side pane.
        main = std::make_unique<CMainWindow>();
        ASSERT_TRUE(main->Initialize());
        ASSERT_TRUE(RunLoopUntil([this] {
            return main->finished && platform::IsWindowVisible(main->GetHwnd()) &&
                   GetCommandUIContainer(CommandUIKind::Command);
        })) << "the main window never came";
        // Looked up once the window has finished coming up; Eval, Centre and Snapshot all go
        // through this pointer.
        side = FindUIWindowByUrlName(u"vyn://ui/SidePane.htm");
        ASSERT_TRUE(side);
        // The pane can exist before its script has filled the browser. Waiting for the first type
        // row means a test can address rows at once.
        ASSERT_TRUE(RunLoopUntil([this] {
            return Eval("!!document.querySelector('[data-row=\"t0\"]')") == "true";
        })) << "the scene browser never showed its rows";
    }
    // The order matters: the fixture lets go of the side pane before the main window is destroyed,
    // and the messages that destruction leaves behind are drained before the document and the page
    // global are reset.
    void TearDown() override {
        side.reset();
        main.reset();
        platform::MSG msg;
        // A WM_QUIT posted by the closing window is taken off the queue and dropped, so the next
        // test's loop does not meet it.
        while (platform::PeekMessage(msg))
            if (msg.message != platform::WM_QUIT)
                platform::DispatchMessage(msg);
        GetGeometryDatabase()->BeginNewDocument();
        SetPageGlobal("vyn", nullptr);
        std::filesystem::remove(ini);
    }

    // Each round empties the message queue, runs one idle step and then asks done(), until it
    // answers true or the time is up. As done() is called once a round, callers can count rounds
    // inside it. WM_QUIT is swallowed here too, so a wait ends by its condition or its timeout.
    static bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
        return uitest::WaitFor(
            [&] {
                platform::MSG msg;
                // Messages go through the key routing dispatch, unlike the plain one in TearDown,
                // because the tests type into a field of the page.
                while (platform::PeekMessage(msg))
                    if (msg.message != platform::WM_QUIT)
                        core::DispatchMessageWithKeyRouting(msg);
                core::IdleStep();
                return done();
            },
            timeoutMs);
    }
    // Gives the script's result as text: "error" when the evaluation fails, "true" or "false" for
    // a boolean, and the converted text otherwise, so the number 2 comes back as "2". A value that
    // cannot be converted gives an empty string.
    std::string Eval(const std::string& script) {
        Variant value;
        if (FAILED(side->GetView()->Evaluate(script, &value)))
            return "error";
        Variant text;
        // Booleans are handled before the conversion, since VariantChangeType would turn true into
        // "-1" and not "true".
        if (value.vt == VT_BOOL)
            return value.boolVal != VARIANT_FALSE ? "true" : "false";
        return VariantChangeType(&text, &value, VT_BSTR) == S_OK ? platform::ToUtf8(text.StringView()) : "";
    }
    // The name is set before the object joins the document, so it is there from the start. The
    // pointer returned holds no reference of its own; do not use it after the object is removed.
    template <class T> T* Add(T* object, const char16_t* name = nullptr) {
        CComClassPtr<T> held(object);
        if (name)
            object->SetName(name);
        EXPECT_TRUE(GetGeometryDatabase()->AddObject(object));
        return object;
    }
    // The element's centre on the screen, scrolled into sight first.
    bool Centre(const std::string& selector, int& x, int& y) {
        // The selector is pasted into a script string in single quotes, so it must not contain one
        // itself. An element from 10 to 31 across and 40 to 60 down gives 20.5 and 50, rounded to
        // "21,50".
        const std::string text =
            Eval("(function(){var e=document.querySelector('" + selector +
                 "');if(!e)return '';e.scrollIntoView({block:'nearest'});var r=e.getBoundingClientRect();"
                 "return [(r.left+r.right)/2,(r.top+r.bottom)/2].map(Math.round).join(',');})()");
        int cx = 0, cy = 0;
        // A missing element answers an empty string and a failed script "error"; neither yields
        // two numbers, so x and y stay as the caller had them.
        if (std::sscanf(text.c_str(), "%d,%d", &cx, &cy) != 2)
            return false;
        // The page's coordinates start at the widget's corner. With the widget at 300,200 on the
        // screen, "21,50" becomes 321,250; no scaling is applied.
        const platform::Rect origin = uitest::WidgetScreenRect(side->GetView()->GetWidget());
        x = origin.left + cx;
        y = origin.top + cy;
        return true;
    }
    // Moves onto the element until the page sees the pointer there (what the page saw instead, on failure).
    bool PointAt(const std::string& selector) {
        int x = 0, y = 0, tick = 0;
        if (!Centre(selector, x, y))
            return false;
        uitest::MoveMouse(x, y);
        // Asks the page itself whether the pointer has arrived, as a click sent before the page
        // has seen the motion could miss the element.
        const bool over = RunLoopUntil([&] {
            if (Eval("document.querySelector('" + selector + "').matches(':hover')") == "true")
                return true;
            // Every 20th round the centre is measured again, in case the layout has moved, and the
            // pointer is sent once more. The offset alternates so that each motion differs from
            // the last: round 20 gives x + 1, round 40 gives x, round 60 gives x + 1.
            if (++tick % 20 == 0) { // a motion GTK merged away: once more, a pixel aside
                Centre(selector, x, y);
                uitest::MoveMouse(x + (tick / 20) % 2, y);
            }
            return false;
        });
        if (!over) {
            uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(main->GetHwnd()), "side_pane_no_hover");
            ADD_FAILURE() << "no hover on " << selector << " at " << x << "," << y << " rect "
                          << Eval("JSON.stringify(document.querySelector('" + selector +
                                  "').getBoundingClientRect())")
                          << " hovered "
                          << Eval("Array.from(document.querySelectorAll(':hover')).map(e=>e.tagName+'.'+e."
                                  "className).join(' ')");
        }
        return over;
    }
    // Presses and releases the button over the element.
    bool ClickElement(const std::string& selector, int button = 1) {
        // Nothing is pressed unless the hover was confirmed. Buttons are numbered as in X: 1 is
        // the left one, 3 the right.
        if (!PointAt(selector))
            return false;
        uitest::PressButton(button, true);
        uitest::PressButton(button, false);
        return true;
    }
    // The same, leaving the left button down.
    bool ClickElementDown(const std::string& selector) {
        // The caller has to release the button itself, or it stays down for whatever input
        // follows.
        if (!PointAt(selector))
            return false;
        uitest::PressButton(1, true);
        return true;
    }
    // Uses double quotes around the id because the selectors end up inside single-quoted script
    // strings. Ids in use are "n", "t" or "s" plus an index for named objects, types and styles,
    // and the bare section names for the headers.
    std::string Row(const std::string& id) { return "[data-row=\"" + id + "\"]"; }
    void Snapshot(const std::string& name) { uitest::SavePageSnapshot(*side->GetView(), name); }

    std::filesystem::path ini;
    std::unique_ptr<CMainWindow> main;
    // Shares ownership of the pane, which is why TearDown resets it before main.
    std::shared_ptr<UIWindow> side;
};

TEST_F(SidePanePanelsTest, IconClicksHideShowAndRestoreAndASectionFolds) {
    Curve* a = Add(CreateLineObject({0, 0, 0}, {10, 0, 0}), u"Part");
    // Differs from the first name in case alone: the browser puts both curves in one row, labelled
    // with the first spelling. The box stays nameless and so adds no named row.
    Curve* b = Add(CreateLineObject({0, 5, 0}, {10, 5, 0}), u"part");
    BRep* box = Add(CreateBoxObject(ParamPlane(), 3, 3, 3));
    UpdateSceneBrowser();
    ASSERT_TRUE(RunLoopUntil(
        [&] { return Eval("document.querySelector('" + Row("n0") + " .sb-name').textContent") == "Part"; }));
    EXPECT_EQ(Eval("document.querySelectorAll('[data-row^=\"n\"]').length"), "1") << "Part and part: one row";
    EXPECT_EQ(Eval("document.querySelector('" + Row("n0") + " .sb-vis').dataset.image"), "Visible.png");
    Snapshot("scene_browser_rows");

    // The row's icons hide both objects; the icon goes.
    ASSERT_TRUE(ClickElement(Row("n0") + " .sb-icons"));
    // The document is checked first and the page in a wait of its own, since the row is redrawn
    // some time after the objects change.
    ASSERT_TRUE(RunLoopUntil([&] { return a->IsHidden() && b->IsHidden(); })) << "the named row did not hide";
    EXPECT_TRUE(RunLoopUntil(
        [&] { return Eval("document.querySelector('" + Row("n0") + " .sb-vis').style.display") == "none"; }));
    EXPECT_FALSE(box->IsHidden());
    Snapshot("scene_browser_part_hidden");

    // The Curves row is now all hidden: a click shows them again.
    ASSERT_TRUE(ClickElement(Row("t0") + " .sb-icons"));
    ASSERT_TRUE(RunLoopUntil([&] { return !a->IsHidden() && !b->IsHidden(); }));

    // Right button: only the curves stay; again, everything is back.
    ASSERT_TRUE(ClickElement(Row("t0") + " .sb-icons", 3));
    ASSERT_TRUE(RunLoopUntil([&] { return box->IsHidden(); })) << "right click did not hide the rest";
    EXPECT_FALSE(a->IsHidden());
    // Curves shown and the box hidden make a row that covers both kinds mixed, so its image is
    // neither the visible one nor gone.
    EXPECT_TRUE(RunLoopUntil([&] {
        return Eval("document.querySelector('" + Row("t6") + " .sb-vis').dataset.image") ==
               "VisibleMixed.png";
    }));
    Snapshot("scene_browser_only_curves");
    ASSERT_TRUE(ClickElement(Row("t0") + " .sb-icons", 3));
    ASSERT_TRUE(RunLoopUntil([&] { return !box->IsHidden(); })) << "right click again did not restore";

    // Folding the Types section hides its rows; the Styles rows keep their shading from the first shown row.
    ASSERT_TRUE(ClickElement(Row("types") + " .sb-name"));
    // Rows are folded through their inline display style: "none" while folded, and an empty string
    // again once unfolded.
    ASSERT_TRUE(RunLoopUntil(
        [&] { return Eval("document.querySelector('" + Row("t0") + "').style.display") == "none"; }));
    EXPECT_EQ(Eval("document.querySelector('" + Row("s0") + "').classList.contains('odd')"), "true");
    Snapshot("scene_browser_types_folded");
    ASSERT_TRUE(ClickElement(Row("types") + " .sb-name"));
    EXPECT_TRUE(RunLoopUntil(
        [&] { return Eval("document.querySelector('" + Row("t0") + "').style.display") == ""; }));
    EXPECT_EQ(Eval("document.querySelector('" + Row("t1") + "').classList.contains('even')"), "true");

    // The styles section's launcher opens its menu page in a flyout below the header.
    ASSERT_TRUE(ClickElement(Row("styles") + " .sb-launcher"));
    ASSERT_TRUE(RunLoopUntil([] { return !GetOpenFlyouts().empty(); })) << "no menu came";
    // Holds a reference, so the flyout can still be examined and closed whatever happens to the
    // list of open ones.
    ComPtr<FlyoutWindow> menu = GetOpenFlyouts().front();
    EXPECT_TRUE(RunLoopUntil([&] {
        return menu->GetPageHost() && menu->GetPageHost()->IsReady() &&
               platform::IsWindowVisible(menu->GetHwnd());
    }));
    EXPECT_NE(platform::ToUtf8(menu->GetUrl()).find("SceneBrowserStylesMenu.htm"), std::string::npos);
    // Centre gives the middle of the header, not its top, hence the allowance of 30 pixels: with
    // the middle at 500, an anchor top of 470 or more passes.
    int lx = 0, ly = 0;
    ASSERT_TRUE(Centre(Row("styles"), lx, ly));
    EXPECT_GE(menu->GetAnchor().top, ly - 30) << "anchored at the styles header";
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(main->GetHwnd()), "scene_browser_styles_menu");
    menu->Close();
    // Waits for the flyout to be gone, so that the next click is made with no menu open.
    EXPECT_TRUE(RunLoopUntil([] { return GetOpenFlyouts().empty(); }));

    // A click on a name selects its objects.
    ASSERT_TRUE(ClickElement(Row("n0") + " .sb-name"));
    EXPECT_TRUE(RunLoopUntil([&] { return a->IsSelected() && b->IsSelected() && !box->IsSelected(); }));

    // The last named objects go: the section says so.
    ASSERT_TRUE(GetGeometryDatabase()->RemoveObject(a));
    // With both curves gone the nameless box is all that is left, so no "n" row may remain.
    // Neither a nor b may be used from here on.
    ASSERT_TRUE(GetGeometryDatabase()->RemoveObject(b));
    UpdateSceneBrowser();
    EXPECT_TRUE(RunLoopUntil([&] {
        return Eval("(function(){var c=document.querySelector('#SceneBrowser .SceneBrowserContent');"
                    "return !!c && c.style.display==='block' && "
                    "!document.querySelector('[data-row^=\"n\"]');})()") == "true";
    }));
    Snapshot("scene_browser_no_named_objects");
}

TEST_F(SidePanePanelsTest, ARadiusTypedIntoThePropertiesPanelResizesTheCircleInOneStep) {
    Curve* circle = Add(CreateCircleObject(ParamPlane(), 2, nullptr));
    // A second object that stays unselected: the panel has to show the circle because it is
    // selected, not because it is alone in the document.
    Add(CreateLineObject({5, 0, 0}, {9, 0, 0}));
    circle->SetSelected(true);
    NotifySelectionChanged();
    ASSERT_TRUE(RunLoopUntil([&] {
        return Eval("(function(){var p=document.getElementById('PropertiesPanel');"
                    "return p.style.display==='block' && "
                    "document.getElementById('PropertiesRadiusRow').style.display==='';})()") == "true";
    })) << "the panel never showed the circle";
    EXPECT_EQ(Eval("document.getElementById('PropertiesRadius').value"), "2");
    Snapshot("properties_panel_circle");

    // Taken after the objects are added, so that only the edit itself can raise the count.
    const std::size_t undoBefore = GetUndoManager().GetUndoCount();
    ASSERT_TRUE(ClickElement("#PropertiesRadius"));
    ASSERT_TRUE(RunLoopUntil([&] { return Eval("document.activeElement.id") == "PropertiesRadius"; }));
    // The field holds "2". Until the button is up and the whole value is selected, a typed 4 could
    // join the old digit as "24" or "42" instead of replacing it.
    ASSERT_TRUE(RunLoopUntil([&] {
        return Eval("(function(){var e=document.activeElement;return !e.matches(':active')&&"
                    "e.selectionStart===0&&e.selectionEnd===e.value.length;})()") == "true";
    }));
    uitest::PressKey("4");
    // Enter is sent only once the field shows the new digit, so that it cannot commit the old
    // value.
    ASSERT_TRUE(RunLoopUntil([&] {
        return Eval("document.getElementById('PropertiesRadius').value") == "4";
    })) << "typed "
        << Eval("document.getElementById('PropertiesRadius').value");
    uitest::PressKey("Return");
    // Searches the document afresh, so the check holds whether the edit changes the circle in
    // place or puts another object there. The line has no arc and is passed over; with no circle
    // found the result is 0, which fails the comparison with 4.
    auto radius = [] {
        for (GeomObjectBase* object : AllDocumentObjects()) {
            ParamPlane frame;
            double r = 0;
            if (Curve* curve = AsCurve(object); curve && curve->GetArc(frame, r))
                return r;
        }
        return 0.0;
    };
    ASSERT_TRUE(RunLoopUntil([&] { return std::abs(radius() - 4) < 1e-9; })) << "radius " << radius();
    EXPECT_EQ(GetUndoManager().GetUndoCount(), undoBefore + 1);
    EXPECT_EQ(GetUndoManager().GetUndoRecords().back()->GetName(), u"Edit size");
    EXPECT_TRUE(
        RunLoopUntil([&] { return Eval("document.getElementById('PropertiesRadius').value") == "4"; }));
    Snapshot("properties_panel_radius_4");
}

} // namespace

namespace {

TEST_F(SidePanePanelsTest, TheBrowserMovesToItsOwnPaneAndBack) {
    Add(CreateLineObject({0, 0, 0}, {10, 0, 0}), u"Rail");
    UpdateSceneBrowser();
    ASSERT_TRUE(
        RunLoopUntil([&] { return Eval("!!document.querySelector('" + Row("n0") + "')") == "true"; }));
    ASSERT_EQ(GetUIObject()->put_browserPosition(BStr(u"Adjacent").Get()), S_OK);
    std::shared_ptr<UIWindow> pane;
    // Looks the pane up again in each round, because its window appears some time after the
    // position is changed. The result is kept in the outer variable for the snapshot below. Eval
    // cannot serve here, as it is bound to the side pane.
    auto paneRows = [&] {
        pane = FindUIWindowByUrlName(u"vyn://ui/BrowserPane.htm");
        Variant value, count;
        return pane && pane->IsReady() &&
               SUCCEEDED(pane->GetView()->Evaluate("document.querySelectorAll('[data-row=\"n0\"]').length",
                                                   &value)) &&
               VariantChangeType(&count, &value, VT_I4) == S_OK && count.lVal == 1;
    };
    ASSERT_TRUE(RunLoopUntil(paneRows)) << "the browser pane never showed the rows";
    // Moving the browser must also empty its old place; otherwise both panes would show the same
    // rows.
    EXPECT_TRUE(RunLoopUntil([&] {
        return Eval("document.querySelectorAll('#SceneBrowser [data-row]').length") == "0";
    })) << "the side pane's browser kept its rows";
    uitest::SavePageSnapshot(*pane->GetView(), "scene_browser_in_its_pane");
    ASSERT_EQ(GetUIObject()->put_browserPosition(BStr(u"Inside").Get()), S_OK);
    EXPECT_TRUE(RunLoopUntil(
        [&] { return Eval("!!document.querySelector('#SceneBrowser " + Row("n0") + "')") == "true"; }));
}

} // namespace

namespace {

// Three names give the rows n0, n1 and n2, so waiting for n2 means that all of them are there. The
// press on the first row hides its curve, and the moves that follow are made with the button still
// down.
TEST_F(SidePanePanelsTest, DraggingDownTheIconsHidesEveryRowItCrosses) {
    Curve* a = Add(CreateLineObject({0, 0, 0}, {1, 0, 0}), u"A");
    Curve* b = Add(CreateLineObject({0, 1, 0}, {1, 1, 0}), u"B");
    Curve* c = Add(CreateLineObject({0, 2, 0}, {1, 2, 0}), u"C");
    UpdateSceneBrowser();
    ASSERT_TRUE(
        RunLoopUntil([&] { return Eval("!!document.querySelector('" + Row("n2") + "')") == "true"; }));
    int x = 0, y = 0;
    ASSERT_TRUE(ClickElementDown(Row("n0") + " .sb-icons"));
    ASSERT_TRUE(RunLoopUntil([&] { return a->IsHidden(); }));
    // Pairs each remaining row with the curve it must hide, in the order in which the drag passes
    // them.
    for (const auto& [row, curve] : {std::pair{"n1", b}, std::pair{"n2", c}}) {
        ASSERT_TRUE(Centre(Row(row) + " .sb-icons", x, y));
        int tick = 0;
        uitest::MoveMouse(x, y);
        // Waits for the drag's effect rather than for hover, nudging the pointer as PointAt does.
        // The init capture is there because C++17 does not let a lambda capture a structured
        // binding directly.
        EXPECT_TRUE(RunLoopUntil([&, curve = curve] {
            if (++tick % 20 == 0)
                uitest::MoveMouse(x + (tick / 20) % 2, y);
            return curve->IsHidden();
        })) << "the drag did not reach "
            << row;
    }
    // Ends the drag; a button left down would carry over into later input.
    uitest::PressButton(1, false);
    Snapshot("scene_browser_dragged_icons");
}

} // namespace

namespace {

// The user's way through both: a crossing window in the top view over a filleted box and a circle, the
// panel shows two objects; a click on the circle alone, its radius typed as 4 and Enter.
TEST_F(SidePanePanelsTest, ACrossingWindowThenARadiusTypedForTheClickedCircle) {
    // A box with every edge filleted, made here (not in the factory process) and committed.
    CComClassPtr<BRep> block(CreateBoxObject(ParamPlane({-12, -4, 0}, {1, 0, 0}, {0, 1, 0}), 8, 8, 4));
    ASSERT_TRUE(GetGeometryDatabase()->AddObject(block.Get()));
    {
        // The block limits the life of the factory and its input list, so both references are
        // dropped before the result is looked up.
        ComPtr<IVynGeometryFactory> made;
        ASSERT_EQ(CreateFactory(u"fillet", nullptr, &made), S_OK);
        ComPtr<GeometryFactoryBase> fillet(dynamic_cast<GeometryFactoryBase*>(made.Get()));
        ASSERT_TRUE(fillet);
        // Has to be set before update(), so that the result is complete when commit() puts it into
        // the document.
        fillet->asyncAllowed = false;
        ComPtr<ObjectList> list = CreateObjectList();
        list->Add(ToIVynGeomObject(block.Get()));
        fillet->SetObjectListInput(0, list.Get());
        fillet->SetDoubleInput(3, 1);
        ASSERT_EQ(fillet->update(), S_OK);
        ASSERT_EQ(fillet->commit(), S_OK);
    }
    // Fetched from the document again instead of reusing block, since the commit may have put a
    // new object in its place. A plain box has six faces, so more than six shows that the fillet
    // took effect.
    BRep* filleted = nullptr;
    for (const auto& object : GetGeometryDatabase()->GetObjects())
        if (BRep* b = AsBRep(object.Get()))
            filleted = b;
    ASSERT_TRUE(filleted && filleted->GetFaces().size() > 6) << "no filleted box";
    Curve* circle = Add(CreateCircleObject(ParamPlane({6, 0, 0}, {1, 0, 0}, {0, 1, 0}), 2, nullptr));
    // Everything starts unselected, so a later selection can come only from the crossing window.
    for (const auto& object : GetGeometryDatabase()->GetObjects())
        object->SetSelected(false);
    NotifySelectionChanged();

    ViewPanel* views = FindMainWindowViewPanel();
    ASSERT_TRUE(views);
    Viewport* top = views->GetViewport(ViewportKind_Top);
    // The fit depends on the size of the viewport, so it waits until the window is shown and has a
    // real width.
    ASSERT_TRUE(RunLoopUntil(
        [&] { return platform::IsWindowVisible(top->GetHwnd()) && top->GetClientWidth() > 100; }));
    top->ResetOrFit(ResetMode_FitAllOrReset);
    // Notes the paint count before invalidating and waits for a higher one: from 12, it returns
    // once 13 is reached. Without this a screenshot could show the view as it was before the last
    // change.
    auto repaint = [&] {
        const std::uint64_t painted = top->GetPaintCount();
        top->Invalidate();
        return RunLoopUntil([&] { return top->GetPaintCount() > painted; });
    };
    ASSERT_TRUE(repaint());
    // Turns a world point into screen pixels by way of the camera. The results hold only for the
    // current view, so this is called after the fit.
    auto at = [&](const Point3d& p) {
        Point2d s;
        top->GetCamera().ProjectPoints(1, &p, &s);
        int x = int(std::lround(s.x)), y = int(std::lround(s.y));
        top->ClientToScreen(&x, &y);
        return std::pair{x, y};
    };
    // Right to left over a part of each: a crossing window, pressed well away from the circle's rim.
    const auto [fx, fy] = at({7, 3.5, 0});
    // The window spans x from -6 to 7 and y from -1 to 3.5. The circle reaches from x = 4 to 8 and
    // so is cut, not enclosed, as is the box that starts at -12. The press at (7, 3.5) is about
    // 3.6 from the circle's centre, well outside its radius of 2.
    const auto [tx, ty] = at({-6, -1, 0});
    ASSERT_TRUE(RunLoopUntil([&] { return !ViewportGetCapture() && !top->IsRubberBandShown(); }));
    uitest::DragInSteps(fx, fy, tx, ty);
    // Not an assertion, so that a miss can first be repainted and photographed, and reported with
    // the state of both objects and the pixels used.
    if (!RunLoopUntil([&] { return filleted->IsSelected() && circle->IsSelected(); })) {
        ASSERT_TRUE(repaint());
        uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(main->GetHwnd()), "crossing_window_missed");
        FAIL() << "the crossing window did not take both: box " << filleted->IsSelected() << ", circle "
               << circle->IsSelected() << ", from " << fx << "," << fy << " to " << tx << "," << ty;
    }
    ASSERT_TRUE(RunLoopUntil([&] {
        return Eval("document.getElementById('PropertiesPanel').style.display") == "block" &&
               GetPropertiesPanel().numSelectedObjects == 2;
    })) << "the panel does not show two objects";
    // The expected text is built from the strings table, as the panel's own wording depends on the
    // language in use.
    const platform::WString two =
        FormatStringV(core::GetStringsTable().GetText(u"Properties panel short type Objects"), {u"2"});
    EXPECT_EQ(Eval("document.getElementById('PropertiesType').textContent"), platform::ToUtf8(two));
    Snapshot("properties_panel_two_objects");

    // A click on empty space clears the selection (a click on a selected object would deselect it); one on
    // the circle's rim then selects it alone.
    const auto [ex, ey] = at({0, -3, 0});
    // The point (0, -3) lies in the gap between the box and the circle's left end at x = 4.
    uitest::MoveMouse(ex, ey);
    uitest::Click(ex, ey);
    ASSERT_TRUE(RunLoopUntil([&] { return !circle->IsSelected() && !filleted->IsSelected(); }))
        << "the empty click did not clear";
    ASSERT_TRUE(RunLoopUntil([&] { return !ViewportGetCapture(); }));
    // The centre at 6 plus the radius of 2 gives x = 8, a point on the rim itself.
    const auto [cx, cy] = at({8, 0, 0});
    uitest::MoveMouse(cx, cy);
    uitest::Click(cx, cy);
    ASSERT_TRUE(RunLoopUntil([&] {
        return circle->IsSelected() && !filleted->IsSelected() &&
               Eval("document.getElementById('PropertiesRadiusRow').style.display") == "";
    })) << "the circle alone is not in the panel";
    // Counted only now, because the fillet's commit and the added circle came before it.
    const std::size_t undoBefore = GetUndoManager().GetUndoCount();
    ASSERT_TRUE(ClickElement("#PropertiesRadius"));
    ASSERT_TRUE(RunLoopUntil([&] {
        return Eval("(function(){var e=document.activeElement;return "
                    "e.id==='PropertiesRadius'&&!e.matches(':active')&&"
                    "e.selectionStart===0&&e.selectionEnd===e.value.length;})()") == "true";
    }));
    uitest::PressKey("4");
    ASSERT_TRUE(
        RunLoopUntil([&] { return Eval("document.getElementById('PropertiesRadius').value") == "4"; }));
    uitest::PressKey("Return");
    // The filleted box is no curve, so AsCurve gives null for it and the search moves on to the
    // circle.
    auto radius = [] {
        for (const auto& object : GetGeometryDatabase()->GetObjects()) {
            ParamPlane frame;
            double r = 0;
            if (Curve* curve = AsCurve(object.Get()); curve && curve->GetArc(frame, r))
                return r;
        }
        return 0.0;
    };
    ASSERT_TRUE(RunLoopUntil([&] { return std::abs(radius() - 4) < 1e-9; })) << "radius " << radius();
    EXPECT_EQ(GetUndoManager().GetUndoCount(), undoBefore + 1) << "one undo step";
    EXPECT_EQ(GetUndoManager().GetUndoRecords().back()->GetName(), u"Edit size");
    ASSERT_TRUE(repaint());
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(main->GetHwnd()),
                                 "properties_panel_circle_radius_4");
}

} // namespace
