/*
 * Checks picture decoding, encoding and saving from script by passing real bytes and files through
 * the codecs. Sources are PNGs made by PixbufPng, the GIF bytes in kGif and bitmaps from
 * MakeBitmap; expected pixels are 0xAARRGGBB words. Files mostly live in a ScratchFolder, whose
 * name under its base depends only on the process id, so two alive at once below one base would
 * share a folder and the first to go would delete it for both. The resource test also writes
 * outside such a folder and removes those files by hand.
 */
#include "ImageFiles.h"

#include "com/BStr.h"
#include "core/FileUtilities.h"
#include "ui/ImageCodecs.h"
#include "ui/ScriptImage.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

using namespace imagetest;
namespace fs = std::filesystem;

namespace {

fs::path TempFolder() {
    return fs::temp_directory_path();
}

// A PNG written by the decoder library itself, RGB or RGBA, every pixel the same.
std::string PixbufPng(bool alpha, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // The new pixbuf's memory is not cleared, so the loops below have to write every pixel of the
    // 4 × 3 picture.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, 4, 3);
    // Rows may be padded beyond 4 × channels bytes, so a row is found through the stride, not
    // through the width.
    const int channels = alpha ? 4 : 3, stride = gdk_pixbuf_get_rowstride(pixbuf);
    guint8* data = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            guint8* p = data + y * stride + x * channels;
            p[0] = r, p[1] = g, p[2] = b;
            if (alpha)
                p[3] = a;
        }
    gchar* buffer = nullptr;
    gsize size = 0;
    // The encoder allocates the buffer and hands it over. PNG data contains zero bytes, so the
    // string is built from the size and not from a terminator.
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr));
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

// A 2 × 1 GIF: a red and a transparent pixel (the format is read only).
const unsigned char kGif[] = {'G', 'I', 'F', '8', '9',  'a',  2, 0, 1, 0,    0x80, 0, 0,    0xFF, 0,
                              0,   0,   0,   0,   0x21, 0xF9, 4, 1, 0, 0,    1,    0, 0x2C, 0,    0,
                              0,   0,   2,   0,   1,    0,    0, 2, 2, 0x44, 0x0A, 0, 0x3B};

} // namespace

TEST(ImageCodecs, PngAlphaIsKeptPremultipliedAndOpaquePngsHaveNone) {
    struct Case {
        bool fileAlpha, force;
        std::uint32_t expected;
        bool hasAlpha;
    } cases[] = {
        {false, false, 0xFFC86432u, false}, // 24-bit: opaque, no alpha
        {false, true, 0xFFC86432u, true},   // forced alpha: still opaque pixels
        {true, false, 0x80643219u, true},   // 32-bit, alpha 128: colours premultiplied
    };
    for (const Case& c : cases) {
        // PixbufPng ignores the alpha of 128 when the file has no alpha channel, so those cases
        // expect 0xFF. With alpha each colour is scaled by 128/255: 200 becomes 100 (0x64), 100
        // becomes 50 (0x32) and 50 becomes 25 (0x19).
        const std::string png = PixbufPng(c.fileAlpha, 200, 100, 50, 128);
        DibBitmap bitmap;
        ImageLoadOptions options;
        options.forceAlpha = c.force;
        ImageLoadResult result;
        ASSERT_TRUE(LoadImageFromBytes(bitmap, png.data(), png.size(), options, &result)) << result.error;
        EXPECT_EQ(bitmap.GetWidth(), 4);
        EXPECT_EQ(bitmap.GetHeight(), 3);
        EXPECT_EQ(result.hasAlpha, c.hasAlpha);
        EXPECT_EQ(bitmap.HasAlpha(), c.hasAlpha);
        // The last pixel of the last row is read, so a wrong row stride in the loader would show
        // here, where pixel (0, 0) would still look right.
        EXPECT_EQ(bitmap.GetPixel(3, 2), c.expected) << c.fileAlpha << c.force;
    }
    const std::string png = PixbufPng(true, 200, 100, 50, 128);
    DibBitmap straight;
    ImageLoadOptions options;
    // Straight alpha leaves the colours as the file has them: 200, 100, 50 stay C8, 64, 32 beside
    // the alpha 80.
    options.straightAlpha = true;
    ASSERT_TRUE(LoadImageFromBytes(straight, png.data(), png.size(), options));
    EXPECT_EQ(straight.GetPixel(0, 0), 0x80C86432u);
}

TEST(ImageCodecs, DamagedDataFailsWithAReasonAndLeavesTheBitmapEmpty) {
    const std::string png = PixbufPng(true, 1, 2, 3, 4);
    const std::string garbage = "this is no picture at all, only words";
    // Half a PNG still begins with the PNG signature, so it is recognised and then ends too early,
    // while the garbage matches no format at all. The two inputs fail at different stages.
    const std::string cut = png.substr(0, png.size() / 2);
    for (const std::string* bytes : {&garbage, &cut}) {
        DibBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateDib(2, 2, true)); // an old picture goes too
        ImageLoadResult result;
        EXPECT_FALSE(LoadImageFromBytes(bitmap, bytes->data(), bytes->size(), {}, &result));
        EXPECT_TRUE(bitmap.IsEmpty());
        EXPECT_FALSE(result.error.empty());
    }
    DibBitmap bitmap;
    ImageLoadResult result;
    EXPECT_FALSE(LoadImageResource(bitmap, u"/no/such/folder/picture.png", {}, &result));
    // The message has to name the file, so that a failed load can be traced to its picture.
    EXPECT_NE(result.error.find("picture.png"), std::string::npos) << result.error;
    // Null data of size zero is a plain failure, and the options and the result may both be left
    // out.
    EXPECT_FALSE(LoadImageFromBytes(bitmap, nullptr, 0));
}

