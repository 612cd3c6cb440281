// What the depth buffer already holds, kept coarse, to leave out wide-line quads that the depth test would
// reject at every pixel they cover (lines drawn without depth writes behind surfaces drawn before them).
// Leaving such a quad out changes no pixel: it is dropped only when every 4 × 4 block its bounds touch
// (with a margin for the rasteriser's pixel centres) holds depths nearer than the quad's nearest corner.
#pragma once

#include <cstdint>
#include <vector>

#include "display/RenderStates.h"

class DepthOccluder {
public:
    DepthOccluder() = default;
    // From depths in 0..1, top row first, width × height values (fewer: an occluder that hides nothing).
    void Build(const std::vector<float>& depth, std::uint32_t width, std::uint32_t height);
    // From depths as the buffer stores them: 24 bits of depth above 8 of stencil, bottom row first.
    void BuildFromPacked(const std::vector<std::uint32_t>& depth, std::uint32_t width, std::uint32_t height);

    std::uint32_t GetWidth() const { return m_width; }
    std::uint32_t GetHeight() const { return m_height; }
    // A hash of the blocks' depths, to tell whether two buffers may hide different quads; 0 for an
    // occluder that hides nothing.
    std::uint64_t GetFingerprint() const { return m_fingerprint; }

    // True when a quad with these four vertices (normalised device x and y, y up, depth z) would draw no
    // pixel with the depth test passing nearer or equal depths.
    bool Hides(const VertexPositionColorTex* const corners[4]) const;
    // True when everything within the bounds (normalised device x and y, y up) at depths from `nearest` on
    // would draw no pixel with that depth test.
    bool HidesRect(float x0, float y0, float x1, float y1, float nearest) const;

private:
    static constexpr std::uint32_t kBlock = 4;
    bool Begin(std::size_t values, std::uint32_t width, std::uint32_t height);
    void Finish();
    std::uint32_t m_width = 0, m_height = 0;
    std::uint32_t m_columns = 0, m_rows = 0;
    std::vector<float> m_farthest; // per block
    std::uint64_t m_fingerprint = 0;
};
