#include "mesher/PatchTree.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "mesher/FaceTessellator.h"
#include "mesher/MesherPools.h"

namespace {

// The quadrant (su, sv) around a corner point that each corner-neighbour slot stands for.
const int kSlotQuadrant[4][3][2] = {
    {{-1, +1}, {-1, -1}, {+1, -1}}, // corner 0: left, lower-left, lower
    {{-1, -1}, {+1, -1}, {+1, +1}}, // corner 1: lower, lower-right, right
    {{+1, +1}, {-1, +1}, {-1, -1}}, // corner 2: upper, upper-left, left
    {{+1, -1}, {+1, +1}, {-1, +1}}, // corner 3: right, upper-right, upper
};

// The corner of a cell lying in quadrant (su, sv) of a point that sits on that corner.
int QuadrantCorner(int su, int sv) {
    return (su < 0 ? 1 : 0) + (sv < 0 ? 2 : 0);
}

bool HasCornerAt(const SurfacePatch* p, int corner, double u, double v) {
    return p && p->CornerU(corner) == u && p->CornerV(corner) == v;
}

// Sets the corner neighbours at a point from the four cells around it (q[iu][iv], iu 0 for -u, 1 for +u);
// a cell counts only when it has a corner at the point.
void LinkCornerPoint(SurfacePatch* q[2][2], double u, double v) {
    SurfacePatch* c[2][2];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            c[a][b] = HasCornerAt(q[a][b], QuadrantCorner(a ? 1 : -1, b ? 1 : -1), u, v) ? q[a][b] : nullptr;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            SurfacePatch* x = c[a][b];
            if (!x)
                continue;
            int corner = QuadrantCorner(a ? 1 : -1, b ? 1 : -1);
            for (int k = 0; k < 3; ++k) {
                // Slot quadrants are relative to the point; x itself lies in quadrant (a, b).
                int su = kSlotQuadrant[corner][k][0], sv = kSlotQuadrant[corner][k][1];
                x->CornerNeighbour(corner, k) = c[su > 0][sv > 0];
            }
        }
}

SideLink* NewLink(FaceTessellator& t, SurfacePatch* neighbour) {
    BlockPool& pool = t.Workspace().sideLinks;
    auto* l = new (pool.Allocate()) SideLink();
    l->pool = &pool;
    l->neighbour = neighbour;
    return l;
}

PatchTreeNode* NewNode(FaceTessellator& t, PatchTreeNode* parent, double u0, double v0, double u1,
                       double v1) {
    BlockPool& pool = t.Workspace().nodes;
    auto* n = new (pool.Allocate()) PatchTreeNode();
    n->pool = &pool;
    n->entry.parent = parent;
    n->entry.inner = 1;
    n->entry.umin = u0, n->entry.vmin = v0, n->entry.umax = u1, n->entry.vmax = v1;
    return n;
}

// The cell of the side list across `side` that holds the point on it with its corner, for the quadrant
// beyond the side; null at a T-junction.
SurfacePatch* CellAcrossAt(const SurfacePatch* p, int side, double u, double v, int su, int sv) {
    for (const SideLink* l = p->SideList(side); l; l = l->next)
        if (HasCornerAt(l->neighbour, QuadrantCorner(su, sv), u, v))
            return l->neighbour;
    return nullptr;
}

// Re-links the corner neighbours at the two ends of the split line.
void LinkSplitEnds(SurfacePatch* patch, SurfacePatch* upper, int direction) {
    if (direction == 1) {
        double s = patch->entry.vmax;
        for (int end = 0; end < 2; ++end) {
            double u = end ? patch->entry.umax : patch->entry.umin;
            int side = end ? kSideUMax : kSideUMin;
            int su = end ? 1 : -1;
            SurfacePatch* q[2][2];
            int inner = end ? 0 : 1; // the quadrant column of the two halves
            q[inner][0] = patch;
            q[inner][1] = upper;
            q[1 - inner][0] = CellAcrossAt(patch, side, u, s, su, -1);
            q[1 - inner][1] = CellAcrossAt(upper, side, u, s, su, +1);
            LinkCornerPoint(q, u, s);
        }
    } else {
        double s = patch->entry.umax;
        for (int end = 0; end < 2; ++end) {
            double v = end ? patch->entry.vmax : patch->entry.vmin;
            int side = end ? kSideVMax : kSideVMin;
            int sv = end ? 1 : -1;
            SurfacePatch* q[2][2];
            int inner = end ? 0 : 1;
            q[0][inner] = patch;
            q[1][inner] = upper;
            q[0][1 - inner] = CellAcrossAt(patch, side, s, v, -1, sv);
            q[1][1 - inner] = CellAcrossAt(upper, side, s, v, +1, sv);
            LinkCornerPoint(q, s, v);
        }
    }
}

