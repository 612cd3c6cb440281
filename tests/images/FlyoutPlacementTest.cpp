/*
 * Checks where a flyout goes beside its anchor and how its border image is loaded and drawn. Codes
 * 1 and 2 put it below the anchor, 3 and 4 above; 1 and 3 line up the left edges, 2 and 4 the
 * right ones. Placement is tested with fixed metrics and plain rectangles, so its numbers do not
 * depend on the image; the border tests load the image from the UI folder and read the alpha of
 * single pixels. In both, the connector sits on the side facing the anchor.
 */
#include "ImageFiles.h"

#include "ui/FlyoutBorder.h"
#include "ui/FlyoutPlacement.h"
#include "ui/ImageCodecs.h"

#include <cairo.h>

using namespace imagetest;
namespace fs = std::filesystem;

namespace {

// Allowances of 3 all round, connectors 8 thick.
FlyoutFrameMetrics Metrics() {
    FlyoutFrameMetrics m;
    m.allowanceLeft = m.allowanceTop = m.allowanceRight = m.allowanceBottom = 3;
    m.connectorTop = m.connectorBottom = m.connectorLeft = m.connectorRight = 8;
    return m;
}

const platform::Rect kMonitor{0, 0, 1024, 768};

FlyoutPlacement Place(const platform::Rect& anchor, int code, int width, int height,
                      const platform::Rect& bounds = kMonitor) {
    FlyoutPlacement p;
    p.code = code;
    p.width = width;
    p.height = height;
    p.margins = {10, 10, 10, 10};
    // Codes 1 to 4 ask for a connector, so its 8 pixels are added to the margin facing the anchor
    // and to the height: 150 becomes 158. The comma keeps both additions under the one condition.
    if (code >= 1 && code <= 4)
        (code <= 2 ? p.margins.top : p.margins.bottom) += 8, p.height += 8;
    PlaceFlyout(anchor, Metrics(), bounds, kMonitor, p);
    return p;
}

} // namespace

TEST(FlyoutPlacement, MirrorsOfTheCodes) {
    // Alignment swaps 1 with 2, 3 with 4, 5 with 6 and 7 with 8; side swaps codes two apart, such
    // as 1 with 3. Codes 0 and 9, outside that range, give 2 in both.
    const int alignment[10] = {2, 2, 1, 4, 3, 6, 5, 8, 7, 2};
    const int side[10] = {2, 3, 4, 1, 2, 7, 8, 5, 6, 2};
    for (int code = 0; code <= 9; ++code) {
        EXPECT_EQ(MirrorFlyoutAlignment(code), alignment[code]) << code;
        EXPECT_EQ(MirrorFlyoutSide(code), side[code]) << code;
    }
}

TEST(FlyoutPlacement, ARequestTurnsWhereTheScreenHasNoRoom) {
    struct Case {
        const char* where;
        platform::Rect anchor;
        int expected;
    } cases[] = {
        {"open space", {100, 100, 180, 120}, 1},
        {"bottom of the screen", {100, 740, 180, 760}, 3},
        {"right edge", {960, 100, 1020, 120}, 2},
        {"bottom right corner", {960, 740, 1020, 760}, 4},
    };
    for (const Case& c : cases) {
        // With height 158 the second anchor would need 760 + 158 = 918 of 768 rows, so the flyout
        // turns above it. At the right edge 957 + 200 passes 1024, so the right edges are lined up
        // instead. The corner needs both turns.
        const FlyoutPlacement p = Place(c.anchor, 1, 200, 150);
        EXPECT_EQ(p.code, c.expected) << c.where;
        // The frame (without its allowances) lies on the screen, and touches the anchor.
        EXPECT_GE(p.x + 3, 0) << c.where;
        EXPECT_LE(p.x + p.width - 3, 1024) << c.where;
        EXPECT_GE(p.y + 3, 0) << c.where;
        EXPECT_LE(p.y + p.height - 3, 768) << c.where;
        // On the anchor's side the window touches it with no allowance, since the connector fills
        // that band; sideways it is the frame that is aligned, so in open space x is 100 − 3 = 97.
        if (p.code <= 2)
            EXPECT_EQ(p.y, c.anchor.bottom) << c.where;
        else
            EXPECT_EQ(p.y + p.height, c.anchor.top) << c.where;
        if (p.code == 1 || p.code == 3)
            EXPECT_EQ(p.x + 3, c.anchor.left) << c.where;
        else
            EXPECT_EQ(p.x + p.width - 3, c.anchor.right) << c.where;
    }
    // Turned to the other side, the connector moves with it: the margins say so.
    const FlyoutPlacement above = Place({100, 740, 180, 760}, 1, 200, 150);
    EXPECT_EQ(above.margins.top, 10);
    EXPECT_EQ(above.margins.bottom, 18);
    EXPECT_EQ(above.height, 158);
}

