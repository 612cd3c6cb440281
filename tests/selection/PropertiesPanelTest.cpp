// The properties panel on a small document: what it shows of a selection through its script object, and
// the size edit, checked on the document's objects afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "../document/DocumentTestSupport.h"
#include "com/BStr.h"
#include "com/MemberTableDispatch.h"
#include "core/NumberText.h"
#include "core/StringsTable.h"
#include "document/ObjectIterator.h"
#include "document/SelectionNotices.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "geometry/ScriptValueObjects.h"
#include "input/SelectionNotifier.h"
#include "ui/PropertiesPanel.h"
#include "ui/PropertiesPanelObject.h"
#include "ui/controls/ConstructionPlane.h"

namespace {

// A page function: counts the calls of its default member.
class CountingFunction final : public MemberTableDispatch {
public:
    // DISPID_VALUE is the member a script host invokes when it calls a function object. It is
    // answered before the member table is looked at and leaves the result alone. Other ids take
    // the ordinary table path of the base class.
    HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, Variant* result,
                   EXCEPINFO* exception, std::uint32_t* argError) override {
        if (id == DISPID_VALUE) {
            ++calls;
            return S_OK;
        }
        return MemberTableDispatch::Invoke(id, iid, locale, flags, params, result, exception, argError);
    }
    int calls = 0;
};

// The panel, the construction plane and the selection handler are shared by the whole process.
// SetUp and TearDown therefore both put them back, or one test's selection counter, callback or
// plane would show up in the next.
class PropertiesPanelTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        InstallSelectionServices();
        ResetConstructionPlane();
        PropertiesPanel& p = GetPropertiesPanel();
        // A counter of 0 counts as out of date, so a first update in the test recomputes instead
        // of taking the previous test's values as current.
        p.seenSelectionCounter = 0;
        p.shown = true;
        p.keepVisible = false;
        p.updateCallback = nullptr;
    }
    void TearDown() override {
        // The handler goes first and the notifier second, while the document still exists. The
        // base class takes the document down last, in the reverse of SetUp.
        SetSelectionChangedHandler({});
        SelectionNotifier::Shutdown();
        ResetConstructionPlane();
        DocumentTest::TearDown();
    }

    // Adds an object and, unless told otherwise, selects it once it is in the document. The local
    // holder keeps a reference for the length of the call, and the caller gets back a plain
    // pointer that carries no reference of its own.
    template <class T> T* Add(T* object, const char16_t* name = nullptr, bool selected = true) {
        CComClassPtr<T> held(object);
        if (name)
            object->SetName(name);
        EXPECT_TRUE(Db()->AddObject(object));
        if (selected)
            object->SetSelected(true);
        return object;
    }
    static IVynPropertiesPanel* Panel() {
        return static_cast<IVynPropertiesPanel*>(GetPropertiesPanelObject());
    }
    // The panel recomputed for the selection as it is now.
    static PropertiesPanel& Fresh() {
        // Recompute is called directly and not through UpdatePropertiesPanelForSelection, so a
        // test gets new values whether or not the panel is shown. The reference returned is to the
        // one shared panel, so a reference kept from an earlier call sees the new values too.
        NotifySelectionChanged();
        GetPropertiesPanel().Recompute();
        return GetPropertiesPanel();
    }
    static std::string Name() {
        BSTR text = nullptr;
        // By the COM rule the caller owns a returned BSTR. Attach takes it over, so it is released
        // once the UTF-8 copy is made.
        EXPECT_EQ(Panel()->get_name(&text), S_OK);
        return platform::ToUtf8(BStr::Attach(text).View());
    }
    static std::string Type() {
        BSTR text = nullptr;
        EXPECT_EQ(Panel()->get_objectType(&text), S_OK);
        return platform::ToUtf8(BStr::Attach(text).View());
    }
    static HRESULT EditSize(const char16_t* which, const char16_t* value, bool uniform = false) {
        // The temporary strings live until the end of the whole call expression, so the pointers
        // from Get stay valid while editSize runs.
        return Panel()->editSize(BStr(which).Get(), BStr(value).Get(),
                                 uniform ? VARIANT_TRUE : VARIANT_FALSE);
    }
    // Collects the objects for which the given cast returns non-null. Tests search the document
    // again after an edit because the edit may put a new object in place of the old one, which
    // makes an earlier pointer the wrong thing to measure.
    template <class T> static std::vector<T*> InDocument(T* (*as)(GeomObjectBase*)) {
        std::vector<T*> found;
        for (const auto& held : Db()->GetObjectList())
            if (T* object = as(held.Get()))
                found.push_back(object);
        return found;
    }
    static BoundingBox3d WorldBox(GeomObjectBase* object) {
        BoundingBox3d box;
        // A default ParamPlane stands for the world axes, so the box does not depend on the
        // current construction plane, unlike the panel's quickBox.
        EXPECT_TRUE(object->GetBoundingBoxInFrame(&box, ParamPlane()));
        return box;
    }
};

