#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/BlockDeflate.h"
#include "core/ObjectStreamReader.h"
#include "core/ObjectStreamWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Random runs mixed with copies of earlier bytes up to 40 KiB back, so that matches cross block
// boundaries and reach beyond the 32 KiB window.
Bytes MixedBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        const std::size_t run = 1 + random() % 300;
        if (bytes.size() > 64 && random() % 3 != 0) {
            const std::size_t back = 1 + random() % std::min<std::size_t>(bytes.size(), 40000);
            const std::size_t from = bytes.size() - back;
            for (std::size_t i = 0; i < run && bytes.size() < size; ++i)
                bytes.push_back(bytes[from + i]);
        } else {
            for (std::size_t i = 0; i < run && bytes.size() < size; ++i)
                bytes.push_back(static_cast<std::uint8_t>(random() % 16));
        }
    }
    return bytes;
}

Bytes Deflated(const Bytes& input, std::size_t blockSize, unsigned workers, std::size_t piece = 7001,
               int level = BlockDeflate::kBest) {
    BlockDeflate deflater(blockSize, workers, level);
    for (std::size_t at = 0; at < input.size(); at += piece)
        deflater.Append(input.data() + at, std::min(piece, input.size() - at));
    deflater.Finish();
    Bytes out(deflater.GetSize());
    deflater.CopyTo(out.data());
    return out;
}

// Plain zlib, in one call: the stream must be whole, checksum included.
bool InflatesTo(const Bytes& stream, const Bytes& expected) {
    Bytes out(expected.size() + 1);
    uLongf size = out.size();
    if (uncompress(out.data(), &size, stream.data(), stream.size()) != Z_OK)
        return false;
    out.resize(size);
    return out == expected;
}

TEST(BlockDeflateTest, InputAroundBlockBoundariesInflatesWithPlainZlib) {
    struct Case {
        std::size_t blockSize;
        std::size_t size;
    };
    const Case cases[] = {
        {4096, 0},
        {4096, 1},
        {4096, 4095},
        {4096, 4096},
        {4096, 4097},
        {4096, 8192},
        {4096, 3 * 4096 + 7},
        {4096, 40 * 4096 + 3},
        {65536, 65535},
        {65536, 65536},
        {65536, 65537},
        {65536, 5 * 65536 + 1},
        {1 << 20, 1 << 20},
        {1 << 20, (1 << 20) + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blockSize << " " << c.size);
        const Bytes input = MixedBytes(c.size, static_cast<unsigned>(c.size));
        const Bytes serial = Deflated(input, c.blockSize, 0);
        ASSERT_GE(serial.size(), 6u);
        EXPECT_EQ(serial[0], 0x78); // deflate, 32 KiB window
        EXPECT_EQ(serial[1], 0xDA); // level 9
        EXPECT_TRUE(InflatesTo(serial, input));
        // The blocks are the same whichever thread deflates them.
        EXPECT_EQ(Deflated(input, c.blockSize, 3), serial);
        EXPECT_EQ(Deflated(input, c.blockSize, 3, 1), serial);
    }
}

