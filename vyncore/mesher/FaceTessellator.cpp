/*
 * Meshes one trimmed face: its surface becomes a tree of rectangular patches over the unit square,
 * the trim loops cut these into regions, and patches and regions become triangles. MeshFace starts
 * a run; ProcessFace fits the surface to the trims, CreateBezierPatches builds the tree, and
 * RunStages refines, cuts, numbers, evaluates and emits in a fixed order, as each stage reads
 * marks or numbers left by an earlier one. Patches, trim points and staging arrays live in the
 * thread's workspace. Edge samples come from the EdgeSamplingMap and vertex numbers go back to it,
 * so that faces meet in the same points.
 */
#include "mesher/FaceTessellator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/Log.h"
#include "core/Tolerances.h"
#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/topo/IwBrep.h"
#include "mesher/EdgeSamplingMap.h"
#include "mesher/GridTessellator.h"
#include "mesher/MeshSettings.h"
#include "mesher/PerThreadSlot.h"
#include "mesher/RegionTriangulation.h"

namespace {

// Tessellators on one thread share this workspace, pools and staging arrays alike. They must
// therefore follow one another rather than overlap: the destructor of one calls KeepFirstBlocks on
// the very pools in which another would hold its patches.
PerThreadSlot<MeshWorkspace> g_workspaceSlot;

// Region sides here: 0 umin, 1 umax, 2 vmin, 3 vmax.
const int kNextSide[4] = {2, 3, 1, 0};
// Region outlines are walked counter-clockwise: down umin, along vmin, up umax and back along
// vmax. This table says whether the running coordinate grows on that walk, kNextSide which side
// follows. From vmin (2), where u grows, the walk reaches corner 1 and goes on along umax (1),
// where v grows.
const bool kIncreasing[4] = {false, true, true, false};
// Low and high refer to the coordinate along the side, not to the walking direction. Corner
// numbers hold u in bit 0 and v in bit 1, so umin has corner 0 at its low end and corner 2 at its
// high end.
const int kLowCorner[4] = {0, 1, 0, 2};
const int kHighCorner[4] = {2, 3, 1, 3};
// The corner that a neighbour has at the larger end of its stretch of the shared side, numbered
// within the neighbour. The patch beyond umin touches this one with its own umax side, so its
// upper corner there is 3; the patch above vmax touches with its vmin side, which gives 1.
const int kNeighbourCorner[4] = {3, 2, 3, 1};

// One stop on a side of a patch when its outline is walked. BuildPatchRegions keeps the stops of
// each side in ascending position and refers to them by index, so each insertion, removal or swap
// has to be followed by a renumbering of the span ends.
struct PatchSideEvent {
    int32_t kind; // 0 low corner, 1 high corner, 2 neighbour's corner, 3 span end
    TrimSpan* span;
    // Tells the two ends of a span apart for kind 3: 0 where the trim comes into the patch, 1
    // where it goes out.
    uint8_t isExit;
    SurfacePatch* neighbour;
    // The coordinate along the side in the unit square: v on umin and umax, u on vmin and vmax.
    double position;
    // 1 until a walk has passed the stop. A walk that arrives at a span's entry and finds the exit
    // already at 0 has come round to a span it used before, which closes the region.
    uint8_t pending;
};

double SidePosition(int side, double u, double v) {
    return side < 2 ? v : u;
}

// Gives the number to a point and to all points linked with it as the same vertex: across,
// partner, the points attached to it and the one it is attached to. The links can lead back, so
// the number is stored before following them and a point that already has it ends the walk. A
// different number from before is overwritten.
void PropagateVertexNumber(TrimPoint* p, int32_t n) {
    while (p && p->vertex != n) {
        p->vertex = n;
        // The slot is the sample's place in its edge use's vertexNumbers, which DepositEdgeSamples
        // later hands to the shared edge record. That vector must therefore keep its place and
        // size while trim points refer to it.
        if (p->slots && p->slotIndex >= 0 && size_t(p->slotIndex) < p->slots->size())
            (*p->slots)[p->slotIndex] = n;
        PropagateVertexNumber(p->across, n);
        PropagateVertexNumber(p->partner, n);
        for (TrimPoint* a = p->attached; a; a = a->attachedNext)
            PropagateVertexNumber(a, n);
        p = p->attachedTo;
    }
}

// The corner of an untrimmed patch from which its outline is fanned: one whose two sides carry no
// neighbour's corner, -1 when every corner has such a side (the patch then fans from its centre). A fan from
// such a corner covers the outline with two triangles fewer than a fan from the centre, none degenerate.
int FanCorner(const SurfacePatch* p) {
    // Corners 0 (umin, vmin), 1 (umax, vmin), 2 (umin, vmax), 3 (umax, vmax) and their two sides.
    static const int sides[4][2] = {
        {kSideUMin, kSideVMin}, {kSideVMin, kSideUMax}, {kSideVMax, kSideUMin}, {kSideUMax, kSideVMax}};
    // One link counts as plain even if the neighbour is larger than this patch: it takes at least
    // two neighbours to put a corner between the ends of a side.
    auto plain = [p](int side) {
        const SideLink* l = p->SideList(side);
        return !l || !l->next;
    };
    for (int c : {0, 3, 1, 2})
        if (plain(sides[c][0]) && plain(sides[c][1]))
            return c;
    return -1;
}

// Even-odd test of (u, v) against one closed polygon.
bool InsideLoop(const std::vector<std::pair<double, double>>& loop, double u, double v) {
    // Counts the edges crossed by a ray towards larger u. An empty loop gives false, as the body
    // is not entered.
    bool inside = false;
    for (size_t i = 0, n = loop.size(), j = n - 1; i < n; j = i++) {
        const auto& a = loop[j];
        const auto& b = loop[i];
        // Each edge includes its lower end and excludes its upper one, so a vertex exactly at
        // height v is not counted twice and a horizontal edge is not counted at all, which also
        // keeps the division below from a zero height. In the unit square, (0.5, 0.5) crosses the
        // right edge at 1 but not the left one at 0: one crossing, inside.
        if ((a.second <= v && v < b.second) || (b.second <= v && v < a.second)) {
            double x = a.first + (v - a.second) / (b.second - a.second) * (b.first - a.first);
            if (u < x)
                inside = !inside;
        }
    }
    return inside;
}

bool InsideLoops(const std::vector<std::vector<std::pair<double, double>>>& loops, double u, double v) {
    bool inside = false;
    // Each loop that holds the point flips the answer, so the loops' direction and order do not
    // matter: inside the outer loop and one hole gives two flips, hence outside.
    for (const auto& loop : loops)
        inside = InsideLoop(loop, u, v) != inside;
    return inside;
}

// A region of two trim points and the patch corner between them, the trim clipping the corner off within
// a small part of the patch's sides: the corner, when not on the unit square's border. Such a corner may
// lie between the trim's chord and the curve.
TrimPoint* ClippedCorner(const RegionLoop* loop, const TreeEntry& r) {
    TrimPoint* p[3] = {loop->first, nullptr, nullptr};
    p[1] = p[0] ? p[0]->next : nullptr;
    p[2] = p[1] ? p[1]->next : nullptr;
    if (!p[2] || p[2]->next)
        return nullptr;
    // Of the three points exactly one may have sampleFlag 0, the mark of a patch corner added by
    // the region walk. Two corners and one sample, or three samples, make an ordinary region.
    int k = -1;
    for (int i = 0; i < 3; ++i)
        if (p[i]->sampleFlag == 0) {
            if (k >= 0)
                return nullptr;
            k = i;
        }
    if (k < 0)
        return nullptr;
    TrimPoint* c = p[k];
    // A corner on the border of the unit square also lies on the surface's own border, so it is
    // not moved.
    if (c->u == 0 || c->u == 1 || c->v == 0 || c->v == 1)
        return nullptr;
    // Both trim points must lie within a twentieth of the patch's size from the corner. For a
    // patch 0.25 wide in u and 0.5 high in v that is 0.0125 and 0.025; a larger triangle stays a
    // region of its own.
    double du = 0.05 * (r.umax - r.umin), dv = 0.05 * (r.vmax - r.vmin);
    for (int i = 0; i < 3; ++i)
        if (i != k && (std::fabs(p[i]->u - c->u) > du || std::fabs(p[i]->v - c->v) > dv))
            return nullptr;
    return c;
}

// True when the two surfaces give the same points at a few parameters inside the domain.
bool SameParametrisation(const IwSurface* a, const IwSurface* b, double u0, double u1, double v0, double v1) {
    // Sixteen points, placed unevenly and away from the domain's ends and middle, where two
    // different parametrisations of a symmetric shape may well agree by chance.
    const double fractions[4] = {0.13, 0.37, 0.61, 0.89};
    double size = 0;
    IwPoint3d first;
    for (double fu : fractions)
        for (double fv : fractions) {
            IwPoint2d uv(u0 + fu * (u1 - u0), v0 + fv * (v1 - v0));
            IwPoint3d p, q;
            if (a->EvaluatePoint(uv, p) != IW_SUCCESS || b->EvaluatePoint(uv, q) != IW_SUCCESS)
                return false;
            if (fu == fractions[0] && fv == fractions[0])
                first = p;
            // The tolerance grows with the spread of the points seen so far: 1e-9 on shapes up to
            // one unit, 1e-6 once the points are 1000 units apart.
            size = std::max(size, (p - first).Length());
            if ((p - q).Length() > 1e-9 * std::max(size, 1.0))
                return false;
        }
    return true;
}

} // namespace

// The patches pool has one element size for both patch classes, since BezierSurfacePatch and
// KernelSurfacePatch are built in the same pool. An element of controlPoints is 32 bytes, four
// doubles: the weighted x, y, z and the weight.
MeshWorkspace::MeshWorkspace()
    : nodes(sizeof(PatchTreeNode), 2048), sideLinks(sizeof(SideLink), 8192),
      regions(sizeof(PatchRegion), 2048), regionLoops(sizeof(RegionLoop), 2048),
      trimSpans(sizeof(TrimSpan), 2048), trimPoints(sizeof(TrimPoint), 4096),
      patches(kPatchElementSize, 2048), controlPoints(32, 8192), floodItems(3 * sizeof(void*), 8192) {}

// Runs between two attempts on a face and at the end of a tessellator. Pointers to patches,
// regions or trim points must not be used after it; the staging arrays are not among these pools
// and keep the finished mesh.
void MeshWorkspace::KeepFirstBlocks() {
    for (BlockPool* p : {&nodes, &sideLinks, &regions, &regionLoops, &trimSpans, &trimPoints, &patches,
                         &controlPoints, &floodItems})
        p->KeepFirstBlock();
}

MeshWorkspace* GetMeshWorkspace() {
    return g_workspaceSlot.Get();
}

MeshWorkspace* PeekMeshWorkspace() {
    return g_workspaceSlot.Peek();
}

bool IsFaceReversedInBrep(const IwFace* face) {
    if (!face)
        return false;
    // The first face use that borders a finite region decides: found at index 0 the face is not
    // reversed, at index 1 it is. A sheet with only the infinite region on its sides, or a face
    // without uses, counts as not reversed.
    for (int k = 0; k < 2; ++k) {
        const IwFaceuse* use = face->GetFaceuse(k);
        const IwShell* shell = use ? use->GetShell() : nullptr;
        const IwRegion* region = shell ? shell->GetRegion() : nullptr;
        if (region && !region->IsInfiniteRegion())
            return k == 1;
    }
    return false;
}

// Takes the global mesh settings as they are now, with both angles floored at 1 degree; later
// changes to them do not reach this object, apart from the test on g_normalAngle in
// TessellateSurface.
FaceTessellator::FaceTessellator(EdgeSamplingMap* map) : m_map(map), m_ws(GetMeshWorkspace()) {
    SetAngles(std::max(g_curveAngle, 1.0), std::max(g_normalAngle, 1.0));
    m_detailedInflections = g_detailedInflections;
    m_tolerance = GetGeometryTolerance();
}

FaceTessellator::~FaceTessellator() {
    m_ws->KeepFirstBlocks();
}