TEST_F(PropertiesPanelTest, NamesKindsAndCounts) {
    Add(CreateLineObject({0, 0, 0}, {1, 0, 0}), u"Rail");
    Add(CreateLineObject({0, 1, 0}, {1, 1, 0}), u"Rail");
    Fresh();
    EXPECT_EQ(Name(), "Rail") << "two lines named alike show the name";
    EXPECT_EQ(GetPropertiesPanel().objectKind, PropertiesObjectKind_Curve);
    Curve* third = Add(CreateLineObject({0, 2, 0}, {1, 2, 0}), u"Other");
    Fresh();
    EXPECT_TRUE(GetPropertiesPanel().nameVaries);
    EXPECT_EQ(Name(), platform::ToUtf8(core::GetStringsTable().GetText(u"Properties panel varies")));
    EXPECT_EQ(GetPropertiesPanel().numSelectedObjects, 3u);

    // Everything is deselected first so that exactly two objects of different kinds remain: the
    // third line and the new point.
    for (GeomObjectBase* object : AllDocumentObjects())
        object->SetSelected(false);
    third->SetSelected(true);
    Add(CreatePointObject({5, 5, 0}));
    PropertiesPanel& p = Fresh();
    EXPECT_EQ(p.numSelectedObjects, 2u);
    EXPECT_TRUE(p.kindVaries);
    EXPECT_EQ(p.objectKind, PropertiesObjectKind_Objects) << "a curve and a point: kind 8";
    const platform::WString plural = core::GetStringsTable().GetText(u"Properties panel short type Objects");
    // The plural text has a placeholder for the count, so the expected type text is that string
    // filled in with 2.
    EXPECT_EQ(Type(), platform::ToUtf8(FormatStringV(plural, {u"2"})));
}

TEST_F(PropertiesPanelTest, KindCodesOfEveryObject) {
    // The objects stay unselected, since the kind is asked of each object directly. An open and a
    // closed curve get different codes, an edge curve and a face taken from the box have codes of
    // their own, and a plane differs from a box although both are BReps. Null gives 8, the same
    // code as a mixed selection.
    ParamPlane frame;
    BRep* box = Add(CreateBoxObject(frame, 1, 1, 1), nullptr, false);
    BRep* plane = Add(CreatePlaneObject(frame, 1, 1), nullptr, false);
    Curve* open = Add(CreateLineObject({0, 0, 0}, {1, 0, 0}), nullptr, false);
    Curve* closed = Add(CreateCircleObject(frame, 1, nullptr), nullptr, false);
    PointObject* point = Add(CreatePointObject({1, 1, 1}), nullptr, false);
    EXPECT_EQ(GetPropertiesObjectKind(open), 0);
    EXPECT_EQ(GetPropertiesObjectKind(closed), 1);
    EXPECT_EQ(GetPropertiesObjectKind(box->GetEdgeCurves().front()), 2);
    EXPECT_EQ(GetPropertiesObjectKind(box->GetFaces().front()), 3);
    EXPECT_EQ(GetPropertiesObjectKind(plane), 4);
    EXPECT_EQ(GetPropertiesObjectKind(box), 6);
    EXPECT_EQ(GetPropertiesObjectKind(point), 7);
    EXPECT_EQ(GetPropertiesObjectKind(nullptr), 8);
}

