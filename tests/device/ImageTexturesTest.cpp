// Image textures: padding to powers of two, limits, the per-device cache and the size setting.
#include "display/ImageTextures.h"
#include "DeviceFixture.h"
#include "core/SettingsFile.h"
#include "platform/IniFile.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace devicetest {
namespace {

// A bitmap whose pixel (x, y) is 0xFF000000 | y << 12 | x, so every texel tells where it came from.
TextureBitmap Numbered(std::uint32_t w, std::uint32_t h) {
    TextureBitmap b;
    b.width = w;
    b.height = h;
    // Four bytes per pixel. The width is widened to size_t first, so the product is not cut to 32
    // bits.
    b.pixels.resize(std::size_t(w) * h * 4);
    // x has the low 12 bits and y the next 12, so values stay distinct while both sides are at
    // most 4096.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            b.Row(y)[x] = 0xFF000000u | (y << 12) | x;
    return b;
}

// Gives each test its own settings file in a fresh temporary directory. The settings path, the two
// image providers and the remembered maximum size outlive a single test, so the destructor puts
// them back.
class ImageTextures : public DeviceFixture {
protected:
    ImageTextures() {
        // mkdtemp replaces the X characters in place, so this must be a writable array, and m_dir
        // can take its value only after the call.
        char pattern[] = "/tmp/vyn_device_XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // Saved before SetPath replaces it; the destructor needs the former path.
        m_savedPath = core::GetSettingsFile().GetPath();
        core::GetSettingsFile().SetPath(platform::FromUtf8(m_dir + "/vyn.ini"));
        // The maximum size is read once and then remembered, so a value left from earlier must be
        // dropped after the path changes.
        ResetMaxTextureSize();
    }
    ~ImageTextures() override {
        // The tests' provider lambdas may capture locals by reference, and those locals are gone
        // by the time the fixture is destroyed.
        SetImageFileProvider(nullptr);
        SetIconImageProvider(nullptr);
        core::GetSettingsFile().SetPath(m_savedPath);
        ResetMaxTextureSize();
        std::filesystem::remove_all(m_dir);
    }
    // Replaces the settings file and makes the next size query read it. The order matters: write
    // the file, drop the cached profile data, then drop the remembered maximum size.
    void StoreSettings(const std::string& text) {
        const std::string path = m_dir + "/vyn.ini";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the cache is flushed. Binary mode keeps the \r\n pairs as given.
        std::ofstream(path, std::ios::binary) << text;
        platform::FlushProfileCache(platform::FromUtf8(path));
        ResetMaxTextureSize();
    }
    // Reads the value back through a separate SettingsFile on the same path, to check what was
    // stored and not what GetMaxTextureSize remembers.
    std::string StoredMaxSize() {
        std::uint32_t value = 0;
        core::SettingsFile reader(platform::FromUtf8(m_dir + "/vyn.ini"));
        return reader.ReadInt(u"View", u"MaxTextureSize", value) ? std::to_string(value) : "missing";
    }
    std::string m_dir;
    platform::WString m_savedPath;
};

TEST_F(ImageTextures, IconIsPaddedByRepeatingItsLastColumnAndRow) {
    DeviceRecord& record = Record();
    const TextureBitmap icon = Numbered(20, 20);
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    ASSERT_EQ(Direct3D::GetBitmapTexture(record, icon, false, false, u"icon", size, &texture), S_OK);
    // The first two numbers are the texture's size, the last two the part the image covers: 20 is
    // padded up to 32.
    EXPECT_EQ(size, (TextureSizeRecord{32, 32, 20, 20}));
    auto& fake = dynamic_cast<FakeTexture&>(*texture);
    // Texels from 20 on repeat index 19: texel (25, 3) shows pixel (19, 3), and texel (31, 31)
    // shows pixel (19, 19).
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 32; ++x)
            EXPECT_EQ(fake.Texel(x, y), icon.Row(std::min(y, 19u))[std::min(x, 19u)]) << x << " " << y;
}