TEST(ImageCodecs, EveryFormatSavesByItsExtensionAndReadsBack) {
    ScratchFolder folder(TempFolder());
    // Quadrants of 16 × 16 (whole blocks of the JPEG coder): red, green, half-clear blue.
    const DibBitmap picture = MakeBitmap(32, 32, true, [](int x, int y) {
        return x < 16 ? 0xFFFF0000u : (y < 16 ? 0xFF00FF00u : 0x80000080u);
    });
    struct Case {
        const char* name;
        const char* encoder;
        const char* magic;
        bool keepsAlpha;
        int tolerance;
    } cases[] = {
        {"a.png", "png", "\x89PNG", true, 0},      {"b.JPG", "jpeg", "\xFF\xD8", false, 40},
        {"c.jpeg", "jpeg", "\xFF\xD8", false, 40}, {"d.tif", "tiff", "II", true, 0},
        {"e.TIFF", "tiff", "II", true, 0},         {"f.bmp", "bmp", "BM", false, 0},
    };
    for (const Case& c : cases) {
        const fs::path path = folder.Path() / c.name;
        // The encoder follows from the extension without regard to case, which the names b.JPG and
        // e.TIFF cover.
        EXPECT_EQ(FindImageEncoder(platform::FromUtf8(path.string())), c.encoder) << c.name;
        ASSERT_EQ(SaveImage(picture, platform::FromUtf8(path.string())), S_OK) << c.name;
        // rfind with position 0 can match only at the start, so 0 means the file begins with the
        // magic bytes. This proves the format really written, whatever the name says.
        EXPECT_EQ(ReadAll(path).rfind(c.magic, 0), 0u) << c.name;
        DibBitmap back;
        ImageLoadResult result;
        ASSERT_TRUE(LoadImageResource(back, platform::FromUtf8(path.string()), {}, &result)) << result.error;
        ASSERT_EQ(back.GetWidth(), 32);
        EXPECT_EQ(result.hasAlpha, c.keepsAlpha) << c.name;
        // Compares the four bytes of two pixels one by one, each within the tolerance. With 40,
        // 0xFF against 0xD7 passes (255 - 215 = 40) and 0xD6 does not. JPEG is lossy and needs
        // this slack; a tolerance of 0 demands equal words.
        auto near = [&](std::uint32_t a, std::uint32_t b) {
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > c.tolerance)
                    return false;
            return true;
        };
        // The probes at 4 and 27 keep away from the colour edges at 16, where a lossy format may
        // mix neighbours.
        EXPECT_TRUE(near(back.GetPixel(4, 4), 0xFFFF0000u)) << c.name << std::hex << back.GetPixel(4, 4);
        EXPECT_TRUE(near(back.GetPixel(27, 4), 0xFF00FF00u)) << c.name << std::hex << back.GetPixel(27, 4);
        // Without alpha the half-clear blue is written as its colour (unpremultiplied), opaque.
        EXPECT_TRUE(near(back.GetPixel(27, 27), c.keepsAlpha ? 0x80000080u : 0xFF0000FFu))
            << c.name << std::hex << back.GetPixel(27, 27);
    }
}

TEST(ImageCodecs, GifIsReadWithItsTransparency) {
    DibBitmap bitmap;
    ImageLoadResult result;
    ASSERT_TRUE(LoadImageFromBytes(bitmap, kGif, sizeof kGif, {}, &result)) << result.error;
    // Stops here if the width is wrong, since pixel (1, 0) is read below.
    ASSERT_EQ(bitmap.GetWidth(), 2);
    EXPECT_TRUE(result.hasAlpha);
    EXPECT_EQ(bitmap.GetPixel(0, 0), 0xFFFF0000u);
    // Only the alpha is compared; the colour bits of a fully transparent pixel are left open.
    EXPECT_EQ(bitmap.GetPixel(1, 0) >> 24, 0u);
}