TEST_F(PropertiesPanelTest, StylesVaryOverTheFacesOfOneBRep) {
    SetStyles({{u"Default", 0x808080}, {u"Red", 0xFF0000}});
    BRep* box = Add(CreateBoxObject(ParamPlane(), 1, 1, 1));
    box->SetStyleIndex(1, true);
    PropertiesPanel& p = Fresh();
    EXPECT_FALSE(p.styleVaries);
    EXPECT_EQ(p.styleIndex, 1);
    BSTR hex = nullptr;
    ASSERT_EQ(Panel()->get_styleHexColor(&hex), S_OK);
    EXPECT_EQ(platform::ToUtf8(BStr::Attach(hex).View()), "#FF0000");

    // One object is still selected, but one of its faces now has style 0 while the others keep 1.
    // The variation has to be found by going through the faces, not by comparing selected objects.
    box->GetFaces()[2]->SetObjectStyleIndex(0);
    Fresh();
    EXPECT_TRUE(p.styleVaries) << "faces of two styles";
    // The starting value 99 shows that the getter really writes its result. With varying styles it
    // must write 0, because the panel's -1 has no unsigned form.
    std::uint32_t index = 99;
    ASSERT_EQ(Panel()->get_styleIndex(&index), S_OK);
    EXPECT_EQ(index, 0u) << "-1 reads as 0";
    ASSERT_EQ(Panel()->get_styleHexColor(&hex), S_OK);
    EXPECT_EQ(platform::ToUtf8(BStr::Attach(hex).View()), "#FFFFFF");
}

TEST_F(PropertiesPanelTest, SelectedControlPointsCountAndTheirObjectsBoxesStayOut) {
    Curve* line = Add(CreateLineObject({0, 0, 0}, {10, 0, 0}), nullptr, false);
    line->SetShowPoints(true);
    ASSERT_GE(line->GetControlPoints().size(), 2u);
    // Only the control point at the origin is selected, not its line. The box must therefore run
    // from x 0 to the point object at x 3; with the whole line in it, it would reach x 10.
    line->SetControlPointSelected(0, true);
    Add(CreatePointObject({3, 4, 0}));
    PropertiesPanel& p = Fresh();
    EXPECT_EQ(p.numSelectedPoints, 1u);
    EXPECT_EQ(p.numSelectedObjects, 1u);
    EXPECT_FALSE(p.hasLength);
    EXPECT_FALSE(p.hasRadius);
    ASSERT_TRUE(p.quickBox.valid);
    EXPECT_NEAR(p.quickBox.max.x, 3, 1e-9) << "the line's box is not added, its point is";
    EXPECT_NEAR(p.quickBox.min.x, 0, 1e-9);
}

TEST_F(PropertiesPanelTest, EmptySelectionHasNoBoxAndNullPointersAreRefused) {
    Fresh();
    // A non-null start value that must never be followed: it proves that the getter writes null
    // for an empty selection and does not just return S_OK.
    IVynBoundingBox* box = reinterpret_cast<IVynBoundingBox*>(1);
    EXPECT_EQ(Panel()->get_quickBoundingBox(&box), S_OK);
    EXPECT_EQ(box, nullptr);
    EXPECT_EQ(Type(), "");
    EXPECT_EQ(Panel()->get_quickBoundingBox(nullptr), E_POINTER);
    EXPECT_EQ(Panel()->get_name(nullptr), E_POINTER);
    EXPECT_EQ(Panel()->get_radius(nullptr), E_POINTER);
}

