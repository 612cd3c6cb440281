/*
 * Examines, sews and tidies kernel B-reps in place. Queries read the topology without editing it;
 * editing methods mostly work under an EditingScope and walk a copied list of edges, vertices or
 * faces, as deleting changes the B-rep's own lists. Sewing runs SewingPassTolerances from tight to
 * loose, with a copy to fall back on before each pass. Trimming edge curves likewise measures
 * first with EdgeuseTrimDeviation and puts the old curve back when a trim has drifted. Flood fill
 * and edge marking share the mark counters of the kernel context, so marks are meaningful only
 * against the value they were set with.
 */
#include "geometry/BRepCleanup.h"

#include <memory>

#include <Geom2d_Curve.hxx>
#include <GeomProjLib.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <Standard_Failure.hxx>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/ops/IwSew.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwEdgeuse.h"
#include "kernel/topo/IwFace.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Sets the B-rep's editing word to 1 and restores it on every exit.
class EditingScope {
public:
    // The old state is read before the new one is set, so scopes nest: when DeleteBRepFaces calls
    // DeleteWireEdges, the inner scope saves and restores the editing state and the outer one
    // stays in force. The B-rep must not be null, which the callers test beforehand.
    explicit EditingScope(IwBrep* brep) : m_brep(brep), m_saved(brep->GetEditingState()) {
        brep->SetEditingState(IW_BREP_EDITING);
    }
    ~EditingScope() { m_brep->SetEditingState(m_saved); }
    EditingScope(const EditingScope&) = delete;
    EditingScope& operator=(const EditingScope&) = delete;

private:
    // Not owned; the B-rep has to outlive the scope, whose destructor still writes to it.
    IwBrep* m_brep;
    IwBrepEditing_Type m_saved;
};

} // namespace

// The kind is tested before the static_cast, so null or a topology of another kind gives null
// rather than a bad pointer.
IwEdge* AsIwEdge(IwTopology* topology) {
    return topology && topology->IsKindOf(IW_EDGE) ? static_cast<IwEdge*>(topology) : nullptr;
}

IwVertex* AsIwVertex(IwTopology* topology) {
    return topology && topology->IsKindOf(IW_VERTEX) ? static_cast<IwVertex*>(topology) : nullptr;
}

// Wire and lamina edges are ruled out first, so the primary edge-use is asked only for a manifold
// edge. Null answers false.
bool IsStrutEdge(const IwEdge* edge) {
    if (!edge || edge->IsWire() || edge->IsLamina() || !edge->IsManifold())
        return false;
    IwEdgeuse* use = edge->GetPrimaryEdgeuse();
    return use && use->IsStrut();
}

namespace {
// An edge used by one face only. A pole (an edge without a curve, shrunk to a vertex) is no opening.
bool IsNakedEdge(const IwEdge* edge) {
    return edge->IsLamina() && !edge->IsDegenerate();
}
} // namespace

bool BRepHasNakedEdges(const IwBrep* brep) {
    if (!brep)
        return false;
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i)
        if (IsNakedEdge(brep->GetEdge(i)))
            return true;
    return false;
}

bool FaceHasNakedEdges(const IwFace* face) {
    if (!face)
        return false;
    IwTArray<IwEdge*> edges;
    face->GetEdges(edges);
    return std::any_of(edges.begin(), edges.end(), [](const IwEdge* e) { return IsNakedEdge(e); });
}

// Goes from the face-uses to their faces, so an edge counts as naked by its use in the whole B-rep
// and not in this shell alone. A face with both face-uses in the shell is looked at twice, which
// costs time but cannot change the answer.
bool ShellHasNakedEdges(const IwShell* shell) {
    if (!shell)
        return false;
    IwTArray<IwFaceuse*> uses;
    shell->GetFaceuses(uses);
    return std::any_of(uses.begin(), uses.end(),
                       [](const IwFaceuse* u) { return FaceHasNakedEdges(u->GetFace()); });
}

IwEdge* FirstEdgeOfVertex(const IwVertex* vertex) {
    if (!vertex)
        return nullptr;
    IwTArray<IwEdge*> edges;
    vertex->GetEdges(edges);
    return edges.IsEmpty() ? nullptr : edges[0];
}

