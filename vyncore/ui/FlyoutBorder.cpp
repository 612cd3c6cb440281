/*
 * Draws a flyout's frame and optional connector from one bitmap whose first row and column carry
 * guide pixels. GetFlyoutBorderImage loads and caches a bitmap by name, accepting it if twelve
 * guides are found on each axis; Piece then turns those guides into numbered source rectangles.
 * DrawFlyoutBorder paints the connector first, clips it out, and fills the frame with corners,
 * edges and centre. The image pointers handed out belong to the cache and end with it.
 */
#include "ui/FlyoutBorder.h"

#include "core/FileUtilities.h"
#include "core/Log.h"
#include "core/Singletons.h"
#include "ui/ImageCodecs.h"

#include <cairo.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// A guide is black with some opacity: 0xFF000000 counts, 0x00000000 and 0xFFFFFFFF do not.
bool IsGuide(std::uint32_t pixel) {
    return (pixel & 0xFFFFFFu) == 0 && (pixel >> 24) != 0;
}

using BorderCache = std::unordered_map<platform::WString, std::unique_ptr<FlyoutBorderImage>>;
BorderCache* g_borderCache = nullptr;

void DestroyBorderCache() {
    delete g_borderCache;
    g_borderCache = nullptr;
}

platform::Rect Offset(platform::Rect r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Draws the pieces of an edge between two positions along it: the outer pieces at their own length, the
// inner ones sharing what is left. Horizontal edges run along x (the rows given), vertical ones along y.
void DrawEdge(const FlyoutBorderImage& image, cairo_t* cr, const int pieces[4], bool horizontal, int from,
              int to, int across0, int across1, double opacity) {
    const platform::Rect p[4] = {image.Piece(pieces[0]), image.Piece(pieces[1]), image.Piece(pieces[2]),
                                 image.Piece(pieces[3])};
    auto length = [&](const platform::Rect& r) { return horizontal ? r.Width() : r.Height(); };
    const int outer0 = length(p[0]), outer1 = length(p[3]);
    // From 10 to 110 with outer pieces of 20 and 30, inner is 50 and the cuts are 10, 30, 55, 80,
    // 110. An odd inner length gives its spare pixel to the second inner piece.
    const int inner = std::max(0, to - from - outer0 - outer1);
    const int inner0 = inner / 2;
    const int cuts[5] = {from, from + outer0, from + outer0 + inner0, from + outer0 + inner, to};
    for (int i = 0; i < 4; ++i) {
        // On an edge shorter than its outer pieces the first one takes the room first: from 10 to
        // 40 with outer pieces of 20 and 30, it gets 10 to 30 and the last is squeezed into 30 to
        // 40. Pieces left without length are skipped.
        const int a = std::max(from, cuts[i]), b = std::min(to, cuts[i + 1]);
        if (b <= a)
            continue;
        const platform::Rect destination =
            horizontal ? platform::Rect{a, across0, b, across1} : platform::Rect{across0, a, across1, b};
        image.bitmap.StretchTo(cr, destination, p[i], opacity);
    }
}

} // namespace

