/*
 * Evaluates and splits the patches of a face. A Bezier patch answers from its own rational control
 * net; a kernel patch maps local parameters through its rectangle to a surface and uses the net
 * mainly for splitting. Split keeps the lower part in place and gives the upper part to a sibling
 * from MakeSibling, which preserves the patch's class. The normals at corners 0 and 3 are stored
 * and renewed with each split. Split leaves the rectangles alone, so they must be set before a
 * kernel patch is evaluated or RectangleChanged is called.
 */
#include "mesher/SurfacePatch.h"

#include <cmath>
#include <cstring>
#include <new>

#include "kernel/geom/IwSurface.h"
#include "mesher/BezierConversion.h"
#include "mesher/FaceTessellator.h"
#include "mesher/MesherPools.h"

namespace {

// A BezierPatch over pool memory, which it must not free.
struct NetView {
    BezierPatch patch;
    explicit NetView(const PatchNet& net) {
        patch.points = net.points;
        patch.nu = net.nu;
        patch.nv = net.nv;
    }
    ~NetView() { patch.points = nullptr; }
};

// Bit 0 of a corner number picks the u end and bit 1 the v end, so corner 2 is (0, 1).
const double kCornerParameters[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

} // namespace

// Points are stored as four doubles with the weight last and u running fastest: with nu = 4, point
// (1, 2) is number 9 and starts at double 36. The weight must not be zero.
Point3 NetPoint(const PatchNet& net, uint32_t i, uint32_t j) {
    const double* q = net.points + (size_t(j) * net.nu + i) * 4;
    return {q[0] / q[3], q[1] / q[3], q[2] / q[3]};
}

bool EvaluateNetPointAndNormal(const PatchNet& net, double u, double v, Point3& point, Point3& normal) {
    NetView view(net);
    return view.patch.EvaluatePointAndNormal(u, v, point, normal);
}

bool EvaluateNetPoint(const PatchNet& net, double u, double v, Point3& point) {
    NetView view(net);
    return view.patch.EvaluatePoint(u, v, point);
}

// The net needs at least two points each way, or the inward neighbour index falls outside it.
bool CornerNormalFromNet(const PatchNet& net, int corner, Point3& normal) {
    uint32_t i = (corner & 1) ? net.nu - 1 : 0;
    uint32_t j = (corner & 2) ? net.nv - 1 : 0;
    uint32_t ia = (corner & 1) ? i - 1 : i + 1;
    uint32_t jb = (corner & 2) ? j - 1 : j + 1;
    Point3 k = NetPoint(net, i, j);
    Point3 a = NetPoint(net, ia, j) - k; // along the row
    Point3 b = NetPoint(net, i, jb) - k; // along the column
    if (VectorLengthSquared(a) >= 1e-24 && VectorLengthSquared(b) >= 1e-24) {
        // Legs pointing backwards along u or v flip the product once each.
        Point3 n = CrossProduct(a, b);
        // At corners 1 and 2 exactly one leg runs backwards, so the product is negated; at corner
        // 3 both do and the signs cancel.
        if (((corner & 1) != 0) != ((corner & 2) != 0))
            n = -n;
        double l = n.Length();
        // Parallel legs have no cross product; the result is then a zero normal, still reported as
        // true.
        normal = l > 0 ? n * (1 / l) : Point3(0, 0, 0);
        return true;
    }
    Point3 p;
    return EvaluateNetPointAndNormal(net, kCornerParameters[corner][0], kCornerParameters[corner][1], p,
                                     normal);
}

bool BezierSurfacePatch::EvaluatePointAndNormal(double u, double v, Point3& point, Point3& normal) const {
    return EvaluateNetPointAndNormal(net, u, v, point, normal);
}

bool BezierSurfacePatch::EvaluatePoint(double u, double v, Point3& point) const {
    return EvaluateNetPoint(net, u, v, point);
}

void BezierSurfacePatch::GetCornerPointAndNormal(int corner, Point3& point, Point3& normal) const {
    // A Bezier surface passes through its corner control points, so no evaluation is needed.
    point = NetPoint(net, (corner & 1) ? net.nu - 1 : 0, (corner & 2) ? net.nv - 1 : 0);
    if (corner == 0) {
        normal = normal0;
    } else if (corner == 3) {
        normal = normal3;
    } else if (!CornerNormalFromNet(net, corner, normal)) {
        normal = {0, 0, 0};
    }
}

// The sibling's rectangle keeps its default of 0 to 1 here; the caller has to set it.
BezierSurfacePatch* BezierSurfacePatch::MakeSibling(PatchTreeNode* parent) {
    auto* p = new (pool->Allocate()) BezierSurfacePatch();
    p->pool = pool;
    p->entry.parent = parent;
    p->entry.patch = p;
    return p;
}

// Cutting u at t = 0.25 leaves this patch the local range 0 to 0.25 and gives the sibling 0.25 to
// 1. Both nets keep the size of the original.
SurfacePatch* BezierSurfacePatch::Split(PatchTreeNode* parent, int direction, double t,
                                        FaceTessellator& tessellator) {
    BezierSurfacePatch* upper = MakeSibling(parent);
    size_t count = size_t(net.nu) * net.nv;
    upper->net.points = static_cast<double*>(tessellator.Workspace().controlPoints.Allocate(uint32_t(count)));
    upper->net.nu = net.nu;
    upper->net.nv = net.nv;
    // The old corner 3 now belongs to the upper part, so its normal is handed over before this
    // patch's own is replaced.
    upper->normal3 = normal3;
    // The lower net is built aside because the split still reads this patch's points; they are
    // overwritten only at the end.
    double scratch[kMaxBezierOrder * kMaxBezierOrder * 4];
    PatchNet lower{scratch, net.nu, net.nv};
    {
        NetView self(net), lo(lower), hi(upper->net);
        if (direction == 0)
            self.patch.SplitU(t, lo.patch, hi.patch);
        else
            self.patch.SplitV(t, lo.patch, hi.patch);
    }
    // The lower part's new corner 3 is its last net point. Both legs run backwards there, so the
    // cross product needs no sign change.
    Point3 k = NetPoint(lower, net.nu - 1, net.nv - 1);
    Point3 a = NetPoint(lower, net.nu - 2, net.nv - 1) - k;
    Point3 b = NetPoint(lower, net.nu - 1, net.nv - 2) - k;
    Point3 n;
    if (VectorLengthSquared(a) >= 1e-24 && VectorLengthSquared(b) >= 1e-24) {
        n = CrossProduct(a, b);
        double l = n.Length();
        n = l > 0 ? n * (1 / l) : Point3(0, 0, 0);
    } else {
        Point3 p;
        // If evaluation fails as well, the lower part reuses the normal of its other stored
        // corner.
        if (!EvaluateNetPointAndNormal(lower, 1, 1, p, n))
            n = normal0;
    }
    if (!CornerNormalFromNet(upper->net, 0, upper->normal0))
        upper->normal0 = upper->normal3;
    normal3 = n;
    std::memcpy(net.points, scratch, sizeof(double) * 4 * count);
    return upper;
}

namespace {

// May return false with the point already written, when only the normal fails. The normal is
// passed on at whatever length its source gives.
bool KernelPointAndNormal(const KernelSurfacePatch& patch, double s, double t, Point3& point, Point3& normal,
                          bool wantNormal) {
    const TreeEntry& r = patch.entry;
    // Local parameters become a position in the patch's rectangle: s = 0.5 between umin 0.25 and
    // umax 0.5 gives 0.375.
    double nu = r.umin + s * (r.umax - r.umin), nv = r.vmin + t * (r.vmax - r.vmin);
    // A group of spans of the face's own B-spline form: the span's Bezier patch, without the kernel.
    if (patch.surface && !patch.tessellator->GetKernelSurface() &&
        patch.tessellator->EvaluateOnSpans(nu, nv, point, wantNormal ? &normal : nullptr))
        return true;
    double u, v;
    patch.tessellator->PatchSpaceToSurface(nu, nv, u, v);
    // The patch's own surface takes precedence over the tessellator's; one of the two must be set,
    // as the result is used unchecked.
    const IwSurface* surface = patch.surface ? patch.surface : patch.tessellator->GetKernelSurface();
    IwPoint3d p;
    if (surface->EvaluatePoint(IwPoint2d(u, v), p) != IW_SUCCESS)
        return false;
    point = {p.x, p.y, p.z};
    if (!wantNormal)
        return true;
    IwVector3d n;
    if (surface->EvaluateNormal(IwPoint2d(u, v), n) != IW_SUCCESS)
        return false;
    normal = {n.x, n.y, n.z};
    return true;
}

} // namespace

bool KernelSurfacePatch::EvaluatePointAndNormal(double u, double v, Point3& point, Point3& normal) const {
    return KernelPointAndNormal(*this, u, v, point, normal, true);
}

bool KernelSurfacePatch::EvaluatePoint(double u, double v, Point3& point) const {
    Point3 unused;
    return KernelPointAndNormal(*this, u, v, point, unused, false);
}

void KernelSurfacePatch::GetCornerPointAndNormal(int corner, Point3& point, Point3& normal) const {
    if (!KernelPointAndNormal(*this, kCornerParameters[corner][0], kCornerParameters[corner][1], point,
                              normal, true)) {
        // The net still supplies the corner point, but its normal is replaced by zero.
        BezierSurfacePatch::GetCornerPointAndNormal(corner, point, normal);
        normal = {0, 0, 0};
    }
}

// Chooses its source in the same order as KernelPointAndNormal, but spares the kernel the point
// evaluation; the two must stay in step.
bool KernelSurfacePatch::EvaluateNormal(double s, double t, Point3& normal) const {
    const TreeEntry& r = entry;
    Point3 point;
    if (surface && !tessellator->GetKernelSurface() &&
        tessellator->EvaluateOnSpans(r.umin + s * (r.umax - r.umin), r.vmin + t * (r.vmax - r.vmin), point,
                                     &normal))
        return true;
    double u, v;
    tessellator->PatchSpaceToSurface(r.umin + s * (r.umax - r.umin), r.vmin + t * (r.vmax - r.vmin), u, v);
    const IwSurface* evaluated = surface ? surface : tessellator->GetKernelSurface();
    IwVector3d n;
    if (evaluated->EvaluateNormal(IwPoint2d(u, v), n) != IW_SUCCESS)
        return false;
    normal = {n.x, n.y, n.z};
    return true;
}

// Reads the rectangle through EvaluateNormal, so the new bounds must already be in the entry.
// Corners 0 and 3 are the local points (0, 0) and (1, 1), so one parameter serves both directions.
void KernelSurfacePatch::RectangleChanged(bool corner0, bool corner3) {
    // A corner keeps the net's normal where the surface gives none.
    auto take = [this](double s, Point3& normal) {
        Point3 n;
        if (!EvaluateNormal(s, s, n))
            return;
        double l = n.Length();
        if (l > 1e-12)
            normal = n * (1 / l);
    };
    if (corner0)
        take(0, normal0);
    if (corner3)
        take(1, normal3);
}

// Passing on the tessellator and surface lets the upper part of a split evaluate from the same
// source as the lower.
BezierSurfacePatch* KernelSurfacePatch::MakeSibling(PatchTreeNode* parent) {
    auto* p = new (pool->Allocate()) KernelSurfacePatch();
    p->pool = pool;
    p->entry.parent = parent;
    p->entry.patch = p;
    p->tessellator = tessellator;
    p->surface = surface;
    return p;
}