// True means that no face has a surface of another kind: a null B-rep, one without faces and a
// face without a surface all pass. RemoveNonBSplineFaces differs here, as it does take out faces
// without a surface.
bool BRepFacesAreAllBSpline(const IwBrep* brep) {
    if (!brep)
        return true;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
        const IwSurface* surface = brep->GetFace(i)->GetSurface();
        if (surface && !surface->IsKindOf(IW_BSPLINE_SURFACE))
            return false;
    }
    return true;
}

bool BRepHasOffsetSurfaces(const IwBrep* brep) {
    if (!brep)
        return false;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
        const IwSurface* surface = brep->GetFace(i)->GetSurface();
        if (surface && surface->IsKindOf(IW_OFFSET_SURFACE))
            return true;
    }
    return false;
}

bool HasSharedEdgeCurves(const IwBrep* brep) {
    if (!brep)
        return false;
    IwTArray<IwTopology*> groups;
    brep->GetCEdges(groups);
    return !groups.IsEmpty();
}

bool HasSharedFaceSurfaces(const IwBrep* brep) {
    if (!brep)
        return false;
    IwTArray<IwTopology*> groups;
    brep->GetCFaces(groups);
    return !groups.IsEmpty();
}

bool HasSharedGeometry(const IwBrep* brep) {
    return HasSharedEdgeCurves(brep) || HasSharedFaceSurfaces(brep);
}

// Deletes strut edges, then those of their end vertices that no other edge uses. Each edge is
// tested when its turn comes, so the answer reflects the deletions already made.
void CleanBRepEdges(IwBrep* brep) {
    if (!brep)
        return;
    brep->SetEditingState(IW_BREP_EDITING);
    IwTArray<IwEdge*> edges;
    brep->GetEdges(edges);
    for (size_t i = 0; i < edges.GetSize(); ++i) {
        if (!IsStrutEdge(edges[i]))
            continue;
        bool deleted = false;
        IwTArray<IwVertex*> vertices;
        // The kernel may refuse or fail; the edge then stays and the loop goes on with the next.
        // On success the vertices it hands back are the candidates for deletion.
        if (brep->DeleteEdgeIfTopological(edges[i], deleted, vertices) != IW_SUCCESS)
            continue;
        for (size_t k = 0; k < vertices.GetSize(); ++k) {
            IwTArray<IwEdge*> left;
            vertices[k]->GetEdges(left);
            // A strut normally hangs on a vertex that other edges of the face still use; deleting
            // that one would break the loop, so only a vertex left with no edges goes.
            if (left.IsEmpty())
                brep->DeleteVertex(vertices[k]);
        }
    }
    brep->SetEditingState(IW_BREP_NOT_EDITING);
}

void DeleteWireEdges(IwBrep* brep) {
    if (!brep)
        return;
    EditingScope scope(brep);
    IwTArray<IwEdge*> edges;
    brep->GetEdges(edges);
    for (IwEdge* edge : edges)
        if (edge->IsWire())
            brep->DeleteEdge(edge);
}

void DeleteShellVertices(IwBrep* brep) {
    if (!brep)
        return;
    EditingScope scope(brep);
    IwTArray<IwVertex*> vertices;
    brep->GetVertices(vertices);
    for (IwVertex* vertex : vertices)
        if (vertex->IsShellVertex())
            brep->DeleteVertex(vertex);
}

// The order matters: deleting faces can leave their edges as wires, and deleting the wires can
// leave lone vertices. Wires and lone vertices that were there before go too, but an empty face
// list leaves them untouched.
void DeleteBRepFaces(IwBrep* brep, const std::vector<IwFace*>& faces) {
    if (!brep)
        return;
    EditingScope scope(brep);
    for (IwFace* face : faces)
        brep->DeleteFace(face);
    if (!faces.empty()) {
        DeleteWireEdges(brep);
        DeleteShellVertices(brep);
    }
}

// The first B-rep absorbs the others, which are deleted, so the caller keeps only the returned
// pointer. Nulls and repeats of the first are skipped: {A, B, null, A} merges B into A, deletes B
// and returns A. Any other B-rep may be listed only once, since it is gone after its merge.
IwBrep* MergeBRepList(const std::vector<IwBrep*>& breps) {
    if (breps.empty())
        return nullptr;
    IwBrep* first = breps[0];
    for (size_t i = 1; i < breps.size(); ++i) {
        if (!breps[i] || breps[i] == first)
            continue;
        first->MergeBrep(breps[i], 0, 0, 0);
        delete breps[i];
    }
    return first;
}

