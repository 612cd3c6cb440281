/*
 * Drives viewports and view panels through their script objects and checks the result on the
 * camera, the panel or the message queue. A test either runs JavaScript text through Run, which
 * makes the viewport the script's object model, or calls the script object's methods directly when
 * the exact result code matters. Sink stands in for a listening page and records the property
 * notices. The base fixture resets the document and the viewport services around each test, so a
 * panel is made afresh in SetUp.
 */
#include <cmath>

#include "ViewportTestSupport.h"
#include "com/BStr.h"
#include "core/RegisteredNames.h"
#include "display/ViewportScript.h"
#include "factory/ScriptHost.h"
#include "geometry/ScriptValueObjects.h"
#include "ui/BehaviorHost.h"

namespace {

constexpr double kDegree = M_PI / 180;

class Sink final : public ComImpl<IPropertyNotifySink> {
public:
    // Notices are kept in order of arrival with duplicates, so a test can compare the whole list
    // and catch one notice too many.
    HRESULT OnChanged(DISPID dispid) override {
        notices.push_back(dispid);
        return S_OK;
    }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }
    std::vector<DISPID> notices;
};

class ViewportScriptTest : public ViewportTest {
protected:
    // The base SetUp comes first: it puts back default services and an empty document, and the
    // panel must be built on those.
    void SetUp() override {
        ViewportTest::SetUp();
        panel = MakePanel();
        host.SetShowErrors(false);
    }
    // Runs the text with the viewport as "vyn"; the value of its last expression as text.
    std::u16string Run(Viewport* viewport, const std::u16string& text, HRESULT expected = S_OK) {
        ComPtr<ViewportScript> script = GetViewportScript(viewport);
        // Set again on each call, so one host can serve several viewports within a test.
        host.SetObjectModel(script.Get(), nullptr);
        Variant result;
        const HRESULT hr = host.ExecScript(text, &result, false, u"viewport.js");
        // Only success against failure is compared, not the code itself; anything but S_OK,
        // S_FALSE included, counts as failure.
        EXPECT_EQ(hr == S_OK, expected == S_OK) << platform::ToUtf8(host.LastError().description);
        Variant text16;
        if (hr == S_OK && VariantChangeType(&text16, &result, VT_BSTR) == S_OK)
            return std::u16string(text16.StringView());
        // Marks a failed run or a result with no text form. Callers that run a script only for its
        // effect ignore it.
        return u"?";
    }

    std::unique_ptr<ViewPanel> panel;
    ScriptHost host;
};

// Angle in radians, in the world's XY plane, of the line from the target to the camera. atan2
// jumps by a full turn at plus or minus pi, so two yaws can be subtracted only when the move
// between them does not cross that line.
double Yaw(Viewport* v) {
    const Point3d d = v->GetCamera().GetCameraPoint() - v->GetTarget();
    return std::atan2(d.y, d.x);
}

} // namespace

TEST_F(ViewportScriptTest, RotateOnlyTurnsTheThreeDView) {
    Viewport* view3d = panel->GetViewport(ViewportKind_3D);
    const double before = Yaw(view3d);
    // Without an angle one step is 6 degrees, and LEFT lowers the yaw.
    Run(view3d, u"vyn.rotate('LEFT')");
    EXPECT_NEAR(Yaw(view3d) - before, -6 * kDegree, 1e-12);
    // A zero angle and an unknown direction must both pass without a script error, as Run expects
    // S_OK.
    Run(view3d, u"vyn.rotate('up', 0); vyn.rotate('sideways', 10)");
    Viewport* top = panel->GetViewport(ViewportKind_Top);
    // The counter shows that the camera was not touched at all; equal positions alone would also
    // fit a turn there and back.
    const std::uint64_t counter = top->GetCamera().GetChangeCounter();
    Run(top, u"vyn.rotate('LEFT')");
    EXPECT_EQ(top->GetCamera().GetChangeCounter(), counter);
    EXPECT_EQ(Run(top, u"vyn.name"), u"Top");
    // String() lets the script engine spell the boolean, so the text does not hang on how
    // VariantChangeType converts one.
    EXPECT_EQ(Run(view3d, u"String(vyn.is3DView)"), u"true");
    EXPECT_EQ(Run(top, u"String(vyn.is3DView)"), u"false");
}

