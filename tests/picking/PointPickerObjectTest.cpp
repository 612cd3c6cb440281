// The pickers' script faces: members through the type library, the restrictions' handling of unreadable
// arguments, and whole waits fed by mouse messages posted to a headless viewport window.
#include "input/PointPickerObject.h"
#include "../geometry/StandInObjects.h"
#include "PickerTestSupport.h"
#include "com/BStr.h"
#include "com/Dispatch.h"
#include "geometry/ScriptValueObjects.h"

namespace {

using PointPickerObjectTest = PickerTest;

ComPtr<IVynPoint> MakePoint(const Point3d& p) {
    ComPtr<IVynPoint> point;
    CreateScriptPoint(p, &point);
    return point;
}

// Two sorts of bad input are told apart: null arguments fail with E_INVALIDARG, while a zero
// direction or equal points return S_OK and are ignored. In both sorts the line set first has to
// survive.
TEST_F(PointPickerObjectTest, UnreadableRestrictionArgumentsKeepThePreviousRestriction) {
    ComPtr<PointPickerObject> picker = NewPointPicker();
    const ComPtr<IVynPoint> a = MakePoint({1, 0, 0}), b = MakePoint({4, 0, 0}), zero = MakePoint({0, 0, 0});
    ASSERT_EQ(picker->restrictToLinePtPt(a.Get(), b.Get(), VARIANT_FALSE), S_OK);
    ASSERT_EQ(picker->Picker().GetRestrictionMode(), Restriction_Line);
    struct Case {
        const char* name;
        HRESULT expected;
        std::function<HRESULT()> call;
    };
    // The cases run on one picker without setting the line again, so a call that wrongly took
    // effect would also show in the cases after it.
    const Case cases[] = {
        {"plane through a null point", E_INVALIDARG,
         [&] { return picker->restrictToPlaneThroughPt(nullptr, VARIANT_TRUE); }},
        {"null frame", E_INVALIDARG, [&] { return picker->restrictToPlane(nullptr, VARIANT_TRUE); }},
        {"null direction", E_INVALIDARG,
         [&] { return picker->restrictToLinePtDir(a.Get(), nullptr, VARIANT_TRUE); }},
        {"null end", E_INVALIDARG,
         [&] { return picker->restrictToLinePtPt(nullptr, b.Get(), VARIANT_TRUE); }},
        {"zero direction", S_OK,
         [&] { return picker->restrictToLinePtDir(b.Get(), zero.Get(), VARIANT_TRUE); }},
        {"equal points", S_OK, [&] { return picker->restrictToLinePtPt(b.Get(), b.Get(), VARIANT_TRUE); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
        EXPECT_EQ(picker->Picker().GetRestrictionMode(), Restriction_Line) << c.name;
        // The mode alone would miss a switch to another line. The degenerate cases start from b,
        // so a wrongly accepted one would move the base point to (4, 0, 0).
        Point3d base;
        ASSERT_TRUE(picker->Picker().GetBasePoint(&base));
        ExpectNear(base, {1, 0, 0}, 0);
    }
    // restrictToObject(null) ends an object restriction but keeps straight snap off.
    Curve* line = AddLine({0, 5, 0}, {4, 5, 0});
    ASSERT_EQ(picker->restrictToObject(line->GetScriptInterface()), S_OK);
    EXPECT_EQ(picker->Picker().GetRestrictionMode(), Restriction_Object);
    // Null is a valid argument here, unlike in the calls above: it returns S_OK and lifts the
    // restriction.
    ASSERT_EQ(picker->restrictToObject(nullptr), S_OK);
    EXPECT_EQ(picker->Picker().GetRestrictionMode(), Restriction_None);
    VARIANT_BOOL off = 0;
    picker->get_disableStraightSnap(&off);
    EXPECT_EQ(off, VARIANT_TRUE);
}

// A point whose coordinates cannot be read (a dead object of another process answers so).
class UnreadablePoint final : public ScriptPointBase<IVynPoint> {
public:
    // Fails without writing the outputs, so a caller has to look at the result before it uses the
    // coordinates.
    HRESULT get(double*, double*, double*) override { return E_FAIL; }

protected:
    double* Coords() override { return m_coords; }

private:
    double m_coords[3] = {};
};

// The same table of bad calls runs twice, first over a line restriction and then over an object
// restriction, since keeping the previous state could work for one mode and not for the other.
TEST_F(PointPickerObjectTest, UnreadablePointsAndForeignObjectsKeepThePreviousRestriction) {
    ComPtr<PointPickerObject> picker = NewPointPicker();
    PointPicker& p = picker->Picker();
    ComPtr<IVynPoint> bad(new UnreadablePoint);
    const ComPtr<IVynPoint> a = MakePoint({1, 0, 0}), b = MakePoint({4, 0, 0});
    Curve* line = AddLine({0, 5, 0}, {4, 5, 0});
    // An object that answers with another object's handle is not one of ours.
    CComClassPtr<StandIn> foreign(new StandIn(GeomObject_Curve));
    // The handle belongs to the real line. Code that looked objects up by handle alone would
    // accept this one and restrict to the line, so the identity of the object has to be checked
    // too.
    foreign->forgedHandle = line->GetHandle();
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
    };
    const Case cases[] = {
        {"plane through an unreadable point", [&] { return picker->restrictToPlaneThroughPt(bad.Get(), 1); }},
        {"line from an unreadable base", [&] { return picker->restrictToLinePtDir(bad.Get(), a.Get(), 1); }},
        {"line along an unreadable direction",
         [&] { return picker->restrictToLinePtDir(a.Get(), bad.Get(), 1); }},
        {"line to an unreadable end", [&] { return picker->restrictToLinePtPt(a.Get(), bad.Get(), 1); }},
        {"a foreign object", [&] { return picker->restrictToObject(foreign->GetScriptInterface()); }},
    };
    // Each kind of restriction in place before: the line, then the object.
    ASSERT_EQ(picker->restrictToLinePtPt(a.Get(), b.Get(), VARIANT_FALSE), S_OK);
    for (const Case& c : cases) {
        // An argument that cannot be read is an error, in contrast to a readable zero direction,
        // which returns S_OK.
        EXPECT_EQ(c.call(), E_INVALIDARG) << c.name;
        EXPECT_EQ(p.GetRestrictionMode(), Restriction_Line) << c.name;
        Point3d base;
        ASSERT_TRUE(p.GetBasePoint(&base));
        ExpectNear(base, {1, 0, 0}, 0);
    }
    ASSERT_EQ(picker->restrictToObject(line->GetScriptInterface()), S_OK);
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), E_INVALIDARG) << c.name;
        EXPECT_EQ(p.GetRestrictionMode(), Restriction_Object) << c.name;
    }
    // The object restriction still holds to the line: a point is moved onto it.
    ASSERT_TRUE(TrackAt(p, top, {2, 6, 0}, 0, 0));
    // (2, 6, 0) lies one unit off the line y = 5, and (2, 5, 0) is its closest point there. The
    // mode value alone would not show that the picker still holds the right object.
    ExpectNear(p.GetCurrentPoint(), {2, 5, 0});
}

