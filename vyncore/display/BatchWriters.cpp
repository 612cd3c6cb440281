/*
 * Turns quads, wide lines, thin lines, points and meshes into vertices and indices in a
 * RenderBatch. The writers share one pattern: reserve space with BeginAddToBatch, fill the
 * returned pointers, then commit the counts with EndAddToBatch; when the reservation fails, that
 * piece is left out. Indices are 16 bits wide and are offset by the base the batch returns, so
 * long lines and large meshes are split into several reservations. Curves are first linearized
 * into points and run starts, then drawn run by run. Wide lines become quads through a QuadSink,
 * which also carries the pen's occluder, while thin lines are written directly as index pairs.
 */
#include "display/BatchWriters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "display/DepthOccluder.h"
#include "display/ViewCamera.h"
#include "geometry/BoundingBox3d.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"

namespace {

// A full chunk of segments reserves 20000 vertices and 30000 indices; a full strip chunk takes
// 20000 vertices and 39998 indices. Both vertex counts fit 16-bit numbering.
constexpr std::size_t kSegmentChunk = 5000;
constexpr std::size_t kStripChunk = 20000;

VertexPositionColorTex* AsLineVertices(std::uint8_t* v) {
    return reinterpret_cast<VertexPositionColorTex*>(v);
}

// Reserves and expands one chunk of a polyline.
void AddPolylineChunk(std::size_t count, const Point3d* points, const WideLinePen& pen,
                      const ViewCamera& camera, RenderBatch& batch, bool degenerateStub) {
    // Needs at least two points, or the subtraction would wrap around. Four vertices and six
    // indices are reserved per segment, but the commit below uses the counts left in the sink,
    // which may be smaller.
    const std::size_t segments = count - 1;
    std::uint8_t* v = nullptr;
    std::uint16_t* i = nullptr;
    std::uint16_t base = 0;
    if (FAILED(
            batch.BeginAddToBatch(std::uint32_t(4 * segments), std::uint32_t(6 * segments), &v, &i, &base)))
        return;
    QuadSink sink{AsLineVertices(v), i, base, 0, 0, pen.occluder};
    if (pen.style.dashed)
        ExpandPolylineDashed(count, points, pen.width, pen.color, pen.style, camera, sink);
    else
        ExpandPolylineSolid(count, points, pen.width, pen.color, pen.style, camera, sink);
    // A line of two points that produced no quad gets a stub instead, so a segment seen end-on
    // does not vanish.
    if (degenerateStub && sink.vertexCount == 0)
        ExpandDegenerateSegment(points[0], points[1], pen.width, pen.color, pen.style, camera, sink);
    batch.EndAddToBatch(sink.vertexCount, sink.indexCount);
}

void SetColor(DisplayMeshChunk& mesh, std::uint32_t color) {
    for (std::uint32_t k = 0; k < mesh.vertexCount; ++k)
        mesh.vertices[k].colour = color;
}

void CopyVertex(const DisplayVertex& in, const Matrix4d* points, const Matrix4d* normals,
                VertexPositionNormalColorTex& out) {
    // Copies the leading bytes as they are, so the two vertex types must agree in field order and
    // offsets. Position and normal are then overwritten when there are matrices; colour and
    // texture coordinates stay.
    std::memcpy(&out, &in, sizeof out);
    // The normal matrix has an effect only together with a point matrix.
    if (!points)
        return;
    const Point3d p = points->TransformPoint(Point3d(in.x, in.y, in.z));
    out.x = float(p.x), out.y = float(p.y), out.z = float(p.z);
    if (normals) {
        const Matrix4d& n = *normals;
        const double x = in.nx, y = in.ny, z = in.nz;
        // Uses only the 3x3 part of the matrix, as a direction must not be shifted by a
        // translation. The result is not brought back to unit length.
        out.nx = float(x * n[0] + y * n[4] + z * n[8]);
        out.ny = float(x * n[1] + y * n[5] + z * n[9]);
        out.nz = float(x * n[2] + y * n[6] + z * n[10]);
    }
}

// Triangles first to last in pieces of at most one draw's vertices and indices, each piece with its own
// vertex numbering.
void AddMeshInPieces(const DisplayMeshChunk& mesh, const Matrix4d* points, const Matrix4d* normals,
                     RenderBatch& batch) {
    const std::uint32_t maxVertices = std::min<std::uint32_t>(RenderBatch::kVertexCapacity, 65535);
    // Rounded down to whole triangles, so that a full piece ends on a triangle boundary.
    const std::uint32_t maxIndices = RenderBatch::kIndexCapacity - RenderBatch::kIndexCapacity % 3;
    // For each mesh vertex, its number in the current piece, or -1 when it is not in it. If a
    // piece starts with the triangle 700, 701, 702, these become 0, 1, 2; a following 702, 701,
    // 703 becomes 2, 1, 3 and adds a single vertex.
    std::vector<std::int32_t> remap(mesh.vertexCount, -1);
    std::vector<std::uint32_t> pieceVertices;
    std::vector<std::uint16_t> pieceIndices;
    auto flush = [&] {
        if (pieceIndices.empty())
            return;
        std::uint8_t* v = nullptr;
        std::uint16_t* i = nullptr;
        std::uint16_t base = 0;
        if (SUCCEEDED(batch.BeginAddToBatch(std::uint32_t(pieceVertices.size()),
                                            std::uint32_t(pieceIndices.size()), &v, &i, &base))) {
            auto* out = reinterpret_cast<VertexPositionNormalColorTex*>(v);
            for (std::size_t k = 0; k < pieceVertices.size(); ++k)
                CopyVertex(mesh.vertices[pieceVertices[k]], points, normals, out[k]);
            for (std::size_t k = 0; k < pieceIndices.size(); ++k)
                i[k] = std::uint16_t(base + pieceIndices[k]);
            batch.EndAddToBatch(std::uint32_t(pieceVertices.size()), std::uint32_t(pieceIndices.size()));
        }
        // Only the entries this piece used are reset, which avoids clearing the whole table for
        // each piece. This happens even when the reservation failed, so the next piece starts
        // clean.
        for (std::uint32_t index : pieceVertices)
            remap[index] = -1;
        pieceVertices.clear();
        pieceIndices.clear();
    };
    for (std::uint32_t t = 0; t + 2 < mesh.indexCount; t += 3) {
        int fresh = 0;
        // Counts the vertices this triangle would add. A vertex repeated within the triangle is
        // counted each time, so the number can be too high but not too low.
        for (int k = 0; k < 3; ++k)
            fresh += mesh.indices[t + k] < mesh.vertexCount && remap[mesh.indices[t + k]] < 0 ? 1 : 0;
        // Flushing before the triangle is added keeps its three corners in one piece. The count
        // need not be taken again, since the piece is empty afterwards.
        if (pieceVertices.size() + fresh > maxVertices || pieceIndices.size() + 3 > maxIndices)
            flush();
        for (int k = 0; k < 3; ++k) {
            const std::uint16_t index = mesh.indices[t + k];
            if (index >= mesh.vertexCount)
                continue;
            if (remap[index] < 0) {
                remap[index] = std::int32_t(pieceVertices.size());
                pieceVertices.push_back(index);
            }
            pieceIndices.push_back(std::uint16_t(remap[index]));
        }
    }
    flush();
}

} // namespace