// Divides one side list running along the split direction between the patch and its new upper half.
void SplitSideLinks(FaceTessellator& t, SurfacePatch* patch, int side, double s, SurfacePatch* upper,
                    int direction) {
    SideLink* list = patch->SideList(side);
    patch->SideList(side) = nullptr;
    int opposite = OppositeSide(side);
    while (list) {
        SideLink* l = list;
        list = list->next;
        const TreeEntry& n = l->neighbour->entry;
        double lo = direction == 0 ? n.umin : n.vmin;
        double hi = direction == 0 ? n.umax : n.vmax;
        if (hi <= s) {
            l->next = patch->SideList(side);
            patch->SideList(side) = l;
        } else if (lo >= s) {
            l->next = upper->SideList(side);
            upper->SideList(side) = l;
            l->twin->neighbour = upper;
        } else {
            l->next = patch->SideList(side);
            patch->SideList(side) = l;
            SideLink* a = NewLink(t, l->neighbour);
            SideLink* b = NewLink(t, upper);
            a->twin = b, b->twin = a;
            a->next = upper->SideList(side);
            upper->SideList(side) = a;
            b->next = l->neighbour->SideList(opposite);
            l->neighbour->SideList(opposite) = b;
        }
    }
}

} // namespace

void SetCornerVertexIndex(SurfacePatch* patch, int corner, int32_t number) {
    patch->cornerVertex[corner] = number;
    for (int k = 0; k < 3; ++k)
        if (SurfacePatch* n = patch->CornerNeighbour(corner, k))
            n->cornerVertex[QuadrantCorner(kSlotQuadrant[corner][k][0], kSlotQuadrant[corner][k][1])] =
                number;
}

int OppositeSide(int side) {
    static const int kOpposite[5] = {0, 2, 1, 4, 3};
    return kOpposite[side];
}

bool ContainsPoint(const TreeEntry& e, double u, double v, double tolerance) {
    return e.umin - tolerance <= u && u <= e.umax + tolerance && e.vmin - tolerance <= v &&
           v <= e.vmax + tolerance;
}

SurfacePatch* FindLeafPatch(const PatchTreeNode* node, double u, double v) {
    const TreeEntry* e = &node->entry;
    while (e && e->inner) {
        auto* n = reinterpret_cast<const PatchTreeNode*>(e);
        double c = n->axis == 1 ? v : u;
        e = c > n->split ? n->upper : n->lower;
    }
    return e ? e->patch : nullptr;
}

SurfacePatch* FindLeafPatchFromRoot(TreeEntry* root, double u, double v) {
    if (!root)
        return nullptr;
    if (!root->inner)
        return root->patch;
    return FindLeafPatch(reinterpret_cast<const PatchTreeNode*>(root), u, v);
}

void BuildPatchTree(FaceTessellator& t, TreeEntry** slot, PatchTreeNode* parent, uint32_t i0, uint32_t j0,
                    uint32_t i1, uint32_t j1, const PatchGridCells& grid) {
    while (i1 - i0 > 1 || j1 - j0 > 1) {
        PatchTreeNode* node = NewNode(t, parent, grid.us[i0], grid.vs[j0], grid.us[i1], grid.vs[j1]);
        *slot = &node->entry;
        if (i1 - i0 > j1 - j0) {
            uint32_t g = i0 + (i1 - i0) / 2;
            node->axis = 0;
            node->split = grid.us[g];
            BuildPatchTree(t, &node->lower, node, i0, j0, g, j1, grid);
            i0 = g;
        } else {
            uint32_t f = j0 + (j1 - j0) / 2;
            node->axis = 1;
            node->split = grid.vs[f];
            BuildPatchTree(t, &node->lower, node, i0, j0, i1, f, grid);
            j0 = f;
        }
        slot = &node->upper;
        parent = node;
    }
    SurfacePatch* p = grid.patches[size_t(j0) * grid.cellsPerRow + i0];
    p->entry.umin = grid.us[i0], p->entry.vmin = grid.vs[j0];
    p->entry.umax = grid.us[i1], p->entry.vmax = grid.vs[j1];
    p->entry.parent = parent;
    p->RectangleChanged(true, true);
    *slot = &p->entry;
}

