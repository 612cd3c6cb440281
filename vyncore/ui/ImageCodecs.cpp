/*
 * Moves images between encoded data and DibBitmap through gdk-pixbuf. Loading goes from
 * LoadImageResource, which fetches the bytes of a file or resource, to LoadImageFromBytes, which
 * decodes them, and ConvertPixbuf, which copies the pixels. Saving runs the other way:
 * PixbufFromBitmap, an encoder chosen by name or by extension, then an atomic write. The two sides
 * differ in alpha: a pixbuf normally holds straight colours, while a bitmap holds them multiplied
 * by alpha unless straightAlpha is asked for, so the copies convert in both directions.
 */
#include "ui/ImageCodecs.h"

#include "core/Log.h"
#include "core/WindowsUtilities.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "ui/DibBitmap.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cctype>

namespace {

constexpr std::u16string_view kResourcePrefix = u"res://";

// Returns false in every case, so a caller can record the message and leave in one statement; a
// null result drops the message.
bool Fail(ImageLoadResult* result, std::string message) {
    if (result)
        result->error = std::move(message);
    return false;
}

bool StartsWithResourcePrefix(platform::WStringView path) {
    if (path.size() < kResourcePrefix.size())
        return false;
    for (std::size_t i = 0; i < kResourcePrefix.size(); ++i)
        if ((path[i] >= u'A' && path[i] <= u'Z' ? char16_t(path[i] + 32) : path[i]) != kResourcePrefix[i])
            return false;
    return true;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The formats that keep alpha when written; the others get the colours only.
bool EncoderKeepsAlpha(std::string_view encoder) {
    return encoder == "png" || encoder == "tiff" || encoder == "ico";
}

// The TIFF reader of some gdk-pixbuf versions hands out libtiff's RGBA pixels, whose colours are already
// multiplied by alpha. Asked once: a half-clear blue pixel written and read back.
bool TiffReaderPremultiplies() {
    static const bool premultiplies = [] {
        const guint8 pixel[4] = {0, 0, 255, 128};
        // The pixbuf only points at the pixel array and does not copy it, so the array must
        // outlive it.
        GdkPixbuf* one =
            gdk_pixbuf_new_from_data(pixel, GDK_COLORSPACE_RGB, TRUE, 8, 1, 1, 4, nullptr, nullptr);
        gchar* buffer = nullptr;
        gsize size = 0;
        bool result = false;
        if (one && gdk_pixbuf_save_to_buffer(one, &buffer, &size, "tiff", nullptr, nullptr)) {
            GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
            if (gdk_pixbuf_loader_write(loader, reinterpret_cast<guchar*>(buffer), size, nullptr) &&
                gdk_pixbuf_loader_close(loader, nullptr))
                if (GdkPixbuf* back = gdk_pixbuf_loader_get_pixbuf(loader);
                    back && gdk_pixbuf_get_n_channels(back) == 4)
                    result = gdk_pixbuf_read_pixels(back)[2] < 192;
            g_object_unref(loader);
        }
        g_free(buffer);
        if (one)
            g_object_unref(one);
        return result;
    }();
    return premultiplies;
}

bool IsTiffLoader(GdkPixbufLoader* loader) {
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    if (!format)
        return false;
    // The name is a copy that must be freed, so the comparison is done first.
    gchar* name = gdk_pixbuf_format_get_name(format);
    const bool tiff = name && std::string_view(name) == "tiff";
    g_free(name);
    return tiff;
}

bool ConvertPixbuf(GdkPixbuf* pixbuf, bool premultiplied, DibBitmap& bitmap, const ImageLoadOptions& options,
                   bool* hasAlpha);

} // namespace

bool BitmapFromPixbuf(GdkPixbuf* pixbuf, DibBitmap& bitmap, const ImageLoadOptions& options,
                      bool* hasAlphaOut) {
    // A pixbuf from elsewhere is taken to have straight colours, as gdk-pixbuf defines them; only
    // the TIFF path of LoadImageFromBytes can say otherwise.
    return ConvertPixbuf(pixbuf, false, bitmap, options, hasAlphaOut);
}

namespace {

bool ConvertPixbuf(GdkPixbuf* pixbuf, bool premultiplied, DibBitmap& bitmap, const ImageLoadOptions& options,
                   bool* hasAlphaOut) {
    // Emptied before any check, so a refused pixbuf never leaves the previous picture behind.
    bitmap.DeleteObject();
    if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        return false;
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool fileAlpha = gdk_pixbuf_get_has_alpha(pixbuf) && channels == 4;
    // Accepts four channels with alpha or three without; the pixel loop steps by this count and
    // would misread any other layout.
    if (channels != (fileAlpha ? 4 : 3))
        return false;
    const bool hasAlpha = fileAlpha || options.forceAlpha;
    if (!bitmap.CreateDib(width, height, hasAlpha))
        return false;
    const guint8* data = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < height; ++y) {
        // Rows are found by the stride because they may be padded, and the wider type keeps the
        // product from overflowing int in a large image.
        const guint8* source = data + std::ptrdiff_t(y) * stride;
        std::uint32_t* row = bitmap.Row(y);
        for (int x = 0; x < width; ++x, source += channels) {
            std::uint32_t r = source[0], g = source[1], b = source[2];
            const std::uint32_t a = fileAlpha ? source[3] : 255;
            // Colours change only when the source form differs from the wanted one; opaque pixels
            // are the same in both. With alpha 128 a straight 200 becomes (200 * 128 + 127) / 255
            // = 100.
            if (a != 255 && !options.straightAlpha && !premultiplied) {
                r = (r * a + 127) / 255;
                g = (g * a + 127) / 255;
                b = (b * a + 127) / 255;
            } else if (a != 255 && a != 0 && options.straightAlpha && premultiplied) {
                r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
                g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
                b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
            }
            // Alpha goes in the top byte, then red, green and blue: half-clear blue, multiplied,
            // is 0x80000080.
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    // The pixels were written directly through Row, so the bitmap has to be told that they
    // changed.
    bitmap.MarkDirty();
    if (hasAlphaOut)
        *hasAlphaOut = hasAlpha;
    return true;
}

} // namespace

// Makes a new pixbuf that the caller must release with g_object_unref; null for an empty bitmap or
// when memory runs out. A bitmap with alpha must hold multiplied colours, since they are divided
// back here.
GdkPixbuf* PixbufFromBitmap(const DibBitmap& bitmap, bool keepAlpha) {
    if (bitmap.IsEmpty())
        return nullptr;
    const bool alpha = keepAlpha && bitmap.HasAlpha();
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, bitmap.GetWidth(), bitmap.GetHeight());
    if (!pixbuf)
        return nullptr;
    const int channels = alpha ? 4 : 3, stride = gdk_pixbuf_get_rowstride(pixbuf);
    guint8* data = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        guint8* target = data + std::ptrdiff_t(y) * stride;
        const std::uint32_t* row = bitmap.Row(y);
        for (int x = 0; x < bitmap.GetWidth(); ++x, target += channels) {
            const std::uint32_t p = row[x], a = p >> 24;
            std::uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            // Asks the bitmap, not the output: colours are divided back even when alpha is
            // dropped, so a translucent pixel is saved in its full colour rather than darkened. A
            // colour above its alpha, such as 130 at 128, would give 259 and is capped at 255.
            if (bitmap.HasAlpha() && a != 255 && a != 0) {
                r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
                g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
                b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
            }
            target[0] = guint8(r);
            target[1] = guint8(g);
            target[2] = guint8(b);
            if (alpha)
                target[3] = guint8(a);
        }
    }
    return pixbuf;
}

