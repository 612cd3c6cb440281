/*
 * Tests the object stream at the level of bytes, records and blocks, without any geometry objects.
 * WriteSample and ReadSample hold one fixed sequence of values that many tests write and read with
 * different chunk and window sizes. BlockOf and ContentOf convert between a block and its
 * uncompressed content, so a test can damage either the packed block or the records inside it.
 * WalkRecords then reads damaged content by following the record structure, and is expected to end
 * normally or in serialize_error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/ObjectStreamReader.h"
#include "core/ObjectStreamWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Extent = ObjectStreamReader::RecordExtent;

// All sixteen bytes are different, so any change in their order would show.
const GUID kId = MakeGuid("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}");
// Ten characters but 11 UTF-16 units, because the last one lies outside the basic plane and takes
// a surrogate pair. The stream counts units, not characters.
const platform::WString kText = u"Fl\u00e4che \u2211 \U0001F600";

// Reads four bytes with the lowest first, so 78 56 34 12 gives 0x12345678. The top byte is cast to
// unsigned before the shift, since as a plain int a value of 0x80 or more would be shifted into
// the sign bit. The caller must make sure that at + 3 is inside the block.
std::uint32_t LoadUInt32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

void StoreUInt32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

ParamPlane SomePlane() {
    ParamPlane plane;
    plane.origin = {1.5, -2.25, 1e300};
    plane.xAxis = {0, 1, 0};
    plane.yAxis = {-1, 0, 0};
    plane.zAxis = {0, 0, 1};
    return plane;
}

// A record 1 holding every primitive, with one nested record 20, then record 30.
void WriteSample(ObjectStreamWriter& w) {
    auto outer = w.BeginRecord(1);
    w.WriteUInt8(0xAB);
    w.WriteUInt16(0xBEEF);
    w.WriteUInt32(0xDEADBEEF);
    w.WriteInt32(-1);
    w.WriteDouble(-0.1);
    w.WriteId(kId);
    w.WriteString(kText);
    w.WriteString(u"");
    w.WritePoint({1, 2, 3});
    w.WriteLine(Line3d({4, 5, 6}, {7, 8, 9}));
    // The nested record is the last thing in the outer one, so both end at the same byte.
    auto inner = w.BeginRecord(20);
    w.WriteUInt32(42);
    w.EndRecord(inner);
    w.EndRecord(outer);
    w.WritePlaneRecord(SomePlane());
}

// Reads what WriteSample wrote, checking every value.
void ReadSample(ObjectStreamReader& r) {
    Extent outer = r.ReadRecordHeader();
    EXPECT_EQ(outer.id, 1);
    EXPECT_EQ(r.ReadUInt8(), 0xAB);
    EXPECT_EQ(r.ReadUInt16(), 0xBEEF);
    EXPECT_EQ(r.ReadUInt32(), 0xDEADBEEFu);
    EXPECT_EQ(r.ReadInt32(), -1);
    EXPECT_EQ(r.ReadDouble(), -0.1);
    EXPECT_EQ(r.ReadId(), kId);
    EXPECT_EQ(r.ReadString(), kText);
    EXPECT_EQ(r.ReadString(), u"");
    EXPECT_EQ(r.ReadPoint(), Point3d(1, 2, 3));
    Line3d line = r.ReadLine();
    EXPECT_EQ(line.start, Point3d(4, 5, 6));
    EXPECT_EQ(line.end, Point3d(7, 8, 9));
    // At this point 10 bytes of the outer record remain, the 6-byte header of the nested record
    // and its 4-byte value.
    EXPECT_FALSE(r.AtRecordEnd(outer));
    // Passing the outer extent lets the reader refuse a nested record that claims to reach beyond
    // its parent.
    Extent inner = r.ReadRecordHeader(&outer);
    EXPECT_EQ(inner.id, 20);
    EXPECT_EQ(inner.length, 4u);
    EXPECT_EQ(r.ReadUInt32(), 42u);
    EXPECT_TRUE(r.AtRecordEnd(inner));
    EXPECT_TRUE(r.AtRecordEnd(outer));
    Extent plane = r.ReadRecordHeader();
    EXPECT_EQ(plane.id, ObjectStreamRecord_ConstructionPlane);
    // Four vectors, the origin and three axes, of three 8-byte doubles each.
    EXPECT_EQ(plane.length, 96u);
    ParamPlane read;
    r.ReadPlaneRecord(plane, read);
    EXPECT_EQ(read, SomePlane());
    EXPECT_TRUE(r.AtEnd());
}

// Finishes the writer and takes its block. The writer needs a Reset before it can write another,
// though its uncompressed size can still be asked for.
Bytes Take(ObjectStreamWriter& w) {
    Bytes block;
    w.TakeVector(block);
    return block;
}

// A block whose uncompressed content is exactly the given bytes.
Bytes BlockOf(const Bytes& content) {
    ObjectStreamWriter w(64);
    w.Write(content.data(), content.size());
    return Take(w);
}

// The uncompressed content of a block, read one byte at a time.
Bytes ContentOf(const Bytes& block) {
    // The window of one byte makes this helper a test of refilling too.
    ObjectStreamReader r(1, block.data(), block.size());
    Bytes content(r.GetUncompressedSize());
    r.Read(content.data(), content.size());
    return content;
}

// The chunk is the size of the writer's buffer pieces, and the window is the number of bytes the
// reader holds at a time. Neither may affect the content that comes back.
struct Sizes {
    std::size_t chunk;
    std::size_t window;
};

class ObjectStreamRoundTrip : public ::testing::TestWithParam<Sizes> {};

TEST_P(ObjectStreamRoundTrip, EveryPrimitiveAndNestedRecordReadsBack) {
    ObjectStreamWriter w(GetParam().chunk);
    WriteSample(w);
    Bytes block = Take(w);
    ASSERT_GE(block.size(), kObjectStreamHeaderSize);
    // The header consists of four little-endian 32-bit values: the magic number, the version, the
    // compressed size and the uncompressed size. The compressed size leaves out the header itself,
    // which is why it is added before comparing.
    EXPECT_EQ(LoadUInt32(block, 0), kObjectStreamMagic);
    EXPECT_EQ(LoadUInt32(block, 4), 1u);
    EXPECT_EQ(LoadUInt32(block, 8) + kObjectStreamHeaderSize, block.size());
    EXPECT_EQ(LoadUInt32(block, 12), w.GetUncompressedSize());

    ObjectStreamReader r(GetParam().window, block.data(), block.size());
    ReadSample(r);
}

TEST_P(ObjectStreamRoundTrip, ManyRecordsSpanningChunksAndWindows) {
    ObjectStreamWriter w(GetParam().chunk);
    for (std::uint32_t i = 0; i < 500; ++i) {
        auto slot = w.BeginRecord(static_cast<std::uint16_t>(i));
        // The payload holds 0 to 12 values, so records 0, 13, 26 and so on are empty. As k stays
        // below 1000, i * 1000 + k is different for each value written, and a shifted read cannot
        // match by chance.
        for (std::uint32_t k = 0; k < i % 13; ++k)
            w.WriteUInt32(i * 1000 + k);
        w.EndRecord(slot);
    }
    Bytes block = Take(w);
    ObjectStreamReader r(GetParam().window, block.data(), block.size());
    for (std::uint32_t i = 0; i < 500; ++i) {
        Extent e = r.ReadRecordHeader();
        ASSERT_EQ(e.id, i);
        ASSERT_EQ(e.length, 4 * (i % 13));
        for (std::uint32_t k = 0; k < i % 13; ++k)
            ASSERT_EQ(r.ReadUInt32(), i * 1000 + k);
        ASSERT_TRUE(r.AtRecordEnd(e));
    }
    EXPECT_TRUE(r.AtEnd());
}

// With sizes of 1, each byte lies on a boundary; 3 and 7 divide neither each other nor the usual
// value sizes. The content of the 500-record test is 14916 bytes, so 20000 holds it in one piece.
INSTANTIATE_TEST_SUITE_P(ChunkAndWindowSizes, ObjectStreamRoundTrip,
                         ::testing::Values(Sizes{1, 1}, Sizes{3, 7}, Sizes{7, 3}, Sizes{64, 5},
                                           Sizes{20000, 20000}, Sizes{200000, 16}));

TEST(ObjectStreamWriterTest, LengthFieldStraddlingChunksIsPatched) {
    // Chunk size 8: a prefix of p bytes plus the 2-byte id puts the 4-byte length field at every offset
    // of the chunk, several of them across a chunk boundary.
    for (std::size_t prefix = 0; prefix < 16; ++prefix) {
        SCOPED_TRACE(prefix);
        ObjectStreamWriter w(8);
        auto outer = w.BeginRecord(9);
        // The nested length field starts at byte 8 + prefix: 6 for the outer header and 2 for the
        // nested id. With a prefix of 5 it takes bytes 13 to 16 and crosses the chunk boundary at
        // 16, so EndRecord has to patch it in two chunks.
        for (std::size_t i = 0; i < prefix; ++i)
            w.WriteUInt8(static_cast<std::uint8_t>(i));
        auto slot = w.BeginRecord(7);
        w.WriteString(u"payload of some length");
        w.EndRecord(slot);
        w.EndRecord(outer);
        Bytes block = Take(w);
        ObjectStreamReader r(3, block.data(), block.size());
        Extent o = r.ReadRecordHeader();
        // Beyond the prefix there are the nested header of 6 bytes, the string's count of 4 and
        // its 22 units of 2 bytes each.
        EXPECT_EQ(o.length, prefix + 6 + 4 + 2 * 22);
        // A null target makes Read step over the bytes without copying them.
        r.Read(nullptr, prefix);
        Extent e = r.ReadRecordHeader(&o);
        EXPECT_EQ(e.id, 7);
        EXPECT_EQ(e.length, 4u + 2 * 22);
        EXPECT_EQ(r.ReadString(), u"payload of some length");
        EXPECT_TRUE(r.AtRecordEnd(o));
    }
}

TEST(ObjectStreamWriterTest, NothingWrittenGivesNoBlock) {
    ObjectStreamWriter w(16);
    // Set to a wrong value first, to show that TakeBuffer writes 0 and does not merely leave the
    // variable alone.
    std::size_t size = 99;
    EXPECT_EQ(w.TakeBuffer(&size), nullptr);
    EXPECT_EQ(size, 0u);

    // Also after a reset of a writer that held data: its chunks are kept but nothing is in them.
    ObjectStreamWriter used(16);
    WriteSample(used);
    EXPECT_FALSE(Take(used).empty());
    used.Reset();
    // Filled beforehand, because TakeVector has to empty the vector when there is no block to hand
    // over.
    Bytes block{1, 2, 3};
    used.TakeVector(block);
    EXPECT_TRUE(block.empty());
}

TEST(ObjectStreamWriterTest, ResetWriterWritesAFreshBlock) {
    ObjectStreamWriter w(5);
    w.WriteString(u"first block, longer than the second one");
    Bytes first = Take(w);
    w.Reset();
    WriteSample(w);
    Bytes second = Take(w);
    ObjectStreamReader r(4, second.data(), second.size());
    ReadSample(r);
    // The reader opens another block and starts over.
    r.Open(first.data(), first.size());
    EXPECT_EQ(r.ReadString(), u"first block, longer than the second one");
    EXPECT_TRUE(r.AtEnd());
}

TEST(ObjectStreamWriterTest, MisusedRecordsAndFinishedWriterThrow) {
    {
        ObjectStreamWriter w(16);
        // A default slot belongs to no open record, so there is no length field to patch.
        EXPECT_THROW(w.EndRecord({}), serialize_error);
    }
    {
        ObjectStreamWriter w(16);
        w.BeginRecord(1);
        // The open record's length has not been filled in yet, so finishing now would produce a
        // block with a wrong length.
        EXPECT_THROW(w.Finish(), serialize_error);
        Bytes block;
        EXPECT_THROW(w.TakeVector(block), serialize_error);
    }
    {
        ObjectStreamWriter w(16);
        w.WriteUInt32(1);
        w.Finish();
        EXPECT_THROW(w.WriteUInt32(2), serialize_error);
    }
}

TEST(ObjectStreamReaderTest, VersionIsNotExamined) {
    ObjectStreamWriter w(32);
    WriteSample(w);
    Bytes block = Take(w);
    // Puts 7 into the version field at offset 4, where the writer stores 1; the block must still
    // be read.
    StoreUInt32(block, 4, 7);
    ObjectStreamReader r(32, block.data(), block.size());
    ReadSample(r);
}

TEST(ObjectStreamReaderTest, BadHeadersAreRefused) {
    ObjectStreamWriter w(32);
    WriteSample(w);
    const Bytes good = Take(w);
    const std::uint32_t compressed = LoadUInt32(good, 8);

    struct Case {
        const char* name;
        std::size_t field; // byte offset of the uint32 to replace
        std::uint32_t value;
    };
    // Each case replaces one header field in a good block. For the last one, deflate can expand
    // data by at most about 1032 to 1, so 100 compressed bytes claiming 104333 uncompressed ones
    // cannot be genuine and are refused before anything is inflated.
    const Case cases[] = {
        {"wrong magic", 0, 0x49D5921B},
        {"compressed size past the block", 8, compressed + 1},
        {"huge compressed size", 8, 0xFFFFFFFF},
        {"huge uncompressed size", 12, 0xFFFFFFFF},
        {"uncompressed size beyond any deflate ratio", 12, compressed * 1033 + 1033},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = good;
        StoreUInt32(block, c.field, c.value);
        ObjectStreamReader r(32);
        EXPECT_THROW(r.Open(block.data(), block.size()), serialize_error);
        // A refused open leaves nothing to read.
        EXPECT_THROW(r.ReadUInt8(), serialize_error);
    }
    ObjectStreamReader r(32);
    // One byte less than the 16-byte header.
    EXPECT_THROW(r.Open(good.data(), 15), serialize_error);
    EXPECT_THROW(r.Open(nullptr, 0), serialize_error);
}

TEST(ObjectStreamReaderTest, UncompressedSizeLargerThanTheDataFailsOnRead) {
    ObjectStreamWriter w(32);
    w.WriteUInt32(5);
    Bytes block = Take(w);
    // The header now promises 8 bytes while the stream holds 4. Opening cannot notice this; the
    // first value is read correctly, and the second fails when the data runs out.
    StoreUInt32(block, 12, 8);
    ObjectStreamReader r(32, block.data(), block.size());
    EXPECT_EQ(r.ReadUInt32(), 5u);
    EXPECT_THROW(r.ReadUInt32(), serialize_error);
}

TEST(ObjectStreamReaderTest, UncompressedSizeSmallerThanTheDataIsRefused) {
    // The windows are smaller than, equal to and larger than the 4 bytes that the header claims.
    // In each case the reader has to notice that the stream goes on beyond them, before it hands
    // out the first value.
    for (std::size_t window : {1, 4, 64}) {
        SCOPED_TRACE(window);
        ObjectStreamWriter w(32);
        w.WriteUInt32(5);
        w.WriteUInt32(6);
        Bytes block = Take(w);
        StoreUInt32(block, 12, 4);
        ObjectStreamReader r(window, block.data(), block.size());
        EXPECT_THROW(r.ReadUInt32(), serialize_error);
    }
}

TEST(ObjectStreamReaderTest, BlockTruncatedAtEveryByteIsRefused) {
    ObjectStreamWriter w(16);
    WriteSample(w);
    const Bytes good = Take(w);
    for (std::size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        Bytes cut(good.begin(), good.begin() + n);
        EXPECT_THROW(
            {
                ObjectStreamReader r(8, cut.data(), cut.size());
                ReadSample(r);
            },
            serialize_error);
        // The same cut with the header's compressed size made to agree: the zlib stream ends early.
        if (n >= kObjectStreamHeaderSize) {
            // Without this change the cut would already be refused for its wrong size, and the end
            // of the compressed stream would not be reached.
            StoreUInt32(cut, 8, static_cast<std::uint32_t>(n - kObjectStreamHeaderSize));
            EXPECT_THROW(
                {
                    ObjectStreamReader r(8, cut.data(), cut.size());
                    r.Read(nullptr, r.GetUncompressedSize());
                },
                serialize_error);
        }
    }
}

// Walks records and their nested records, reading every declared string and count.
void WalkRecords(ObjectStreamReader& r, const Extent* within) {
    // At the top level the walk goes on to the end of the block, in a nested call to the end of
    // the parent. AtRecordEnd throws if the position has already passed that end, so the loop
    // cannot run on beyond it.
    while (within ? !r.AtRecordEnd(*within) : !r.AtEnd()) {
        Extent e = r.ReadRecordHeader(within);
        if (e.id == 1) {
            // Steps over the fixed fields that WriteSample puts first, 35 bytes from the first
            // UInt8 to the id.
            r.Read(nullptr, 1 + 2 + 4 + 4 + 8 + 16);
            r.ReadString();
            r.ReadString();
            r.ReadPoint();
            r.ReadLine();
            // Whatever is left in the record is taken as nested records. Each further level uses
            // up its own fixed fields first, so the depth is limited by the length of the content.
            WalkRecords(r, &e);
        } else if (e.id == 30) {
            ParamPlane plane;
            r.ReadPlaneRecord(e, plane);
        } else {
            r.SkipRecord(e);
        }
    }
}

TEST(ObjectStreamReaderTest, ContentTruncatedAtEveryByteThrows) {
    ObjectStreamWriter w(16);
    WriteSample(w);
    const Bytes content = ContentOf(Take(w));
    {
        // The undamaged content is walked first, so that a failure below is due to the cut and not
        // to the walk itself.
        Bytes whole = BlockOf(content);
        ObjectStreamReader r(8, whole.data(), whole.size());
        EXPECT_NO_THROW(WalkRecords(r, nullptr));
    }
    // Cut right after the first record, the content is a shorter but sound record sequence.
    const std::size_t boundary = content.size() - kObjectStreamRecordHeaderSize - 96;
    for (std::size_t n = 1; n < content.size(); ++n) {
        SCOPED_TRACE(n);
        Bytes block = BlockOf(Bytes(content.begin(), content.begin() + n));
        ObjectStreamReader r(8, block.data(), block.size());
        if (n == boundary)
            EXPECT_NO_THROW(WalkRecords(r, nullptr));
        else
            EXPECT_THROW(WalkRecords(r, nullptr), serialize_error);
    }
}

TEST(ObjectStreamReaderTest, LyingCountsAndLengthsAreRefused) {
    struct Case {
        const char* name;
        Bytes content;
    };
    // Record 1 of length 4 holding a string count of 0xFFFFFFFF; a record longer than the block; a nested
    // record longer than its parent; a plane record too short for a plane.
    const Case cases[] = {
        {"string count", {1, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"record length", {1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0}},
        {"nested length", {1, 0, 41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0,
                           0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 10, 0, 0, 0}},
        {"short plane", {30, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = BlockOf(c.content);
        ObjectStreamReader r(8, block.data(), block.size());
        EXPECT_THROW(WalkRecords(r, nullptr), serialize_error);
    }

    // A string count that the record cannot hold, though the block could.
    ObjectStreamWriter w(16);
    auto slot = w.BeginRecord(3);
    // Claims 100 units although the record ends right after the count. The string written behind
    // the record gives the block enough bytes, so a check against the block alone would let the
    // count pass.
    w.WriteUInt32(100);
    w.EndRecord(slot);
    w.WriteString(std::u16string(100, u'x'));
    Bytes block = Take(w);
    ObjectStreamReader r(8, block.data(), block.size());
    Extent e = r.ReadRecordHeader();
    // The 2 is the size of one element: 100 units would need 200 bytes, and the record has none
    // left.
    EXPECT_THROW(r.ReadCount(2, &e), serialize_error);
}

TEST(ObjectStreamReaderTest, RecordChecksRefuseReadsPastTheEnd) {
    ObjectStreamWriter w(16);
    auto slot = w.BeginRecord(5);
    w.WriteUInt16(1);
    w.EndRecord(slot);
    w.WriteUInt32(2);
    Bytes block = Take(w);

    ObjectStreamReader r(8, block.data(), block.size());
    Extent e = r.ReadRecordHeader();
    // The payload 01 00 is followed by 02 00 from the next value, which together read as
    // 0x00020001. The read itself succeeds; it is the record checks afterwards that report the
    // overrun.
    EXPECT_EQ(r.ReadUInt32(), 0x00020001u); // overruns the two-byte payload
    EXPECT_THROW(r.AtRecordEnd(e), serialize_error);
    EXPECT_THROW(r.FinishRecord(e), serialize_error);

    r.Open(block.data(), block.size());
    e = r.ReadRecordHeader();
    r.ReadUInt8();
    // SkipRecord has to be called at the start of the payload, and one byte has already been read.
    // The refusal must not move the position, because FinishRecord then passes over the one
    // remaining byte and the next value is read from its right place.
    EXPECT_THROW(r.SkipRecord(e), serialize_error);
    r.FinishRecord(e);
    EXPECT_EQ(r.ReadUInt32(), 2u);
}

TEST(ObjectStreamReaderTest, CorruptedBytesNeverCrash) {
    ObjectStreamWriter w(16);
    WriteSample(w);
    const Bytes good = Take(w);
    for (std::size_t at = kObjectStreamHeaderSize; at < good.size(); ++at) {
        // Flips the lowest bit, the highest bit and then all bits of each byte after the header.
        // Nothing is asserted about the values, since the test is about reading ending normally or
        // in serialize_error.
        for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
            Bytes block = good;
            block[at] ^= mask;
            try {
                ObjectStreamReader r(8, block.data(), block.size());
                WalkRecords(r, nullptr);
            } catch (const serialize_error&) {
            }
        }
    }
}

} // namespace

namespace {

// Long texts (a script, a long name) come back whole: nothing is cut at 8191 characters or any other
// length, and what follows them is read from its right place.
TEST(ObjectStreamReaderTest, LongStringsComeBackWhole) {
    // The lengths lie on both sides of 8191 and 8192, followed by two that are much larger.
    for (std::size_t length : {8190u, 8191u, 8192u, 8193u, 20000u, 100000u}) {
        platform::WString text;
        // Since 7 and 26 have no common factor, each run of 26 units contains every letter once,
        // and i / 26 shifts the next run by one letter. Unit 0 is 'a', unit 1 is 'h' and unit 26
        // is 'b', so a piece that is lost or repeated changes the text.
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(static_cast<char16_t>(u'a' + (i * 7 + i / 26) % 26));
        ObjectStreamWriter w(64);
        w.WriteString(text);
        // A marker behind the text, which reads correctly only if the string used up exactly its
        // own bytes.
        w.WriteUInt32(0x12345678);
        Bytes block = Take(w);
        ObjectStreamReader r(3, block.data(), block.size());
        platform::WString back;
        r.ReadString(back);
        EXPECT_EQ(back.size(), length);
        // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of up to 100000
        // characters.
        EXPECT_TRUE(back == text) << length;
        EXPECT_EQ(r.ReadUInt32(), 0x12345678u) << length;
    }
}

} // namespace