// Stored blocks: a whole zlib stream that plain zlib inflates, the bytes as they are with only the blocks'
// framing added, whatever the size against the blocks, the hash table (short input) and the threads, and
// again on the same deflater after a reset.
TEST(BlockDeflateTest, StoredBlocksInflateWithPlainZlib) {
    const std::size_t sizes[] = {0, 1, 100, 126, 127, 1023, 1025, 4095, 4096, 4097, 70000, 3 * 65536 + 9};
    BlockDeflate reused(4096, 2, BlockDeflate::kStored);
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const Bytes input = MixedBytes(size, static_cast<unsigned>(size) + 7);
        const Bytes serial = Deflated(input, 4096, 0, 7001, BlockDeflate::kStored);
        ASSERT_GE(serial.size(), 6u);
        EXPECT_EQ(serial[0], 0x78);
        EXPECT_EQ(serial[1], 0x01); // the fastest level
        EXPECT_TRUE(InflatesTo(serial, input));
        // Uncompressed: five bytes of framing per stored block, a block at most every 127 bytes (the
        // smallest hash table's buffer), and the flush markers between the deflater's blocks.
        EXPECT_GE(serial.size(), size + 6);
        EXPECT_LE(serial.size(), size + 6 + 5 * (size / 127 + 1) + 10 * (size / 4096 + 1));
        EXPECT_EQ(Deflated(input, 4096, 3, 1000, BlockDeflate::kStored), serial);
        reused.Reset();
        if (!input.empty())
            reused.Append(input.data(), input.size());
        reused.Finish();
        Bytes again(reused.GetSize());
        reused.CopyTo(again.data());
        EXPECT_TRUE(InflatesTo(again, input));
    }
}

// Short input, deflated with a smaller hash table, gives zlib's own level-9 stream byte for byte: mixed
// bytes, one byte repeated (every position on one hash chain), two alternating and random bytes (a symbol
// each), around the sizes where the table grows, and again after a longer stream on the same deflater.
TEST(BlockDeflateTest, ShortInputIsZlibsOwnStream) {
    BlockDeflate deflater(4096, 0);
    for (const std::size_t size :
         {0, 1, 3, 40, 125, 126, 127, 128, 254, 255, 510, 511, 1021, 1022, 1023, 1024, 1025, 3000}) {
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE(testing::Message() << size << " " << kind);
            Bytes input = MixedBytes(size, static_cast<unsigned>(size + kind));
            std::mt19937 random(static_cast<unsigned>(size));
            for (std::size_t i = 0; kind > 0 && i < size; ++i)
                input[i] = kind == 1   ? 7
                           : kind == 2 ? static_cast<std::uint8_t>(i % 2)
                                       : static_cast<std::uint8_t>(random());
            Bytes single(compressBound(input.size()));
            uLongf singleSize = single.size();
            ASSERT_EQ(compress2(single.data(), &singleSize, input.data(), input.size(), 9), Z_OK);
            single.resize(singleSize);
            for (const Bytes& before : {Bytes(), MixedBytes(9000, 5)}) {
                deflater.Reset();
                if (!before.empty()) {
                    deflater.Append(before.data(), before.size());
                    deflater.Finish();
                    deflater.Reset();
                }
                deflater.Append(input.data(), input.size());
                deflater.Finish();
                Bytes out(deflater.GetSize());
                deflater.CopyTo(out.data());
                EXPECT_EQ(out, single);
            }
        }
    }
}

TEST(BlockDeflateTest, BlocksReachBackIntoTheBlockBefore) {
    // A 3000-byte pattern repeated: each block is primed with the bytes before it, so every block after
    // the first is nearly free, as in one stream; unprimed blocks would each pay for the pattern again.
    const Bytes pattern = MixedBytes(3000, 1);
    Bytes input;
    for (int i = 0; i < 200; ++i)
        input.insert(input.end(), pattern.begin(), pattern.end());
    const Bytes blocks = Deflated(input, 8192, 2);
    EXPECT_TRUE(InflatesTo(blocks, input));
    Bytes single(compressBound(input.size()));
    uLongf size = single.size();
    ASSERT_EQ(compress2(single.data(), &size, input.data(), input.size(), 9), Z_OK);
    // A block's own price is its header, code tables and flush marker.
    const std::size_t blockCount = input.size() / 8192 + 1;
    EXPECT_LT(blocks.size(), size + 32 * blockCount);
    const Bytes alone = Deflated(Bytes(input.begin(), input.begin() + 8192), 8192, 0);
    EXPECT_LT(blocks.size(), alone.size() * blockCount / 4);
}