TEST(FlyoutPlacement, NoRoomAnywhereFallsBackWithoutAConnector) {
    // Too tall to go above or below the anchor: code 0, no connector, then the simple order (below,
    // above, left, right): to the right of the anchor, kept on the monitor.
    const FlyoutPlacement p = Place({10, 300, 60, 320}, 1, 200, 600);
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.margins.top, 10) << "the connector's margin went";
    // Of the 608 asked for, the connector's 8 are given back. Only 10 pixels lie left of the
    // anchor, too few for 200, so the right is used; 300 + 600 would pass 768, hence y = 768 − 600
    // = 168.
    EXPECT_EQ(p.height, 600);
    EXPECT_EQ(p.x, 60);
    EXPECT_EQ(p.y, 168) << "moved up to stay on the monitor";
    // Larger than the monitor: cut to it and put at its corner.
    int w = 2000, h = 2000, x = -1, y = -1;
    // Width and height go in and come back cut; the starting −1 shows that x and y are really
    // written.
    PlaceFlyoutSimple({10, 300, 60, 320}, kMonitor, 1, w, h, x, y);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(FlyoutPlacement, KeepingFlyoutsInsideTheWindowFlipsThemEarlier) {
    const platform::Rect window{0, 0, 600, 400};
    EXPECT_EQ(Place({100, 330, 180, 350}, 1, 200, 150).code, 1) << "the monitor has room below";
    // Below needs 350 + 158 = 508, which fits 768 but not 400; above, 330 − 158 = 172 is still
    // inside.
    EXPECT_EQ(Place({100, 330, 180, 350}, 1, 200, 150, window).code, 3) << "the window has not";
}

TEST(FlyoutBorders, TheShippedImageHasItsGuidesAndFewerAreRefused) {
    const FlyoutBorderImage* image = GetFlyoutBorderImage(u"FlyoutBorder.png");
    ASSERT_NE(image, nullptr);
    for (int i = 1; i < 12; ++i) {
        EXPECT_LT(image->x[i - 1], image->x[i]);
        EXPECT_LT(image->y[i - 1], image->y[i]);
    }
    EXPECT_EQ(image->Piece(20).left, image->x[0] + 1);
    EXPECT_GT(image->ConnectorThickness(1), 0);
    EXPECT_EQ(image->ConnectorThickness(0), 0);
    EXPECT_EQ(GetFlyoutBorderImage(u"FlyoutBorder.png"), image) << "kept once loaded";

    // The same picture with its twelfth top guide painted over: refused, and not kept.
    DibBitmap copy;
    ASSERT_TRUE(LoadImageResource(copy, core::GetUIDir() + u"FlyoutBorder.png"));
    // The guide positions are columns of the whole picture, so x[11] can be used on this separate
    // copy while the cached image stays as it was. Pixels written through Row go past cairo, so
    // MarkDirty follows before the save.
    copy.Row(0)[image->x[11]] = 0;
    copy.MarkDirty();
    ScratchFolder ui(UIFolder());
    const std::u16string name = ui.Relative("Border.png");
    const std::string path = platform::ToUtf8(core::GetUIDir() + name);
    ASSERT_EQ(SaveImage(copy, platform::FromUtf8(path)), S_OK);
    // The loader takes a full path, the cached lookup a name under the UI folder; both must refuse
    // before the repaired file is tried under the same name.
    EXPECT_EQ(LoadFlyoutBorderImage(platform::FromUtf8(path)), nullptr);
    EXPECT_EQ(GetFlyoutBorderImage(name), nullptr);
    copy.Row(0)[image->x[11]] = 0xFF000000u;
    copy.MarkDirty();
    ASSERT_EQ(SaveImage(copy, platform::FromUtf8(path)), S_OK);
    EXPECT_NE(GetFlyoutBorderImage(name), nullptr) << "a refused image is tried again";
}