// Goes through IDispatch by member name, the way a script does, so the type library's names and
// types are tested along with the members.
TEST_F(PointPickerObjectTest, MembersAnswerThroughTheTypeLibrary) {
    ComPtr<PointPickerObject> picker = NewPointPicker();
    IDispatch* dispatch = static_cast<IVynPointPicker*>(picker.Get());
    struct Case {
        const char16_t* written;
        const char16_t* read;
    };
    // The order matters. Names are read back in lower case, and an unknown name is ignored with
    // S_OK, so "sideways" gives the "none" written just before it. The empty name selects the
    // default.
    const Case cases[] = {
        {u"MAXPLANES", u"maxplanes"}, {u"none", u"none"}, {u"sideways", u"none"}, {u"", u"default"}};
    for (const Case& c : cases) {
        ASSERT_EQ(PutPropertyByName(dispatch, u"stickToSurfacesMode", Variant::String(c.written)), S_OK);
        Variant value;
        ASSERT_EQ(GetPropertyByName(dispatch, u"stickToSurfacesMode", &value), S_OK);
        ASSERT_EQ(value.vt, VT_BSTR);
        EXPECT_EQ(platform::WString(BStrView(value.bstrVal)), c.read);
    }
    // A fresh picker has no base point: null with S_OK; disableBasePt hides an explicit one.
    Variant base;
    ASSERT_EQ(GetPropertyByName(dispatch, u"basept", &base), S_OK);
    // A null object may reach the caller as an empty variant, a null variant or a null dispatch
    // pointer, and the three count as the same answer.
    EXPECT_TRUE(base.vt == VT_EMPTY || base.vt == VT_NULL || (base.vt == VT_DISPATCH && !base.pdispVal));
    const ComPtr<IVynPoint> p = MakePoint({1, 2, 3});
    ASSERT_EQ(picker->setBasePt(p.Get()), S_OK);
    // The base point set above stays hidden by this switch: the getter succeeds and returns null.
    picker->put_disableBasePt(VARIANT_TRUE);
    ComPtr<IVynPickedPoint> none;
    ASSERT_EQ(picker->get_basept(&none), S_OK);
    EXPECT_FALSE(none);
    EXPECT_EQ(picker->setBasePt(nullptr), E_INVALIDARG);
    EXPECT_EQ(picker->addSnapPoint(nullptr, nullptr), E_INVALIDARG);
    // A missing output pointer gives E_POINTER, whereas the missing inputs above give
    // E_INVALIDARG.
    EXPECT_EQ(picker->get_param(nullptr), E_POINTER);
}

