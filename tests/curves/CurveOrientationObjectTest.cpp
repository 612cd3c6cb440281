// Orientation records as script objects and lists of them.
#include <gtest/gtest.h>

#include "com/Dispatch.h"
#include "geometry/CurveOrientationObject.h"
#include "geometry/ScriptValueObjects.h"

namespace {

TEST(CurveOrientationObjects, ListsCarryTheRecordsBothWays) {
    const std::vector<CurveOrientationData> records{{false, 0}, {true, 0.25}, {false, 0.75}};
    ComPtr<List> list = MakeOrientationList(records);
    ASSERT_TRUE(list);
    // Items of other kinds are skipped.
    list->add(Variant::Double(3));
    ComPtr<ScriptPoint2D> point = NewScriptPoint2D(1, 2);
    list->add(Variant::Dispatch(point.Get()));
    std::vector<CurveOrientationData> back;
    OrientationDataFromList(list.Get(), back);
    // By now the list holds five items: the three records, a double and a 2D point. A size of
    // three with equal fields shows that the foreign items were dropped without shifting the
    // order.
    ASSERT_EQ(back.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(back[i].flipped, records[i].flipped) << i;
        EXPECT_EQ(back[i].seam, records[i].seam) << i;
    }
    // A null list does not empty the output, so a caller that reuses a vector must clear it
    // itself.
    OrientationDataFromList(nullptr, back);
    EXPECT_EQ(back.size(), records.size());
}

TEST(CurveOrientationObjects, ScriptsReadAndWriteFlippedAndSeam) {
    ComPtr<CurveOrientationObject> object = NewCurveOrientationObject({false, 0.5});
    Variant result;
    // Going through the dispatch name checks the property name and the variant type that a script
    // sees, not just the C++ getter.
    ASSERT_EQ(InvokeByName(object.Get(), u"seam", DISPATCH_PROPERTYGET, nullptr, 0, &result), S_OK);
    EXPECT_EQ(result.vt, VT_R8);
    EXPECT_EQ(result.dblVal, 0.5);
    Variant flipped = Variant::Bool(true);
    ASSERT_EQ(InvokeByName(object.Get(), u"flipped", DISPATCH_PROPERTYPUT, &flipped, 1, &result), S_OK);
    EXPECT_TRUE(object->GetData().flipped);
    // A NaN seam is refused before anything is stored, so the old 0.5 is still there.
    EXPECT_EQ(object->put_seam(std::nan("")), E_INVALIDARG);
    EXPECT_EQ(object->GetData().seam, 0.5);

    IVynCurveOrientation* found = nullptr;
    // A successful lookup hands the caller a reference, which is why the pointer is released
    // below.
    EXPECT_EQ(GetCurveOrientationFromVariant(Variant::Dispatch(object.Get()), &found), S_OK);
    ASSERT_TRUE(found);
    found->Release();
    // On entry the pointer still holds the address from the lookup before, so the null check shows
    // that a failed call overwrites it.
    EXPECT_EQ(GetCurveOrientationFromVariant(Variant::Double(1), &found), E_FAIL);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(GetCurveOrientationFromVariant(Variant::Double(1), nullptr), E_POINTER);
}

} // namespace
