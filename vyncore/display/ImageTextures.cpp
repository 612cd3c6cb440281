/*
 * Turns icon and image keys into device textures. A request fetches a bitmap from an installed
 * provider or a PNG file, then looks in the device record's texture cache. On a miss the bitmap is
 * trimmed if it is an image, shrunk to the size limits, copied into a power-of-two texture and
 * stored under its key. Bitmaps read from files are kept for the process, textures per device
 * record, so the two caches are emptied separately.
 */
#include "display/ImageTextures.h"

#include "core/FileUtilities.h"
#include "core/Log.h"
#include "core/NumericFunctions.h"
#include "core/SettingsFile.h"
#include "display/PngImage.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

DisplayImageProvider g_iconProvider;
DisplayImageProvider g_imageProvider;
std::uint32_t g_maxTextureSize = 0;

// The least caches: each file is read once and kept for the process.
const TextureBitmap* Remembered(std::map<platform::WString, TextureBitmap>& cache,
                                const platform::WString& key, const std::string& path) {
    // The returned pointer stays good as the cache grows, because std::map never moves its nodes.
    // A failed read is not stored, so the next request tries the file again.
    if (auto found = cache.find(key); found != cache.end())
        return &found->second;
    TextureBitmap bitmap;
    if (path.empty() || !ReadPngFile(path, bitmap))
        return nullptr;
    return &cache.emplace(key, std::move(bitmap)).first->second;
}

// An installed provider replaces the files entirely: when it fails or gives an empty bitmap, the
// folder is not tried. Its result lies in one static bitmap that the next call reuses, so the
// pointer must be used up before then.
const TextureBitmap* LoadIcon(const platform::WString& key) {
    static TextureBitmap provided;
    if (g_iconProvider)
        return g_iconProvider(key, provided) && !provided.IsEmpty() ? &provided : nullptr;
    static std::map<platform::WString, TextureBitmap> icons;
    // Keys name files of the UI folder; a key that climbs out of it names nothing.
    if (key.empty() || key.find(u"..") != platform::WString::npos || key[0] == u'/')
        return nullptr;
    const platform::WString folder = core::GetUIDir();
    return Remembered(icons, key, folder.empty() ? std::string() : platform::ToUtf8(folder + key));
}

// Works like LoadIcon, but the key is itself the path, with no folder put before it.
const TextureBitmap* LoadImage(const platform::WString& key) {
    static TextureBitmap provided;
    if (g_imageProvider)
        return g_imageProvider(key, provided) && !provided.IsEmpty() ? &provided : nullptr;
    static std::map<platform::WString, TextureBitmap> images;
    return Remembered(images, key, platform::ToUtf8(key));
}

// Straight alpha from premultiplied pixels: each colour byte × 255 / alpha.
void Unpremultiply(std::uint8_t* texel) {
    // Alpha is byte 3 of an A8R8G8B8 texel in little-endian memory, after blue, green and red.
    const std::uint32_t a = texel[3];
    // Zero would divide by zero, and at 255 the colours are already straight.
    if (a == 0 || a == 255)
        return;
    // Adding a / 2 rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. The
    // cap catches colour bytes larger than their alpha, which would pass 255.
    for (int c = 0; c < 3; ++c)
        texel[c] = std::uint8_t(std::min<std::uint32_t>(255, (texel[c] * 255u + a / 2) / a));
}

HRESULT IconOrImageTexture(DeviceRecord& record, const platform::WString& key, bool image, bool mipMaps,
                           TextureSizeRecord& size, std::shared_ptr<DeviceTexture>* texture) {
    if (!texture)
        return E_POINTER;
    texture->reset();
    // The image flag chooses the loader here and, passed on below, also the dropping of the first
    // row and column.
    const TextureBitmap* bitmap = image ? LoadImage(key) : LoadIcon(key);
    if (!bitmap)
        return E_FAIL;
    return Direct3D::GetBitmapTexture(record, *bitmap, image, mipMaps, key, size, texture);
}

} // namespace

// An empty provider brings the files back. Textures already in the device caches stay until
// RemoveCachedTexture drops their keys.
void SetIconImageProvider(DisplayImageProvider provider) {
    g_iconProvider = std::move(provider);
}
void SetImageFileProvider(DisplayImageProvider provider) {
    g_imageProvider = std::move(provider);
}

// Reads the setting once and remembers it; a change in the settings shows only after
// ResetMaxTextureSize.
std::uint32_t GetMaxTextureSize() {
    if (g_maxTextureSize != 0)
        return g_maxTextureSize;
    const core::SettingsFile& settings = core::GetSettingsFile();
    std::uint32_t value = 0;
    if (!settings.ReadInt(u"View", u"MaxTextureSize", value) || value == 0) {
        // A zero would fail every texture and send every request back to the file.
        value = 2048;
        settings.WriteInt(u"View", u"MaxTextureSize", value);
    }
    g_maxTextureSize = value;
    return value;
}

