#include "mesher/MesherPools.h"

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
    try {
        m_blocks.push_back(block);
    } catch (...) {
        NLibFree(block);
        throw;
    }
    m_used = 0;
}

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

void MeshStagingBuffers::Reserve(uint32_t vertices, uint32_t triangleCount) {
    if (vertexCapacity < vertices) {
        delete[] points;
        delete[] normals;
        delete[] uvs;
        delete[] visited;
        points = normals = uvs = nullptr;
        visited = nullptr;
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
