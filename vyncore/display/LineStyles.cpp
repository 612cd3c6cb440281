/*
 * Draws line patterns into textures and hands out the records that map a line onto them. Rounded
 * widths 1 to 4 share one small texture with sixteen groups of rows, one per width and style, and
 * each greater width gets its own texture with four groups. The Get methods create a texture at
 * its first use and keep it in the device record. The Create methods store their result only after
 * the unlock has succeeded, so a failure leaves the record as it was and the next request tries
 * again. The highlight line has its own one-texel-wide texture.
 */
#include "display/LineStyles.h"

#include "core/Log.h"
#include "core/NumericFunctions.h"
#include "display/Direct3D.h"
#include "display/ImageTextures.h"

#include <cmath>
#include <vector>

namespace {

// The order must match the LineStyle values, which are used as indexes here.
const char16_t* const kNames[] = {u"Solid", u"Dotted", u"Dashed", u"Long Dashed"};

// Off texels are white with zero alpha, so blending them with lit neighbours changes the alpha but
// not the colour.
constexpr std::uint32_t kOff = 0x00FFFFFFu;
constexpr std::uint32_t kEdgeAlpha = 0x30;

// Folds the letters A to Z only, which is enough for the names above.
char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool EqualNoCase(const char16_t* a, const char16_t* b) {
    for (; *a && *b; ++a, ++b)
        if (Lower(*a) != Lower(*b))
            return false;
    // Equal only if both strings end together, so "Dash" does not match "Dashed".
    return *a == *b;
}

std::uint32_t OnColor(std::uint32_t alpha) {
    return (alpha << 24) | 0xFFFFFFu;
}

// A locked texture's rows, addressed by the pitch rounded down to whole texels.
struct LockedRows {
    std::uint8_t* bits = nullptr;
    std::int32_t pitch = 0;
    std::uint32_t* Row(std::uint32_t r) const {
        return reinterpret_cast<std::uint32_t*>(bits + std::ptrdiff_t(r) * (pitch & ~3));
    }
};

// Writes the w + 6 rows of one line width and style from row r; its record maps rows r + 1 to r + w + 5.
LineStyleRecord WriteGroup(const LockedRows& rows, std::uint32_t r, std::uint32_t w, std::uint32_t style,
                           std::uint32_t n, std::uint32_t k, std::uint32_t height, float uPerPixel) {
    // The group is symmetric: two clear rows and a faint one, the opaque core, then a faint one
    // and two clear. The record leaves out the outermost clear row on each side, which keeps the
    // neighbouring group away from the edge. For w = 1, r = 0 and height 256 it spans 1/256 to
    // 6/256, five rows.
    const std::uint32_t alphas[] = {0x00, 0x00, kEdgeAlpha};
    std::uint32_t row = r;
    for (std::uint32_t a : alphas)
        FillLineStyleRow(rows.Row(row++), n, k, style, OnColor(a));
    for (std::uint32_t i = 0; i < w; ++i)
        FillLineStyleRow(rows.Row(row++), n, k, style, OnColor(0xFF));
    for (std::uint32_t a : {kEdgeAlpha, 0x00u, 0x00u})
        FillLineStyleRow(rows.Row(row++), n, k, style, OnColor(a));
    return {float(r + 1) / float(height), float(r + w + 5) / float(height), uPerPixel,
            style != LineStyle_Solid};
}

HRESULT CheckAlphaAndSquare(const DeviceCaps& caps) {
    if (!caps.textureAlpha) {
        VYN_LOG("Alpha in texture pixels is not supported");
        return E_FAIL;
    }
    // The textures made here are in general not square, such as 16 × 256, so a square-only device
    // is turned down before anything is created.
    if (caps.squareOnlyTextures) {
        VYN_LOG("Device only supports square textures");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT MakeLockedTexture(DeviceRecord& record, std::uint32_t w, std::uint32_t h,
                          std::shared_ptr<DeviceTexture>& texture, LockedRows& rows) {
    return CreateLockedTexture(record, w, h, false, texture, rows.pitch, rows.bits);
}

// Drops the texture when the unlock fails, so that callers cannot store it.
HRESULT UnlockTexture(std::shared_ptr<DeviceTexture>& texture) {
    HRESULT hr = texture->UnlockRect(0, 0);
    if (FAILED(hr)) {
        VYN_LOG("UnlockRect failed hr = " << hr);
        texture.reset();
    }
    return hr;
}

} // namespace

const char16_t* LineStyleName(std::uint32_t index) {
    return index < 4 ? kNames[index] : nullptr;
}

std::uint32_t LineStyleFromName(const char16_t* name) {
    if (!name || !*name)
        return 0;
    for (std::uint32_t i = 0; i < 4; ++i)
        if (EqualNoCase(name, kNames[i]))
            return i;
    return 0;
}

// On success the caller owns the string and frees it with SysFreeString.
HRESULT LineStyleNameToBstr(std::uint32_t index, BSTR* out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const char16_t* name = LineStyleName(index);
    if (!name)
        return E_FAIL;
    *out = SysAllocString(name);
    return *out ? S_OK : E_OUTOFMEMORY;
}

void FillLineStyleRow(std::uint32_t* row, std::uint32_t n, std::uint32_t k, std::uint32_t style,
                      std::uint32_t onColor) {
    // For k = 2 the dotted style gives 2 texels on and 2 off, dashed 4 and 4, long dashed 6 and 2.
    std::uint32_t on = 1, period = 1; // Solid
    if (style == LineStyle_Dotted)
        on = k, period = 2 * k;
    else if (style == LineStyle_Dashed)
        on = 2 * k, period = 4 * k;
    else if (style == LineStyle_LongDashed)
        on = 3 * k, period = 4 * k;
    // Whole periods are written, so the period must divide n or the last one runs past the n
    // texels. A k of 0 would make the period 0 for the broken styles, and the loop would not end.
    for (std::uint32_t start = 0; start < n; start += period)
        for (std::uint32_t i = 0; i < period; ++i)
            row[start + i] = i < on ? onColor : kOff;
}

std::int32_t RoundLineWidth(float width) {
    // So 2.5 gives 2 and 3.5 gives 4, and a width of 4.5 still falls to the small texture.
    return std::int32_t(std::nearbyint(width)); // the default rounding mode: halves to even
}

HRESULT Direct3D::CreateSmallLineTexture(DeviceRecord& record) {
    const DeviceCaps& caps = record.caps;
    if (HRESULT hr = CheckAlphaAndSquare(caps); FAILED(hr))
        return hr;
    const std::uint32_t width = 16;
    if (caps.maxTextureWidth < width) {
        VYN_LOG("MaxTextureWidth insufficient");
        return E_FAIL;
    }
    // The sixteen groups take 4 × (7 + 8 + 9 + 10) = 136 rows, which rounds up to 256.
    const std::uint32_t height = NextPowerOfTwo(136);
    if (caps.maxTextureHeight < height) {
        VYN_LOG("MaxTextureHeight insufficient TextureHeight = " << height << " MaxTextureHeight = "
                                                                 << caps.maxTextureHeight);
        return E_FAIL;
    }
    std::shared_ptr<DeviceTexture> texture;
    LockedRows rows;
    if (HRESULT hr = MakeLockedTexture(record, width, height, texture, rows); FAILED(hr))
        return hr;
    std::array<LineStyleRecord, 16> records{};
    std::uint32_t r = 0;
    for (std::uint32_t w = 1; w <= 4; ++w) {
        for (std::uint32_t style = 0; style < 4; ++style) {
            // The unit is normally the line width. Width 3 would give a period of 12, which does
            // not divide 16, so it is drawn with unit 4 and its 16 texels are spread over 12
            // pixels by the 1/12 below; a dash period is then still four line widths. Dots of
            // width 1 are made two texels long.
            const std::uint32_t k = (w == 1 && style == LineStyle_Dotted) ? 2 : w == 3 ? 4 : w;
            const float uPerPixel = w == 3 ? 1.0f / 12.0f : 1.0f / 16.0f;
            // GetLineStyleRecord finds the record by this same index.
            records[(w - 1) * 4 + style] = WriteGroup(rows, r, w, style, width, k, height, uPerPixel);
            r += w + 6;
        }
    }
    if (HRESULT hr = UnlockTexture(texture); FAILED(hr))
        return hr;
    SmallLineTextureBlock& block = record.lineTextures;
    block.texture = std::move(texture);
    block.width = width;
    block.height = height;
    block.records = records;
    return S_OK;
}

HRESULT Direct3D::CreateLargeLineTexture(DeviceRecord& record, std::int32_t n) {
    const DeviceCaps& caps = record.caps;
    if (HRESULT hr = CheckAlphaAndSquare(caps); FAILED(hr))
        return hr;
    // Widths up to 4 belong to the small texture. The upper bound keeps the sizes computed below,
    // and their powers of two, within 32 bits.
    if (n <= 4 || n > 0x3FFFFFF)
        return E_FAIL;
    const std::uint32_t w = std::uint32_t(n);
    // Room for one pattern period of four line widths. For n = 5 the width is 20 rounded up to 32,
    // and the height 4 × 11 = 44 rows rounded up to 64.
    const std::uint32_t width = NextPowerOfTwo(4 * w);
    if (caps.maxTextureWidth < width) {
        VYN_LOG("MaxTextureWidth insufficient");
        return E_FAIL;
    }
    const std::uint32_t height = NextPowerOfTwo(4 * w + 24);
    if (caps.maxTextureHeight < height) {
        VYN_LOG("MaxTextureHeight insufficient TextureHeight = " << height << " MaxTextureHeight = "
                                                                 << caps.maxTextureHeight);
        return E_FAIL;
    }
    LargeLineTexture large;
    LockedRows rows;
    if (HRESULT hr = MakeLockedTexture(record, width, height, large.texture, rows); FAILED(hr))
        return hr;
    // Undoes the rounding of the width: for n = 5 it is 8 / 5 / 32 = 1/20, so the 32 texels cover
    // 20 pixels, four line widths.
    const float uPerPixel = float(double(width / 4) / double(w) / double(width));
    for (std::uint32_t style = 0; style < 4; ++style)
        large.records[style] =
            WriteGroup(rows, style * (w + 6), w, style, width, width / 4, height, uPerPixel);
    if (HRESULT hr = UnlockTexture(large.texture); FAILED(hr))
        return hr;
    large.width = width;
    large.height = height;
    // Keyed by the rounded width, the same key the lookups use.
    record.lineTextures.large[n] = std::move(large);
    return S_OK;
}

HRESULT Direct3D::GetSmallLineTexture(DeviceRecord& record, std::shared_ptr<DeviceTexture>& texture) {
    texture.reset();
    if (!record.lineTextures.texture) {
        HRESULT hr = CreateSmallLineTexture(record);
        if (FAILED(hr)) {
            VYN_LOG("CreateSmallLineTexture failed hr = " << hr);
            return hr;
        }
    }
    if (!record.lineTextures.texture) {
        VYN_LOG("Texture is NULL");
        return E_FAIL;
    }
    texture = record.lineTextures.texture;
    return S_OK;
}

HRESULT Direct3D::GetLargeLineTexture(DeviceRecord& record, std::int32_t n,
                                      std::shared_ptr<DeviceTexture>& texture) {
    texture.reset();
    auto& large = record.lineTextures.large;
    auto found = large.find(n);
    if (found == large.end()) {
        HRESULT hr = CreateLargeLineTexture(record, n);
        if (FAILED(hr)) {
            VYN_LOG("CreateLargeLineTexture failed hr = " << hr);
            return hr;
        }
        // The creation puts the entry into the map, so it has to be looked up again.
        found = large.find(n);
        if (found == large.end()) {
            VYN_LOG("Couldn't find texture");
            return E_FAIL;
        }
    }
    if (!found->second.texture) {
        VYN_LOG("Texture is NULL");
        return E_FAIL;
    }
    texture = found->second.texture;
    return S_OK;
}

HRESULT Direct3D::GetLineTexture(DeviceRecord& record, float width, std::shared_ptr<DeviceTexture>& texture) {
    const std::int32_t n = RoundLineWidth(width);
    // Zero and negative widths go to the small texture too.
    return n > 4 ? GetLargeLineTexture(record, n, texture) : GetSmallLineTexture(record, texture);
}

HRESULT Direct3D::GetLineStyleRecord(DeviceRecord& record, float width, std::uint32_t style,
                                     LineStyleRecord& out) {
    // Zero, negative and not-a-number widths all fail the comparison and count as 1.
    float w = width > 0 ? width : 1.0f;
    std::int32_t n = RoundLineWidth(w);
    // Widths up to 0.5 round to 0, which would make the record index below negative.
    if (n == 0)
        n = 1;
    // Wraps greater values into the four styles, so 5 is taken as 1.
    style &= 3;
    LineStyleRecord found;
    if (n > 4) {
        std::shared_ptr<DeviceTexture> texture;
        // Called for its effect as well: it makes sure that the entry for n exists, which the at()
        // below relies on.
        if (HRESULT hr = GetLargeLineTexture(record, n, texture); FAILED(hr))
            return hr;
        found = record.lineTextures.large.at(n).records[style];
    } else {
        std::shared_ptr<DeviceTexture> texture;
        if (HRESULT hr = GetSmallLineTexture(record, texture); FAILED(hr))
            return hr;
        found = record.lineTextures.records[std::size_t(n - 1) * 4 + style];
    }
    // Stretches the pattern to the true width: 2.5 uses the records of 2, and 1/16 becomes 1/16 ×
    // 2 / 2.5 = 1/20. Thinner lines keep the pattern of width 1.
    if (w > 1.0f && float(n) != w)
        found.uPerPixel = found.uPerPixel * float(n) / w;
    out = found;
    return S_OK;
}

HRESULT Direct3D::GetHighlightLineTexture(DeviceRecord& record, std::shared_ptr<DeviceTexture>& texture,
                                          LineStyleRecord& out) {
    texture.reset();
    if (!record.highlightLineTexture) {
        const DeviceCaps& caps = record.caps;
        if (HRESULT hr = CheckAlphaAndSquare(caps); FAILED(hr))
            return hr;
        const std::uint32_t height = NextPowerOfTwo(8);
        if (caps.maxTextureHeight < height || caps.maxTextureWidth < 1) {
            VYN_LOG("MaxTextureHeight or Width insufficient");
            return E_FAIL;
        }
        std::shared_ptr<DeviceTexture> made;
        LockedRows rows;
        if (HRESULT hr = MakeLockedTexture(record, 1, height, made, rows); FAILED(hr))
            return hr;
        // Across the line this gives two opaque rows with faint ones around them and clear ends,
        // so the highlight shows as a double line.
        const std::uint32_t texels[8] = {0x00FFFFFF, 0x30FFFFFF, 0xFFFFFFFF, 0x30FFFFFF,
                                         0x30FFFFFF, 0xFFFFFFFF, 0x30FFFFFF, 0x00FFFFFF};
        // Rows past the eighth, if the height has them, are cleared; the record's end at 8 /
        // height keeps them out of the line.
        for (std::uint32_t r = 0; r < height; ++r)
            *rows.Row(r) = r < 8 ? texels[r] : 0;
        if (HRESULT hr = UnlockTexture(made); FAILED(hr))
            return hr;
        record.highlightLineTexture = std::move(made);
        record.highlightLineRecord = {0.0f, 8.0f / float(height), 1.0f, false};
    }
    texture = record.highlightLineTexture;
    out = record.highlightLineRecord;
    return S_OK;
}