void AddScreenQuad(const TexelRect& source, float x0, float y0, float x1, float y1, float z,
                   const TextureSizeRecord& size, const ViewCamera& camera, std::uint32_t color,
                   RenderBatch& batch) {
    // A quad wholly outside the viewport, or merely touching its border, takes no room in the
    // batch.
    if (x0 >= camera.GetWidth() || y0 >= camera.GetHeight() || x1 <= 0 || y1 <= 0)
        return;
    // Pixel centres lie at +0.5 already, so the corners are used as given.
    const Point2d corners[2] = {{x0, y0}, {x1, y1}};
    float clip[6];
    camera.PixelsToNormalized(2, corners, clip);
    // Texture coordinates are fractions of the allocated size, not the image size: texel 100 in a
    // texture allocated 256 wide gives 0.390625. A size of 0 is replaced by 1 to avoid dividing by
    // zero.
    const float aw = size.allocatedWidth ? float(size.allocatedWidth) : 1.0f;
    const float ah = size.allocatedHeight ? float(size.allocatedHeight) : 1.0f;
    const float uL = float(source.left) / aw, uR = float(source.right) / aw;
    const float vT = float(source.top) / ah, vB = float(source.bottom) / ah;
    std::uint8_t* v = nullptr;
    if (FAILED(batch.BeginAddToBatch(6, 0, &v)))
        return;
    // The corners are a top left, b bottom left, c top right and d bottom right. Entries 2 and 5
    // of the normalized array are passed over, as depth comes from the argument.
    const VertexPositionColorTex a{clip[0], clip[1], z, color, uL, vT}, b{clip[0], clip[4], z, color, uL, vB},
        c{clip[3], clip[1], z, color, uR, vT}, d{clip[3], clip[4], z, color, uR, vB};
    VertexPositionColorTex* out = AsLineVertices(v);
    // Two triangles without indices, a b c and c b d, sharing the diagonal from b to c.
    out[0] = a, out[1] = b, out[2] = c, out[3] = c, out[4] = b, out[5] = d;
    batch.EndAddToBatch(6, 0);
}

