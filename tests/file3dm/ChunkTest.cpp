// The chunk layer and the primitives: lengths of both sizes, short chunks, CRCs over a chunk's own bytes,
// bounds, counted texts and the user-table record.
#include <gtest/gtest.h>

#include "file3dm/ON_MemoryArchive.h"

namespace {

// Pairs an archive version with the number of bytes its chunk lengths must take.
struct ChunkCase {
    int version;
    int length_size;
};

class ChunkLayerTest : public ::testing::TestWithParam<ChunkCase> {};

// Writes a table holding one chunk with a short chunk, a nested chunk and a text inside, then
// reads it back in the same order. The reads must mirror the writes step by step, because each one
// starts where the previous one stopped.
TEST_P(ChunkLayerTest, NestedChunksWithCrcsReadBack) {
    const ChunkCase c = GetParam();
    ON_MemoryArchive writer;
    ASSERT_TRUE(writer.Write3dmStartSection(c.version, u"chunks"));
    EXPECT_EQ(writer.SizeofChunkLength(), c.length_size);
    ASSERT_TRUE(writer.BeginWrite3dmTable(TCODE_OBJECT_TABLE));
    ASSERT_TRUE(writer.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 2));
    ASSERT_TRUE(writer.WriteInt(int32_t(-7)));
    ASSERT_TRUE(writer.BeginWrite3dmChunk(TCODE_OBJECT_RECORD_TYPE, -5)); // short chunk, negative value
    ASSERT_TRUE(writer.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0));
    ASSERT_TRUE(writer.WriteDouble(2.5));
    ASSERT_TRUE(writer.EndWrite3dmChunk());
    ASSERT_TRUE(writer.WriteString(platform::WString(u"after")));
    ASSERT_TRUE(writer.EndWrite3dmChunk());
    ASSERT_TRUE(writer.EndWrite3dmTable(TCODE_OBJECT_TABLE));
    ASSERT_TRUE(writer.Write3dmEndMark());
    // Taken after the last write, when the buffer has its final content and size.
    const std::vector<uint8_t>& bytes = writer.Buffer();

    ON_MemoryArchive reader(bytes.data(), bytes.size());
    int version = 0;
    platform::WString comment;
    ASSERT_TRUE(reader.Read3dmStartSection(&version, comment));
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(comment, u"chunks");
    ASSERT_TRUE(reader.BeginRead3dmTable(TCODE_OBJECT_TABLE));
    int major = 0, minor = 0;
    ASSERT_TRUE(reader.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor));
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 2);
    int32_t i = 0;
    ASSERT_TRUE(reader.ReadInt(&i));
    EXPECT_EQ(i, -7);
    uint32_t typecode = 0;
    int64_t value = 0;
    ASSERT_TRUE(reader.BeginRead3dmChunk(&typecode, &value));
    EXPECT_EQ(typecode, TCODE_OBJECT_RECORD_TYPE);
    // The value arrives as 64 bits for each version. If it was stored in four bytes, it must be
    // sign-extended, or -5 would come back as 4294967291.
    EXPECT_EQ(value, -5);
    ASSERT_TRUE(reader.EndRead3dmChunk());
    ASSERT_TRUE(reader.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK));
    double d = 0;
    ASSERT_TRUE(reader.ReadDouble(&d));
    EXPECT_EQ(d, 2.5);
    EXPECT_FALSE(reader.ReadDouble(&d)); // nothing more in this chunk
    // The refused read must not spoil the chunk: it still ends properly, and the text after it in
    // the outer chunk is still found.
    ASSERT_TRUE(reader.EndRead3dmChunk());
    platform::WString text;
    ASSERT_TRUE(reader.ReadString(text));
    EXPECT_EQ(text, u"after");
    ASSERT_TRUE(reader.EndRead3dmChunk());
    ASSERT_TRUE(reader.EndRead3dmTable(TCODE_OBJECT_TABLE));
    uint64_t length = 0;
    EXPECT_TRUE(reader.Read3dmEndMark(&length));
    // The end mark carries the length of the whole archive, itself included.
    EXPECT_EQ(length, bytes.size());
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.ErrorCount(), 1); // the refused read past the inner chunk
}