TEST_F(ImageTextures, ImageFileDropsItsTopRowAndLeftColumn) {
    DeviceRecord& record = Record();
    int loads = 0;
    SetImageFileProvider([&](const platform::WString& key, TextureBitmap& b) {
        ++loads;
        if (key != u"/pictures/back.png")
            return false;
        // One more than a power of two each way: without the first row and column 32 × 16 remain,
        // so no padding is needed.
        b = Numbered(33, 17);
        return true;
    });
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    ASSERT_EQ(Direct3D::GetImageTexture(record, u"/pictures/back.png", size, &texture), S_OK);
    EXPECT_EQ(size, (TextureSizeRecord{32, 16, 32, 16}));
    auto& fake = dynamic_cast<FakeTexture&>(*texture);
    // Texel (0, 0) is pixel (1, 1) of the file, and the last texel (31, 15) is pixel (32, 16).
    EXPECT_EQ(fake.Texel(0, 0), 0xFF000000u | (1 << 12) | 1);
    EXPECT_EQ(fake.Texel(31, 15), 0xFF000000u | (16 << 12) | 32);
    EXPECT_EQ(Direct3D::GetImageTexture(record, u"/pictures/missing.png", size, &texture), E_FAIL);
    // The pointer still held the texture of the successful call, so this shows that a failure
    // clears it.
    EXPECT_FALSE(texture);
    EXPECT_EQ(Direct3D::GetImageTexture(record, u"/pictures/back.png", size, nullptr), E_POINTER);
}

TEST_F(ImageTextures, SettingLimitsTheImageAndScalesItDown) {
    // Must come before the first texture request, because the limit is read only once.
    StoreSettings("[View]\r\nMaxTextureSize=512\r\n");
    DeviceRecord& record = Record();
    TextureBitmap wide = Numbered(1000, 300);
    for (std::uint32_t y = 0; y < 300; ++y)
        for (std::uint32_t x = 0; x < 1000; ++x)
            wide.Row(y)[x] = x < 500 ? 0xFF0000FFu : 0xFFFF0000u; // blue half, red half
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    ASSERT_EQ(Direct3D::GetBitmapTexture(record, wide, false, false, u"wide", size, &texture), S_OK);
    // Each side is limited by itself: 1000 shrinks to 512 while 300 stays, so the proportions
    // change. The 300 rows are then padded to 512.
    EXPECT_EQ(size, (TextureSizeRecord{512, 512, 512, 300}));
    auto& fake = dynamic_cast<FakeTexture&>(*texture);
    // The colour edge lands near column 256 after scaling. Columns 10 and 500 are far from it, so
    // averaging cannot mix the two colours there.
    EXPECT_EQ(fake.Texel(10, 10), 0xFF0000FFu);
    EXPECT_EQ(fake.Texel(500, 10), 0xFFFF0000u);
    EXPECT_EQ(fake.Texel(10, 400), 0xFF0000FFu); // padding repeats the last row
}

TEST_F(ImageTextures, DeviceLimitAppliesToo) {
    // Set before Record() is called, because the record has capabilities of its own that the
    // texture code goes by.
    world.caps.maxTextureWidth = 64;
    DeviceRecord& record = Record();
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    ASSERT_EQ(Direct3D::GetBitmapTexture(record, Numbered(100, 10), false, false, u"k", size, &texture),
              S_OK);
    // 100 is scaled down to the limit of 64; 10 is within the limits and is only padded to 16.
    EXPECT_EQ(size, (TextureSizeRecord{64, 16, 64, 10}));
}

TEST_F(ImageTextures, OneKeyOneTextureUntilRemoved) {
    DeviceRecord& record = Record();
    int loads = 0;
    SetIconImageProvider([&](const platform::WString&, TextureBitmap& b) {
        ++loads;
        b = Numbered(8, 8);
        return true;
    });
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> first, second, third;
    ASSERT_EQ(Direct3D::GetIconTexture(record, u"Grip.png", size, &first), S_OK);
    ASSERT_EQ(Direct3D::GetIconTexture(record, u"Grip.png", size, &second), S_OK);
    EXPECT_EQ(first, second);
    // Both requests used the same key, so the second was answered from the cache without creating
    // a texture.
    EXPECT_EQ(world.Count("CreateTexture"), 1);
    d3d.RemoveCachedTexture(u"Grip.png");
    ASSERT_EQ(Direct3D::GetIconTexture(record, u"Grip.png", size, &third), S_OK);
    // first still owns the old texture, so the new one cannot happen to reuse its address and make
    // this comparison misleading.
    EXPECT_NE(third, first);
    EXPECT_EQ(world.Count("CreateTexture"), 2);
    EXPECT_EQ(size, (TextureSizeRecord{8, 8, 8, 8}));
}

TEST_F(ImageTextures, MipMapsOnlyWhereTheDeviceMakesThem) {
    DeviceRecord& record = Record();
    SetIconImageProvider([](const platform::WString&, TextureBitmap& b) {
        b = Numbered(8, 8);
        return true;
    });
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    ASSERT_EQ(Direct3D::GetIconTextureMipmapped(record, u"a", size, &texture), S_OK);
    EXPECT_EQ(world.Count("CreateTexture 8x8 mips"), 1);
    EXPECT_EQ(dynamic_cast<FakeTexture&>(*texture).mipGenerations, 1);
    // Switched off in the record itself. The next request uses a new key, as the cached texture
    // for "a" would be returned without testing anything.
    record.caps.autoGenMipMaps = false;
    ASSERT_EQ(Direct3D::GetIconTextureMipmapped(record, u"b", size, &texture), S_OK);
    // The request for "b" succeeded, yet the count of textures with mipmaps did not grow: it was
    // made without them.
    EXPECT_EQ(world.Count("CreateTexture 8x8 mips"), 1);
}