void FaceTessellator::SetAngles(double curveAngleDegrees, double normalAngleDegrees) {
    m_normalAngle = normalAngleDegrees * kDegreesToRadians;
    m_normalCos = std::cos(m_normalAngle);
    // The square keeps the cosine's sign, so that squared lengths and dot products can be compared
    // with it without roots. At 20 degrees the cosine is about 0.940 and this value about 0.883;
    // beyond 90 degrees it turns negative instead of looking like a small angle.
    m_normalCos2 = m_normalCos * std::fabs(m_normalCos);
    m_curveAngle = curveAngleDegrees * kDegreesToRadians;
    m_curveCos = std::cos(m_curveAngle);
}

// Needs u0 < u1 and v0 < v1, which TessellateSurface checks first, as both scales divide by the
// width. NormalizeToPatchSpace, CollectSideSamples and the knots in CreateBezierPatches rely on
// these values, so it runs before them.
void FaceTessellator::SetDomain(double u0, double u1, double v0, double v1) {
    m_u0 = u0, m_u1 = u1, m_v0 = v0, m_v1 = v1;
    m_uOffset = -u0, m_uScale = 1 / (u1 - u0);
    m_vOffset = -v0, m_vScale = 1 / (v1 - v0);
}

// The domain's ends map to exactly 0 and 1, where the scaled value could miss them by a rounding;
// later code compares with == to see that a point lies on a side. On a domain from 2 to 6, 3
// becomes (3 - 2) * 0.25 = 0.25. Values outside are pulled onto the border, so a caller that must
// notice them has to test beforehand.
void FaceTessellator::NormalizeToPatchSpace(double u, double v, double& nu, double& nv) const {
    nu = u == m_u0 ? 0 : u == m_u1 ? 1 : std::clamp((u + m_uOffset) * m_uScale, 0.0, 1.0);
    nv = v == m_v0 ? 0 : v == m_v1 ? 1 : std::clamp((v + m_vOffset) * m_vScale, 0.0, 1.0);
}

// The way back from the unit square. 1 returns the stored upper end itself, as the sum could
// differ from it in the last digit.
void FaceTessellator::PatchSpaceToSurface(double nu, double nv, double& u, double& v) const {
    u = nu == 1 ? m_u1 : m_u0 + nu * (m_u1 - m_u0);
    v = nv == 1 ? m_v1 : m_v0 + nv * (m_v1 - m_v0);
}

size_t FaceTessellator::GetPatchCount() const {
    size_t n = 0;
    m_ws->patches.ForEach([&](void*) { ++n; });
    return n;
}

void FaceTessellator::ProcessFace(IwFace* face) {
    m_tightExtent = false;
    ProcessFaceOnce(face);
    // Only a trim found outside the domain is worth a second run, since the tight extent changes
    // nothing but the domain. A face that failed for another reason goes back to MeshFace at once.
    if (m_failed && m_trimsLeftDomain) {
        // The loops' boxes cut off part of a trim (an arc's bulge): again within the trim curves' own boxes.
        m_ws->KeepFirstBlocks();
        m_tightExtent = true;
        ProcessFaceOnce(face);
    }
}

void FaceTessellator::ProcessFaceOnce(IwFace* face) {
    // Failure is assumed from the start and withdrawn only on the last line of RunStages, so each
    // early return on the way there counts as a failure without saying so.
    m_failed = true;
    m_trimsLeftDomain = false;
    IwSurface* surface = face ? face->GetSurface() : nullptr;
    if (!surface) {
        VYN_LOG("face mesh: the face has no surface");
        return;
    }
    IwExtent2d natural = surface->GetNaturalUVDomain();
    double u0, u1, v0, v1;
    ComputeTrimmedUVExtent(face, u0, u1, v0, v1, m_tightExtent);
    // Written as negated comparisons so that a NaN extent, for which u0 < u1 is false, is turned
    // away as well.
    if (!(u0 < u1) || !(v0 < v1) || !std::isfinite(u0) || !std::isfinite(v1)) {
        VYN_LOG("face mesh: the trim loops enclose no area; the face gets no mesh");
        return;
    }
    // When the trims fill the whole natural domain, the face's surface is used as it is and the
    // copy is saved. The comparison is exact; with the slightest difference the copy gets the
    // trimmed domain.
    if (natural.GetUInterval().GetMin() == u0 && natural.GetUInterval().GetMax() == u1 &&
        natural.GetVInterval().GetMin() == v0 && natural.GetVInterval().GetMax() == v1) {
        TessellateSurface(face, surface);
        return;
    }
    IwSurface* copy = nullptr;
    if (surface->Copy(GetNLibContext(), copy) != IW_SUCCESS || !copy) {
        VYN_LOG("face mesh: the face's surface cannot be copied; the face gets no mesh");
        return;
    }
    // The copy has to live until TessellateSurface returns, because the patches may evaluate it
    // through m_kernelSurface up to the last stage. The face's own surface is left with its domain
    // unchanged.
    std::unique_ptr<IwSurface> owned(copy);
    IwExtent2d extent(u0, v0, u1, v1);
    if (copy->SetNaturalUVDomain(extent) != IW_SUCCESS) {
        // The trims lie within the surface all the same: the whole surface is meshed.
        TessellateSurface(face, surface);
        return;
    }
    TessellateSurface(face, copy);
}

void FaceTessellator::TessellateSurface(IwFace* face, IwSurface* surface) {
    IwExtent2d d = surface->GetNaturalUVDomain();
    double u0 = d.GetUInterval().GetMin(), u1 = d.GetUInterval().GetMax();
    double v0 = d.GetVInterval().GetMin(), v1 = d.GetVInterval().GetMax();
    if (!(u0 < u1) || !(v0 < v1)) {
        VYN_LOG("face mesh: the surface has an empty domain; the face gets no mesh");
        return;
    }
    SetDomain(u0, u1, v0, v1);
    const IwBSplineSurface* nets = nullptr;
    // Holds the B-spline form made here until RunStages is done. Patches of merged spans keep a
    // pointer to nets, and without a kernel surface that is this object.
    std::unique_ptr<IwBSplineSurface> owned;
    m_kernelSurface = nullptr;
    if (surface->IsKindOf(IW_BSPLINE_SURFACE)) {
        nets = static_cast<const IwBSplineSurface*>(surface);
    } else {
        owned.reset(surface->CreateNurbsForm(GetNLibContext()));
        if (!owned || owned->IsEmpty()) {
            VYN_LOG("face mesh: the face's surface has no B-spline form; the face gets no mesh");
            return;
        }
        IwExtent2d nd = owned->GetNaturalUVDomain();
        // The domains may differ by a billionth of the width at each end. A form over another
        // domain cannot share parameters with the trims, and then its nets only steer the
        // refinement while points come from the surface.
        double tu = 1e-9 * (u1 - u0), tv = 1e-9 * (v1 - v0);
        bool sameDomain = std::fabs(nd.GetUInterval().GetMin() - u0) <= tu &&
                          std::fabs(nd.GetUInterval().GetMax() - u1) <= tu &&
                          std::fabs(nd.GetVInterval().GetMin() - v0) <= tv &&
                          std::fabs(nd.GetVInterval().GetMax() - v1) <= tv;
        nets = owned.get();
        // Where the B-spline form keeps the surface's parametrisation (a plane, an extrusion) its patches
        // serve as they are; otherwise (circles, spheres, a form over another domain) points and normals come
        // from the surface itself.
        if (!sameDomain ||
            (!surface->IsKindOf(IW_PLANE) && !SameParametrisation(surface, owned.get(), u0, u1, v0, v1)))
            m_kernelSurface = surface;
    }
    // A net this dense would give very many patches at fine angles, so both angles are raised to
    // 20 degrees and the inflection detail is switched off. 60 by 50 control points are 3000 and
    // qualify, 50 by 50 are just 2500 and do not. Edges in the map keep the samples made at the
    // map's own angle.
    if (nets->GetNumberControlPoints(IW_SP_U) * nets->GetNumberControlPoints(IW_SP_V) > 2500) {
        m_detailedInflections = false;
        if (g_normalAngle < 20)
            SetAngles(20, 20);
    }
    // The order is fixed: the side samples need the domain set above, CreateBezierPatches reads
    // them when it places group sides, and RunStages needs the tree built from those patches.
    CollectSideSamples(face);
    CreateBezierPatches(nets, true);
    RunStages(face);
}

// Gathers the u positions of edge samples on trims that run along v = 0 or v = 1 of the unit
// square. Both sides go into one sorted list, for MoveGroupSidesToSamples to place column sides
// on. Without a map or a face the list stays empty and the sides stay at their knots.
void FaceTessellator::CollectSideSamples(IwFace* face) {
    m_sideSamples.clear();
    if (!face || !m_map)
        return;
    IwTArray<IwLoopuse*> loopuses;
    face->GetUpwardLoopuses(loopuses);
    for (size_t l = 0; l < loopuses.GetSize(); ++l) {
        if (!loopuses[l])
            continue;
        IwTArray<IwEdgeuse*> uses;
        loopuses[l]->GetEdgeuses(uses);
        for (size_t k = 0; k < uses.GetSize(); ++k) {
            const IwEdgeuse* use = uses[k];
            const IwEdge* edge = use ? use->GetEdge() : nullptr;
            const IwCurve* trim = use ? use->GetUVTrimCurve() : nullptr;
            // An edge with fewer than three samples has nothing between its ends, and the ends are
            // corners of the trim already, so it has no position to offer.
            const EdgeSamplingRecord* r = edge ? m_map->Find(edge) : nullptr;
            if (!trim || !r || !r->sampled || r->samples.parameters.size() < 3)
                continue;
            // Only a trim with its edge's parametrisation: its points at the samples' parameters are theirs.
            const IwExtent1d ti = trim->GetNaturalInterval();
            if (ti.GetMin() != edge->GetInterval().GetMin() || ti.GetMax() != edge->GetInterval().GetMax())
                continue;
            auto normalised = [&](double t, double& nu, double& nv) {
                IwPoint3d uv;
                if (trim->EvaluatePoint(t, uv) != IW_SUCCESS)
                    return false;
                NormalizeToPatchSpace(uv.x, uv.y, nu, nv);
                return true;
            };
            // Along the bottom or the top side: the ends and the middle there.
            double nu, v0, v1, vm;
            if (!normalised(ti.GetMin(), nu, v0) || !normalised(ti.GetMax(), nu, v1) ||
                !normalised(0.5 * (ti.GetMin() + ti.GetMax()), nu, vm))
                continue;
            // Both ends and the middle must lie on the side. The middle rules out a trim that
            // starts and ends at v = 0 but bulges into the face between.
            auto atSide = [](double a, double b) { return std::fabs(a - b) <= 1e-12; };
            if (!((atSide(v0, 0) && atSide(v1, 0) && atSide(vm, 0)) ||
                  (atSide(v0, 1) && atSide(v1, 1) && atSide(vm, 1))))
                continue;
            const std::vector<double>& ts = r->samples.parameters;
            // The first and last samples are skipped, being the edge's vertices.
            for (size_t q = 1; q + 1 < ts.size(); ++q) {
                double nv;
                if (normalised(ts[q], nu, nv))
                    m_sideSamples.push_back(nu);
            }
        }
    }
    // Sorted for the binary search in MoveGroupSidesToSamples.
    std::sort(m_sideSamples.begin(), m_sideSamples.end());
}