void LinkSides(FaceTessellator& t, SurfacePatch* a, int side, SurfacePatch* b) {
    SideLink* la = NewLink(t, b);
    SideLink* lb = NewLink(t, a);
    la->twin = lb, lb->twin = la;
    la->next = a->SideList(side);
    a->SideList(side) = la;
    int opposite = OppositeSide(side);
    lb->next = b->SideList(opposite);
    b->SideList(opposite) = lb;
}

bool BuildPatchGrid(FaceTessellator& t, uint32_t uCount, uint32_t vCount, const double* us, const double* vs,
                    const std::vector<SurfacePatch*>& patches) {
    if (uCount < 2 || vCount < 2 || patches.empty() || patches.size() != size_t(uCount - 1) * (vCount - 1))
        return false;
    uint32_t nu = uCount - 1, nv = vCount - 1;
    PatchGridCells grid{us, vs, patches.data(), nu};
    BuildPatchTree(t, &t.Root(), nullptr, 0, 0, nu, nv, grid);
    auto cell = [&](int64_t i, int64_t j) -> SurfacePatch* {
        if (i < 0 || j < 0 || i >= nu || j >= nv)
            return nullptr;
        return patches[size_t(j) * nu + size_t(i)];
    };
    for (uint32_t j = 0; j < nv; ++j)
        for (uint32_t i = 0; i < nu; ++i) {
            if (i + 1 < nu)
                LinkSides(t, cell(i, j), kSideUMax, cell(i + 1, j));
            if (j + 1 < nv)
                LinkSides(t, cell(i, j), kSideVMax, cell(i, j + 1));
        }
    for (uint32_t j = 0; j <= nv; ++j)
        for (uint32_t i = 0; i <= nu; ++i) {
            SurfacePatch* q[2][2] = {{cell(int64_t(i) - 1, int64_t(j) - 1), cell(int64_t(i) - 1, j)},
                                     {cell(i, int64_t(j) - 1), cell(i, j)}};
            LinkCornerPoint(q, us[i], vs[j]);
        }
    return true;
}

PatchTreeNode* SplitPatch(FaceTessellator& t, SurfacePatch* patch, int direction, double localT, double s) {
    TreeEntry& r = patch->entry;
    PatchTreeNode* node = NewNode(t, r.parent, r.umin, r.vmin, r.umax, r.vmax);
    SurfacePatch* upper = patch->Split(node, direction, localT, t);
    if (!upper)
        return nullptr;
    TreeEntry& n = upper->entry;
    n.parent = node;
    n.patch = upper;
    if (direction == 1) {
        ++patch->vSplits;
        node->axis = 1;
        n.umin = r.umin, n.vmin = s, n.umax = r.umax, n.vmax = r.vmax;
        r.vmax = s;
    } else {
        ++patch->uSplits;
        node->axis = 0;
        n.umin = s, n.vmin = r.vmin, n.umax = r.umax, n.vmax = r.vmax;
        r.umax = s;
    }
    upper->uSplits = patch->uSplits;
    upper->vSplits = patch->vSplits;
    // The halves share the new corners on the split line; the far corners keep their normals.
    patch->RectangleChanged(false, true);
    upper->RectangleChanged(true, false);
    node->split = s;
    // Side links: the far side moves over, a new pair joins the halves, the two sides along the split are
    // divided.
    int far = direction == 1 ? kSideVMax : kSideUMax;
    upper->SideList(far) = patch->SideList(far);
    patch->SideList(far) = nullptr;
    for (SideLink* l = upper->SideList(far); l; l = l->next)
        l->twin->neighbour = upper;
    LinkSides(t, patch, far, upper);
    if (direction == 1) {
        SplitSideLinks(t, patch, kSideUMin, s, upper, 1);
        SplitSideLinks(t, patch, kSideUMax, s, upper, 1);
    } else {
        SplitSideLinks(t, patch, kSideVMin, s, upper, 0);
        SplitSideLinks(t, patch, kSideVMax, s, upper, 0);
    }
    // Corner neighbours: the corners the upper half now owns move over, and their neighbours point at it.
    const int moved[2] = {direction == 1 ? 2 : 1, 3};
    for (int c : moved) {
        for (int k = 0; k < 3; ++k) {
            SurfacePatch* x = patch->CornerNeighbour(c, k);
            upper->CornerNeighbour(c, k) = x;
            patch->CornerNeighbour(c, k) = nullptr;
            if (!x)
                continue;
            for (int xc = 0; xc < 4; ++xc)
                if (HasCornerAt(x, xc, upper->CornerU(c), upper->CornerV(c)))
                    for (int xk = 0; xk < 3; ++xk)
                        if (x->CornerNeighbour(xc, xk) == patch)
                            x->CornerNeighbour(xc, xk) = upper;
        }
    }
    const int low[2] = {0, direction == 1 ? 1 : 2};
    for (int c : low)
        for (int k = 0; k < 3; ++k)
            upper->CornerNeighbour(c, k) = nullptr;
    LinkSplitEnds(patch, upper, direction);
    // Tree: the node takes the patch's place.
    TreeEntry** slot = &t.Root();
    if (node->entry.parent) {
        PatchTreeNode* p = node->entry.parent;
        slot = p->lower == &r ? &p->lower : &p->upper;
    }
    *slot = &node->entry;
    node->lower = &r;
    node->upper = &n;
    r.parent = node;
    return node;
}