bool LoadImageFromBytes(DibBitmap& bitmap, const void* bytes, std::size_t size,
                        const ImageLoadOptions& options, ImageLoadResult* result) {
    bitmap.DeleteObject();
    if (!bytes || size == 0)
        return Fail(result, "No image data");
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    // Closing checks that the image was complete: a truncated file fails here.
    const bool written = gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(bytes), size, &error);
    // The loader must be closed before its release even after a failed write. The error is passed
    // only if the write succeeded, because a GError that is already set must not be filled again.
    const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
    bool ok = false;
    if (written && closed) {
        // The pixbuf belongs to the loader, so it is converted before the loader is released and
        // not released itself.
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
            bool hasAlpha = false;
            // The format is tested first, so the TIFF probe runs only once a TIFF is actually
            // loaded.
            const bool premultiplied = IsTiffLoader(loader) && TiffReaderPremultiplies();
            ok = ConvertPixbuf(pixbuf, premultiplied, bitmap, options, &hasAlpha);
            if (ok && result)
                result->hasAlpha = hasAlpha;
            if (!ok)
                Fail(result, "The decoded image could not be held");
        } else {
            Fail(result, "No image in the data");
        }
    } else {
        Fail(result, error && error->message ? error->message : "The image could not be decoded");
    }
    // Freed only here, after Fail has taken its own copy of the message.
    if (error)
        g_error_free(error);
    g_object_unref(loader);
    return ok;
}

