/*
 * Checks a panel of four viewports: its split and single layouts, name lookups, reversing,
 * resetting and fitting, repaint rules, hit-test state and window lookups. Each test makes its own
 * panel through the fixture, acts on it by a member or by a free function that reaches the
 * viewports without being given the panel, and reads the outcome back from the viewports and their
 * cameras. Callbacks such as the paint hook and the revision source are installed globally, so
 * tests that install them over local variables put empty ones back before those variables go away.
 */
#include <cmath>

#include "ViewportTestSupport.h"
#include "core/RegisteredNames.h"

namespace {

using ViewPanelTest = ViewportTest;

} // namespace

TEST_F(ViewPanelTest, SplitLayoutLeavesTheOddColumnAndRowUncovered) {
    // Odd sizes make the rounding visible: 801 / 2 and 601 / 2 give halves of 400 and 300, so the
    // split ends at x 800 and y 600 and one column and one row belong to no viewport.
    auto panel = MakePanel(801, 601);
    struct Case {
        ViewportKind kind;
        PixelRect rect;
    };
    const Case cases[] = {
        {ViewportKind_Top, {0, 0, 400, 300}},
        {ViewportKind_Front, {0, 300, 400, 600}},
        {ViewportKind_3D, {400, 0, 800, 300}},
        {ViewportKind_Right, {400, 300, 800, 600}},
    };
    for (const Case& c : cases) {
        Viewport* v = panel->GetViewport(c.kind);
        const PixelRect& r = v->GetScreenRect();
        EXPECT_TRUE(r.left == c.rect.left && r.top == c.rect.top && r.right == c.rect.right &&
                    r.bottom == c.rect.bottom)
            << c.kind;
        // The camera has to follow the rectangle, since projection and picking work from its width
        // and height.
        EXPECT_EQ(v->GetCamera().GetWidth(), c.rect.Width());
        EXPECT_EQ(v->GetCamera().GetHeight(), c.rect.Height());
        EXPECT_TRUE(v->IsVisible());
    }
    // One viewport alone fills the panel; the others are hidden.
    panel->SetMode(ViewPanelMode_Front);
    EXPECT_EQ(panel->GetShownViewport(), panel->GetViewport(ViewportKind_Front));
    // The full 801, so a single view also takes the odd column that the split gives up.
    EXPECT_EQ(panel->GetViewport(ViewportKind_Front)->GetCamera().GetWidth(), 801);
    EXPECT_FALSE(panel->GetViewport(ViewportKind_Top)->IsVisible());
    std::vector<platform::HWND> shown;
    panel->CollectShownViewportWindows(shown);
    // Comparing the whole vector also proves that hidden windows stay out of the list.
    EXPECT_EQ(shown, std::vector<platform::HWND>{panel->GetViewport(ViewportKind_Front)->GetHwnd()});
}

TEST_F(ViewPanelTest, ModeNamesAndChanges) {
    // Opposite sides share one mode, so the side is lost on the way back: "Bottom" is read as the
    // top mode and written out as "top". Case does not matter.
    EXPECT_EQ(ViewPanelModeFromName(u"Bottom"), ViewPanelMode_Top);
    EXPECT_EQ(std::u16string(ViewPanelModeName(ViewPanelModeFromName(u"Bottom"))), u"top");
    EXPECT_EQ(ViewPanelModeFromName(u"LEFT"), ViewPanelMode_Right);
    EXPECT_EQ(ViewPanelModeFromName(u"perspective"), ViewPanelMode_None);
    // A number that is no mode yields null, so a caller must check before building a string from
    // it.
    EXPECT_EQ(ViewPanelModeName(9), nullptr);
    auto panel = MakePanel();
    std::vector<int> fired;
    panel->SetPropertyChangeListener([&](int id) { fired.push_back(id); });
    // A new panel is already in split mode, which is why this call must stay silent.
    panel->SetMode(ViewPanelMode_Split);
    EXPECT_TRUE(fired.empty()) << "the same mode fires nothing";
    panel->SetMode(ViewPanelMode_3D);
    EXPECT_EQ(fired, std::vector<int>{ViewPanelProperty_Mode});
    // Takes no panel: it has to find the one made above by itself.
    SetMainViewPanelMode(ViewPanelMode_Split);
    EXPECT_EQ(panel->GetMode(), ViewPanelMode_Split);
}

