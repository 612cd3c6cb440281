/*
 * Checks how bitmaps are scaled, stripped of their guides and blended, and how the caches for
 * frame images and icons load, keep and refuse files. Pictures are computed pixel by pixel, so the
 * expected colours can be worked out by hand; those a cache must read are turned into PNG bytes
 * and written under the UI folder. Drawing tests paint on a small canvas and read single pixels
 * back. The caches and the scratch bitmap outlive a single test, so cache tests use names of their
 * own and the scratch test measures before it grows.
 */
#include "ImageFiles.h"

#include "ui/IconCache.h"
#include "ui/ImageCache.h"
#include "ui/ImageCodecs.h"

#include <cairo.h>

using namespace imagetest;
namespace fs = std::filesystem;

namespace {

// A frame image with guides: 1 + 20 pixels wide and high, guides at 5 and 15 both ways; the body is
// opaque grey, its corners (5 × 5 inside the guide border) half-clear red.
DibBitmap FramePicture(int topGuides = 2) {
    // Pixels are premultiplied: 0x80800000 is red at half strength with alpha 0x80. With topGuides
    // at 1 the mark at x = 15 is missing, which gives the picture the cache has to refuse.
    return MakeBitmap(21, 21, true, [&](int x, int y) -> std::uint32_t {
        if (y == 0)
            return (x == 5 && topGuides > 0) || (x == 15 && topGuides > 1) ? 0xFF000000u : 0u;
        if (x == 0)
            return y == 5 || y == 15 ? 0xFF000000u : 0u;
        const bool corner = (x <= 5 || x >= 16) && (y <= 5 || y >= 16);
        return corner ? 0x80800000u : 0xFF808080u;
    });
}

std::string Encoded(const DibBitmap& bitmap) {
    // The process id keeps test programs running side by side from sharing the file. Calls within
    // one process reuse the name, which works because each reads the bytes back and removes the
    // file before it returns.
    const fs::path path = fs::temp_directory_path() / ("imagetest-" + std::to_string(::getpid()) + ".png");
    EXPECT_EQ(SaveImage(bitmap, platform::FromUtf8(path.string())), S_OK);
    std::string bytes = ReadAll(path);
    fs::remove(path);
    return bytes;
}

// An image surface to draw on, filled with one colour.
struct Canvas {
    DibBitmap bitmap;
    cairo_t* cr = nullptr;
    Canvas(int w, int h, std::uint32_t fill) {
        bitmap = MakeBitmap(w, h, true, [&](int, int) { return fill; });
        cr = bitmap.GetDC();
    }
    ~Canvas() { bitmap.ReleaseDC(); }
    std::uint32_t At(int x, int y) {
        // Cairo may hold drawing back; the flush brings it into the pixel memory before the pixel
        // is read.
        cairo_surface_flush(bitmap.GetSurface());
        return bitmap.GetPixel(x, y);
    }
    void Save(const char* name) {
        fs::create_directories(VYN_TEST_OUTPUT);
        cairo_surface_write_to_png(bitmap.GetSurface(), (fs::path(VYN_TEST_OUTPUT) / name).c_str());
    }
};

} // namespace

TEST(DibBitmaps, ScalingChoosesItsFilterAndKeepsEdgesAndAlpha) {
    // Bilinear is expected where both sides grow, as from 100 × 100 to 200 × 200. In the other
    // cases at least one side shrinks or stays, as the width does in 100 × 200, and that is enough
    // for Bicubic.
    struct Case {
        int w, h;
        ScaleFilter filter;
    } cases[] = {{200, 200, ScaleFilter::Bilinear},
                 {200, 50, ScaleFilter::Bicubic},
                 {50, 50, ScaleFilter::Bicubic},
                 {100, 200, ScaleFilter::Bicubic}};
    const DibBitmap source =
        MakeBitmap(100, 100, true, [](int x, int) { return x < 50 ? 0xFFFF0000u : 0x800000FFu; });
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseScaleFilter(100, 100, c.w, c.h), c.filter) << c.w << "x" << c.h;
        DibBitmap scaled;
        CreateScaledBitmap(source, c.w, c.h, scaled, true);
        ASSERT_EQ(scaled.GetWidth(), c.w);
        ASSERT_EQ(scaled.GetHeight(), c.h);
        // The edges keep their colours (no transparent black filtered in), the halves stay apart.
        EXPECT_EQ(scaled.GetPixel(0, 0), 0xFFFF0000u);
        EXPECT_EQ(scaled.GetPixel(0, c.h - 1), 0xFFFF0000u);
        EXPECT_EQ(scaled.GetPixel(c.w - 1, c.h - 1), 0x800000FFu);
        EXPECT_EQ(scaled.GetPixel(c.w / 4, c.h / 2), 0xFFFF0000u);
    }
    DibBitmap scaled;
    CreateScaledBitmap(source, 0, 10, scaled, true);
    EXPECT_TRUE(scaled.IsEmpty());
    CreateScaledBitmap(source, 10, 10, scaled, false);
    EXPECT_EQ(scaled.GetPixel(9, 9) >> 24, 0xFFu) << "without alpha the copy is opaque";
}