// Shifts the inner column sides in us to the nearest edge sample; the first and last entries stay,
// so the grid still covers 0 to 1. The knots in the workspace are not changed, as EvaluateOnSpans
// finds its span by them.
void FaceTessellator::MoveGroupSidesToSamples(const std::vector<uint32_t>& columnStarts,
                                              std::vector<double>& us) const {
    if (m_sideSamples.empty())
        return;
    const std::vector<double>& knots = m_ws->us;
    for (size_t g = 1; g + 1 < columnStarts.size(); ++g) {
        // Both columns beside the side are groups of spans, whose patches the surface evaluates anywhere.
        uint32_t k = columnStarts[g];
        // A column of one span owns a Bezier net that is valid between its own knots only, so its
        // sides must not move. With starts 0, 3, 4, 7 neither inner side qualifies, because the
        // middle column holds one span; with 0, 3, 7 the side at 3 does.
        if (k - columnStarts[g - 1] < 2 || columnStarts[g + 1] - k < 2)
            continue;
        // Within half of either group, past the side moved before it; the refinement's corner test still
        // holds each group to the angle.
        double lo = std::max(0.5 * (knots[columnStarts[g - 1]] + knots[k]), us[g - 1]);
        // Knots 0, 0.4 and 1 around a side at 0.4 allow it to move between 0.2 and 0.7. The limits
        // keep the sides in ascending order and no column of zero width can arise.
        double hi = 0.5 * (knots[k] + knots[columnStarts[g + 1]]);
        const double margin = 1e-9;
        auto it = std::lower_bound(m_sideSamples.begin(), m_sideSamples.end(), knots[k]);
        double best = knots[k], distance = 1e300;
        // Looks at the first sample not below the knot and the one before it, the only two that
        // can be nearest. At the start of the list both candidates are the same one, and the end
        // iterator is skipped; if neither lies within the limits the side stays at its knot.
        for (auto c : {it, it == m_sideSamples.begin() ? it : it - 1}) {
            if (c == m_sideSamples.end() || *c <= lo + margin || *c >= hi - margin)
                continue;
            if (std::fabs(*c - knots[k]) < distance)
                best = *c, distance = std::fabs(*c - knots[k]);
        }
        us[g] = best;
    }
}

// Evaluates the original Bezier spans directly instead of asking the kernel. False means that the
// caller has to use the surface: the knots do not match the unit square, a span has too many
// points, or the normal is unclear. In that last case the point has been written already.
bool FaceTessellator::EvaluateOnSpans(double nu, double nv, Point3& point, Point3* normal) const {
    if (!m_spansEvaluate)
        return false;
    const std::vector<double>& us = m_ws->us;
    const std::vector<double>& vs = m_ws->vs;
    // The span that holds the parameter, the upper one at a knot (the last at the end).
    auto span = [](const std::vector<double>& knots, double t) {
        // The last knot would give an index past the last span, hence the limit of size - 2. With
        // knots 0, 0.25, 1 the value 0.25 finds span 1, and 1 also finds span 1.
        size_t k = size_t(std::upper_bound(knots.begin(), knots.end(), t) - knots.begin());
        return std::min(k == 0 ? 0 : k - 1, knots.size() - 2);
    };
    const size_t i = span(us, nu), j = span(vs, nv);
    const double s = (nu - us[i]) / (us[i + 1] - us[i]), t = (nv - vs[j]) / (vs[j + 1] - vs[j]);
    // Spans are stored row by row, u running fastest; CreateBezierPatches checks that the count is
    // columns times rows before it permits this path.
    const BezierPatch& b = m_ws->bezierPatches[j * (us.size() - 1) + i];
    // Spans of high degree are left to the surface.
    double scratch[64 * 4];
    // The stack buffer holds 64 control points of four doubles. A net of 8 by 8 just fits, one of
    // 9 by 8 with 72 points is left to the surface.
    if (size_t(b.nu) * b.nv > 64)
        return false;
    Point3 du, dv;
    b.EvaluateWithChords(scratch, s, t, point, normal ? &du : nullptr, normal ? &dv : nullptr);
    if (!normal)
        return true;
    // Where the chords give no clear normal (a collapsed side), the surface decides.
    const Point3 n = CrossProduct(du, dv);
    const double l2 = VectorLengthSquared(n);
    // The squared length of the cross product is the product of the squared lengths times the
    // squared sine, so this asks for a sine above 1e-10 whatever the size of the chords. The
    // negated form also sends NaN to the surface.
    if (!(l2 > 1e-20 * VectorLengthSquared(du) * VectorLengthSquared(dv)) || !(l2 > 0))
        return false;
    *normal = n * (1 / std::sqrt(l2));
    return true;
}

// The same for surface parameters. The range is tested first, because NormalizeToPatchSpace would
// move an outside parameter onto the border and a wrong point would come back as a success.
bool FaceTessellator::EvaluateSurfaceOnSpans(double u, double v, Point3& point) const {
    if (!m_spansEvaluate || !(u >= m_u0 && u <= m_u1 && v >= m_v0 && v <= m_v1))
        return false;
    double nu, nv;
    NormalizeToPatchSpace(u, v, nu, nv);
    return EvaluateOnSpans(nu, nv, point, nullptr);
}

// Cuts the B-spline surface into Bezier spans, merges flat ones, makes one patch for each cell
// that remains and joins them in a tree. On failure m_root stays null, which RunStages reports.
// The spans stay in the workspace beside the patches, for EvaluateOnSpans.
void FaceTessellator::CreateBezierPatches(const IwBSplineSurface* nets, bool mergeFlatSpans) {
    MeshWorkspace& ws = *m_ws;
    m_root = nullptr;
    m_spansEvaluate = false;
    m_plans.clear();
    ws.bezierPatches.clear();
    ws.us.clear();
    ws.vs.clear();
    ConvertSurfaceToBezierPatches(nets, ws.bezierPatches, &ws.us, &ws.vs);
    if (ws.us.size() < 2 || ws.vs.size() < 2)
        return;
    // The diagonal of the control hull, which holds the surface.
    IwExtent3d hull;
    for (const BezierPatch& b : ws.bezierPatches)
        for (uint32_t k = 0; k < b.nu * b.nv; ++k) {
            const double* q = b.points + 4 * size_t(k);
            // Control points are stored multiplied by their weight, hence the division. A point
            // without positive weight has no place in space and is left out of the box.
            if (q[3] > 0)
                hull.Union(IwPoint3d(q[0] / q[3], q[1] / q[3], q[2] / q[3]));
        }
    // InsertTrimLoops scales its sampling tolerance by this on faces smaller than one unit.
    m_surfaceDiagonal = hull.IsInitialized() ? hull.GetMax().DistanceBetween(hull.GetMin()) : 0;
    // The knots in the unit square; a B-spline form over another domain than the surface's (its patches then
    // only guide the refinement of kernel patches) is laid over the square as a whole.
    double ku0 = ws.us.front(), ku1 = ws.us.back(), kv0 = ws.vs.front(), kv1 = ws.vs.back();
    // Knots of the surface itself go through the same offset and scale as the trims. On a domain
    // from 0 to 8 the knots 0, 2, 8 become 0, 0.25, 1.
    bool own = !m_kernelSurface;
    for (double& k : ws.us)
        k = own ? (k + m_uOffset) * m_uScale : (k - ku0) / (ku1 - ku0);
    for (double& k : ws.vs)
        k = own ? (k + m_vOffset) * m_vScale : (k - kv0) / (kv1 - kv0);
    auto atEnds = [](const std::vector<double>& k) {
        return std::fabs(k.front()) <= 1e-9 && std::fabs(k.back() - 1) <= 1e-9;
    };
    uint32_t columns = uint32_t(ws.us.size() - 1), rows = uint32_t(ws.vs.size() - 1);
    // Has to be decided before the next lines force the ends to 0 and 1. If the knots did not
    // really end there, EvaluateOnSpans would take parameters for the wrong place within a span
    // and return shifted points.
    m_spansEvaluate =
        own && atEnds(ws.us) && atEnds(ws.vs) && ws.bezierPatches.size() == size_t(columns) * rows;
    ws.us.front() = 0, ws.us.back() = 1;
    ws.vs.front() = 0, ws.vs.back() = 1;
    ws.newPatches.clear();
    // Index of the first span of each group, closed by the total count: starts 0, 3, 4 mean one
    // group of spans 0 to 2 and one of span 3. Group k always runs from entry k up to, not
    // including, entry k + 1.
    std::vector<uint32_t> columnStarts, rowStarts;
    if (mergeFlatSpans && ws.bezierPatches.size() == size_t(columns) * rows) {
        GroupFlatSpans(columns, rows, columnStarts, rowStarts);
    } else {
        for (uint32_t i = 0; i <= columns; ++i)
            columnStarts.push_back(i);
        for (uint32_t j = 0; j <= rows; ++j)
            rowStarts.push_back(j);
    }
    const IwSurface* merged = m_kernelSurface ? m_kernelSurface : nets;
    std::vector<BezierSurfacePatch*> groups;
    for (size_t gj = 0; gj + 1 < rowStarts.size(); ++gj)
        for (size_t gi = 0; gi + 1 < columnStarts.size(); ++gi) {
            uint32_t i0 = columnStarts[gi], i1 = columnStarts[gi + 1] - 1;
            uint32_t j0 = rowStarts[gj], j1 = rowStarts[gj + 1] - 1;
            const BezierPatch& b = ws.bezierPatches[size_t(j0) * columns + i0];
            bool single = i0 == i1 && j0 == j1;
            BezierSurfacePatch* p;
            if (m_kernelSurface || !single) {
                auto* k = new (ws.patches.Allocate()) KernelSurfacePatch();
                k->tessellator = this;
                k->surface = merged;
                p = k;
            } else {
                p = new (ws.patches.Allocate()) BezierSurfacePatch();
            }
            p->pool = &ws.patches;
            // The tree links entries, not patches; this pointer is how a leaf entry leads back to
            // its patch.
            p->entry.patch = p;
            if (single) {
                size_t count = size_t(b.nu) * b.nv;
                // The patch gets its own copy of the net. What refinement does to it leaves the
                // spans in bezierPatches intact, which EvaluateOnSpans goes on reading.
                p->net.points = static_cast<double*>(ws.controlPoints.Allocate(uint32_t(count)));
                p->net.nu = b.nu, p->net.nv = b.nv;
                std::memcpy(p->net.points, b.points, sizeof(double) * 4 * count);
                // A zero normal marks a corner whose net gives none, such as a collapsed side.
                // RefineLeafPatch leaves a patch with such a corner unrefined.
                if (!CornerNormalFromNet(p->net, 0, p->normal0))
                    p->normal0 = {0, 0, 0};
                if (!CornerNormalFromNet(p->net, 3, p->normal3))
                    p->normal3 = {0, 0, 0};
            } else {
                // A bilinear net through the group's corners: the group is flat, the net only keeps the
                // refinement from splitting it.
                const BezierPatch& e = ws.bezierPatches[size_t(j1) * columns + i1];
                // The spans at the group's four corners, in corner order: low u and v, high u,
                // high v, both high. The loop then takes from each span the control point at that
                // same corner, so span 2 gives its first column and last row.
                const BezierPatch* corners[4] = {&b, &ws.bezierPatches[size_t(j0) * columns + i1],
                                                 &ws.bezierPatches[size_t(j1) * columns + i0], &e};
                p->net.points = static_cast<double*>(ws.controlPoints.Allocate(4));
                p->net.nu = 2, p->net.nv = 2;
                for (int c = 0; c < 4; ++c) {
                    PatchNet n{corners[c]->points, corners[c]->nu, corners[c]->nv};
                    Point3 q = NetPoint(n, (c & 1) ? n.nu - 1 : 0, (c & 2) ? n.nv - 1 : 0);
                    double* d = p->net.points + 4 * c;
                    d[0] = q.x, d[1] = q.y, d[2] = q.z, d[3] = 1;
                }
                PatchNet first{b.points, b.nu, b.nv}, last{e.points, e.nu, e.nv};
                if (!CornerNormalFromNet(first, 0, p->normal0))
                    p->normal0 = {0, 0, 0};
                if (!CornerNormalFromNet(last, 3, p->normal3))
                    p->normal3 = {0, 0, 0};
                groups.push_back(p);
            }
            ws.newPatches.push_back(p);
        }
    std::vector<double> us, vs;
    for (uint32_t i : columnStarts)
        us.push_back(ws.us[i]);
    for (uint32_t j : rowStarts)
        vs.push_back(ws.vs[j]);
    // Group sides moved onto the samples of trims along the bottom or top side meet those trims at a sample,
    // not between two.
    if (!m_kernelSurface && columnStarts.size() > 2)
        MoveGroupSidesToSamples(columnStarts, us);
    // From here on the patches have their rectangles in the unit square and their neighbours. us
    // and vs may differ from the knots where MoveGroupSidesToSamples moved a side.
    if (!BuildPatchGrid(*this, uint32_t(us.size()), uint32_t(vs.size()), us.data(), vs.data(),
                        ws.newPatches)) {
        m_root = nullptr;
        return;
    }
    // The bilinear nets of groups through their corners on the surface.
    for (BezierSurfacePatch* b : groups) {
        // A moved side no longer runs through the span corners first written into the net, so the
        // corners are evaluated again. This must follow BuildPatchGrid, since 0 and 1 here are
        // fractions of the patch's final rectangle. A corner that cannot be evaluated keeps its
        // control point.
        for (int c = 0; c < 4; ++c) {
            Point3 q;
            if (!b->EvaluatePoint((c & 1) ? 1 : 0, (c & 2) ? 1 : 0, q))
                continue;
            double* d = b->net.points + 4 * c;
            d[0] = q.x, d[1] = q.y, d[2] = q.z, d[3] = 1;
        }
    }
}

