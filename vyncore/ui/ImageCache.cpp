/*
 * Loads the frame images whose guide pixels mark the stretchable parts, and paints them in up to
 * nine pieces. DrawCachedImage gets the image from the cache by name, has ComputeImageRects pair
 * source with destination rectangles and stretches each piece that is present. LoadFrameImage does
 * the decoding and guide check for a miss and does not touch the map itself, while GetImage stores
 * what it returns. The cache owns the images until the singleton registry frees it, so callers
 * only borrow them.
 */
#include "ui/ImageCache.h"

#include "core/FileUtilities.h"
#include "core/Log.h"
#include "core/Singletons.h"
#include "ui/ImageCodecs.h"

#include <cairo.h>

#include <algorithm>

namespace {

ImageCache* g_imageCache = nullptr;

void DestroyImageCache() {
    delete g_imageCache;
    // Without this, a Get() after the shutdown call would return freed memory.
    g_imageCache = nullptr;
}

} // namespace

ImageCache& ImageCache::Get() {
    if (!g_imageCache) {
        g_imageCache = new ImageCache;
        core::SingletonObjectRegistry::RegisterObject(DestroyImageCache);
    }
    return *g_imageCache;
}

std::unique_ptr<FrameImage> ImageCache::LoadFrameImage(platform::WStringView path) {
    auto image = std::make_unique<FrameImage>();
    ImageLoadOptions options;
    // Makes the bitmap an alpha one even when the file has none; its pixels then count as fully
    // opaque.
    options.forceAlpha = true;
    ImageLoadResult result;
    if (!LoadImageResource(image->bitmap, path, options, &result)) {
        VYN_LOG("Frame image not loaded: " << result.error);
        return nullptr;
    }
    const DibBitmap& bitmap = image->bitmap;
    // The stride is in bytes and a pixel takes four, so the division gives the row step in pixels.
    if (!FindImageGuides(bitmap.Row(0), bitmap.GetStride() / 4, bitmap.GetWidth(), bitmap.GetHeight(),
                         image->guides)) {
        VYN_LOG("Frame image without its guides: " << platform::ToUtf8(path));
        return nullptr;
    }
    return image;
}

const FrameImage* ImageCache::GetImage(platform::WStringView name) {
    // The name is checked before it is joined to the folder, so the map holds only paths built
    // from accepted names.
    if (name.empty() || name.find(u"..") != platform::WStringView::npos || name[0] == u'/')
        return nullptr;
    const platform::WString folder = core::GetUIDir();
    if (folder.empty())
        return nullptr;
    platform::WString path = folder + platform::WString(name);
    if (auto found = m_images.find(path); found != m_images.end())
        return found->second.get();
    std::unique_ptr<FrameImage> image = LoadFrameImage(path);
    if (!image)
        return nullptr;
    return m_images.emplace(std::move(path), std::move(image)).first->second.get();
}

void ComputeImageRects(const FrameImage& image, const platform::Rect& destination, int mode,
                       NinePartRects& out) {
    // Passes the bitmap's full size, guide row and column included, to the shared overload that
    // takes plain numbers.
    ComputeImageRects(image.bitmap.GetWidth(), image.bitmap.GetHeight(), image.guides,
                      TexelRect{destination.left, destination.top, destination.right, destination.bottom},
                      mode, out);
}

void DrawCachedImage(cairo_t* target, platform::WStringView name, const platform::Rect& rect,
                     const platform::Rect& update, int mode) {
    if (!target)
        return;
    // The part of the rectangle that needs painting: 0 to 100 with an update from 80 to 200 leaves
    // 80 to 100. An empty one returns before the image is looked up, so nothing is loaded for it.
    const platform::Rect clip{std::max(rect.left, update.left), std::max(rect.top, update.top),
                              std::min(rect.right, update.right), std::min(rect.bottom, update.bottom)};
    if (clip.IsEmpty())
        return;
    const FrameImage* image = ImageCache::Get().GetImage(name);
    if (!image)
        return;
    // GTK paints double-buffered, so the pieces go straight into the target, blended over its pixels.
    cairo_save(target);
    cairo_rectangle(target, clip.left, clip.top, clip.Width(), clip.Height());
    cairo_clip(target);
    NinePartRects parts;
    // Computed from the whole rectangle, not the clip, so a partial repaint puts the pieces
    // exactly where a full one does.
    ComputeImageRects(*image, rect, mode, parts);
    for (const NinePartRects::Part& part : parts.parts)
        if (part.present)
            image->bitmap.StretchTo(
                target,
                {part.destination.left, part.destination.top, part.destination.right,
                 part.destination.bottom},
                {part.source.left, part.source.top, part.source.right, part.source.bottom});
    cairo_restore(target);
}
