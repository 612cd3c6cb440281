/*
 * Hands out equal-size elements from blocks of kernel memory, and stages a face mesh in arrays
 * that are reused between faces. BlockPool takes elements only from its last block, so m_used
 * counts that block alone. For the staging buffers, Reserve comes first because it sizes and
 * zeroes the vertex arrays. FinishNormals then completes what was written there, and
 * CopyToFaceMesh copies the result out.
 */
#include "mesher/MesherPools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "kernel/IwContext.h"

BlockPool::BlockPool(size_t elementSize, uint32_t blockCapacity)
    : m_elementSize(elementSize), m_capacity(blockCapacity ? blockCapacity : 1) {}

BlockPool::~BlockPool() {
    Clear();
}

void BlockPool::AddBlock() {
    // The block is linked only once its memory exists, so a failure leaves no empty node behind.
    void* block = NLibAlloc(m_elementSize * m_capacity);
    if (!block)
        throw std::bad_alloc();
    // The list allocates a node of its own and may throw, in which case the block would belong to
    // nobody.
    try {
        m_blocks.push_back(block);
    } catch (...) {
        NLibFree(block);
        throw;
    }
    m_used = 0;
}

// A run must be contiguous, so a request larger than one block is refused, and one that does not
// fit the rest of the last block starts a new one. With capacity 1024 and 1020 used, a request for
// 8 begins at element 0 of a fresh block.
void* BlockPool::Allocate(uint32_t count) {
    if (count > m_capacity)
        throw std::bad_alloc();
    if (m_blocks.empty() || m_used + count > m_capacity)
        AddBlock();
    void* element = static_cast<char*>(m_blocks.back()) + size_t(m_used) * m_elementSize;
    m_used += count;
    return element;
}

void BlockPool::Clear() {
    for (void* block : m_blocks)
        NLibFree(block);
    m_blocks.clear();
    m_used = 0;
}

// Elements handed out earlier become invalid, since the kept block is filled again from its start.
void BlockPool::KeepFirstBlock() {
    while (m_blocks.size() > 1) {
        NLibFree(m_blocks.back());
        m_blocks.pop_back();
    }
    m_used = 0;
}

MeshStagingBuffers::~MeshStagingBuffers() {
    delete[] points;
    delete[] normals;
    delete[] uvs;
    delete[] visited;
    delete[] triangles;
    vertexCapacity = triangleCapacity = 0;
}

// Capacities only grow, and growing drops the old contents. The triangle array is not cleared, so
// its entries must be written before they are read.
void MeshStagingBuffers::Reserve(uint32_t vertices, uint32_t triangleCount) {
    if (vertexCapacity < vertices) {
        delete[] points;
        delete[] normals;
        delete[] uvs;
        delete[] visited;
        points = normals = uvs = nullptr;
        visited = nullptr;
        // Capacity stays 0 until all four arrays exist. If one allocation throws, every pointer is
        // null or owned, and the next call starts over.
        vertexCapacity = 0;
        points = new double[size_t(vertices) * 3];
        normals = new double[size_t(vertices) * 3];
        uvs = new double[size_t(vertices) * 2];
        visited = new uint8_t[vertices];
        vertexCapacity = vertices;
    }
    if (vertices) {
        std::memset(points, 0, sizeof(double) * 3 * vertices);
        std::memset(normals, 0, sizeof(double) * 3 * vertices);
        std::memset(uvs, 0, sizeof(double) * 2 * vertices);
        std::memset(visited, 0, vertices);
    }
    if (triangleCapacity < triangleCount) {
        delete[] triangles;
        triangles = nullptr;
        triangleCapacity = 0;
        triangles = new uint32_t[size_t(triangleCount) * 3];
        triangleCapacity = triangleCount;
    }
}

// Expects one entry per vertex in missing, with 1 as the set value, because the search below looks
// for exactly 1.
void MeshStagingBuffers::FinishNormals(const std::vector<uint8_t>& missing, uint32_t vertexCount,
                                       uint32_t triangleCount, bool reverse) {
    if (std::find(missing.begin(), missing.end(), 1) != missing.end()) {
        for (uint32_t t = 0; t < triangleCount; ++t) {
            const uint32_t* tri = triangles + size_t(t) * 3;
            const double* a = points + size_t(tri[0]) * 3;
            const double* b = points + size_t(tri[1]) * 3;
            const double* c = points + size_t(tri[2]) * 3;
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            // The cross product is left at full length, twice the triangle's area, so larger
            // triangles weigh more in the sum. Legs (2,0,0) and (0,1,0) add (0,0,2).
            const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                 u[0] * w[1] - u[1] * w[0]};
            for (int k = 0; k < 3; ++k)
                if (missing[tri[k]]) {
                    double* nn = normals + size_t(tri[k]) * 3;
                    nn[0] += n[0], nn[1] += n[1], nn[2] += n[2];
                }
        }
        for (uint32_t v = 0; v < vertexCount; ++v)
            if (missing[v]) {
                double* nn = normals + size_t(v) * 3;
                const double l = std::sqrt(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]);
                // A vertex whose triangles are degenerate or cancel out keeps a zero normal
                // instead of dividing by zero.
                if (l > 0)
                    nn[0] /= l, nn[1] /= l, nn[2] /= l;
            }
    }
    // Reversal comes last because the sums above depend on the original winding. Swapping the
    // outer indices turns (0,1,2) into (2,1,0).
    if (reverse) {
        for (uint32_t t = 0; t < triangleCount; ++t)
            std::swap(triangles[3 * t], triangles[3 * t + 2]);
        for (uint32_t v = 0; v < vertexCount * 3; ++v)
            normals[v] = -normals[v];
    }
}

void MeshStagingBuffers::CopyToFaceMesh(FaceMesh* mesh, uint32_t vertexCount, uint32_t triangleCount) const {
    if (!mesh || !vertexCount || !triangleCount || !points || !triangles)
        return;
    mesh->Allocate(0, 0, triangleCount, vertexCount);
    std::memcpy(mesh->points, points, sizeof(double) * 3 * vertexCount);
    std::memcpy(mesh->normals, normals, sizeof(double) * 3 * vertexCount);
    std::memcpy(mesh->uvs, uvs, sizeof(double) * 2 * vertexCount);
    for (uint32_t t = 0; t < triangleCount; ++t) {
        for (int k = 0; k < 3; ++k)
            mesh->triangles[t].v[k] = int32_t(triangles[3 * t + k]);
        mesh->triangles[t].tag = 0;
    }
}
