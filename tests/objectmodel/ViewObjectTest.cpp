// The view component: its sections of vyn.ini, the put rules with their notices and side effects (mesh
// rebuilds, redraws, lighting), the construction-plane members, screenshots and the axis labels.
#include <algorithm>
#include <cmath>

#include "SettingsFixture.h"
#include "com/BStr.h"
#include "com/Dispatch.h"
#include "display/ObjectColorSettings.h"
#include "display/ViewDisplaySettings.h"
#include "display/ViewportManager.h"
#include "display/ViewportServices.h"
#include "document/BackgroundImageList.h"
#include "document/UserData3dm.h"
#include "geometry/ScriptValueObjects.h"
#include "mesher/MeshSettings.h"
#include "objectmodel/ViewObject.h"
#include "ui/controls/ConstructionPlane.h"

namespace {

using platform::WString;

// Each test builds a ViewObject from the fixture's settings file, feeds it ini text or put calls,
// and compares what the getters return with the copies that display, colour, navigation and mesh
// code read through global accessors. Side effects are counted rather than performed: a hook
// counts mesh rebuilds, a recording sink keeps the dispids of property notices, and an installed
// invalidator counts redraws. Hooks, construction plane, axis labels and display copies are shared
// by the whole process, so SetUp saves the hooks and TearDown puts these back for the next test. A
// test that installs a handler of its own outside the hooks removes it before it ends.
class ViewObjectTest : public SettingsFixture {
protected:
    // The hooks are copied before the rebuild hook is replaced. In the other order the saved copy
    // would hold the counting lambda, and TearDown would leave behind a callback pointing at a
    // destroyed fixture.
    void SetUp() override {
        SettingsFixture::SetUp();
        m_hooks = GetViewObjectHooks();
        GetViewObjectHooks().rebuildDisplayMeshes = [this] { ++m_rebuilds; };
        ResetConstructionPlane();
    }
    // Hooks go back first because the counting lambda captures this fixture. The base TearDown
    // runs last, mirroring SetUp.
    void TearDown() override {
        GetViewObjectHooks() = m_hooks;
        ResetConstructionPlane();
        SetAxisLabelCodes({0, 1, 2});
        GetViewDisplaySettings() = ViewDisplaySettings();
        GetObjectColorSettings() = ObjectColorSettings();
        GetViewNavigationSettings() = ViewNavigationSettings();
        SettingsFixture::TearDown();
    }
    ComPtr<ViewObject> Make() { return MakeCom<ViewObject>(m_file); }
    // A null BSTR becomes "<null>", so a getter that hands back no string shows up differently
    // from one that returns an empty text.
    static std::string Text(BSTR text) {
        return text ? platform::ToUtf8(platform::WStringView(text)) : "<null>";
    }
    // Taking the getter as a member pointer lets one helper serve the text properties. A failed
    // call is recorded without ending the test, and the comparison at the caller still runs.
    static std::string Get(HRESULT (ViewObject::*get)(BSTR*), ViewObject& view) {
        BStr text;
        EXPECT_EQ((view.*get)(&text), S_OK);
        return Text(text.Get());
    }

