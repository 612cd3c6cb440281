/*
 * Drives the document through IDispatch by name, the way a script does, and checks the effects
 * through direct C++ calls. The tests cover name lookup, properties and methods, the hide toggle,
 * and the notices sent when a setting changes. They work on the one shared document, so settings a
 * test alters are put back by the test itself or by the teardown.
 */
#include "DocumentTestSupport.h"
#include "com/BStr.h"
#include "com/Dispatch.h"
#include "core/UnitSystems.h"
#include "geometry/ObjectKinds.h"

namespace {

// The document as scripts see it: late-bound names with the dispids of the type library, optional
// arguments and errors.
class DocumentDispatchTest : public DocumentTest {
protected:
    // A test here switches the shared document to inches, so millimetres are restored before the
    // common reset runs.
    void TearDown() override {
        Db()->SetUnits(UnitSystem_Millimeters, DistanceDisplay_Decimal);
        DocumentTest::TearDown();
    }
    // The cast goes through IVynGeometryDatabase first to fix which IDispatch base is taken.
    static IDispatch* Disp() { return static_cast<IDispatch*>(static_cast<IVynGeometryDatabase*>(Db())); }
};

TEST_F(DocumentDispatchTest, NamesHaveTheirDispids) {
    struct Case {
        const char16_t* name;
        DISPID dispid;
    };
    // Early-bound callers store these numbers instead of the names, so renumbering a member breaks
    // them even when its name still resolves.
    const Case cases[] = {
        {u"revision", 1},
        {u"currentFileChanged", 5},
        {u"deleteAll", 9},
        {u"pasteFromClipboard", 20},
        {u"findObject", 21},
        {u"createObjectList", 28},
        {u"showSubset", 34},
        {u"selectAll", 38},
        {u"lock", 35},
        {u"unlockSubset", 37},
        {u"deselectAll", 39},
        {u"selectLoop", 44},
        {u"Units", 45},
        {u"unitsShortLabel", 52},
        {u"generatedObjectsInheritStyle", 56},
        {u"addDefaultStyles", 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.name));
        // Zero matches no expected dispid, so a lookup that succeeds without writing its result is
        // caught.
        DISPID dispid = 0;
        ASSERT_EQ(GetDispId(Disp(), c.name, &dispid), S_OK);
        EXPECT_EQ(dispid, c.dispid);
    }
}

TEST_F(DocumentDispatchTest, PropertiesAndMethodsByName) {
    Variant revision;
    ASSERT_EQ(GetPropertyByName(Disp(), u"revision", &revision), S_OK);
    // The revision is unsigned in C++ but travels in the signed 64-bit variant field, so it is
    // cast back before comparing.
    EXPECT_EQ(static_cast<std::uint64_t>(revision.llVal), GetDatabaseRevision());

    Variant tolerance;
    ASSERT_EQ(GetPropertyByName(Disp(), u"tolerance", &tolerance), S_OK);
    EXPECT_DOUBLE_EQ(tolerance.dblVal, 0.001);

    // Lower-case input is accepted, while reading the property back gives the capitalised name.
    ASSERT_EQ(PutPropertyByName(Disp(), u"Units", Variant::String(u"inches")), S_OK);
    EXPECT_EQ(Db()->GetUnits(), UnitSystem_Inches);
    Variant units;
    ASSERT_EQ(GetPropertyByName(Disp(), u"Units", &units), S_OK);
    EXPECT_EQ(BStrView(units.bstrVal), u"Inches");
    EXPECT_EQ(PutPropertyByName(Disp(), u"Units", Variant::String(u"")), E_INVALIDARG);

    Variant list;
    ASSERT_EQ(InvokeByName(Disp(), u"createObjectList", DISPATCH_METHOD, nullptr, 0, &list), S_OK);
    ASSERT_EQ(list.vt, VT_DISPATCH);
    ASSERT_NE(list.pdispVal, nullptr);

    auto point = Point(1);
    Variant argument = Variant::Dispatch(ToIVynGeomObject(point.Get()));
    ASSERT_EQ(InvokeByName(Disp(), u"addObject", DISPATCH_METHOD, &argument, 1, nullptr), S_OK);
    EXPECT_TRUE(IsInDatabase(point.Get()));

    // The optional flag of pasteFromClipboard may be left out.
    EXPECT_EQ(InvokeByName(Disp(), u"pasteFromClipboard", DISPATCH_METHOD, nullptr, 0, nullptr), S_OK);
    ASSERT_EQ(InvokeByName(Disp(), u"deleteAll", DISPATCH_METHOD, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(Db()->GetObjectCount(), 0u);
}

TEST_F(DocumentDispatchTest, VisibilityMembersByName) {
    auto shown = Point(1);
    auto hidden = Point(2);
    Db()->AddObject(shown.Get());
    Db()->AddObject(hidden.Get());
    // Only this point is selected, so the first hide affects it alone. After it is deselected, the
    // same call finds no selection and clears the hidden flag instead.
    hidden->SetSelected(true);
    ASSERT_EQ(InvokeByName(Disp(), u"hide", DISPATCH_METHOD, nullptr, 0, nullptr), S_OK);
    EXPECT_TRUE(hidden->IsHidden());
    EXPECT_FALSE(shown->IsHidden());
    hidden->SetSelected(false);
    ASSERT_EQ(InvokeByName(Disp(), u"hide", DISPATCH_METHOD, nullptr, 0, nullptr), S_OK);
    EXPECT_FALSE(hidden->IsHidden()) << "nothing selected shows everything";

    // Starts as true so that the false checked below must have been written by the call.
    VARIANT_BOOL changed = VARIANT_TRUE;
    EXPECT_EQ(Db()->showPoints(&changed), S_OK);
    EXPECT_EQ(changed, VARIANT_FALSE) << "no object can show points";
    EXPECT_EQ(Db()->showPoints(nullptr), E_POINTER);
}

TEST_F(DocumentDispatchTest, SettingsPropertiesNoticeOnlyChanges) {
    ComPtr<NoticeSink> sink = MakeCom<NoticeSink>();
    std::uint32_t cookie = 0;
    Db()->GetPropertyNotifySinks().Advise(sink.Get(), &cookie);
    bool scale = Db()->GetScaleOnUnitChange();
    // The first write repeats the present value and sends nothing. The next two flip it and flip
    // it back, which accounts for the two 50s and also restores the setting.
    PutPropertyByName(Disp(), u"scaleOnUnitChange", Variant::Bool(scale));
    PutPropertyByName(Disp(), u"scaleOnUnitChange", Variant::Bool(!scale));
    PutPropertyByName(Disp(), u"scaleOnUnitChange", Variant::Bool(scale));
    // The previous template is kept so it can be put back. Of the writes to this property, the
    // first and the restoring one are expected to send 6; the repeated path in between sends
    // nothing.
    BStr old;
    Db()->get_startupTemplate(&old);
    PutPropertyByName(Disp(), u"startupTemplate", Variant::String(u"/templates/a.3dm"));
    PutPropertyByName(Disp(), u"startupTemplate", Variant::String(u"/templates/a.3dm"));
    Db()->put_startupTemplate(old.Get());
    Db()->GetPropertyNotifySinks().Unadvise(cookie);
    EXPECT_EQ(sink->notices, (std::vector<DISPID>{50, 50, 6, 6}));
}

} // namespace
