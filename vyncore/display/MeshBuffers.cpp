/*
 * Keeps copies of display mesh chunks in shared pages of vertex and index buffers, so that an
 * unchanged chunk can be drawn again without being sent. BeginFrame starts a paint and drops the
 * copies of lists that are gone. Prepare then finds or uploads one chunk and returns its page and
 * ranges; when it returns false the caller has to draw the chunk some other way. Space comes from
 * the free ranges of the pages, then from a new page within the budget, then from lists not drawn
 * in this paint. A new copy is also divided into runs of triangles facing about one way, each with
 * bounds for judging it as a whole.
 */
#include "display/MeshBuffers.h"

#include <algorithm>
#include <cmath>

#include "geometry/BasePoint3D.h"

#include "core/Log.h"

namespace {

constexpr std::uint32_t kVertexBytes = sizeof(DisplayVertex);
// Merely kept and reported here; Prepare does not look at it, so callers have to ask.
bool g_caching = true;

void Recolor(DisplayMeshChunk& chunk, std::uint32_t color) {
    for (std::uint32_t k = 0; k < chunk.vertexCount; ++k)
        chunk.vertices[k].colour = color;
}

// A run goes on while its triangles' normals stay within this of its first one's (about 23 degrees), so
// that a run on a curved face can turn away from the eye as a whole.
constexpr double kRunSpread = 0.4;

// Works out a run's mean direction and bounds from its triangles. Normals that cancel out leave no
// direction, and the run is then marked unknown with its bounds unset.
void CloseRun(const DisplayMeshChunk& chunk, const Point3d& sum, MeshBufferCache::FacingRun& run) {
    const double total = sum.Length();
    run.known = run.known && total > 0;
    if (!run.known)
        return;
    const Point3d axis = sum * (1 / total);
    run.axis[0] = axis.x, run.axis[1] = axis.y, run.axis[2] = axis.z;
    Point3d low(1e300, 1e300, 1e300), high(-1e300, -1e300, -1e300);
    double lowest = 1e300, spread = 0;
    std::uint32_t first = 0xFFFFFFFFu, last = 0;
    for (std::uint32_t k = run.firstIndex; k < run.firstIndex + run.indexCount; ++k) {
        const std::uint16_t i = chunk.indices[k];
        first = std::min<std::uint32_t>(first, i);
        last = std::max<std::uint32_t>(last, i);
        const DisplayVertex& v = chunk.vertices[i];
        const Point3d p(v.x, v.y, v.z);
        // The least distance along the axis: the whole run lies on or beyond the plane at this
        // height.
        lowest = std::min(lowest, p.Dot(axis));
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    for (std::uint32_t k = run.firstIndex; k < run.firstIndex + run.indexCount; k += 3) {
        const DisplayVertex &a = chunk.vertices[chunk.indices[k]], &b = chunk.vertices[chunk.indices[k + 1]],
                            &c = chunk.vertices[chunk.indices[k + 2]];
        const Point3d n =
            CrossProduct(Point3d(b.x - a.x, b.y - a.y, b.z - a.z), Point3d(c.x - a.x, c.y - a.y, c.z - a.z));
        // Measured again here because the axis is the mean of the run, while the triangles were
        // gathered by their distance from the first normal. Slivers cannot bring a zero length
        // here, as their runs are unknown and have returned above.
        spread = std::max(spread, (n * (1 / n.Length()) - axis).Length());
    }
    const Point3d centre = (low + high) * 0.5;
    run.lowestVertex = first, run.highestVertex = last;
    run.spread = spread;
    run.lowest = lowest;
    run.centre[0] = centre.x, run.centre[1] = centre.y, run.centre[2] = centre.z;
    // Half the diagonal of the bounding box, so the sphere about its centre holds every vertex of
    // the run.
    run.radius = (high - centre).Length();
}

// The chunk's triangles in runs that face about one way (their winding about their outward sides).
std::vector<MeshBufferCache::FacingRun> MakeFacingRuns(const DisplayMeshChunk& chunk) {
    std::vector<MeshBufferCache::FacingRun> runs;
    MeshBufferCache::FacingRun run;
    Point3d first(0, 0, 0), sum(0, 0, 0);
    auto close = [&] {
        if (run.indexCount == 0)
            return;
        CloseRun(chunk, sum, run);
        // CloseRun sets no vertex range for an unknown run, so it gets that of the whole chunk.
        if (!run.known) {
            run.lowestVertex = 0;
            run.highestVertex = chunk.vertexCount - 1;
        }
        runs.push_back(run);
        run = MeshBufferCache::FacingRun();
        sum = Point3d(0, 0, 0);
    };
    // One or two indices left over at the end are ignored.
    for (std::uint32_t t = 0; t + 2 < chunk.indexCount; t += 3) {
        const DisplayVertex &a = chunk.vertices[chunk.indices[t]], &b = chunk.vertices[chunk.indices[t + 1]],
                            &c = chunk.vertices[chunk.indices[t + 2]];
        const Point3d ab(b.x - a.x, b.y - a.y, b.z - a.z), bc(c.x - b.x, c.y - b.y, c.z - b.z),
            ca(a.x - c.x, a.y - c.y, a.z - c.z);
        const Point3d n = CrossProduct(ab, -ca);
        const double length = n.Length();
        // The limit grows with the square of the longest edge, so the test does not depend on the
        // model's scale: with an edge of 10 a length up to 1e-4 counts as a sliver. The negated
        // comparison also catches not-a-number.
        const double edge = std::max({ab.Length(), bc.Length(), ca.Length()});
        // A sliver's normal says little of how the rasteriser will see it: it is a run of its own, drawn.
        if (!(length > 1e-6 * edge * edge) || !std::isfinite(length)) {
            // Ends the run in progress, then closes the sliver by itself. The sum is zero at that
            // point, so CloseRun marks it unknown.
            close();
            run.firstIndex = t, run.indexCount = 3;
            close();
            continue;
        }
        const Point3d unit = n * (1 / length);
        if (run.indexCount && (unit - first).Length() > kRunSpread)
            close();
        if (run.indexCount == 0) {
            run.firstIndex = t;
            run.known = true;
            first = unit;
        }
        run.indexCount += 3;
        // The unscaled normal is as long as twice the triangle's area, so large triangles weigh
        // more in the mean direction.
        sum += n;
    }
    close();
    return runs;
}

} // namespace

void SetMeshBufferCaching(bool on) {
    g_caching = on;
}

bool IsMeshBufferCachingOn() {
    return g_caching;
}

// Takes from the lowest range that is long enough and keeps the remainder free. With 100 free at 0
// and 50 at 200, taking 40 returns 0 and leaves 60 at 40; taking 120 fails although 150 are free
// in total.
bool MeshBufferCache::Ranges::Take(std::uint32_t count, std::uint32_t& start) {
    for (auto it = m_free.begin(); it != m_free.end(); ++it) {
        if (it->second < count)
            continue;
        start = it->first;
        const std::uint32_t rest = it->second - count;
        m_free.erase(it);
        if (rest)
            m_free[start + count] = rest;
        return true;
    }
    return false;
}

// Joins the returned range with free neighbours that touch it, so that no two free ranges adjoin
// and long stretches form again. With 10 free at 0 and 5 at 20, giving back 10 at 10 leaves one
// range of 25 at 0.
void MeshBufferCache::Ranges::Give(std::uint32_t start, std::uint32_t count) {
    if (count == 0)
        return;
    auto next = m_free.lower_bound(start);
    if (next != m_free.begin()) {
        auto before = std::prev(next);
        if (before->first + before->second == start) {
            start = before->first;
            count += before->second;
            m_free.erase(before);
        }
    }
    if (next != m_free.end() && start + count == next->first) {
        count += next->second;
        m_free.erase(next);
    }
    m_free[start] = count;
}

// The budget is raised to one page at least, as otherwise nothing could be kept.
MeshBufferCache::MeshBufferCache(RenderDevice& device, std::uint64_t budgetBytes)
    : m_device(device), m_budget(std::max(budgetBytes, PageSize())) {}

MeshBufferCache::~MeshBufferCache() = default;

std::uint64_t MeshBufferCache::PageSize() {
    return std::uint64_t(kPageVertices) * kVertexBytes + std::uint64_t(kPageIndices) * 2;
}

std::size_t MeshBufferCache::ChunkCount() const {
    std::size_t n = 0;
    for (const auto& [key, list] : m_lists)
        for (const Chunk& chunk : list.chunks)
            n += chunk.kept ? 1 : 0;
    return n;
}

std::uint64_t MeshBufferCache::PageBytes() const {
    return m_pages.size() * PageSize();
}

// Clearing the flag makes a second call harmless: the ranges would otherwise be given back twice
// and handed to two chunks.
void MeshBufferCache::Free(Chunk& chunk) {
    if (!chunk.kept)
        return;
    Page& page = m_pages[chunk.page];
    page.freeVertices.Give(chunk.firstVertex, chunk.vertexCount);
    page.freeIndices.Give(chunk.firstIndex, chunk.indexCount);
    chunk.kept = false;
}

void MeshBufferCache::FreeList(List& list) {
    for (Chunk& chunk : list.chunks)
        Free(chunk);
}

// To be called once at the start of a paint, before Prepare, since the frame number tells which
// copies this paint uses. Chunks refer to their page by index, so empty pages are removed from the
// end only.
void MeshBufferCache::BeginFrame() {
    ++m_frame;
    for (auto it = m_lists.begin(); it != m_lists.end();) {
        // The map is keyed by address and does not keep the list alive; the weak owner tells that
        // it is gone.
        if (it->second.owner.expired()) {
            FreeList(it->second);
            it = m_lists.erase(it);
        } else {
            ++it;
        }
    }
    // Pages left empty are given back, but for the first.
    while (m_pages.size() > 1 && m_pages.back().freeVertices.Empty(kPageVertices) &&
           m_pages.back().freeIndices.Empty(kPageIndices))
        m_pages.pop_back();
}

bool MeshBufferCache::Allocate(const DisplayMeshChunk& chunk, Chunk& out) {
    for (std::uint32_t p = 0; p < m_pages.size(); ++p) {
        Page& page = m_pages[p];
        std::uint32_t firstVertex = 0, firstIndex = 0;
        if (!page.freeVertices.Take(chunk.vertexCount, firstVertex))
            continue;
        if (!page.freeIndices.Take(chunk.indexCount, firstIndex)) {
            // Both ranges must come from the same page, so the vertices go back when the indices
            // do not fit.
            page.freeVertices.Give(firstVertex, chunk.vertexCount);
            continue;
        }
        out.page = p, out.firstVertex = firstVertex, out.firstIndex = firstIndex;
        out.vertexCount = chunk.vertexCount, out.indexCount = chunk.indexCount;
        out.kept = true;
        return true;
    }
    if (PageSize() * (m_pages.size() + 1) > m_budget)
        return false;
    Page page;
    if (FAILED(m_device.CreateVertexBuffer(kPageVertices * kVertexBytes, VertexLayout::PositionNormalColorTex,
                                           page.vertices)) ||
        !page.vertices || FAILED(m_device.CreateIndexBuffer(kPageIndices * 2, page.indices)) || !page.indices)
        return false;
    m_pages.push_back(std::move(page));
    // Searches again with the new page in place. The chunk must fit into one page, which Prepare
    // checks first, or this would add pages until the budget is spent.
    return Allocate(chunk, out);
}

bool MeshBufferCache::MakeRoom(const DisplayMeshChunk& chunk, Chunk& out) {
    // The lists by the paint they were last drawn on, oldest first; this paint's own are kept.
    std::vector<std::pair<std::uint64_t, List*>> old;
    for (auto& [key, list] : m_lists)
        if (list.usedFrame < m_frame)
            old.emplace_back(list.usedFrame, &list);
    std::sort(old.begin(), old.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Frees whole lists, oldest first, and tries again after each one, stopping as soon as the
    // chunk fits. If it never does, the old lists have still lost their copies.
    for (const auto& [frame, list] : old) {
        FreeList(*list);
        if (Allocate(chunk, out))
            return true;
    }
    return false;
}

bool MeshBufferCache::Prepare(const std::shared_ptr<DisplayMeshList>& list, std::size_t index,
                              DisplayMeshChunk& chunk, std::uint32_t color, Drawable& out) {
    // Indices have 16 bits and reach no further than vertex 65535.
    if (m_unavailable || !list || !chunk.vertices || !chunk.indices || chunk.vertexCount == 0 ||
        chunk.indexCount == 0 || chunk.vertexCount > kPageVertices || chunk.indexCount > kPageIndices ||
        chunk.vertexCount > 65536)
        return false;
    List& entry = m_lists[list.get()];
    // Another list at this address (the watched one is gone): nothing of the old one is drawn.
    const bool sameList =
        !entry.owner.owner_before(list) && !list.owner_before(entry.owner) && !entry.owner.expired();
    // Ownership is compared besides the address, because a new list can be created where a deleted
    // one was. The ranges are freed before the chunks are cleared, as the chunks hold the record
    // of them.
    if (!sameList) {
        FreeList(entry);
        entry.chunks.clear();
        entry.owner = list;
    }
    // Set before any space is sought, so that MakeRoom does not free this very list.
    entry.usedFrame = m_frame;
    if (entry.chunks.size() <= index)
        entry.chunks.resize(index + 1);
    Chunk& kept = entry.chunks[index];
    // Compares the addresses and counts of the arrays, not their contents.
    const bool sameData = kept.kept && kept.vertices == chunk.vertices && kept.indices == chunk.indices &&
                          kept.vertexCount == chunk.vertexCount && kept.indexCount == chunk.indexCount;
    if (sameData && kept.color == color) {
        kept.usedFrame = m_frame;
    } else {
        // Sent once a paint: the draws of this paint that read the copy are not made yet.
        if (sameData && kept.usedFrame == m_frame)
            return false;
        // With the same data and a new colour, the ranges and runs are kept and the copy is
        // overwritten in place.
        if (!sameData) {
            Free(kept);
            // Drawn with the chunk's vertices as its bounds, so each index must lie within them.
            if (std::any_of(chunk.indices, chunk.indices + chunk.indexCount,
                            [&](std::uint16_t i) { return i >= chunk.vertexCount; }))
                return false;
            // Free space and new pages are tried before older lists have to give way.
            if (!Allocate(chunk, kept) && !MakeRoom(chunk, kept))
                return false;
            kept.vertices = chunk.vertices;
            kept.indices = chunk.indices;
            kept.runs = MakeFacingRuns(chunk);
        }
        // The chunk keeps the colour last written into it, as the batch leaves it.
        if (chunk.vertices[0].colour != color)
            Recolor(chunk, color);
        Page& page = m_pages[kept.page];
        HRESULT hr = page.vertices->Write(kept.firstVertex * kVertexBytes, chunk.vertices,
                                          chunk.vertexCount * kVertexBytes);
        if (SUCCEEDED(hr))
            hr = page.indices->Write(kept.firstIndex * 2, chunk.indices, chunk.indexCount * 2);
        if (FAILED(hr)) {
            // E_NOTIMPL turns the cache off for all later calls. Other failures cost just this
            // copy, and a later call tries again.
            if (hr == E_NOTIMPL)
                m_unavailable = true;
            else
                VYN_LOG("Writing a kept mesh failed hr = " << hr);
            Free(kept);
            return false;
        }
        // Recorded after both writes, so a failed upload is not taken for a current copy.
        kept.color = color;
        kept.usedFrame = m_frame;
        ++m_uploads;
    }
    out.page = kept.page;
    // The device adds the base vertex to each index, so the chunk's indices are stored unchanged:
    // with the copy at vertex 1000, index 5 reads vertex 1005. The lowest and highest vertex are
    // likewise counted from the base.
    out.range.baseVertex = std::int32_t(kept.firstVertex);
    out.range.startIndex = kept.firstIndex;
    out.range.indexCount = kept.indexCount;
    out.range.lowest = 0;
    out.range.highest = kept.vertexCount - 1;
    out.runs = &kept.runs;
    return true;
}