// The click is 3 and 2 pixels off the end, about 3.6 in all and within the radius of 10. The
// tolerance of 0 below then demands the end's own coordinates, not the point under the cursor. The
// messages are posted first because the wait blocks.
TEST_F(PointPickerObjectTest, AClickNearAnEndFinishesTheWaitExactlyThere) {
    AddLine({2, 3, 0}, {7, 3, 0});
    ComPtr<PointPickerObject> picker = NewPointPicker();
    const Point2d end = Screen(top, {7, 3, 0});
    PostMouse(top, vynmsg::WM_MOUSEMOVE, end.x + 3, end.y + 2);
    PostMouse(top, vynmsg::WM_LBUTTONDOWN, end.x + 3, end.y + 2);
    PostMouse(top, vynmsg::WM_LBUTTONUP, end.x + 3, end.y + 2);
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(picker->waitForEvent(&result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    BSTR event = nullptr;
    picker->get_event(&event);
    EXPECT_EQ(platform::WString(BStrView(event)), u"finished");
    // The caller owns the returned string; the comparison above is finished with it before it is
    // freed.
    SysFreeString(event);
    ComPtr<IVynPickedPoint> pt;
    ASSERT_EQ(picker->get_pt(&pt), S_OK);
    double x = 0, y = 0, z = 0;
    pt->get(&x, &y, &z);
    ExpectNear({x, y, z}, {7, 3, 0}, 0);
    std::int32_t snaps = 0;
    pt->get_numOsnaps(&snaps);
    // Has to hold before snap 0 is asked for. The End snap is expected in first place.
    ASSERT_GE(snaps, 1);
    ComPtr<IVynOsnap> first;
    pt->osnap(0, &first);
    std::int32_t type = 0;
    first->get_Type(&type);
    EXPECT_EQ(type, ObjectSnap_End);
    // The fixture starts with an empty history, so the one entry is this pick.
    EXPECT_EQ(GetPickedPointHistory().points.size(), 1u);
    EXPECT_EQ(GetActivePointPicker(), nullptr) << "no picker is active after the wait";
}

// The press keeps 300. Of the moves, 303 is 3 pixels away and dropped, 306 is kept, 310 is dropped
// and 320 is kept; the release at 320 adds nothing.
TEST_F(PointPickerObjectTest, StreamWaitCollectsTheDragAndReportsBadIndices) {
    ComPtr<PointStreamPickerObject> stream = NewPointStreamPicker();
    PostMouse(top, vynmsg::WM_LBUTTONDOWN, 300, 300);
    for (int x : {303, 306, 310, 320})
        PostMouse(top, vynmsg::WM_MOUSEMOVE, x, 300);
    PostMouse(top, vynmsg::WM_LBUTTONUP, 320, 300);
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(stream->waitForEvent(&result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    std::uint32_t n = 0;
    stream->get_numPoints(&n);
    EXPECT_EQ(n, 3u) << "300, 306 and 320 (310 is 4 pixels from 306)";
    ComPtr<IVynPoint> point = MakePoint({0, 0, 0});
    // n is one past the last valid index, 2. The point is filled beforehand, so an old object left
    // in the output would be noticed.
    EXPECT_EQ(stream->getPoint(n, &point), E_INVALIDARG);
    EXPECT_FALSE(point);
    ComPtr<IVynPoint2D> screen;
    // Indices start at 0, so 1 is the second kept point, the one at 306.
    ASSERT_EQ(stream->getPoint2D(1, &screen), S_OK);
    double sx = 0, sy = 0;
    screen->get(&sx, &sy);
    EXPECT_EQ(sx, 306);
    EXPECT_EQ(sy, 300);
}

} // namespace
