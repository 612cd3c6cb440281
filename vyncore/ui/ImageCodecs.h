// Reading and writing image files for DibBitmap, through gdk-pixbuf: PNG, JPEG, TIFF, GIF and BMP (and
// whatever else the installed loaders read). Saving picks the writer by the file's extension.
//
// A path "res://NAME" names the PNG resource NAME of the library (its resources folder, through
// LoadResourceData); it never names a file of the file system.
#pragma once

#include "com/HResult.h"
#include "platform/Text.h"

#include <cstddef>
#include <string>
#include <string_view>

class DibBitmap;
using GdkPixbuf = struct _GdkPixbuf;

// How a loaded image is laid out in the bitmap.
struct ImageLoadOptions {
    // Keep straight (not premultiplied) colour bytes; the bitmap is then no valid cairo source. Every
    // drawing caller asks for premultiplied pixels.
    bool straightAlpha = false;
    // Treat the image as having alpha even when its file has none.
    bool forceAlpha = false;
};

// The result of a load: whether the image has alpha (its file's or forced), and on failure a text for
// the log or the user ("Premature end of PNG file", "Unrecognized image file format", …).
struct ImageLoadResult {
    bool hasAlpha = false;
    std::string error;
};

// Decodes the file or "res://" resource into the bitmap (its old surface released first). False, the
// bitmap empty and the reason in the result, for a missing file or resource, truncated or undecodable
// data, or a failed allocation.
bool LoadImageResource(DibBitmap& bitmap, platform::WStringView path, const ImageLoadOptions& options = {},
                       ImageLoadResult* result = nullptr);
// The same for an image held in memory.
bool LoadImageFromBytes(DibBitmap& bitmap, const void* bytes, std::size_t size,
                        const ImageLoadOptions& options = {}, ImageLoadResult* result = nullptr);

// The writer ("png", "jpeg", "tiff", "bmp", …) whose extensions hold the path's extension (without regard
// to case); empty when none does.
std::string FindImageEncoder(platform::WStringView path);

// Writes the bitmap to the path with the named writer, or with the one chosen by the path's extension
// when the name is empty. The file is replaced whole or not at all. E_INVALIDARG for an empty bitmap or
// path, E_FAIL (with the reason in error) when no writer takes the extension or the write fails.
HRESULT SaveImage(const DibBitmap& bitmap, platform::WStringView path, std::string_view encoder = {},
                  std::string* error = nullptr);

// Conversions with gdk-pixbuf images: the bitmap from a pixbuf (RGB or RGBA, 8 bits a channel), and a new
// pixbuf (straight alpha, RGBA when the bitmap has alpha, else RGB) from a bitmap; null when empty.
bool BitmapFromPixbuf(GdkPixbuf* pixbuf, DibBitmap& bitmap, const ImageLoadOptions& options = {},
                      bool* hasAlpha = nullptr);
GdkPixbuf* PixbufFromBitmap(const DibBitmap& bitmap, bool keepAlpha = true);