// Uses the context's current second mark instead of drawing a new one, so a reader must compare
// with that same value. CollectConnectedFaceuses draws a new second mark, so read these marks
// before calling it.
void MarkNonManifoldEdges(IwBrep* brep) {
    if (!brep)
        return;
    unsigned long mark = IwTopology::GetCurrentMark2(brep->GetBrepContext());
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i) {
        IwEdge* edge = brep->GetEdge(i);
        if (!edge->IsManifold() && !edge->IsLamina())
            edge->SetMark2(mark);
    }
}

// Acts only when both sides of the first face lie in this shell, as in an open sheet; a mate in
// another shell leaves it alone. A second call starts from the mate and turns the shell back
// again, so calls are not repeatable without effect.
void FixFaceuseShell(IwShell* shell) {
    if (!shell || !shell->IsFaceuseShell())
        return;
    IwFaceuse* first = shell->GetFirstFaceuse();
    IwFaceuse* mate = first ? first->GetOtherFaceuse() : nullptr;
    if (mate && mate->GetShell() == shell)
        shell->UpdateList(mate);
}

void RebuildBRepShells(IwBrep* brep) {
    if (!brep)
        return;
    IwTArray<IwRegion*> regions;
    brep->GetRegions(regions);
    for (IwRegion* region : regions) {
        IwTArray<IwShell*> shells;
        region->GetShells(shells);
        for (IwShell* shell : shells)
            FixFaceuseShell(shell);
    }
    ClearFaceBoolAttributes(brep);
}

// Depth-first flood fill from face-use to face-use over shared edges, staying on one side of the
// faces. The result is appended to the vector, which is not cleared. Fresh mark values make
// earlier marks stale without a clearing pass, but callers must not rely on marks of their own
// across this call.
void CollectConnectedFaceuses(IwFaceuse* start, std::vector<IwFaceuse*>& faceuses) {
    if (!start)
        return;
    IwContext& context = start->GetContext();
    const unsigned long visited = IwTopology::NewMark(context);
    const unsigned long queued = IwTopology::NewMark2(context);
    IwTArray<IwFaceuse*> stack(4096);
    stack.Push(start);
    while (!stack.IsEmpty()) {
        IwFaceuse* current = stack.Pop();
        if (current->GetMark() == visited)
            continue;
        faceuses.push_back(current);
        current->SetMark(visited);
        IwTArray<IwLoopuse*> loopuses(1024);
        current->GetLoopuses(loopuses);
        for (IwLoopuse* loopuse : loopuses) {
            IwTArray<IwEdgeuse*> edgeuses(1024);
            loopuse->GetEdgeuses(edgeuses);
            for (IwEdgeuse* edgeuse : edgeuses) {
                // At a lamina edge the radial edge-use belongs to the other side of the same face;
                // following it would carry the fill round the border onto the back.
                if (edgeuse->GetEdge()->IsLamina() || !edgeuse->GetRadial())
                    continue;
                IwFaceuse* next = edgeuse->GetRadial()->GetFaceuse();
                // The queued mark keeps a face-use that several neighbours reach from being pushed
                // more than once before it is popped.
                if (next && next->GetMark() != visited && next->GetMark2() != queued) {
                    stack.Push(next);
                    next->SetMark2(queued);
                }
            }
        }
    }
}

void UnshareEdgeCurves(IwBrep* brep) {
    // Every curve here is owned by exactly one edge: there are no sharing groups to split.
    if (!HasSharedEdgeCurves(brep))
        return;
}

void UnshareFaceSurfaces(IwBrep* brep) {
    if (!HasSharedFaceSurfaces(brep))
        return;
}

void UnshareBRepGeometry(IwBrep* brep) {
    UnshareEdgeCurves(brep);
    UnshareFaceSurfaces(brep);
}

void SetBRepTolerance(IwBrep* brep, double tolerance, bool exactForVertices) {
    if (!brep)
        return;
    // Written as a negation so that NaN falls back to the model tolerance along with zero and
    // negative values.
    if (!(tolerance > 0))
        tolerance = GetGeometryTolerance();
    brep->SetTolerance(tolerance);
    for (size_t i = 0; i < brep->GetFaceCount(); ++i)
        brep->GetFace(i)->SetTolerance(tolerance);
    // Faces get the full tolerance, vertices and edges a much tighter one unless asked otherwise:
    // 0.01 gives them 1e-7, or 0.01 with exactForVertices.
    const double small = exactForVertices ? tolerance : tolerance * 1e-5;
    for (size_t i = 0; i < brep->GetVertexCount(); ++i)
        brep->GetVertex(i)->SetTolerance(small, 0);
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i)
        brep->GetEdge(i)->SetTolerance(small, 0);
}