SurfacePatch* FindNeighbourAcross(int side, const SurfacePatch* patch, double u, double v) {
    if (side < 1 || side > 4)
        return nullptr;
    for (const SideLink* l = patch->SideList(side); l; l = l->next)
        if (ContainsPoint(l->neighbour->entry, u, v, 0))
            return l->neighbour;
    return nullptr;
}

namespace {

double AngleBetween(const Point3& a, const Point3& b) {
    double la = VectorLengthSquared(a), lb = VectorLengthSquared(b);
    if (la < 1e-36 || lb < 1e-36)
        return 0;
    return std::acos(std::clamp(a.Dot(b) / std::sqrt(la * lb), -1.0, 1.0));
}

// The turning of one row (direction 0) or column of the net: the sum of the angles between its legs.
double PolygonTurning(const PatchNet& net, int direction, uint32_t line) {
    uint32_t n = direction == 0 ? net.nu : net.nv;
    auto P = [&](uint32_t k) { return direction == 0 ? NetPoint(net, k, line) : NetPoint(net, line, k); };
    double turning = 0;
    Point3 previous = P(1) - P(0);
    for (uint32_t k = 2; k < n; ++k) {
        Point3 leg = P(k) - P(k - 1);
        if (VectorLengthSquared(leg) < 1e-36)
            continue;
        turning += AngleBetween(previous, leg);
        previous = leg;
    }
    return turning;
}

} // namespace

double SplitFraction(const PatchNet& net, const Point3& normal0, const Point3& normal3, int direction,
                     double angle) {
    if (!(angle > 0) || net.nu < 2 || net.nv < 2)
        return 0.5;
    Point3 n1, n2;
    double turning;
    uint32_t last = direction == 0 ? net.nv - 1 : net.nu - 1;
    turning = std::max(PolygonTurning(net, direction, 0), PolygonTurning(net, direction, last));
    if (CornerNormalFromNet(net, 1, n1) && CornerNormalFromNet(net, 2, n2))
        turning = std::max(turning, direction == 0
                                        ? std::max(AngleBetween(normal0, n1), AngleBetween(n2, normal3))
                                        : std::max(AngleBetween(normal0, n2), AngleBetween(n1, normal3)));
    // Where the net turns across the direction too, the diagonal's normals decide, and halving serves.
    uint32_t across = direction == 0 ? net.nu - 1 : net.nv - 1;
    if (std::max(PolygonTurning(net, 1 - direction, 0), PolygonTurning(net, 1 - direction, across)) > 1e-6)
        return 0.5;
    // A little below the angle, so that pieces a parametrisation makes uneven still pass.
    double pieces = std::ceil(turning / (0.95 * angle));
    if (!(pieces >= 3) || pieces > 64)
        return 0.5;
    return std::floor(pieces / 2) / pieces;
}

// The most pieces a plan cuts a patch into along one direction: a closed row (a full turn) at one degree.
constexpr double kMostPlanned = 360;