INSTANTIATE_TEST_SUITE_P(LengthSizes, ChunkLayerTest,
                         ::testing::Values(ChunkCase{4, 4}, ChunkCase{50, 8}, ChunkCase{80, 8}),
                         [](const ::testing::TestParamInfo<ChunkCase>& info) {
                             // Yields the suffixes Version4, Version50 and Version80. GoogleTest
                             // wants them unique and made of letters, digits or underscores.
                             return "Version" + std::to_string(info.param.version);
                         });

// Layout from the end: outer int (4), inner header (12), inner int (4), inner CRC (4), outer CRC (4),
// end-of-table (12).
std::vector<uint8_t> OuterWithInner(size_t* outer_byte, size_t* inner_byte) {
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a vector.
    ON_MemoryArchive writer;
    // Version 50 has 8-byte lengths, so a chunk header takes 4 + 8 = 12 bytes, which the offsets
    // below count on. No end mark is written either, as it would push everything further from the
    // end.
    EXPECT_TRUE(writer.Write3dmStartSection(50, u""));
    EXPECT_TRUE(writer.BeginWrite3dmTable(TCODE_OBJECT_TABLE));
    EXPECT_TRUE(writer.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0));
    EXPECT_TRUE(writer.WriteInt(int32_t(1234)));
    EXPECT_TRUE(writer.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0));
    EXPECT_TRUE(writer.WriteInt(int32_t(5678)));
    EXPECT_TRUE(writer.EndWrite3dmChunk());
    EXPECT_TRUE(writer.EndWrite3dmChunk());
    EXPECT_TRUE(writer.EndWrite3dmTable(TCODE_OBJECT_TABLE));
    // Copied, since the writer dies on return. For a size of N, the inner int starts at N - 24 and
    // the outer one 16 bytes earlier, at N - 40.
    std::vector<uint8_t> bytes = writer.Buffer();
    *inner_byte = bytes.size() - 12 - 4 - 4 - 4;
    *outer_byte = *inner_byte - 12 - 4;
    return bytes;
}

// Returns -1 if the chunks cannot be opened; otherwise the sum of 1 for a failed inner chunk and
// 10 for a failed outer one, so 11 means both. The checksum is judged when a chunk ends, so the
// integers are delivered even from damaged data.
int ReadNested(const std::vector<uint8_t>& bytes, int32_t* outer, int32_t* inner) {
    ON_MemoryArchive reader(bytes.data(), bytes.size());
    int version = 0;
    platform::WString comment;
    if (!reader.Read3dmStartSection(&version, comment) || !reader.BeginRead3dmTable(TCODE_OBJECT_TABLE))
        return -1;
    int failures = 0;
    if (!reader.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK))
        return -1;
    reader.ReadInt(outer);
    if (!reader.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK))
        return -1;
    reader.ReadInt(inner);
    // The inner chunk must be ended first; this order ties 1 to the inner and 10 to the outer.
    failures += reader.EndRead3dmChunk() ? 0 : 1;
    failures += reader.EndRead3dmChunk() ? 0 : 10;
    return failures;
}

TEST(CrcTest, EachChunkChecksOnlyItsOwnBytes) {
    size_t outer_byte = 0, inner_byte = 0;
    const std::vector<uint8_t> bytes = OuterWithInner(&outer_byte, &inner_byte);
    int32_t outer = 0, inner = 0;
    // The undamaged bytes must pass first, or the failures below would prove nothing.
    ASSERT_EQ(ReadNested(bytes, &outer, &inner), 0);
    EXPECT_EQ(outer, 1234);
    EXPECT_EQ(inner, 5678);

    std::vector<uint8_t> damaged_inner = bytes;
    // Flips the lowest bit of the integer's first byte, which is its low byte: 5678 is even and
    // becomes 5679. The outer chunk must still pass, so its checksum leaves out the nested bytes.
    damaged_inner[inner_byte] ^= 0x01;
    EXPECT_EQ(ReadNested(damaged_inner, &outer, &inner), 1); // only the inner chunk fails
    EXPECT_EQ(inner, 5679);

    std::vector<uint8_t> damaged_outer = bytes;
    // The same flip in the outer integer turns 1234 into 1235, and the inner chunk must not
    // notice.
    damaged_outer[outer_byte] ^= 0x01;
    EXPECT_EQ(ReadNested(damaged_outer, &outer, &inner), 10); // only the outer chunk fails
    EXPECT_EQ(outer, 1235);
}

