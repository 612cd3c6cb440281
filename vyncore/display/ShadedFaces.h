// The order and culling in which shaded faces are drawn, shared by the shaded surfaces pass and the
// hit-test map so that both draw the same triangles: the faces of closed solids first with their back
// sides culled (from outside such a side always lies behind the solid's front), then the others, each
// group nearest first so that the depth test turns away what lies behind before it is shaded.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/BaseMatrix.h"

class BRep;
class DepthOccluder;
class Face;
class MeshBatch;
class MeshBufferCache;
class RenderDevice;
class ViewCamera;

struct ShadedFace {
    Face* face;
    std::uint32_t color;
    bool solid;   // its back side is culled
    double depth; // of its meshes' nearest box corner along the viewing direction
};

// The culling of closed solids' back sides is on unless turned off (off draws them, to compare pictures).
void SetSolidBackFaceCulling(bool on);
// Leaving out kept meshes that the depth drawn before them hides is on unless turned off (off draws them,
// to compare pictures).
void SetSurfaceOcclusion(bool on);
// Whether the B-rep's faces are drawn with their back sides culled: the culling is on and it is a closed
// solid.
bool CullsBackSides(const BRep& brep);

// The face in its colour, its depth taken along the camera's viewing direction.
ShadedFace MakeShadedFace(Face& face, std::uint32_t color, bool solid, const ViewCamera& camera);

// Sorts the faces into drawing order and adds their meshes to the batch in their colours, switching the
// device's culling between the groups (and off again at the end). With a cache (and no point transform)
// the meshes it keeps are drawn from the device's buffers, in the same order; the others go through the
// batch. With many triangles and a way to read the depth back, the depth is read once half of them are
// sent, and the meshes after that whose boxes it hides everywhere are left out (the depth test would
// reject every pixel of theirs); the occluder read is then left for the passes after.
void DrawShadedFaces(std::vector<ShadedFace>& faces, const ViewCamera& camera, RenderDevice& device,
                     MeshBatch& batch, const Matrix4d* pointTransform, const Matrix4d* normalTransform,
                     MeshBufferCache* cache = nullptr,
                     const std::function<const DepthOccluder*()>& readDepth = {});