namespace {

// Every corner normal of the net within the angle of the reference normal, and every leg of its rows and
// columns within the angle of the reference legs along u and v.
bool NetWithinAngle(const BezierPatch& b, const Point3& normal, const Point3& uLeg, const Point3& vLeg,
                    double c, double c2) {
    // The angle tests run on the control net, not on surface points, and compare with one fixed
    // reference instead of the previous span. Small turns from span to span therefore cannot add
    // up to a large one within a group.
    PatchNet net{b.points, b.nu, b.nv};
    for (int corner = 0; corner < 4; ++corner) {
        Point3 n;
        if (!CornerNormalFromNet(net, corner, n) || IsZeroVector(n) || n.Dot(normal) <= c)
            return false;
    }
    // The legs are not unit vectors, so the squared dot product is compared with the squared
    // lengths times the squared cosine, and d > 0 rules out opposite directions. A leg shorter
    // than 1e-9 has no usable direction and passes. For leg (2, 0, 0) and reference (3, 1, 0) at
    // 20 degrees: 4 * 10 * 0.883 = 35.3 <= 36, so it fits.
    auto within = [&](const Point3& leg, const Point3& reference) {
        double a = VectorLengthSquared(leg), r = VectorLengthSquared(reference);
        if (a < 1e-18)
            return true;
        double d = leg.Dot(reference);
        return d > 0 && a * r * c2 <= d * d;
    };
    for (uint32_t j = 0; j < b.nv; ++j)
        for (uint32_t i = 0; i + 1 < b.nu; ++i)
            if (!within(NetPoint(net, i + 1, j) - NetPoint(net, i, j), uLeg))
                return false;
    for (uint32_t i = 0; i < b.nu; ++i)
        for (uint32_t j = 0; j + 1 < b.nv; ++j)
            if (!within(NetPoint(net, i, j + 1) - NetPoint(net, i, j), vLeg))
                return false;
    return true;
}

} // namespace

// Finds which columns and rows of spans can be merged into larger flat cells. Groups run across
// the whole grid, so one curved span keeps its entire column from joining, and its row likewise.
// The results start with 0 and end with the count of columns or rows.
void FaceTessellator::GroupFlatSpans(uint32_t columns, uint32_t rows, std::vector<uint32_t>& columnStarts,
                                     std::vector<uint32_t>& rowStarts) const {
    const std::vector<BezierPatch>& patches = m_ws->bezierPatches;
    double c = m_normalCos, c2 = m_normalCos2;
    auto at = [&](uint32_t i, uint32_t j) -> const BezierPatch& { return patches[size_t(j) * columns + i]; };
    // The reference of a group: the normal and the first legs at corner 0 of its first patch.
    struct Reference {
        bool valid;
        Point3 normal, uLeg, vLeg;
    };
    // A span with fewer than two points in a direction, without a corner normal or with a first
    // leg of almost no length gives an invalid reference. Nothing fits an invalid one, so spans at
    // a pole stay on their own.
    auto reference = [&](const BezierPatch& b) {
        PatchNet net{b.points, b.nu, b.nv};
        Reference r{false, {}, {}, {}};
        if (b.nu < 2 || b.nv < 2 || !CornerNormalFromNet(net, 0, r.normal) || IsZeroVector(r.normal))
            return r;
        r.uLeg = NetPoint(net, 1, 0) - NetPoint(net, 0, 0);
        r.vLeg = NetPoint(net, 0, 1) - NetPoint(net, 0, 0);
        r.valid = VectorLengthSquared(r.uLeg) >= 1e-18 && VectorLengthSquared(r.vLeg) >= 1e-18;
        return r;
    };
    auto fits = [&](const Reference& r, const BezierPatch& b) {
        return r.valid && NetWithinAngle(b, r.normal, r.uLeg, r.vLeg, c, c2);
    };
    // Columns first: a column joins the group when it fits in every row.
    std::vector<Reference> refs(rows);
    columnStarts.assign(1, 0);
    rowStarts.assign(1, 0);
    if (columns == 1 && rows == 1) {
        columnStarts.push_back(1);
        rowStarts.push_back(1);
        return;
    }
    for (uint32_t j = 0; j < rows; ++j)
        refs[j] = reference(at(0, j));
    // A span can be too curved to fit even its own corner. Its group is then closed from the
    // start, and the next column opens a new one rather than being measured against it.
    bool open = columns > 1; // the group's first column fits its own references
    for (uint32_t j = 0; j < rows && open; ++j)
        open = fits(refs[j], at(0, j));
    for (uint32_t i = 1; i < columns; ++i) {
        bool join = open;
        for (uint32_t j = 0; j < rows && join; ++j)
            join = fits(refs[j], at(i, j));
        if (join)
            continue;
        // Column i did not fit, so it opens a group and brings new references for each row. Of
        // five columns, three flat, one curved and one flat, the starts become 0, 3, 4 and finally
        // 5: the fourth column is closed at once, so the fifth cannot join it.
        columnStarts.push_back(i);
        for (uint32_t j = 0; j < rows; ++j)
            refs[j] = reference(at(i, j));
        open = true;
        for (uint32_t j = 0; j < rows && open; ++j)
            open = fits(refs[j], at(i, j));
    }
    columnStarts.push_back(columns);
    // Then rows: a row joins when each of its column groups fits the group's reference.
    size_t groups = columnStarts.size() - 1;
    std::vector<Reference> cellRefs(groups);
    if (rows == 1) {
        rowStarts.push_back(1);
        return;
    }
    // Row j is tested against one reference for each column group, taken at the group's first
    // column in its first row. Checking each span of the row keeps a whole merged cell, not just
    // its first column, within the angle.
    auto rowFits = [&](uint32_t j) {
        for (size_t g = 0; g < groups; ++g)
            for (uint32_t i = columnStarts[g]; i < columnStarts[g + 1]; ++i)
                if (!fits(cellRefs[g], at(i, j)))
                    return false;
        return true;
    };
    auto startRow = [&](uint32_t j) {
        for (size_t g = 0; g < groups; ++g)
            cellRefs[g] = reference(at(columnStarts[g], j));
        return rowFits(j);
    };
    // startRow also tests the row against its own references, just as for the columns: a row with
    // a span too curved for itself forms a group alone.
    open = startRow(0);
    for (uint32_t j = 1; j < rows; ++j) {
        if (open && rowFits(j))
            continue;
        rowStarts.push_back(j);
        open = startRow(j);
    }
    rowStarts.push_back(rows);
}

// Refines the leaves below a node, lower child before upper. Only the lower child is a recursive
// call; the upper one continues the loop, so a long chain of upper children does not deepen the
// stack.
void FaceTessellator::RefineSubtree(PatchTreeNode* node) {
    while (node) {
        TreeEntry* lower = node->lower;
        // The inner flag tells whether an entry belongs to a node or to a leaf; the cast is valid
        // only when it is set.
        if (lower->inner)
            RefineSubtree(reinterpret_cast<PatchTreeNode*>(lower));
        else
            RefineLeafPatch(lower->patch);
        TreeEntry* upper = node->upper;
        if (upper->inner) {
            node = reinterpret_cast<PatchTreeNode*>(upper);
        } else {
            RefineLeafPatch(upper->patch);
            node = nullptr;
        }
    }
}

// Without both stored corner normals the angle test has nothing to measure, so the patch stays as
// it is. The depth is counted for each leaf of the starting grid anew.
void FaceTessellator::RefineLeafPatch(SurfacePatch* patch) {
    auto* b = static_cast<BezierSurfacePatch*>(patch);
    if (IsZeroVector(b->normal0) || IsZeroVector(b->normal3))
        return;
    m_depth = 0;
    RefineBezierPatch(*this, b);
}

// Evaluates the face's patches where the trim curve has the edge's parameters and fills the record
// that ProjectSampleToTrimCurve works on. The record keeps pointers to points, parameters and the
// tessellator, so these must outlive it, and a second call with the same points vector replaces
// what an earlier record refers to.
bool SampleEdgeOnFace(std::vector<Point3>& points, FaceTessellator& tessellator, const IwEdgeuse* use,
                      bool reversed, const std::vector<double>& parameters, EdgeUseSamples& record) {
    const IwEdge* edge = use ? use->GetEdge() : nullptr;
    const IwCurve* trim = use ? use->GetUVTrimCurve() : nullptr;
    if (!edge || !edge->GetCurve() || !trim)
        return false;
    const IwFace* face = use->GetFace();
    points.clear();
    points.reserve(parameters.size());
    SurfacePatch* patch = nullptr;
    for (double t : parameters) {
        IwPoint3d uv;
        trim->EvaluatePoint(t, uv);
        double nu, nv;
        tessellator.NormalizeToPatchSpace(uv.x, uv.y, nu, nv);
        nu = std::clamp(nu, 0.0, 1.0), nv = std::clamp(nv, 0.0, 1.0);
        // Neighbouring samples mostly fall into the same patch, so the tree is searched only when
        // the last patch does not hold the new point.
        if (!patch || !ContainsPoint(patch->entry, nu, nv, 0))
            patch = FindLeafPatchFromRoot(tessellator.Root(), nu, nv);
        Point3 p;
        if (patch) {
            const TreeEntry& r = patch->entry;
            // The position within the patch's rectangle, from 0 to 1: for a patch from 0.25 to
            // 0.75, the value 0.5 gives 0.5 and 0.375 gives 0.25. A rectangle without width gives
            // 0 instead of a division by zero.
            double fu = r.umax > r.umin ? std::clamp((nu - r.umin) / (r.umax - r.umin), 0.0, 1.0) : 0;
            double fv = r.vmax > r.vmin ? std::clamp((nv - r.vmin) / (r.vmax - r.vmin), 0.0, 1.0) : 0;
            patch->EvaluatePoint(fu, fv, p);
        }
        points.push_back(p);
    }
    record = EdgeUseSamples();
    record.use = use;
    record.surface = face ? face->GetSurface() : nullptr;
    record.tessellator = &tessellator;
    record.points = &points;
    record.parameters = &parameters;
    // The search accepts at least 0.01 units, also for edges with a finer tolerance; an edge with
    // 0.001 is searched with 0.01, squared 0.0001.
    const double tolerance = std::max(edge->GetTolerance(), 0.01);
    record.toleranceSquared = tolerance * tolerance;
    record.reversed = reversed;
    // The projection starts at the end where the loop enters the edge, which is the last sample
    // for a reversed use.
    record.index = reversed && !parameters.empty() ? parameters.size() - 1 : 0;
    record.parameter = parameters.empty() ? 0 : parameters[record.index];
    return true;
}