TEST(FlyoutBorders, TheConnectorSpansTheAnchorOnTheSideFacingIt) {
    const FlyoutBorderImage* image = GetFlyoutBorderImage(u"FlyoutBorder.png");
    ASSERT_NE(image, nullptr);
    const int thickness = image->ConnectorThickness(1);
    // An anchor 100 wide, the flyout below it, 200 × 120, left edges aligned.
    DibBitmap picture;
    ASSERT_TRUE(picture.CreateDib(200, 120, true));
    cairo_t* cr = picture.GetDC();
    DrawFlyoutBorder(*image, 200, 120, {500, 300, 600, 320}, cr, 1);
    picture.ReleaseDC();
    fs::create_directories(VYN_TEST_OUTPUT);
    cairo_surface_write_to_png(picture.GetSurface(),
                               (fs::path(VYN_TEST_OUTPUT) / "flyout-border.png").c_str());
    // The connector starts after the left allowance and is as wide as the anchor, 100, so offsets
    // 1, 50 and 98 lie within it and 110 does not.
    const int left = image->AllowanceLeft();
    auto alpha = [&](int x, int y) { return picture.GetPixel(x, y) >> 24; };
    EXPECT_GT(alpha(left + 50, 0), 0u) << "the connector's middle";
    EXPECT_GT(alpha(left + 1, 0), 0u) << "its start";
    EXPECT_GT(alpha(left + 98, 0), 0u) << "its end";
    EXPECT_EQ(alpha(left + 110, 0), 0u) << "beyond the anchor";
    EXPECT_EQ(alpha(left - 2, 0), 0u);
    EXPECT_GT(alpha(100, thickness + 30), 200u) << "the frame's centre";
    // Without a connector the band stays clear.
    DibBitmap plain;
    ASSERT_TRUE(plain.CreateDib(200, 120, true));
    cr = plain.GetDC();
    DrawFlyoutBorder(*image, 200, 120, {500, 300, 600, 320}, cr, 0);
    plain.ReleaseDC();
    EXPECT_LT(plain.GetPixel(left + 50, 0) >> 24, 60u) << "the frame's shadow starts at the top";
    EXPECT_GT(plain.GetPixel(100, 60) >> 24, 200u);
}

// A flyout no wider than the anchor plus the frame's allowances (the narrowest it is made) draws its
// connector side as for the mirrored alignment: both alignments give the same picture. A wider one shows
// the alignment: its connector sits at the left or the right end.
TEST(FlyoutBorders, AFlyoutOfTheLeastWidthLooksTheSameForBothAlignments) {
    const FlyoutBorderImage* image = GetFlyoutBorderImage(u"FlyoutBorder.png");
    ASSERT_NE(image, nullptr);
    const platform::Rect anchor{500, 300, 580, 324};
    // The frame itself is then just 80 wide, like the anchor, so the connector has no room to sit
    // to one side.
    const int least = anchor.Width() + image->AllowanceLeft() + image->AllowanceRight();
    auto draw = [&](int width, int code) {
        DibBitmap picture;
        EXPECT_TRUE(picture.CreateDib(width, 90, true));
        cairo_t* cr = picture.GetDC();
        DrawFlyoutBorder(*image, width, 90, anchor, cr, code);
        picture.ReleaseDC();
        return picture;
    };
    auto differences = [](const DibBitmap& a, const DibBitmap& b) {
        int count = 0;
        for (int y = 0; y < a.GetHeight(); ++y)
            for (int x = 0; x < a.GetWidth(); ++x)
                count += a.GetPixel(x, y) != b.GetPixel(x, y);
        return count;
    };
    for (auto [first, mirrored] : {std::pair{1, 2}, std::pair{3, 4}}) {
        SCOPED_TRACE(first);
        const DibBitmap a = draw(least, first), b = draw(least, mirrored);
        EXPECT_EQ(differences(a, b), 0);
        const DibBitmap wideA = draw(least + 60, first), wideB = draw(least + 60, mirrored);
        EXPECT_GT(differences(wideA, wideB), 0) << "a wider flyout shows its alignment";
        // Codes 1 and 2 have the connector in the top row, 3 and 4 in the bottom one, row 89 of a
        // picture 90 high.
        const int row = first == 1 ? 0 : 89;
        EXPECT_GT(a.GetPixel(least / 2, row) >> 24, 0u) << "the connector spans the frame";
        if (first == 1)
            cairo_surface_write_to_png(a.GetSurface(),
                                       (fs::path(VYN_TEST_OUTPUT) / "flyout-border-least-width.png").c_str());
    }
}