void ResetMaxTextureSize() {
    g_maxTextureSize = 0;
}

TextureBitmap DropFirstRowAndColumn(const TextureBitmap& bitmap) {
    TextureBitmap out;
    // With a single row or column nothing would be left, so the result is empty and the caller
    // must check for that.
    if (bitmap.IsEmpty() || bitmap.width < 2 || bitmap.height < 2)
        return out;
    out.width = bitmap.width - 1;
    out.height = bitmap.height - 1;
    out.premultiplied = bitmap.premultiplied;
    out.pixels.resize(std::size_t(out.width) * out.height * 4);
    for (std::uint32_t y = 0; y < out.height; ++y)
        std::memcpy(out.Row(y), bitmap.Row(y + 1) + 1, std::size_t(out.width) * 4);
    return out;
}

// Box filter: each target pixel is the rounded mean of the source block it covers. The channels
// are averaged separately and the premultiplied flag is carried over unchanged.
TextureBitmap CreateScaledBitmap(const TextureBitmap& bitmap, std::uint32_t width, std::uint32_t height) {
    TextureBitmap out;
    if (bitmap.IsEmpty() || width == 0 || height == 0)
        return out;
    out.width = width;
    out.height = height;
    out.premultiplied = bitmap.premultiplied;
    out.pixels.resize(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        // The 64-bit product keeps large sizes from overflowing. Five rows scaled to two give the
        // blocks 0-1 and 2-4, with no gap or overlap.
        const std::uint32_t y0 = std::uint32_t(std::uint64_t(y) * bitmap.height / height);
        // At least one source row is taken even when enlarging, so count below is never zero.
        const std::uint32_t y1 =
            std::max(y0 + 1, std::uint32_t(std::uint64_t(y + 1) * bitmap.height / height));
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t x0 = std::uint32_t(std::uint64_t(x) * bitmap.width / width);
            const std::uint32_t x1 =
                std::max(x0 + 1, std::uint32_t(std::uint64_t(x + 1) * bitmap.width / width));
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (std::uint32_t sy = y0; sy < y1; ++sy)
                for (std::uint32_t sx = x0; sx < x1; ++sx) {
                    const auto* p = reinterpret_cast<const std::uint8_t*>(bitmap.Row(sy) + sx);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c];
                }
            const std::uint64_t count = std::uint64_t(y1 - y0) * (x1 - x0);
            auto* q = reinterpret_cast<std::uint8_t*>(out.Row(y) + x);
            for (int c = 0; c < 4; ++c)
                q[c] = std::uint8_t((sum[c] + count / 2) / count);
        }
    }
    return out;
}

// On success the texture is returned with level 0 still locked, and the caller must call
// UnlockRect after writing through bits. On failure texture is empty and bits is null.
HRESULT CreateLockedTexture(DeviceRecord& record, std::uint32_t width, std::uint32_t height, bool mipMaps,
                            std::shared_ptr<DeviceTexture>& texture, std::int32_t& pitch,
                            std::uint8_t*& bits) {
    bits = nullptr;
    HRESULT hr = record.device->CreateTexture(width, height, mipMaps, PixelFormat::A8R8G8B8, texture);
    if (FAILED(hr)) {
        VYN_LOG("CreateTexture failed hr = " << hr);
        texture.reset();
        return hr;
    }
    if (!texture) {
        VYN_LOG("Texture is NULL");
        return E_FAIL;
    }
    void* locked = nullptr;
    hr = texture->LockRect(0, 0, &pitch, &locked);
    // A lock that reports success but gives no address counts as E_FAIL.
    if (FAILED(hr) || !locked) {
        VYN_LOG("LockRect failed hr = " << (FAILED(hr) ? hr : E_FAIL));
        texture.reset();
        return FAILED(hr) ? hr : E_FAIL;
    }
    bits = static_cast<std::uint8_t*>(locked);
    return S_OK;
}