// Reads the face's loops into m_loops as points in the unit square, each with the 3D point,
// parameter and index of its edge sample. False stops the face, for an edge that cannot be
// sampled, a UV point that cannot be computed or lies outside, or a loop that stays open. Needs
// the refined tree, as samples are projected with the help of its patches.
bool FaceTessellator::GatherLoops(IwFace* face) {
    m_uses.clear();
    m_loops.clear();
    m_outlines.clear();
    IwTArray<IwLoopuse*> loopuses;
    face->GetUpwardLoopuses(loopuses);
    // The map's own angle is used for edges that it has no samples for, so that they come out like
    // the rest.
    double angle = m_map ? m_map->GetCurveAngle() : std::max(g_curveAngle, 1.0);
    for (size_t l = 0; l < loopuses.GetSize(); ++l) {
        if (!loopuses[l])
            continue;
        IwTArray<IwEdgeuse*> uses;
        loopuses[l]->GetEdgeuses(uses);
        std::vector<LoopSample> loop;
        for (size_t k = 0; k < uses.GetSize(); ++k) {
            IwEdgeuse* use = uses[k];
            IwEdge* edge = use ? use->GetEdge() : nullptr;
            IwCurve* pcurve = use ? use->GetUVTrimCurve() : nullptr;
            if (!edge || !pcurve) {
                VYN_LOG("face mesh: an edge use without edge or UV curve is left out of its loop");
                continue;
            }
            // Allocated one by one, because loop samples and later trim points keep pointers to
            // this data and to its vectors while m_uses grows.
            auto data = std::make_unique<EdgeUseData>();
            data->use = use;
            data->shared = m_map ? m_map->Find(edge) : nullptr;
            if (data->shared && data->shared->sampled) {
                data->parameters = data->shared->samples.parameters;
                data->points = data->shared->samples.points;
            } else {
                EdgeSamples s;
                if (!SampleEdge(edge, angle, s)) {
                    VYN_LOG("face mesh: an edge cannot be sampled; the face gets no mesh");
                    return false;
                }
                data->parameters = std::move(s.parameters);
                data->points = std::move(s.points);
            }
            size_t n = data->parameters.size();
            // -1 stands for a sample that no mesh vertex has been found for yet;
            // PropagateVertexNumber fills the slots in.
            data->vertexNumbers.assign(n, -1);
            bool reversed = use->GetOrientation() == IW_OT_OPPOSITE;
            // Collapsed means that all samples lie within 1e-12 of the first one. An edge with a
            // single sample counts as collapsed too, since the loop finds nothing to object to.
            bool collapsed = true;
            for (size_t q = 1; q < n && collapsed; ++q)
                collapsed = PointDistanceSquared(data->points[q], data->points[0]) <= 1e-24;
            const IwExtent1d trimInterval = pcurve->GetNaturalInterval();
            const double walkStart = reversed ? trimInterval.GetMax() : trimInterval.GetMin();
            const double walkEnd = reversed ? trimInterval.GetMin() : trimInterval.GetMax();
            // One loop point: (u, v) on the trim curve, the edge's sample idx.
            auto add = [&](IwPoint3d uv, size_t idx, bool clamp) {
                if (!std::isfinite(uv.x) || !std::isfinite(uv.y)) {
                    VYN_LOG(
                        "face mesh: the UV curve of an edge use cannot be evaluated; the face gets no mesh");
                    return false;
                }
                LoopSample s;
                // A trim outside the surface's domain does not belong to this parametrisation.
                double ru = (uv.x + m_uOffset) * m_uScale, rv = (uv.y + m_vOffset) * m_vScale;
                // Tested on the raw values, because NormalizeToPatchSpace below would clamp them.
                // A thousandth of the domain is allowed for rounding: 1.0005 is pulled back to 1,
                // while 1.002 sets the flag that makes ProcessFace try the tight extent. Without
                // strict trims each value is just clamped.
                if (m_strictTrims && (ru < -1e-3 || ru > 1 + 1e-3 || rv < -1e-3 || rv > 1 + 1e-3)) {
                    m_trimsLeftDomain = true;
                    if (m_tightExtent)
                        VYN_LOG("face mesh: a trim curve leaves the surface's domain; the face is meshed "
                                "another way");
                    return false;
                }
                NormalizeToPatchSpace(uv.x, uv.y, s.u, s.v);
                if (clamp)
                    s.u = std::clamp(s.u, 0.0, 1.0), s.v = std::clamp(s.v, 0.0, 1.0);
                s.point = data->points[collapsed ? 0 : idx];
                // Parameter and slot follow the edge's own order, whichever way the loop runs
                // through it, so that both faces of an edge number the same sample at the same
                // index.
                s.parameter = data->parameters[idx];
                s.use = data.get();
                s.slot = int32_t(idx);
                loop.push_back(s);
                return true;
            };
            auto trimAt = [&](double t) {
                IwPoint3d uv;
                if (pcurve->EvaluatePoint(t, uv) != IW_SUCCESS)
                    uv.x = uv.y = std::numeric_limits<double>::quiet_NaN();
                return uv;
            };
            if (n >= 2 && !collapsed) {
                // The corners come from the trim's ends; the samples between are placed on the trim curve
                // by their 3D points, whatever parametrisation the trim has.
                if (!add(trimAt(walkStart), reversed ? n - 1 : 0, false))
                    return false;
                EdgeUseSamples record;
                if (!SampleEdgeOnFace(m_ws->edgeUsePoints, *this, use, reversed, data->parameters, record))
                    return false;
                for (size_t q = 1; q + 1 < n; ++q) {
                    // A reversed use goes through the samples backwards. With five samples the
                    // walk starts at 4, takes 3, 2, 1 here and ends at 0.
                    size_t idx = reversed ? n - 1 - q : q;
                    IwPoint3d uv;
                    if (!ProjectSampleToTrimCurve(record, data->points[idx], uv.x, uv.y))
                        uv.x = uv.y = std::numeric_limits<double>::quiet_NaN();
                    if (!add(uv, idx, false))
                        return false;
                }
                if (!add(trimAt(walkEnd), reversed ? 0 : n - 1, false))
                    return false;
            } else if (n >= 1) {
                // A collapsed edge (a pole) is one point of the loop.
                if (!add(trimAt(walkStart), reversed ? n - 1 : 0, true))
                    return false;
            }
            m_uses.push_back(std::move(data));
        }
        if (loop.size() >= 2) {
            // A loop that closes in space only (a band of a periodic surface without its seam edge) bounds
            // nothing in (u, v).
            const LoopSample& a = loop.front();
            const LoopSample& b = loop.back();
            // The first and last samples are the same vertex read from two trim curves, so they
            // may differ by rounding. A gap above 1e-6 of the domain means a loop that goes round
            // a periodic surface, and the even-odd tests would have no closed polygon to work
            // with.
            if (std::fabs(a.u - b.u) > 1e-6 || std::fabs(a.v - b.v) > 1e-6) {
                VYN_LOG("face mesh: a trim loop does not close in (u, v); the face is meshed another way");
                return false;
            }
            m_loops.push_back(std::move(loop));
        }
    }
    if (m_loops.empty()) {
        VYN_LOG("face mesh: no loop of the face could be read; the face gets no mesh");
        return false;
    }
    return true;
}

// Brings outer loops to counter-clockwise and holes to clockwise, so that the face lies to the
// left of each trim; the walk in BuildPatchRegions depends on that. m_outlines gets the same
// points as plain pairs and is kept for the inside test of TriangulateRegion.
void FaceTessellator::OrientLoops() {
    m_outlines.assign(m_loops.size(), {});
    for (size_t i = 0; i < m_loops.size(); ++i)
        for (const LoopSample& s : m_loops[i])
            m_outlines[i].emplace_back(s.u, s.v);
    std::vector<int> depth(m_loops.size(), 0);
    for (size_t i = 0; i < m_loops.size(); ++i) {
        const auto& o = m_outlines[i];
        // Counts for each loop how many others contain the middle of its first edge. The middle is
        // used because a vertex may touch another loop. An odd depth is a hole, an even one an
        // outer loop, such as an island within a hole.
        double mu = 0.5 * (o[0].first + o[1].first), mv = 0.5 * (o[0].second + o[1].second);
        for (size_t j = 0; j < m_loops.size(); ++j)
            if (j != i && InsideLoop(m_outlines[j], mu, mv))
                ++depth[i];
    }
    m_holes.assign(m_loops.size(), 0);
    for (size_t i = 0; i < m_loops.size(); ++i) {
        const auto& o = m_outlines[i];
        // Twice the signed area, positive for counter-clockwise: the unit square from (0, 0) over
        // (1, 0) gives 2.
        double area = 0;
        for (size_t k = 0, n = o.size(); k < n; ++k)
            area += o[k].first * o[(k + 1) % n].second - o[(k + 1) % n].first * o[k].second;
        bool hole = depth[i] % 2 == 1;
        m_holes[i] = hole ? 1 : 0;
        // True for an outer loop that is not counter-clockwise and for a hole that is. Both lists
        // are reversed together; each sample carries its slot with it, so the edge's numbering is
        // not affected.
        if ((area > 0) == hole) {
            std::reverse(m_loops[i].begin(), m_loops[i].end());
            std::reverse(m_outlines[i].begin(), m_outlines[i].end());
        }
    }
}

// Makes the centre of each hole's box a patch corner. A hole around that point is then crossed by
// patch sides, and its trims enter and leave patches instead of lying as a closed loop within one,
// which a walk along the sides would not meet. Needs m_holes from OrientLoops and has to run
// before the trims are inserted.
void FaceTessellator::SplitPatchesAtHoleCentres() {
    for (size_t i = 0; i < m_loops.size(); ++i) {
        if (!m_holes[i])
            continue;
        double u0 = 1.7976931348623157e308, u1 = -u0, v0 = u0, v1 = -u0;
        for (const LoopSample& s : m_loops[i])
            u0 = std::min(u0, s.u), u1 = std::max(u1, s.u), v0 = std::min(v0, s.v), v1 = std::max(v1, s.v);
        double cu = std::clamp(0.5 * (u0 + u1), 0.0, 1.0), cv = std::clamp(0.5 * (v0 + v1), 0.0, 1.0);
        SurfacePatch* patch = FindLeafPatchFromRoot(m_root, cu, cv);
        if (!patch)
            continue;
        const TreeEntry& r = patch->entry;
        // A centre within 1e-10 of the end of a neighbour takes over that exact value, so that the
        // new side meets the existing one instead of leaving a hair-thin patch beside it.
        for (int side : {kSideUMin, kSideUMax})
            for (SideLink* l = patch->SideList(side); l; l = l->next)
                for (double y : {l->neighbour->entry.vmin, l->neighbour->entry.vmax})
                    if (std::fabs(cv - y) <= 1e-10)
                        cv = y;
        for (int side : {kSideVMin, kSideVMax})
            for (SideLink* l = patch->SideList(side); l; l = l->next)
                for (double x : {l->neighbour->entry.umin, l->neighbour->entry.umax})
                    if (std::fabs(cu - x) <= 1e-10)
                        cu = x;
        cu = std::clamp(cu, r.umin, r.umax);
        cv = std::clamp(cv, r.vmin, r.vmax);
        double fu = (cu - r.umin) / (r.umax - r.umin), fv = (cv - r.vmin) / (r.vmax - r.vmin);
        // A centre on a side of the patch leaves that direction without a split, as one part would
        // have no width.
        int uSide = std::fabs(cu - r.umin) <= 1e-10   ? kSideUMin
                    : std::fabs(cu - r.umax) <= 1e-10 ? kSideUMax
                                                      : 0;
        int vSide = std::fabs(cv - r.vmin) <= 1e-10   ? kSideVMin
                    : std::fabs(cv - r.vmax) <= 1e-10 ? kSideVMax
                                                      : 0;
        // Splits the patch beyond the side at the same value, unless it already has a side there.
        // It looks up the neighbours through the side list of the patch, so it is called before
        // the patch itself is split.
        auto splitAcross = [&](int side, int direction, double value) {
            for (SideLink* l = patch->SideList(side); l; l = l->next) {
                const TreeEntry& n = l->neighbour->entry;
                double lo = direction == 1 ? n.vmin : n.umin, hi = direction == 1 ? n.vmax : n.umax;
                if (value > lo + 1e-10 && value < hi - 1e-10) {
                    SplitPatch(*this, l->neighbour, direction, (value - lo) / (hi - lo), value);
                    return;
                }
            }
        };
        // An inner centre makes four patches: first a split in u, then one in v for each half at
        // the same fraction. On a side only the other direction is split, on both sides of the
        // line; at a corner nothing is left to do.
        if (!uSide && !vSide) {
            PatchTreeNode* node = SplitPatch(*this, patch, 0, fu, cu);
            if (node) {
                SplitPatch(*this, node->lower->patch, 1, fv, cv);
                SplitPatch(*this, node->upper->patch, 1, fv, cv);
            }
        } else if (uSide && !vSide) {
            splitAcross(uSide, 1, cv);
            SplitPatch(*this, patch, 1, fv, cv);
        } else if (vSide && !uSide) {
            splitAcross(vSide, 0, cu);
            SplitPatch(*this, patch, 0, fu, cu);
        }
    }
}