TEST_F(PropertiesPanelTest, QuickBoxIsInConstructionPlaneCoordinates) {
    Add(CreateLineObject({1, 2, 3}, {4, 2, 3}));
    // The plane is turned a quarter about z and moved to x 1. The end (4, 2, 3) is (3, 2, 3) from
    // the origin, which gives x 2 along the plane's x axis and y -3 along its y axis. The other
    // end (1, 2, 3) gives x 2 and y 0.
    ParamPlane plane;
    plane.origin = {1, 0, 0};
    plane.xAxis = {0, 1, 0};
    plane.yAxis = {-1, 0, 0};
    plane.zAxis = {0, 0, 1};
    ASSERT_TRUE(SetConstructionPlane(plane));
    PropertiesPanel& p = Fresh();
    ASSERT_TRUE(p.quickBox.valid);
    EXPECT_NEAR(p.quickBox.min.x, 2, 1e-9); // world y
    EXPECT_NEAR(p.quickBox.min.y, -3, 1e-9);
    EXPECT_NEAR(p.quickBox.max.y, 0, 1e-9);
    EXPECT_NEAR(p.quickBox.min.z, 3, 1e-9);
}

TEST_F(PropertiesPanelTest, RoundObjectsShowRadiusAndLength) {
    struct Case {
        const char* what;
        // The object is made inside the loop, after DeleteAll, so each case is measured in a
        // document that holds nothing else.
        std::function<GeomObjectBase*()> make;
        bool radius, length;
        double r, l;
        bool proportions;
    };
    ParamPlane frame;
    const Case cases[] = {
        {"circle", [&] { return CreateCircleObject(frame, 2, nullptr); }, true, false, 2, 0, false},
        {"line",
         [&] {
             return CreateLineObject({0, 0, 0}, {3, 4, 0});
         },
         false, true, 0, 5, false},
        {"cylinder", [&] { return CreateCylinderObject(frame, 1.5, 4); }, true, true, 1.5, 4, true},
        {"sphere", [&] { return CreateSphereObject(frame, 3); }, true, false, 3, 0, false},
        {"box", [&] { return CreateBoxObject(frame, 1, 2, 3); }, false, false, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->DeleteAll();
        Add(c.make());
        PropertiesPanel& p = Fresh();
        EXPECT_EQ(p.hasRadius, c.radius);
        EXPECT_EQ(p.hasLength, c.length);
        double value = 0;
        Panel()->get_radius(&value);
        EXPECT_NEAR(value, c.r, 1e-6);
        // The variable still holds the radius here. For the circle it is 2 and the expected length
        // is 0, so the getter has to write 0 itself when there is no length.
        Panel()->get_length(&value);
        EXPECT_NEAR(value, c.l, 1e-6);
        EXPECT_EQ(p.showMaintainProportions, c.proportions);
    }
}

TEST_F(PropertiesPanelTest, WidthTypedInCapitalsDoublesTheBoxAboutItsCentreOnThePlane) {
    ParamPlane frame;
    frame.origin = {5, 0, 0};
    Add(CreateBoxObject(frame, 10, 4, 3));
    Fresh();
    // Taken after the box was added, so the difference of one below belongs to the edit alone.
    const std::size_t undoBefore = Undo().GetUndoCount();
    // The box runs from x 5 to 15. Twice the width about the centre 10 gives 0 to 20, while y and
    // z keep their sizes. The capital X must be taken as the key x.
    ASSERT_EQ(EditSize(u"X", u"20"), S_OK);
    auto breps = InDocument<BRep>(AsBRep);
    ASSERT_EQ(breps.size(), 1u);
    const BoundingBox3d box = WorldBox(breps[0]);
    EXPECT_NEAR(box.min.x, 0, 1e-6) << "about the centre (x 10)";
    EXPECT_NEAR(box.max.x, 20, 1e-6);
    EXPECT_NEAR(box.max.y - box.min.y, 4, 1e-6);
    EXPECT_NEAR(box.min.z, 0, 1e-6) << "still standing on the plane";
    EXPECT_NEAR(box.max.z, 3, 1e-6);
    ASSERT_EQ(Undo().GetUndoCount(), undoBefore + 1);
    EXPECT_EQ(Undo().GetUndoRecords().back()->GetName(), u"Edit size");

    // Expressions over the sizes: z = x / 4 of the new box.
    breps[0]->SetSelected(true);
    Fresh();
    // The x in the expression is the present width 20, so the height becomes 5. Growth about the
    // centre 1.5 would put the bottom at -1; the bottom must stay at 0 instead.
    ASSERT_EQ(EditSize(u"z", u"x/4"), S_OK);
    breps = InDocument<BRep>(AsBRep);
    ASSERT_EQ(breps.size(), 1u);
    const BoundingBox3d taller = WorldBox(breps[0]);
    EXPECT_NEAR(taller.max.z - taller.min.z, 5, 1e-6);
    EXPECT_NEAR(taller.min.z, 0, 1e-6) << "a box on the plane grows upwards";
}

TEST_F(PropertiesPanelTest, RadiusTypedAsTheDiameterDoublesACircle) {
    ParamPlane frame;
    frame.origin = {1, 1, 0};
    Add(CreateCircleObject(frame, 2, nullptr));
    Fresh();
    // In the expression d is the present diameter, 4 for a radius of 2, and the result is used as
    // the new radius.
    ASSERT_EQ(EditSize(u"radius", u"d"), S_OK);
    auto curves = InDocument<Curve>(AsCurve);
    ASSERT_EQ(curves.size(), 1u);
    ParamPlane arc;
    double radius = 0;
    ASSERT_TRUE(curves[0]->GetArc(arc, radius));
    EXPECT_NEAR(radius, 4, 1e-9);
    EXPECT_NEAR(PointDistance(arc.origin, frame.origin), 0, 1e-9) << "about the centre";
}

TEST_F(PropertiesPanelTest, HalvedLengthKeepsTheJoinedEnd) {
    Curve* line = Add(CreateLineObject({0, 0, 0}, {10, 0, 0}));
    // The neighbour is not selected, yet the panel must notice that it touches the selected line
    // at x 10.
    Add(CreateLineObject({10, 0, 0}, {10, 5, 0}), nullptr, false);
    PropertiesPanel& p = Fresh();
    ASSERT_TRUE(p.hasJoinedEnd);
    // A value that begins with an operator is applied to the present size: 10 * 0.5 gives 5. With
    // the joined end fixed, the line must run from x 5 to 10.
    ASSERT_EQ(EditSize(u"len", u"*0.5"), S_OK);
    Line3d result;
    Curve* halved = nullptr;
    for (Curve* curve : InDocument<Curve>(AsCurve))
        if (curve != line && curve->GetLine(result) && std::abs(result.start.y - result.end.y) < 1e-9)
            halved = curve;
    ASSERT_TRUE(halved);
    // The loop overwrites the result for each straight curve it tries, so the line is read again
    // from the curve that was chosen.
    ASSERT_TRUE(halved->GetLine(result));
    EXPECT_NEAR(PointDistance(result.start, result.end), 5, 1e-9);
    // The larger x is taken because the direction of the new line is left open.
    const double far = std::max(result.start.x, result.end.x);
    EXPECT_NEAR(far, 10, 1e-9) << "the end that touches the other line stays";
}

TEST_F(PropertiesPanelTest, KeysValuesAndRefusals) {
    BRep* solid = Add(CreateBoxObject(ParamPlane(), 2, 2, 2));
    Fresh();
    // The revision tells an ignored value from a stored one, since both return S_OK. Contains with
    // the old pointer adds that the very same object is still there and not an equal replacement.
    const std::uint64_t revision = GetDatabaseRevision();
    EXPECT_EQ(EditSize(u"width", u"3"), E_INVALIDARG) << "an unknown key";
    EXPECT_EQ(EditSize(u"x", u""), S_OK);
    EXPECT_EQ(EditSize(u"x", u"   "), S_OK);
    EXPECT_EQ(EditSize(u"x", u"-4"), S_OK) << "a negative size does nothing";
    EXPECT_EQ(EditSize(u"x", u"what("), S_OK) << "an expression that fails does nothing";
    EXPECT_EQ(EditSize(u"radius", u"3"), S_OK) << "a box has no radius";
    EXPECT_EQ(GetDatabaseRevision(), revision);
    EXPECT_TRUE(Db()->Contains(solid)) << "nothing changed";

    // A solid squashed flat would lose its thickness: refused, the solid is kept.
    EXPECT_EQ(EditSize(u"z", u"0"), E_INVALIDARG);
    EXPECT_TRUE(Db()->Contains(solid));
    EXPECT_EQ(GetDatabaseRevision(), revision);
    EXPECT_NEAR(WorldBox(solid).max.z, 2, 1e-9);
}

TEST_F(PropertiesPanelTest, ZeroHeightFlattensCurvesButNotWhatIsFlatAlready) {
    const Point3d corners[] = {{0, 0, 0}, {4, 0, 2}, {4, 3, 4}};
    Add(CreatePolylineObject(corners, 3));
    Fresh();
    // The corners lie at z 0, 2 and 4. Flattening must bring them to the lowest, 0, and not to the
    // middle, 2.
    ASSERT_EQ(EditSize(u"z", u"0"), S_OK);
    auto curves = InDocument<Curve>(AsCurve);
    ASSERT_EQ(curves.size(), 1u);
    const BoundingBox3d flat = WorldBox(curves[0]);
    EXPECT_NEAR(flat.max.z - flat.min.z, 0, 1e-9);
    EXPECT_NEAR(flat.min.z, 0, 1e-9) << "onto the plane it rested on";

    curves[0]->SetSelected(true);
    Fresh();
    const std::uint64_t revision = GetDatabaseRevision();
    // The height is now 0, so no factor could turn it into 5. The edit returns S_OK and stores
    // nothing.
    ASSERT_EQ(EditSize(u"z", u"5"), S_OK);
    EXPECT_EQ(GetDatabaseRevision(), revision) << "a flat selection has no height to scale";
}

TEST_F(PropertiesPanelTest, PageCallbackRunsWhenTheSelectionChangesUnlessHidden) {
    ComPtr<CountingFunction> callback = MakeCom<CountingFunction>();
    const int& calls = callback->calls;
    ASSERT_EQ(Panel()->registerCallback(callback.Get()), S_OK);
    Add(CreatePointObject({0, 0, 0}));
    // The notice only marks the selection as changed; the page is called by the update that
    // follows.
    NotifySelectionChanged();
    UpdatePropertiesPanelForSelection();
    EXPECT_EQ(calls, 1);
    HidePropertiesPanel();
    EXPECT_EQ(calls, 2) << "the page hears that it hides";
    VARIANT_BOOL show = VARIANT_TRUE;
    Panel()->get_show(&show);
    EXPECT_EQ(show, VARIANT_FALSE);
    // The selection changes again while the panel is hidden. The update must neither call the page
    // nor record the change as seen, so that showing the panel later brings it up to date.
    NotifySelectionChanged();
    UpdatePropertiesPanelForSelection();
    EXPECT_EQ(calls, 2) << "hidden: nothing";
    EXPECT_EQ(GetPropertiesPanel().seenSelectionCounter, 0u) << "the next update recomputes";

    // Keeping the panel visible makes get_show answer true without touching the shown field, which
    // stays false. Once it is switched off, ShowPropertiesPanel works again, calls the page and
    // recomputes.
    Panel()->put_keepVisible(VARIANT_TRUE);
    ShowPropertiesPanel();
    EXPECT_EQ(calls, 2) << "show is ignored while kept visible";
    EXPECT_FALSE(GetPropertiesPanel().shown);
    Panel()->get_show(&show);
    EXPECT_EQ(show, VARIANT_TRUE);
    Panel()->put_keepVisible(VARIANT_FALSE);
    ShowPropertiesPanel();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(GetPropertiesPanel().numSelectedObjects, 1u);
    // The shared panel outlives this test's reference to the function, so the callback is taken
    // out before that reference goes.
    Panel()->registerCallback(nullptr);
}

} // namespace