TEST(DibBitmaps, StripGuidesDropsTheTopRowAndLeftColumn) {
    const DibBitmap frame = FramePicture();
    DibBitmap stripped;
    ASSERT_EQ(StripGuides(frame, stripped), S_OK);
    EXPECT_EQ(stripped.GetWidth(), 20);
    EXPECT_EQ(stripped.GetHeight(), 20);
    EXPECT_TRUE(stripped.HasAlpha());
    EXPECT_EQ(stripped.GetPixel(0, 0), frame.GetPixel(1, 1));
    EXPECT_EQ(stripped.GetPixel(10, 19), frame.GetPixel(11, 20));
    EXPECT_EQ(StripGuides(DibBitmap(), stripped), E_FAIL);
    EXPECT_EQ(StripGuides(MakeBitmap(1, 5, true, [](int, int) { return 0u; }), stripped), E_FAIL);
}

TEST(DibBitmaps, ScratchBitmapGrowsToTheLargerOfEachSide) {
    DibBitmap& first = GetScratchBitmap(30, 10);
    EXPECT_GE(first.GetWidth(), 30);
    // The sizes are taken before the second call because both references name one bitmap, which
    // that call may enlarge. Earlier use in the process may already have made it larger than 30 ×
    // 10, so the expected height is the greater of what it has and 40.
    const int width = first.GetWidth(), height = std::max(first.GetHeight(), 40);
    DibBitmap& second = GetScratchBitmap(5, 40);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.GetWidth(), width);
    EXPECT_EQ(second.GetHeight(), height);
    EXPECT_TRUE(second.HasAlpha());
}

TEST(DibBitmaps, DrawingBlendsWithAlphaAndCopiesWithout) {
    Canvas canvas(4, 1, 0xFF00FF00u);
    // A premultiplied blend is source + target × (255 − alpha) / 255: green 255 × 127 / 255 leaves
    // 0x7F, and red 0x80 is added unscaled.
    const DibBitmap clear = MakeBitmap(1, 1, true, [](int, int) { return 0x80800000u; });
    DibBitmap opaqueFlagOff = MakeBitmap(1, 1, false, [](int, int) { return 0xFF0000FFu; });
    clear.DrawAt(canvas.cr, 0, 0);
    opaqueFlagOff.DrawAt(canvas.cr, 1, 0);
    clear.DrawInto(canvas.cr, {2, 0, 4, 1});
    EXPECT_EQ(canvas.At(0, 0), 0xFF807F00u); // half red over green
    EXPECT_EQ(canvas.At(1, 0), 0xFF0000FFu);
    EXPECT_EQ(canvas.At(3, 0), 0xFF807F00u);
}

TEST(FrameImages, NarrowRectanglesShrinkTheCornersAndDrawNoMiddles) {
    FrameImage image;
    image.bitmap = FramePicture();
    ASSERT_TRUE(FindImageGuides(image.bitmap.Row(0), image.bitmap.GetStride() / 4, 21, 21, image.guides));
    EXPECT_EQ(image.guides.x0, 5);
    EXPECT_EQ(image.guides.x1, 15);
    NinePartRects parts;
    // Fixed width 5 + (21 − 15) = 11; 8 pixels are too few.
    ComputeImageRects(image, {100, 0, 108, 40}, 0, parts);
    EXPECT_TRUE(parts.parts[0].present && parts.parts[2].present && parts.parts[6].present);
    EXPECT_FALSE(parts.parts[1].present);
    EXPECT_FALSE(parts.parts[4].present);
    // The 8 pixels are shared in the ratio 5 to 6, and each corner gets one more so that rounding
    // leaves no gap: 40 / 11 is 3, so the left one ends at 104; 48 / 11 is 4, so the right one
    // starts at 103. They overlap by one pixel.
    EXPECT_EQ(parts.parts[0].destination.right, 100 + 8 * 5 / 11 + 1);
    EXPECT_EQ(parts.parts[2].destination.left, 108 - 8 * 6 / 11 - 1);
    EXPECT_TRUE(parts.parts[3].present) << "the height has room for the left middle";
    ComputeImageRects(image, {0, 0, 60, 40}, 0, parts);
    for (const auto& part : parts.parts)
        EXPECT_TRUE(part.present);
}