void AddScreenRectQuad(const TexelRect& source, const TexelRect& destination, float z,
                       const TextureSizeRecord& size, const ViewCamera& camera, std::uint32_t color,
                       RenderBatch& batch) {
    AddScreenQuad(source, float(destination.left), float(destination.top), float(destination.right),
                  float(destination.bottom), z, size, camera, color, batch);
}

void AddPlaneQuad(const ParamPlane& frame, double width, double height, std::uint8_t alpha,
                  const TextureSizeRecord& size, RenderBatch& batch) {
    // The image may fill just part of its texture: 200 texels in 256 allocated end at 0.78125, so
    // the unused rest is not shown.
    const float umax = size.allocatedWidth ? float(size.imageWidth) / float(size.allocatedWidth) : 1.0f;
    const float vmax = size.allocatedHeight ? float(size.imageHeight) / float(size.allocatedHeight) : 1.0f;
    // Only the alpha is set and the colour bytes stay 0: an alpha of 128 gives 0x80000000.
    const std::uint32_t color = std::uint32_t(alpha) << 24;
    auto vertex = [&](double u, double w, float tu, float tv) {
        const Point3d p = frame.PointAtUV(u, w);
        return VertexPositionColorTex{float(p.x), float(p.y), float(p.z), color, tu, tv};
    };
    // The frame's second axis runs up while image rows run down, so the corners at full height
    // take texture coordinate 0. Positions are the frame's own points; no camera is applied here.
    const VertexPositionColorTex a = vertex(0, height, 0, 0), b = vertex(0, 0, 0, vmax),
                                 c = vertex(width, height, umax, 0), d = vertex(width, 0, umax, vmax);
    std::uint8_t* v = nullptr;
    if (FAILED(batch.BeginAddToBatch(6, 0, &v)))
        return;
    VertexPositionColorTex* out = AsLineVertices(v);
    out[0] = a, out[1] = b, out[2] = c, out[3] = c, out[4] = b, out[5] = d;
    batch.EndAddToBatch(6, 0);
}

void AddScreenSegments(std::size_t count, const ScreenSegment* segments, const WideLinePen& pen,
                       const ViewCamera& camera, RenderBatch& batch) {
    // 12000 segments go in as 5000, 5000 and 2000. A chunk that cannot be reserved is skipped and
    // the later ones are still tried.
    for (std::size_t first = 0; first < count; first += kSegmentChunk) {
        const std::size_t n = std::min(kSegmentChunk, count - first);
        std::uint8_t* v = nullptr;
        std::uint16_t* i = nullptr;
        std::uint16_t base = 0;
        if (FAILED(batch.BeginAddToBatch(std::uint32_t(4 * n), std::uint32_t(6 * n), &v, &i, &base)))
            continue;
        QuadSink sink{AsLineVertices(v), i, base, 0, 0, pen.occluder};
        ExpandSegmentsToQuads(n, segments + first, pen.width, pen.color, pen.style, camera, sink);
        batch.EndAddToBatch(sink.vertexCount, sink.indexCount);
    }
}