TEST_F(ViewPanelTest, ScriptMembers) {
    auto panel = MakePanel();
    Viewport* found = nullptr;
    struct Case {
        const char16_t* name;
        Viewport* expected;
    };
    const Case cases[] = {
        {u"left", panel->GetViewport(ViewportKind_Right)},
        {u"Back", panel->GetViewport(ViewportKind_Front)},
        {u"3D", panel->GetViewport(ViewportKind_3D)},
        {u"top", panel->GetViewport(ViewportKind_Top)},
        {u"perspective", nullptr},
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        // An unknown or empty name is still S_OK and is told apart by the null pointer alone. The
        // unknown names follow "top", so a lookup that left the previous result in place would
        // fail here.
        EXPECT_EQ(panel->GetViewportByName(c.name, &found), S_OK);
        EXPECT_EQ(found, c.expected);
    }
    EXPECT_EQ(panel->GetViewportByName(u"top", nullptr), E_POINTER);

    // Unlike the lookup above, reversing treats an empty name as an error, the same as null.
    EXPECT_EQ(panel->ReverseView(u""), E_INVALIDARG);
    EXPECT_EQ(panel->ReverseView(nullptr), E_INVALIDARG);
    EXPECT_EQ(panel->ReverseView(u"3d"), S_OK);
    Viewport* top = panel->GetViewport(ViewportKind_Top);
    EXPECT_FALSE(top->IsReversed());
    // "Bottom" means the viewport that "top" names; reversing it turns the camera and the label
    // together.
    EXPECT_EQ(panel->ReverseView(u"Bottom"), S_OK);
    EXPECT_TRUE(top->IsReversed());
    EXPECT_TRUE(panel->IsViewLabelReversed(ViewportKind_Top));

    int arranged = 0;
    panel->SetArrangeParent([&] { ++arranged; });
    // A zero width gives the sizing back to the layout, which is seen as one call of the arrange
    // callback. The real size further down must not call it again.
    EXPECT_EQ(panel->SetSize(0, 500), S_OK);
    EXPECT_EQ(arranged, 1) << "sizing goes back to the layout";
    EXPECT_EQ(panel->SetSize(600, 400), S_OK);
    EXPECT_EQ(arranged, 1);
    // The 3D view has the right half of the split: 600 / 2 = 300.
    EXPECT_EQ(panel->GetViewport(ViewportKind_3D)->GetCamera().GetWidth(), 300);

    std::vector<int> fired;
    panel->SetPropertyChangeListener([&](int id) { fired.push_back(id); });
    panel->SetViewControlsViewport(top);
    EXPECT_TRUE(top->IsViewControlsActive());
    panel->PutHideViewControls(true);
    // The repeated value must not notify, so a single entry is expected below. Hiding also has to
    // switch off the controls that were active on the top view.
    panel->PutHideViewControls(true);
    EXPECT_EQ(fired, std::vector<int>{ViewPanelProperty_HideViewControls});
    EXPECT_FALSE(top->IsViewControlsActive());
}

TEST_F(ViewPanelTest, ReversedViewsKeepTheirSidewaysPosition) {
    auto panel = MakePanel();
    Viewport* top = panel->GetViewport(ViewportKind_Top);
    // One pan unit is a tenth of the view size 30, that is 3, so 2 and 1 units give x 6 and y 3.
    top->Pan(2, 1, 0); // camera (6, 3, 50)
    top->SetReversed(true);
    EXPECT_TRUE(top->IsReversed());
    ExpectPointNear(top->GetCamera().GetDirection(), {0, 0, 1}, 0);
    // Reversing carries the camera through the target plane at z 0, from 50 to -50, and keeps x
    // and y; going back to a stock bottom view would lose the pan.
    ExpectPointNear(top->GetCamera().GetCameraPoint(), {6, 3, -50}, 1e-12);
    // The counter shows whether the camera was touched at all, which comparing positions could not
    // tell.
    const std::uint64_t counter = top->GetCamera().GetChangeCounter();
    top->SetReversed(true);
    EXPECT_EQ(top->GetCamera().GetChangeCounter(), counter) << "already reversed";
    int result = 0;
    // Resetting to the defaults also undoes the reversal, so the camera must match the standard
    // top view again.
    top->ResetOrFit(ResetMode_ResetDefaults, &result);
    EXPECT_EQ(result, 4);
    EXPECT_FALSE(top->IsReversed());
    int index = -1;
    EXPECT_TRUE(top->GetCamera().GetStandardView(&index));
    EXPECT_EQ(index, StandardView_Top);
    // Front and right views reverse against their own planes.
    for (ViewportKind kind : {ViewportKind_Front, ViewportKind_Right}) {
        Viewport* v = panel->GetViewport(kind);
        EXPECT_FALSE(v->IsReversed());
        EXPECT_TRUE(v->IsPlanView());
        v->SetReversed(true);
        EXPECT_TRUE(v->IsReversed());
    }
}