    ViewObjectHooks m_hooks;
    // Starts at 0 in each test, since the framework constructs a new fixture object per test.
    int m_rebuilds = 0;
};

TEST_F(ViewObjectTest, DefaultsAtEveryStartAndTheFileReadByName) {
    // Good and bad values are mixed so that each fallback rule is met at one load: a wrong-case
    // name, an unknown name, a number with trailing text, one beyond a byte, and plain letters
    // where a number belongs.
    WriteIni("[View]\nRotationStyle=free\nLightingStyle=Sunset\nBackgroundColor=255,0,0\n"
             "AxisIconXColor=255,0,0\nMeshAngle=5x\nEdgeColorMode=lightened\nAxisLabels=x,z,-y\n"
             "EditFrameOpacity=300\n[Hidden lines]\nHiddenLineStyle=Dotted\nHiddenLineOpacity=abc\n"
             "[3Dconnexion]\nZoomApproachTarget=y\nPanSpeed=2.5\n");
    ComPtr<ViewObject> view = Make();
    const ViewSettings& s = view->Settings();
    EXPECT_EQ(s.rotationStyle, RotationStyle_Free);
    EXPECT_EQ(s.lightingStyle, LightingStyle_Default) << "a name not in the list";
    // Both colours come from the same text, 255,0,0, with red in bits 16 to 23. The background
    // becomes 0x00FF0000 and the axis icon 0xFFFF0000, so raw values of the two kinds do not
    // compare equal.
    EXPECT_EQ(s.viewportBackgroundColor, 0xFF0000u) << "alpha 0 for the background";
    EXPECT_EQ(s.axisIconXColor, 0xFFFF0000u) << "alpha forced for the axis icon";
    // "5x" is not taken as 5: trailing characters spoil the whole number.
    EXPECT_EQ(s.meshAngle, 10.0) << "unparsable keeps the default";
    EXPECT_EQ(s.edgeColorMode, ColorMode_Lightened);
    EXPECT_EQ(s.hiddenLineStyle, 1u);
    EXPECT_EQ(s.hiddenLineOpacity, 34);
    // Out-of-range opacity wraps instead of clamping: 300 is 0x12C, so 0x2C, or 44, is stored.
    EXPECT_EQ(s.editFrameOpacity, 300 & 0xFF) << "the low byte kept";
    EXPECT_TRUE(s.mouse3d.zoomApproachTarget);
    EXPECT_EQ(s.mouse3d.panSpeed, 2.5);
    EXPECT_EQ(Get(&ViewObject::get_axisLabels, *view), "x,z,-y");
    // Not stored: the same at every start.
    EXPECT_EQ(Get(&ViewObject::get_shadeMode, *view), "Shaded");
    ComPtr<IVynPoint> light;
    ASSERT_EQ(view->get_lightDirection(&light), S_OK);
    Point3d direction;
    ASSERT_EQ(GetPointFromIVynPoint(light.Get(), &direction), S_OK);
    EXPECT_EQ(direction, Point3d(1, 1, -1));
    // The display code reads the copies.
    EXPECT_EQ(GetViewDisplaySettings().backgroundColor, 0xFF0000u);
    EXPECT_EQ(GetObjectColorSettings().edgeColorMode, ColorMode_Lightened);
    EXPECT_EQ(GetViewNavigationSettings().RotationStyle, RotationStyle_Free);

    // Writing normalises what was read: "free" comes back as "Free", the unknown "Sunset" is
    // replaced by "Default", and "5x" by "10.0". Colours are written without alpha, which is why
    // both forms give 255,0,0 again.
    view->WriteSettings(m_file);
    EXPECT_EQ(Value(u"View", u"RotationStyle"), "Free");
    EXPECT_EQ(Value(u"View", u"LightingStyle"), "Default");
    EXPECT_EQ(Value(u"View", u"BackgroundColor"), "255,0,0");
    EXPECT_EQ(Value(u"View", u"AxisIconXColor"), "255,0,0");
    EXPECT_EQ(Value(u"View", u"MeshAngle"), "10.0");
    EXPECT_EQ(Value(u"View", u"AxisLabels"), "x,z,-y");
    EXPECT_EQ(Value(u"Hidden lines", u"HiddenLineStyle"), "Dotted");
    EXPECT_EQ(Value(u"3Dconnexion", u"ZoomApproachTarget"), "y");
    EXPECT_EQ(Value(u"3Dconnexion", u"PanSpeed"), "2.5");
}

TEST_F(ViewObjectTest, MeshValuesRebuildOnceOnlyWhenTheyChange) {
    ComPtr<ViewObject> view = Make();
    ComPtr<RecordingSink> sink = Listen(*view);
    // 10.0 is already the value, so the put succeeds but neither rebuilds nor notifies.
    EXPECT_EQ(view->put_meshAngle(10.0), S_OK);
    EXPECT_EQ(m_rebuilds, 0);
    EXPECT_TRUE(sink->dispids.empty());
    EXPECT_EQ(view->put_meshAngle(5.0), S_OK);
    EXPECT_EQ(m_rebuilds, 1);
    EXPECT_EQ(sink->dispids, std::vector<DISPID>{0x24});
    // One angle of the view drives two mesher settings, and both must move together.
    EXPECT_EQ(GetMeshSettings().curveAngle, 5.0);
    EXPECT_EQ(GetMeshSettings().normalAngle, 5.0);
    EXPECT_EQ(view->put_meshDetailedInflections(VARIANT_FALSE), S_OK);
    EXPECT_EQ(m_rebuilds, 2);
    EXPECT_FALSE(GetMeshSettings().detailedInflections);

    // Restoring defaults rebuilds when a mesh value moved, and notifies every property.
    sink->dispids.clear();
    // Two mesh values differ from their defaults here, the angle (5.0) and the inflections flag,
    // yet the count goes from 2 to 3 only: the rebuild follows after both are reset. The notice is
    // likewise a single DISPID_UNKNOWN instead of one per property.
    view->RestoreDefaults();
    EXPECT_EQ(m_rebuilds, 3);
    EXPECT_EQ(sink->dispids, std::vector<DISPID>{DISPID_UNKNOWN});
    view->RestoreDefaults();
    EXPECT_EQ(m_rebuilds, 3) << "already at 10 degrees with detailed inflections";
}

TEST_F(ViewObjectTest, PutRulesOfNamesAndRanges) {
    ComPtr<ViewObject> view = Make();
    ComPtr<RecordingSink> sink = Listen(*view);
    // Rows share one view and depend on their order: "Spin" expects "Free" because the row before
    // it stored that. The rules differ by property. An unknown name resets lighting to Default
    // with S_OK, is ignored with S_OK for rotation, and is refused with E_INVALIDARG for shade
    // mode. An empty text gives E_INVALIDARG for lighting but E_FAIL for rotation. Names match in
    // any case and read back in their canonical spelling.
    struct Case {
        HRESULT (ViewObject::*put)(BSTR);
        HRESULT (ViewObject::*get)(BSTR*);
        const char16_t* value;
        HRESULT result;
        const char* after;
    } cases[] = {
        {&ViewObject::put_lightingStyle, &ViewObject::get_lightingStyle, u"headlight", S_OK, "Headlight"},
        {&ViewObject::put_lightingStyle, &ViewObject::get_lightingStyle, u"Sunset", S_OK, "Default"},
        {&ViewObject::put_lightingStyle, &ViewObject::get_lightingStyle, u"", E_INVALIDARG, "Default"},
        {&ViewObject::put_rotationStyle, &ViewObject::get_rotationStyle, u"free", S_OK, "Free"},
        {&ViewObject::put_rotationStyle, &ViewObject::get_rotationStyle, u"Spin", S_OK, "Free"},
        {&ViewObject::put_rotationStyle, &ViewObject::get_rotationStyle, u"", E_FAIL, "Free"},
        {&ViewObject::put_shadeMode, &ViewObject::get_shadeMode, u"hiddenlinewireframe", S_OK,
         "HiddenLineWireframe"},
        {&ViewObject::put_shadeMode, &ViewObject::get_shadeMode, u"Wire", E_INVALIDARG,
         "HiddenLineWireframe"},
        {&ViewObject::put_edgeColorMode, &ViewObject::get_edgeColorMode, u"FIXEDCOLOR", S_OK, "FixedColor"},
        {&ViewObject::put_edgeColorMode, &ViewObject::get_edgeColorMode, u"", E_INVALIDARG, "FixedColor"},
        {&ViewObject::put_backgroundImageDrawOrder, &ViewObject::get_backgroundImageDrawOrder,
         u"above objects", S_OK, "Above objects"},
        {&ViewObject::put_backgroundImageDrawOrder, &ViewObject::get_backgroundImageDrawOrder, u"Behind",
         E_INVALIDARG, "Above objects"},
        {&ViewObject::put_backgroundImageShowIn, &ViewObject::get_backgroundImageShowIn, u"Ortho only", S_OK,
         "Ortho only"},
        {&ViewObject::put_hiddenLineStyle, &ViewObject::get_hiddenLineStyle, u"Long Dashed", S_OK,
         "Long Dashed"},
    };
    // The getter runs after refused puts too, which proves that an error leaves the former value
    // in place.
    for (const Case& c : cases) {
        BStr value(c.value);
        EXPECT_EQ(((*view).*c.put)(value.Get()), c.result) << platform::ToUtf8(c.value);
        EXPECT_EQ(Get(c.get, *view), c.after) << platform::ToUtf8(c.value);
    }
    // The display copy holds the last accepted name: the refused "Wire" did not reach it.
    EXPECT_EQ(GetViewDisplaySettings().shadeMode, ShadeMode_HiddenLineWireframe);
    EXPECT_EQ(GetViewDisplaySettings().lightingStyle, LightingStyle_Default);

    // Pairs of assigned and stored value. Transparency is clamped to 0 to 100 and the put still
    // reports S_OK, unlike the opacity read from the file, which wraps.
    const std::int32_t transparencies[][2] = {{250, 100}, {-5, 0}, {40, 40}};
    for (const auto& t : transparencies) {
        EXPECT_EQ(view->put_backgroundImageTransparency(t[0]), S_OK);
        // Starting from -1, a value the clamp cannot produce, makes a getter that writes nothing
        // fail the comparison.
        std::int32_t stored = -1;
        view->get_backgroundImageTransparency(&stored);
        EXPECT_EQ(stored, t[1]) << t[0];
    }
    // A missing input object is an invalid argument, while a missing output pointer is E_POINTER.
    EXPECT_EQ(view->put_lightDirection(nullptr), E_INVALIDARG);
    EXPECT_EQ(view->get_backgroundImageTransparency(nullptr), E_POINTER);
}

TEST_F(ViewObjectTest, ValuesOfAColourModeRedrawOnlyInThatMode) {
    ComPtr<ViewObject> view = Make();
    ComPtr<RecordingSink> sink = Listen(*view);
    std::uint64_t invalidations = 0;
    // The lambda refers to a local counter, so the invalidator has to be removed before this test
    // returns.
    SetViewportInvalidator([&] { ++invalidations; });
    EXPECT_EQ(view->put_edgeLightenFactor(0.7), S_OK);
    EXPECT_EQ(invalidations, 0u) << "edges are drawn by style";
    EXPECT_EQ(sink->dispids, std::vector<DISPID>{0x31});
    EXPECT_EQ(GetObjectColorSettings().edgeLightenFactor, 0.7) << "the display copy follows anyway";
    BStr lightened(u"Lightened");
    view->put_edgeColorMode(lightened.Get());
    // Changing the mode may redraw by itself. Clearing the count here leaves just the redraws
    // caused by the factor.
    invalidations = 0;
    EXPECT_EQ(view->put_edgeLightenFactor(0.2), S_OK);
    EXPECT_EQ(invalidations, 1u);
    EXPECT_EQ(view->put_edgeLightenFactor(0.2), S_OK);
    EXPECT_EQ(invalidations, 1u) << "the same value changes nothing";
    SetViewportInvalidator(nullptr);
}

TEST_F(ViewObjectTest, AxisLabelsConvertAndIgnoreBadAssignments) {
    ComPtr<ViewObject> view = Make();
    ComPtr<RecordingSink> sink = Listen(*view);
    BStr labels(u"x,z,-y");
    EXPECT_EQ(view->put_axisLabels(labels.Get()), S_OK);
    EXPECT_EQ(Get(&ViewObject::get_axisLabels, *view), "x,z,-y");
    // With labels x,z,-y the second label axis runs along world z and the third along world -y.
    // Label point (1, 2, 3) therefore has world x 1, z 2 and y -3, giving (1, -3, 2); the next
    // check goes the way back.
    EXPECT_EQ(AxisLabelToWorld({1, 2, 3}), Point3d(1, -3, 2));
    EXPECT_EQ(WorldToAxisLabel({1, -3, 2}), Point3d(1, 2, 3));
    EXPECT_EQ(GetViewDisplaySettings().axisLabelDirectionY, Point3d(0, 0, -1)) << "world y is label -z";
    // A repeated axis, a missing one, spaces and an unknown letter are each dropped while the put
    // still returns S_OK. A caller learns of the refusal only by reading the labels back.
    for (const char16_t* bad : {u"x,x,z", u"x,y", u"x, y, z", u"x,y,w"}) {
        BStr text(bad);
        EXPECT_EQ(view->put_axisLabels(text.Get()), S_OK) << platform::ToUtf8(bad);
        EXPECT_EQ(Get(&ViewObject::get_axisLabels, *view), "x,z,-y") << platform::ToUtf8(bad);
    }
    BStr empty(u"");
    EXPECT_EQ(view->put_axisLabels(empty.Get()), E_INVALIDARG);
    // This covers the accepted assignment at the top as well as the ignored ones.
    EXPECT_TRUE(sink->dispids.empty()) << "axis labels notify nothing";
}

TEST_F(ViewObjectTest, ConstructionPlaneMembersRefuseUnreadableFrames) {
    ComPtr<ViewObject> view = Make();
    // Origin off zero and axes along world y and z, so the plane cannot be confused with the world
    // plane that SetUp leaves.
    const ParamPlane tilted({1, 2, 3}, {0, 1, 0}, {0, 0, 1});
    ComPtr<IVynCoordinateFrame> frame;
    ASSERT_EQ(CreateScriptCoordinateFrame(tilted, &frame), S_OK);
    // One flag is on and the other off, so mixing up set and scope would break the checks below.
    EXPECT_EQ(view->setCPlane(frame.Get(), VARIANT_TRUE, VARIANT_FALSE), S_OK);
    EXPECT_TRUE(GetConstructionPlane() == tilted);
    EXPECT_TRUE(IsConstructionPlaneSet());
    EXPECT_FALSE(GetConstructionPlaneScope());

    // Something that is no frame, or a frame whose axes are not a frame, leaves the plane.
    ComPtr<IVynPoint> point;
    // A point is a valid script object without being a frame, which tests the type check
    // separately from the null check.
    ASSERT_EQ(CreateScriptPoint({1, 1, 1}, &point), S_OK);
    EXPECT_EQ(view->setCPlane(point.Get(), VARIANT_TRUE, VARIANT_TRUE), E_INVALIDARG);
    EXPECT_EQ(view->setCPlane(nullptr, VARIANT_TRUE, VARIANT_TRUE), E_INVALIDARG);
    ComPtr<IVynCoordinateFrame> flat;
    // Both axes are world x and span no plane. Creating the script frame accepts that, so
    // setCPlane has to refuse it itself.
    ASSERT_EQ(CreateScriptCoordinateFrame(ParamPlane({0, 0, 0}, {1, 0, 0}, {1, 0, 0}), &flat), S_OK);
    EXPECT_EQ(view->setCPlane(flat.Get(), VARIANT_TRUE, VARIANT_TRUE), E_INVALIDARG);
    EXPECT_TRUE(GetConstructionPlane() == tilted);

    ComPtr<IVynCoordinateFrame> read;
    ASSERT_EQ(view->getCPlane(&read), S_OK);
    ParamPlane back;
    ASSERT_EQ(ScriptFrameToParamPlane(read.Get(), &back), S_OK);
    EXPECT_TRUE(back == tilted);

    // The reset also turns the scope flag back on, which the first setCPlane had switched off.
    EXPECT_EQ(view->resetCPlane(), S_OK);
    EXPECT_TRUE(IsConstructionPlaneWorld());
    EXPECT_TRUE(IsConstructionPlaneSet() && GetConstructionPlaneScope()) << "both flags on after a reset";

    bool ran = false;
    GetViewObjectHooks().runCPlaneCommand = [&] { ran = true; };
    EXPECT_EQ(view->setCPlaneInteractive(), S_OK);
    EXPECT_TRUE(ran);
}

TEST_F(ViewObjectTest, AModelFilesBackgroundImageOptionsGoThroughTheViewObject) {
    ComPtr<ViewObject> view = Make();
    ComPtr<RecordingSink> sink = Listen(*view);
    // Options read from a model file reach the view through this process-wide handler. It captures
    // the local view by reference and is cleared at the end of the test.
    SetBackgroundImageViewOptionsHandler([&](int drawOrder, int showIn, int transparency) {
        view->SetBackgroundImageViewOptions(drawOrder, showIn, transparency);
    });
    struct Case {
        std::uint8_t drawOrder, showIn, transparency;
        std::int32_t order, shownIn, percent;
    } cases[] = {
        {2, 1, 50, 2, 1, 50},
        {1, 0, 100, 1, 0, 100},
        {7, 9, 250, 0, 0, 100}, // a damaged table: the first codes, the transparency clamped
    };
    // The rows run on one view. In the last, the draw order goes from 1 to 0, so a code outside
    // the list falls back to the first one and does not keep the former value.
    for (const Case& c : cases) {
        OwnUserTable table;
        table.hasViewOptions = true;
        table.drawOrder = c.drawOrder, table.showIn = c.showIn, table.transparency = c.transparency;
        ApplyBackgroundImageTable(table, u"");
        EXPECT_EQ(view->Settings().backgroundImageDrawOrder, c.order);
        EXPECT_EQ(view->Settings().backgroundImageShowIn, c.shownIn);
        EXPECT_EQ(view->Settings().backgroundImageTransparency, c.percent);
        EXPECT_EQ(GetViewDisplaySettings().backgroundImageDrawOrder, c.order);
        EXPECT_EQ(GetViewDisplaySettings().backgroundImageTransparency, c.percent);
    }
    DISPID transparency = 0;
    // The dispid is looked up by name, as a page would do it, and then searched for among the
    // recorded notices.
    ASSERT_EQ(GetDispId(static_cast<IVynView*>(view.Get()), u"backgroundImageTransparency", &transparency),
              S_OK);
    EXPECT_NE(std::count(sink->dispids.begin(), sink->dispids.end(), transparency), 0)
        << "pages bound to the option hear of the file's value";

    // Another view change copies the view object into the display again: the file's value stays.
    BStr dotted(u"Dotted");
    // Any put that copies the view's settings to the display would overwrite a value stored in the
    // display alone. Staying at 100 proves the file's value went into the view object first.
    EXPECT_EQ(view->put_hiddenLineStyle(dotted.Get()), S_OK);
    EXPECT_EQ(GetViewDisplaySettings().backgroundImageTransparency, 100);
    OwnUserTable saved;
    CollectBackgroundImageTable(saved, u"");
    EXPECT_EQ(saved.transparency, 100) << "saving writes what the view shows";
    SetBackgroundImageViewOptionsHandler(nullptr);
    ClearBackgroundImages();
}

TEST_F(ViewObjectTest, ScreenshotsGoThroughTheCapture) {
    ComPtr<ViewObject> view = Make();
    ComPtr<IDispatch> image;
    // This must run before the capture hook is installed below; without one the call reports
    // E_NOTIMPL.
    EXPECT_EQ(view->screenshot(nullptr, VARIANT_FALSE, &image), E_NOTIMPL) << "no capture installed";
    std::string seen;
    bool cursor = false;
    // Records what the view passes on. Any dispatch object will do as the image, so a script point
    // is returned. TearDown restores the hooks, so the references to locals do not outlive the
    // test for long.
    GetViewObjectHooks().captureScreenshot = [&](platform::WStringView area, bool includeCursor,
                                                 IDispatch** out) {
        seen = platform::ToUtf8(area);
        cursor = includeCursor;
        return CreateScriptPointDispatch({0, 0, 0}, out);
    };
    BStr name(u"TOP");
    EXPECT_EQ(view->screenshot(name.Get(), VARIANT_TRUE, &image), S_OK);
    EXPECT_EQ(seen, "TOP");
    EXPECT_TRUE(cursor);
    EXPECT_TRUE(image);
    // A null output is refused even with a capture installed.
    EXPECT_EQ(view->screenshot(name.Get(), VARIANT_TRUE, nullptr), E_POINTER);
}

TEST_F(ViewObjectTest, ScriptsReachTheMembersByName) {
    ComPtr<ViewObject> view = Make();
    IDispatch* dispatch = static_cast<IVynView*>(view.Get());
    EXPECT_EQ(PutPropertyByName(dispatch, u"viewportBackgroundColor", Variant::Int(0x102030)), S_OK);
    Variant value;
    ASSERT_EQ(GetPropertyByName(dispatch, u"viewportBackgroundColor", &value), S_OK);
    EXPECT_EQ(view->Settings().viewportBackgroundColor, 0x102030u);
    // Negative widths pass without a range check. -2 is exact in both double and float, so the
    // comparison needs no tolerance.
    EXPECT_EQ(PutPropertyByName(dispatch, u"lineWidth", Variant::Double(-2)), S_OK);
    EXPECT_EQ(view->Settings().lineWidth, -2.0f) << "stored unchanged";
    DISPID id = 0;
    const OLECHAR* name = u"axisLabels";
    ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
    // Pins the number that the name resolves to, so renumbering the interface fails here.
    EXPECT_EQ(id, 0x3d);
}

} // namespace
