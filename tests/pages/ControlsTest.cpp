// The small controls of the pages in the real engine, with real mouse input: tabs and tab containers,
// state and colour buttons, the painted images, the progress bar and the slider. What they paint is
// checked on pixels of the page's snapshot.
#include "PagesFixture.h"

#include "core/WindowsUtilities.h"
#include "display/ViewPanel.h"
#include "display/ViewportScript.h"
#include "ui/controls/PageControlServices.h"

#include <cstring>
#include <optional>

namespace {

struct Pixel {
    int r = -1, g = -1, b = -1;
    bool operator==(const Pixel&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "rgb(" << p.r << "," << p.g << "," << p.b << ")";
}
const Pixel kBlue{0, 0, 255}, kGreen{0, 200, 0}, kRed{255, 0, 0}, kWhite{255, 255, 255}, kKnob{255, 0, 255},
    kIcon{255, 200, 0};

// A picture of the page, read once its painters settled.
class PagePicture {
public:
    bool Take(platform::html::HtmlView& view) {
        bool done = false;
        view.RequestSnapshot([&](int width, int height, const std::uint8_t* pixels, int stride) {
            m_width = width;
            m_height = height;
            m_stride = stride;
            if (pixels)
                m_pixels.assign(pixels, pixels + std::size_t(stride) * std::size_t(height));
            done = true;
        });
        return uitest::WaitFor([&] { return done; }, 20000) && m_width > 0;
    }
    Pixel At(int x, int y) const {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return {};
        std::uint32_t argb;
        std::memcpy(&argb, &m_pixels[std::size_t(y) * m_stride + std::size_t(x) * 4], 4);
        return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
    }

private:
    int m_width = 0, m_height = 0, m_stride = 0;
    std::vector<std::uint8_t> m_pixels;
};

class ControlsTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        InstallPageControlServices();
        Open("vyn://ui/controls.htm");
        // Painted once their images loaded.
        ASSERT_TRUE(WaitForScript(
            "VynBehaviors.painting.images.size >= 5 && "
            "Array.from(VynBehaviors.painting.images.values()).every(e => e.state !== 'loading')"));
        ASSERT_TRUE(WaitForScript("!!ph7.style.backgroundImage && !!pb.style.backgroundImage"));
    }
    // The element's rectangle in the page (client coordinates of the page).
    platform::Rect Box(const std::string& id) {
        const std::string r =
            Eval("(function(r){return [r.left,r.top,r.right,r.bottom].map(Math.round).join()})(" + id +
                 ".getBoundingClientRect())");
        platform::Rect rect;
        std::sscanf(r.c_str(), "%d,%d,%d,%d", &rect.left, &rect.top, &rect.right, &rect.bottom);
        return rect;
    }
    // A picture after every painter queued so far has painted and the engine showed it.
    PagePicture Picture(const std::string& name) {
        PagePicture picture;
        Eval("VynBehaviors.painting.flushPainters()");
        // Two frames, so the painted backgrounds are on the screen.
        Eval("window.__framed = false; requestAnimationFrame(() => requestAnimationFrame(() => "
             "window.__framed = true))");
        EXPECT_TRUE(WaitForScript("window.__framed === true"));
        EXPECT_TRUE(picture.Take(*panel->GetView()));
        Snapshot(name);
        return picture;
    }
    std::pair<int, int> ScreenPoint(const std::string& id, double fx, double fy) {
        const platform::Rect r = uitest::ElementScreenRect(*panel->GetView(), "#" + id);
        return {r.left + int((r.right - r.left) * fx), r.top + int((r.bottom - r.top) * fy)};
    }
};

