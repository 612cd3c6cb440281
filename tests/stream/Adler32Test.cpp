// The block reader's checksum against zlib's own, and blocks whose zlib framing is damaged.
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <vector>

#include "core/Adler32.h"
#include "core/ObjectStreamReader.h"
#include "core/ObjectStreamWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every length up to a few steps, lengths around the point where the sums are reduced, long runs of the
// largest byte (the sums' worst case), at every alignment, from start values near the modulus.
TEST(Adler32Test, EqualsZlibsChecksum) {
    std::mt19937 random(7);
    Bytes bytes(3 * 5552 + 300);
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(random());
    const Bytes full(1 << 20, 0xFF);
    const std::uint32_t starts[] = {1, 0, 65520u << 16 | 65520u, 12345u << 16 | 54321u};
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 200; ++n)
        lengths.push_back(n);
    for (std::size_t n : {5535, 5536, 5537, 5551, 5552, 5553, 11072, 11104, 16656})
        lengths.push_back(n);
    for (std::uint32_t start : starts)
        for (std::size_t offset = 0; offset < 32; offset += 3)
            for (std::size_t n : lengths) {
                SCOPED_TRACE(testing::Message() << start << " " << offset << " " << n);
                ASSERT_EQ(UpdateAdler32(start, bytes.data() + offset, n),
                          adler32(start, bytes.data() + offset, static_cast<uInt>(n)));
            }
    for (std::uint32_t start : starts)
        for (std::size_t n : {std::size_t(5552), std::size_t(100000), full.size() - 1})
            EXPECT_EQ(UpdateAdler32(start, full.data() + 1, n),
                      adler32(start, full.data() + 1, static_cast<uInt>(n)));
}

// A block's content over several windows; every byte of the zlib header and of the checksum after the
// deflate data changed in turn: reading the content to its end is refused.
TEST(Adler32Test, DamagedZlibFramingIsRefused) {
    std::mt19937 random(3);
    Bytes content(70000);
    for (std::uint8_t& b : content)
        b = static_cast<std::uint8_t>(random() % 7);
    ObjectStreamWriter w(1000);
    w.Write(content.data(), content.size());
    Bytes good;
    w.TakeVector(good);
    {
        ObjectStreamReader r(4096, good.data(), good.size());
        Bytes back(r.GetUncompressedSize());
        r.Read(back.data(), back.size());
        EXPECT_EQ(back, content);
    }
    std::vector<std::size_t> places = {kObjectStreamHeaderSize, kObjectStreamHeaderSize + 1};
    for (std::size_t i = 4; i >= 1; --i)
        places.push_back(good.size() - i);
    for (std::size_t at : places)
        for (std::uint8_t mask : {0x01, 0x80}) {
            SCOPED_TRACE(testing::Message() << at << " " << int(mask));
            Bytes damaged = good;
            damaged[at] ^= mask;
            EXPECT_THROW(
                {
                    ObjectStreamReader r(4096, damaged.data(), damaged.size());
                    r.Read(nullptr, r.GetUncompressedSize());
                },
                serialize_error);
        }
}

} // namespace