// Rectangles exclude their right and bottom, and the outermost start at 1 because row 0 and column
// 0 hold the guides. 0 to 2 are the top connector, 3 to 5 left, 6 to 8 bottom, 9 to 11 right, 20
// to 23 the corners, 32 the centre.
platform::Rect FlyoutBorderImage::Piece(int index) const {
    const int W = bitmap.GetWidth(), H = bitmap.GetHeight();
    const int* X = x;
    const int* Y = y;
    // Along-edge ranges shared by the four edges: outer, inner, inner, outer.
    const int ax[4][2] = {{X[2] + 1, X[3]}, {X[3], X[5] + 1}, {X[6], X[8] + 1}, {X[8] + 1, X[9]}};
    const int ay[4][2] = {{Y[2] + 1, Y[3]}, {Y[3], Y[5] + 1}, {Y[6], Y[8] + 1}, {Y[8] + 1, Y[9]}};
    switch (index) {
    case 0:
        return {X[4], 1, X[5] + 1, Y[0] + 1};
    // Reaches down to Y[2], through the frame's top edge, while pieces 0 and 2 end at Y[0]. With
    // Y[0] = 8 and Y[2] = 12 it is 12 rows high against 8.
    case 1:
        return {X[5] + 1, 1, X[6], Y[2] + 1};
    case 2:
        return {X[6], 1, X[7] + 1, Y[0] + 1};
    case 3:
        return {1, Y[4], X[0] + 1, Y[5] + 1};
    case 4:
        return {1, Y[5] + 1, X[2] + 1, Y[6]};
    case 5:
        return {1, Y[6], X[0] + 1, Y[7] + 1};
    case 6:
        return {X[4], Y[11], X[5] + 1, H};
    case 7:
        return {X[5] + 1, Y[9], X[6], H};
    case 8:
        return {X[6], Y[11], X[7] + 1, H};
    case 9:
        return {X[11], Y[4], W, Y[5] + 1};
    case 10:
        return {X[9], Y[5] + 1, W, Y[6]};
    case 11:
        return {X[11], Y[6], W, Y[7] + 1};
    case 20:
        return {X[0] + 1, Y[0] + 1, X[2] + 1, Y[2] + 1};
    case 21:
        return {X[9], Y[0] + 1, X[11], Y[2] + 1};
    case 22:
        return {X[0] + 1, Y[9], X[2] + 1, Y[11]};
    case 23:
        return {X[9], Y[9], X[11], Y[11]};
    case 32:
        return {X[2] + 1, Y[2] + 1, X[9], Y[9]};
    default:
        break;
    }
    // 12, 13 / 24, 25 top; 16, 17 / 28, 29 bottom; 14, 15 / 26, 27 left; 18, 19 / 30, 31 right.
    auto slot = [&](int outerBase, int innerBase) {
        // Gives the position along the edge, in DrawEdge's order. Index 25 is the second of the
        // inner pair 24, 25 and gives slot 2; 13 gives slot 3; -1 means another edge.
        if (index == outerBase)
            return 0;
        if (index == outerBase + 1)
            return 3;
        if (index == innerBase)
            return 1;
        if (index == innerBase + 1)
            return 2;
        return -1;
    };
    if (int s = slot(12, 24); s >= 0)
        return {ax[s][0], Y[0] + 1, ax[s][1], Y[2] + 1};
    if (int s = slot(16, 28); s >= 0)
        return {ax[s][0], Y[9], ax[s][1], Y[11]};
    if (int s = slot(14, 26); s >= 0)
        return {X[0] + 1, ay[s][0], X[2] + 1, ay[s][1]};
    if (int s = slot(18, 30); s >= 0)
        return {X[9], ay[s][0], X[11], ay[s][1]};
    return {};
}

// Measured on a connector's end piece, as the middle one also covers the frame's edge. A code
// outside 1 to 8 gives 0, for no connector.
int FlyoutBorderImage::ConnectorThickness(int code) const {
    switch (code) {
    case 1:
    case 2:
        return Piece(0).Height();
    case 3:
    case 4:
        return Piece(6).Height();
    case 5:
    case 6:
        return Piece(3).Width();
    case 7:
    case 8:
        return Piece(9).Width();
    default:
        return 0;
    }
}

std::unique_ptr<FlyoutBorderImage> LoadFlyoutBorderImage(platform::WStringView path) {
    auto image = std::make_unique<FlyoutBorderImage>();
    ImageLoadOptions options;
    options.forceAlpha = true;
    ImageLoadResult result;
    if (!LoadImageResource(image->bitmap, path, options, &result)) {
        VYN_LOG("Flyout border not loaded: " << result.error);
        return nullptr;
    }
    const DibBitmap& b = image->bitmap;
    // Scanning starts at 1 because the corner pixel is shared by both axes. Positions come out in
    // rising order, which Piece relies on, and guides after the twelfth are ignored.
    int nx = 0, ny = 0;
    for (int i = 1; i < b.GetWidth() && nx < 12; ++i)
        if (IsGuide(b.GetPixel(i, 0)))
            image->x[nx++] = i;
    for (int i = 1; i < b.GetHeight() && ny < 12; ++i)
        if (IsGuide(b.GetPixel(0, i)))
            image->y[ny++] = i;
    if (nx < 12 || ny < 12) {
        VYN_LOG("Flyout border with " << nx << " and " << ny
                                      << " guides (12 each needed): " << platform::ToUtf8(path));
        return nullptr;
    }
    return image;
}

