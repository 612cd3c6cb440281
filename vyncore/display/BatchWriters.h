// The writers the drawing passes fill render batches with: textured screen and plane quads (sprites,
// markers, images) into a SpriteBatch, wide lines as textured quads into a WideLineBatch, one-pixel lines
// into a LineListBatch, single points into a PointListBatch and prepared face meshes into a MeshBatch.
// Each reserves room, writes one figure straight into the locked buffers and commits; a refused
// reservation skips that figure. Screen positions are window pixels, converted by the camera to clip x, y.
#pragma once

#include <cstdint>
#include <list>

#include "core/DisplayMesh.h"
#include "display/CurveLinearisation.h"
#include "display/Direct3D.h"
#include "display/RenderBatch.h"
#include "display/ScreenLines.h"
#include "display/ViewPolylines.h"
#include "geometry/BaseMatrix.h"
#include "geometry/BaseParamPlane.h"

class Curve;
class CurveSegment;
struct ViewCamera;

// Texel rectangle: left, top, right, bottom.
struct TexelRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// ---- Sprite batches
void AddScreenQuad(const TexelRect& source, float x0, float y0, float x1, float y1, float z,
                   const TextureSizeRecord& size, const ViewCamera& camera, std::uint32_t color,
                   RenderBatch& batch);
void AddScreenRectQuad(const TexelRect& source, const TexelRect& destination, float z,
                       const TextureSizeRecord& size, const ViewCamera& camera, std::uint32_t color,
                       RenderBatch& batch);
// An image lying on the frame's plane from its origin to (width, height); world positions.
void AddPlaneQuad(const ParamPlane& frame, double width, double height, std::uint8_t alpha,
                  const TextureSizeRecord& size, RenderBatch& batch);

// ---- Wide lines
class DepthOccluder;

struct WideLinePen {
    float width = 1;
    std::uint32_t color = 0xFF000000;
    LineStyleRecord style;
    // When set, quads that the depth already drawn hides entirely are left out (for lines drawn with the
    // nearer-or-equal depth test and no depth writes).
    const DepthOccluder* occluder = nullptr;
};
void AddScreenSegments(std::size_t count, const ScreenSegment* segments, const WideLinePen& pen,
                       const ViewCamera& camera, RenderBatch& batch);
void AddScreenPolyline(std::size_t count, const Point3d* points, const WideLinePen& pen,
                       const ViewCamera& camera, RenderBatch& batch);
// Scratch buffers of a pass, reused for every curve.
struct CurveScratch {
    Point3dArray points{1000};
    RunArray runs{100};
};
void AddCurvePolylines(const Curve& curve, CurveScratch& scratch, double tolerance, const WideLinePen& pen,
                       const ViewCamera& camera, RenderBatch& batch, const Matrix4d* matrix = nullptr);
// Curves linearised as AddCurvePolylines does, ahead of their drawing: every polyline in one buffer, the
// start of each polyline, and each curve's first polyline and the end of its points. Drawing curve k then
// writes what AddCurvePolylines would have written for it.
struct CurvePolylineSet {
    struct Range {
        std::uint32_t firstPolyline = 0;
        std::uint32_t pointsEnd = 0;
    };
    std::vector<Point3d> points;
    std::vector<std::uint32_t> starts;
    std::vector<Range> curves;

    void Clear();
    void Add(const Curve& curve, CurveScratch& scratch, double tolerance, const ViewCamera& camera,
             const Matrix4d* matrix = nullptr);
    void Draw(std::size_t curve, const WideLinePen& pen, const ViewCamera& camera, RenderBatch& batch) const;
};
// World segments: pairs of points.
void AddClippedSegments(std::size_t count, const Point3d* segments, const WideLinePen& pen,
                        const ViewCamera& camera, RenderBatch& batch);
void AddProjectedSegments(int mode, std::size_t count, const Point3d* segments, const WideLinePen& pen,
                          const ViewCamera& camera, RenderBatch& batch);
void AddUnboundedLines(std::size_t count, const Point3d* lines, const WideLinePen& pen,
                       const ViewCamera& camera, RenderBatch& batch);

// ---- One-pixel lines and points
void AddLineStrip(std::size_t count, const Point3d* points, std::uint32_t color, const ViewCamera& camera,
                  RenderBatch& batch);
void AddCurveLineStrips(const CurveSegment& segment, CurveScratch& scratch, double tolerance,
                        std::uint32_t color, const ViewCamera& camera, RenderBatch& batch);
void AddLineSegment(const Point3d& a, const Point3d& b, std::uint32_t color, const ViewCamera& camera,
                    RenderBatch& batch);
void AddPoint(const Point3d& point, const Matrix4d& matrix, std::uint32_t color, RenderBatch& batch);

// ---- Meshes
// Culls by the box (against the clip matrix when given, else the camera's frustum), recolours the chunk
// in place when asked and the colour changed, and copies it (through the point and normal transforms when
// given). A chunk beyond one draw's limits is drawn in pieces that fit.
// Whether a chunk has triangles and its box is not culled (the test AddMesh makes).
bool IsMeshChunkDrawn(const Matrix4d* clipMatrix, const ViewCamera& camera, const DisplayMeshChunk& mesh);
void AddMesh(const Matrix4d* clipMatrix, const ViewCamera& camera, std::uint32_t color,
             DisplayMeshChunk& mesh, bool recolour, const Matrix4d* pointTransform, RenderBatch& batch,
             const Matrix4d* normalTransform);
void AddMeshList(DisplayMeshList& list, const ViewCamera& camera, std::uint32_t color,
                 const Matrix4d* pointTransform, RenderBatch& batch, const Matrix4d* clipMatrix,
                 const Matrix4d* normalTransform);
void AddMeshListAsIs(DisplayMeshList& list, const ViewCamera& camera, const Matrix4d* pointTransform,
                     RenderBatch& batch, const Matrix4d* clipMatrix, const Matrix4d* normalTransform);
