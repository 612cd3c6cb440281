// Stretchable frame images of the UI folder (buttons, the capture frame, slider tracks): each image is
// loaded once, with alpha and premultiplied pixels, and kept until shutdown. Its top row and left column
// hold guide pixels (opaque, red, green and blue 0): the first two of the top row give X0 < X1, the first
// two of the left column Y0 < Y1, splitting the image into fixed corners, stretching edges and a
// stretching centre. An image without all four guides is refused (not kept, tried again next time).
#pragma once

#include "display/NinePartImage.h"
#include "ui/DibBitmap.h"

#include <memory>
#include <unordered_map>

// One cached frame image: its pixels (guides included) and guide positions.
struct FrameImage {
    DibBitmap bitmap;
    ImageGuides guides;
};

class ImageCache {
public:
    // The process's cache (made on first use, freed with the singletons).
    static ImageCache& Get();
    // The image of the UI folder by name ("Button.png"); null when it is missing, not decodable or has
    // no guides. A name climbing out of the folder names nothing.
    const FrameImage* GetImage(platform::WStringView name);
    // Loads the file at the full path and checks its guides (what GetImage does on a miss).
    static std::unique_ptr<FrameImage> LoadFrameImage(platform::WStringView path);

private:
    std::unordered_map<platform::WString, std::unique_ptr<FrameImage>> m_images;
};

// The nine source and destination rectangles of the image over the destination (the shared nine-part
// rules: corners always, edges and centre when there is room; narrower than the two corners, the corners
// shrink in proportion). Mode 1 centres the image's own height vertically.
void ComputeImageRects(const FrameImage& image, const platform::Rect& destination, int mode,
                       NinePartRects& out);

// Draws the named frame image over the rectangle into the target, clipped to the update rectangle, its
// alpha pieces blended over what the target holds (through the scratch bitmap). Nothing when the clip is
// empty or the image cannot be had, so callers paint their own fallback.
void DrawCachedImage(cairo_t* target, platform::WStringView name, const platform::Rect& rect,
                     const platform::Rect& update, int mode = 0);