TEST_F(ViewPanelTest, ResetOrFitModes) {
    auto panel = MakePanel();
    Viewport* top = panel->GetViewport(ViewportKind_Top);
    int result = 0;
    // The result tells which action was taken: 1 fitted the selection, 2 fitted everything, 3
    // reset because there was nothing to fit, 4 reset to the defaults.
    top->ResetOrFit(ResetMode_FitSelectedOrAllIfUnchanged, &result);
    EXPECT_EQ(result, 3) << "an empty document resets";
    AddLine({-10, -5, 0}, {10, 5, 0});
    // Much smaller than the first line and inside its extents, so fitting everything must give a
    // larger view size than fitting the selection.
    GeomObjectBase* selected = AddLine({0, 0, 0}, {1, 1, 0});
    selected->SetSelected(true);
    top->ResetOrFit(ResetMode_FitSelectedOrAll, &result);
    EXPECT_EQ(result, 1);
    const double selectionSize = top->GetCamera().GetViewSize();
    // Fitted to the selection already: mode 0 fits all.
    top->ResetOrFit(ResetMode_FitSelectedOrAllIfUnchanged, &result);
    EXPECT_EQ(result, 2);
    EXPECT_GT(top->GetCamera().GetViewSize(), selectionSize);
    // All four views show the same: the ortho views share the largest size.
    ResetViewports(ResetMode_FitAllOrReset);
    const double size = top->GetCamera().GetViewSize();
    for (ViewportKind kind : {ViewportKind_Front, ViewportKind_Right})
        EXPECT_EQ(panel->GetViewport(kind)->GetCamera().GetViewSize(), size);
}

TEST_F(ViewPanelTest, ResetViewportsExcept) {
    auto panel = MakePanel();
    // Has extent along x, y and z, so the top, front and right views each have something to fit.
    // Its longest side is 20, well under the limit of 100 used below.
    AddLine({-10, -5, -2}, {10, 5, 2});
    for (Viewport* v : panel->GetViewports())
        v->GetCamera().SetViewSize(1234);
    // The last flag keeps the 3D view; the other three viewports are fitted and lose the 1234.
    ResetViewportsExcept(false, false, false, true);
    EXPECT_EQ(panel->GetViewport(ViewportKind_3D)->GetCamera().GetViewSize(), 1234) << "kept";
    for (ViewportKind kind : {ViewportKind_Top, ViewportKind_Front, ViewportKind_Right})
        EXPECT_LT(panel->GetViewport(kind)->GetCamera().GetViewSize(), 100);
    // Nothing kept: as ResetViewports(2), the 3D view too.
    for (Viewport* v : panel->GetViewports())
        v->GetCamera().SetCameraLocation(v->GetCamera().GetCameraPoint() + Point3d(500, 0, 0));
    // The cameras were just shifted by 500 along x, far more than the 100 that a fitted camera may
    // be off.
    ResetViewportsExcept(false, false, false, false);
    for (Viewport* v : panel->GetViewports())
        EXPECT_LT(std::fabs(v->GetCamera().GetCameraPoint().x), 100) << v->GetKind();
}

