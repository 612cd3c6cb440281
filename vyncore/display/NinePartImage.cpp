/*
 * Finds the guide pixels of an image, turns them into nine source and destination rectangles, and
 * adds those to a batch as screen quads. The rectangles count image pixels with the guide border
 * included, so the drawing functions shift the sources by -1 both ways before they use a texture
 * made without that border. GetFrameImage supplies the image and its texture, and keeps what it
 * has read, or failed to read, in function statics for the rest of the process.
 */
#include "display/NinePartImage.h"

#include <map>
#include <set>

#include "core/FileUtilities.h"
#include "display/PngImage.h"
#include "display/TextRenderer.h"
#include "display/ViewCamera.h"

namespace {

// Alpha need not be full, but it must not be zero: a fully transparent black pixel, 0x00000000, is
// plain border and no guide.
bool IsGuide(std::uint32_t pixel) {
    return (pixel & 0xFFFFFFu) == 0 && (pixel >> 24) != 0;
}

// A built-in label box: a light box with a grey border, guides at 6 and 10 both ways.
TextureBitmap BuiltinLabelFrame() {
    TextureBitmap image;
    image.width = image.height = 17;
    // Zero filling leaves row 0 and column 0 transparent, so that the pixels set at the end are
    // the guides found there.
    image.pixels.assign(std::size_t(17) * 17 * 4, 0);
    for (std::uint32_t y = 1; y < 17; ++y)
        for (std::uint32_t x = 1; x < 17; ++x) {
            const bool edge = x == 1 || y == 1 || x == 16 || y == 16;
            image.Row(y)[x] = edge ? 0xFF909090u : 0xF0FFFFF0u;
        }
    // With 17 pixels a side, these guides give a left cap of 6 columns (1 to 6), 3 that stretch (7
    // to 9) and a right cap of 7 (10 to 16).
    for (std::uint32_t k : {6u, 10u}) {
        image.Row(0)[k] = 0xFF000000u;
        image.Row(k)[0] = 0xFF000000u;
    }
    return image;
}

} // namespace

bool FindImageGuides(const std::uint32_t* topRow, std::ptrdiff_t wordsPerRow, int width, int height,
                     ImageGuides& guides) {
    if (!topRow || width <= 0 || height <= 0)
        return false;
    int found[2][2] = {{-1, -1}, {-1, -1}};
    int n = 0;
    // Pixel 0 is skipped because the top row and the left column share it; guides past the second
    // are ignored.
    for (int x = 1; x < width && n < 2; ++x)
        if (IsGuide(topRow[x]))
            found[0][n++] = x;
    if (n < 2)
        return false;
    n = 0;
    // The step to the next row is signed, so rows may also be stored bottom up, with a negative
    // wordsPerRow.
    for (int y = 1; y < height && n < 2; ++y)
        if (IsGuide(topRow[std::ptrdiff_t(y) * wordsPerRow]))
            found[1][n++] = y;
    if (n < 2)
        return false;
    // Source columns [1, x0 + 1) and [x1, width) are the caps, [x0 + 1, x1) stretches (empty for adjacent
    // guides); rows alike.
    guides = {found[0][0], found[0][1], found[1][0], found[1][1]};
    return true;
}

bool FindImageGuides(const TextureBitmap& image, ImageGuides& guides) {
    if (image.IsEmpty())
        return false;
    return FindImageGuides(image.Row(0), std::ptrdiff_t(image.width), int(image.width), int(image.height),
                           guides);
}

bool ComputeImageRects(const TextureBitmap& image, const TexelRect& d, int mode, NinePartRects& out) {
    ImageGuides g;
    if (!FindImageGuides(image, g))
        return false;
    ComputeImageRects(int(image.width), int(image.height), g, d, mode, out);
    return true;
}