TEST_F(ControlsTest, PaintedImagesDrawWhereTheirRulesSay) {
    const PagePicture picture = Picture("controls_painted_images");
    // A 7-pixel palette header draws over its lower 4 rows, a 6-pixel one over all 6.
    const platform::Rect ph7 = Box("ph7"), ph6 = Box("ph6");
    for (int row = 0; row < 7; ++row)
        EXPECT_EQ(picture.At(ph7.left + 20, ph7.top + row) == kBlue, row >= 3) << "row " << row;
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(picture.At(ph6.left + 20, ph6.top + row), kBlue) << "row " << row;
    // A padding larger than the element draws nothing; a padding box insets the image.
    const platform::Rect big = Box("padbig"), bg = Box("bg");
    EXPECT_EQ(picture.At((big.left + big.right) / 2, (big.top + big.bottom) / 2), kWhite);
    EXPECT_EQ(Eval("padbig.style.backgroundImage"), "") << "nothing drawn leaves the page's own background";
    EXPECT_EQ(picture.At(bg.left + 4, bg.top + 2), kGreen);
    EXPECT_EQ(picture.At(bg.right - 5, bg.bottom - 3), kGreen);
    EXPECT_NE(picture.At(bg.left + 3, bg.top + 10), kGreen);
    EXPECT_NE(picture.At(bg.left + 10, bg.top + 1), kGreen);
    EXPECT_NE(picture.At(bg.right - 4, bg.top + 10), kGreen);
    // An image without its guide pixels is refused and draws nothing.
    const platform::Rect noGuides = Box("noguides");
    EXPECT_NE(picture.At(noGuides.left + 20, noGuides.top + 10), kBlue);
    // Guides are the opaque black pixels after the corner: the transparent corner and guide row count for
    // nothing. The frame's red edge lies at the element's edges, its corners keep their 4 pixels and the
    // green middle stretches.
    const platform::Rect framed = Box("framed");
    const int middle = (framed.top + framed.bottom) / 2;
    EXPECT_EQ(picture.At(framed.left, middle), kRed);
    EXPECT_EQ(picture.At(framed.right - 1, middle), kRed);
    EXPECT_EQ(picture.At(framed.left + 2, framed.top), kRed);
    EXPECT_EQ(picture.At(framed.left + 2, framed.bottom - 1), kRed);
    for (int x : {framed.left + 1, framed.left + 3, (framed.left + framed.right) / 2, framed.right - 2})
        EXPECT_EQ(picture.At(x, middle), kGreen) << "x " << x - framed.left;
    // VynImage replaces the page's text and shows its icon over its bounds.
    EXPECT_EQ(Eval("img.innerHTML"), "<span style=\"font-size:0px\"></span>");
    const platform::Rect img = Box("img");
    EXPECT_EQ(picture.At(img.left + 1, img.top + 1), kIcon);
    EXPECT_EQ(picture.At(img.right - 2, img.bottom - 2), kIcon);
}

TEST_F(ControlsTest, TabsFollowTheirContainerAndClicksOnPress) {
    // The attribute's tab became active at document ready, with one event; a missing name fires too.
    EXPECT_EQ(Eval("[tabs.activeTab, t1.active, t2.active, tabChanges].join()"), "t1,true,false,1");
    EXPECT_EQ(Eval("[missing.activeTab, m1.active, missingChanges].join()"), "nosuch,false,1");
    // Putting the same tab twice: one notice, one event.
    Eval("window.notices = 0; tabs.__vynNotify.advise({OnChanged: (n) => { if (n === 'activeTab') ++notices; "
         "}})");
    EXPECT_EQ(
        Eval("tabs.activeTab = 't2', tabs.activeTab = 't2', [tabChanges, notices, t1.active, t2.active, "
             "tabs.previousActiveTab].join()"),
        "2,1,false,true,t1");

    // A press (not the release) makes the tab active.
    Eval("window.ups = 0; document.addEventListener('pointerup', () => ++ups, true)");
    auto [x, y] = Centre("#t1");
    uitest::MoveMouse(x, y);
    uitest::PressButton(1, true);
    ASSERT_TRUE(WaitForScript("tabs.activeTab === 't1'"));
    EXPECT_EQ(Eval("tabChanges"), "3");
    uitest::PressButton(1, false);
    // Clicking the active tab keeps it; an autodeactivate tab clicked while active leaves none. Each
    // click is handled before the pointer moves on (a busy page takes the next press late).
    uitest::Click(x, y);
    ASSERT_TRUE(WaitForScript("ups === 2"));
    auto [x3, y3] = Centre("#t3");
    uitest::Click(x3, y3);
    ASSERT_TRUE(WaitForScript("tabs.activeTab === 't3'"));
    EXPECT_EQ(Eval("tabChanges"), "4");
    uitest::Click(x3, y3);
    ASSERT_TRUE(WaitForScript("tabs.activeTab === null"));
    EXPECT_EQ(Eval("[tabs.previousActiveTab, t3.active, tabChanges].join()"), "t3,false,5");

    // A tab of a nested container changes only that container.
    auto [nx, ny] = Centre("#n2");
    uitest::Click(nx, ny);
    ASSERT_TRUE(WaitForScript("inner.activeTab === 'n2'"));
    EXPECT_EQ(Eval("[tabs.activeTab, tabChanges, innerChanges, n2.active].join()"), ",5,1,true");
    const PagePicture picture = Picture("controls_tabs");
    const platform::Rect n1 = Box("n1"), n2 = Box("n2");
    EXPECT_EQ(picture.At(n2.right - 6, n2.top + 10), kRed) << "the active tab's image";
    EXPECT_EQ(picture.At(n1.right - 6, n1.top + 10), kBlue);
}

