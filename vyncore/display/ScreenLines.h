// Screen-space line geometry: world segments projected and clipped into screen segments (pixels from the
// viewport centre, y up, depth in 0..1), and screen segments and polylines expanded into textured quads of
// a pixel width with mitred or butt joins. The wide-line writers (BatchWriters.h) reserve room in a batch
// and hand its locked memory to the expansions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/Direct3D.h"
#include "display/RenderStates.h"
#include "geometry/BasePoint3D.h"

struct ViewCamera;
class DepthOccluder;

// Two ends of three floats each: x0, y0, z0, x1, y1, z1.
struct ScreenSegment {
    float p[6];
};

// A point of normalised device x and y with its depth.
struct ClipPoint {
    double x, y, z;
};

// Clips a - b to |x| <= 1.1, |y| <= 1.1; false when nothing is left.
bool ClipSegmentToViewSquare(ClipPoint& a, ClipPoint& b);

// World segments are pairs of points (2 × count points).
void ProjectSegmentsDepthClipped(const ViewCamera& camera, std::size_t count, const Point3d* segments,
                                 ScreenSegment* out, std::size_t* outCount);
// Mode 1 puts every end at depth 1, mode 0 at depth 0; only perspective views clip, at 1e-6 in front.
void ProjectSegmentsAtDepth(const ViewCamera& camera, int mode, std::size_t count, const Point3d* segments,
                            ScreenSegment* out, std::size_t* outCount);
// Each line (two points) drawn as if infinite, at depth 1.
void ProjectInfiniteLines(const ViewCamera& camera, std::size_t count, const Point3d* lines,
                          ScreenSegment* out, std::size_t* outCount);

// Where an expansion writes: vertices and indices, the base vertex of the first vertex written, and the
// counts written (added to by each call).
struct QuadSink {
    VertexPositionColorTex* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    std::uint16_t baseVertex = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
    // Quads it hides get no indices (their vertices stay, shared with their neighbours).
    const DepthOccluder* occluder = nullptr;
};

// One quad per segment; segments shorter than 0.01 pixel give none.
void ExpandSegmentsToQuads(std::size_t count, const ScreenSegment* segments, float width, std::uint32_t color,
                           const LineStyleRecord& style, const ViewCamera& camera, QuadSink& sink);
// A joined polyline (three doubles a point in screen space) with u = 0 everywhere.
void ExpandPolylineSolid(std::size_t count, const Point3d* points, float width, std::uint32_t color,
                         const LineStyleRecord& style, const ViewCamera& camera, QuadSink& sink);
// A joined polyline whose u runs along it (dash patterns).
void ExpandPolylineDashed(std::size_t count, const Point3d* points, float width, std::uint32_t color,
                          const LineStyleRecord& style, const ViewCamera& camera, QuadSink& sink);
// In parallel views, a segment seen end-on (at most 0.01 pixel in x and y) as a 2-pixel horizontal stub
// through its middle; nothing otherwise.
void ExpandDegenerateSegment(const Point3d& a, const Point3d& b, float width, std::uint32_t color,
                             const LineStyleRecord& style, const ViewCamera& camera, QuadSink& sink);

bool IsCounterClockwise2d(float ax, float ay, float bx, float by, float cx, float cy);

// View coordinates of a world point: distance right, up and in front of the camera point.
Point3d ToViewCoordinates(const ViewCamera& camera, const Point3d& p);
