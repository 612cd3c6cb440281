/*
 * Writes geometry objects as records into a compressed block, reads them back and compares what
 * arrives, then does the same with records that are short, unknown, damaged or built by hand. Most
 * tests go through WriteBlock and ReadBlock; those that need a record the normal writer would not
 * produce assemble it with BeginRecord, the field writes in the reader's order, and EndRecord. A
 * block can be taken once the open records have been ended, and a reader walks it from front to
 * back, so each test reads in the order it wrote. Tests that share one reader between records also
 * check that nothing carries over from one record to the next.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/ObjectStream.h"
#include "core/ObjectStreamReader.h"
#include "core/ObjectStreamWriter.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/PointObject.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Objects = std::vector<CComClassPtr<GeomObjectBase>>;

// Two different ids, so that a curve's id landing on its segment, or the other way round, shows up
// in a comparison.
const GUID kPointId = MakeGuid("{11111111-2222-3333-4444-555555555555}");
const GUID kLineId = MakeGuid("{66666666-7777-8888-9999-aaaaaaaaaaaa}");

// The axes are the world axes in rotated order: x is (0,0,1), y is (1,0,0), and their cross
// product is z, (0,1,0). The frame is therefore still orthonormal and right-handed, yet origin and
// axes all differ from a default ParamPlane, so a vector that is dropped or swapped is noticed.
ParamPlane TiltedPlane() {
    ParamPlane plane;
    plane.origin = {10, 20, 30};
    plane.xAxis = {0, 0, 1};
    plane.yAxis = {1, 0, 0};
    plane.zAxis = {0, 1, 0};
    return plane;
}

// A point object with every property the stream carries set away from its default.
CComClassPtr<PointObject> MakeRichPoint() {
    // The coordinates are compared with exact equality after the round trip, so the doubles have
    // to come back bit for bit, the tiny 1e-9 included.
    CComClassPtr<PointObject> point(CreatePointObject({1.25, -2.5, 1e-9}));
    point->SetId(kPointId);
    point->SetLabel(u"Label \u00fc");
    // The two alphas differ from each other and from 255, so exchanging the box and text values
    // would fail the test.
    point->SetLabelAlphas(17, 34);
    point->SetName(u"Corner");
    point->SetStyleIndex(2, false);
    point->SetFlag2(GeomObjectFlag2_UpdateWithHistory, true);
    // The text of the history data repeats the point's own id, but to the stream it is an ordinary
    // string.
    point->SetHistoryData(u"PointFactory {11111111-2222-3333-4444-555555555555}");
    SelectionBlock block;
    block.selected = true;
    block.method = SelectionMethod_Window;
    block.pickPoint = {4, 5, 6};
    block.pickDirection = {0, 0, -1};
    block.stamp = 77;
    point->SetSelectionBlock(block);
    return point;
}

// Puts the objects into one block in the order given, with the plane record, if there is one,
// after them. The style index map is applied here, while writing, so the block already holds the
// replaced indices and ReadBlock needs no map. With no objects and no plane the writer has nothing
// to finish and the result is an empty vector, which a reader refuses to open.
Bytes WriteBlock(const std::vector<GeomObjectBase*>& objects, bool skipAttributes,
                 const std::vector<std::uint32_t>* map = nullptr, const ParamPlane* plane = nullptr) {
    ObjectStreamWriter w(200);
    for (GeomObjectBase* object : objects)
        w.WriteObject(object, skipAttributes, false, false, map);
    if (plane != nullptr)
        w.WritePlaneRecord(*plane);
    Bytes block;
    // Taking the vector also finishes the block, which throws if a record is still open.
    w.TakeVector(block);
    return block;
}

// Reads a whole block through a 64-byte window, so longer records are read across refills. If
// ReadObjects throws, the objects gathered so far are lost with the local vector; a test that
// wants to see them must drive the reader itself, as ObjectsBeforeAMalformedRecordStay does.
Objects ReadBlock(const Bytes& block, ParamPlane* plane = nullptr) {
    ObjectStreamReader r(64, block.data(), block.size());
    Objects objects;
    r.ReadObjects(objects, false, plane);
    return objects;
}

TEST(ObjectRecordsTest, PointObjectRoundTripsWithItsAttributes) {
    CComClassPtr<PointObject> point = MakeRichPoint();
    Objects read = ReadBlock(WriteBlock({point.Get()}, false));
    ASSERT_EQ(read.size(), 1u);
    // The kind has to be asserted before the static_cast below, because casting an object of
    // another class would be undefined behaviour.
    ASSERT_EQ(read[0]->GetKind(), GeomObject_PointObject);
    auto* copy = static_cast<PointObject*>(read[0].Get());
    EXPECT_EQ(copy->GetPoint(), point->GetPoint());
    EXPECT_EQ(copy->GetId(), kPointId);
    EXPECT_EQ(copy->GetLabel(), u"Label \u00fc");
    EXPECT_EQ(copy->GetLabelBoxAlpha(), 17);
    EXPECT_EQ(copy->GetLabelTextAlpha(), 34);
    EXPECT_EQ(copy->GetName(), u"Corner");
    EXPECT_EQ(copy->GetStyleIndex(), 2);
    // MakeRichPoint leaves hidden and locked alone, so both must come back clear even though the
    // flag, selection and style beside them are set.
    EXPECT_FALSE(copy->IsHidden());
    EXPECT_FALSE(copy->IsLocked());
    EXPECT_TRUE(copy->TestFlag2(GeomObjectFlag2_UpdateWithHistory));
    EXPECT_EQ(copy->GetHistoryData(), point->GetHistoryData());
    SelectionBlock block = copy->GetSelectionBlock();
    EXPECT_TRUE(block.selected);
    EXPECT_EQ(block.method, SelectionMethod_Window);
    EXPECT_EQ(block.pickPoint, Point3d(4, 5, 6));
    EXPECT_EQ(block.pickDirection, Point3d(0, 0, -1));
    EXPECT_EQ(block.stamp, 77u);
}

TEST(ObjectRecordsTest, HiddenAndLockedRoundTrip) {
    // Bit 0 is hidden and bit 1 is locked, so 0 to 3 covers the four combinations; 2, for example,
    // is a visible but locked point. This catches one flag being read as the other.
    for (int bits = 0; bits < 4; ++bits) {
        SCOPED_TRACE(bits);
        CComClassPtr<PointObject> point(CreatePointObject({0, 0, 0}));
        point->SetHidden((bits & 1) != 0);
        point->SetLocked((bits & 2) != 0);
        Objects read = ReadBlock(WriteBlock({point.Get()}, false));
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0]->IsHidden(), (bits & 1) != 0);
        EXPECT_EQ(read[0]->IsLocked(), (bits & 2) != 0);
    }
}

TEST(ObjectRecordsTest, SkippedAttributesLeaveDefaults) {
    CComClassPtr<PointObject> point = MakeRichPoint();
    // With skipAttributes set, the point record still carries the point, id and label data, but
    // the nested attributes record is left out. Name, style, flags and selection therefore keep
    // what a newly created object has, which for the style index is -1.
    Objects read = ReadBlock(WriteBlock({point.Get()}, true));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->GetId(), kPointId);
    EXPECT_EQ(static_cast<PointObject*>(read[0].Get())->GetLabelBoxAlpha(), 17);
    EXPECT_EQ(read[0]->GetName(), u"");
    EXPECT_EQ(read[0]->GetStyleIndex(), -1);
    EXPECT_FALSE(read[0]->IsHidden());
    EXPECT_FALSE(read[0]->IsSelected());
}

TEST(ObjectRecordsTest, StyleIndexMapReplacesOnlyIndicesInsideIt) {
    // The map has three entries, so 0 becomes 7 and 2, the last index inside it, becomes 9. Index
    // 3 is the first one outside and is written unchanged, as is 40. The -1 of an object without a
    // style must also pass through and never be used as a position in the map.
    const std::vector<std::uint32_t> map = {7, 8, 9};
    struct Case {
        std::int32_t stored;
        std::int32_t expected;
    };
    for (Case c : {Case{0, 7}, Case{2, 9}, Case{3, 3}, Case{40, 40}, Case{-1, -1}}) {
        SCOPED_TRACE(c.stored);
        CComClassPtr<PointObject> point(CreatePointObject({0, 0, 0}));
        point->SetStyleIndex(c.stored, false);
        Objects read = ReadBlock(WriteBlock({point.Get()}, false, &map));
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0]->GetStyleIndex(), c.expected);
    }
}

TEST(ObjectRecordsTest, ConstructionLineAndPlaneRoundTrip) {
    CComClassPtr<ConstructionLine> line(CreateConstructionLine(Line3d({1, 2, 3}, {4, 5, 6}), true));
    line->SetId(kLineId);
    // Attributes are not skipped in this test, yet the name is expected to come back empty: a
    // construction line's record carries the line and its id but no name.
    line->SetName(u"not carried");
    const ParamPlane plane = TiltedPlane();
    ParamPlane readPlane;
    Objects read = ReadBlock(WriteBlock({line.Get()}, false, nullptr, &plane), &readPlane);
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0]->GetKind(), GeomObject_ConstructionLine);
    auto* copy = static_cast<ConstructionLine*>(read[0].Get());
    EXPECT_EQ(copy->GetLine().start, Point3d(1, 2, 3));
    EXPECT_EQ(copy->GetLine().end, Point3d(4, 5, 6));
    EXPECT_EQ(copy->GetId(), kLineId);
    EXPECT_EQ(copy->GetName(), u"");
    // The plane travels in a record of its own behind the line. It is handed out through the
    // pointer and does not count as an object, which is why the list above has size 1.
    EXPECT_EQ(readPlane, plane);
}

TEST(ObjectRecordsTest, PlaneDefaultsToTheWorldFrame) {
    CComClassPtr<PointObject> point(CreatePointObject({0, 0, 0}));
    // Starts out tilted on purpose: reading a block that has no plane record must overwrite the
    // caller's plane with the default frame, not leave the old value in it.
    ParamPlane plane = TiltedPlane();
    EXPECT_EQ(ReadBlock(WriteBlock({point.Get()}, false), &plane).size(), 1u);
    EXPECT_EQ(plane, ParamPlane());

    const ParamPlane tilted = TiltedPlane();
    // A block with a plane record and no objects is still a valid block. It gives an empty object
    // list and the stored plane.
    EXPECT_TRUE(ReadBlock(WriteBlock({}, false, nullptr, &tilted), &plane).empty());
    EXPECT_EQ(plane, tilted);
}

TEST(ObjectRecordsTest, UnknownRecordsAreSkipped) {
    ObjectStreamWriter w(64);
    // Stands at the top level, where the reader has to use the record's length to get past an id
    // it does not know and arrive at the point behind it.
    auto unknown = w.BeginRecord(99);
    w.WriteString(u"from a later version");
    w.EndRecord(unknown);
    CComClassPtr<PointObject> point(CreatePointObject({3, 2, 1}));
    auto outer = w.BeginRecord(ObjectStreamRecord_PointObject);
    // The fields follow the order of a point record: the point, the id, the label text and the two
    // alpha bytes. Nested records come after these, so their number and kind can vary.
    w.WritePoint({3, 2, 1});
    w.WriteId(kPointId);
    w.WriteString(u"");
    w.WriteUInt8(1);
    w.WriteUInt8(2);
    // An unknown record nested inside a known one. It has to be stepped over by its length as
    // well, without spoiling the point that contains it.
    auto inner = w.BeginRecord(55);
    w.WriteUInt32(5);
    w.EndRecord(inner);
    w.EndRecord(outer);
    Bytes block;
    w.TakeVector(block);
    Objects read = ReadBlock(block);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->GetId(), kPointId);
}

// A block with one point record whose attributes record claims the given number of sub-objects and
// carries a hidden byte and a selection block for each.
Bytes PointWithForeignSubObjects(std::uint32_t subCount) {
    // The fields are written by hand because a real point has no sub-objects, and the normal
    // writer would not give it a count such as 2.
    ObjectStreamWriter w(64);
    auto outer = w.BeginRecord(ObjectStreamRecord_PointObject);
    w.WritePoint({0, 0, 0});
    w.WriteId(kPointId);
    w.WriteString(u"");
    w.WriteUInt8(255);
    w.WriteUInt8(255);
    auto attrs = w.BeginRecord(ObjectStreamRecord_Attributes);
    w.WriteUInt32(0);
    w.WriteUInt32(subCount);
    w.WriteUInt8(1); // hidden
    w.WriteUInt8(1); // per-sub-object hidden bytes follow
    for (std::uint32_t i = 0; i < subCount; ++i)
        w.WriteUInt8(1);
    // The object's own selection block, in stream order: the selected byte, the method, the pick
    // point, the pick direction and the stamp 5 that the test looks for.
    w.WriteUInt8(1);
    w.WriteUInt32(SelectionMethod_Click);
    w.WritePoint({1, 1, 1});
    w.WritePoint({0, 1, 0});
    w.WriteUInt32(5);
    w.WriteUInt8(1); // per-sub-object selection blocks follow
    for (std::uint32_t i = 0; i < subCount; ++i) {
        // Each of these blocks takes 1 + 4 + 24 + 24 + 4 = 57 bytes, so for two sub-objects the
        // reader has 114 bytes to step over before the rest of the record.
        w.WriteUInt8(1);
        w.WriteUInt32(0);
        w.WritePoint({});
        w.WritePoint({});
        w.WriteUInt32(0);
    }
    w.WriteUInt8(0);
    w.WriteString(u"H");
    w.EndRecord(attrs);
    w.EndRecord(outer);
    Bytes block;
    w.TakeVector(block);
    return block;
}

TEST(ObjectRecordsTest, AttributesWithMismatchedSubObjectCountStillSetTheObject) {
    // A point has no sub-objects, so the two declared entries have nowhere to go. The reader must
    // still consume them, since the history text behind them would otherwise be read from the
    // wrong position; getting "H" back proves that it was.
    Objects read = ReadBlock(PointWithForeignSubObjects(2));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0]->IsHidden());
    EXPECT_TRUE(read[0]->IsSelected());
    EXPECT_EQ(read[0]->GetSelectionBlock().stamp, 5u);
    EXPECT_EQ(read[0]->GetHistoryData(), u"H");
}

TEST(ObjectRecordsTest, HistoryRecordEndingAfterTheNamesLeavesTheRest) {
    CComClassPtr<PointObject> point(CreatePointObject({0, 0, 0}));
    // Style and lock are set before reading, because the record built below stops before either
    // and must leave them as they are.
    point->SetStyleIndex(4, false);
    point->SetLocked(true);
    ObjectStreamWriter w(64);
    auto slot = w.BeginRecord(ObjectStreamRecord_History);
    w.WriteUInt16(0);
    w.WriteUInt32(0);
    w.WriteString(u"renamed");
    w.EndRecord(slot);
    Bytes block;
    w.TakeVector(block);

    ObjectStreamReader r(16, block.data(), block.size());
    // ReadHistoryRecord does not read the header itself. The caller reads it first and passes the
    // extent, which tells the method where the record ends and so which of the later fields are
    // there.
    auto extent = r.ReadRecordHeader();
    r.ReadHistoryRecord(extent, point.Get(), false);
    EXPECT_EQ(point->GetName(), u"renamed");
    EXPECT_EQ(point->GetStyleIndex(), 4);
    EXPECT_TRUE(point->IsLocked());
    // Confirms that the short record was consumed exactly, with no attempt to read the missing
    // fields from beyond it.
    EXPECT_TRUE(r.AtEnd());
}

TEST(ObjectRecordsTest, HistoryWithoutSubObjectsKeepsATopLevelObjectsHiddenFlag) {
    CComClassPtr<PointObject> source(CreatePointObject({0, 0, 0}));
    source->SetHidden(true);
    source->SetLocked(true);
    source->SetName(u"n");
    ObjectStreamWriter w(64);
    // The second argument leaves sub-objects out. In that mode the hidden state of a top-level
    // object is not transferred, although its lock and name are;
    // ShortHistoryRecordAfterAFullOneTakesNothingFromIt passes true and does get the hidden flag.
    w.WriteHistoryRecord(source.Get(), false, nullptr);
    Bytes block;
    w.TakeVector(block);

    CComClassPtr<PointObject> target(CreatePointObject({0, 0, 0}));
    ObjectStreamReader r(16, block.data(), block.size());
    auto extent = r.ReadRecordHeader();
    r.ReadHistoryRecord(extent, target.Get(), false);
    // The source was hidden, so a clear flag here means that the target kept its own state.
    EXPECT_FALSE(target->IsHidden());
    EXPECT_TRUE(target->IsLocked());
    EXPECT_EQ(target->GetName(), u"n");
}

TEST(ObjectRecordsTest, ObjectsBeforeAMalformedRecordStay) {
    CComClassPtr<PointObject> first = MakeRichPoint();
    ObjectStreamWriter w(64);
    w.WriteObject(first.Get(), false, false, false, nullptr);
    // A point record too short for its point.
    auto slot = w.BeginRecord(ObjectStreamRecord_PointObject);
    // One double is 8 bytes while a point needs 24, so reading the point would run past the end of
    // the record.
    w.WriteDouble(1);
    w.EndRecord(slot);
    Bytes block;
    w.TakeVector(block);

    ObjectStreamReader r(64, block.data(), block.size());
    // Kept outside the reader and filled as it goes along, so the first point is still in the list
    // after the second record has thrown.
    Objects objects;
    EXPECT_THROW(r.ReadObjects(objects, false, nullptr), serialize_error);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->GetId(), kPointId);
}

TEST(ObjectRecordsTest, TruncatedOrCorruptedObjectBlocksOnlyThrowSerializeError) {
    CComClassPtr<PointObject> point = MakeRichPoint();
    CComClassPtr<ConstructionLine> line(CreateConstructionLine(Line3d({1, 2, 3}, {4, 5, 6}), false));
    const ParamPlane plane = TiltedPlane();
    // Holds three records: point, line and plane. The cuts and flips below therefore hit different
    // record kinds as well as the headers between them.
    const Bytes good = WriteBlock({point.Get(), line.Get()}, false, nullptr, &plane);

    // The uncompressed content, cut at every byte and put in a sound block.
    Bytes content;
    {
        // Reading the block as plain bytes undoes the compression and gives the raw record
        // sequence, which can then be damaged and packed again.
        ObjectStreamReader r(64, good.data(), good.size());
        content.resize(r.GetUncompressedSize());
        r.Read(content.data(), content.size());
    }
    // Starts at 1 because a writer that was given no bytes produces no block at all.
    for (std::size_t n = 1; n < content.size(); ++n) {
        ObjectStreamWriter w(64);
        // Writing the cut bytes through a new writer gives them a correct header and compressed
        // stream. The damage then reaches the record code instead of being turned away earlier as
        // a broken block.
        w.Write(content.data(), n);
        Bytes block;
        w.TakeVector(block);
        // No result is asserted, because a cut that falls exactly between two records leaves a
        // shorter but valid block. An exception of any other type would escape the handler and
        // fail the test.
        try {
            ReadBlock(block);
        } catch (const serialize_error&) {
        }
    }
    // Every content byte flipped: whatever it becomes, reading ends normally or in serialize_error.
    for (std::size_t at = 0; at < content.size(); ++at) {
        Bytes changed = content;
        // Turns over all eight bits of one byte, so a small value becomes a large one: a length
        // byte of 0x04 turns into 0xFB. Ids, counts, lengths and plain values are all hit in turn.
        changed[at] ^= 0xFF;
        ObjectStreamWriter w(64);
        w.Write(changed.data(), changed.size());
        Bytes block;
        w.TakeVector(block);
        try {
            ReadBlock(block);
        } catch (const serialize_error&) {
        }
    }
    EXPECT_EQ(ReadBlock(good).size(), 2u);
}

TEST(ObjectRecordsTest, CurveRoundTripsWithSegmentIds) {
    // Three points give a polyline of two segments. The ids and names are then set unevenly: the
    // first segment has an id but no name, the second a name but no id.
    const Point3d points[] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}};
    CComClassPtr<Curve> curve(CreatePolylineObject(points, 3));
    ASSERT_TRUE(curve);
    ASSERT_EQ(curve->GetSegmentCount(), 2u);
    curve->SetId(kLineId);
    curve->GetSegment(0)->SetId(kPointId);
    curve->SetName(u"Polyline");
    curve->GetSegment(1)->SetName(u"second");
    Objects read = ReadBlock(WriteBlock({curve.Get()}, false));
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0]->GetKind(), GeomObject_Curve);
    auto* copy = static_cast<Curve*>(read[0].Get());
    ASSERT_EQ(copy->GetSegmentCount(), 2u);
    EXPECT_EQ(copy->GetId(), kLineId);
    EXPECT_EQ(copy->GetSegment(0)->GetId(), kPointId);
    // The second segment was never given an id, and it must come back with the null id instead of
    // inheriting that of the curve or of its neighbour.
    EXPECT_EQ(copy->GetSegment(1)->GetId(), GUID_NULL);
    EXPECT_EQ(copy->GetName(), u"Polyline");
    EXPECT_EQ(copy->GetSegment(1)->GetName(), u"second");
    for (std::size_t i = 0; i < 2; ++i) {
        IwBSplineCurve* a = curve->GetSegment(i)->GetIwCurve();
        IwBSplineCurve* b = copy->GetSegment(i)->GetIwCurve();
        // The intervals have to match exactly, and the same parameter is then evaluated on both
        // curves. At the midpoint the two positions may differ by less than 1e-14.
        IwExtent1d interval = a->GetNaturalInterval();
        EXPECT_EQ(b->GetNaturalInterval(), interval);
        IwPoint3d p, q;
        a->EvaluatePoint(interval.Evaluate(0.5), p);
        b->EvaluatePoint(interval.Evaluate(0.5), q);
        EXPECT_LT((p - q).Length(), 1e-14);
    }
}

// The braces zero the whole GUID and only Data1 is then set, so different numbers give different
// ids. The number 0 would give the null id, which is why the caller adds 1.
GUID NumberedId(std::uint32_t n) {
    GUID id{};
    id.Data1 = n;
    return id;
}

// One reader takes curve after curve: each comes back with its own segments, ids, names and flags, none
// with what the record before it held.
TEST(ObjectRecordsTest, CurvesReadOneAfterAnotherKeepTheirOwnSegmentsAndFlags) {
    struct Shape {
        int nSegments;
        bool bSubFlags; // a hidden, locked and styled segment
    };
    // The segment counts go down and up again (5, 1, 3, 2, 7), and curves with flagged segments
    // are followed by curves without. Anything the reader keeps from a longer or flagged curve
    // would therefore appear in the next one.
    const Shape shapes[] = {{5, true}, {1, false}, {3, true}, {2, false}, {7, false}};
    std::vector<CComClassPtr<Curve>> curves;
    std::vector<GeomObjectBase*> sources;
    for (std::size_t c = 0; c < std::size(shapes); ++c) {
        std::vector<Point3d> points;
        // Runs to and including nSegments, since n segments need n + 1 points. The z coordinate
        // alternates between 0 and 1, so neighbouring segments do not lie on one line, and y is
        // the number of the curve, which keeps the curves apart.
        for (int k = 0; k <= shapes[c].nSegments; ++k)
            points.push_back({double(k), double(c), double(k % 2)});
        CComClassPtr<Curve> curve(CreatePolylineObject(points.data(), points.size()));
        ASSERT_TRUE(curve);
        ASSERT_EQ(curve->GetSegmentCount(), std::size_t(shapes[c].nSegments));
        // The odd curves have no name, so each of them follows a named one and would reveal a name
        // left over from it.
        curve->SetName(c % 2 ? u"" : u"curve");
        for (std::size_t i = 0; i < curve->GetSegmentCount(); ++i) {
            // With at most 7 segments per curve, steps of 16 keep the numbers apart: curve 0
            // starts at 1, curve 1 at 17, and the last segment of curve 4 gets 4 * 16 + 6 + 1 =
            // 71.
            curve->GetSegment(i)->SetId(NumberedId(std::uint32_t(c * 16 + i + 1)));
            curve->GetSegment(i)->SetName(i == 0 ? u"first" : u"");
        }
        if (shapes[c].bSubFlags) {
            CurveSegment* last = curve->GetSegment(curve->GetSegmentCount() - 1);
            last->SetHidden(true);
            last->SetLocked(true);
            last->SetStyleIndex(3, false);
        }
        // These are plain pointers. The smart pointers in curves keep the objects alive once the
        // local one goes out of scope, so curves has to last until the block is written and the
        // comparisons are done.
        sources.push_back(curve.Get());
        curves.push_back(curve);
    }
    const Bytes good = WriteBlock(sources, false);
    Bytes content;
    {
        ObjectStreamReader r(64, good.data(), good.size());
        content.resize(r.GetUncompressedSize());
        r.Read(content.data(), content.size());
    }
    // The same reader first stops inside a curve's segments, then reads the whole block.
    ObjectStreamWriter cut(64);
    cut.Write(content.data(), content.size() / 2);
    Bytes truncated;
    cut.TakeVector(truncated);
    ObjectStreamReader r(64, truncated.data(), truncated.size());
    Objects read;
    EXPECT_THROW(r.ReadObjects(read, false, nullptr, nullptr), serialize_error);
    // The failed read may already have added complete curves to the list. They have to go, or the
    // indices below would no longer match those in curves.
    read.clear();
    // Opening another block must discard everything the broken read left behind, both the position
    // in the data and the partly read segments.
    r.Open(good.data(), good.size());
    r.ReadObjects(read, false, nullptr, nullptr);
    ASSERT_EQ(read.size(), curves.size());
    for (std::size_t c = 0; c < curves.size(); ++c) {
        SCOPED_TRACE(c);
        ASSERT_EQ(read[c]->GetKind(), GeomObject_Curve);
        auto* copy = static_cast<Curve*>(read[c].Get());
        ASSERT_EQ(copy->GetSegmentCount(), curves[c]->GetSegmentCount());
        EXPECT_EQ(copy->GetName(), curves[c]->GetName());
        for (std::size_t i = 0; i < copy->GetSegmentCount(); ++i) {
            const CurveSegment* a = curves[c]->GetSegment(i);
            const CurveSegment* b = copy->GetSegment(i);
            EXPECT_EQ(b->GetId(), a->GetId()) << i;
            EXPECT_EQ(b->GetName(), a->GetName()) << i;
            EXPECT_EQ(b->IsHidden(), a->IsHidden()) << i;
            EXPECT_EQ(b->IsLocked(), a->IsLocked()) << i;
            EXPECT_EQ(b->GetStyleIndex(), a->GetStyleIndex()) << i;
            // Knots and end points are compared exactly, without a tolerance, because the stream
            // stores the doubles themselves.
            EXPECT_EQ(b->GetIwCurve()->GetKnots(), a->GetIwCurve()->GetKnots()) << i;
            EXPECT_EQ(b->GetStartPoint(), a->GetStartPoint()) << i;
            EXPECT_EQ(b->GetEndPoint(), a->GetEndPoint()) << i;
        }
    }
}

// A history record that ends after its names, read by the reader that has just read a full one, leaves
// the target's own style and flags.
TEST(ObjectRecordsTest, ShortHistoryRecordAfterAFullOneTakesNothingFromIt) {
    CComClassPtr<PointObject> source(CreatePointObject({0, 0, 0}));
    source->SetName(u"full");
    source->SetStyleIndex(7, false);
    source->SetLocked(true);
    source->SetHidden(true);
    ObjectStreamWriter w(64);
    // Written with sub-objects included, so this record carries name, style, lock and hidden
    // state. All of them differ from what the second target is expected to have.
    w.WriteHistoryRecord(source.Get(), true, nullptr);
    auto slot = w.BeginRecord(ObjectStreamRecord_History);
    w.WriteUInt16(0);
    w.WriteUInt32(0);
    w.WriteString(u"short");
    w.EndRecord(slot);
    Bytes block;
    w.TakeVector(block);

    ObjectStreamReader r(16, block.data(), block.size());
    CComClassPtr<PointObject> first(CreatePointObject({0, 0, 0}));
    // The header is read while the arguments are evaluated, before ReadHistoryRecord begins, so
    // the stream stands at the start of the payload when the method takes over.
    r.ReadHistoryRecord(r.ReadRecordHeader(), first.Get(), true);
    EXPECT_EQ(first->GetName(), u"full");
    EXPECT_EQ(first->GetStyleIndex(), 7);
    EXPECT_TRUE(first->IsLocked());
    EXPECT_TRUE(first->IsHidden());
    CComClassPtr<PointObject> second(CreatePointObject({0, 0, 0}));
    // Style 2 differs both from the 7 in the record before and from the default -1, so the check
    // below can tell which of the three the reader left in place.
    second->SetStyleIndex(2, false);
    r.ReadHistoryRecord(r.ReadRecordHeader(), second.Get(), true);
    EXPECT_EQ(second->GetName(), u"short");
    EXPECT_EQ(second->GetStyleIndex(), 2);
    EXPECT_FALSE(second->IsLocked());
    EXPECT_FALSE(second->IsHidden());
    EXPECT_TRUE(r.AtEnd());
}

// Names and style indices of a curve and its segments come back as written, record after record through
// one reader (none taken from the record before), into new objects and into objects that had names and
// styles of their own (an empty name clears one), whether the records lie in the reader's window or
// straddle refills: no names at all, one here or there, a name of 256 units (its count's low byte 0) and
// every one named.
TEST(ObjectRecordsTest, HistoryNamesAndStylesReadBackOverNamedAndUnnamedTargets) {
    const platform::WString longName(256, u'n');
    struct Case {
        const char* name;
        std::vector<platform::WString> names; // the curve's, then its three segments'
        std::vector<std::int32_t> styles;
    };
    // The order matters: cases with names are followed by cases without, so a name or style the
    // reader kept from one record would turn up in the next. Each row has four entries, the curve
    // first and then its three segments.
    const Case cases[] = {
        {"every one", {u"curve", u"a", u"b", u"c"}, {0, 1, 2, 3}},
        {"none", {u"", u"", u"", u""}, {-1, -1, -1, -1}},
        {"the curve only", {u"curve", u"", u"", u""}, {-1, -1, -1, -1}},
        {"a long name", {u"", longName, u"", u""}, {2, 2, 2, 2}},
        {"none again", {u"", u"", u"", u""}, {5, -1, -1, -1}},
        {"the last segment only", {u"", u"", u"", u"last"}, {-1, -1, -1, 4}},
    };
    const Point3d points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}};
    // Returns the curve followed by its segments, the same order as the names and styles in a
    // case, so a single index serves for both.
    auto objectsOf = [](Curve& curve) {
        std::vector<GeomObjectBase*> objects = {&curve};
        for (std::size_t i = 0; i < curve.GetSegmentCount(); ++i)
            objects.push_back(curve.GetSegment(i));
        return objects;
    };
    // All six records go into one block, and each reader below reads them in sequence.
    ObjectStreamWriter w(64);
    for (const Case& c : cases) {
        CComClassPtr<Curve> source(CreatePolylineObject(points, 4));
        ASSERT_EQ(source->GetSegmentCount(), 3u);
        const std::vector<GeomObjectBase*> written = objectsOf(*source);
        for (std::size_t i = 0; i < written.size(); ++i) {
            written[i]->SetName(c.names[i]);
            written[i]->SetStyleIndex(c.styles[i], false);
        }
        w.WriteHistoryRecord(source.Get(), true, nullptr);
    }
    Bytes block;
    w.TakeVector(block);
    // In a window of 16 bytes the long name alone, 256 units or 512 bytes, needs dozens of
    // refills. The window of 200000 takes in the whole block at once, so both ways of reading are
    // used.
    for (const std::size_t window : {16, 200000}) {
        for (const bool named : {false, true}) {
            SCOPED_TRACE(testing::Message() << "window " << window << (named ? ", named targets" : ""));
            ObjectStreamReader r(window, block.data(), block.size());
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                CComClassPtr<Curve> target(CreatePolylineObject(points, 4));
                const std::vector<GeomObjectBase*> read = objectsOf(*target);
                // Gives the targets values that each record must replace: an empty stored name has
                // to clear "old", and a stored style of -1 has to replace 9, not be taken as
                // absent.
                if (named)
                    for (GeomObjectBase* object : read) {
                        object->SetName(u"old");
                        object->SetStyleIndex(9, false);
                    }
                r.ReadHistoryRecord(r.ReadRecordHeader(), target.Get(), true);
                for (std::size_t i = 0; i < read.size(); ++i) {
                    EXPECT_EQ(read[i]->GetName(), c.names[i]) << i;
                    EXPECT_EQ(read[i]->GetStyleIndex(), c.styles[i]) << i;
                }
            }
            EXPECT_TRUE(r.AtEnd());
        }
    }
}

TEST(ObjectRecordsTest, CurveRecordWithoutSegmentsIsRefused) {
    ObjectStreamWriter w(64);
    auto slot = w.BeginRecord(ObjectStreamRecord_Curve);
    w.WriteId(kLineId);
    // The segment count. A curve with zero segments is not a usable object, so the record is
    // refused even though its length is correct.
    w.WriteUInt32(0);
    w.EndRecord(slot);
    Bytes block;
    w.TakeVector(block);
    Objects objects;
    EXPECT_THROW(ReadBlock(block), serialize_error);
}

TEST(ObjectRecordsTest, TruncatedCurveBlocksOnlyThrowSerializeError) {
    const Point3d points[] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}};
    CComClassPtr<Curve> curve(CreatePolylineObject(points, 3));
    const Bytes good = WriteBlock({curve.Get()}, false);
    Bytes content;
    {
        ObjectStreamReader r(64, good.data(), good.size());
        content.resize(r.GetUncompressedSize());
        r.Read(content.data(), content.size());
    }
    // The block holds a single record, so no cut can fall on a boundary between two records.
    // Unlike in the test with several objects, each length must therefore throw.
    for (std::size_t n = 1; n < content.size(); ++n) {
        ObjectStreamWriter w(64);
        w.Write(content.data(), n);
        Bytes block;
        w.TakeVector(block);
        EXPECT_THROW(ReadBlock(block), serialize_error) << n;
    }
}

TEST(SharedHistoryTest, HistoryBlockRoundTripsThroughTheSharedInstances) {
    CComClassPtr<PointObject> source(CreatePointObject({0, 0, 0}));
    source->SetName(u"Stored name");
    source->SetStyleIndex(1, false);
    source->SetLocked(true);
    // Has two entries, so the source's style 1 is stored as 6, the value expected after reading.
    const std::vector<std::uint32_t> map = {5, 6};
    Bytes bytes;
    ASSERT_TRUE(SerializeHistory(source.Get(), bytes, false, &map));
    ASSERT_FALSE(bytes.empty());

    CComClassPtr<PointObject> target(CreatePointObject({0, 0, 0}));
    ASSERT_TRUE(DeserializeHistory(target.Get(), bytes, false));
    EXPECT_EQ(target->GetName(), u"Stored name");
    EXPECT_EQ(target->GetStyleIndex(), 6);
    EXPECT_TRUE(target->IsLocked());

    // The stored form reads back the same, and is no compressed copy of the block.
    Bytes stored;
    ASSERT_TRUE(SerializeHistoryStored(source.Get(), stored));
    CComClassPtr<PointObject> again(CreatePointObject({0, 0, 0}));
    ASSERT_TRUE(DeserializeHistory(again.Get(), stored, false));
    EXPECT_EQ(again->GetName(), u"Stored name");
    EXPECT_TRUE(again->IsLocked());
    Bytes plain;
    ASSERT_TRUE(SerializeHistory(source.Get(), plain, false, nullptr));
    EXPECT_NE(stored, plain);

    // Null objects and empty input are answered with false by these functions, while the reader
    // and writer classes underneath report trouble by throwing.
    Bytes none;
    EXPECT_FALSE(SerializeHistory(nullptr, none, false, nullptr));
    EXPECT_FALSE(SerializeHistoryStored(nullptr, none));
    EXPECT_FALSE(DeserializeHistory(nullptr, bytes, false));
    EXPECT_FALSE(DeserializeHistory(target.Get(), none, false));
}

TEST(SharedHistoryTest, OtherOrBrokenBlocksAnswerFalseAndChangeNothing) {
    CComClassPtr<PointObject> source(CreatePointObject({0, 0, 0}));
    source->SetName(u"A name long enough to be cut");
    Bytes good;
    ASSERT_TRUE(SerializeHistory(source.Get(), good, false, nullptr));

    ObjectStreamWriter w(64);
    // A perfectly sound block whose record is of another kind, so it must be turned down because
    // of the record's id and not because of damage.
    w.WritePlaneRecord(ParamPlane());
    Bytes plane;
    w.TakeVector(plane);

    // Three bytes are fewer than a block header takes. The prefixes of the good block added below
    // cover the cuts inside the header and inside the compressed data.
    std::vector<Bytes> bad = {plane, Bytes{1, 2, 3}};
    for (std::size_t n = 1; n < good.size(); ++n)
        bad.emplace_back(good.begin(), good.begin() + n);
    for (const Bytes& bytes : bad) {
        SCOPED_TRACE(bytes.size());
        CComClassPtr<PointObject> target(CreatePointObject({0, 0, 0}));
        EXPECT_FALSE(DeserializeHistory(target.Get(), bytes, false));
        // The name must still be empty after each failure, including the cuts near the end, where
        // much of the data is still there.
        EXPECT_EQ(target->GetName(), u"");
    }
}

TEST(ObjectRecordsTest, StyleRecordRoundTripsAndRefusesShortData) {
    ObjectStreamWriter w(16);
    w.WriteStyleRecord(u"Red steel", 0xFF0000);
    // Built by hand with the name but without the four colour bytes that WriteStyleRecord puts
    // behind it.
    auto slot = w.BeginRecord(ObjectStreamRecord_Style);
    w.WriteString(u"no colour");
    w.EndRecord(slot);
    Bytes block;
    w.TakeVector(block);

    ObjectStreamReader r(8, block.data(), block.size());
    platform::WString name;
    std::uint32_t color = 0;
    r.ReadStyleRecord(r.ReadRecordHeader(), name, color);
    EXPECT_EQ(name, u"Red steel");
    EXPECT_EQ(color, 0xFF0000u);
    // The name can be read, but the colour would lie beyond the end of the record, so the call
    // throws instead of returning a style without a valid colour.
    EXPECT_THROW(r.ReadStyleRecord(r.ReadRecordHeader(), name, color), serialize_error);
}

} // namespace