// Feeds the loops to a TrimLoopWalker, which places them in the patches. Loops are turned first
// and patches split next, since the walker is told which loops are holes and has to find the final
// patches. If reading fails, m_loops is emptied, which is the sign for RunStages to stop.
void FaceTessellator::InsertTrimLoops(IwFace* face) {
    if (!GatherLoops(face)) {
        m_loops.clear();
        return;
    }
    OrientLoops();
    SplitPatchesAtHoleCentres();
    // The sampling tolerance: a tenth of the B-rep's, scaled down on faces smaller than a unit.
    const IwBrep* brep = face->GetBrep();
    // With a B-rep tolerance of 0.01 this is 0.001; on a surface with a diagonal of 0.5 the next
    // step makes it 0.0005. The walker takes the square.
    double tolerance = 0.1 * (brep ? brep->GetTolerance() : m_tolerance);
    if (m_surfaceDiagonal > 0 && m_surfaceDiagonal < 1)
        tolerance *= m_surfaceDiagonal;
    for (size_t i = 0; i < m_loops.size(); ++i) {
        TrimLoopWalker walker(*this, m_holes[i] != 0, tolerance * tolerance);
        EdgeUseData* current = nullptr;
        for (const LoopSample& s : m_loops[i]) {
            // The walker has to know the edge use before its first point, as crossings with patch
            // sides and vertex numbers are written into that use's own lists.
            if (s.use != current) {
                current = s.use;
                walker.SetEdgeUse(current->use, &current->crossings, &current->vertexNumbers);
            }
            walker.AddPoint(s.u, s.v, s.point, s.parameter, s.slot);
        }
        walker.CloseLoop();
    }
}

// Turns the trims within each patch into closed regions. A walk starts where a span leaves the
// patch, goes counter-clockwise along the sides, collects patch corners and neighbours' corners,
// and takes in each span it meets until it is back at its start. For a trim in at vmin u = 0.6 and
// out at umax v = 0.3 it collects corners 3, 2 and 0 and closes at 0.6.
void FaceTessellator::BuildPatchRegions() {
    MeshWorkspace& ws = *m_ws;
    std::vector<PatchSideEvent> ev[4];
    for (auto& e : ev)
        e.reserve(20);
    // Stores in each span where its ends now stand in the list; the walk jumps from one end of a
    // span to the other by these indices.
    auto renumber = [&](int side) {
        for (size_t k = 0; k < ev[side].size(); ++k) {
            PatchSideEvent& e = ev[side][k];
            if (e.kind == 3)
                (e.isExit ? e.span->exitEvent : e.span->entryEvent) = int32_t(k);
        }
    };
    ForEachPatch([&](SurfacePatch* patch) {
        if (!patch->spans)
            return;
        const TreeEntry& r = patch->entry;
        for (auto& e : ev)
            e.clear();
        for (TrimSpan* s = patch->spans; s; s = s->nextInPatch) {
            // A span without points was joined to another or already used in a region.
            if (!s->first)
                continue;
            // entry and exit hold the side plus one, with 0 for a trim that does not cross a side
            // there.
            if (s->entry)
                ev[s->entry - 1].push_back(
                    {3, s, 0, nullptr, SidePosition(s->entry - 1, s->first->u, s->first->v), 1});
            if (s->exit)
                ev[s->exit - 1].push_back(
                    {3, s, 1, nullptr, SidePosition(s->exit - 1, s->last->u, s->last->v), 1});
        }
        for (int side = 0; side < 4; ++side) {
            double far = side < 2 ? r.vmax : r.umax;
            for (SideLink* l = patch->SideList(side + 1); l; l = l->next) {
                double nfar = side < 2 ? l->neighbour->entry.vmax : l->neighbour->entry.umax;
                // Only neighbours that end before this side does put a corner on it. With
                // neighbours from 0 to 0.5 and 0.5 to 1 there is one event at 0.5; the second
                // reaches the patch's own corner, which is added below.
                if (nfar < far)
                    ev[side].push_back({2, nullptr, 0, l->neighbour, nfar, 1});
            }
            std::stable_sort(
                ev[side].begin(), ev[side].end(),
                [](const PatchSideEvent& a, const PatchSideEvent& b) { return a.position < b.position; });
            // The corners go in after the sort, so they are first and last even if a trim crosses
            // exactly at a corner.
            ev[side].insert(ev[side].begin(), {0, nullptr, 0, nullptr, side < 2 ? r.vmin : r.umin, 1});
            ev[side].push_back({1, nullptr, 0, nullptr, far, 1});
            renumber(side);
        }
        // Span ends that coincide on a side.
        for (int side = 0; side < 4; ++side) {
            auto& a = ev[side];
            for (size_t i = 0; i + 1 < a.size();) {
                PatchSideEvent& e = a[i];
                PatchSideEvent& f = a[i + 1];
                // Positions are compared exactly: two trims that meet on a side in one shared
                // point give equal values, while trims that merely pass close by stay separate.
                if (e.kind != 3 || f.kind != 3 || e.position != f.position) {
                    ++i;
                    continue;
                }
                if (e.span == f.span) {
                    bool entryFirst = kIncreasing[side];
                    if ((e.isExit == 0) != entryFirst) {
                        std::swap(e, f);
                        renumber(side);
                    }
                    i += 2;
                    continue;
                }
                if (e.isExit == f.isExit) {
                    ++i;
                    continue;
                }
                // One span leaves where another enters, so the trim only touches the side there
                // and goes on inside. A is the one that leaves, B the one that enters, and both
                // become one span without a stop on this side.
                TrimSpan* A = e.isExit ? e.span : f.span;
                TrimSpan* B = e.isExit ? f.span : e.span;
                TrimPoint* bf = B->first;
                // B's first point is A's last one again. It is attached to it instead of being
                // added, so that both get the same vertex number and the region has no double
                // point.
                UnlinkFromChain(B->first, B->last, bf);
                if (A->last)
                    AttachPoint(bf, A->last);
                while (B->first) {
                    TrimPoint* q = B->first;
                    UnlinkFromChain(B->first, B->last, q);
                    AppendToChain(A->first, A->last, q);
                }
                // A now ends where B did, and the event at that exit has to name A. B is left
                // empty, with no sides, so that later loops pass over it. The two events that met
                // are removed, and the index stays where it is to look at the pair that moved up.
                A->exit = B->exit;
                A->exitEvent = B->exitEvent;
                B->exit = B->entry = 0;
                if (A->exit)
                    for (PatchSideEvent& x : ev[A->exit - 1])
                        if (x.kind == 3 && x.span == B && x.isExit)
                            x.span = A;
                a.erase(a.begin() + i, a.begin() + i + 2);
                renumber(side);
                if (A->exit)
                    renumber(A->exit - 1);
            }
        }
        bool gaveUp = false;
        for (TrimSpan* s = patch->spans; s; s = s->nextInPatch) {
            if (!s->first)
                continue;
            // A span with no side at either end lies wholly within the patch. Unless marked as an
            // inner loop, it is a region by itself, with no patch corners in it.
            if (!s->entry && !s->exit) {
                if (s->innerLoop)
                    continue;
                auto* loop = new (ws.regionLoops.Allocate()) RegionLoop();
                loop->pool = &ws.regionLoops;
                loop->first = s->first, loop->last = s->last;
                s->first = s->last = nullptr;
                auto* region = new (ws.regions.Allocate()) PatchRegion();
                region->pool = &ws.regions;
                region->outer = loop;
                region->next = patch->regions;
                patch->regions = region;
                continue;
            }
            if (!s->entry || !s->exit)
                continue;
            // The region takes the span's points away from it, which also marks the span as used
            // for the rest of the patch.
            auto* loop = new (ws.regionLoops.Allocate()) RegionLoop();
            loop->pool = &ws.regionLoops;
            loop->first = s->first, loop->last = s->last;
            s->first = s->last = nullptr;
            int side = s->exit - 1;
            int idx = s->exitEvent;
            ev[side][idx].pending = 0;
            bool moved = false, givenUp = false;
            size_t points = 0;
            for (TrimPoint* p = loop->first; p; p = p->next)
                ++points;
            // The guard ends a walk that circles without closing, so that odd trims cost time but
            // not an endless loop.
            for (int guard = 0;; ++guard) {
                if (guard > 100000) {
                    givenUp = true;
                    break;
                }
                // Closed when the chain comes back to exactly its first point. At least one step
                // must have been made and three points collected, the fewest that can bound an
                // area.
                if (moved && points >= 3 && loop->last->u == loop->first->u &&
                    loop->last->v == loop->first->v)
                    break;
                PatchSideEvent& e = ev[side][idx];
                if (e.kind == 3) {
                    if (e.pending) {
                        TrimSpan* sp = e.span;
                        bool had = sp->first != nullptr;
                        while (sp->first) {
                            TrimPoint* q = sp->first;
                            UnlinkFromChain(sp->first, sp->last, q);
                            AppendToChain(loop->first, loop->last, q);
                            ++points;
                        }
                        // The walk must meet other spans at their entry. Arriving at an exit whose
                        // points are still unused means that the trims run against each other in
                        // this patch, and no consistent region exists.
                        if (had && e.isExit) {
                            givenUp = true;
                            break;
                        }
                        e.pending = 0;
                        int os = e.isExit ? sp->entry - 1 : sp->exit - 1;
                        int oi = e.isExit ? sp->entryEvent : sp->exitEvent;
                        // If the other end has been passed before, the span is one this region
                        // already holds, usually the one it started with, and the outline is
                        // complete. Otherwise the walk goes on from that other end.
                        if (os < 0 || oi < 0 || !ev[os][oi].pending)
                            break;
                        ev[os][oi].pending = 0;
                        side = os, idx = oi;
                    }
                } else {
                    // A stop at a corner becomes a point that carries the corner's vertex number,
                    // numbered now if it had none. The point has only u and v; its 3D position is
                    // written by EvaluatePatchVertices, so that has to run before
                    // EmitTrimmedPatches.
                    SurfacePatch* owner = e.kind == 2 ? e.neighbour : patch;
                    int corner = e.kind == 0   ? kLowCorner[side]
                                 : e.kind == 1 ? kHighCorner[side]
                                               : kNeighbourCorner[side];
                    if (owner->cornerVertex[corner] < 0)
                        SetCornerVertexIndex(owner, corner, NextVertex());
                    auto* p = new (ws.trimPoints.Allocate()) TrimPoint();
                    p->pool = &ws.trimPoints;
                    if (side < 2)
                        p->u = side == 0 ? r.umin : r.umax, p->v = e.position;
                    else
                        p->v = side == 2 ? r.vmin : r.vmax, p->u = e.position;
                    p->vertex = owner->cornerVertex[corner];
                    AppendToChain(loop->first, loop->last, p);
                    ++points;
                    e.pending = 0;
                }
                moved = true;
                int n = kIncreasing[side] ? idx + 1 : idx - 1;
                if (n < 0 || n >= int(ev[side].size())) {
                    givenUp = true;
                    break;
                }
                // The corner at the end of a side is also the first stop of the next side. It is
                // passed here without adding a point and added there, so it enters the region
                // once.
                bool farEnd = kIncreasing[side] ? n == int(ev[side].size()) - 1 : n == 0;
                if (farEnd) {
                    ev[side][n].pending = 0;
                    side = kNextSide[side];
                    idx = kIncreasing[side] ? 0 : int(ev[side].size()) - 1;
                } else if (ev[side][n].kind == 3 && !ev[side][n].pending) {
                    givenUp = true;
                    break;
                } else {
                    idx = n;
                }
            }
            if (givenUp) {
                gaveUp = true;
                continue;
            }
            // The region is dropped rather than triangulated, and the corner with its chord is
            // remembered. RunStages moves the corner's vertex there after its position has been
            // computed.
            if (TrimPoint* c = ClippedCorner(loop, r)) {
                // The corner moves onto the trim's chord; the sliver between them gets no triangle.
                const TrimPoint* a = c == loop->first ? c->next : loop->first;
                const TrimPoint* b = c == loop->last ? c->previous : loop->last;
                m_cornerSnaps.push_back({c->vertex, a->Position(), b->Position()});
                continue;
            }
            auto* region = new (ws.regions.Allocate()) PatchRegion();
            region->pool = &ws.regions;
            region->outer = loop;
            region->next = patch->regions;
            patch->regions = region;
        }
        // One failed walk gives up the whole patch, as it may have taken points from other spans
        // already. The regions found so far are discarded too, and MeshPatchFromOutline builds a
        // single one in their place.
        if (gaveUp) {
            VYN_LOG("face mesh: the trims of a patch do not close into regions; the patch is meshed from its "
                    "outline");
            patch->regions = nullptr;
            m_fallback.push_back(patch);
        }
    });
    for (SurfacePatch* patch : m_fallback)
        MeshPatchFromOutline(patch);
}