// For positive tolerances the list rises strictly: a model tolerance of 0.01 and a B-rep tolerance
// of 0.03 give 0.001, 0.01, 0.03, 0.06 and 0.15. The minimum keeps the first pass at or below a
// tenth of both.
std::vector<double> SewingPassTolerances(const IwBrep* brep) {
    const double t0 = GetGeometryTolerance();
    const double t1 = ToleranceForBrep(brep);
    return {0.1 * std::min(t1, t0), t1 / 3, t1, 2 * t1, 5 * t1};
}

namespace {

// Each closed shell whose face-uses all lie in the infinite region encloses a solid region again.
void RestoreSolidRegions(IwBrep* brep) {
    for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
        IwFace* face = brep->GetFace(i);
        const IwShell* a = face->GetFaceuse(0)->GetShell();
        const IwShell* b = face->GetFaceuse(1)->GetShell();
        // Both sides in the infinite region mean that the face bounds no solid yet. The regions
        // are read afresh for each face, because a split made for an earlier face can already have
        // moved one side of this one into a new region.
        if (!a || !b || !a->GetRegion() || !b->GetRegion() || !a->GetRegion()->IsInfiniteRegion() ||
            !b->GetRegion()->IsInfiniteRegion())
            continue;
        IwShell* shell = nullptr;
        IwRegion* region = nullptr;
        brep->TestClosureSplitRegion(1, face->GetUpwardFaceuse(), shell, region);
    }
}

} // namespace

// Returns the number of passes begun, 0 for a null B-rep. The loop ends at the first pass that
// succeeds with no free edges left, so a sheet with an open border goes through all five
// tolerances.
int SewBRep(IwBrep* brep, bool flag, bool* passFailed) {
    // The sewing object takes only its tolerance; the option words of the passes are its defaults.
    (void)flag;
    if (passFailed)
        *passFailed = false;
    if (!brep)
        return 0;
    EditingScope scope(brep);
    // Sewing lays the faces out in shells of the infinite region: a closed solid gets its regions back.
    const bool wasSolid = brep->IsManifoldSolid();
    int passes = 0;
    for (double tolerance : SewingPassTolerances(brep)) {
        ++passes;
        // A pass that fails may have edited part of the B-rep: it goes back to the state before it.
        std::unique_ptr<IwBrep> before(CopyBrep(brep));
        // Compared after a failed pass: if the count is unchanged the pass edited nothing, and the
        // topology need not be replaced.
        const unsigned long edits = brep->GetEditCount();
        IwSew sew(brep->GetBrepContext(), tolerance);
        long sewn = 0, free = 0;
        double gap = 0, unused = 0;
        const IwStatus status = sew.DoSewing(brep, nullptr, nullptr, sewn, free, gap, unused);
        if (status == IW_SUCCESS && free == 0)
            break;
        if (status != IW_SUCCESS) {
            // Stays true once set, even when a later, looser pass succeeds; it says that some pass
            // failed, not that the sewing did.
            if (passFailed)
                *passFailed = true;
            if (brep->GetEditCount() != edits && before)
                brep->ReplaceTopology(before.get());
        }
    }
    // Only a B-rep that came in as a solid gets this; open faces that the sewing happens to close
    // up are not made a solid here.
    if (wasSolid && !brep->IsManifoldSolid())
        RestoreSolidRegions(brep);
    return passes;
}

