// Damaged, truncated and foreign input: a clear error, never a crash, a read past the end or an
// allocation larger than the input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "file3dm/ONX_Model.h"
#include "file3dm/ON_Brep.h"
#include "file3dm/ON_LineCurve.h"
#include "file3dm/ON_MemoryArchive.h"
#include "file3dm/ON_NurbsCurve.h"
#include "file3dm/ON_Point.h"
#include "file3dm/ON_PolyCurve.h"

namespace {

// Damages good archives and checks how the reader turns them down. SmallArchive and LoadSample
// supply the bytes, a test cuts or patches them, in places at an offset that FindTypecode finds,
// and ReadsCleanly hands them to ONX_Model::Read and passes back the result, the message and what
// could be read. The random generators have fixed seeds, so a failure repeats. The CRC test relies
// on SmallArchive's layout of one layer and three lines with ids 1 to 3 and end points at x = 1, 2
// and 3.
std::vector<uint8_t> SmallArchive() {
    ONX_Model model;
    model.m_sStartSectionComment = u"test";
    auto layer = std::make_shared<ON_Layer>();
    layer->m_name = u"Default";
    model.m_layer_table.push_back(layer);
    for (int i = 0; i < 3; ++i) {
        ONX_ModelObject item;
        item.m_attributes.m_name = u"line";
        item.m_attributes.m_uuid.Data1 = uint32_t(i + 1);
        item.m_object = std::make_shared<ON_LineCurve>(ON_3dPoint{0, 0, 0}, ON_3dPoint{1.0 + i, 0, 0});
        model.m_object_table.push_back(item);
    }
    ON_MemoryArchive archive;
    EXPECT_TRUE(model.Write(archive));
    return archive.Buffer();
}

// A file that can't be opened gives an empty vector, because the stream iterator is then at its
// end at once; the tests take that as missing sample data and skip.
std::vector<uint8_t> LoadSample(const char* name) {
    std::ifstream in(std::string(VYN_SHARED_DATA) + "/3dm/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The model is handed out even when the read failed, so that a test can see which objects
// survived. The message replaces the old text on each call, so one string can serve several reads.
bool ReadsCleanly(const std::vector<uint8_t>& bytes, std::string* error = nullptr, ONX_Model* out = nullptr) {
    ONX_Model model;
    std::string message;
    const bool ok = model.Read(bytes.data(), bytes.size(), &message);
    if (error)
        *error = message;
    if (out)
        *out = std::move(model);
    return ok;
}

// Offset of the first occurrence of the little-endian typecode.
size_t FindTypecode(const std::vector<uint8_t>& bytes, uint32_t typecode, size_t from = 32) {
    // The default start of 32 steps over the header text. Each byte offset is tried, so bytes
    // inside a record can match as well as a chunk's start. Writing the bound as i + 4 <= size
    // keeps the comparison inside buffers shorter than four bytes.
    for (size_t i = from; i + 4 <= bytes.size(); ++i)
        if (bytes[i] == uint8_t(typecode) && bytes[i + 1] == uint8_t(typecode >> 8) &&
            bytes[i + 2] == uint8_t(typecode >> 16) && bytes[i + 3] == uint8_t(typecode >> 24))
            return i;
    return std::string::npos;
}

TEST(DamagedArchiveTest, EveryTruncationIsAnError) {
    const std::vector<uint8_t> full = SmallArchive();
    // Without this check an archive that can't be read at all would pass each cut below.
    ASSERT_TRUE(ReadsCleanly(full));
    for (size_t size = 0; size < full.size(); ++size) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + long(size));
        std::string error;
        EXPECT_FALSE(ReadsCleanly(cut, &error)) << size;
        EXPECT_FALSE(error.empty()) << size;
    }
}

TEST(DamagedArchiveTest, TruncatedSampleFilesAreErrors) {
    for (const char* name :
         {"v2_my_brep.3dm", "v4_MechPartB.3dm", "v5_example_file.3dm", "v8_caps_and_joins.3dm"}) {
        const std::vector<uint8_t> full = LoadSample(name);
        if (full.empty())
            GTEST_SKIP() << "no sample data";
        SCOPED_TRACE(name);
        // Steps of one byte below 50, then of about 2 per cent (50 to 52, 5000 to 5101), keep the
        // number of reads small for large files.
        for (size_t size = 0; size < full.size(); size += 1 + size / 50) {
            std::vector<uint8_t> cut(full.begin(), full.begin() + long(size));
            std::string error;
            EXPECT_FALSE(ReadsCleanly(cut, &error)) << size;
            EXPECT_FALSE(error.empty()) << size;
        }
    }
}

TEST(DamagedArchiveTest, ForeignInputIsRefused) {
    std::mt19937 random(7);
    std::vector<uint8_t> noise(4096);
    for (auto& b : noise)
        b = uint8_t(random());
    std::vector<uint8_t> header_then_noise = noise;
    // The text is 32 characters long, with the version right-aligned at its end: indexes 30 and 31
    // hold '5' and '0'.
    const char* header = "3D Geometry File Format       50";
    std::copy(header, header + 32, header_then_noise.begin());
    const std::string text = "solid cube\nfacet normal 0 0 1\n";
    const std::vector<std::vector<uint8_t>> inputs = {{},
                                                      noise,
                                                      header_then_noise,
                                                      std::vector<uint8_t>(text.begin(), text.end()),
                                                      std::vector<uint8_t>(header, header + 32)};
    for (const auto& input : inputs) {
        std::string error;
        EXPECT_FALSE(ReadsCleanly(input, &error));
        EXPECT_FALSE(error.empty());
    }
    std::vector<uint8_t> bad_version(header, header + 32);
    bad_version[30] = 'x';
    std::string error;
    EXPECT_FALSE(ReadsCleanly(bad_version, &error));
    // The header alone is refused as well, so the word in the message is what shows that the
    // version field was the cause.
    EXPECT_NE(error.find("version"), std::string::npos);
}

TEST(DamagedArchiveTest, RandomByteDamageNeverCrashes) {
    const std::vector<uint8_t> full = SmallArchive();
    std::mt19937 random(11);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> bytes = full;
        const int flips = 1 + int(random() % 4);
        for (int k = 0; k < flips; ++k)
            bytes[32 + random() % (bytes.size() - 32)] = uint8_t(random());
        ReadsCleanly(bytes); // the result may be anything but a crash
    }
}