namespace {

// Whether the occluder hides every quad the polyline's expansion may write, so that none need be made: the
// points' bounds grown by how far a quad reaches beyond its points (the half width with the fringe, a
// mitre at a turn of less than a right angle up to √2 times that, a sharper one up to its shorter leg, the
// stub of a segment seen end-on), at the points' nearest depth (every vertex lies at its point's depth).
bool PolylineHidden(std::size_t count, const Point3d* points, const WideLinePen& pen,
                    const ViewCamera& camera) {
    // The caller must have checked that the pen has an occluder. For a width of 2 this is 3, and
    // the reach starts at 5; the factor 1.5 takes over once the half width with its margin exceeds
    // 4.
    const double h = pen.width / 2.0 + 2;
    double reach = std::max(1.5 * h, h + 2);
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    float nearest = float(points[0].z);
    // Compares x and y only. Four points are the least that can close a triangle, since the first
    // is repeated at the end.
    const bool closed =
        count >= 4 && points[0].x == points[count - 1].x && points[0].y == points[count - 1].y;
    for (std::size_t i = 0; i < count; ++i) {
        const Point3d& p = points[i];
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        nearest = std::min(nearest, float(p.z));
        // The joint at p between the legs arriving and leaving (at the start of a closed one, its last).
        const bool interior = i > 0 && i + 1 < count;
        if (!interior && !(closed && i == 0))
            continue;
        // In a closed polyline the last point repeats the first, so the leg arriving at the start
        // comes from the last but one.
        const Point3d& before = i > 0 ? points[i - 1] : points[count - 2];
        const Point3d& after = points[i + 1];
        const double ax = p.x - before.x, ay = p.y - before.y, bx = after.x - p.x, by = after.y - p.y;
        // True for turns of a right angle or more; the small tolerance also takes in turns just
        // under it, which can only enlarge the reach. With h = 3, a leg (10, 0) followed by (-6,
        // 0) has the product -60, so the reach becomes at least 6 + 3 = 9.
        if (ax * bx + ay * by <= 1e-3 * (std::abs(ax) + std::abs(ay)) * (std::abs(bx) + std::abs(by)))
            reach = std::max(reach, std::min(std::hypot(ax, ay), std::hypot(bx, by)) + h);
    }
    // Points are in pixels measured from the centre of the view, so scaling is enough: in a view
    // 800 wide, x = 400 becomes 1.
    const double sx = 2 / camera.GetWidth(), sy = 2 / camera.GetHeight();
    return pen.occluder->HidesRect(float((x0 - reach) * sx), float((y0 - reach) * sy),
                                   float((x1 + reach) * sx), float((y1 + reach) * sy), nearest);
}

} // namespace

void AddScreenPolyline(std::size_t count, const Point3d* points, const WideLinePen& pen,
                       const ViewCamera& camera, RenderBatch& batch) {
    if (count < 2)
        return;
    // A polyline hidden as a whole is left out before it is expanded (most of the edges behind surfaces).
    if (pen.occluder && PolylineHidden(count, points, pen, camera))
        return;
    // Chunks of at most 5000 segments; neighbours share their boundary point.
    for (std::size_t first = 0; first + 1 < count; first += kSegmentChunk) {
        // Points are one more than segments. 12001 points give chunks of 5001, 5001 and 2001
        // points starting at 0, 5000 and 10000, so no segment is lost between chunks.
        const std::size_t n = std::min(kSegmentChunk, count - 1 - first) + 1;
        AddPolylineChunk(n, points + first, pen, camera, batch,
                         count == 2 && first == 0 && !pen.style.dashed);
    }
}

namespace {

// AddScreenPolyline for each of the polylines starting at the runs' points; each ends where the next one
// starts, the last at end.
void AddPolylineRuns(const Point3d* points, const std::uint32_t* runs, std::size_t runCount,
                     std::uint32_t end, const WideLinePen& pen, const ViewCamera& camera,
                     RenderBatch& batch) {
    for (std::size_t r = 0; r < runCount; ++r) {
        const std::uint32_t start = runs[r];
        // Starts 0, 4, 9 with an end of 12 give the points 0 to 3, 4 to 8 and 9 to 11. An empty
        // run is skipped here, and a run of one point is dropped by AddScreenPolyline.
        const std::uint32_t stop = r + 1 < runCount ? runs[r + 1] : end;
        if (stop > start)
            AddScreenPolyline(stop - start, points + start, pen, camera, batch);
    }
}

} // namespace

void AddCurvePolylines(const Curve& curve, CurveScratch& scratch, double tolerance, const WideLinePen& pen,
                       const ViewCamera& camera, RenderBatch& batch, const Matrix4d* matrix) {
    // The scratch buffers are used up before this returns, so one scratch can serve curve after
    // curve.
    LinearizeCurveObjectForView(curve, scratch.points, scratch.runs, tolerance, camera, nullptr, matrix);
    AddPolylineRuns(scratch.points.GetData(), scratch.runs.GetData(), scratch.runs.GetCount(),
                    scratch.points.GetCount(), pen, camera, batch);
}