TEST(TextTest, CountedUtf16TextsFollowTheArchiveRules) {
    ON_MemoryArchive writer;
    ASSERT_TRUE(writer.Write3dmStartSection(50, u""));
    ASSERT_TRUE(writer.BeginWrite3dmTable(TCODE_OBJECT_TABLE));
    ASSERT_TRUE(writer.WriteString(platform::WString())); // n = 0
    ASSERT_TRUE(writer.WriteString(platform::WString(u"é€")));
    // Built by hand from a count and four 16-bit units, because the text that comes back is
    // shorter than its count says.
    ASSERT_TRUE(writer.WriteInt(uint32_t(4))); // n = 4 with a zero inside: the text ends there
    for (char16_t c : {u'a', u'\0', u'b', u'\0'})
        ASSERT_TRUE(writer.WriteShort(int16_t(c)));
    ASSERT_TRUE(writer.WriteInt(uint32_t(1000))); // n larger than what is left
    ASSERT_TRUE(writer.EndWrite3dmTable(TCODE_OBJECT_TABLE));
    const std::vector<uint8_t>& bytes = writer.Buffer();
    // The empty text is a bare zero count.
    ON_MemoryArchive reader(bytes.data(), bytes.size());
    int version = 0;
    platform::WString comment, text;
    ASSERT_TRUE(reader.Read3dmStartSection(&version, comment));
    ASSERT_TRUE(reader.BeginRead3dmTable(TCODE_OBJECT_TABLE));
    // Position of the first count, from which the sizes of the first two texts are measured.
    const size_t start = reader.CurrentPosition();
    ASSERT_TRUE(reader.ReadString(text));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(reader.CurrentPosition(), start + 4);
    ASSERT_TRUE(reader.ReadString(text));
    EXPECT_EQ(text, u"é€");
    // The first text took 4 bytes. The second takes a 4-byte count and 6 bytes of units: two
    // characters and a terminating zero, two bytes each.
    EXPECT_EQ(reader.CurrentPosition(), start + 4 + 4 + 6);
    ASSERT_TRUE(reader.ReadString(text));
    EXPECT_EQ(text, u"a");
    EXPECT_FALSE(reader.ReadString(text));
    // A refused read must also clear the text, which still held "a" from the read before.
    EXPECT_TRUE(text.empty());
}

