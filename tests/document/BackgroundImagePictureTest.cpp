// Decoding background-image pictures: PNG, JPEG, BMP and TIFF files written here through gdk-pixbuf and a
// tiny GIF of the test data decode at their sizes, from a file and from bytes; truncated or garbage bytes
// give no picture and leave the image as it was otherwise; an embedded picture decodes from its bytes.
#include "DocumentTestSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "document/BackgroundImage.h"
#include "document/BackgroundImagePicture.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        folder = fs::temp_directory_path() / ("vynbgpicture-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // A 7 × 5 picture (red left half, blue right half) saved by gdk-pixbuf in the format.
    std::string Write(const char* type, const char* extension) const {
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 7, 5);
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                guchar* p = pixels + y * stride + x * 3;
                p[0] = x < 3 ? 220 : 20, p[1] = 30, p[2] = x < 3 ? 20 : 220;
            }
        const std::string path = (folder / (std::string("picture.") + extension)).string();
        GError* error = nullptr;
        const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), type, &error, nullptr);
        g_object_unref(pixbuf);
        EXPECT_TRUE(saved) << (error ? error->message : type);
        if (error)
            g_error_free(error);
        return path;
    }
    fs::path folder;
};

TEST_F(PictureFiles, EveryFormatDecodesAtItsSizeFromAFileAndFromBytes) {
    struct Case {
        const char* type;
        const char* extension;
    } cases[] = {{"png", "png"}, {"jpeg", "jpg"}, {"bmp", "bmp"}, {"tiff", "tif"}};
    for (const Case& c : cases) {
        const std::string path = Write(c.type, c.extension);
        TextureBitmap pixels;
        std::string reason;
        ASSERT_TRUE(DecodeBackgroundImageFile(path, pixels, reason)) << c.type << ": " << reason;
        EXPECT_EQ(pixels.width, 7u) << c.type;
        EXPECT_EQ(pixels.height, 5u) << c.type;
        // B, G, R, A: the left half red, the right half blue (within the lossy formats' error).
        const std::uint8_t* left = pixels.pixels.data() + (2 * 7 + 0) * 4;
        const std::uint8_t* right = pixels.pixels.data() + (2 * 7 + 6) * 4;
        EXPECT_GT(left[2], 150) << c.type;
        EXPECT_GT(right[0], 150) << c.type;
        EXPECT_EQ(left[3], 255) << c.type;
        const std::vector<std::uint8_t> bytes = ReadBytes(path);
        TextureBitmap fromBytes;
        ASSERT_TRUE(DecodeBackgroundImageBytes(bytes.data(), bytes.size(), fromBytes, reason)) << c.type;
        EXPECT_EQ(fromBytes.pixels, pixels.pixels) << c.type;
    }
    TextureBitmap gif;
    std::string reason;
    ASSERT_TRUE(DecodeBackgroundImageFile(std::string(VYN_DOCUMENT_TEST_DATA) + "/tiny.gif", gif, reason))
        << reason;
    EXPECT_EQ(gif.width, 3u);
    EXPECT_EQ(gif.height, 2u);
    // The first pixel is red, the second green (B, G, R, A).
    EXPECT_EQ(gif.Row(0)[0], 0xFFFF0000u);
    EXPECT_EQ(gif.Row(0)[1], 0xFF00FF00u);
}

TEST_F(PictureFiles, TruncatedOrGarbageBytesGiveNoPictureAndChangeNothingElse) {
    const std::vector<std::uint8_t> png = ReadBytes(Write("png", "png"));
    const std::vector<std::uint8_t> truncated(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2));
    const std::vector<std::uint8_t> garbage(300, 0x5A);
    for (const auto* bytes : {&truncated, &garbage}) {
        TextureBitmap pixels;
        std::string reason;
        EXPECT_FALSE(DecodeBackgroundImageBytes(bytes->data(), bytes->size(), pixels, reason));
        EXPECT_TRUE(pixels.IsEmpty());
        EXPECT_FALSE(reason.empty());
        ComPtr<BackgroundImage> image;
        EXPECT_EQ(CreateBackgroundImageFromBytes(*bytes, &image), S_OK);
        EXPECT_FALSE(image) << "no image without a picture";
    }
    // A loaded image given a damaged file keeps its name, placement and flags, and has no picture.
    ComPtr<BackgroundImage> image;
    ASSERT_EQ(
        CreateBackgroundImageFromFile(platform::FromUtf8((folder / "picture.png").string()), u"", &image),
        S_OK);
    ASSERT_TRUE(image->IsPictureLoaded());
    image->SetPlacement(ParamPlane({1, 2, 3}, {1, 0, 0}, {0, 1, 0}), 7, 5);
    image->SetHiddenQuietly(true);
    {
        std::ofstream out((folder / "picture.png").string(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(truncated.data()), std::streamsize(truncated.size()));
    }
    image->Reload();
    EXPECT_FALSE(image->IsPictureLoaded());
    EXPECT_EQ(image->GetWidth(), 7);
    EXPECT_TRUE(image->IsHidden());
    EXPECT_EQ(image->GetFrame().origin.z, 3);
}

TEST_F(PictureFiles, AnEmbeddedPictureDecodesFromItsBytes) {
    const std::vector<std::uint8_t> jpeg = ReadBytes(Write("jpeg", "jpg"));
    fs::remove(folder / "picture.jpg");
    ComPtr<BackgroundImage> image;
    ASSERT_EQ(CreateBackgroundImageFromBytes(jpeg, &image), S_OK);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->IsPictureLoaded());
    EXPECT_EQ(image->GetPixelWidth(), 7u);
    EXPECT_EQ(image->GetPictureBytes(), jpeg) << "kept for the next save";
}

} // namespace