bool LoadImageResource(DibBitmap& bitmap, platform::WStringView path, const ImageLoadOptions& options,
                       ImageLoadResult* result) {
    // Every failure below leaves the bitmap empty, the early returns included.
    bitmap.DeleteObject();
    if (path.empty())
        return Fail(result, "No image path");
    if (StartsWithResourcePrefix(path)) {
        const void* data = nullptr;
        std::size_t size = 0;
        // The name is what follows the prefix, looked up among the resources of type PNG.
        if (!core::LoadResourceData(path.substr(kResourcePrefix.size()), u"PNG", data, size))
            return Fail(result, "No PNG resource " + platform::ToUtf8(path.substr(kResourcePrefix.size())));
        return LoadImageFromBytes(bitmap, data, size, options, result);
    }
    std::string bytes;
    if (!platform::ReadFileBytes(path, bytes))
        return Fail(result, "Cannot read " + platform::ToUtf8(path));
    // The decoder's message does not know the file, so the path is put in front of it; the
    // resource branch returns the message as it is.
    if (!LoadImageFromBytes(bitmap, bytes.data(), bytes.size(), options, result)) {
        if (result)
            result->error = platform::ToUtf8(path) + ": " + result->error;
        return false;
    }
    return true;
}

std::string FindImageEncoder(platform::WStringView path) {
    const std::string name = platform::ToUtf8(path);
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/picture" has no extension, while
    // "/a.b/Photo.JPG" gives "jpg".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    const std::string extension = Lower(name.substr(dot + 1));
    if (extension.empty())
        return {};
    std::string found;
    GSList* formats = gdk_pixbuf_get_formats();
    for (GSList* item = formats; item && found.empty(); item = item->next) {
        auto* format = static_cast<GdkPixbufFormat*>(item->data);
        // Formats that can only be read are passed over, so a readable extension may still yield
        // no encoder.
        if (!gdk_pixbuf_format_is_writable(format) || gdk_pixbuf_format_is_disabled(format))
            continue;
        gchar** extensions = gdk_pixbuf_format_get_extensions(format);
        for (gchar** e = extensions; e && *e; ++e)
            if (Lower(*e) == extension) {
                gchar* formatName = gdk_pixbuf_format_get_name(format);
                found = formatName;
                g_free(formatName);
                // Leaves only the inner loop, so the extension list is still freed; the outer loop
                // then stops because found is set.
                break;
            }
        g_strfreev(extensions);
    }
    // Frees the list alone; the formats in it belong to gdk-pixbuf.
    g_slist_free(formats);
    return found;
}

// Encodes into memory first and writes the file only when that succeeded, so a failed encoding
// leaves an existing file as it was. Returns E_INVALIDARG for an empty bitmap or path,
// E_OUTOFMEMORY when no pixbuf can be made and E_FAIL for the rest; error, if given, is set only
// on failure.
HRESULT SaveImage(const DibBitmap& bitmap, platform::WStringView path, std::string_view encoder,
                  std::string* error) {
    auto failed = [&](HRESULT hr, std::string message) {
        if (error)
            *error = std::move(message);
        return hr;
    };
    if (bitmap.IsEmpty() || path.empty())
        return failed(E_INVALIDARG, "No image or no file name");
    // A given encoder wins over the extension of the path.
    const std::string type = encoder.empty() ? FindImageEncoder(path) : std::string(encoder);
    if (type.empty())
        return failed(E_FAIL, "No image writer for " + platform::ToUtf8(path));
    GdkPixbuf* pixbuf = PixbufFromBitmap(bitmap, EncoderKeepsAlpha(type));
    if (!pixbuf)
        return failed(E_OUTOFMEMORY, "Out of memory");
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* gerror = nullptr;
    // Both arrays end at the first null, so the second slot stays null when the JPEG quality fills
    // the first; other types pass no options.
    char* keys[] = {nullptr, nullptr};
    char* values[] = {nullptr, nullptr};
    if (type == "jpeg") {
        keys[0] = const_cast<char*>("quality");
        values[0] = const_cast<char*>("90");
    }
    const bool encoded =
        gdk_pixbuf_save_to_bufferv(pixbuf, &buffer, &size, type.c_str(), keys, values, &gerror);
    g_object_unref(pixbuf);
    if (!encoded) {
        // The message is copied before the GError that holds it is freed.
        std::string message = gerror && gerror->message ? gerror->message : "The image could not be encoded";
        if (gerror)
            g_error_free(gerror);
        return failed(E_FAIL, message);
    }
    std::string writeError;
    const bool written =
        platform::WriteFileAtomically(platform::ToUtf8(path), std::string_view(buffer, size), &writeError);
    // The write only viewed this buffer, so it is freed after the write and on both outcomes.
    g_free(buffer);
    if (!written) {
        VYN_LOG("Image not saved: " << writeError);
        return failed(E_FAIL, writeError);
    }
    return S_OK;
}
