/*
 * Checks the two adapters through which the geometry kernel writes to and reads from an object
 * stream. One test passes single values and arrays through both directions and counts their bytes;
 * the other has the kernel store a whole curve inside a record and load it again. Values have no
 * tags, so the reads must follow the order and types of the writes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/KernelContext.h"
#include "core/ObjectStreamIO.h"
#include "kernel/IwContext.h"
#include "kernel/geom/IwLine.h"
#include "kernel/io/IwBrepData.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ObjectStreamIOTest, KernelValuesRoundTripInTheirSizes) {
    ObjectStreamWriter w(5);
    ObjectStreamWriterIO out(w);
    const std::int32_t longs[] = {1, -2, 0x7FFFFFFF};
    const double doubles[] = {0.5, -1e300};
    const float floats[] = {1.5f};
    EXPECT_EQ(out.WriteLongs(longs, 3), IW_SUCCESS);
    EXPECT_EQ(out.WriteDoubles(doubles, 2), IW_SUCCESS);
    EXPECT_EQ(out.WriteFloats(floats, 1), IW_SUCCESS);
    EXPECT_EQ(out.WriteCharacters("abc", 3), IW_SUCCESS);
    EXPECT_EQ(out.WriteLong(-7), IW_SUCCESS);
    EXPECT_EQ(out.WriteBoolean(true), IW_SUCCESS);
    EXPECT_EQ(out.WriteDouble(2.25), IW_SUCCESS);
    EXPECT_EQ(out.WriteShort(-3), IW_SUCCESS);
    // A negative count is refused with a status and must not write anything, or the byte total
    // below would be wrong.
    EXPECT_NE(out.WriteLongs(longs, -1), IW_SUCCESS);
    // The sum is 53 bytes: three longs, two doubles, a float, three characters, a long, a boolean,
    // a double and a short. The boolean takes 4 bytes in the stream, not 1.
    EXPECT_EQ(w.GetUncompressedSize(), 12u + 16 + 4 + 3 + 4 + 4 + 8 + 2);
    Bytes block;
    w.TakeVector(block);

    // With a window of 3 bytes, the longs, floats and doubles each have to be put together across
    // refills.
    ObjectStreamReader r(3, block.data(), block.size());
    ObjectStreamReaderIO in(r);
    std::int32_t readLongs[3];
    double readDoubles[2];
    float readFloat;
    char chars[3];
    std::int32_t l;
    bool b = false;
    double d;
    std::int16_t s;
    EXPECT_EQ(in.ReadLongs(readLongs, 3), IW_SUCCESS);
    EXPECT_EQ(in.ReadDoubles(readDoubles, 2), IW_SUCCESS);
    EXPECT_EQ(in.ReadFloats(&readFloat, 1), IW_SUCCESS);
    EXPECT_EQ(in.ReadCharacters(chars, 3), IW_SUCCESS);
    EXPECT_EQ(in.ReadLong(l), IW_SUCCESS);
    EXPECT_EQ(in.ReadBoolean(b), IW_SUCCESS);
    EXPECT_EQ(in.ReadDouble(d), IW_SUCCESS);
    EXPECT_EQ(in.ReadShort(s), IW_SUCCESS);
    EXPECT_EQ(readLongs[2], 0x7FFFFFFF);
    EXPECT_EQ(readDoubles[1], -1e300);
    EXPECT_EQ(readFloat, 1.5f);
    EXPECT_EQ(std::string(chars, 3), "abc");
    EXPECT_EQ(l, -7);
    EXPECT_TRUE(b);
    EXPECT_EQ(d, 2.25);
    EXPECT_EQ(s, -3);
    // Short data throws rather than answering a status the kernel might ignore.
    EXPECT_THROW(in.ReadShort(s), serialize_error);
}

TEST(ObjectStreamIOTest, KernelCurveRoundTripsInsideARecord) {
    IwContext& ctx = GetKernelContext();
    IwLine* line = nullptr;
    IwLine::CreateLineSegment(ctx, 3, {1, 2, 3}, {4, -5, 6}, line);
    ASSERT_TRUE(line);
    // Takes ownership of the new line, which the test has to delete itself.
    std::unique_ptr<IwCurve> curve(line);

    ObjectStreamWriter w(16);
    auto slot = w.BeginRecord(ObjectStreamRecord_Curve);
    ObjectStreamWriterIO out(w);
    IwTArray<IwAttribute*> attrs;
    IwMapPtrToPtr map(100);
    ASSERT_EQ(IwBrepData::WriteCurveToDB(ctx, curve.get(), 40, attrs, map, out), IW_SUCCESS);
    w.EndRecord(slot);
    Bytes block;
    w.TakeVector(block);

    ObjectStreamReader r(7, block.data(), block.size());
    auto extent = r.ReadRecordHeader();
    ObjectStreamReaderIO in(r);
    IwCurve* read = nullptr;
    ASSERT_EQ(IwBrepData::ReadCurveFromDB(ctx, 3, 40, attrs, read, in), IW_SUCCESS);
    std::unique_ptr<IwCurve> owned(read);
    ASSERT_TRUE(read);
    // The kernel must have read exactly as many bytes as it wrote, since whatever follows in a
    // record is found by position.
    EXPECT_TRUE(r.AtRecordEnd(extent));
    IwExtent1d interval = curve->GetNaturalInterval();
    EXPECT_EQ(read->GetNaturalInterval(), interval);
    // Compares both ends of the interval and one point inside it.
    for (double t : {0.0, 0.3, 1.0}) {
        IwPoint3d p, q;
        curve->EvaluatePoint(interval.Evaluate(t), p);
        read->EvaluatePoint(interval.Evaluate(t), q);
        EXPECT_LT((p - q).Length(), 1e-14);
    }
}

} // namespace
