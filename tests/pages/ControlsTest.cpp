// The small controls of the pages in the real engine, with real mouse input: tabs and tab containers,
// state and colour buttons, the painted images, the progress bar and the slider. What they paint is
// checked on pixels of the page's snapshot.
#include "PagesFixture.h"

#include "core/WindowsUtilities.h"
#include "ui/controls/PageControlServices.h"

#include <cstring>

namespace {

struct Pixel {
    int r = -1, g = -1, b = -1;
    bool operator==(const Pixel&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "rgb(" << p.r << "," << p.g << "," << p.b << ")";
}
const Pixel kBlue{0, 0, 255}, kGreen{0, 200, 0}, kRed{255, 0, 0}, kWhite{255, 255, 255}, kKnob{255, 0, 255},
    kIcon{255, 200, 0};

// A picture of the page, read once its painters settled.
class PagePicture {
public:
    bool Take(platform::html::HtmlView& view) {
        bool done = false;
        view.RequestSnapshot([&](int width, int height, const std::uint8_t* pixels, int stride) {
            m_width = width;
            m_height = height;
            m_stride = stride;
            if (pixels)
                m_pixels.assign(pixels, pixels + std::size_t(stride) * std::size_t(height));
            done = true;
        });
        return uitest::WaitFor([&] { return done; }, 20000) && m_width > 0;
    }
    Pixel At(int x, int y) const {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return {};
        std::uint32_t argb;
        std::memcpy(&argb, &m_pixels[std::size_t(y) * m_stride + std::size_t(x) * 4], 4);
        return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
    }

private:
    int m_width = 0, m_height = 0, m_stride = 0;
    std::vector<std::uint8_t> m_pixels;
};

class ControlsTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        InstallPageControlServices();
        Open("vyn://ui/controls.htm");
        // Painted once their images loaded.
        ASSERT_TRUE(WaitForScript(
            "VynBehaviors.painting.images.size >= 5 && "
            "Array.from(VynBehaviors.painting.images.values()).every(e => e.state !== 'loading')"));
        ASSERT_TRUE(WaitForScript("!!ph7.style.backgroundImage && !!pb.style.backgroundImage"));
    }
    // The element's rectangle in the page (client coordinates of the page).
    platform::Rect Box(const std::string& id) {
        const std::string r =
            Eval("(function(r){return [r.left,r.top,r.right,r.bottom].map(Math.round).join()})(" + id +
                 ".getBoundingClientRect())");
        platform::Rect rect;
        std::sscanf(r.c_str(), "%d,%d,%d,%d", &rect.left, &rect.top, &rect.right, &rect.bottom);
        return rect;
    }
    // A picture after every painter queued so far has painted and the engine showed it.
    PagePicture Picture(const std::string& name) {
        PagePicture picture;
        Eval("VynBehaviors.painting.flushPainters()");
        // Two frames, so the painted backgrounds are on the screen.
        Eval("window.__framed = false; requestAnimationFrame(() => requestAnimationFrame(() => "
             "window.__framed = true))");
        EXPECT_TRUE(WaitForScript("window.__framed === true"));
        EXPECT_TRUE(picture.Take(*panel->GetView()));
        Snapshot(name);
        return picture;
    }
    std::pair<int, int> ScreenPoint(const std::string& id, double fx, double fy) {
        const platform::Rect r = uitest::ElementScreenRect(*panel->GetView(), "#" + id);
        return {r.left + int((r.right - r.left) * fx), r.top + int((r.bottom - r.top) * fy)};
    }
};

TEST_F(ControlsTest, PaintedImagesDrawWhereTheirRulesSay) {
    const PagePicture picture = Picture("controls_painted_images");
    // A 7-pixel palette header draws over its lower 4 rows, a 6-pixel one over all 6.
    const platform::Rect ph7 = Box("ph7"), ph6 = Box("ph6");
    for (int row = 0; row < 7; ++row)
        EXPECT_EQ(picture.At(ph7.left + 20, ph7.top + row) == kBlue, row >= 3) << "row " << row;
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(picture.At(ph6.left + 20, ph6.top + row), kBlue) << "row " << row;
    // A padding larger than the element draws nothing; a padding box insets the image.
    const platform::Rect big = Box("padbig"), bg = Box("bg");
    EXPECT_EQ(picture.At((big.left + big.right) / 2, (big.top + big.bottom) / 2), kWhite);
    EXPECT_EQ(Eval("padbig.style.backgroundImage"), "") << "nothing drawn leaves the page's own background";
    EXPECT_EQ(picture.At(bg.left + 4, bg.top + 2), kGreen);
    EXPECT_EQ(picture.At(bg.right - 5, bg.bottom - 3), kGreen);
    EXPECT_NE(picture.At(bg.left + 3, bg.top + 10), kGreen);
    EXPECT_NE(picture.At(bg.left + 10, bg.top + 1), kGreen);
    EXPECT_NE(picture.At(bg.right - 4, bg.top + 10), kGreen);
    // An image without its guide pixels is refused and draws nothing.
    const platform::Rect noGuides = Box("noguides");
    EXPECT_NE(picture.At(noGuides.left + 20, noGuides.top + 10), kBlue);
    // VynImage replaces the page's text and shows its icon over its bounds.
    EXPECT_EQ(Eval("img.innerHTML"), "<span style=\"font-size:0px\"></span>");
    const platform::Rect img = Box("img");
    EXPECT_EQ(picture.At(img.left + 1, img.top + 1), kIcon);
    EXPECT_EQ(picture.At(img.right - 2, img.bottom - 2), kIcon);
}

} // namespace