void CurvePolylineSet::Clear() {
    // The three lists hold positions in one another and must be emptied together.
    points.clear();
    starts.clear();
    curves.clear();
}

void CurvePolylineSet::Add(const Curve& curve, CurveScratch& scratch, double tolerance,
                           const ViewCamera& camera, const Matrix4d* matrix) {
    LinearizeCurveObjectForView(curve, scratch.points, scratch.runs, tolerance, camera, nullptr, matrix);
    // Taken before anything is appended, because run starts count from the curve's own first
    // point. With 10 points already stored, runs 0 and 4 are kept as 10 and 14.
    const std::uint32_t base = std::uint32_t(points.size()), first = std::uint32_t(starts.size());
    for (std::uint32_t r = 0; r < scratch.runs.GetCount(); ++r)
        starts.push_back(base + scratch.runs[r]);
    points.insert(points.end(), scratch.points.GetData(),
                  scratch.points.GetData() + scratch.points.GetCount());
    // Added even for a curve that gave no points, so the index passed to Draw matches the order of
    // the Add calls.
    curves.push_back({first, std::uint32_t(points.size())});
}

void CurvePolylineSet::Draw(std::size_t curve, const WideLinePen& pen, const ViewCamera& camera,
                            RenderBatch& batch) const {
    // The index must belong to an added curve. Its polylines end where the next curve's begin,
    // while its last polyline ends at the stored point count. The points were made for the view
    // given to Add, so a changed view needs Clear and Add again.
    const std::uint32_t first = curves[curve].firstPolyline;
    const std::uint32_t last =
        curve + 1 < curves.size() ? curves[curve + 1].firstPolyline : std::uint32_t(starts.size());
    AddPolylineRuns(points.data(), starts.data() + first, last - first, curves[curve].pointsEnd, pen, camera,
                    batch);
}

namespace {

// Each world segment projected alone and, when it stays visible, written as one screen segment.
template <class Project>
void AddWorldSegments(std::size_t count, const Point3d* segments, const WideLinePen& pen,
                      const ViewCamera& camera, RenderBatch& batch, Project&& project) {
    for (std::size_t k = 0; k < count; ++k) {
        ScreenSegment s;
        std::size_t n = 0;
        // Segment k is the point pair 2k and 2k + 1, so the array holds twice as many points as
        // the count says. The projection leaves n at 0 for a segment that is not to be drawn.
        project(segments + 2 * k, &s, &n);
        if (n)
            AddScreenSegments(1, &s, pen, camera, batch);
    }
}

} // namespace

// This function and the next two differ only in the projection they hand to AddWorldSegments, and
// so in what becomes of the parts beyond the view.
void AddClippedSegments(std::size_t count, const Point3d* segments, const WideLinePen& pen,
                        const ViewCamera& camera, RenderBatch& batch) {
    AddWorldSegments(count, segments, pen, camera, batch,
                     [&](const Point3d* s, ScreenSegment* out, std::size_t* n) {
                         ProjectSegmentsDepthClipped(camera, 1, s, out, n);
                     });
}

void AddProjectedSegments(int mode, std::size_t count, const Point3d* segments, const WideLinePen& pen,
                          const ViewCamera& camera, RenderBatch& batch) {
    AddWorldSegments(count, segments, pen, camera, batch,
                     [&](const Point3d* s, ScreenSegment* out, std::size_t* n) {
                         ProjectSegmentsAtDepth(camera, mode, 1, s, out, n);
                     });
}

void AddUnboundedLines(std::size_t count, const Point3d* lines, const WideLinePen& pen,
                       const ViewCamera& camera, RenderBatch& batch) {
    AddWorldSegments(count, lines, pen, camera, batch,
                     [&](const Point3d* s, ScreenSegment* out, std::size_t* n) {
                         ProjectInfiniteLines(camera, 1, s, out, n);
                     });
}

