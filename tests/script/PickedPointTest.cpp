/*
 * Checks the picked point a script gets, the object snaps it carries, and how a snap's curve
 * parameter is found. The first tests run short scripts against a small root object and compare
 * the results as text; the later ones call the snap objects directly. A snap may leave its
 * parameter open with a marker value, and the first read then asks an installed finder function
 * for it. That finder is shared by the whole process, so the tests that replace it put the old one
 * back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "display/ViewPanel.h"
#include "display/ViewportScript.h"
#include "factory/ScriptHost.h"
#include "geometry/CComClassPtr.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/GeomObjectImpl.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PickedPoint.h"
#include "geometry/PointObject.h"
#include "geometry/ScriptOsnap.h"

namespace {

// The root a script sees as "vyn": each read of `picked` gives a new picked point made from the same
// values, so every case starts from them.
struct IPickRoot : IDispatch {
    static constexpr IID kIid = MakeGuid("{7b3e5a2c-4d61-4f0e-8a9b-2c6d1e0f4a83}");
    using InterfaceBase = IDispatch;
    // Built on the first call and shared by later ones.
    static TypeLib& TypeLibrary() {
        static TypeLib lib(TypeLibAttributes{u"PickTestLib", GUID_NULL, 1, 0, 0x409, u"test"},
                           {{u"IPickRoot", IPickRoot::kIid, nullptr, true}}, {});
        return lib;
    }
    virtual HRESULT get_picked(IVynPickedPoint** out) = 0;
};

} // namespace

// Lets scripts read the property by name. There is only a getter, so they cannot assign to it.
VYN_DESCRIBE_INTERFACE(IPickRoot) {
    b.PropertyGet<&IPickRoot::get_picked>(u"picked");
}

namespace {

class PickRoot final : public VynIDispatchImpl<IPickRoot> {
public:
    // Detach passes the new object's reference to the caller, who has to release it.
    HRESULT get_picked(IVynPickedPoint** out) override {
        if (!out)
            return E_POINTER;
        *out = NewPickedPoint(point, 10, 20, snaps, viewport.Get()).Detach();
        return S_OK;
    }

    // The negative zero is deliberate: scripts must print it as 0, not -0.
    Point3d point{1, 2.5, -0.0};
    std::vector<ObjectSnapInfo> snaps;
    ComPtr<IVynViewport> viewport;
};

class PickedPointTest : public ::testing::Test {
protected:
    void SetUp() override {
        pointObject = CComClassPtr<PointObject>(CreatePointObject({7, 8, 9}));
        IVynGeomObject* object = ToIVynGeomObject(pointObject.Get());
        root = MakeCom<PickRoot>();
        // 0: an End snap on an object with its parameter known, 5 pixels from the cursor;
        // 1: an intersection of nothing in particular; 2: a centre snap on the object;
        // 3: a snap of no kind.
        root->snaps.emplace_back(25.0, object, 0.25, ObjectSnap_End, Point3d(7, 8, 9));
        root->snaps.emplace_back(ObjectSnap_Int, Point3d(1, 1, 0));
        root->snaps.emplace_back(4.0, object, 0.5, ObjectSnap_Cen, Point3d(0, 0, 0));
        root->snaps.emplace_back(ObjectSnap_None, Point3d(0, 0, 0));
        host.SetShowErrors(false);
        host.SetObjectModel(root.Get(), nullptr);
    }
    // A failed run is recorded but does not stop the test. A result that cannot become text comes
    // back as "?", which no case expects, so the comparison fails as well.
    std::u16string Run(const std::u16string& text) {
        Variant result;
        HRESULT hr = host.ExecScript(text, &result, false, u"pick.js");
        EXPECT_EQ(hr, S_OK) << FormatHResult(hr) << " " << platform::ToUtf8(host.LastError().description);
        Variant text16;
        if (VariantChangeType(&text16, &result, VT_BSTR) == S_OK)
            return std::u16string(text16.StringView());
        return u"?";
    }

    // Members are destroyed from last to first, so the host goes before the root it was given, and
    // the root before the object its snaps refer to.
    CComClassPtr<PointObject> pointObject;
    ComPtr<PickRoot> root;
    ScriptHost host;
};

// The snap's first number is a squared distance: 25 given in SetUp reads back as a screenDist of
// 5. In the second case the point doubles to 2,5,0, gains a fresh 1,2.5,0 to make 3,7.5,0, and
// then x goes up by 1 to 4. The valid indexes are 0 to 3; 4 and -1 raise an error whose number is
// E_INVALIDARG (0x80070057) read as a signed value.
TEST_F(PickedPointTest, ScriptsReadThePointAndItsSnaps) {
    struct Case {
        const char16_t* script;
        const char16_t* expected;
    } cases[] = {
        {u"vyn.picked.toString()", u"1,2.5,0"},
        {u"var p = vyn.picked; p.scale(2); p.add(vyn.picked); p.x = p.x + 1; p.toString()", u"4,7.5,0"},
        {u"var p = vyn.picked; [p.numOsnaps, p.screenX, p.screenY, p.viewport == null].join(' ')",
         u"4 10 20 true"},
        {u"var o = vyn.picked.osnap(0); [o.Type, o.typeString, o.screenDist, o.parameter, "
         u"o.isOnCurve].join(' ')",
         u"3 End 5 0.25 true"},
        {u"var o = vyn.picked.osnap(0); [o.object.Type, o.otherObject == null, o.otherParameter].join(' ')",
         u"6 true 0"},
        {u"var o = vyn.picked.osnap(0); o.pt.toString()", u"7,8,9"},
        {u"var o = vyn.picked.osnap(1); [o.Type, o.typeString, o.object == null, o.parameter, "
         u"o.isOnCurve].join(' ')",
         u"6 Int true 0 true"},
        // A centre carries no curve parameter, even on an object.
        {u"var o = vyn.picked.osnap(2); [o.typeString, o.object.Type, o.parameter, o.isOnCurve].join(' ')",
         u"Cen 6 0 false"},
        {u"var o = vyn.picked.osnap(3); '[' + o.typeString + '] ' + o.isOnCurve", u"[] false"},
        {u"var r; try { vyn.picked.osnap(4); r = 'no error'; } catch (e) { r = e.number; } r",
         u"-2147024809"},
        {u"var r; try { vyn.picked.osnap(-1); r = 'no error'; } catch (e) { r = e.number; } r",
         u"-2147024809"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.script), c.expected) << platform::ToUtf8(c.script);
}

TEST_F(PickedPointTest, PointCopiesAreIndependentAndTheViewportIsShared) {
    ViewPanel panel;
    ASSERT_TRUE(panel.Create(nullptr));
    root->viewport = GetViewportScript(panel.GetViewport(ViewportKind_Top));
    ComPtr<IVynPickedPoint> picked;
    ASSERT_EQ(root->get_picked(&picked), S_OK);
    EXPECT_EQ(Run(u"vyn.picked.viewport.name"), u"Top");

    ComPtr<IVynViewport> viewport;
    ASSERT_EQ(picked->get_viewport(&viewport), S_OK);
    // The same pointer, not a copy: a script works on the viewport itself.
    EXPECT_EQ(viewport.Get(), root->viewport.Get());
    EXPECT_EQ(picked->get_viewport(nullptr), E_POINTER);

    // The picked point keeps its own snap list: later changes to the source do not reach it.
    root->snaps.clear();
    std::int32_t count = 0;
    picked->get_numOsnaps(&count);
    EXPECT_EQ(count, 4);
    PickedPoint* own = AsPickedPoint(picked.Get());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetSnaps()[0].type, ObjectSnap_End);
    EXPECT_EQ(AsPickedPoint(root->viewport.Get()), nullptr);

    // An IVynPoint reader takes a picked point like any other point.
    Point3d read;
    ComPtr<IVynPoint> asPoint = QueryAs<IVynPoint>(picked.Get());
    ASSERT_TRUE(asPoint);
    ASSERT_EQ(GetPointFromIVynPoint(asPoint.Get(), &read), S_OK);
    EXPECT_EQ(read, Point3d(1, 2.5, 0));
}

// A name does not identify its kind: Int and SelfInt share one, and so do Pt and PtOnObject, of
// which only the second lies on a curve. ObjectSnap_Count has no name, yet it is still expected to
// read as on a curve.
TEST(ScriptOsnapTest, EverySnapKindIsOnCurveOrNotAndHasItsName) {
    struct Case {
        ObjectSnap_Type type;
        bool onCurve;
        const char16_t* name;
    } cases[] = {
        {ObjectSnap_None, false, u""},
        {ObjectSnap_Origin, false, u"Origin"},
        {ObjectSnap_Axis, true, u"On axis"},
        {ObjectSnap_Cen, false, u"Cen"},
        {ObjectSnap_Int, true, u"Int"},
        {ObjectSnap_SelfInt, true, u"Int"},
        {ObjectSnap_CPlaneInt, true, u"CPlane Int"},
        {ObjectSnap_Pt, false, u"Pt"},
        {ObjectSnap_PtOnObject, true, u"Pt"},
        {ObjectSnap_OnSrf, false, u"On srf"},
        {ObjectSnap_PerpPerp, true, u"Perp/Perp"},
        {ObjectSnap_Div, true, u"Div"},
        {ObjectSnap_Count, true, u""},
    };
    for (const auto& c : cases) {
        ComPtr<IVynOsnap> snap;
        ASSERT_EQ(CreateScriptOsnap(ObjectSnapInfo(c.type, {}), &snap), S_OK);
        VARIANT_BOOL onCurve = VARIANT_FALSE;
        EXPECT_EQ(snap->get_isOnCurve(&onCurve), S_OK);
        EXPECT_EQ(onCurve == VARIANT_TRUE, c.onCurve) << c.type;
        BSTR text = nullptr;
        EXPECT_EQ(snap->get_typeString(&text), S_OK);
        // A null BSTR stands for the empty string, so the kinds without a name may return either.
        EXPECT_EQ(platform::WString(text ? text : u""), c.name) << c.type;
        // The caller owns the returned string; SysFreeString also accepts null.
        SysFreeString(text);
    }
}

TEST(ScriptOsnapTest, NullOutPointersAndUnresolvableParameters) {
    ObjectSnapInfo info(ObjectSnap_End, {1, 2, 3});
    ComPtr<ScriptOsnap> snap = NewScriptOsnap(info);
    EXPECT_EQ(snap->get_object(nullptr), E_POINTER);
    EXPECT_EQ(snap->get_parameter(nullptr), E_POINTER);
    EXPECT_EQ(snap->get_typeString(nullptr), E_POINTER);
    EXPECT_EQ(snap->get_pt(nullptr), E_POINTER);
    EXPECT_EQ(snap->get_screenDist(nullptr), E_POINTER);
    EXPECT_EQ(snap->get_isOnCurve(nullptr), E_POINTER);

    // An object that is no curve and whose producer left the parameter open reads 0, never the marker.
    CComClassPtr<PointObject> object(CreatePointObject({1, 2, 3}));
    info.object = ToIVynGeomObject(object.Get());
    // Made anew because the first snap was built before the object was set.
    snap = NewScriptOsnap(info);
    double t = -1;
    EXPECT_EQ(snap->get_parameter(&t), S_OK);
    EXPECT_EQ(t, 0);
    // True does not mean that a parameter was found. The object is no curve segment, so the marker
    // stays in the record, and it is get_parameter that turns it into 0. With Pt, a kind that is
    // not on a curve, the result below is false.
    EXPECT_TRUE(info.ResolveCurveParameters());
    EXPECT_EQ(info.parameter, kSnapParameterNotComputed);
    info.type = ObjectSnap_Pt;
    EXPECT_FALSE(info.ResolveCurveParameters());
}

// An object that reports itself as a curve segment; its curve is the x axis.
class FakeSegment final : public GeomObjectImpl<IVynPointObject> {
public:
    FakeSegment() : GeomObjectImpl(GeomObject_CurveSegment) {}
    HRESULT get_pt(IVynPoint**) override { return E_NOTIMPL; }
};

// Stands in for the real finder: the parameter is simply x, so {0.75, 0, 0} gives 0.75. When it
// returns false, *t is left untouched.
bool FindOnXAxis(IVynGeomObject* segment, const Point3d& point, double* t) {
    if (!IsCurveSegmentInterface(segment) || point.y != 0 || point.z != 0)
        return false;
    *t = point.x;
    return true;
}

class SnapParameterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved here and restored in TearDown, even after a test that sets the finder to null, so
        // that later tests get the one that was installed before.
        kept = GetCurveParameterFinder();
        SetCurveParameterFinder(&FindOnXAxis);
    }
    void TearDown() override { SetCurveParameterFinder(kept); }

    // A snap on the segment whose parameter the producer left open.
    ObjectSnapInfo OpenSnap(ObjectSnap_Type type, const Point3d& at) {
        ObjectSnapInfo info(type, at);
        info.object = ToIVynGeomObject(segment.Get());
        return info;
    }
    static double Read(ScriptOsnap& snap, bool other) {
        // Starts at -1, so a result of 0 proves that the getter wrote it.
        double t = -1;
        EXPECT_EQ(other ? snap.get_otherParameter(&t) : snap.get_parameter(&t), S_OK);
        return t;
    }

    CComClassPtr<FakeSegment> segment{new FakeSegment};
    CurveParameterFinder kept = nullptr;
};

TEST_F(SnapParameterTest, OpenParametersAreFoundOnFirstReadOrReadZero) {
    // The record holds the marker until the first read, which runs the finder and stores what it
    // found. Later reads can use the stored value.
    ComPtr<ScriptOsnap> end = NewScriptOsnap(OpenSnap(ObjectSnap_End, {0.75, 0, 0}));
    EXPECT_EQ(end->Info().parameter, kSnapParameterNotComputed);
    EXPECT_EQ(Read(*end, false), 0.75);
    EXPECT_EQ(end->Info().parameter, 0.75) << "kept in the record";

    EXPECT_EQ(Read(*NewScriptOsnap(OpenSnap(ObjectSnap_End, {0.75, 1, 0})), false), 0) << "off the curve";
    EXPECT_EQ(Read(*NewScriptOsnap(OpenSnap(ObjectSnap_Cen, {0.75, 0, 0})), false), 0) << "no curve kind";

    // A two-object snap: the other segment's parameter is found too; an unresolvable one makes both 0.
    ObjectSnapInfo pair = OpenSnap(ObjectSnap_Int, {2, 0, 0});
    // Both sides use the same segment, so one point has the same parameter, 2, on each.
    pair.otherObject = pair.object;
    ComPtr<ScriptOsnap> both = NewScriptOsnap(pair);
    EXPECT_EQ(Read(*both, true), 2);
    EXPECT_EQ(Read(*both, false), 2);
    pair.point = {2, 0, 1};
    // With z = 1 the finder refuses the point. A new snap is needed, since the earlier one already
    // keeps its parameters.
    both = NewScriptOsnap(pair);
    EXPECT_EQ(Read(*both, true), 0);
    EXPECT_EQ(Read(*both, false), 0);

    // Without the curve code's finder nothing can be found.
    SetCurveParameterFinder(nullptr);
    EXPECT_EQ(Read(*NewScriptOsnap(OpenSnap(ObjectSnap_End, {0.75, 0, 0})), false), 0);
}

} // namespace

// No finder is set here, so this goes through the one already installed, on a real polyline.
TEST(SnapParameterOnRealCurve, TheSegmentsOwnCurveFindsAnOpenParameter) {
    const Point3d points[] = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}};
    CComClassPtr<Curve> curve(CreatePolylineObject(points, 3));
    ASSERT_TRUE(curve);
    // Segments count from 0, so this one runs from (4, 0, 0) up to (4, 3, 0).
    CurveSegment* second = curve->GetSegment(1);
    ASSERT_TRUE(second);

    ObjectSnapInfo on(ObjectSnap_On, {4, 1.5, 0});
    on.object = ToIVynGeomObject(second);
    ASSERT_TRUE(on.ResolveCurveParameters());
    // Compares the point at the found parameter, not the parameter itself, so the test does not
    // depend on how the segment is parameterized.
    EXPECT_NEAR(PointDistance(second->EvaluatePoint(on.parameter), Point3d(4, 1.5, 0)), 0, 1e-9);

    ObjectSnapInfo off(ObjectSnap_On, {2, 0, 0}); // on the first segment, not on this one
    off.object = ToIVynGeomObject(second);
    EXPECT_FALSE(off.ResolveCurveParameters());
    // A failed search leaves the marker in place rather than a half-found value.
    EXPECT_EQ(off.parameter, kSnapParameterNotComputed);
}
