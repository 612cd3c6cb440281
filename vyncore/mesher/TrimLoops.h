// Trim loops walked through the patches: trim points, the spans a loop leaves in each patch it crosses,
// the walker that cuts a loop at patch sides, and the regions built from the spans of one patch.
#pragma once

#include <cstdint>
#include <vector>

#include "mesher/SurfacePatch.h"

class FaceTessellator;
class IwEdgeuse;
class IwFace;
class IwSurface;

struct TrimPoint {
    BlockPool* pool = nullptr;
    TrimPoint* previous = nullptr;
    TrimPoint* next = nullptr;
    TrimPoint* across = nullptr;   // first point: the previous span's last; last point: the next span's first
    TrimPoint* partner = nullptr;  // the copy that gives a one-point span two ends
    TrimPoint* attached = nullptr; // head of the points merged into this one
    TrimPoint* attachedNext = nullptr; // next in that list
    TrimPoint* attachedTo = nullptr;
    double u = 0, v = 0;
    int32_t vertex = -1;
    double x = 0, y = 0, z = 0;
    uint8_t sampleFlag = 0;
    // Ear clipping.
    int32_t earState = 2; // 0 ear, 1 convex, 2 reflex
    TrimPoint* earPrevious = nullptr;
    TrimPoint* earNext = nullptr;
    double perimeter = 0;
    double worstCosine = 1;
    // On an edge.
    const IwEdgeuse* edgeUse = nullptr;
    double edgeParameter = 0;
    std::vector<int32_t>* slots = nullptr; // the edge use's vertex numbers, one per sample
    int32_t slotIndex = -1;

    Point3 Position() const { return {x, y, z}; }
};

struct TrimSpan {
    BlockPool* pool = nullptr;
    TrimSpan* nextInPatch = nullptr;
    TrimSpan* previous = nullptr;
    TrimSpan* next = nullptr;
    int32_t entry = 0, exit = 0; // sides 1 to 4, 0 for none
    TrimPoint* first = nullptr;
    TrimPoint* last = nullptr;
    SurfacePatch* patch = nullptr;
    uint8_t innerLoop = 0;
    int32_t entryEvent = -1, exitEvent = -1;
};

struct RegionLoop {
    BlockPool* pool = nullptr;
    RegionLoop* next = nullptr;
    TrimPoint* first = nullptr;
    TrimPoint* last = nullptr;
};

struct PatchRegion {
    BlockPool* pool = nullptr;
    PatchRegion* next = nullptr;
    RegionLoop* outer = nullptr;
    RegionLoop* further = nullptr;
    uint8_t outlineOnly = 0; // made from the patch outline: triangles outside the trims are dropped
};

// Attaches p to q: p takes q's vertex number.
void AttachPoint(TrimPoint* p, TrimPoint* q);
// Links p after the chain's last point.
void AppendToChain(TrimPoint*& first, TrimPoint*& last, TrimPoint* p);
void UnlinkFromChain(TrimPoint*& first, TrimPoint*& last, TrimPoint* p);

// u below umin + 1e-10 becomes umin, above umax - 1e-10 umax; the same for v.
void ClampToPatch(const TreeEntry& r, double& u, double& v);
// 1 u = umin, 2 u = umax, 3 v = vmin, 4 v = vmax (exact, in this order), else 0.
int ClassifySidePoint(const TreeEntry& r, double u, double v);
// Corner 0 to 3 the point is exactly on, else 4.
int CornerIndex(const TreeEntry& r, double u, double v);
// Moves a point that is exactly on a corner (not on the unit square's border) 2e-9 along u inwards, unless
// the segment to the other point is axis-parallel. True when it moved.
bool NudgeOffCorner(const TreeEntry& r, double& u, double& v, double otherU, double otherV);

struct SideCrossing {
    double u, v;
    double fraction;
    int side;
};
// Where the segment leaves the patch, ignoring one side; false when it does not.
bool FindSideCrossing(double fu, double fv, double tu, double tv, int ignore, const TreeEntry& r,
                      SideCrossing& crossing);

class TrimLoopWalker {
public:
    TrimLoopWalker(FaceTessellator& tessellator, bool innerLoop, double toleranceSquared);

    // The edge use of the points that follow (null for none), with its crossing-parameter list and the
    // vertex-number slots of its samples.
    void SetEdgeUse(const IwEdgeuse* use, std::vector<double>* crossings, std::vector<int32_t>* slots);
    // One sample: normalised (u, v), 3D point, edge parameter, its slot index (-1 for none).
    void AddPoint(double u, double v, const Point3& point, double parameter, int32_t slot);
    void CloseLoop();

    TrimSpan* GetFirstSpan() const { return m_first; }

private:
    TrimPoint* NewPoint(double u, double v, const Point3& point, double parameter, int32_t slot);
    TrimSpan* OpenSpan(SurfacePatch* patch, int entry);
    // Appends to the last span as a sample inside its patch; ignores repeats.
    void AppendInside(TrimPoint* point);
    void Append(TrimSpan* span, TrimPoint* point);

    FaceTessellator& m_tessellator;
    uint8_t m_inner;
    TrimSpan* m_first = nullptr;
    TrimSpan* m_last = nullptr;
    const IwEdgeuse* m_use = nullptr;
    std::vector<double>* m_crossings = nullptr;
    std::vector<int32_t>* m_slots = nullptr;
    double m_toleranceSquared;
};

// One edge use's samples as they lie on this face's patches (made by SampleEdgeOnFace), and how far the walk
// along them has come: the edge's 3D samples are placed on the trim curve one after the other, in walking
// order.
struct EdgeUseSamples {
    const IwEdgeuse* use = nullptr;
    const IwSurface* surface = nullptr;           // the face's surface
    const FaceTessellator* tessellator = nullptr; // evaluates that surface on its knot spans where it can
    const std::vector<Point3>* points = nullptr;  // the trim curve at the sample parameters, on the patches
    const std::vector<double>* parameters = nullptr; // the sample parameters
    double toleranceSquared = 0;                     // max(edge tolerance, 0.01)²
    bool reversed = false;
    size_t index = 0;     // current polyline index (the last sample when reversed, else 0)
    double parameter = 0; // current parameter
};

// The (u, v) of the trim curve for the next 3D sample of the walk: the nearest point of the polyline ahead,
// never behind the current parameter, refined on the curve on the surface when the trim's point there is
// farther than the tolerance from the sample. False when the trim curve cannot be evaluated.
bool ProjectSampleToTrimCurve(EdgeUseSamples& record, const Point3& sample, double& u, double& v);

// The union of the face's loop boxes, within its (u, v) domain; the domain when no box can be had. The loop
// boxes come from a few points of each trim curve, which may cut off the bulge of an arc: a box side that a
// trim's control hull passes moves out to the hull, or with tight to the trim curve's own box.
void ComputeTrimmedUVExtent(const IwFace* face, double& u0, double& u1, double& v0, double& v1,
                            bool tight = false);
