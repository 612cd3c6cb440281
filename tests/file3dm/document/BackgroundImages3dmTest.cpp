// Background images in 3DM files: the program's user table keeps the images in order with their frames,
// sizes, hidden and embedded flags and the three view options; an embedded picture travels in the file;
// a picture that is gone leaves its image without one and the rest of the model intact.
#include "Document3dmSupport.h"

#include <fstream>

#include "display/PngImage.h"
#include "display/ViewDisplaySettings.h"
#include "document/BackgroundImage.h"
#include "document/BackgroundImageList.h"
#include "document/Reader3dm.h"
#include "document/Writer3dm.h"
#include "geometry/CurveBuilders.h"

namespace {

// The image list and the view display settings are reached through global accessors and outlive a
// single test. The fixture therefore empties the list before and after each test and puts the
// settings back, so that images or options set in one test don't reach the next.
class BackgroundImages3dmTest : public Document3dmTest {
protected:
    void SetUp() override {
        Document3dmTest::SetUp();
        InstallBackgroundImageServices();
        ClearBackgroundImages();
        // A copy by value, since the tests change the settings through the reference the accessor
        // returns; TearDown assigns this copy back.
        m_view = GetViewDisplaySettings();
    }
    void TearDown() override {
        ClearBackgroundImages();
        GetViewDisplaySettings() = m_view;
        Document3dmTest::TearDown();
    }
    // Writes a uniform picture of w by h pixels at four bytes each, so 20 by 10 takes 800 bytes,
    // and returns its path in the wide form that Add takes.
    platform::WString Png(const TempFolder& folder, const std::string& name, std::uint32_t w,
                          std::uint32_t h) {
        TextureBitmap bitmap;
        bitmap.width = w, bitmap.height = h;
        bitmap.pixels.assign(std::size_t(w) * h * 4, 0x80);
        EXPECT_TRUE(WritePngFile(folder.File(name), bitmap));
        return folder.WFile(name);
    }
    // Appends to the global list, so the order of calls is the order the tests expect back. The w
    // and h are the placed size, not pixels.
    static ComPtr<BackgroundImage> Add(const platform::WString& file, const ParamPlane& frame, double w,
                                       double h) {
        ComPtr<BackgroundImage> image;
        EXPECT_EQ(CreateBackgroundImageFromFile(file, u"", &image), S_OK);
        image->SetPlacement(frame, w, h);
        GetBackgroundImageList().images.push_back(image);
        return image;
    }

private:
    ViewDisplaySettings m_view;
};

TEST_F(BackgroundImages3dmTest, ImagesAndViewOptionsSaveAndReopenAsTheyWere) {
    TempFolder folder;
    // The third frame is turned in its plane yet still orthonormal: 0.36 + 0.64 = 1 and -0.48 +
    // 0.48 = 0.
    const ParamPlane frames[3] = {ParamPlane({1, 2, 3}, {1, 0, 0}, {0, 1, 0}),
                                  ParamPlane({-4, 0, 2}, {0, 1, 0}, {0, 0, 1}),
                                  ParamPlane({0, 0, -1}, {0.6, 0.8, 0}, {-0.8, 0.6, 0})};
    const platform::WString files[3] = {Png(folder, "a.png", 20, 10), Png(folder, "b.png", 8, 8),
                                        Png(folder, "c.png", 30, 10)};
    // Each size keeps its picture's proportions, such as 20 by 10 pixels placed as 10 by 5.
    const double sizes[3][2] = {{10, 5}, {4, 4}, {9, 3}};
    for (int i = 0; i < 3; ++i)
        Add(files[i], frames[i], sizes[i][0], sizes[i][1]);
    // The two flags go on different images and the first gets neither, so a flag restored to the
    // wrong image fails the checks below.
    GetBackgroundImageList().images[1]->SetEmbeddedQuietly(true);
    GetBackgroundImageList().images[2]->SetHiddenQuietly(true);
    GetGeometryDatabase()->AddObject(CreateLineObject({0, 0, 0}, {1, 1, 0}));
    ViewDisplaySettings& view = GetViewDisplaySettings();
    view.backgroundImageDrawOrder = 2, view.backgroundImageShowIn = 1, view.backgroundImageTransparency = 35;
    ASSERT_TRUE(Write3dmFile(folder.WFile("model.3dm")));

    // The embedded picture must come from the file itself: its own file goes.
    std::filesystem::remove(folder.File("b.png"));
    ClearBackgroundImages();
    // `view` refers to the global settings, so this resets them and the values checked below have
    // to come from the read.
    view = ViewDisplaySettings();
    ASSERT_TRUE(Read3dmFile(folder.WFile("model.3dm"), false));
    EXPECT_EQ(view.backgroundImageDrawOrder, 2);
    EXPECT_EQ(view.backgroundImageShowIn, 1);
    EXPECT_EQ(view.backgroundImageTransparency, 35);
    const auto& images = GetBackgroundImageList().images;
    ASSERT_EQ(images.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(images[i]->GetFileName(), files[i]) << i;
        EXPECT_TRUE(images[i]->GetFrame() == frames[i]) << i;
        EXPECT_EQ(images[i]->GetWidth(), sizes[i][0]) << i;
        EXPECT_EQ(images[i]->GetHeight(), sizes[i][1]) << i;
        EXPECT_EQ(images[i]->IsEmbedded(), i == 1) << i;
        EXPECT_EQ(images[i]->IsHidden(), i == 2) << i;
    }
    EXPECT_TRUE(images[0]->IsPictureLoaded());
    EXPECT_TRUE(images[1]->IsPictureLoaded()) << "decoded from the bytes the file embeds";
    // The pixel width of b.png, which differs from its placed width of 4.
    EXPECT_EQ(images[1]->GetPixelWidth(), 8u);
    // The line was not removed before the read, so a count of one shows that opening replaced the
    // objects instead of adding to them.
    EXPECT_EQ(GetGeometryDatabase()->GetObjects().size(), 1u);
}

TEST_F(BackgroundImages3dmTest, AMissingPictureOpensAsAnImageWithoutOne) {
    TempFolder folder;
    Add(Png(folder, "gone.png", 10, 10), ParamPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 2, 2);
    GetGeometryDatabase()->AddObject(CreateLineObject({0, 0, 0}, {3, 0, 0}));
    ASSERT_TRUE(Write3dmFile(folder.WFile("model.3dm")));
    // Removed only after the save, so the picture is missing for the read alone.
    std::filesystem::remove(folder.File("gone.png"));
    ClearBackgroundImages();
    ASSERT_TRUE(Read3dmFile(folder.WFile("model.3dm"), false));
    ASSERT_EQ(GetBackgroundImageList().images.size(), 1u);
    // Refers to an object held by the list, so it must not be used after the second read below
    // replaces the images.
    const BackgroundImage& image = *GetBackgroundImageList().images[0];
    EXPECT_FALSE(image.IsPictureLoaded());
    EXPECT_EQ(image.GetWidth(), 2);
    EXPECT_EQ(GetGeometryDatabase()->GetObjects().size(), 1u);
    // Opening another file replaces the images.
    ASSERT_TRUE(Read3dmFile(folder.WFile("model.3dm"), false));
    // The list is not cleared between the two reads; appending would give two.
    EXPECT_EQ(GetBackgroundImageList().images.size(), 1u);
}

} // namespace
