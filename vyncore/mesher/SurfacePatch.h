// The patches that tile a face's normalised (u, v) square: their tree entry, side links, corner neighbours,
// vertex numbers and trim pieces, and the Bezier patch that evaluates and splits its own copy of the net.
#pragma once

#include <cstdint>

#include "geometry/BasePoint3D.h"

class BlockPool;
class FaceTessellator;
class IwSurface;
class SurfacePatch;
struct PatchTreeNode;
struct SideLink;
struct TrimSpan;
struct PatchRegion;

using Point3 = BasePoint3D<double>;

// The fields shared by a patch-tree node and a patch: parent, inner flag (1 node, 0 patch) and rectangle.
struct TreeEntry {
    PatchTreeNode* parent = nullptr;
    int32_t inner = 0;
    double umin = 0, vmin = 0, umax = 1, vmax = 1;
    SurfacePatch* patch = nullptr; // the patch of a leaf entry, null in a node
};

// Sides are numbered 1 umin, 2 umax, 3 vmin, 4 vmax.
enum PatchSide_Type : int { kNoSide = 0, kSideUMin = 1, kSideUMax = 2, kSideVMin = 3, kSideVMax = 4 };

class SurfacePatch {
public:
    virtual ~SurfacePatch() = default;
    // Patch-local parameters in [0, 1]^2.
    virtual bool EvaluatePointAndNormal(double u, double v, Point3& point, Point3& normal) const = 0;
    virtual bool EvaluatePoint(double u, double v, Point3& point) const = 0;
    virtual bool EvaluateNormal(double u, double v, Point3& normal) const {
        Point3 point;
        return EvaluatePointAndNormal(u, v, point, normal);
    }
    virtual void GetCornerPointAndNormal(int corner, Point3& point, Point3& normal) const = 0;
    // Keeps the lower half below t (direction 0 u, 1 v) and returns the new upper half, or null.
    virtual SurfacePatch* Split(PatchTreeNode* parent, int direction, double t,
                                FaceTessellator& tessellator) = 0;
    // Called once the patch's rectangle is set or changed, with which of its corners 0 and 3 moved: a patch
    // whose points come from elsewhere than its net takes the refinement's corner normals from there.
    virtual void RectangleChanged(bool /*corner0*/, bool /*corner3*/) {}

    // The side list of side 1 to 4.
    SideLink*& SideList(int side) { return sideLists[kSideSlot[side]]; }
    SideLink* SideList(int side) const { return sideLists[kSideSlot[side]]; }
    // Corner neighbour k (0 to 2) at corner c (0 to 3).
    SurfacePatch*& CornerNeighbour(int corner, int k) { return cornerNeighbours[corner * 3 + k]; }
    SurfacePatch** CornerGroup(int corner) { return cornerNeighbours + corner * 3; }
    double CornerU(int corner) const { return (corner & 1) ? entry.umax : entry.umin; }
    double CornerV(int corner) const { return (corner & 2) ? entry.vmax : entry.vmin; }
    // Trimmed: a trim loop passes through the patch.
    bool IsTrimmed() const { return spans != nullptr || regions != nullptr; }

    TreeEntry entry;
    SideLink* sideLists[4] = {nullptr, nullptr, nullptr, nullptr}; // umin, vmax, umax, vmin
    // Per corner: corner 0 left, lower-left, lower; 1 lower, lower-right, right; 2 upper, upper-left, left;
    // 3 right, upper-right, upper.
    SurfacePatch* cornerNeighbours[12] = {};
    int32_t cornerVertex[4] = {-1, -1, -1, -1};
    int32_t centreVertex = -1;
    TrimSpan* spans = nullptr;
    PatchRegion* regions = nullptr;
    bool inside = false;
    uint32_t uSplits = 0, vSplits = 0;
    // Pieces still planned along u and v by the refinement of the first patch this one came from; 0 none.
    uint16_t planU = 0, planV = 0;
    // The tessellator's plan (FaceTessellator::Plans) whose cuts those pieces follow, -1 none.
    int32_t plan = -1;

private:
    static constexpr int kSideSlot[5] = {0, 0, 2, 3, 1};
};

// A Bezier net that does not own its points (they lie in the control-point pool).
struct PatchNet {
    double* points = nullptr;
    uint32_t nu = 0, nv = 0;
};

class BezierSurfacePatch : public SurfacePatch {
public:
    bool EvaluatePointAndNormal(double u, double v, Point3& point, Point3& normal) const override;
    bool EvaluatePoint(double u, double v, Point3& point) const override;
    void GetCornerPointAndNormal(int corner, Point3& point, Point3& normal) const override;
    SurfacePatch* Split(PatchTreeNode* parent, int direction, double t,
                        FaceTessellator& tessellator) override;

    BlockPool* pool = nullptr;
    PatchNet net;
    Point3 normal0{0, 0, 0}; // unit normal at corner 0, zero when missing
    Point3 normal3{0, 0, 0}; // at corner 3

protected:
    virtual BezierSurfacePatch* MakeSibling(PatchTreeNode* parent);
};

// A patch of a surface whose B-spline form has another parametrisation than the surface itself (circles
// and spheres), or one that covers several flat knot spans: the net drives the refinement, points and
// normals come from the kernel surface over the patch's rectangle.
class KernelSurfacePatch : public BezierSurfacePatch {
public:
    bool EvaluatePointAndNormal(double u, double v, Point3& point, Point3& normal) const override;
    bool EvaluatePoint(double u, double v, Point3& point) const override;
    void GetCornerPointAndNormal(int corner, Point3& point, Point3& normal) const override;
    // Corner normals 0 and 3 from the surface, so that the refinement tests the normals the mesh gets; the
    // net's stay where the surface gives none.
    bool EvaluateNormal(double u, double v, Point3& normal) const override;
    void RectangleChanged(bool corner0, bool corner3) override;

    const FaceTessellator* tessellator = nullptr;
    // The surface evaluated; null: the tessellator's kernel surface.
    const IwSurface* surface = nullptr;

protected:
    BezierSurfacePatch* MakeSibling(PatchTreeNode* parent) override;
};

constexpr size_t kPatchElementSize = sizeof(KernelSurfacePatch) > sizeof(BezierSurfacePatch)
                                         ? sizeof(KernelSurfacePatch)
                                         : sizeof(BezierSurfacePatch);

// Unit normal at a corner from the two inward legs of the net, along du x dv; by evaluation when a leg has
// no length. False when no normal can be formed.
bool CornerNormalFromNet(const PatchNet& net, int corner, Point3& normal);
// Point and normal of a net at (u, v), and the point alone.
bool EvaluateNetPointAndNormal(const PatchNet& net, double u, double v, Point3& point, Point3& normal);
bool EvaluateNetPoint(const PatchNet& net, double u, double v, Point3& point);
Point3 NetPoint(const PatchNet& net, uint32_t i, uint32_t j);
