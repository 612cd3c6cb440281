/*
 * Wraps one cairo ARGB32 image surface and builds the interface's drawing, scaling and scratch
 * buffer on it. A surface enters through CreateDib or Attach, and ReadLayout then caches its size
 * and stride; it leaves through Detach, which DeleteObject, the destructor and move assignment
 * also go through. Pixels are reached either through cairo or directly in memory, so code
 * switching between the two has to flush before direct access and mark the surface dirty after
 * direct writes. Painting ends in StretchTo, while CreateScaledBitmap renders into a new bitmap of
 * its own.
 */
#include "ui/DibBitmap.h"

#include "core/Singletons.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <utility>

DibBitmap::~DibBitmap() {
    DeleteObject();
}

DibBitmap::DibBitmap(DibBitmap&& other) noexcept {
    *this = std::move(other);
}

DibBitmap& DibBitmap::operator=(DibBitmap&& other) noexcept {
    if (this != &other) {
        DeleteObject();
        // The drawing context and its use count move with the surface, so uses still open must be
        // released on the new owner. The source is left empty and can be filled again.
        m_surface = std::exchange(other.m_surface, nullptr);
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
        m_stride = std::exchange(other.m_stride, 0);
        m_hasAlpha = std::exchange(other.m_hasAlpha, false);
        m_dc = std::exchange(other.m_dc, nullptr);
        m_dcUses = std::exchange(other.m_dcUses, 0);
    }
    return *this;
}

bool DibBitmap::CreateDib(int width, int height, bool hasAlpha) {
    DeleteObject();
    if (width <= 0 || height <= 0)
        return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports a failure through the status of the returned surface and not by a null
    // pointer, so this is the test for bad sizes and lack of memory.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    m_surface = surface;
    m_hasAlpha = hasAlpha;
    ReadLayout();
    // A new image surface is cleared to 0; without alpha every pixel is opaque.
    if (!hasAlpha) {
        cairo_surface_flush(m_surface);
        for (int y = 0; y < m_height; ++y)
            std::fill_n(Row(y), m_width, 0xFF000000u);
        cairo_surface_mark_dirty(m_surface);
    }
    return true;
}

bool DibBitmap::Attach(cairo_surface_t* surface, bool hasAlpha) {
    DeleteObject();
    if (!surface)
        return false;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        // The caller's reference was handed over with the call, so a refused surface has to be
        // released here or it would leak.
        cairo_surface_destroy(surface);
        return false;
    }
    m_surface = surface;
    m_hasAlpha = hasAlpha;
    ReadLayout();
    return true;
}

cairo_surface_t* DibBitmap::Detach() {
    // The context is destroyed however many uses are open, because it holds a reference to the
    // surface. Pointers from GetDC are invalid from here on; a late ReleaseDC finds a count of 0
    // and returns.
    if (m_dc) {
        cairo_destroy(m_dc);
        m_dc = nullptr;
        m_dcUses = 0;
    }
    cairo_surface_t* surface = std::exchange(m_surface, nullptr);
    m_width = m_height = m_stride = 0;
    m_hasAlpha = false;
    return surface;
}

void DibBitmap::DeleteObject() {
    if (cairo_surface_t* surface = Detach())
        cairo_surface_destroy(surface);
}

void DibBitmap::ReadLayout() {
    m_width = cairo_image_surface_get_width(m_surface);
    m_height = cairo_image_surface_get_height(m_surface);
    m_stride = cairo_image_surface_get_stride(m_surface);
}

std::uint8_t* DibBitmap::GetPixels() const {
    if (!m_surface)
        return nullptr;
    // Brings pending cairo drawing into memory before the pixels are touched. Row and GetPixel
    // come through here and flush on each call, so loops should fetch a row pointer once.
    cairo_surface_flush(m_surface);
    return cairo_image_surface_get_data(m_surface);
}

void DibBitmap::MarkDirty() {
    if (m_surface)
        cairo_surface_mark_dirty(m_surface);
}

cairo_t* DibBitmap::GetDC() {
    if (!m_surface)
        return nullptr;
    if (!m_dc)
        m_dc = cairo_create(m_surface);
    ++m_dcUses;
    return m_dc;
}

void DibBitmap::ReleaseDC() {
    // After two GetDC calls the first release only lowers the count from 2 to 1, and the second
    // frees the context. A release without a matching use does nothing.
    if (m_dcUses == 0 || --m_dcUses > 0)
        return;
    cairo_destroy(m_dc);
    m_dc = nullptr;
    cairo_surface_flush(m_surface);
}