TEST(ImageCodecs, FailedSavesLeaveNoFileAndKeepTheOldOne) {
    ScratchFolder folder(TempFolder());
    const DibBitmap picture = MakeBitmap(3, 3, false, [](int, int) { return 0xFF102030u; });
    // No writer for the extension: nothing written.
    std::string error;
    EXPECT_EQ(SaveImage(picture, platform::FromUtf8((folder.Path() / "a.xyz").string()), {}, &error), E_FAIL);
    EXPECT_FALSE(error.empty());
    // Without an extension there is nothing to choose an encoder by, so this fails just like an
    // unknown one.
    EXPECT_EQ(SaveImage(picture, platform::FromUtf8((folder.Path() / "noextension").string())), E_FAIL);
    EXPECT_EQ(SaveImage(picture, platform::FromUtf8((folder.Path() / "a.gif").string())), E_FAIL)
        << "GIF is read only";
    // A folder that does not exist: E_FAIL.
    EXPECT_EQ(SaveImage(picture, platform::FromUtf8((folder.Path() / "none" / "a.png").string())), E_FAIL);
    // A named writer that cannot write this kind: the old file stays as it was.
    const fs::path kept = folder.Path() / "kept.png";
    WriteAll(kept, "old bytes");
    // The third argument names the writer and takes the place of the choice by extension;
    // otherwise "kept.png" would find the PNG writer and the old bytes would be replaced.
    EXPECT_EQ(SaveImage(picture, platform::FromUtf8(kept.string()), "no-such-writer"), E_FAIL);
    EXPECT_EQ(ReadAll(kept), "old bytes");
    // Counts the folder's entries: only kept.png may be there. This covers the failed saves above
    // as well, including that the folder "none" was not created on the way.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1)
        << "no temporary is left behind";
    // An empty bitmap is the caller's mistake and gets E_INVALIDARG, unlike the failures to write
    // above, which give E_FAIL.
    EXPECT_EQ(SaveImage(DibBitmap(), platform::FromUtf8(kept.string())), E_INVALIDARG);
}

TEST(ImageCodecs, ResourceNamesNeverReachTheFileSystem) {
    // A picture with the resource's name lies in the working folder and in the UI folder: neither is
    // read for "res://".
    const std::string png = PixbufPng(true, 9, 9, 9, 255);
    ScratchFolder ui(UIFolder());
    WriteAll(ui.Path() / "probe.png", png);
    // This copy lies outside the scratch folder, so it is removed by hand below. The checks in
    // between are EXPECTs, which do not leave the test early and skip the removal.
    WriteAll(fs::current_path() / "imagetest-probe.png", png);
    DibBitmap bitmap;
    ImageLoadResult result;
    EXPECT_FALSE(LoadImageResource(bitmap, u"res://imagetest-probe.png", {}, &result));
    EXPECT_FALSE(result.error.empty());
    // Names that climb out with "..", an empty name and a prefix in capitals must all fail too.
    for (const char16_t* name : {u"res://../probe.png", u"res://" /*empty*/, u"RES://x/../../probe.png"})
        EXPECT_FALSE(LoadImageResource(bitmap, name)) << platform::ToUtf8(name);
    fs::remove(fs::current_path() / "imagetest-probe.png");

    // A resource beside the library is found by its name alone, in either case of the prefix.
    const fs::path resources = fs::path(platform::ToUtf8(core::GetVynLibDir())) / "resources" / "PNG";
    // The name has no extension, so the loader has to recognise the PNG by its bytes. The process
    // id keeps parallel runs apart.
    const fs::path resource = resources / ("imagetest-" + std::to_string(::getpid()));
    WriteAll(resource, png);
    const std::u16string name = platform::FromUtf8(resource.filename().string());
    EXPECT_TRUE(LoadImageResource(bitmap, u"res://" + name));
    EXPECT_TRUE(LoadImageResource(bitmap, u"Res://" + name));
    // At alpha 255 premultiplying changes nothing, so 9, 9, 9 comes back as 09, 09, 09.
    EXPECT_EQ(bitmap.GetPixel(0, 0), 0xFF090909u);
    fs::remove(resource);
}

TEST(ScriptImages, SaveReportsWhetherTheFileWasWritten) {
    ScratchFolder folder(TempFolder());
    auto image = MakeCom<ImageObject>(MakeBitmap(4, 4, false, [](int, int) { return 0xFF336699u; }));
    // Goes through the object's script method with a BStr, which lives until the call has
    // returned.
    auto save = [&](const std::string& name) {
        BStr path(platform::FromUtf8((folder.Path() / name).string()));
        return image->save(path.Get());
    };
    EXPECT_EQ(save("shot.JPG"), S_OK);
    EXPECT_EQ(ReadAll(folder.Path() / "shot.JPG").rfind("\xFF\xD8", 0), 0u) << "JPEG by its extension";
    EXPECT_EQ(save("shot.xyz"), E_FAIL);
    EXPECT_FALSE(fs::exists(folder.Path() / "shot.xyz"));
    // A missing folder is not created for the caller; the save fails instead.
    EXPECT_EQ(save("missing/shot.png"), E_FAIL);
    EXPECT_EQ(image->save(nullptr), E_INVALIDARG);
    auto empty = MakeCom<ImageObject>();
    BStr path(platform::FromUtf8((folder.Path() / "empty.png").string()));
    // An image object without a picture reports E_FAIL, whereas SaveImage gives E_INVALIDARG for
    // an empty bitmap. Only a null path is a bad argument here.
    EXPECT_EQ(empty->save(path.Get()), E_FAIL);
    EXPECT_FALSE(fs::exists(folder.Path() / "empty.png"));
}