void ComputeImageRects(int w, int h, const ImageGuides& g, const TexelRect& d, int mode, NinePartRects& out) {
    int top = d.top, bottom = d.bottom;
    // The destination becomes a band as high as the image without its guide row. For h = 17 and
    // rows 0 to 40, top is 0 + 20 - 8 = 12 and bottom 28.
    if (mode == 1) {
        top = top + (bottom - top) / 2 - (h - 1) / 2;
        bottom = top + h - 1;
    }
    // The width and height that do not stretch: both caps together, 6 + 7 = 13 for the built-in
    // box.
    const int fw = g.x0 + (w - g.x1), fh = g.y0 + (h - g.y1);
    // Column and row boundaries in the destination.
    auto split = [](int lo, int hi, int a, int b, int fixed, int* first, int* second) {
        if (hi - lo >= fixed) {
            *first = lo + a;
            *second = hi - b;
        } else {
            *first = lo + (hi - lo) * a / std::max(fixed, 1) + 1;
            *second = hi - (hi - lo) * b / std::max(fixed, 1) - 1;
        }
    };
    int cx0 = 0, cx1 = 0, cy0 = 0, cy1 = 0;
    split(d.left, d.right, g.x0, w - g.x1, fw, &cx0, &cx1);
    split(top, bottom, g.y0, h - g.y1, fh, &cy0, &cy1);
    // The comparison is strict because an exact fit leaves a middle of zero width or height, which
    // has nothing to draw.
    const bool roomX = d.right - d.left > fw, roomY = bottom - top > fh;
    const bool stretchX = g.x1 > g.x0 + 1, stretchY = g.y1 > g.y0 + 1;
    // Four boundaries each way make three columns and three rows; the sources start at 1 to pass
    // over the guides.
    const int sx[4] = {1, g.x0 + 1, g.x1, w}, sy[4] = {1, g.y0 + 1, g.y1, h};
    const int dx[4] = {d.left, cx0, cx1, d.right}, dy[4] = {top, cy0, cy1, bottom};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            NinePartRects::Part& part = out.parts[3 * row + column];
            part.source = {sx[column], sy[row], sx[column + 1], sy[row + 1]};
            part.destination = {dx[column], dy[row], dx[column + 1], dy[row + 1]};
            const bool middleX = column == 1, middleY = row == 1;
            // Edges also need a cap of some thickness on their own side, while the centre needs
            // room and stretch both ways.
            if (!middleX && !middleY)
                part.present = true;
            else if (middleX && middleY)
                part.present = roomX && roomY && stretchX && stretchY;
            else if (middleX)
                part.present = roomX && stretchX && (row == 0 ? g.y0 > 0 : h - g.y1 > 0);
            else
                part.present = roomY && stretchY && (column == 0 ? g.x0 > 0 : w - g.x1 > 0);
        }
}

// Absent parts keep their old sources, so `present` must be looked at before a source is used.
void OffsetNinePartSources(NinePartRects& rects, int dx, int dy) {
    for (NinePartRects::Part& part : rects.parts)
        if (part.present) {
            part.source.left += dx, part.source.right += dx;
            part.source.top += dy, part.source.bottom += dy;
        }
}

// The image pointer leads into a map whose entries are not erased and do not move when others are
// added, so it stays good after later calls. It is set before the texture is asked for, and may be
// set even when the result is false.
bool GetFrameImage(DeviceRecord& record, const platform::WString& name, const TextureBitmap** image,
                   TextureSizeRecord& size, std::shared_ptr<DeviceTexture>& texture) {
    static std::map<platform::WString, TextureBitmap> images;
    // Names whose file could not be read: tried once, so a missing frame costs no read at every paint.
    static std::set<platform::WString> missing;
    auto found = images.find(name);
    if (found == images.end()) {
        if (missing.count(name))
            return false;
        TextureBitmap bitmap;
        const platform::WString folder = core::GetUIDir();
        // No read is tried without a UI folder or for a name containing "..", and either counts as
        // a failed read.
        const bool read = !folder.empty() && name.find(u"..") == platform::WString::npos &&
                          ReadPngFile(platform::ToUtf8(folder + name), bitmap);
        if (!read) {
            if (name != u"PointLabel.png") {
                missing.insert(name);
                return false;
            }
            // The built-in box is stored under the file's own name, so later calls find it in the
            // map and do not try the file again.
            bitmap = BuiltinLabelFrame();
        }
        found = images.emplace(name, std::move(bitmap)).first;
    }
    *image = &found->second;
    return SUCCEEDED(Direct3D::GetBitmapTexture(record, found->second, true, false, u"$$Frame$$" + name, size,
                                                &texture)) &&
           texture;
}