void AddLineStrip(std::size_t count, const Point3d* points, std::uint32_t color, const ViewCamera& camera,
                  RenderBatch& batch) {
    if (count < 2)
        return;
    const double sx = 2 / camera.GetWidth(), sy = 2 / camera.GetHeight();
    Point3d stub[2];
    // In a parallel view, a line whose ends fall within 0.01 pixel of each other would not show.
    // It becomes a horizontal line one pixel long about its midpoint: at (10, 5) it runs from 9.5
    // to 10.5.
    if (count == 2 && !camera.IsPerspective() && std::fabs(points[1].x - points[0].x) < 0.01 &&
        std::fabs(points[1].y - points[0].y) < 0.01) {
        const Point3d m = MidPoint(points[0], points[1]);
        stub[0] = {m.x - 0.5, m.y, m.z};
        stub[1] = {m.x + 0.5, m.y, m.z};
        points = stub;
    }
    // The step is one less than the chunk, so each chunk repeats the last point of the one before.
    // 30000 points give 20000 from 0 and 10001 from 19999.
    for (std::size_t first = 0; first + 1 < count; first += kStripChunk - 1) {
        const std::size_t c = std::min(kStripChunk, count - first);
        std::uint8_t* v = nullptr;
        std::uint16_t* i = nullptr;
        std::uint16_t base = 0;
        if (FAILED(batch.BeginAddToBatch(std::uint32_t(c), std::uint32_t(2 * (c - 1)), &v, &i, &base)))
            continue;
        auto* out = reinterpret_cast<VertexPositionColor*>(v);
        for (std::size_t k = 0; k < c; ++k) {
            const Point3d& p = points[first + k];
            out[k] = {float(p.x * sx), float(p.y * sy), float(p.z), color};
        }
        for (std::size_t k = 0; k + 1 < c; ++k) {
            // Each segment has its own index pair, so separate strips in one batch are not joined
            // to each other. Three points at base 7 give 7, 8, 8, 9.
            i[2 * k] = std::uint16_t(base + k);
            i[2 * k + 1] = std::uint16_t(base + k + 1);
        }
        batch.EndAddToBatch(std::uint32_t(c), std::uint32_t(2 * (c - 1)));
    }
}

void AddCurveLineStrips(const CurveSegment& segment, CurveScratch& scratch, double tolerance,
                        std::uint32_t color, const ViewCamera& camera, RenderBatch& batch) {
    LinearizeCurveSegmentObjectForView(segment, scratch.points, scratch.runs, tolerance, camera, nullptr);
    const std::uint32_t total = scratch.points.GetCount();
    // Applies only to a curve that came out as a single line of two points. The swap is made in
    // the scratch buffer, before the run is drawn from it.
    if (scratch.runs.GetCount() == 1 && total == 2 && !camera.IsPerspective()) {
        // Runs left to right on the screen (then bottom to top), so that two views of a line agree.
        Point3d& a = scratch.points[0];
        Point3d& b = scratch.points[1];
        if (b.x < a.x || (b.x == a.x && b.y < a.y))
            std::swap(a, b);
    }
    for (std::uint32_t r = 0; r < scratch.runs.GetCount(); ++r) {
        const std::uint32_t start = scratch.runs[r];
        const std::uint32_t end = r + 1 < scratch.runs.GetCount() ? scratch.runs[r + 1] : total;
        if (end > start)
            AddLineStrip(end - start, scratch.points.GetData() + start, color, camera, batch);
    }
}

void AddLineSegment(const Point3d& a, const Point3d& b, std::uint32_t color, const ViewCamera& camera,
                    RenderBatch& batch) {
    const Point3d line[2] = {a, b};
    ScreenSegment s;
    std::size_t n = 0;
    // The same projection as in AddUnboundedLines, for one line. The result is written as two
    // vertices of a thin line, not as a quad, so no pen is needed.
    ProjectInfiniteLines(camera, 1, line, &s, &n);
    if (!n)
        return;
    std::uint8_t* v = nullptr;
    std::uint16_t* i = nullptr;
    std::uint16_t base = 0;
    if (FAILED(batch.BeginAddToBatch(2, 2, &v, &i, &base)))
        return;
    const float sx = float(2 / camera.GetWidth()), sy = float(2 / camera.GetHeight());
    auto* out = reinterpret_cast<VertexPositionColor*>(v);
    // The first three values are one end and the last three the other. x and y are scaled from
    // pixels to the normalized range; the depth is passed on unchanged.
    out[0] = {s.p[0] * sx, s.p[1] * sy, s.p[2], color};
    out[1] = {s.p[3] * sx, s.p[4] * sy, s.p[5], color};
    i[0] = base;
    i[1] = std::uint16_t(base + 1);
    batch.EndAddToBatch(2, 2);
}