TEST_F(ControlsTest, AnExpandingTabGrowsOverItsNeighboursWhileActive) {
    const platform::Rect e1 = Box("e1");
    Eval("expanding.activeTab = 'e1'");
    EXPECT_EQ(Eval("[e1.style.position, e1.style.zIndex].join()"), "relative,100");
    PagePicture picture = Picture("controls_tab_expanded");
    for (auto [px, py] : {std::pair{e1.left - 2, e1.top - 2},
                          {e1.right + 1, e1.bottom + 1},
                          {(e1.left + e1.right) / 2, e1.top - 2}})
        EXPECT_EQ(picture.At(px, py), kRed) << px << "," << py;
    EXPECT_NE(picture.At(e1.left - 3, e1.top + 5), kRed);
    EXPECT_NE(picture.At(e1.right + 2, e1.top + 5), kRed);
    Eval("expanding.activeTab = 'e2'");
    EXPECT_EQ(Eval("[e1.style.position, e1.style.zIndex].join()"), ",");
    picture = Picture("controls_tab_back");
    EXPECT_EQ(picture.At(e1.right - 6, e1.top + 10), kBlue);
    EXPECT_NE(picture.At(e1.left - 2, e1.top - 2), kBlue);
    EXPECT_NE(picture.At(e1.left - 2, e1.top - 2), kRed);
}

TEST_F(ControlsTest, StateButtonsToggleAndShowTheirOnStates) {
    Eval("window.values = 0; sb.__vynNotify.advise({OnChanged: (n) => { if (n === 'Value') ++values; }})");
    auto [x, y] = Centre("#sb");
    uitest::Click(x, y);
    ASSERT_TRUE(WaitForScript("stateClicks.length === 1"));
    uitest::Click(x, y);
    ASSERT_TRUE(WaitForScript("stateClicks.length === 2"));
    EXPECT_EQ(Eval("[stateClicks.join('/'), sb.Value, values].join()"), "true/false,false,2")
        << "the handler sees the new value; two clicks come back with two notices";
    // A value put from script under the pointer switches between the two hover states at once.
    EXPECT_EQ(Eval("VynBehaviors.behaviorOf(sb).visualState"), "2");
    EXPECT_EQ(Eval("sb.Value = true, [VynBehaviors.behaviorOf(sb).visualState, sb.style.color].join()"),
              "6,rgb(200, 0, 0)");
    EXPECT_EQ(Eval("sb.Value = false, [VynBehaviors.behaviorOf(sb).visualState, sb.style.color].join()"),
              "2,rgb(0, 0, 200)");
    // The icon square: the left padding wide, at the left edge.
    const PagePicture picture = Picture("controls_state_buttons");
    const platform::Rect sb = Box("sb");
    EXPECT_EQ(picture.At(sb.left + 1, sb.top + 3), kIcon);
    EXPECT_EQ(picture.At(sb.left + 15, sb.bottom - 3), kIcon);
    EXPECT_NE(picture.At(sb.left + 17, sb.top + 10), kIcon);

    // "noautotoggle": the click fires, the value stays.
    auto [nx, ny] = Centre("#sbn");
    uitest::Click(nx, ny);
    ASSERT_TRUE(WaitForScript("stateClicks.length === 3"));
    EXPECT_EQ(Eval("[stateClicks[2], sbn.Value].join()"), "nfalse,false");
}

// Each kind of control gives its elements its own members and those of the kinds it is made from, and an
// element keeps them only while it has the control.
TEST_F(ControlsTest, AKindsMembersAreItsElementsOnlyWhileTheyHaveTheControl) {
    EXPECT_EQ(Eval("[sb, cb, sl].map((e) => ['Value', 'active', 'getControl', 'numericValue']"
                   ".map((name) => name in e ? 1 : 0).join('')).join()"),
              "1110,1110,1010");
    EXPECT_EQ(Eval("sb.Value = 1, [sb.Value, sbn.Value].join()"), "true,false") << "each its own value";
    Eval("window.kept = sl, sl.remove(), 0");
    ASSERT_TRUE(WaitForScript("!VynBehaviors.behaviorOf(kept)"));
    EXPECT_EQ(Eval("['Value' in kept, Object.getPrototypeOf(kept) === HTMLDivElement.prototype].join()"),
              "false,true");
    Eval("document.body.appendChild(kept), 0");
    ASSERT_TRUE(WaitForScript("!!VynBehaviors.behaviorOf(kept)"));
    EXPECT_EQ(Eval("kept.Value = 4, kept.Value"), "4");
}