TEST(DamagedArchiveTest, ChangedObjectBytesFailTheCrcAndOnlyThatObjectIsLost) {
    std::vector<uint8_t> bytes = SmallArchive();
    // Class data chunks: the layer's, then the three lines'. The second line's end point x (2.0) becomes 3.0.
    size_t second = 0;
    // Each search starts one past the last hit: the layer's chunk, then the first line's, then the
    // second's. The npos test must stop the loop, since npos + 1 wraps to 0 and would start over.
    for (int i = 0; i < 3 && second != std::string::npos; ++i)
        second = FindTypecode(bytes, TCODE_OPENNURBS_CLASS_DATA, second + 1);
    ASSERT_NE(second, std::string::npos);
    const size_t x = second + 12 + 1 + 24; // chunk header, version byte, start point
    // 2.0 is 0x4000000000000000, stored low byte first, so byte 7 is 0x40 and byte 6 becomes 0x08
    // for 3.0. The first line's 1.0 would show 0x3F here.
    ASSERT_EQ(bytes[x + 7], 0x40);
    bytes[x + 6] = 0x08; // 2.0 -> 3.0
    ONX_Model model;
    std::string error;
    EXPECT_FALSE(ReadsCleanly(bytes, &error, &model));
    EXPECT_NE(error.find("CRC"), std::string::npos) << error;
    EXPECT_EQ(model.m_damaged_record_count, 1);
    // Ids 1 and 3 remain, which shows that reading went on after the damaged record.
    ASSERT_EQ(model.m_object_table.size(), 2u);
    EXPECT_EQ(model.m_object_table[1].m_attributes.m_uuid.Data1, 3u);
}