TEST(BlockDeflateTest, ResetAndDestructionWithBlocksUnderWay) {
    const Bytes input = MixedBytes(300000, 7);
    {
        // Dropped with blocks pending and being deflated.
        BlockDeflate deflater(4096, 3);
        deflater.Append(input.data(), input.size());
    }
    BlockDeflate deflater(4096, 3);
    deflater.Append(input.data(), input.size());
    deflater.Reset();
    const Bytes second = MixedBytes(50000, 8);
    deflater.Append(second.data(), second.size());
    deflater.Finish();
    Bytes out(deflater.GetSize());
    deflater.CopyTo(out.data());
    EXPECT_TRUE(InflatesTo(out, second));
    EXPECT_THROW(deflater.Append(second.data(), 1), serialize_error);
    // Reset after a finished stream gives a fresh one, not the old blocks.
    deflater.Reset();
    deflater.Finish();
    out.assign(deflater.GetSize(), 0);
    deflater.CopyTo(out.data());
    EXPECT_TRUE(InflatesTo(out, Bytes()));
}

// A writer's block of several deflate blocks: a few megabytes of records.
Bytes LargeBlock(Bytes& content) {
    ObjectStreamWriter w(200000);
    const Bytes payload = MixedBytes(3 * BlockDeflate::kDefaultBlockSize + 12345, 3);
    for (std::size_t at = 0; at < payload.size(); at += 50000) {
        auto slot = w.BeginRecord(40);
        w.Write(payload.data() + at, std::min<std::size_t>(50000, payload.size() - at));
        w.EndRecord(slot);
    }
    Bytes block;
    w.TakeVector(block);
    content.clear();
    ObjectStreamReader r(200000, block.data(), block.size());
    content.resize(r.GetUncompressedSize());
    r.Read(content.data(), content.size());
    return block;
}

TEST(BlockDeflateTest, LargeWriterBlockReadsBackAndInflatesWithPlainZlib) {
    Bytes content;
    const Bytes block = LargeBlock(content);
    ASSERT_GT(content.size(), 3 * BlockDeflate::kDefaultBlockSize);
    Bytes stream(block.begin() + kObjectStreamHeaderSize, block.end());
    EXPECT_TRUE(InflatesTo(stream, content));
    ObjectStreamReader r(200000, block.data(), block.size());
    std::size_t records = 0;
    while (!r.AtEnd()) {
        auto extent = r.ReadRecordHeader();
        EXPECT_EQ(extent.id, 40);
        r.SkipRecord(extent);
        ++records;
    }
    EXPECT_EQ(records, (content.size() + 49999) / 50006);
}

TEST(BlockDeflateTest, LargeBlockCutOrDamagedIsRefused) {
    Bytes content;
    const Bytes good = LargeBlock(content);
    // Cut right after each sync flush, where the deflate data is sound so far but the stream never ends,
    // and at a few places inside blocks.
    std::vector<std::size_t> cuts = {kObjectStreamHeaderSize + 1, good.size() / 2, good.size() - 4,
                                     good.size() - 1};
    const std::uint8_t marker[] = {0x00, 0x00, 0xFF, 0xFF};
    for (auto at = good.begin() + kObjectStreamHeaderSize;
         (at = std::search(at, good.end(), marker, marker + 4)) != good.end(); ++at)
        cuts.push_back(static_cast<std::size_t>(at - good.begin()) + 4);
    ASSERT_GE(cuts.size(), 4u + 3u);
    for (std::size_t n : cuts) {
        SCOPED_TRACE(n);
        Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        const std::uint32_t compressed = static_cast<std::uint32_t>(n - kObjectStreamHeaderSize);
        std::memcpy(cut.data() + 8, &compressed, 4);
        EXPECT_THROW(
            {
                ObjectStreamReader r(200000, cut.data(), cut.size());
                r.Read(nullptr, r.GetUncompressedSize());
            },
            serialize_error);
    }
    for (std::size_t at : {good.size() / 3, good.size() * 2 / 3, good.size() - 2}) {
        SCOPED_TRACE(at);
        Bytes damaged = good;
        damaged[at] ^= 0x5A;
        ObjectStreamReader r(200000, damaged.data(), damaged.size());
        EXPECT_THROW(r.Read(nullptr, r.GetUncompressedSize()), serialize_error);
    }
}

} // namespace