// Largest distance from 25 points of the trim, lifted onto the surface, to a polyline of 97 points
// along the edge; -1 when something is missing or an evaluation fails. Chords cut corners: on a
// full circle of radius 10 they run up to about 0.005 inside, so the value suits comparing before
// and after better than judging exactness.
double EdgeuseTrimDeviation(const IwEdgeuse* use) {
    IwEdge* edge = use ? use->GetEdge() : nullptr;
    IwCurve* curve = edge ? edge->GetCurve() : nullptr;
    IwFace* face = use ? use->GetFace() : nullptr;
    IwSurface* surface = face ? face->GetSurface() : nullptr;
    if (!curve || !surface || !use->GetUVTrimCurve())
        return -1.0;
    constexpr int kEdgeSamples = 96, kTrimSamples = 24;
    const IwExtent1d& interval = edge->GetInterval();
    std::vector<IwPoint3d> polyline;
    polyline.reserve(kEdgeSamples + 1);
    for (int i = 0; i <= kEdgeSamples; ++i) {
        IwPoint3d p;
        if (curve->EvaluatePoint(interval.Evaluate(double(i) / kEdgeSamples), p) != IW_SUCCESS)
            return -1.0;
        polyline.push_back(p);
    }
    double worst = 0.0;
    for (int i = 0; i <= kTrimSamples; ++i) {
        IwPoint2d uv;
        IwPoint3d p;
        if (use->NormalizedEvaluate(double(i) / kTrimSamples, 1, uv) != IW_SUCCESS ||
            surface->EvaluatePoint(uv, p) != IW_SUCCESS)
            return -1.0;
        double best = std::numeric_limits<double>::infinity();
        for (size_t k = 0; k + 1 < polyline.size(); ++k) {
            const IwVector3d d = polyline[k + 1] - polyline[k];
            const double len2 = d.Dot(d);
            // Foot of the perpendicular as a fraction of the chord, clamped so that the nearest
            // point stays on it: on a chord of length 2, a point projecting to 3 gives 1.5,
            // clamped to 1. A chord of zero length uses its start point, which avoids dividing by
            // zero.
            double t = len2 > 0.0 ? (p - polyline[k]).Dot(d) / len2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            const IwPoint3d q = polyline[k] + d * t;
            best = std::min(best, p.DistanceBetween(q));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

void TrimEdgeCurvesToEdges(IwBrep* brep) {
    if (!brep)
        return;
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i) {
        IwEdge* edge = brep->GetEdge(i);
        IwCurve* curve = edge->GetCurve();
        if (!curve || !curve->IsKindOf(IW_BSPLINE_CURVE))
            continue;
        IwExtent1d natural = curve->GetNaturalInterval();
        const IwExtent1d& interval = edge->GetInterval();
        // Exact comparison on purpose of skipping work only: any difference at all, however small,
        // leads to a trim.
        if (natural.GetMin() == interval.GetMin() && natural.GetMax() == interval.GetMax())
            continue;
        // The trims must not move away from the edge: the whole curve is kept to put back.
        IwTArray<IwEdgeuse*> uses;
        edge->GetEdgeuses(uses);
        // Measured before the trim and in the order of the uses, so that before[u] and the later
        // measurement belong to the same edge-use.
        std::vector<double> before;
        for (IwEdgeuse* use : uses)
            before.push_back(EdgeuseTrimDeviation(use));
        IwCurve* whole = nullptr;
        if (curve->Copy(brep->GetBrepContext(), whole) != IW_SUCCESS)
            whole = nullptr;
        const bool trimmed = static_cast<IwBSplineCurve*>(curve)->Trim(interval) == IW_SUCCESS;
        bool worse = !trimmed;
        for (size_t u = 0; u < uses.GetSize() && !worse; ++u) {
            const double after = EdgeuseTrimDeviation(uses[u]);
            // A use that could not be measured before has no say; one that can no longer be
            // measured counts as worse. The slack absorbs rounding: from 0.001 the deviation may
            // grow to 0.001000002.
            worse = before[u] >= 0.0 && (after < 0.0 || after > before[u] + 1e-9 + 1e-6 * before[u]);
        }
        // SetCurve hands back the curve it replaces, which is deleted here; when the trim is kept,
        // the spare copy is deleted instead. Either way one curve remains, owned by the edge.
        if (worse && whole)
            IwDeleteCurve(edge->SetCurve(whole));
        else if (whole)
            IwDeleteCurve(whole);
    }
}

void RemoveNonBSplineFaces(IwBrep* brep, bool* allRemoved) {
    if (!brep)
        return;
    IwTArray<IwFace*> faces;
    brep->GetFaces(faces);
    IwTArray<IwFace*> removed;
    for (IwFace* face : faces)
        if (!face->GetSurface() || !face->GetSurface()->IsKindOf(IW_BSPLINE_SURFACE))
            removed.Add(face);
    // Set before the removal, while both counts describe the same state. A B-rep without faces
    // gives true, as 0 equals 0.
    if (allRemoved)
        *allRemoved = removed.GetSize() == faces.GetSize();
    if (!removed.IsEmpty())
        brep->RemoveFaces(removed);
}

void ReplaceImplicitOffsetSurfaces(IwBrep* brep) {
    if (!brep)
        return;
    EditingScope scope(brep);
    IwTArray<IwFace*> faces;
    brep->GetFaces(faces);
    for (IwFace* face : faces) {
        IwSurface* surface = face->GetSurface();
        if (!surface || !surface->IsKindOf(IW_OFFSET_SURFACE))
            continue;
        IwBSplineSurface* nurbs = surface->CreateNurbsForm(brep->GetBrepContext());
        // A surface without a NURBS form leaves its face as it was, so offset surfaces can remain
        // afterwards; BRepHasOffsetSurfaces tells.
        if (!nurbs)
            continue;
        // The notifications bracket the swap, B-rep outside and face inside. SetSurface returns
        // the old surface, which is then deleted, so no pointer to it may be kept across this
        // call.
        brep->Notify(IW_NOTIFY_BEFORE_CHANGE);
        face->Notify(IW_NOTIFY_BEFORE_CHANGE);
        delete face->SetSurface(nurbs);
        face->Notify(IW_NOTIFY_AFTER_CHANGE);
        brep->Notify(IW_NOTIFY_AFTER_CHANGE);
    }
}

// Flags are u-minimum, u-maximum, v-minimum, v-maximum; at most one is set per direction, and a
// corner sets two. The tolerance is a millionth of the interval: on u from 0 to 10 it is 1e-5, so
// u = 9.999995 sets flag 1. An interval of zero length sets none, because the comparison is
// strict.
bool NearDomainBoundary(const IwPoint2d& uv, const IwExtent2d& domain, bool flags[4]) {
    const IwExtent1d& u = domain.GetUInterval();
    const IwExtent1d& v = domain.GetVInterval();
    const double tolU = 1e-6 * u.GetLength(), tolV = 1e-6 * v.GetLength();
    flags[0] = std::abs(uv.x - u.GetMin()) < tolU;
    flags[1] = !flags[0] && std::abs(uv.x - u.GetMax()) < tolU;
    flags[2] = std::abs(uv.y - v.GetMin()) < tolV;
    flags[3] = !flags[2] && std::abs(uv.y - v.GetMax()) < tolV;
    return flags[0] || flags[1] || flags[2] || flags[3];
}

bool VertexuseAtSingularity(const IwVertexuse* vertexuse) {
    if (!vertexuse || !vertexuse->IsEdgeVertexuse())
        return false;
    const IwEdgeuse* edgeuse = vertexuse->GetEdgeuse();
    IwPoint2d uv;
    // Parameter 0 of the edge-use stands for the vertex. Any failure here or below answers false,
    // which IsRemovableVertex takes as no objection.
    if (edgeuse->NormalizedEvaluate(0, 1, uv) != IW_SUCCESS)
        return false;
    const IwFace* face = edgeuse->GetFace();
    const IwSurface* surface = face ? face->GetSurface() : nullptr;
    if (!surface)
        return false;
    const IwExtent2d domain = surface->GetNaturalUVDomain();
    const IwExtent1d u = domain.GetUInterval(), v = domain.GetVInterval();
    // A trim may end slightly outside the domain; clamping puts such a point on the boundary,
    // where it passes the test below and the surface can be evaluated.
    uv.x = std::clamp(uv.x, u.GetMin(), u.GetMax());
    uv.y = std::clamp(uv.y, v.GetMin(), v.GetMax());
    bool flags[4];
    if (!NearDomainBoundary(uv, domain, flags))
        return false;
    // A singular point: one partial derivative vanishes there (a pole).
    IwPoint3d p;
    IwVector3d du, dv;
    if (surface->Evaluate1stDerivatives(uv, p, du, dv) != IW_SUCCESS)
        return false;
    const double scale = std::max(du.LengthSquared(), dv.LengthSquared());
    // The lengths are squared, so 1e-20 means a length ratio of 1e-10: with one derivative of
    // length 5, the other counts as vanished up to 5e-10. If both are zero the point is singular
    // too.
    return du.LengthSquared() <= 1e-20 * scale || dv.LengthSquared() <= 1e-20 * scale;
}

bool IsRemovableVertex(const IwVertex* vertex) {
    if (!vertex || vertex->GetEdgeCount() != 2)
        return false;
    IwTArray<IwEdge*> edges;
    vertex->GetEdges(edges);
    IwVector3d tangents[2];
    bool seams[2];
    for (int k = 0; k < 2; ++k) {
        const IwEdge* edge = edges[k];
        // A closed edge has this vertex at both ends, so there would be no single end tangent to
        // compare.
        if (edge->IsClosed())
            return false;
        seams[k] = false;
        IwTArray<IwFace*> faces;
        edge->GetFaces(faces);
        for (const IwFace* face : faces)
            if (face->GetSurface() && edge->IsSeam(face->GetSurface(), 0))
                seams[k] = true;
        const bool atStart = edge->GetStartVertex() == vertex;
        IwVector3d t;
        if (edge->GetEndTangent(atStart, t) != IW_SUCCESS || t.LengthSquared() < 1e-24)
            return false;
        t = t.Unit();
        // Both tangents are made to point away from the vertex, whichever way the edges run; a
        // smooth passage then has them opposite, with a dot product of -1.
        tangents[k] = atStart ? t : -t;
    }
    // The bound is the cosine of 2.5°: a bend of 2° (0.9994) passes, one of 3° (0.9986) does not.
    // A seam may join only a seam, since merging it with an ordinary edge would leave one edge
    // that is a seam along part of its length.
    if (seams[0] != seams[1] || -tangents[0].Dot(tangents[1]) < 0.9990482215818578)
        return false;
    IwTArray<IwVertexuse*> uses;
    vertex->GetVertexuses(uses);
    for (const IwVertexuse* use : uses)
        if (VertexuseAtSingularity(use))
            return false;
    return true;
}

// Projects edge curves onto the face's surface for upward edge-uses that have no trim yet, and
// returns how many were made. Existing trims are kept, so a second call only retries what was
// skipped.
int CreateUVTrimCurves(IwBrep* brep) {
    if (!brep)
        return 0;
    int made = 0;
    for (size_t f = 0; f < brep->GetFaceCount(); ++f) {
        const IwSurface* surface = brep->GetFace(f)->GetSurface();
        IwTArray<IwLoopuse*> loops;
        brep->GetFace(f)->GetUpwardLoopuses(loops);
        for (size_t l = 0; l < loops.GetSize(); ++l) {
            IwTArray<IwEdgeuse*> uses;
            loops[l]->GetEdgeuses(uses);
            for (size_t u = 0; u < uses.GetSize(); ++u) {
                IwEdgeuse* use = uses[u];
                const IwEdge* edge = use->GetEdge();
                // A seam needs one curve on each side of the surface's seam: not made here.
                if (use->GetUVTrimCurve() || edge->IsSeam() || !edge->GetCurve() || !surface)
                    continue;
                try {
                    Handle(Geom_Curve) curve = edge->GetCurve()->GetGeomCurve();
                    Handle(Geom_Surface) geom = surface->GetGeomSurface();
                    const IwExtent1d& interval = edge->GetInterval();
                    if (curve.IsNull() || geom.IsNull())
                        continue;
                    // Not const because Curve2d takes the tolerance by reference and may write
                    // back the one it reached; the floor of 1e-7 keeps a tiny edge tolerance from
                    // asking too much of the projection.
                    double tolerance = std::max(edge->GetTolerance(), 1e-7);
                    Handle(Geom2d_Curve) uv =
                        GeomProjLib::Curve2d(curve, interval.GetMin(), interval.GetMax(), geom, tolerance);
                    if (uv.IsNull())
                        continue;
                    if (IwCurve* trim = IwCurve::CreateFromGeom2d(brep->GetContext(), uv, interval.GetMin(),
                                                                  interval.GetMax())) {
                        use->SetUVTrimCurve(trim);
                        ++made;
                    }
                } catch (const Standard_Failure&) {
                    // The geometry library reports failures by throwing; caught per edge, one bad
                    // projection costs that trim alone and the rest are still made.
                    continue;
                }
            }
        }
    }
    return made;
}

// CleanBRepEdges passes over wires, because IsStrutEdge rejects them, so DeleteWireEdges is needed
// as a step of its own.
void TidyBrepAfterEdit(IwBrep* brep) {
    if (!brep)
        return;
    TrimEdgeCurvesToEdges(brep);
    CleanBRepEdges(brep);
    DeleteWireEdges(brep);
}