TEST(DamagedArchiveTest, HugeLengthsAndCountsAreRefusedWithoutAllocating) {
    std::vector<uint8_t> bytes = SmallArchive();
    // A chunk length far beyond the archive.
    std::vector<uint8_t> long_chunk = bytes;
    const size_t object_table = FindTypecode(long_chunk, TCODE_OBJECT_TABLE);
    for (int i = 0; i < 8; ++i)
        long_chunk[object_table + 4 + size_t(i)] = i < 7 ? 0xFF : 0x0F;
    std::string error;
    EXPECT_FALSE(ReadsCleanly(long_chunk, &error));
    EXPECT_NE(error.find("length"), std::string::npos) << error;

    // A NURBS curve whose record claims a billion control points.
    ON_MemoryArchive writer;
    ASSERT_TRUE(writer.Write3dmStartSection(50, u""));
    ON_NurbsCurve curve(3, false, 2, 2);
    curve.m_knot = {0, 1};
    ASSERT_TRUE(writer.BeginWrite3dmTable(TCODE_OBJECT_TABLE));
    ASSERT_TRUE(writer.WriteObject(curve));
    ASSERT_TRUE(writer.EndWrite3dmChunk());
    std::vector<uint8_t> record = writer.Buffer();
    const size_t data = FindTypecode(record, TCODE_OPENNURBS_CLASS_DATA);
    const size_t cv_count = data + 12 + 1 + 12; // dim, is_rat, order, then the count
    record[cv_count + 3] = 0x40;                // 2 -> 0x40000002
    ON_MemoryArchive reader(record.data(), record.size());
    platform::WString comment;
    int version = 0;
    ASSERT_TRUE(reader.Read3dmStartSection(&version, comment));
    ASSERT_TRUE(reader.BeginRead3dmTable(TCODE_OBJECT_TABLE));
    std::unique_ptr<ON_Object> object;
    EXPECT_EQ(reader.ReadObject(object), 0);
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(reader.HasError());
}

TEST(DamagedArchiveTest, BrepWithIndexOutsideItsArraysIsRefused) {
    const std::vector<uint8_t> full = LoadSample("v5_my_brep.3dm");
    if (full.empty())
        GTEST_SKIP() << "no sample data";
    ONX_Model model;
    ASSERT_TRUE(model.Read(full.data(), full.size()));
    auto& brep = dynamic_cast<ON_Brep&>(*model.m_object_table[0].m_object);
    // This B-rep has 12 edges, so 99 names none of them. The reference changes the model's own
    // object, which is then written below.
    brep.m_T[3].m_ei = 99;
    std::string message;
    EXPECT_FALSE(brep.IsValidTopology(&message));
    EXPECT_NE(message.find("trim 3"), std::string::npos);
    ON_MemoryArchive archive;
    // Writing doesn't refuse the bad index, so it reaches the archive and it is the reader that
    // has to turn it down.
    ASSERT_TRUE(model.Write(archive));
    ONX_Model again;
    std::string error;
    EXPECT_FALSE(again.Read(archive.Buffer().data(), archive.Buffer().size(), &error));
    EXPECT_NE(error.find("topology"), std::string::npos) << error;
    EXPECT_TRUE(again.m_object_table.empty());
}

TEST(DamagedArchiveTest, DeeplyNestedRecordsAreRefusedWithoutDeepRecursion) {
    auto make = [](int depth) {
        std::unique_ptr<ON_Curve> curve =
            std::make_unique<ON_LineCurve>(ON_3dPoint{0, 0, 0}, ON_3dPoint{1, 0, 0});
        // Each pass wraps the curve so far in one more ON_PolyCurve; the move into Append leaves
        // curve empty until the last line of the pass refills it.
        for (int i = 0; i < depth; ++i) {
            auto poly = std::make_unique<ON_PolyCurve>();
            poly->Append(std::move(curve));
            curve = std::move(poly);
        }
        ONX_Model model;
        ONX_ModelObject item;
        item.m_object = std::shared_ptr<ON_Curve>(std::move(curve));
        model.m_object_table.push_back(item);
        ON_MemoryArchive archive;
        EXPECT_TRUE(model.Write(archive));
        return archive.Buffer();
    };
    std::string error;
    ONX_Model shallow;
    EXPECT_TRUE(ReadsCleanly(make(10), &error, &shallow)) << error;
    EXPECT_EQ(shallow.m_object_table.size(), 1u);
    // The limit lies somewhere between 10 and 1000 levels and applies to reading: Write has to
    // succeed at both depths.
    EXPECT_FALSE(ReadsCleanly(make(1000), &error));
    EXPECT_NE(error.find("nested"), std::string::npos) << error;
}

} // namespace