bool PlanPatchPieces(const PatchNet& net, const Point3& normal0, const Point3& normal3, double angle,
                     uint16_t& piecesU, uint16_t& piecesV) {
    if (!(angle > 0) || net.nu < 2 || net.nv < 2)
        return false;
    double turning[2];
    for (int direction = 0; direction < 2; ++direction) {
        uint32_t last = direction == 0 ? net.nv - 1 : net.nu - 1;
        turning[direction] =
            std::max(PolygonTurning(net, direction, 0), PolygonTurning(net, direction, last));
        Point3 n1, n2;
        if (CornerNormalFromNet(net, 1, n1) && CornerNormalFromNet(net, 2, n2))
            turning[direction] =
                std::max(turning[direction],
                         direction == 0 ? std::max(AngleBetween(normal0, n1), AngleBetween(n2, normal3))
                                        : std::max(AngleBetween(normal0, n2), AngleBetween(n1, normal3)));
    }
    // A piece's diagonal normals turn by about the root of the squares of its turnings along u and v. The
    // net's turning is at least the surface's, so pieces of the whole angle still pass.
    const double limit = angle;
    auto fewest = [&](bool powersOfTwo, double& bestU, double& bestV) {
        double best = 1e300;
        for (double n = 1; n <= kMostPlanned; n = powersOfTwo ? 2 * n : n + 1) {
            double rest = limit * limit - (turning[0] / n) * (turning[0] / n);
            if (!(rest > 0))
                continue;
            double m = std::max(1.0, std::ceil(turning[1] / std::sqrt(rest)));
            if (powersOfTwo)
                m = std::exp2(std::ceil(std::log2(m)));
            if (m <= kMostPlanned && n * m < best)
                best = n * m, bestU = n, bestV = m;
        }
        return best;
    };
    double u = 0, v = 0, hu = 0, hv = 0;
    const double any = fewest(false, u, v), halving = fewest(true, hu, hv);
    if (!(any < 1e300) || !(any > 1) || !(any < halving))
        return false;
    piecesU = uint16_t(u), piecesV = uint16_t(v);
    return true;
}

namespace {

// The net's middle line along the direction (across it at 0.5) as a rational Bezier curve of homogeneous
// points: the regula falsi below evaluates it many times, far cheaper than the whole net.
struct NetMiddleLine {
    double points[kMaxBezierOrder * 4];
    uint32_t count = 0;

    NetMiddleLine(const PatchNet& net, int direction) {
        const uint32_t along = direction == 0 ? net.nu : net.nv, across = direction == 0 ? net.nv : net.nu;
        count = std::min(along, kMaxBezierOrder);
        double column[kMaxBezierOrder * 4];
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t k = std::min(across, kMaxBezierOrder);
            for (uint32_t j = 0; j < k; ++j) {
                const double* q = direction == 0 ? net.points + (size_t(j) * net.nu + i) * 4
                                                 : net.points + (size_t(i) * net.nu + j) * 4;
                std::copy(q, q + 4, column + j * 4);
            }
            for (uint32_t level = k; level > 1; --level)
                for (uint32_t j = 0; j + 1 < level; ++j)
                    for (int c = 0; c < 4; ++c)
                        column[j * 4 + c] = 0.5 * (column[j * 4 + c] + column[(j + 1) * 4 + c]);
            std::copy(column, column + 4, points + i * 4);
        }
    }

    bool Evaluate(double t, Point3& point) const {
        double work[kMaxBezierOrder * 4];
        std::copy(points, points + count * 4, work);
        for (uint32_t level = count; level > 1; --level)
            for (uint32_t i = 0; i + 1 < level; ++i)
                for (int c = 0; c < 4; ++c)
                    work[i * 4 + c] += t * (work[(i + 1) * 4 + c] - work[i * 4 + c]);
        if (!(std::fabs(work[3]) > 1e-300))
            return false;
        point = Point3(work[0] / work[3], work[1] / work[3], work[2] / work[3]);
        return true;
    }
};

} // namespace

double MatchNetParameter(const BezierSurfacePatch& patch, int direction, double f) {
    if (f == 0.5 || !dynamic_cast<const KernelSurfacePatch*>(&patch))
        return f;
    // The fraction of the chord across the middle of the patch that f cuts off on the surface; the net's
    // parameter that cuts off the same fraction.
    auto at = [direction](double x) { return direction == 0 ? std::pair(x, 0.5) : std::pair(0.5, x); };
    Point3 k0, k1, kf;
    auto [u0, v0] = at(0.0);
    auto [u1, v1] = at(1.0);
    auto [uf, vf] = at(f);
    if (!patch.EvaluatePoint(u0, v0, k0) || !patch.EvaluatePoint(u1, v1, k1) ||
        !patch.EvaluatePoint(uf, vf, kf))
        return f;
    double ks = VectorLengthSquared(k1 - k0);
    if (ks < 1e-36 || patch.net.nu < 1 || patch.net.nv < 1)
        return f;
    const NetMiddleLine line(patch.net, direction);
    Point3 n0, n1;
    if (!line.Evaluate(0, n0) || !line.Evaluate(1, n1))
        return f;
    double ns = VectorLengthSquared(n1 - n0);
    if (ns < 1e-36)
        return f;
    double target = VectorLengthSquared(kf - k0) / ks;
    // The root of the net's chord share minus the target, by regula falsi (Illinois): the share grows
    // smoothly with the parameter.
    double lo = 0, hi = 1, glo = -target, ghi = 1 - target, t = f;
    int side = 0;
    for (int i = 0; i < 12; ++i) {
        t = ghi != glo ? (lo * ghi - hi * glo) / (ghi - glo) : 0.5 * (lo + hi);
        Point3 nm;
        if (!line.Evaluate(t, nm))
            return f;
        double g = VectorLengthSquared(nm - n0) / ns - target;
        if (std::fabs(g) < 1e-12)
            break;
        if (g < 0) {
            lo = t, glo = g;
            if (side == -1)
                ghi *= 0.5;
            side = -1;
        } else {
            hi = t, ghi = g;
            if (side == 1)
                glo *= 0.5;
            side = 1;
        }
    }
    return t > 0.01 && t < 0.99 ? t : f;
}