void DrawNinePartFrame(const TextureBitmap& image, const TexelRect& destination,
                       const TextureSizeRecord& size, const ViewCamera& camera, std::uint8_t alpha,
                       bool drawCentre, RenderBatch& batch) {
    NinePartRects rects;
    if (!ComputeImageRects(image, destination, 0, rects))
        return;
    OffsetNinePartSources(rects, -1, -1);
    // Only the top byte is filled: alpha 128 gives 0x80000000, with the colour bytes zero.
    const std::uint32_t color = std::uint32_t(alpha) << 24;
    for (int k = 0; k < 9; ++k) {
        const NinePartRects::Part& part = rects.parts[k];
        if (part.present && (k != 4 || drawCentre))
            AddScreenRectQuad(part.source, part.destination, 0, size, camera, color, batch);
    }
}

// Both failures come before the first quad is added, so a false result leaves the batch as it was.
bool DrawPointLabel(const Point3d& anchor, TextRenderer* font, platform::WStringView text,
                    const TextureBitmap& image, const TextureSizeRecord& size, const ViewCamera& camera,
                    std::uint8_t alpha, RenderBatch& batch, std::int32_t textRect[4]) {
    if (camera.IsPerspective() && camera.GetCameraPlane(0).Evaluate(anchor) <= 0)
        return false;
    ImageGuides g;
    if (!FindImageGuides(image, g))
        return false;
    int x = 0, y = 0;
    camera.ProjectPointToPixel(anchor, &x, &y);
    const int h = int(image.height) - 1, cap = g.x0;
    // The marker is the left cap at its own size, centred on the anchor's row. With the built-in
    // box h is 16 and cap 6, so it covers x - 8 to x - 2 and y - 8 to y + 8.
    const TexelRect marker{x - h / 2, y - h / 2, x - h / 2 + cap, y - h / 2 + h};
    const std::uint32_t color = std::uint32_t(alpha) << 24;
    // This source is already counted without the guide border, so it is not offset like the nine
    // parts below.
    AddScreenRectQuad({0, 0, cap, h}, marker, 0, size, camera, color, batch);
    SpriteRect measure;
    int textWidth = 0, textHeight = 0;
    if (font) {
        // DT_CALCRECT measures the text without drawing it. With no font the size stays zero and
        // the box is drawn empty.
        font->DrawText(nullptr, text, measure, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER, 0);
        textWidth = measure.right - measure.left;
        textHeight = measure.bottom - measure.top;
    }
    const int boxHeight = std::max(textHeight, h);
    textRect[0] = marker.right;
    // For the 17 pixel box and text 12 high, boxHeight is 16, the shift (16 - 17 + 1) / 2 is 0,
    // and the text rectangle runs from the marker's top to 14 below it.
    textRect[1] = marker.top - (boxHeight - int(image.height) + 1) / 2;
    textRect[2] = textRect[0] + textWidth + 6;
    textRect[3] = textRect[1] + boxHeight - 2;
    NinePartRects rects;
    if (!ComputeImageRects(image, {marker.left, marker.top, textRect[2], marker.top + boxHeight}, 0, rects))
        return true;
    OffsetNinePartSources(rects, -1, -1);
    // The left column is the marker square's place.
    for (int k : {1, 2, 4, 5, 7, 8})
        if (rects.parts[k].present)
            AddScreenRectQuad(rects.parts[k].source, rects.parts[k].destination, 0, size, camera, color,
                              batch);
    return true;
}