TEST(FrameImages, TheCacheRefusesImagesWithoutGuidesUntilTheyHaveThem) {
    ScratchFolder ui(UIFolder());
    const std::u16string name = ui.Relative("Frame.png");
    WriteAll(ui.Path() / "Frame.png", Encoded(FramePicture(1)));
    // The file has only one top guide. The refusal must not be remembered, since the same name is
    // asked for again once the file has both.
    EXPECT_EQ(ImageCache::Get().GetImage(name), nullptr);
    WriteAll(ui.Path() / "Frame.png", Encoded(FramePicture(2)));
    const FrameImage* image = ImageCache::Get().GetImage(name);
    ASSERT_NE(image, nullptr) << "a refused image is tried again";
    EXPECT_EQ(image->guides.y1, 15);
    fs::remove(ui.Path() / "Frame.png");
    EXPECT_EQ(ImageCache::Get().GetImage(name), image) << "kept until shutdown";
    EXPECT_EQ(ImageCache::Get().GetImage(u"../Frame.png"), nullptr);

    // Drawn: corners blend over the target, the middle is opaque grey; outside the update rectangle
    // nothing changes.
    Canvas canvas(80, 40, 0xFF0000FFu);
    // The frame covers x 10 to 69, but the update rectangle ends at 60: x = 65 lies inside the
    // frame and still keeps the canvas blue.
    DrawCachedImage(canvas.cr, name, {10, 5, 70, 35}, {0, 0, 60, 40});
    canvas.Save("frame-image.png");
    EXPECT_EQ(canvas.At(11, 6), 0xFF80007Fu);  // half red over blue
    EXPECT_EQ(canvas.At(40, 20), 0xFF808080u); // the stretched centre
    EXPECT_EQ(canvas.At(65, 20), 0xFF0000FFu); // beyond the update rectangle
    EXPECT_EQ(canvas.At(5, 20), 0xFF0000FFu);  // beyond the rectangle
    DrawCachedImage(canvas.cr, ui.Relative("Missing.png"), {0, 0, 80, 40}, {0, 0, 80, 40});
    EXPECT_EQ(canvas.At(5, 20), 0xFF0000FFu);
}

TEST(Icons, AResourceNameTakesTheIconsFileFirstAndKeepsItsChoice) {
    ScratchFolder icons(UIFolder() / "icons");
    // The folder lends its name to the icon, which lies beside it and not in it; the test
    // therefore removes the file itself.
    const std::string stem = icons.Path().filename().string();
    // "res://<folder>/A" would climb into a folder; icons are plain names, so use the file beside it.
    const fs::path file = UIFolder() / "icons" / (stem + "-A.png");
    WriteAll(file, Encoded(MakeBitmap(6, 4, true, [](int, int) { return 0xFF112233u; })));
    const std::u16string name = u"res://" + platform::FromUtf8(stem + "-A");
    IconCache& cache = IconCache::Get();
    EXPECT_EQ(cache.ResolveKey(name), core::GetUIDir() + u"icons/" + platform::FromUtf8(stem + "-A.png"));
    IconEntry* icon = cache.GetImage(name);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->image.GetPixel(0, 0), 0xFF112233u);
    fs::remove(file);
    EXPECT_EQ(cache.ResolveKey(name), core::GetUIDir() + u"icons/" + platform::FromUtf8(stem + "-A.png"))
        << "the resolved key is remembered";
    EXPECT_EQ(cache.GetImage(name), icon);

    // Without the file the name is the resource's, looked up among the library's resources only.
    const std::u16string other = u"res://" + platform::FromUtf8(stem + "-B");
    EXPECT_EQ(cache.ResolveKey(other), other);
    EXPECT_EQ(cache.GetImage(other), nullptr);

    int width = 0, height = 0;
    EXPECT_TRUE(GetIconSize(name, width, height));
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 4);
    EXPECT_FALSE(GetIconSize(other, width, height));
}

TEST(Icons, DrawingAlignsClipsAndScales) {
    ScratchFolder ui(UIFolder());
    WriteAll(ui.Path() / "Dot.png", Encoded(MakeBitmap(4, 4, true, [](int, int) { return 0xFFFF0000u; })));
    const std::u16string name = ui.Relative("Dot.png");
    Canvas canvas(20, 20, 0xFF000000u);
    DrawIconAligned(canvas.cr, name, {0, 0, 20, 20}, {0, 0, 20, 20}, 1, 1); // centred: 8..12
    EXPECT_EQ(canvas.At(8, 8), 0xFFFF0000u);
    EXPECT_EQ(canvas.At(11, 11), 0xFFFF0000u);
    EXPECT_EQ(canvas.At(12, 12), 0xFF000000u);
    // Alignment 2 puts the icon's far edges on the given point, so it would cover 16 to 19; the
    // clip ends at row 18, which leaves rows 16 and 17.
    DrawIconAt(canvas.cr, name, {0, 0, 20, 18}, 20, 20, 2, 2); // right-bottom at 20,20, clipped at 18
    EXPECT_EQ(canvas.At(17, 17), 0xFFFF0000u);
    EXPECT_EQ(canvas.At(17, 18), 0xFF000000u);
    DrawIconAligned(canvas.cr, name, {0, 0, 20, 20}, {0, 0, 20, 20}, 3, 0);
    EXPECT_EQ(canvas.At(0, 0), 0xFF000000u) << "an alignment beyond 0–2 draws nothing";
    // The 4 × 4 icon is stretched to 6 × 3. (5, 2) is the last pixel of that area, and the cache
    // entry keeps the scaled copy beside the original image.
    DrawIconImage(canvas.cr, name, {0, 0, 6, 3}, {0, 0, 20, 20});
    EXPECT_EQ(canvas.At(5, 2), 0xFFFF0000u);
    EXPECT_EQ(IconCache::Get().GetImage(name)->scaled.GetWidth(), 6);
    canvas.Save("icons.png");
}