// Colour is divided by alpha: 128 × 255 / 128 = 255 and 64 × 255 / 64 = 255. Alpha itself stays
// 128 (0x80) and 64 (0x40). A clear pixel has no alpha to divide by and stays zero.
TEST_F(ImageTextures, PremultipliedPixelsBecomeStraightAlpha) {
    DeviceRecord& record = Record();
    TextureBitmap b;
    b.width = b.height = 2;
    b.premultiplied = true;
    // B, G, R, A: half-transparent white and a quarter-opaque red, premultiplied; opaque and clear kept.
    b.pixels = {128, 128, 128, 128, 0, 0, 64, 64, 10, 20, 30, 255, 0, 0, 0, 0};
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    ASSERT_EQ(Direct3D::GetBitmapTexture(record, b, false, false, u"p", size, &texture), S_OK);
    auto& fake = dynamic_cast<FakeTexture&>(*texture);
    EXPECT_EQ(fake.Texel(0, 0), 0x80FFFFFFu);
    EXPECT_EQ(fake.Texel(1, 0), 0x40FF0000u);
    EXPECT_EQ(fake.Texel(0, 1), 0xFF1E140Au);
    EXPECT_EQ(fake.Texel(1, 1), 0x00000000u);
}

TEST_F(ImageTextures, FailedUploadCachesNothing) {
    DeviceRecord& record = Record();
    // The device's out-of-memory code reaches the caller as a plain E_FAIL.
    world.Fail("CreateTexture", E_OUTOFMEMORY);
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    EXPECT_EQ(Direct3D::GetBitmapTexture(record, Numbered(4, 4), false, false, u"x", size, &texture), E_FAIL);
    EXPECT_TRUE(record.textureCache.empty());
    EXPECT_EQ(Direct3D::GetBitmapTexture(record, TextureBitmap{}, false, false, u"x", size, &texture),
              E_FAIL);
    // The same key now works, so neither the failed creation nor the empty bitmap left an entry
    // behind.
    EXPECT_EQ(Direct3D::GetBitmapTexture(record, Numbered(4, 4), false, false, u"x", size, &texture), S_OK);
}

// A missing, zero or non-numeric value gives 2048, and that default is written back to the file. A
// valid value is kept as it is.
TEST_F(ImageTextures, MaxTextureSizeSetting) {
    struct Case {
        const char* stored; // the file's text, or null for no file
        std::uint32_t expected;
        const char* storedAfter;
    };
    for (const Case& c :
         {Case{nullptr, 2048, "2048"}, Case{"[View]\r\nMaxTextureSize=1024\r\n", 1024, "1024"},
          Case{"[View]\r\nMaxTextureSize=0\r\n", 2048, "2048"},
          Case{"[View]\r\nMaxTextureSize=large\r\n", 2048, "2048"}}) {
        SCOPED_TRACE(c.stored ? c.stored : "no file");
        // Also resets the remembered size, without which the second case would still see the first
        // one's result.
        StoreSettings(c.stored ? c.stored : "");
        // Must come before the check of the file, since it is this query that writes the default
        // back.
        EXPECT_EQ(GetMaxTextureSize(), c.expected);
        EXPECT_EQ(StoredMaxSize(), c.storedAfter);
        // Read once: a later change of the file is not seen.
        core::GetSettingsFile().WriteInt(u"View", u"MaxTextureSize", 64u);
        EXPECT_EQ(GetMaxTextureSize(), c.expected);
    }
}

TEST(ImageBitmaps, ScalingAveragesTheCoveredPixels) {
    TextureBitmap b;
    b.width = 4;
    b.height = 1;
    b.pixels = {0, 0, 0, 255, 100, 100, 100, 255, 200, 200, 200, 255, 255, 255, 255, 255};
    const TextureBitmap half = CreateScaledBitmap(b, 2, 1);
    ASSERT_EQ(half.width, 2u);
    // The first two pixels average to (0 + 100) / 2 = 50.
    EXPECT_EQ(half.pixels[0], 50);
    // Byte 4 starts the second pixel: (200 + 255) / 2 = 227.5, rounded up to 228.
    EXPECT_EQ(half.pixels[4], 228);
    const TextureBitmap dropped = DropFirstRowAndColumn(b);
    EXPECT_TRUE(dropped.IsEmpty()); // one row: nothing left
}

} // namespace
} // namespace devicetest
