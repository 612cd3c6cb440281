// Stretchable frame images drawn as nine parts: the image's top row and left column hold guide pixels
// (black, two in each) that split it into fixed corners, stretching edges and a stretching centre. The
// viewports draw their foreground frame and the point-label boxes this way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/BatchWriters.h"
#include "display/Direct3D.h"

struct ViewCamera;

// The guide positions: the first two black pixels of the top row (x0 < x1) and of the left column (y0 < y1);
// adjacent guides leave nothing to stretch.
struct ImageGuides {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};
bool FindImageGuides(const TextureBitmap& image, ImageGuides& guides);
// The same over 0xAARRGGBB words, row y starting at topRow + y × wordsPerRow.
bool FindImageGuides(const std::uint32_t* topRow, std::ptrdiff_t wordsPerRow, int width, int height,
                     ImageGuides& guides);

// Top-left, top, top-right, left, centre, right, bottom-left, bottom, bottom-right.
struct NinePartRects {
    struct Part {
        bool present = false;
        TexelRect source;      // image pixels, counting the guide border (so from 1)
        TexelRect destination; // screen pixels
    };
    Part parts[9];
};

// False for an image without its four guides. Corners are always present; an edge or the centre only
// when the destination has room for it and the image stretches there. Mode 1 centres the image's own
// height vertically in the destination.
bool ComputeImageRects(const TextureBitmap& image, const TexelRect& destination, int mode,
                       NinePartRects& out);
// The same for an image of width × height whose guides are known.
void ComputeImageRects(int width, int height, const ImageGuides& guides, const TexelRect& destination,
                       int mode, NinePartRects& out);
void OffsetNinePartSources(NinePartRects& rects, int dx, int dy);

// A frame image of the UI folder (or the built-in one of that name), with its texture (without the guide
// border) from the device record's cache.
bool GetFrameImage(DeviceRecord& record, const platform::WString& name, const TextureBitmap** image,
                   TextureSizeRecord& size, std::shared_ptr<DeviceTexture>& texture);

// The nine parts over the destination, z 0, colour alpha × 2^24; the centre only when asked.
void DrawNinePartFrame(const TextureBitmap& image, const TexelRect& destination,
                       const TextureSizeRecord& size, const ViewCamera& camera, std::uint8_t alpha,
                       bool drawCentre, RenderBatch& batch);

class TextRenderer;
// A label box at the anchor: the marker square, then the box to the right of it sized to the text; fills
// the text rectangle (left, top, right, bottom). Nothing, and the rectangle untouched, for an anchor
// behind the eye of a perspective view.
bool DrawPointLabel(const Point3d& anchor, TextRenderer* font, platform::WStringView text,
                    const TextureBitmap& image, const TextureSizeRecord& size, const ViewCamera& camera,
                    std::uint8_t alpha, RenderBatch& batch, std::int32_t textRect[4]);