TEST_F(ControlsTest, AColourButtonKeepsTwentyFourBitsAndPaintsItsColour) {
    Eval("window.colors = 0; cb.__vynNotify.advise({OnChanged: (n) => { if (n === 'Value') ++colors; }})");
    EXPECT_EQ(Eval("cb.Value = 0x12FF0000, [cb.Value, colors].join()"), std::to_string(0xFF0000) + ",1");
    EXPECT_EQ(Eval("cb.Value = 0xFF0000, colors"), "1") << "the same value again sends nothing";
    PagePicture picture = Picture("controls_colour_red");
    const platform::Rect cb = Box("cb");
    EXPECT_EQ(picture.At((cb.left + cb.right) / 2, (cb.top + cb.bottom) / 2), kRed);

    // A click asks the colour dialog with the value; a confirmed colour is the new value, a cancelled
    // dialog changes nothing.
    std::vector<std::uint32_t> asked;
    std::optional<std::uint32_t> answer = 0x00C800;
    core::SetColorDialogRunner([&](std::uint32_t& color, std::uint32_t*) {
        asked.push_back(color);
        if (answer)
            color = *answer;
        return answer.has_value();
    });
    auto [x, y] = Centre("#cb");
    uitest::Click(x, y);
    ASSERT_TRUE(WaitForScript("colorClicks === 1 && cb.Value === 0x00C800"));
    answer.reset();
    uitest::Click(x, y);
    ASSERT_TRUE(uitest::WaitFor([&] { return asked.size() == 2; }, 10000));
    uitest::Settle();
    core::SetColorDialogRunner({});
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], 0xFF0000u);
    EXPECT_EQ(asked[1], 0x00C800u);
    EXPECT_EQ(Eval("[cb.Value, colors].join()"), std::to_string(0x00C800) + ",2");
    picture = Picture("controls_colour_green");
    EXPECT_EQ(picture.At((cb.left + cb.right) / 2, (cb.top + cb.bottom) / 2), kGreen);
}

TEST_F(ControlsTest, TheProgressBarFillsFromFivePixelsToThreeShortOfItsEnd) {
    const platform::Rect pb = Box("pb");
    ASSERT_EQ(pb.right - pb.left, 100);
    struct Case {
        const char* value;
        int filled; // pixels of the foreground image from the left
    } cases[] = {{"0", 0}, {"4", 0}, {"5", 5}, {"50", 50}, {"100", 97}, {"250", 97}, {"'42'", 42}};
    for (const Case& c : cases) {
        Eval(std::string("pb.Value = ") + c.value);
        const PagePicture picture = Picture(std::string("controls_progress_") + c.value);
        const int y = (pb.top + pb.bottom) / 2;
        int green = 0;
        for (int x = pb.left; x < pb.right; ++x)
            green += picture.At(x, y) == kGreen;
        EXPECT_EQ(green, c.filled) << c.value;
        EXPECT_EQ(picture.At(pb.right - 1, y), c.filled == 97 ? kBlue : kBlue)
            << "the empty bar shows at its end";
    }
    // A text that is no number leaves the value; the value reads as a number.
    EXPECT_EQ(Eval("pb.Value = 42, pb.Value = 'abc', pb.Value = -3, [typeof pb.Value, pb.Value].join()"),
              "number,42");
}