namespace {

std::vector<double> EvenCuts(double lo, double hi, uint32_t count) {
    std::vector<double> cuts;
    for (uint32_t k = 0; k < count; ++k)
        cuts.push_back(lo + double(k) / count * (hi - lo));
    cuts.push_back(hi);
    return cuts;
}

// The cuts that divide the patch into the given number of pieces along the direction, each turning its
// normals by as much as the next: the turning measured along the patch's two sides and its middle line.
// Even cuts where the patch does not turn.
std::vector<double> EqualTurningCuts(const SurfacePatch& patch, int direction, uint32_t count) {
    const TreeEntry& r = patch.entry;
    const double lo = direction == 0 ? r.umin : r.vmin, hi = direction == 0 ? r.umax : r.vmax;
    // The turning summed over steps along the patch, the largest of the three lines' at each step; false
    // where a line has no normal somewhere.
    auto measure = [&](int steps, std::vector<double>& turned) {
        turned.assign(size_t(steps) + 1, 0.0);
        Point3 previous[3];
        bool have[3] = {false, false, false}, all = true;
        for (int i = 0; i <= steps; ++i) {
            const double x = double(i) / steps;
            double step = 0;
            for (int l = 0; l < 3; ++l) {
                const double across = 0.5 * l;
                Point3 n;
                bool ok =
                    direction == 0 ? patch.EvaluateNormal(x, across, n) : patch.EvaluateNormal(across, x, n);
                ok = ok && !IsZeroVector(n);
                if (ok && have[l])
                    step = std::max(step, AngleBetween(previous[l], n));
                have[l] = ok;
                all = all && ok;
                if (ok)
                    previous[l] = n;
            }
            if (i > 0)
                turned[i] = turned[i - 1] + step;
        }
        return all;
    };
    std::vector<double> turned;
    // A surface that turns evenly along its parameter (a cylinder, a torus, a sphere) shows it at a few
    // steps already: even cuts, without the finer measure.
    constexpr int kCoarseSteps = 8, kSteps = 32;
    if (measure(kCoarseSteps, turned)) {
        double least = 1e300, most = 0;
        for (int i = 1; i <= kCoarseSteps; ++i) {
            const double step = turned[i] - turned[i - 1];
            least = std::min(least, step), most = std::max(most, step);
        }
        if (most - least <= 1e-6 * std::max(most, 1e-300) || most < 1e-12)
            return EvenCuts(lo, hi, count);
    }
    measure(kSteps, turned);
    std::vector<double> cuts{lo};
    const double total = turned.back();
    int i = 0;
    for (uint32_t k = 1; k < count; ++k) {
        double x = double(k) / count;
        if (total > 1e-9) {
            const double target = total * k / count;
            while (i < kSteps && turned[i + 1] < target)
                ++i;
            const double rise = turned[i + 1] - turned[i];
            x = (i + (rise > 0 ? std::clamp((target - turned[i]) / rise, 0.0, 1.0) : 0.5)) / kSteps;
        }
        const double s = lo + x * (hi - lo);
        if (!(s > cuts.back()) || !(s < hi))
            return EvenCuts(lo, hi, count);
        cuts.push_back(s);
    }
    cuts.push_back(hi);
    return cuts;
}

// The net parameters of a plan's cuts along the direction, matched on the whole planned patch; empty
// where they do not rise strictly (the pieces then match their own cuts).
std::vector<double> PlanNetCuts(const BezierSurfacePatch& patch, int direction,
                                const std::vector<double>& cuts) {
    if (cuts.size() < 2 || !dynamic_cast<const KernelSurfacePatch*>(&patch))
        return {};
    const double lo = cuts.front(), hi = cuts.back();
    std::vector<double> nets{0.0};
    for (size_t i = 1; i + 1 < cuts.size(); ++i) {
        const double net = MatchNetParameter(patch, direction, (cuts[i] - lo) / (hi - lo));
        if (!(net > nets.back()) || !(net < 1))
            return {};
        nets.push_back(net);
    }
    nets.push_back(1.0);
    return nets;
}

// Splits a patch with a plan into the planned pieces: the direction with more pieces left first, cut where
// both sides keep whole pieces, the plan shared out between the halves; a piece whose plan is used up is
// refined as any other patch.
void RefineByPlan(FaceTessellator& t, BezierSurfacePatch* patch) {
    if (patch->planU <= 1 && patch->planV <= 1) {
        patch->planU = patch->planV = 0;
        RefineBezierPatch(t, patch);
        return;
    }
    const int direction = patch->planU >= patch->planV ? 0 : 1;
    const uint16_t n = direction == 0 ? patch->planU : patch->planV, k = n / 2;
    double f = double(k) / double(n);
    const TreeEntry& r = patch->entry;
    const double lo = direction == 0 ? r.umin : r.vmin, hi = direction == 0 ? r.umax : r.vmax;
    double s = lo + f * (hi - lo);
    double netF = -1;
    // The plan's own cut k pieces on from the patch's low side, where the plan has one there; its net
    // parameter, matched once for the whole planned patch, carries over to the piece affinely (a Bezier net
    // split keeps its parametrisation).
    if (patch->plan >= 0 && size_t(patch->plan) < t.Plans().size()) {
        const FaceTessellator::PatchPlan& plan = t.Plans()[patch->plan];
        const std::vector<double>& cuts = plan.cuts[direction];
        auto at = std::lower_bound(cuts.begin(), cuts.end(), lo);
        if (at != cuts.end() && *at == lo && size_t(cuts.end() - at) > size_t(n) && at[n] == hi) {
            s = at[k];
            f = (s - lo) / (hi - lo);
            const std::vector<double>& nets = plan.netCuts[direction];
            if (nets.size() == cuts.size()) {
                const size_t a = size_t(at - cuts.begin());
                netF = (nets[a + k] - nets[a]) / (nets[a + n] - nets[a]);
            }
        }
    }
    if (!(netF > 0 && netF < 1))
        netF = MatchNetParameter(*patch, direction, f);
    const uint16_t planU = patch->planU, planV = patch->planV;
    patch->planU = patch->planV = 0;
    PatchTreeNode* node = SplitPatch(t, patch, direction, netF, s);
    if (!node)
        return;
    auto* lower = static_cast<BezierSurfacePatch*>(node->lower->patch);
    auto* upper = static_cast<BezierSurfacePatch*>(node->upper->patch);
    lower->planU = direction == 0 ? k : planU, lower->planV = direction == 1 ? k : planV;
    upper->planU = direction == 0 ? uint16_t(n - k) : planU,
    upper->planV = direction == 1 ? uint16_t(n - k) : planV;
    upper->plan = lower->plan;
    RefineByPlan(t, lower);
    RefineByPlan(t, upper);
}

} // namespace