TEST_F(ViewportScriptTest, InteractiveChangesStartWhenTheMessageArrives) {
    Viewport* v = panel->GetViewport(ViewportKind_Top);
    ComPtr<ViewportScript> script = GetViewportScript(v);
    EXPECT_EQ(script->interactiveViewChange(BStr(u"Zoom")), S_OK);
    EXPECT_EQ(ViewportGetCapture(), nullptr) << "no loop yet";
    platform::MSG msg;
    // The message is taken off the queue but not dispatched, so the interactive loop does not
    // start in this test.
    ASSERT_TRUE(platform::PeekMessage(msg));
    EXPECT_EQ(msg.hwnd, v->GetHwnd());
    EXPECT_EQ(msg.message, core::g_msgViewportCommand);
    EXPECT_EQ(msg.lParam, 0);
    EXPECT_EQ(script->interactiveViewChange(BStr(u"")), E_INVALIDARG);
    EXPECT_EQ(script->interactiveViewChange(nullptr), E_INVALIDARG);
    EXPECT_EQ(script->interactiveViewChange(BStr(u"spin")), E_INVALIDARG);
}

TEST_F(ViewportScriptTest, FieldOfViewAngle) {
    Viewport* v = panel->GetViewport(ViewportKind_3D);
    ComPtr<ViewportScript> script = GetViewportScript(v);
    ComPtr<Sink> sink = MakeCom<Sink>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(script->GetPropertyNotifySinks().Advise(sink.Get(), &cookie), S_OK);
    // The default 0.48 is a view of 2 atan(0.24), just under 27 degrees.
    EXPECT_EQ(Run(v, u"Math.round(vyn.fieldOfViewAngle * 1000)"), u"26991");
    // Half of 180 degrees has no finite tangent, so no view size fits it; the size is the default
    // afterwards. The put still sends exactly one notice, and the read before it sent none.
    Run(v, u"vyn.fieldOfViewAngle = 180");
    EXPECT_EQ(v->GetCamera().GetViewSize(), kDefaultPerspectiveViewSize);
    EXPECT_EQ(sink->notices, std::vector<DISPID>{ViewportProperty_FieldOfViewAngle});
    Run(v, u"vyn.fieldOfViewAngle = 27");
    // In perspective the view size is 2 tan(angle / 2): 27 degrees gives 2 tan(13.5 degrees),
    // about 0.48016.
    EXPECT_NEAR(v->GetCamera().GetViewSize(), 2 * std::tan(13.5 * kDegree), 1e-15);
    // A put of 90 degrees shows 90 degrees: the edge of the smaller dimension lies 45 degrees off.
    Run(v, u"vyn.fieldOfViewAngle = 90");
    Point3d origin, direction;
    const ViewCamera& c = v->GetCamera();
    // The ray through the middle of the top edge. Its angle to the view direction is half the
    // field of view, and acos of the dot product gives that angle because both vectors have unit
    // length.
    c.ScreenToWorldRay(c.GetCentreX(), 0, &origin, &direction);
    EXPECT_NEAR(std::acos(direction.Dot(c.GetDirection())), 45 * kDegree, 1e-12);
    // Parallel: the size itself, and 0 is refused.
    Viewport* top = panel->GetViewport(ViewportKind_Top);
    // Run expects S_OK, so the refusal raises no script error.
    Run(top, u"vyn.fieldOfViewAngle = 0");
    EXPECT_EQ(top->GetCamera().GetViewSize(), 30);
    Run(top, u"vyn.fieldOfViewAngle = 12");
    EXPECT_EQ(top->GetCamera().GetViewSize(), 12);
}

TEST_F(ViewportScriptTest, AnglesAndPoints) {
    Viewport* v = panel->GetViewport(ViewportKind_3D);
    Run(v, u"vyn.setAngles(0, 0, 0)");
    // All angles zero means looking straight down with Y up on the screen; the other angles are
    // turned from there.
    ExpectPointNear(v->GetCamera().GetDirection(), {0, 0, -1}, 1e-12);
    ExpectPointNear(v->GetCamera().GetUp(), {0, 1, 0}, 1e-12);
    EXPECT_EQ(Run(v, u"String(Math.abs(vyn.upDownAngle) < 1e-9 && Math.abs(vyn.leftRightAngle) < 1e-9)"),
              u"true");
    ComPtr<ViewportScript> script = GetViewportScript(v);
    EXPECT_EQ(script->setAngles(NAN, 0, 0), E_INVALIDARG);
    // Looking horizontally: 90 degrees up-down.
    Run(v, u"vyn.upDownAngle = 90");
    EXPECT_NEAR(v->GetCamera().GetDirection().z, 0, 1e-12);
    // A new target keeps the camera's distance and direction.
    v->SetTarget({5, 5, 5});
    // The camera stands 10 units from the target (5, 5, 5) and looks along +Y. With the target
    // moved to the origin, the same offset of (0, -10, 0) gives the expected camera point.
    v->GetCamera().SetCameraFrame({5, -5, 5}, {0, 1, 0}, {0, 0, 1});
    ComPtr<IVynPoint> origin;
    ASSERT_EQ(CreateScriptPoint({0, 0, 0}, &origin), S_OK);
    ASSERT_EQ(script->put_targetPt(origin.Get()), S_OK);
    ExpectPointNear(v->GetCamera().GetCameraPoint(), {0, -10, 0}, 1e-12);
    ExpectPointNear(v->GetTarget(), {0, 0, 0}, 0);
    EXPECT_EQ(script->put_targetPt(nullptr), S_OK) << "an unreadable point does nothing";
    ExpectPointNear(v->GetTarget(), {0, 0, 0}, 0);
}