// The fallback for a patch whose trims make no regions: one region around the whole outline, with
// corners, neighbours' corners and trim crossings as its points. Trim samples inside the patch are
// not used. The region is marked outlineOnly, so that TriangulateRegion drops the triangles
// outside the face.
void FaceTessellator::MeshPatchFromOutline(SurfacePatch* patch) {
    MeshWorkspace& ws = *m_ws;
    const TreeEntry& r = patch->entry;
    struct Item {
        double position; // 0 to 4 counter-clockwise from corner 0
        TrimPoint* point;
    };
    std::vector<Item> items;
    // The strict comparisons give each corner one value only: corners 0, 1, 3 and 2 get 0, 1, 2
    // and 3. In a patch over the unit square, (1, 0.5) gives 1.5 and (0.25, 1) gives 2.75.
    auto position = [&](double u, double v) {
        if (v == r.vmin && u < r.umax)
            return (u - r.umin) / (r.umax - r.umin);
        if (u == r.umax && v < r.vmax)
            return 1 + (v - r.vmin) / (r.vmax - r.vmin);
        if (v == r.vmax && u > r.umin)
            return 2 + (r.umax - u) / (r.umax - r.umin);
        return 3 + (r.vmax - v) / (r.vmax - r.vmin);
    };
    auto cornerPoint = [&](SurfacePatch* owner, int corner, double u, double v) {
        if (owner->cornerVertex[corner] < 0)
            SetCornerVertexIndex(owner, corner, NextVertex());
        auto* p = new (ws.trimPoints.Allocate()) TrimPoint();
        p->pool = &ws.trimPoints;
        p->u = u, p->v = v;
        p->vertex = owner->cornerVertex[corner];
        items.push_back({position(u, v), p});
    };
    for (int c = 0; c < 4; ++c)
        cornerPoint(patch, c, patch->CornerU(c), patch->CornerV(c));
    for (int side = 0; side < 4; ++side) {
        double far = side < 2 ? r.vmax : r.umax;
        for (SideLink* l = patch->SideList(side + 1); l; l = l->next) {
            const TreeEntry& n = l->neighbour->entry;
            double nfar = side < 2 ? n.vmax : n.umax;
            if (nfar >= far)
                continue;
            double u = side < 2 ? (side == 0 ? r.umin : r.umax) : nfar;
            double v = side < 2 ? nfar : (side == 2 ? r.vmin : r.vmax);
            cornerPoint(l->neighbour, kNeighbourCorner[side], u, v);
        }
    }
    // Goes through the trim points of all patches, as a crossing on a side may be held by the
    // neighbour. Attached points are skipped because the point they are attached to stands for
    // them.
    ws.trimPoints.ForEach([&](void* m) {
        auto* t = static_cast<TrimPoint*>(m);
        if (t->sampleFlag != 1 || t->attachedTo || !ContainsPoint(r, t->u, t->v, 0))
            return;
        if (t->u != r.umin && t->u != r.umax && t->v != r.vmin && t->v != r.vmax)
            return;
        items.push_back({position(t->u, t->v), t});
    });
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return a.position < b.position; });
    auto* loop = new (ws.regionLoops.Allocate()) RegionLoop();
    loop->pool = &ws.regionLoops;
    for (const Item& it : items) {
        TrimPoint* p = it.point;
        if (p->sampleFlag == 1) {
            // The original may sit in another patch's region, and a point can be in one chain
            // only. The copy is attached to it, so both share a vertex, and flag 2 keeps the copy
            // out of this search when another patch falls back later.
            auto* copy = new (ws.trimPoints.Allocate()) TrimPoint();
            copy->pool = &ws.trimPoints;
            copy->u = p->u, copy->v = p->v, copy->x = p->x, copy->y = p->y, copy->z = p->z;
            copy->sampleFlag = 2;
            AttachPoint(copy, p);
            p = copy;
        }
        AppendToChain(loop->first, loop->last, p);
    }
    auto* region = new (ws.regions.Allocate()) PatchRegion();
    region->pool = &ws.regions;
    region->outer = loop;
    region->outlineOnly = 1;
    patch->regions = region;
}

// Spreads the inside mark from corners of trimmed patches that have a number, which the region
// walks gave them because they lie on a region's outline. It must run after BuildPatchRegions and
// before NumberPatchVertices, which looks only at marked patches.
void FaceTessellator::MarkInsidePatches() {
    InsideFloodFill fill(m_ws->floodItems);
    ForEachPatch([&](SurfacePatch* p) {
        if (!p->regions)
            return;
        for (int c = 0; c < 4; ++c)
            if (p->cornerVertex[c] >= 0)
                fill.Push(p->CornerGroup(c));
    });
    fill.Run();
    m_ws->floodItems.KeepFirstBlock();
}

// Numbers the trim points that are still without a number; linked points in other regions and the
// edge's slots get it at the same time. The triangles are counted on the way: a region of n points
// gives n - 2, so five points give three.
void FaceTessellator::NumberTrimVertices() {
    ForEachPatch([&](SurfacePatch* p) {
        for (PatchRegion* region = p->regions; region; region = region->next) {
            uint32_t i = 0;
            for (TrimPoint* t = region->outer ? region->outer->first : nullptr; t; t = t->next, ++i)
                if (t->vertex < 0)
                    PropagateVertexNumber(t, NextVertex());
            if (i > 2)
                m_triangleCount += i - 2;
        }
    });
}

// Numbers what the untrimmed inside patches need: their own corners, and the corners of smaller
// neighbours that lie within their sides. Taking those in as outline points is what keeps the mesh
// closed between patches of different size.
void FaceTessellator::NumberPatchVertices() {
    auto number = [&](SurfacePatch* p, int corner) {
        if (p->cornerVertex[corner] < 0)
            SetCornerVertexIndex(p, corner, NextVertex());
    };
    ForEachPatch([&](SurfacePatch* p) {
        if (!p->inside || p->IsTrimmed())
            return;
        for (int c = 0; c < 4; ++c)
            number(p, c);
        const TreeEntry& r = p->entry;
        uint32_t s = 0;
        for (int side = 1; side <= 4; ++side) {
            uint32_t links = 0;
            for (SideLink* l = p->SideList(side); l; l = l->next, ++links) {
                SurfacePatch* n = l->neighbour;
                const TreeEntry& e = n->entry;
                switch (side) {
                case kSideUMin:
                    // A neighbour's corner counts only if it lies strictly within this side; at
                    // the side's end it is the patch's own corner, numbered above.
                    if (e.vmax < r.vmax)
                        number(n, 3);
                    if (e.vmin > r.vmin)
                        number(n, 1);
                    break;
                case kSideVMax:
                    if (e.umax < r.umax)
                        number(n, 1);
                    if (e.umin > r.umin)
                        number(n, 0);
                    break;
                case kSideUMax:
                    if (e.vmin > r.vmin)
                        number(n, 0);
                    if (e.vmax < r.vmax)
                        number(n, 2);
                    break;
                case kSideVMin:
                    if (e.umin > r.umin)
                        number(n, 2);
                    if (e.umax < r.umax)
                        number(n, 3);
                    break;
                }
            }
            // s is the number of outline segments; a side on the border without neighbours counts
            // as one. With two neighbours on each of two opposite sides and one on the others s is
            // 6, and a centre vertex then gives six triangles.
            s += std::max(links, 1u);
        }
        if (s == 4) {
            m_triangleCount += 2;
        } else if (FanCorner(p) >= 0) {
            m_triangleCount += s - 2;
        } else {
            p->centreVertex = NextVertex();
            m_triangleCount += s;
        }
    });
}

// Writes one vertex and marks it as done, so that later patches sharing the number skip it. n must
// be below the count that Reserve was given. The uvs are positions in the unit square, not surface
// parameters.
void FaceTessellator::SetVertex(int32_t n, const Point3& p, const Point3& normal, double u, double v) {
    MeshStagingBuffers& st = m_ws->staging;
    st.visited[n] = 1;
    double* q = st.points + size_t(n) * 3;
    q[0] = p.x, q[1] = p.y, q[2] = p.z;
    double* nn = st.normals + size_t(n) * 3;
    nn[0] = normal.x, nn[1] = normal.y, nn[2] = normal.z;
    st.uvs[size_t(n) * 2] = u;
    st.uvs[size_t(n) * 2 + 1] = v;
}

void FaceTessellator::PushTriangle(int32_t a, int32_t b, int32_t c) {
    MeshStagingBuffers& st = m_ws->staging;
    // Two equal numbers occur where an edge is collapsed to one vertex; such a triangle has no
    // area and is dropped.
    if (a == b || b == c || a == c)
        return;
    // The reserved size is an estimate, so the array can grow: it doubles, to at least 16
    // triangles. A full array of 10 becomes 20, one of 5 becomes 16. The triangles written so far
    // are copied before the old array is released.
    if (m_emitted >= st.triangleCapacity) {
        uint32_t grown = std::max<uint32_t>(16, st.triangleCapacity * 2);
        auto* t = new uint32_t[size_t(grown) * 3];
        if (st.triangles)
            std::memcpy(t, st.triangles, sizeof(uint32_t) * 3 * m_emitted);
        delete[] st.triangles;
        st.triangles = t;
        st.triangleCapacity = grown;
    }
    uint32_t* t = st.triangles + size_t(m_emitted) * 3;
    t[0] = uint32_t(a), t[1] = uint32_t(b), t[2] = uint32_t(c);
    ++m_emitted;
}

// Gives position and normal to each numbered corner and centre, and emits the untrimmed inside
// patches. Corners of trimmed patches are handled here as well, because their trim points have no
// 3D position of their own.
void FaceTessellator::EvaluatePatchVertices() {
    MeshStagingBuffers& st = m_ws->staging;
    const double corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    ForEachPatch([&](SurfacePatch* p) {
        for (int c = 0; c < 4; ++c) {
            int32_t n = p->cornerVertex[c];
            if (n < 0 || st.visited[n])
                continue;
            Point3 point, normal;
            p->GetCornerPointAndNormal(c, point, normal);
            // A corner without a normal of its own asks the patch's evaluation once more. If that
            // fails too the normal stays zero, and FinishNormals later fills it in from the
            // triangles.
            if (IsZeroVector(normal)) {
                Point3 q;
                if (!p->EvaluatePointAndNormal(corners[c][0], corners[c][1], q, normal))
                    normal = {0, 0, 0};
            }
            SetVertex(n, point, normal, p->CornerU(c), p->CornerV(c));
        }
        if (p->regions || !p->inside || p->IsTrimmed())
            return;
        if (p->centreVertex >= 0 && !st.visited[p->centreVertex]) {
            Point3 point, normal;
            if (!p->EvaluatePointAndNormal(0.5, 0.5, point, normal)) {
                normal = {0, 0, 0};
                p->EvaluatePoint(0.5, 0.5, point);
            }
            SetVertex(p->centreVertex, point, normal, 0.5 * (p->entry.umin + p->entry.umax),
                      0.5 * (p->entry.vmin + p->entry.vmax));
        }
        EmitPatchFan(p);
    });
}

