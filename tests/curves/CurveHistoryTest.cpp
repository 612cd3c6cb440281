// Property records of curves on their kernel curves: stored on every segment, taken up by new curves.
#include <gtest/gtest.h>

#include "core/KernelContext.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveHistory.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

using CurveRef = CComClassPtr<Curve>;

// Packs byte lists into 32-bit words and back, then follows such a record from a curve's
// properties to its kernel curves and into new curves. StoreHistoryAttributes writes the record,
// CopySegmentCurves carries it along in the copies, and CreateCurveObjectFromVector reads it back
// unless a property source is given. A record that can't be read must still leave a usable curve.
TEST(CurveHistory, RecordsPackAndRefuseShortWordLists) {
    // The sizes cover no bytes, part of a word, one full word and one byte more: 5 bytes spill
    // into a second word, whose unused bytes must not come back.
    const std::vector<std::vector<std::uint8_t>> cases{{}, {1}, {1, 2, 3, 4}, {9, 8, 7, 6, 5}};
    for (const auto& bytes : cases) {
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(UnpackPropertyRecord(PackPropertyRecord(bytes), back));
        EXPECT_EQ(back, bytes);
    }
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(UnpackPropertyRecord({}, out));
    // A count of 5 with one word after it fails, since a word holds only 4 bytes.
    EXPECT_FALSE(UnpackPropertyRecord({5, 0}, out));
}

TEST(CurveHistory, StoredOnEverySegmentAndReadByANewCurve) {
    const Point3d points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    CurveRef rail(CreatePolylineObject(points, 3));
    ASSERT_EQ(rail->GetSegmentCount(), 2u);
    rail->SetName(u"Rail");
    rail->SetLocked(true);
    // Name and lock must be set before this call for the record to hold them.
    rail->StoreHistoryAttributes();
    const std::vector<std::uint32_t>* first = nullptr;
    const std::vector<std::uint32_t>* second = nullptr;
    std::uint8_t flag = 0;
    ASSERT_TRUE(GetFaceuseAttribute(rail->GetSegment(0)->GetIwCurve(), &first, &flag));
    EXPECT_EQ(flag, 1); // a free curve
    ASSERT_TRUE(GetFaceuseAttribute(rail->GetSegment(1)->GetIwCurve(), &second));
    EXPECT_EQ(*first, *second);

    // Kernel copies carry the record; a curve made of them takes the history up.
    IwTArray<IwBSplineCurve*> copies;
    rail->CopySegmentCurves(copies);
    std::vector<IwBSplineCurve*> pieces(copies.begin(), copies.end());
    CurveRef rebuilt(CreateCurveObjectFromVector(pieces, nullptr, false, true));
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->GetName(), u"Rail");
    EXPECT_TRUE(rebuilt->IsLocked());

    // A property source wins over the record.
    CurveRef source(CreateLineObject({0, 0, 0}, {1, 0, 0}));
    source->SetName(u"Source");
    IwTArray<IwBSplineCurve*> more;
    rail->CopySegmentCurves(more);
    std::vector<IwBSplineCurve*> morePieces(more.begin(), more.end());
    CurveRef sourced(CreateCurveObjectFromVector(morePieces, source.Get(), false, true));
    EXPECT_EQ(sourced->GetName(), u"Source");
}

TEST(CurveHistory, ADamagedRecordIsIgnored) {
    CurveRef line(CreateLineObject({0, 0, 0}, {2, 0, 0}));
    IwTArray<IwBSplineCurve*> copies;
    line->CopySegmentCurves(copies);
    ASSERT_EQ(copies.GetSize(), 1u);
    // The count asks for 40 bytes, ten words, but one follows. It is set before the curve is made,
    // so creation meets it.
    SetObjectListAttribute(copies[0], {40, 0x12345678}, 1);
    std::vector<IwBSplineCurve*> pieces(copies.begin(), copies.end());
    CurveRef made(CreateCurveObjectFromVector(pieces, nullptr, false, true));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->GetName().empty());
    // Here the count fits its single word, so a length check alone can't reject the contents.
    SetObjectListAttribute(made->GetSegment(0)->GetIwCurve(), {4, 0xFFFFFFFF}, 1);
    IwTArray<IwBSplineCurve*> again;
    made->CopySegmentCurves(again);
    std::vector<IwBSplineCurve*> againPieces(again.begin(), again.end());
    CurveRef still(CreateCurveObjectFromVector(againPieces, nullptr, false, true));
    ASSERT_TRUE(still);
    EXPECT_EQ(still->GetSegmentCount(), 1u);
}

} // namespace
