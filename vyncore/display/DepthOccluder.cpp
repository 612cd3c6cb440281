#include "display/DepthOccluder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Pixels beyond a quad's bounds that the rasteriser may still reach: the half-pixel shift of the pixel
// centres and rounding, with room to spare.
constexpr float kMarginPixels = 1.5f;
// Depth the rasteriser's interpolation and the buffer's 24 bits may lose.
constexpr float kDepthSlack = 1e-6f;

} // namespace

bool DepthOccluder::Begin(std::size_t values, std::uint32_t width, std::uint32_t height) {
    m_width = m_height = m_columns = m_rows = 0;
    m_farthest.clear();
    m_fingerprint = 0;
    if (width == 0 || height == 0 || values < std::size_t(width) * height)
        return false;
    m_width = width;
    m_height = height;
    m_columns = (width + kBlock - 1) / kBlock;
    m_rows = (height + kBlock - 1) / kBlock;
    m_farthest.assign(std::size_t(m_columns) * m_rows, 0.0f);
    return true;
}

void DepthOccluder::Finish() {
    // What is hidden depends on the blocks alone, so they tell two buffers apart.
    std::uint64_t sum = 1469598103934665603ull;
    for (const float block : m_farthest) {
        std::uint32_t bits;
        std::memcpy(&bits, &block, sizeof bits);
        sum = (sum ^ bits) * 1099511628211ull;
    }
    m_fingerprint = sum == 0 ? 1 : sum;
}

void DepthOccluder::Build(const std::vector<float>& depth, std::uint32_t width, std::uint32_t height) {
    if (!Begin(depth.size(), width, height))
        return;
    for (std::uint32_t y = 0; y < height; ++y) {
        const float* row = depth.data() + std::size_t(y) * width;
        float* blocks = m_farthest.data() + std::size_t(y / kBlock) * m_columns;
        for (std::uint32_t x = 0; x < width; ++x) {
            // NaN never counts as near: it keeps the block from hiding anything.
            const float d = row[x] == row[x] ? row[x] : 2.0f;
            float& block = blocks[x / kBlock];
            block = d > block ? d : block;
        }
    }
    Finish();
}

void DepthOccluder::BuildFromPacked(const std::vector<std::uint32_t>& depth, std::uint32_t width,
                                    std::uint32_t height) {
    if (!Begin(depth.size(), width, height))
        return;
    // The farthest stored value of each block, then its depth (the stencil bits below the depth decide only
    // between equal depths).
    std::vector<std::uint32_t> farthest(m_farthest.size(), 0);
    const std::uint32_t whole = width / kBlock;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t* row = depth.data() + std::size_t(y) * width;
        std::uint32_t* blocks = farthest.data() + std::size_t((height - 1 - y) / kBlock) * m_columns;
        // Four pixels a block, taken together so that the loop runs on vectors.
        for (std::uint32_t b = 0; b < whole; ++b) {
            const std::uint32_t* p = row + std::size_t(b) * kBlock;
            const std::uint32_t m = std::max(std::max(p[0], p[1]), std::max(p[2], p[3]));
            blocks[b] = std::max(blocks[b], m);
        }
        for (std::uint32_t x = whole * kBlock; x < width; ++x)
            blocks[x / kBlock] = std::max(blocks[x / kBlock], row[x]);
    }
    for (std::size_t k = 0; k < farthest.size(); ++k)
        m_farthest[k] = float(double(farthest[k] >> 8) / 16777215.0);
    Finish();
}

bool DepthOccluder::Hides(const VertexPositionColorTex* const corners[4]) const {
    if (m_farthest.empty())
        return false;
    float x0 = corners[0]->x, x1 = x0, y0 = corners[0]->y, y1 = y0, nearest = corners[0]->z;
    for (int k = 1; k < 4; ++k) {
        x0 = std::min(x0, corners[k]->x);
        x1 = std::max(x1, corners[k]->x);
        y0 = std::min(y0, corners[k]->y);
        y1 = std::max(y1, corners[k]->y);
        nearest = std::min(nearest, corners[k]->z);
    }
    return HidesRect(x0, y0, x1, y1, nearest);
}

bool DepthOccluder::HidesRect(float x0, float y0, float x1, float y1, float nearest) const {
    if (m_farthest.empty())
        return false;
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1) ||
        !std::isfinite(nearest))
        return false;
    // Pixels with the top row first.
    const float w = float(m_width), h = float(m_height);
    const float left = (x0 + 1) * 0.5f * w - kMarginPixels, right = (x1 + 1) * 0.5f * w + kMarginPixels;
    const float top = (1 - y1) * 0.5f * h - kMarginPixels, bottom = (1 - y0) * 0.5f * h + kMarginPixels;
    if (right < 0 || bottom < 0 || left >= w || top >= h)
        return false; // outside: the clipper's business, not ours
    const auto block = [](float p, std::uint32_t count) {
        return std::uint32_t(std::clamp(std::floor(p / float(kBlock)), 0.0f, float(count - 1)));
    };
    const std::uint32_t c0 = block(left, m_columns), c1 = block(right, m_columns);
    const std::uint32_t r0 = block(top, m_rows), r1 = block(bottom, m_rows);
    const float limit = nearest - kDepthSlack;
    for (std::uint32_t r = r0; r <= r1; ++r) {
        const float* blocks = m_farthest.data() + std::size_t(r) * m_columns;
        for (std::uint32_t c = c0; c <= c1; ++c)
            if (!(blocks[c] < limit))
                return false;
    }
    return true;
}