HRESULT Direct3D::CreateTextureFromPixels(DeviceRecord& record, const TextureBitmap& bitmap, bool mipMaps,
                                          std::shared_ptr<DeviceTexture>& texture) {
    texture.reset();
    if (bitmap.IsEmpty())
        return E_FAIL;
    const std::uint32_t w = NextPowerOfTwo(bitmap.width), h = NextPowerOfTwo(bitmap.height);
    // The rounded-up size must fit the device, not just the bitmap's own.
    if (w > record.caps.maxTextureWidth || h > record.caps.maxTextureHeight)
        return E_FAIL;
    const bool mips = mipMaps && record.caps.mipMaps && record.caps.autoGenMipMaps;
    std::shared_ptr<DeviceTexture> made;
    std::int32_t pitch = 0;
    std::uint8_t* bits = nullptr;
    HRESULT hr = CreateLockedTexture(record, w, h, mips, made, pitch, bits);
    if (FAILED(hr))
        return hr;
    // The image fills the top left corner; its last row and last pixel are repeated into the
    // padding, so filtering at the edge blends with the same colour. A 48-pixel row in a 64-pixel
    // texture gets 16 copies of its last pixel.
    for (std::uint32_t i = 0; i < h; ++i) {
        const std::uint32_t* source = bitmap.Row(std::min(i, bitmap.height - 1));
        // Rows are stepped by pitch, since the driver may make them longer than w * 4 bytes.
        auto* row = reinterpret_cast<std::uint32_t*>(bits + std::ptrdiff_t(i) * pitch);
        std::memcpy(row, source, std::size_t(bitmap.width) * 4);
        std::fill(row + bitmap.width, row + w, source[bitmap.width - 1]);
        // Runs over the padding too, as that was copied from premultiplied pixels.
        if (bitmap.premultiplied)
            for (std::uint32_t x = 0; x < w; ++x)
                Unpremultiply(reinterpret_cast<std::uint8_t*>(row + x));
    }
    hr = made->UnlockRect(0, 0);
    if (FAILED(hr)) {
        VYN_LOG("UnlockRect failed hr = " << hr);
        return hr;
    }
    // The smaller levels are derived from level 0, so it must be filled and unlocked first.
    if (mips)
        made->GenerateMipSubLevels();
    texture = std::move(made);
    return S_OK;
}

// The key alone finds a cached texture; the bitmap then only supplies the reported image size. New
// pixels under an old key need RemoveCachedTexture first.
HRESULT Direct3D::GetBitmapTexture(DeviceRecord& record, const TextureBitmap& bitmap,
                                   bool dropFirstRowAndColumn, bool mipMaps, const platform::WString& key,
                                   TextureSizeRecord& size, std::shared_ptr<DeviceTexture>* texture) {
    if (!texture)
        return E_POINTER;
    texture->reset();
    if (bitmap.IsEmpty())
        return E_FAIL;
    auto cached = record.textureCache.find(key);
    std::uint32_t imageWidth = bitmap.width, imageHeight = bitmap.height;
    if (dropFirstRowAndColumn && imageWidth > 0 && imageHeight > 0)
        --imageWidth, --imageHeight;
    const std::uint32_t widthLimit = std::min(record.caps.maxTextureWidth, GetMaxTextureSize());
    const std::uint32_t heightLimit = std::min(record.caps.maxTextureHeight, GetMaxTextureSize());
    // Clamped just as the scaling below does it, so a cache hit reports the same size as the build
    // did.
    imageWidth = std::min(imageWidth, widthLimit);
    imageHeight = std::min(imageHeight, heightLimit);
    std::shared_ptr<DeviceTexture> made;
    if (cached != record.textureCache.end()) {
        made = cached->second;
    } else {
        TextureBitmap dropped;
        const TextureBitmap* source = &bitmap;
        if (dropFirstRowAndColumn) {
            dropped = DropFirstRowAndColumn(bitmap);
            if (dropped.IsEmpty())
                return E_FAIL;
            source = &dropped;
        }
        TextureBitmap scaled;
        if (source->width > widthLimit || source->height > heightLimit) {
            scaled = CreateScaledBitmap(*source, std::min(source->width, widthLimit),
                                        std::min(source->height, heightLimit));
            source = &scaled;
        }
        // Failures are not cached, so a later request tries again.
        if (FAILED(CreateTextureFromPixels(record, *source, mipMaps, made)) || !made)
            return E_FAIL;
        record.textureCache.emplace(key, made);
    }
    // Texture size first, then the part the image fills: a 49 x 49 bitmap with its first row and
    // column dropped gives 64, 64, 48, 48.
    size = {made->Width(), made->Height(), imageWidth, imageHeight};
    *texture = std::move(made);
    return S_OK;
}

HRESULT Direct3D::GetIconTexture(DeviceRecord& record, const platform::WString& key, TextureSizeRecord& size,
                                 std::shared_ptr<DeviceTexture>* texture) {
    return IconOrImageTexture(record, key, false, false, size, texture);
}

HRESULT Direct3D::GetIconTextureMipmapped(DeviceRecord& record, const platform::WString& key,
                                          TextureSizeRecord& size, std::shared_ptr<DeviceTexture>* texture) {
    return IconOrImageTexture(record, key, false, true, size, texture);
}

HRESULT Direct3D::GetImageTexture(DeviceRecord& record, const platform::WString& key, TextureSizeRecord& size,
                                  std::shared_ptr<DeviceTexture>* texture) {
    return IconOrImageTexture(record, key, true, false, size, texture);
}

// Drops the key for every device. Holders of the shared pointer keep their texture; the next
// request builds a new one.
void Direct3D::RemoveCachedTexture(const platform::WString& key) {
    for (auto& record : m_records)
        record->textureCache.erase(key);
}
