// Display meshes: 36-byte vertices in chunks of at most 20000 vertices with 16-bit triangle indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct DisplayVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    std::uint32_t colour = 0xFFFFFFFF;
    float u = 0, v = 0;
};
static_assert(sizeof(DisplayVertex) == 36, "a display vertex is 36 bytes");

inline constexpr std::size_t kMaxDisplayChunkVertices = 20000;

struct DisplayMeshChunk {
    std::vector<DisplayVertex> vertices;
    std::vector<std::uint16_t> indices;

    std::size_t VertexCount() const { return vertices.size(); }
};

using DisplayMeshList = std::vector<DisplayMeshChunk>;