void FaceTessellator::EmitPatchFan(SurfacePatch* p) {
    const int32_t* c = p->cornerVertex;
    if (p->centreVertex < 0) {
        PushTriangle(c[0], c[1], c[3]);
        PushTriangle(c[0], c[3], c[2]);
        return;
    }
    const TreeEntry& r = p->entry;
    // With no centre, the outline is fanned from a corner: walked once into the outline ring, then fanned.
    const int fanCorner = p->centreVertex < 0 ? FanCorner(p) : -1;
    std::vector<int32_t>& ring = m_ws->fanRing;
    ring.clear();
    int32_t centre = p->centreVertex;
    struct SideWalk {
        int side;
        int start, end; // own corners
        int na, nb;     // neighbour corners in walking direction
    };
    // Own corners and neighbours' corners for each side in counter-clockwise order. On vmax the
    // walk runs from corner 3 to corner 2 with falling u, so the neighbour's corner 1 comes before
    // its corner 0.
    const SideWalk walks[4] = {
        {kSideVMin, 0, 1, 2, 3}, {kSideUMax, 1, 3, 0, 2}, {kSideVMax, 3, 2, 1, 0}, {kSideUMin, 2, 0, 3, 1}};
    for (const SideWalk& w : walks) {
        SideLink* l = p->SideList(w.side);
        if (!l) {
            if (fanCorner >= 0)
                ring.push_back(c[w.start]);
            else
                PushTriangle(c[w.start], c[w.end], centre);
            continue;
        }
        for (; l; l = l->next) {
            // One segment for each neighbour. Where the neighbour reaches to the side's end or
            // beyond it, the patch's own corner is used, otherwise the neighbour's. On a bottom
            // side from 0 to 1 with neighbours 0 to 0.5 and 0.5 to 2, the segments run from corner
            // 0 to the first neighbour's corner 3, and from the second's corner 2 to corner 1.
            const TreeEntry& n = l->neighbour->entry;
            bool beforeStart, afterEnd;
            switch (w.side) {
            case kSideVMin:
                beforeStart = n.umin <= r.umin, afterEnd = n.umax >= r.umax;
                break;
            case kSideUMax:
                beforeStart = n.vmin <= r.vmin, afterEnd = n.vmax >= r.vmax;
                break;
            case kSideVMax:
                beforeStart = n.umax >= r.umax, afterEnd = n.umin <= r.umin;
                break;
            default:
                beforeStart = n.vmax >= r.vmax, afterEnd = n.vmin <= r.vmin;
                break;
            }
            int32_t a = beforeStart ? c[w.start] : l->neighbour->cornerVertex[w.na];
            int32_t b = afterEnd ? c[w.end] : l->neighbour->cornerVertex[w.nb];
            if (fanCorner >= 0)
                ring.push_back(a);
            else
                PushTriangle(a, b, centre);
        }
    }
    if (fanCorner < 0)
        return;
    // The ring starts at corner 0 and runs through corners 1, 3 and 2.
    const int32_t apex = c[fanCorner];
    size_t start = 0;
    while (start < ring.size() && ring[start] != apex)
        ++start;
    const size_t n = ring.size();
    for (size_t k = 1; k + 1 < n; ++k)
        PushTriangle(ring[(start + k) % n], ring[(start + k + 1) % n], apex);
}

// Writes the vertices that come from trims and triangulates the regions. Vertices already visited,
// such as patch corners, keep what EvaluatePatchVertices and the corner snaps gave them.
void FaceTessellator::EmitTrimmedPatches() {
    MeshStagingBuffers& st = m_ws->staging;
    ForEachPatch([&](SurfacePatch* p) {
        const TreeEntry& r = p->entry;
        for (PatchRegion* region = p->regions; region; region = region->next) {
            for (TrimPoint* t = region->outer ? region->outer->first : nullptr; t; t = t->next) {
                int32_t n = t->vertex;
                if (n < 0 || st.visited[n])
                    continue;
                double s = std::clamp((t->u - r.umin) / (r.umax - r.umin), 0.0, 1.0);
                double q = std::clamp((t->v - r.vmin) / (r.vmax - r.vmin), 0.0, 1.0);
                Point3 point, normal;
                if (!p->EvaluatePointAndNormal(s, q, point, normal))
                    normal = {0, 0, 0};
                // The position is the trim point's own 3D point and not the surface's value at (u,
                // v), so that the faces along an edge meet in the same points. Only the normal
                // comes from the surface.
                SetVertex(n, t->Position(), normal, t->u, t->v);
            }
            TriangulateRegion(region);
        }
    });
}

// Triangulates one region in (u, v), with the 3D points and normals read back from the staging
// arrays. Its vertices must all have been written before.
void FaceTessellator::TriangulateRegion(PatchRegion* region) {
    if (!region->outer)
        return;
    MeshStagingBuffers& st = m_ws->staging;
    std::vector<PolygonVertex>& polygon = m_ws->polygon;
    polygon.clear();
    for (TrimPoint* t = region->outer->first; t; t = t->next) {
        if (t->vertex < 0)
            continue;
        const double* q = st.points + size_t(t->vertex) * 3;
        const double* nn = st.normals + size_t(t->vertex) * 3;
        polygon.push_back({t->u, t->v, {q[0], q[1], q[2]}, t->vertex, {nn[0], nn[1], nn[2]}});
    }
    std::vector<int32_t>& triangles = m_ws->regionTriangles;
    triangles.clear();
    RegionTriangulator& triangulator = m_ws->triangulator;
    double scale = 1;
    if (!polygon.empty()) {
        double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
        for (const PolygonVertex& p : polygon)
            u0 = std::min(u0, p.u), u1 = std::max(u1, p.u), v0 = std::min(v0, p.v), v1 = std::max(v1, p.v);
        // The triangulator's area tolerance follows the region's box: one of 0.1 by 0.2 gives 0.02
        // and a tolerance of 2e-14. The floor keeps it above zero for a region without area.
        scale = std::max((u1 - u0) * (v1 - v0), 1e-30);
    }
    triangulator.Triangulate(polygon, 1e-12 * scale, triangles);
    for (size_t k = 0; k + 2 < triangles.size(); k += 3) {
        int32_t a = triangles[k], b = triangles[k + 1], c = triangles[k + 2];
        // An outline region covers the whole patch, so each triangle is kept only if its centre
        // lies inside the face. The uvs and m_outlines are both in the unit square, which makes
        // them comparable.
        if (region->outlineOnly) {
            double cu = (st.uvs[2 * a] + st.uvs[2 * b] + st.uvs[2 * c]) / 3;
            double cv = (st.uvs[2 * a + 1] + st.uvs[2 * b + 1] + st.uvs[2 * c + 1]) / 3;
            if (!InsideLoops(m_outlines, cu, cv))
                continue;
        }
        PushTriangle(a, b, c);
    }
}

// Runs the stages on the finished tree. All numbering must be complete before Reserve, which sizes
// the arrays by the counts, and evaluation comes before the trimmed patches, which read corner
// positions. Each early return leaves m_failed set.
void FaceTessellator::RunStages(IwFace* face) {
    m_vertexCount = m_triangleCount = 0;
    m_fallback.clear();
    m_cornerSnaps.clear();
    if (!m_root) {
        VYN_LOG("face mesh: the face's surface gives no patch; the face gets no mesh");
        return;
    }
    if (m_root->inner)
        RefineSubtree(reinterpret_cast<PatchTreeNode*>(m_root));
    else
        RefineLeafPatch(m_root->patch);
    InsertTrimLoops(face);
    if (m_loops.empty())
        return;
    BuildPatchRegions();
    MarkInsidePatches();
    NumberTrimVertices();
    NumberPatchVertices();
    if (!m_vertexCount || !m_triangleCount)
        return;
    MeshStagingBuffers& st = m_ws->staging;
    st.Reserve(m_vertexCount, m_triangleCount);
    m_emitted = 0;
    EvaluatePatchVertices();
    // Moves each clipped corner to the nearest point of its trim chord. With the chord from (0, 0,
    // 0) to (4, 0, 0) and the corner at (1, 2, 0), f is 4 / 16 = 0.25 and the corner goes to (1,
    // 0, 0). It has to happen after the corners are evaluated, which would overwrite it, and
    // before the regions read the positions.
    for (const CornerSnap& snap : m_cornerSnaps) {
        double* q = st.points + size_t(snap.vertex) * 3;
        Point3 p(q[0], q[1], q[2]), d = snap.b - snap.a;
        double l2 = VectorLengthSquared(d);
        double f = l2 > 0 ? std::clamp((p - snap.a).Dot(d) / l2, 0.0, 1.0) : 0;
        Point3 x = snap.a + d * f;
        q[0] = x.x, q[1] = x.y, q[2] = x.z;
    }
    EmitTrimmedPatches();
    // Replaces the estimate by the number really emitted, since triangles with equal vertices or
    // outside the face were dropped.
    m_triangleCount = m_emitted;
    if (!m_triangleCount)
        return;
    // Vertices without a surface normal take the normals of their triangles.
    std::vector<uint8_t> missing(m_vertexCount, 0);
    for (uint32_t v = 0; v < m_vertexCount; ++v) {
        const double* n = st.normals + size_t(v) * 3;
        // An exact comparison is right here, because a failed evaluation stores exact zeros.
        if (n[0] == 0 && n[1] == 0 && n[2] == 0)
            missing[v] = 1;
    }
    st.FinishNormals(missing, m_vertexCount, m_triangleCount, m_reverse);
    DepositEdgeSamples(face);
    m_failed = false;
}

// Hands each edge use's vertex numbers to the record that the edge's faces share, so that the mesh
// can be joined along it. Called once the face has succeeded; a failed attempt leaves no numbers
// behind.
void FaceTessellator::DepositEdgeSamples(IwFace* face) {
    for (auto& use : m_uses) {
        // A collapsed edge has one point in the loop: all its samples are that vertex.
        int32_t only = -1;
        bool single = true;
        for (int32_t n : use->vertexNumbers)
            if (n >= 0) {
                if (only >= 0 && n != only)
                    single = false;
                only = n;
            }
        // Only one sample of a collapsed edge entered the loop, so only one slot was numbered. The
        // positions are checked again, because a closed edge also starts and ends in one point but
        // has samples elsewhere.
        if (single && only >= 0 && use->points.size() > 1 &&
            PointDistanceSquared(use->points.front(), use->points.back()) <= 1e-24) {
            bool collapsed = true;
            for (const Point3& p : use->points)
                collapsed = collapsed && PointDistanceSquared(p, use->points.front()) <= 1e-24;
            if (collapsed)
                std::fill(use->vertexNumbers.begin(), use->vertexNumbers.end(), only);
        }
        EdgeSamplingRecord* r = use->shared;
        if (r)
            r->DepositSide(face, m_reverse, use->use, use->parameters, use->vertexNumbers, use->crossings);
    }
}

// Reads the thread's staging arrays, so it must be called before another face is meshed on this
// thread.
void FaceTessellator::CopyToFaceMesh(FaceMesh* mesh) const {
    m_ws->staging.CopyToFaceMesh(mesh, m_vertexCount, m_triangleCount);
}

// Tries three ways in turn: the patch tree with strict trims, the grid mesher, and the tree again
// with trims clamped into the domain. The first success ends it. The braces end the first
// tessellator before the next way begins, as its destructor trims the workspace that the thread's
// next tessellator uses. If all three fail, nothing is copied into the mesh here.
void MeshFace(IwFace* face, bool reverse, EdgeSamplingMap* map, FaceMesh* mesh) {
    {
        FaceTessellator tessellator(map);
        tessellator.SetReverse(reverse);
        tessellator.ProcessFace(face);
        if (!tessellator.HasFailed()) {
            tessellator.CopyToFaceMesh(mesh);
            return;
        }
    }
    if (!face || !face->GetSurface())
        return;
    if (MeshFaceOnGrid(face, reverse, map, mesh))
        return;
    // Neither way could read the trims as they are: the patch tree with the trims clamped into the domain.
    FaceTessellator tessellator(map);
    tessellator.SetReverse(reverse);
    tessellator.SetStrictTrims(false);
    tessellator.ProcessFace(face);
    if (!tessellator.HasFailed())
        tessellator.CopyToFaceMesh(mesh);
}