// What a reader delivers from a block read in pieces of 4 KiB: the bytes up to the first refusal, and
// whether there was one.
struct Delivered {
    Bytes bytes;
    bool refused = false;
};

Delivered ReadInPieces(const Bytes& block, std::size_t wholeLimit) {
    Delivered out;
    try {
        ObjectStreamReader r(200000);
        r.SetWholeBlockLimit(wholeLimit);
        r.Open(block.data(), block.size());
        std::uint8_t piece[4096];
        while (!r.AtEnd()) {
            const std::size_t n = std::min<std::uint64_t>(sizeof piece, r.GetRemaining());
            r.Read(piece, n);
            out.bytes.insert(out.bytes.end(), piece, piece + n);
        }
    } catch (const serialize_error&) {
        out.refused = true;
    }
    return out;
}

// A block inflated whole and the same block streamed through the window deliver the same bytes and refuse
// the same damage at the same place: a damaged block gives what lies before its damage either way (a
// transfer keeps the objects read before it).
TEST(BlockDeflateTest, BlocksInflatedWholeOrStreamedDeliverAndRefuseAlike) {
    Bytes content;
    const Bytes large = LargeBlock(content);
    Bytes stored;
    {
        ObjectStreamWriter w(200000, BlockDeflate::kStored);
        w.Write(content.data(), 300000);
        w.TakeVector(stored);
    }
    auto flipped = [](Bytes block, std::size_t at) {
        block[at] ^= 0x5A;
        return block;
    };
    auto withSize = [](Bytes block, std::size_t offset, std::uint32_t value) {
        std::memcpy(block.data() + offset, &value, 4);
        return block;
    };
    std::uint32_t uncompressed = 0, compressed = 0;
    std::memcpy(&compressed, large.data() + 8, 4);
    std::memcpy(&uncompressed, large.data() + 12, 4);
    Bytes trailing = large;
    trailing.insert(trailing.end(), {1, 2, 3});
    struct Case {
        const char* name;
        Bytes block;
        bool refused;
        std::size_t deliveredAtLeast; // bytes of the sound content, delivered as they are
    };
    const Case cases[] = {
        {"sound", large, false, content.size()},
        {"stored blocks", stored, false, 300000},
        {"bytes after the checksum", withSize(trailing, 8, compressed + 3), false, content.size()},
        // Found when the last window is inflated.
        {"checksum damaged", flipped(large, large.size() - 2), true, content.size() - 200000 - 4096},
        {"deflate data damaged", flipped(large, large.size() * 2 / 3), true, 0},
        {"zlib header damaged", flipped(large, kObjectStreamHeaderSize + 1), true, 0},
        {"content shorter than the header says", withSize(large, 12, uncompressed + 1), true,
         content.size() - 4096},
        {"content longer than the header says", withSize(large, 12, uncompressed - 1), true,
         content.size() - 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Delivered whole = ReadInPieces(c.block, ObjectStreamReader::kDefaultWholeBlockLimit);
        const Delivered streamed = ReadInPieces(c.block, 0);
        EXPECT_EQ(whole.refused, c.refused);
        EXPECT_EQ(streamed.refused, c.refused);
        EXPECT_TRUE(whole.bytes == streamed.bytes);
        // Damaged deflate data may inflate to wrong bytes for a while before it is refused.
        ASSERT_GE(whole.bytes.size(), c.deliveredAtLeast);
        EXPECT_TRUE(std::equal(content.begin(), content.begin() + c.deliveredAtLeast, whole.bytes.begin()));
    }
}
