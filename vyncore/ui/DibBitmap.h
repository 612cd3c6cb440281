// 32-bit bitmaps of the interface: one cairo image surface (CAIRO_FORMAT_ARGB32, native-endian 0xAARRGGBB
// words, premultiplied alpha, rows top first) with its layout and a drawing context shared by nested
// users. The frame images, icons, flyout borders and screen copies are all of this kind.
//
// A bitmap without alpha keeps every alpha byte at 255 and is copied when drawn (source operator); one
// with alpha is blended over what is below (over operator).
#pragma once

#include "com/HResult.h"
#include "platform/Window.h"

#include <cstdint>

using cairo_surface_t = struct _cairo_surface;
using cairo_t = struct _cairo;

class DibBitmap {
public:
    DibBitmap() = default;
    ~DibBitmap();
    DibBitmap(const DibBitmap&) = delete;
    DibBitmap& operator=(const DibBitmap&) = delete;
    DibBitmap(DibBitmap&& other) noexcept;
    DibBitmap& operator=(DibBitmap&& other) noexcept;

    // A new bitmap of the size, every pixel 0 (transparent black) with alpha, opaque black without; the
    // old surface is released first. False (and empty) for a size not above 0 or when memory runs out.
    bool CreateDib(int width, int height, bool hasAlpha);
    // Takes a surface of the ARGB32 format (the caller's reference passes to the bitmap); false, and the
    // surface released, for any other format.
    bool Attach(cairo_surface_t* surface, bool hasAlpha);
    // Hands the surface (with its reference) to the caller and leaves the bitmap empty.
    cairo_surface_t* Detach();
    // Releases the surface; the bitmap is empty.
    void DeleteObject();

    bool IsEmpty() const { return m_surface == nullptr; }
    cairo_surface_t* GetSurface() const { return m_surface; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // Bytes from one row to the next (downwards on screen).
    int GetStride() const { return m_stride; }
    int GetBitsPerPixel() const { return m_surface ? 32 : 0; }
    bool HasAlpha() const { return m_hasAlpha; }
    void SetHasAlpha(bool hasAlpha) { m_hasAlpha = hasAlpha; }
    // The first byte of the top row; null when empty. Call MarkDirty after writing through it while a
    // drawing context is out.
    std::uint8_t* GetPixels() const;
    std::uint32_t* Row(int y) const {
        return reinterpret_cast<std::uint32_t*>(GetPixels() + std::ptrdiff_t(y) * m_stride);
    }
    std::uint32_t GetPixel(int x, int y) const { return Row(y)[x]; }
    void MarkDirty();

    // A drawing context on the bitmap, shared by nested users: the first call makes it, every call counts
    // one use, and ReleaseDC of the last use flushes and frees it. Null when empty.
    cairo_t* GetDC();
    void ReleaseDC();
    int GetDCUseCount() const { return m_dcUses; }

    // Draws the source rectangle of the bitmap into the destination rectangle of the target, scaled:
    // blended with alpha, copied without.
    void StretchTo(cairo_t* target, const platform::Rect& destination, const platform::Rect& source) const;
    // The whole bitmap at its own size with its top-left corner at (x, y).
    void DrawAt(cairo_t* target, int x, int y) const;
    // The whole bitmap stretched into the rectangle.
    void DrawInto(cairo_t* target, const platform::Rect& rect) const;

private:
    void ReadLayout();

    cairo_surface_t* m_surface = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    bool m_hasAlpha = false;
    cairo_t* m_dc = nullptr;
    int m_dcUses = 0;
};

// How a bitmap is resampled when scaled: enlarged both ways it is bilinear, otherwise the best (bicubic
// or better) filter of the drawing library.
enum class ScaleFilter { Bilinear, Bicubic };
ScaleFilter ChooseScaleFilter(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);

// The target becomes the source scaled to width × height (with alpha when asked), the edge pixels
// repeated outwards so borders are not darkened; a width or height of 0 leaves the target empty.
void CreateScaledBitmap(const DibBitmap& source, int width, int height, DibBitmap& target, bool hasAlpha);

// The target becomes the source without its top row and left column (the guide pixels of a frame
// image), with alpha. E_FAIL for an empty source or one smaller than 2 × 2.
HRESULT StripGuides(const DibBitmap& source, DibBitmap& target);

// The process's scratch bitmap (with alpha) for double-buffered drawing, at least the size asked; when it
// must grow, each side becomes the larger of the old and the asked one. Its content is undefined.
DibBitmap& GetScratchBitmap(int minimumWidth, int minimumHeight);
// Frees the scratch bitmap (at shutdown).
void FreeScratchBitmap();