// Two records of different sizes stand side by side, so a read that runs past one of them would
// land in foreign data or in the end mark.
TEST(UserTableTest, PluginDataIsReadInsideItsRecordOnly) {
    const ON_UUID plugin = ON_UUID::Parse("0F997D5A-000D-4CAA-819A-8117C8138A8A");
    const ON_UUID other = ON_UUID::Parse("11111111-2222-3333-4444-555555555555");
    ON_MemoryArchive writer;
    ASSERT_TRUE(writer.Write3dmStartSection(50, u""));
    ASSERT_TRUE(writer.BeginWrite3dmUserTable(other));
    ASSERT_TRUE(writer.WriteInt(int32_t(99)));
    ASSERT_TRUE(writer.EndWrite3dmUserTable());
    ASSERT_TRUE(writer.BeginWrite3dmUserTable(plugin));
    ASSERT_TRUE(writer.WriteInt(int32_t(2)));
    ASSERT_TRUE(writer.WriteInt(int32_t(1)));
    ASSERT_TRUE(writer.EndWrite3dmUserTable());
    ASSERT_TRUE(writer.Write3dmEndMark());
    const std::vector<uint8_t>& bytes = writer.Buffer();

    ON_MemoryArchive reader(bytes.data(), bytes.size());
    int version = 0;
    platform::WString comment;
    ASSERT_TRUE(reader.Read3dmStartSection(&version, comment));
    std::vector<ON_UUID> seen;
    ON_UUID id;
    int archive_version = 0;
    // The loop stops when the next chunk is no user table. That failed attempt must not use up the
    // end mark, which is read afterwards.
    while (reader.BeginRead3dmUserTable(id, nullptr, &archive_version)) {
        seen.push_back(id);
        EXPECT_EQ(archive_version, 50);
        if (id == plugin) {
            int32_t a = 0, b = 0, c = 0;
            EXPECT_TRUE(reader.ReadInt(&a));
            EXPECT_TRUE(reader.ReadInt(&b));
            EXPECT_FALSE(reader.ReadInt(&c)); // the record ends here
            EXPECT_EQ(a, 2);
            EXPECT_EQ(b, 1);
        }
        // For the other record nothing was read, so ending it must skip the unread integer to
        // reach the next one.
        EXPECT_TRUE(reader.EndRead3dmUserTable());
    }
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(seen, (std::vector<ON_UUID>{other, plugin}));
    EXPECT_TRUE(reader.Read3dmEndMark(nullptr));
}

// The first argument is the unit converted from and the second the unit converted to, so inches to
// millimeters gives 25.4 and the reverse its reciprocal. With no unit or an unknown number such as
// 999 the factor is exactly 1, which leaves lengths unchanged.
TEST(UnitScaleTest, FactorsBetweenUnitSystems) {
    EXPECT_DOUBLE_EQ(
        ON_UnitScale(int(ON_LengthUnitSystem_Type::Inches), int(ON_LengthUnitSystem_Type::Millimeters)),
        25.4);
    EXPECT_DOUBLE_EQ(
        ON_UnitScale(int(ON_LengthUnitSystem_Type::Millimeters), int(ON_LengthUnitSystem_Type::Inches)),
        1.0 / 25.4);
    EXPECT_DOUBLE_EQ(ON_UnitScale(int(ON_LengthUnitSystem_Type::Feet), int(ON_LengthUnitSystem_Type::Inches)),
                     12.0);
    EXPECT_DOUBLE_EQ(
        ON_UnitScale(int(ON_LengthUnitSystem_Type::Meters), int(ON_LengthUnitSystem_Type::Centimeters)),
        100.0);
    EXPECT_EQ(ON_UnitScale(int(ON_LengthUnitSystem_Type::None), int(ON_LengthUnitSystem_Type::Meters)), 1.0);
    EXPECT_EQ(ON_UnitScale(int(ON_LengthUnitSystem_Type::Meters), 999), 1.0);
}

// Parsing accepts lower case while ToString writes upper case, so the text returns in one normal
// form. Enclosing braces are accepted as well.
TEST(UuidTest, TextFormRoundTripsAndBadTextIsRefused) {
    const ON_UUID id = ON_UUID::Parse("4ed7d4dd-e947-11d3-bfe5-0010830122f0");
    EXPECT_EQ(id.Data1, 0x4ED7D4DDu);
    EXPECT_EQ(id.Data4[7], 0xF0);
    EXPECT_EQ(id.ToString(), "4ED7D4DD-E947-11D3-BFE5-0010830122F0");
    ON_UUID parsed;
    std::string braced = "{";
    braced += id.ToString();
    braced += "}";
    EXPECT_TRUE(ON_UUID::FromString(braced, parsed));
    EXPECT_EQ(parsed, id);
    // The refused texts are an empty one, one that is a digit short, one with a letter in place of
    // the first hyphen and one with a digit that is not hexadecimal.
    for (const char* bad : {"", "4ED7D4DD-E947-11D3-BFE5-0010830122F", "4ED7D4DDXE947-11D3-BFE5-0010830122F0",
                            "4ED7D4DD-E947-11D3-BFE5-0010830122G0"})
        EXPECT_FALSE(ON_UUID::FromString(bad, parsed)) << bad;
}

} // namespace
