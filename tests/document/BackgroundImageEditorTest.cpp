// The background-image editor without a window: the resize step in both modes (fitting, flipping past
// the opposite corner, the anchor kept), and what the mouse is over in a viewport (handles before bodies).
#include "DocumentTestSupport.h"

#include <filesystem>
#include <random>

#include "display/ObjectFrame.h"
#include "display/PngImage.h"
#include "display/Viewport.h"
#include "document/BackgroundImage.h"
#include "document/BackgroundImageEditor.h"
#include "document/BackgroundImageList.h"

namespace {

namespace fs = std::filesystem;

// A 2:1 picture in a folder of its own.
class TwoToOnePicture {
public:
    TwoToOnePicture() {
        std::random_device rd;
        m_folder = fs::temp_directory_path() / ("vynbgedit-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(m_folder);
        TextureBitmap bitmap;
        bitmap.width = 20, bitmap.height = 10;
        bitmap.pixels.assign(std::size_t(20) * 10 * 4, 0xFF);
        m_path = (m_folder / "two.png").string();
        EXPECT_TRUE(WritePngFile(m_path, bitmap));
    }
    ~TwoToOnePicture() {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    ComPtr<BackgroundImage> Image(const ParamPlane& frame, double w, double h) const {
        ComPtr<BackgroundImage> image;
        EXPECT_EQ(CreateBackgroundImageFromFile(platform::FromUtf8(m_path), u"", &image), S_OK);
        EXPECT_TRUE(image && image->IsPictureLoaded());
        if (image)
            image->SetPlacement(frame, w, h);
        return image;
    }

private:
    fs::path m_folder;
    std::string m_path;
};

class BackgroundImageEditorTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        ClearBackgroundImages();
    }
    void TearDown() override {
        ClearBackgroundImages();
        DocumentTest::TearDown();
    }
    TwoToOnePicture picture;
    const ParamPlane world{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
};

void ExpectPoint(const Point3d& a, const Point3d& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
    EXPECT_NEAR(a.z, b.z, 1e-9) << what;
}

TEST_F(BackgroundImageEditorTest, ResizingFromACornerFitsThePictureAndKeepsTheAnchor) {
    struct Case {
        int corner;
        bool fromOpposite;
        Point3d picked;
        double width, height;
        Point3d origin, xAxis, yAxis;
    } cases[] = {
        // Corner 3 of the 4 × 2 image to (6, 1): 6 × 3, corner 0 stays.
        {3, true, {6, 1, 0}, 6, 3, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        // Corner 0 past the opposite corner (4, 2) to (6, 3): the axes flip, the sizes stay positive and
        // the old corner 3 is now the flipped image's corner 0's opposite.
        {0, true, {6, 3, 0}, 2, 1, {6, 3, 0}, {-1, 0, 0}, {0, -1, 0}},
        // Corner 1 to (8, -2): the top-left corner (0, 2) stays.
        {1, true, {8, -2, 0}, 8, 4, {0, -2, 0}, {1, 0, 0}, {0, 1, 0}},
        // About the centre (2, 1): corner 3 to (5, 2) gives 6 × 3 around it.
        {3, false, {5, 2, 0}, 6, 3, {-1, -0.5, 0}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        ComPtr<BackgroundImage> image = picture.Image(world, 4, 2);
        ASSERT_TRUE(ApplyBackgroundImageResize(*image, world, 4, 2, c.corner, c.fromOpposite, c.picked));
        EXPECT_NEAR(image->GetWidth(), c.width, 1e-9) << "corner " << c.corner;
        EXPECT_NEAR(image->GetHeight(), c.height, 1e-9) << "corner " << c.corner;
        ExpectPoint(image->GetFrame().origin, c.origin, "origin");
        ExpectPoint(image->GetFrame().xAxis, c.xAxis, "x axis");
        ExpectPoint(image->GetFrame().yAxis, c.yAxis, "y axis");
        ExpectPoint(image->GetFrame().zAxis, {0, 0, 1}, "normal");
    }
}

TEST_F(BackgroundImageEditorTest, AResizeThatChangesNothingOrHasNoPictureIsDropped) {
    ComPtr<BackgroundImage> image = picture.Image(world, 4, 2);
    EXPECT_FALSE(ApplyBackgroundImageResize(*image, world, 4, 2, 3, true, {0, 0, 0}));
    ComPtr<BackgroundImage> blank = MakeCom<BackgroundImage>();
    blank->SetPlacement(world, 4, 2);
    EXPECT_FALSE(ApplyBackgroundImageResize(*blank, world, 4, 2, 3, true, {6, 1, 0}));
    EXPECT_EQ(blank->GetWidth(), 4);
}

TEST_F(BackgroundImageEditorTest, ACornerHandleOverAnotherImagesBodyIsTheOneHovered) {
    Viewport viewport;
    ASSERT_TRUE(viewport.Create(nullptr, nullptr, ViewportKind_Top));
    viewport.OnSize(400, 300);
    viewport.ResetView(true);
    // The second image covers the first one's corner 3.
    ComPtr<BackgroundImage> under = picture.Image(world, 4, 2);
    ComPtr<BackgroundImage> over = picture.Image(ParamPlane({3, 1.5, 0}, {1, 0, 0}, {0, 1, 0}), 20, 10);
    GetBackgroundImageList().Insert(under.Get(), 0);
    GetBackgroundImageList().Insert(over.Get(), 1);
    ASSERT_TRUE(ShowBackgroundImageHandles(true));

    FrameRect rect;
    rect.plane = world, rect.width = 4, rect.height = 2;
    FrameGrip grips[kFrameGripCount];
    bool present[kFrameGripCount];
    ComputeFrameGrips(rect, viewport.GetCamera(), grips, present);
    ASSERT_TRUE(present[3]);
    Point2d at;
    const Point3d hot = FrameGripHotPoint(grips[3], 3);
    viewport.GetCamera().ProjectPoints(1, &hot, &at);
    ASSERT_TRUE(UpdateBackgroundImageHover(viewport, at.x, at.y));
    EXPECT_TRUE(under->handleHovered[3]);
    EXPECT_FALSE(over->bodyHovered);

    // The middle of the second image is its body; the first image's handle lets go.
    const Point3d middle = over->Center();
    viewport.GetCamera().ProjectPoints(1, &middle, &at);
    ASSERT_TRUE(UpdateBackgroundImageHover(viewport, at.x, at.y));
    EXPECT_FALSE(under->handleHovered[3]);
    EXPECT_TRUE(over->bodyHovered);
    EXPECT_FALSE(UpdateBackgroundImageHover(viewport, at.x, at.y)) << "no change, no redraw";

    // Hidden handles are not hit; the body below is.
    ShowBackgroundImageHandles(false);
    BackgroundImage* found = nullptr;
    int handle = 0;
    viewport.GetCamera().ProjectPoints(1, &hot, &at);
    ASSERT_TRUE(FindBackgroundImageUnderMouse(viewport, at.x, at.y, &found, &handle));
    EXPECT_EQ(handle, -1);
}

} // namespace