const FlyoutBorderImage* GetFlyoutBorderImage(platform::WStringView name) {
    if (name.empty() || name.find(u"..") != platform::WStringView::npos || name[0] == u'/')
        return nullptr;
    const platform::WString folder = core::GetUIDir();
    if (folder.empty())
        return nullptr;
    if (!g_borderCache) {
        g_borderCache = new BorderCache;
        core::SingletonObjectRegistry::RegisterObject(DestroyBorderCache);
    }
    platform::WString path = folder + platform::WString(name);
    if (auto found = g_borderCache->find(path); found != g_borderCache->end())
        return found->second.get();
    std::unique_ptr<FlyoutBorderImage> image = LoadFlyoutBorderImage(path);
    // A failure is not cached, so the next request for the name tries the file again.
    if (!image)
        return nullptr;
    // The image sits on the heap behind a unique_ptr, so the pointer stays valid when the map
    // grows.
    return g_borderCache->emplace(std::move(path), std::move(image)).first->second.get();
}

// Codes 1 and 2 put the connector on top, 3 and 4 at the bottom, 5 and 6 left, 7 and 8 right;
// other codes draw the frame alone. Of anchor just the size counts, its position is not used.
void DrawFlyoutBorder(const FlyoutBorderImage& image, int width, int height, const platform::Rect& anchor,
                      cairo_t* cr, int code, int alpha) {
    if (!cr || width <= 0 || height <= 0 || image.bitmap.IsEmpty())
        return;
    const double opacity = std::clamp(alpha, 0, 255) / 255.0;
    cairo_save(cr);
    std::vector<platform::Rect> drawn;
    // The frame's area: the window without the connector's margin.
    platform::Rect frame{0, 0, width, height};
    const int thickness = image.ConnectorThickness(code);
    if (code >= 1 && code <= 8) {
        const bool horizontal = code <= 4;
        const int first = horizontal ? (code <= 2 ? 0 : 6) : (code <= 6 ? 3 : 9);
        const platform::Rect start = image.Piece(first), middle = image.Piece(first + 1),
                             end = image.Piece(first + 2);
        const int startLen = horizontal ? start.Width() : start.Height();
        const int endLen = horizontal ? end.Width() : end.Height();
        const int anchorLen = horizontal ? anchor.Width() : anchor.Height();
        // An anchor of 100 with ends of 20 and 30 gives a middle of 50. An anchor of 40 gives 0,
        // and the connector is then 50 long, longer than the anchor.
        const int middleLen = std::max(0, anchorLen - startLen - endLen);
        const int total = startLen + middleLen + endLen;
        int along = 0;
        // Codes 1 and 3 measure from the left, 2 and 4 from the right, 6 and 8 from the top, 5 and
        // 7 from the bottom. With code 2, width 300, allowance 10 and total 100, along is 190.
        switch (code) {
        case 1:
        case 3:
            along = image.AllowanceLeft();
            break;
        case 2:
        case 4:
            along = width - image.AllowanceRight() - total;
            break;
        case 6:
        case 8:
            along = image.AllowanceTop();
            break;
        default:
            along = height - image.AllowanceBottom() - total;
            break;
        }
        // The connector and the two frame corners on its side must fit across the window.
        const int corners = horizontal ? image.Piece(20).Height() + image.Piece(22).Height()
                                       : image.Piece(20).Width() + image.Piece(21).Width();
        const int room = (horizontal ? height : width) - corners;
        // With a window height of 30, corners of 24 together and a thickness of 8, room is 6 and
        // cut is 2. A negative room counts as 0, so the whole thickness is cut and no connector is
        // drawn.
        const int cut = std::max(0, thickness - std::max(0, room));
        if (thickness - cut > 0) {
            const platform::Rect pieces[3] = {start, middle, end};
            const int lengths[3] = {startLen, middleLen, endLen};
            int at = along;
            for (int i = 0; i < 3; ++i) {
                platform::Rect source = pieces[i];
                // Cut from the outer side: the band's outer rows (or columns) go first.
                if (code <= 2)
                    source.top += cut;
                else if (code <= 4)
                    source.bottom -= cut;
                else if (code <= 6)
                    source.left += cut;
                else
                    source.right -= cut;
                const int depth = horizontal ? source.Height() : source.Width();
                platform::Rect destination;
                if (code <= 2)
                    destination = {at, 0, at + lengths[i], depth};
                else if (code <= 4)
                    destination = {at, height - depth, at + lengths[i], height};
                else if (code <= 6)
                    destination = {0, at, depth, at + lengths[i]};
                else
                    destination = {width - depth, at, width, at + lengths[i]};
                if (lengths[i] > 0 && depth > 0) {
                    image.bitmap.StretchTo(cr, destination, source, opacity);
                    drawn.push_back(destination);
                }
                at += lengths[i];
            }
        }
        if (code <= 2)
            frame.top += thickness;
        else if (code <= 4)
            frame.bottom -= thickness;
        else if (code <= 6)
            frame.left += thickness;
        else
            frame.right -= thickness;
    }
    // The frame never paints over the connector.
    cairo_rectangle(cr, 0, 0, width, height);
    // Under the even-odd rule a point in the window rectangle and in one piece is counted twice
    // and so falls outside the clip. This depends on the pieces not overlapping, which laying them
    // end to end ensures.
    for (const platform::Rect& r : drawn)
        cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    const platform::Rect c20 = image.Piece(20), c21 = image.Piece(21), c22 = image.Piece(22),
                         c23 = image.Piece(23);
    const platform::Rect& f = frame;
    // Corners keep their own size. A rectangle with negative coordinates is placed back from the
    // right or bottom: 10 wide at f.right 200 covers 190 to 200.
    image.bitmap.StretchTo(cr, Offset({0, 0, c20.Width(), c20.Height()}, f.left, f.top), c20, opacity);
    image.bitmap.StretchTo(cr, Offset({-c21.Width(), 0, 0, c21.Height()}, f.right, f.top), c21, opacity);
    image.bitmap.StretchTo(cr, Offset({0, -c22.Height(), c22.Width(), 0}, f.left, f.bottom), c22, opacity);
    image.bitmap.StretchTo(cr, Offset({-c23.Width(), -c23.Height(), 0, 0}, f.right, f.bottom), c23, opacity);
    // Listed as outer, inner, inner, outer, the order DrawEdge expects.
    const int top[4] = {12, 24, 25, 13}, bottom[4] = {16, 28, 29, 17}, left[4] = {14, 26, 27, 15},
              right[4] = {18, 30, 31, 19};
    DrawEdge(image, cr, top, true, f.left + c20.Width(), f.right - c21.Width(), f.top, f.top + c20.Height(),
             opacity);
    DrawEdge(image, cr, bottom, true, f.left + c22.Width(), f.right - c23.Width(), f.bottom - c22.Height(),
             f.bottom, opacity);
    DrawEdge(image, cr, left, false, f.top + c20.Height(), f.bottom - c22.Height(), f.left,
             f.left + c20.Width(), opacity);
    DrawEdge(image, cr, right, false, f.top + c21.Height(), f.bottom - c23.Height(), f.right - c21.Width(),
             f.right, opacity);
    const platform::Rect centre{f.left + c20.Width(), f.top + c20.Height(), f.right - c23.Width(),
                                f.bottom - c23.Height()};
    // The centre is empty when the frame is no larger than its corners.
    if (!centre.IsEmpty())
        image.bitmap.StretchTo(cr, centre, image.Piece(32), opacity);
    // Also lifts the clip for the caller's further drawing.
    cairo_restore(cr);
}