TEST_F(ViewPanelTest, ManagerInvalidationsFollowTheRevisionAndTheDeferredFlag) {
    auto panel = MakePanel();
    std::uint64_t revision = 1;
    // Reads the local by reference, so assigning to revision below acts as an edit of the
    // document.
    SetGeometryRevisionSource([&] { return revision; });
    int observed = 0;
    SetViewportInvalidator([&] { ++observed; });
    auto paintAll = [&] {
        for (Viewport* v : panel->GetViewports())
            v->Update();
    };
    // Brings the viewports up to date first, so that what follows starts with no paint pending.
    paintAll();
    InvalidateViewportsIfGeometryChanged();
    EXPECT_EQ(observed, 0) << "revision 1 is a fresh document";
    revision = 2;
    InvalidateViewportsIfGeometryChanged();
    EXPECT_EQ(observed, 1);
    // Revision 2 has been seen by now, so asking again without a change must not invalidate.
    InvalidateViewportsIfGeometryChanged();
    EXPECT_EQ(observed, 1);
    paintAll();
    // The revision is still 2 here; the deferred request alone has to cause the next invalidation,
    // and that call uses it up.
    DeferInvalidateViewports();
    InvalidateViewportsIfGeometryChanged();
    EXPECT_EQ(observed, 2);
    for (Viewport* v : panel->GetViewports())
        EXPECT_TRUE(v->NeedsPaint());
    paintAll();
    InvalidateViewportsIfGeometryChanged();
    EXPECT_EQ(observed, 2) << "a deferred request invalidates once";
    // Both callbacks refer to locals of this test and must be gone before it returns.
    SetViewportInvalidator({});
    SetGeometryRevisionSource({});
}

TEST_F(ViewPanelTest, RedrawPaintsTheGivenViewportFirst) {
    auto panel = MakePanel();
    std::vector<Viewport*> order;
    SetViewportPaintHook([&](Viewport* v) { order.push_back(v); });
    Viewport* right = panel->GetViewport(ViewportKind_Right);
    RedrawViewports(right);
    // Removed before the ASSERT, which leaves the test at once on failure and would leave the hook
    // pointing at a dead vector.
    SetViewportPaintHook({});
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], right);
    // The given viewport is moved to the front, not painted an extra time: four paints in total,
    // one of them its own.
    EXPECT_EQ(std::count(order.begin(), order.end(), right), 1);
}

TEST_F(ViewPanelTest, HitTestStampsAndTags) {
    auto panel = MakePanel();
    Viewport* v = panel->GetViewport(ViewportKind_Top);
    const std::uint64_t revision = GetDatabaseRevision();
    v->SetHitTestStamp(revision);
    AddPoint({0, 0, 0});
    // A stamp equal to the revision passed in is carried on to the current revision, so the map
    // stays valid across the added point. Invalidating sets the stamp to 0.
    PreserveHitTestMap(revision);
    EXPECT_EQ(v->GetHitTestStamp(), GetDatabaseRevision());
    InvalidateHitTestMap();
    EXPECT_EQ(v->GetHitTestStamp(), 0u);

    v->GetTags().push_back({100, 100, 16, 16, u"a", 0});
    struct Case {
        int x, y;
        bool hit;
    };
    // The hit area reaches 20 pixels to either side of 100 with the low edge in and the high edge
    // out: x 80 and 119 hit, 79 and 120 miss.
    for (const Case& c :
         {Case{80, 80, true}, Case{119, 119, true}, Case{120, 100, false}, Case{79, 100, false}})
        EXPECT_EQ(v->FindTagAt(c.x, c.y) != nullptr, c.hit) << c.x << "," << c.y;
    // The last field marks the open flyout: the tag with 2 survives the removal, the one with 0
    // does not.
    v->GetTags().push_back({300, 100, 16, 16, u"b", 2});
    RemoveAllTags();
    ASSERT_EQ(v->GetTags().size(), 1u) << "a tag showing its flyout stays";
    EXPECT_EQ(v->GetTags()[0].text, u"b");
}