void DibBitmap::StretchTo(cairo_t* target, const platform::Rect& destination,
                          const platform::Rect& source) const {
    if (!m_surface || !target || destination.IsEmpty() || source.IsEmpty())
        return;
    // The matching restore gives the caller back its clip, transformation, source and operator.
    cairo_save(target);
    cairo_rectangle(target, destination.left, destination.top, destination.Width(), destination.Height());
    cairo_clip(target);
    // The origin moves to the destination corner before scaling, so the source offset below counts
    // in source pixels. Drawing source {10, 0, 20, 5} into {100, 50, 120, 60} scales by 2 both
    // ways: pixel (15, 2) lies 5 and 2 from the source corner and lands at (110, 54).
    cairo_translate(target, destination.left, destination.top);
    cairo_scale(target, double(destination.Width()) / source.Width(),
                double(destination.Height()) / source.Height());
    cairo_set_source_surface(target, m_surface, -source.left, -source.top);
    cairo_pattern_t* pattern = cairo_get_source(target);
    // Pixels outside the source rectangle must not bleed into a stretched piece.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    const bool oneToOne = destination.Width() == source.Width() && destination.Height() == source.Height();
    cairo_pattern_set_filter(pattern, oneToOne ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_set_operator(target, m_hasAlpha ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_SOURCE);
    cairo_paint(target); // within the destination's clip
    cairo_restore(target);
}

void DibBitmap::DrawAt(cairo_t* target, int x, int y) const {
    StretchTo(target, {x, y, x + m_width, y + m_height}, {0, 0, m_width, m_height});
}

void DibBitmap::DrawInto(cairo_t* target, const platform::Rect& rect) const {
    StretchTo(target, rect, {0, 0, m_width, m_height});
}

// Both sides must grow for bilinear: 16 x 16 to 32 x 32 is bilinear, but 16 x 16 to 32 x 16 is
// bicubic because the height stays equal.
ScaleFilter ChooseScaleFilter(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight) {
    return targetWidth > sourceWidth && targetHeight > sourceHeight ? ScaleFilter::Bilinear
                                                                    : ScaleFilter::Bicubic;
}

void CreateScaledBitmap(const DibBitmap& source, int width, int height, DibBitmap& target, bool hasAlpha) {
    // Source and target must be different objects, because the target is emptied before the source
    // is read. A failure shows only as an empty target.
    target.DeleteObject();
    if (width <= 0 || height <= 0 || source.IsEmpty())
        return;
    if (!target.CreateDib(width, height, hasAlpha))
        return;
    cairo_t* cr = target.GetDC();
    cairo_scale(cr, double(width) / source.GetWidth(), double(height) / source.GetHeight());
    cairo_set_source_surface(cr, source.GetSurface(), 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    // Repeating the edge pixels outwards keeps the filter from mixing transparent black into the border.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, ChooseScaleFilter(source.GetWidth(), source.GetHeight(), width,
                                                        height) == ScaleFilter::Bilinear
                                          ? CAIRO_FILTER_BILINEAR
                                          : CAIRO_FILTER_BEST);
    // Replaces the target's pixels, alpha included, instead of blending them over the cleared or
    // opaque black surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    target.ReleaseDC();
    // The source operator also copied the source's alpha over the opaque fill, so the bytes are
    // set to 255 again. This runs after ReleaseDC, when the drawing has been flushed.
    if (!hasAlpha) {
        for (int y = 0; y < height; ++y) {
            std::uint32_t* row = target.Row(y);
            for (int x = 0; x < width; ++x)
                row[x] |= 0xFF000000u;
        }
        target.MarkDirty();
    }
}

HRESULT StripGuides(const DibBitmap& source, DibBitmap& target) {
    if (source.IsEmpty() || source.GetWidth() < 2 || source.GetHeight() < 2)
        return E_FAIL;
    // Building in a separate bitmap lets source and target be the same object and leaves the
    // target unchanged on failure.
    DibBitmap stripped;
    if (!stripped.CreateDib(source.GetWidth() - 1, source.GetHeight() - 1, true))
        return E_OUTOFMEMORY;
    for (int y = 0; y < stripped.GetHeight(); ++y)
        std::memcpy(stripped.Row(y), source.Row(y + 1) + 1, std::size_t(stripped.GetWidth()) * 4);
    stripped.MarkDirty();
    target = std::move(stripped);
    return S_OK;
}

namespace {

DibBitmap* g_scratch = nullptr;

} // namespace

DibBitmap& GetScratchBitmap(int minimumWidth, int minimumHeight) {
    if (!g_scratch) {
        g_scratch = new DibBitmap;
        core::SingletonObjectRegistry::RegisterObject(FreeScratchBitmap);
    }
    const int width = std::max(1, minimumWidth), height = std::max(1, minimumHeight);
    if (g_scratch->IsEmpty() || g_scratch->GetWidth() < width || g_scratch->GetHeight() < height) {
        // Both sizes are worked out before CreateDib resets the old ones. A 200 x 50 bitmap asked
        // for 100 x 80 becomes 200 x 80, so alternating requests do not make it shrink and grow.
        // Growing replaces the surface and ends contexts and row pointers taken earlier; if it
        // fails, the returned bitmap is empty.
        const int newWidth = std::max(g_scratch->GetWidth(), width);
        const int newHeight = std::max(g_scratch->GetHeight(), height);
        g_scratch->CreateDib(newWidth, newHeight, true);
    }
    return *g_scratch;
}

void FreeScratchBitmap() {
    delete g_scratch;
    // The reset lets a later GetScratchBitmap start afresh; references handed out before are
    // invalid.
    g_scratch = nullptr;
}