TEST_F(ControlsTest, TheSliderMapsItsTrackToItsRangeAndReportsTheRelease) {
    // min 0, mid 1, max 10: 1 sits at the centre, three quarters of the track give about 5.5.
    const platform::Rect sl = Box("sl");
    const PagePicture picture = Picture("controls_sliders");
    const int centre = (sl.left + sl.right) / 2, y = (sl.top + sl.bottom) / 2;
    EXPECT_EQ(picture.At(centre, y), kKnob);
    EXPECT_NE(picture.At(sl.left + 30, y), kKnob);
    // An empty range (no attributes) keeps min with the knob at the track's start; min above max runs
    // in reverse.
    const platform::Rect empty = Box("slEmpty"), reverse = Box("slRev");
    EXPECT_EQ(Eval("slEmpty.Value"), "0");
    int firstKnob = -1;
    for (int x = empty.left; x < empty.right && firstKnob < 0; ++x)
        if (picture.At(x, (empty.top + empty.bottom) / 2) == kKnob)
            firstKnob = x - empty.left;
    EXPECT_GE(firstKnob, 0);
    EXPECT_LE(firstKnob, 10) << "the knob of an empty range sits at the start";
    EXPECT_EQ(picture.At((reverse.left + reverse.right) / 2, (reverse.top + reverse.bottom) / 2), kKnob);
    auto [ex, ey] = ScreenPoint("slEmpty", 0.8, 0.5);
    uitest::Click(ex, ey);
    ASSERT_TRUE(WaitForScript("emptyChanges === 1"));
    EXPECT_EQ(Eval("String(slEmpty.Value)"), "0") << "a click on an empty range keeps min (no NaN)";

    Eval(
        "window.slValues = 0; sl.__vynNotify.advise({OnChanged: (n) => { if (n === 'Value') ++slValues; }})");
    // The track runs from 10 pixels in to 10 pixels before the end: three quarters along it.
    auto [x, yy] = ScreenPoint("sl", (10 + 0.75 * 180) / 200, 0.5);
    uitest::MoveMouse(x, yy);
    uitest::PressButton(1, true);
    ASSERT_TRUE(WaitForScript("sl.Value !== 1"));
    const double atThreeQuarters = std::stod(Eval("sl.Value"));
    EXPECT_NEAR(atThreeQuarters, 5.5, 0.35);
    EXPECT_EQ(Eval("sliderChanges"), "0") << "the page hears of the value at the release";
    // A drag beyond the end stops at max; the release fires once.
    auto [endX, endY] = ScreenPoint("sl", 1.0, 0.5);
    uitest::MoveMouse(endX + 40, endY);
    ASSERT_TRUE(WaitForScript("sl.Value === 10"));
    uitest::MoveMouse(endX - 30, endY);
    ASSERT_TRUE(WaitForScript("sl.Value < 10"));
    uitest::PressButton(1, false);
    ASSERT_TRUE(WaitForScript("sliderChanges === 1"));
    EXPECT_GE(std::stoi(Eval("slValues")), 3);

    // Puts: a double keeps two decimals; beyond max gives max with one notice; a text that is no number is
    // a type mismatch; an integer slider rounds.
    EXPECT_EQ(Eval("sl.Value = 3.14159, sl.Value"), "3.14");
    EXPECT_EQ(Eval("slValues = 0, sl.Value = 99, sl.Value = 99, [sl.Value, slValues].join()"), "10,1");
    EXPECT_EQ(
        Eval("(function(){ try { sl.Value = 'abc'; return 'no error'; } catch (e) { return e.hr; } })()"),
        "-2147352571");
    EXPECT_EQ(Eval("sl.Value = '2.5', sl.Value"), "2.5");
    EXPECT_EQ(
        Eval("slRev.Value = 7.6, slRev.Value = -4, [slRev.Value, (slRev.Value = 7.6, slRev.Value)].join()"),
        "0,8");
}

class ViewTabsTest : public PagesFixture {};

TEST_F(ViewTabsTest, TheViewTabsOfAPageRegisterWithTheViewPanelOfItsWindow) {
    InstallPageControlServices();
    ViewPanel viewPanel;
    ComPtr<ViewPanelScript> script = GetViewPanelScript(&viewPanel);
    scriptWindow->put_viewPanel(script.Get());
    Open("vyn://ui/viewtabs.htm");
    ASSERT_TRUE(WaitForScript("views.activeTab === 'Top' && Top.active"));
    auto idOf = [](IDispatch* tab) {
        Variant id;
        return tab && SUCCEEDED(GetPropertyByName(tab, u"id", &id)) && id.vt == VT_BSTR
                   ? platform::ToUtf8(id.StringView())
                   : std::string("(none)");
    };
    EXPECT_EQ(idOf(viewPanel.GetViewTab(ViewportKind_Top)), "Top") << "the id is compared without case";
    EXPECT_EQ(idOf(viewPanel.GetViewTab(ViewportKind_Front)), "front");
    EXPECT_EQ(idOf(viewPanel.GetViewTab(ViewportKind_Right)), "(none)")
        << "a tab without its reversed text id";
    EXPECT_EQ(viewPanel.GetViewTab(ViewportKind_3D), nullptr);
    panel.reset();
    scriptWindow->put_viewPanel(nullptr);
}

} // namespace