TEST_F(ViewPanelTest, ViewsFromAFile) {
    auto panel = MakePanel();
    Viewport* v = panel->GetViewport(ViewportKind_3D);
    // The camera stands at y -20 and looks along +y, so a target at y -30 is behind it and is
    // replaced by -20 + 10 = -10.
    const Point3d behind(0, -30, 0);
    SetView3D(MakeWorldFrame(), {0, -20, 0}, {0, 1, 0}, {0, 0, 1}, &behind, 0.6, true);
    // A target behind the camera lands 10 units ahead.
    ExpectPointNear(v->GetTarget(), {0, -10, 0}, 1e-12);
    EXPECT_EQ(v->GetCamera().GetViewSize(), 0.6);
    // Off the view axis by 3 in x and 1 in z. The target keeps its depth of 25 but is moved onto
    // the axis, giving (0, 5, 0).
    const Point3d ahead(3, 5, 1);
    SetView3D(MakeWorldFrame(), {0, -20, 0}, {0, 1, 0}, {0, 0, 1}, &ahead, 0, false);
    ExpectPointNear(v->GetTarget(), {0, 5, 0}, 1e-12);
    EXPECT_FALSE(v->GetCamera().IsPerspective());
    EXPECT_EQ(v->GetCamera().GetViewSize(), kDefaultParallelViewSize) << "a stored size of 0 is refused";
    const std::uint64_t counter = v->GetCamera().GetChangeCounter();
    // A view with a non-finite camera point is dropped whole, so not even the change counter
    // moves.
    SetView3D(MakeWorldFrame(), {NAN, 0, 0}, {0, 1, 0}, {0, 0, 1}, nullptr, 1, true);
    EXPECT_EQ(v->GetCamera().GetChangeCounter(), counter);
    // Seen from z -50 looking up, which is a bottom view: the top viewport takes it as reversed
    // and its label follows.
    SetViewTop(MakeWorldFrame(), {0, 0, -50}, {0, 0, 1}, {0, -1, 0}, 12, true);
    EXPECT_TRUE(panel->IsViewLabelReversed(ViewportKind_Top));
    EXPECT_TRUE(panel->GetViewport(ViewportKind_Top)->IsReversed());
}

TEST_F(ViewPanelTest, WindowLookups) {
    auto panel = MakePanel();
    Viewport* v = panel->GetViewport(ViewportKind_Front);
    // Command 4 answers with the viewport's own address packed in the result; a command it does
    // not know, such as 5, answers 0.
    EXPECT_EQ(
        reinterpret_cast<Viewport*>(platform::SendMessage(v->GetHwnd(), core::g_msgViewportCommand, 0, 4)),
        v);
    EXPECT_EQ(platform::SendMessage(v->GetHwnd(), core::g_msgViewportCommand, 0, 5), 0);
    EXPECT_EQ(GetViewportFromWindow(v->GetHwnd()), v);
    EXPECT_EQ(GetViewportFromWindow(nullptr), nullptr);
    // A window of another class that would answer the query is never asked.
    class Impostor : public platform::Window {
    public:
        platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                     platform::LPARAM lParam) override {
            if (message == core::g_msgViewportCommand)
                ++asked;
            return platform::Window::WindowProc(message, wParam, lParam);
        }
        int asked = 0;
    } impostor;
    impostor.Create();
    // The class has to be checked before the query is sent, because the answer is turned into a
    // pointer and another window could return anything.
    SetWindowClassName(impostor.GetHwnd(), u"vynViewport");
    EXPECT_EQ(GetViewportFromWindow(impostor.GetHwnd()), nullptr);
    EXPECT_EQ(impostor.asked, 0);
    // Under the cursor: the viewport itself, a child or a grandchild, not a great-grandchild.
    platform::Window child, grandchild, great;
    child.CreateChild(v->GetHwnd());
    grandchild.CreateChild(child.GetHwnd());
    great.CreateChild(grandchild.GetHwnd());
    platform::HWND under = nullptr;
    // Answers with whatever under holds, so the coordinates 5, 5 play no part. It refers to a
    // local and has to be replaced before the test ends, as the reset of the services below does.
    GetViewportWindowServices().windowFromPoint = [&](int, int) { return under; };
    for (platform::HWND hwnd : {v->GetHwnd(), child.GetHwnd(), grandchild.GetHwnd()}) {
        under = hwnd;
        EXPECT_EQ(GetViewportAtScreenPoint(5, 5), v);
    }
    // Three parents away from the viewport, one more than the search climbs.
    under = great.GetHwnd();
    EXPECT_EQ(GetViewportAtScreenPoint(5, 5), nullptr);
    // Headless: the screen rectangles of the shown viewports.
    GetViewportWindowServices() = ViewportWindowServices();
    // With no window service the point is matched against the rectangles: (500, 400) lies in the
    // lower right quarter of the 800 x 600 panel, and 900 is beyond its right edge.
    EXPECT_EQ(GetViewportAtScreenPoint(500, 400), panel->GetViewport(ViewportKind_Right));
    EXPECT_EQ(GetViewportAtScreenPoint(900, 400), nullptr);
}