void RefineBezierPatch(FaceTessellator& t, BezierSurfacePatch* patch) {
    if (patch->planU > 1 || patch->planV > 1) {
        RefineByPlan(t, patch);
        return;
    }
    const PatchNet& net = patch->net;
    uint32_t nu = net.nu, nv = net.nv;
    double c = t.GetNormalCosine(), c2 = t.GetNormalCosineSquared();
    int direction = -1; // -1: no preference
    bool split = patch->normal0.Dot(patch->normal3) <= c;
    if (split) {
        // Split across the direction in which the normals turn most.
        Point3 n1, n2;
        if (CornerNormalFromNet(net, 1, n1) && CornerNormalFromNet(net, 2, n2) && !IsZeroVector(n1) &&
            !IsZeroVector(n2)) {
            double alongU = std::min(patch->normal0.Dot(n1), n2.Dot(patch->normal3));
            double alongV = std::min(patch->normal0.Dot(n2), n1.Dot(patch->normal3));
            direction = alongU <= alongV ? 0 : 1;
        }
    }
    auto legsTurn = [&](const Point3& l1, const Point3& l2) {
        double a = VectorLengthSquared(l1), b = VectorLengthSquared(l2);
        if (a < 1e-18 || b < 1e-18)
            return true;
        double d = l1.Dot(l2);
        return a * b * c2 <= d * std::fabs(d);
    };
    auto P = [&](uint32_t i, uint32_t j) { return NetPoint(net, i, j); };
    // A boundary polygon turns too much when a leg turns from its first leg by more than the angle (a closed
    // row turns all the way round while its end legs agree).
    auto rowTurns = [&](uint32_t j) {
        for (uint32_t i = 1; i + 1 < nu; ++i)
            if (!legsTurn(P(1, j) - P(0, j), P(i + 1, j) - P(i, j)))
                return true;
        return false;
    };
    auto columnTurns = [&](uint32_t i) {
        for (uint32_t j = 1; j + 1 < nv; ++j)
            if (!legsTurn(P(i, 1) - P(i, 0), P(i, j + 1) - P(i, j)))
                return true;
        return false;
    };
    if (!split) {
        // A boundary row that turns too much is split along u, a column along v.
        if (rowTurns(0) || rowTurns(nv - 1))
            split = true, direction = 0;
        else if (columnTurns(0) || columnTurns(nu - 1))
            split = true, direction = 1;
    }
    if (!split && t.GetDetailedInflections()) {
        bool uBudget = double(nu) - 2 >= std::ldexp(1.0, int(patch->uSplits));
        bool vBudget = double(nv) - 2 >= std::ldexp(1.0, int(patch->vSplits));
        auto inflects = [](const Point3& a, const Point3& b, const Point3& cc, const Point3& d) {
            // Legs a->b and c->d, chord b->c between the inner points.
            Point3 l1 = b - a, l2 = d - cc, chord = cc - b;
            return CrossProduct(l1, chord).Dot(CrossProduct(chord, l2)) < 1e-12;
        };
        if (nu > 3 && uBudget) {
            for (uint32_t row : {0u, nv - 1})
                if (!split && inflects(P(0, row), P(1, row), P(nu - 2, row), P(nu - 1, row)))
                    split = true, direction = 0;
        }
        if (!split && nv >= 4 && vBudget) {
            for (uint32_t col : {0u, nu - 1})
                if (!split && inflects(P(col, 0), P(col, 1), P(col, nv - 2), P(col, nv - 1)))
                    split = true, direction = 1;
        }
    }
    if (!split)
        return;
    // A first patch that needs splitting is cut into a planned grid of pieces when that takes clearly fewer
    // than halving would: the pieces of one plan meet side to side, without T-junctions.
    if (patch->uSplits == 0 && patch->vSplits == 0 &&
        PlanPatchPieces(net, patch->normal0, patch->normal3, t.GetNormalAngle(), patch->planU,
                        patch->planV)) {
        FaceTessellator::PatchPlan plan;
        for (int d = 0; d < 2; ++d) {
            plan.cuts[d] = EqualTurningCuts(*patch, d, d == 0 ? patch->planU : patch->planV);
            plan.netCuts[d] = PlanNetCuts(*patch, d, plan.cuts[d]);
        }
        patch->plan = int32_t(t.Plans().size());
        t.Plans().push_back(std::move(plan));
        RefineByPlan(t, patch);
        return;
    }
    const TreeEntry& r = patch->entry;
    if (direction < 0) {
        if (r.parent)
            direction = r.parent->axis == 1 ? 0 : 1;
        else
            direction = (r.umax - r.umin) > (r.vmax - r.vmin) ? 0 : 1;
    }
    double f = SplitFraction(net, patch->normal0, patch->normal3, direction, t.GetNormalAngle());
    double s = direction == 0 ? r.umin + f * (r.umax - r.umin) : r.vmin + f * (r.vmax - r.vmin);
    PatchTreeNode* node = SplitPatch(t, patch, direction, MatchNetParameter(*patch, direction, f), s);
    if (!node)
        return;
    if (t.Depth() > 9)
        return;
    ++t.Depth();
    RefineBezierPatch(t, static_cast<BezierSurfacePatch*>(node->lower->patch));
    RefineBezierPatch(t, static_cast<BezierSurfacePatch*>(node->upper->patch));
    --t.Depth();
}

void InsideFloodFill::Push(SurfacePatch** group) {
    if (group[0] && group[2] && group[0]->IsTrimmed() && group[2]->IsTrimmed())
        return;
    auto* item = new (m_pool.Allocate()) Item{&m_pool, m_head, group};
    m_head = item;
}

void InsideFloodFill::Run() {
    while (m_head) {
        Item* item = m_head;
        m_head = item->next;
        for (int k = 0; k < 3; ++k) {
            SurfacePatch* p = item->group[k];
            if (!p || p->IsTrimmed() || p->inside)
                continue;
            p->inside = true;
            for (int c = 0; c < 4; ++c)
                Push(p->CornerGroup(c));
        }
    }
}