TEST_F(ViewportScriptTest, PanelFace) {
    ComPtr<ViewPanelScript> script = GetViewPanelScript(panel.get());
    EXPECT_EQ(script->put_mode(BStr(u"Bottom")), S_OK);
    BStr mode;
    ASSERT_EQ(script->get_mode(&mode), S_OK);
    // The mode is read back by its canonical word, so "Bottom" comes back as "top".
    EXPECT_EQ(std::u16string(mode.View()), u"top");
    EXPECT_EQ(script->put_mode(BStr(u"sideways")), E_INVALIDARG);
    ComPtr<IVynViewport> found;
    ASSERT_EQ(script->getViewport(BStr(u"left"), &found), S_OK);
    // "left" finds the Right viewport. Comparing pointers also checks that a viewport hands out
    // the same script object each time.
    EXPECT_EQ(found.Get(), GetViewportScript(panel->GetViewport(ViewportKind_Right)).Get());
    ASSERT_EQ(script->getViewport(BStr(u"perspective"), &found), S_OK);
    // A known call with no matching viewport succeeds with null, while put_mode answers
    // E_INVALIDARG to a word it does not know.
    EXPECT_EQ(found.Get(), nullptr);
    EXPECT_EQ(script->reverseView(BStr(u"")), E_INVALIDARG);
    // A script object that outlives its panel fails cleanly.
    ComPtr<ViewportScript> orphan = GetViewportScript(panel->GetViewport(ViewportKind_Top));
    // The viewports go with the panel, while the two ComPtrs keep their script objects alive.
    panel.reset();
    BSTR name = nullptr;
    EXPECT_EQ(orphan->get_name(&name), E_FAIL);
    EXPECT_EQ(script->put_mode(BStr(u"split")), E_FAIL);
}

// A page that binds to a viewport, a view panel or the document hears their change notices.
TEST_F(ViewportScriptTest, PagesFindTheNoticesOfViewportsPanelsAndTheDocument) {
    Viewport* v = panel->GetViewport(ViewportKind_3D);
    GeometryDatabase* document = GetGeometryDatabase();
    const std::int32_t units = document->GetUnits();
    struct Case {
        const char* name;
        IDispatch* object;
        std::function<void()> change;
        DISPID notice;
    };
    // The object pointers hold no reference, so their targets must stay alive through the loop.
    // The document case picks 3 when the unit is 2 and otherwise 2, which makes it a real change.
    const Case cases[] = {
        {"viewport", GetViewportScript(v).Get(), [&] { Run(v, u"vyn.fieldOfViewAngle = 40"); },
         ViewportProperty_FieldOfViewAngle},
        {"view panel", GetViewPanelScript(panel.get()).Get(),
         [&] { GetViewPanelScript(panel.get())->put_mode(BStr(u"top")); }, ViewPanelProperty_Mode},
        {"document", document,
         [&] { document->SetUnits(units == 2 ? 3 : 2, document->GetDistanceDisplay()); },
         GeometryDatabaseNotice_Units},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PropertyNotifySinks* sinks = FindPropertyNotifySinks(c.object);
        ASSERT_NE(sinks, nullptr);
        ComPtr<Sink> sink = MakeCom<Sink>();
        std::uint32_t cookie = 0;
        ASSERT_EQ(sinks->Advise(sink.Get(), &cookie), S_OK);
        c.change();
        // Searched rather than compared as a whole, since a change may send other notices too.
        EXPECT_NE(std::find(sink->notices.begin(), sink->notices.end(), c.notice), sink->notices.end());
        sinks->Unadvise(cookie);
    }
    document->SetUnits(units, document->GetDistanceDisplay());
    ComPtr<IVynPoint> point;
    ASSERT_EQ(CreateScriptPoint({0, 0, 0}, &point), S_OK);
    EXPECT_EQ(FindPropertyNotifySinks(point.Get()), nullptr) << "an object without notices";
}