void AddPoint(const Point3d& point, const Matrix4d& matrix, std::uint32_t color, RenderBatch& batch) {
    std::uint8_t* v = nullptr;
    if (FAILED(batch.BeginAddToBatch(1, 0, &v)))
        return;
    const Point4d q = TransformPoint4(matrix, point);
    // Perspective division: (2, 4, 1) with w = 2 becomes (1, 2, 0.5). When w is 0 the factor is 0
    // and the vertex lands at the origin, with no infinite coordinates.
    const double f = q.w == 0 ? 0 : 1 / q.w;
    *reinterpret_cast<VertexPositionColor*>(v) = {float(q.x * f), float(q.y * f), float(q.z * f), color};
    batch.EndAddToBatch(1, 0);
}

bool IsMeshChunkDrawn(const Matrix4d* clipMatrix, const ViewCamera& camera, const DisplayMeshChunk& mesh) {
    if (!mesh.vertices || !mesh.indices || mesh.vertexCount == 0 || mesh.indexCount == 0)
        return false;
    // Empty bounds say nothing about where the mesh lies, so such a chunk counts as drawn. The box
    // is tested against the clip matrix when there is one, otherwise against the camera's frustum.
    if (!mesh.bounds.IsEmpty()) {
        BoundingBox3d box(Point3d(mesh.bounds.min[0], mesh.bounds.min[1], mesh.bounds.min[2]),
                          Point3d(mesh.bounds.max[0], mesh.bounds.max[1], mesh.bounds.max[2]));
        if (clipMatrix ? box.IsClipped(camera, *clipMatrix) : box.IsOutsideFrustum(camera))
            return false;
    }
    return true;
}

void AddMesh(const Matrix4d* clipMatrix, const ViewCamera& camera, std::uint32_t color,
             DisplayMeshChunk& mesh, bool recolour, const Matrix4d* pointTransform, RenderBatch& batch,
             const Matrix4d* normalTransform) {
    if (!IsMeshChunkDrawn(clipMatrix, camera, mesh))
        return;
    // The vertices keep the colour last written into them, so a mesh drawn again in it is not rewritten.
    if (recolour && mesh.vertices[0].colour != color)
        SetColor(mesh, color);
    // One reservation must hold the whole mesh with 16-bit indices; a larger one is split up by
    // AddMeshInPieces.
    const bool fits = mesh.vertexCount <= RenderBatch::kVertexCapacity && mesh.vertexCount <= 65535 &&
                      mesh.indexCount <= RenderBatch::kIndexCapacity;
    if (!fits) {
        AddMeshInPieces(mesh, pointTransform, normalTransform, batch);
        return;
    }
    std::uint8_t* v = nullptr;
    std::uint16_t* i = nullptr;
    std::uint16_t base = 0;
    if (FAILED(batch.BeginAddToBatch(mesh.vertexCount, mesh.indexCount, &v, &i, &base)))
        return;
    auto* out = reinterpret_cast<VertexPositionNormalColorTex*>(v);
    // Without a matrix the vertices are copied as one block, which needs both vertex types to have
    // the same size and layout.
    if (!pointTransform)
        std::memcpy(out, mesh.vertices, std::size_t(mesh.vertexCount) * sizeof(DisplayVertex));
    else
        for (std::uint32_t k = 0; k < mesh.vertexCount; ++k)
            CopyVertex(mesh.vertices[k], pointTransform, normalTransform, out[k]);
    for (std::uint32_t k = 0; k < mesh.indexCount; ++k)
        i[k] = std::uint16_t(base + mesh.indices[k]);
    batch.EndAddToBatch(mesh.vertexCount, mesh.indexCount);
}

void AddMeshList(DisplayMeshList& list, const ViewCamera& camera, std::uint32_t color,
                 const Matrix4d* pointTransform, RenderBatch& batch, const Matrix4d* clipMatrix,
                 const Matrix4d* normalTransform) {
    for (DisplayMeshChunk& mesh : list)
        AddMesh(clipMatrix, camera, color, mesh, true, pointTransform, batch, normalTransform);
}

void AddMeshListAsIs(DisplayMeshList& list, const ViewCamera& camera, const Matrix4d* pointTransform,
                     RenderBatch& batch, const Matrix4d* clipMatrix, const Matrix4d* normalTransform) {
    // The 0 is not used as a colour: with recolouring off, the vertices keep what they hold, which
    // allows different colours within one chunk.
    for (DisplayMeshChunk& mesh : list)
        AddMesh(clipMatrix, camera, 0, mesh, false, pointTransform, batch, normalTransform);
}
