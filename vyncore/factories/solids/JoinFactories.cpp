/*
 * Turns the curves and B-reps of one input list into joined, separated, shrunk or vertex-merged
 * replacements. Each ProcessObjects reads the list from input 0, fills created with the new
 * objects and originals with the ones they stand in for. Kernel geometry is copied before it is
 * edited, so the source objects keep theirs. A step that fails for one object is skipped and the
 * loop goes on with the next. SeparateFactory also remembers the unpicked pieces it makes, because
 * SelectObjectsNow needs them after the objects exist.
 */
#include "factories/solids/JoinFactories.h"

#include <algorithm>
#include <list>
#include <map>
#include <set>

#include "core/KernelContext.h"
#include "document/ObjectList.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveChains.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"

namespace {

// Null is ignored, so a caller may pass a result without testing it first.
void AddTo(GeomObjectVector& list, GeomObjectBase* object) {
    if (object)
        list.emplace_back(ToIVynGeomObject(object));
}

// The chain's standalone curve the user selected first (smallest selection stamp), or null.
GeomObjectBase* FirstSelectedCurve(const CurveChain& chain) {
    GeomObjectBase* winner = nullptr;
    // Nodes without an object and curves that are not standalone do not compete. With stamps 7, 3
    // and 5 the curve stamped 3 wins; the strict comparison keeps the earlier node on a tie.
    for (const CurveChainNode& node : chain.nodes) {
        GeomObjectBase* object = node.object.Get();
        if (!object || !IsCurveObject(object) || !IsStandaloneCurveObject(object))
            continue;
        if (!winner || object->GetSelectionBlock().stamp < winner->GetSelectionBlock().stamp)
            winner = object;
    }
    return winner;
}

// Replaces each chain of two or more curves by one curve. Curves are first grouped into chains, so
// one call can produce several joined curves.
void JoinCurves(ObjectList* list, GeomObjectVector& originals, GeomObjectVector& created) {
    std::vector<Curve*> curves;
    if (!list->CollectCurves(curves))
        return;
    std::list<CurveChain> chains;
    BuildCurveChains(curves, chains);
    for (const CurveChain& chain : chains) {
        // A chain of one curve has nothing to join; going on would only replace the curve by a
        // copy of itself.
        if (chain.nodes.size() < 2)
            continue;
        std::vector<IwBSplineCurve*> pieces;
        chain.GetCurves(pieces);
        if (pieces.empty())
            continue;
        // The curve passed as second argument is null when the chain has no standalone curve.
        Curve* joined = CreateCurveObjectFromVector(pieces, FirstSelectedCurve(chain), false, true);
        // The pieces belong to this function. They are freed before the result is tested, so a
        // failed join releases them too.
        for (IwBSplineCurve* left : pieces)
            delete left;
        if (!joined)
            continue;
        AddTo(created, joined);
        // A node that is not a standalone curve lends its shape to the joined curve but is not
        // reported as replaced.
        for (const CurveChainNode& node : chain.nodes)
            if (node.object && IsCurveObject(node.object.Get()) && IsStandaloneCurveObject(node.object.Get()))
                AddTo(originals, node.object.Get());
    }
}

// Collects copies of all open B-reps in one body, sews that body and makes an object of each piece
// that comes out. The number of results therefore follows from what connects, not from the number
// of inputs.
void JoinBReps(ObjectList* list, const MergeSourceIds& sources, GeomObjectVector& originals,
               GeomObjectVector& created) {
    std::vector<BRep*> breps;
    if (!list->CollectBReps(breps))
        return;
    IwBrep* body = new IwBrep(GetKernelContext());
    std::vector<BRep*> merged;
    for (BRep* brep : breps) {
        // A B-rep without naked edges offers nothing to sew to. It is left out of both the body
        // and the originals, so it stays as it is.
        if (!brep->GetIwBrep() || !BRepHasNakedEdges(brep->GetIwBrep()))
            continue;
        IwBrep* copy = CopyBrep(brep->GetIwBrep());
        if (!copy)
            continue;
        // The copy is freed whether or not the merge worked; only a successful merge marks the
        // source for replacement, since otherwise its faces are not in the body.
        const bool ok = body->MergeBrep(copy, 0, 0, 0) == IW_SUCCESS;
        delete copy;
        if (ok)
            merged.push_back(brep);
    }
    // Until it goes to the sewing step the empty body is still owned here and has to be deleted.
    if (merged.empty()) {
        delete body;
        return;
    }
    SetBRepTolerance(body, 0, false);
    std::vector<IwBrep*> pieces;
    SewAndSeparateBRep(body, pieces);
    for (IwBrep* piece : pieces) {
        BRep* object = CreateBRepObject(piece, nullptr, nullptr, false);
        if (!object)
            continue;
        // A piece may stem from several B-reps, so no single source is given at creation and the
        // properties come from the merge sources instead.
        TakePropertiesFromMergeSources(object, sources);
        AddTo(created, object);
    }
    // Every merged B-rep is replaced, even one that found no neighbour: its faces are in the body
    // and come back as a piece of their own.
    for (BRep* brep : merged)
        AddTo(originals, brep);
}

// One B-rep object per connected piece of the faces of source, appended to created (and to extra).
void AddFacePieces(const IwBrep* source, const std::vector<IwFace*>& faces, GeomObjectVector& created,
                   std::vector<ComPtr<IVynGeomObject>>* extra) {
    if (faces.empty())
        return;
    // Only the given faces are copied, so the source can be used again for the complementary set
    // of faces.
    IwBrep* copy = CopyFacesToNewBRep(source, faces);
    if (!copy)
        return;
    std::vector<IwBrep*> pieces;
    SeparateBRep(copy, pieces);
    for (IwBrep* piece : pieces) {
        BRep* object = CreateBRepObject(piece, nullptr, nullptr, false);
        if (!object)
            continue;
        AddTo(created, object);
        // The same object goes into both lists; extra lets the caller find these pieces again
        // later.
        if (extra)
            extra->emplace_back(ToIVynGeomObject(object));
    }
}

// Makes one object per face, even for faces that adjoin, unlike AddFacePieces, which keeps
// connected faces together. A B-rep with a single face is already separate and is left alone.
void SeparateWholeBRep(BRep* brep, GeomObjectVector& originals, GeomObjectVector& created) {
    IwBrep* kernel = brep->GetIwBrep();
    if (!kernel || kernel->GetFaceCount() == 1)
        return;
    bool any = false;
    for (size_t i = 0; i < kernel->GetFaceCount(); ++i) {
        IwBrep* single = CopyFaceToNewBRep(kernel->GetFace(i));
        if (!single)
            continue;
        if (BRep* object = CreateBRepObject(single, brep, nullptr, false)) {
            AddTo(created, object);
            any = true;
        }
    }
    // The B-rep is given up only if at least one face became an object; otherwise it would be
    // replaced by nothing.
    if (any)
        AddTo(originals, brep);
}

// Removes each vertex (found again by its point: a removal rebuilds the B-rep's topology) with its first
// edge; a vertex the kernel refuses stays.
void RemoveVertices(IwBrep* brep, const std::vector<IwVertex*>& vertices) {
    // The points are copied out before the first removal, while the vertex pointers are still
    // good.
    std::vector<IwPoint3d> points;
    for (const IwVertex* vertex : vertices)
        points.push_back(vertex->GetPoint());
    for (const IwPoint3d& point : points) {
        IwVertex* found = nullptr;
        // An exact match is enough, because the points were read from this same B-rep.
        for (size_t i = 0; i < brep->GetVertexCount() && !found; ++i)
            if (brep->GetVertex(i)->GetPoint().DistanceBetween(point) == 0)
                found = brep->GetVertex(i);
        // Asked again although the caller has already tested the vertex, since an earlier removal
        // may have changed the edges around it.
        if (found && IsRemovableVertex(found))
            brep->DeleteTopologicalVertex(found, FirstEdgeOfVertex(found));
    }
}

} // namespace

JoinFactory::JoinFactory() {
    selectCreatedAfterUpdate = true;
    pauseBeforeSelecting = true;
    asyncAllowed = true;
    noHistory = true;
}

void JoinFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

void JoinFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(0, list) || !list)
        return;
    // Collected once for all B-rep pieces; joining curves does not use it.
    MergeSourceIds sources;
    CollectMergeSourceIds(this, sources);
    JoinCurves(list.Get(), originals, created);
    JoinBReps(list.Get(), sources, originals, created);
}

SeparateFactory::SeparateFactory() {
    selectCreatedAfterUpdate = true;
    pauseBeforeSelecting = true;
    noHistory = true;
}

void SeparateFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

// Works in three stages: curves into segments, picked faces out of their B-reps, then whole B-reps
// into faces. The second stage passes B-reps with all faces picked on to the third.
void SeparateFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(0, list) || !list)
        return;
    std::vector<Curve*> curves;
    list->CollectCurves(curves);
    for (Curve* curve : curves) {
        // A curve of one segment cannot be split further and stays untouched.
        if (curve->GetSegmentCount() < 2)
            continue;
        bool any = false;
        for (const CComClassPtr<CurveSegment>& segment : curve->GetSegments()) {
            IwBSplineCurve* copy = segment ? CopyBSplineCurve(segment->GetIwCurve()) : nullptr;
            if (!copy)
                continue;
            if (Curve* piece = CreateCurveObjectFromIwCurve(copy, curve, false, true)) {
                AddTo(created, piece);
                any = true;
            }
        }
        // A curve that belongs to a B-rep yields separate segments too, but it is not listed as
        // replaced, because the B-rep still needs it.
        if (any && HasNoOwnerBRep(curve))
            AddTo(originals, curve);
    }
    std::vector<Face*> faces;
    list->CollectFaces(faces, false);
    FaceGroups groups;
    // Grouping handles each owner once, however many of its faces were picked.
    GroupFacesByOwnerBRep(faces, groups);
    std::set<BRep*> whole;
    for (const auto& [owner, picked] : groups) {
        IwBrep* kernel = owner ? owner->GetIwBrep() : nullptr;
        if (!kernel)
            continue;
        std::vector<IwFace*> in, out;
        // Keeps each kernel face once, so a face listed twice is not copied twice; faces without
        // kernel geometry drop out.
        for (Face* face : picked)
            if (face->GetIwFace() && std::find(in.begin(), in.end(), face->GetIwFace()) == in.end())
                in.push_back(face->GetIwFace());
        for (size_t i = 0; i < kernel->GetFaceCount(); ++i)
            if (std::find(in.begin(), in.end(), kernel->GetFace(i)) == in.end())
                out.push_back(kernel->GetFace(i));
        // With 2 of 6 faces picked, in holds 2 and out holds 4, and both sets become new pieces.
        // With all 6 picked, out is empty and the B-rep is split into six single faces below
        // instead of being rebuilt as it was.
        if (out.empty()) {
            whole.insert(owner);
            continue;
        }
        // No picked face has usable geometry here, so the B-rep is kept.
        if (in.empty())
            continue;
        AddFacePieces(kernel, in, created, nullptr);
        // Only the pieces of the unpicked faces are recorded in remainder, for SelectObjectsNow to
        // deselect.
        AddFacePieces(kernel, out, created, &remainder);
        AddTo(originals, owner);
    }
    std::vector<BRep*> breps;
    list->CollectBReps(breps);
    // A B-rep that was listed itself and also had all its faces picked must be separated only
    // once.
    for (BRep* owner : whole)
        if (std::find(breps.begin(), breps.end(), owner) == breps.end())
            breps.push_back(owner);
    for (BRep* brep : breps)
        SeparateWholeBRep(brep, originals, created);
}

void SeparateFactory::SelectObjectsNow() {
    GeometryFactoryBase::SelectObjectsNow();
    for (const ComPtr<IVynGeomObject>& object : remainder)
        if (GeomObjectBase* base = GetGeomObjectBaseOf(object.Get()))
            base->SetSelected(false);
}

ShrinkTrimmedSrfFactory::ShrinkTrimmedSrfFactory() {
    noHistory = true;
}

void ShrinkTrimmedSrfFactory::GetInputDescriptions(const InputDescriptor** table,
                                                   std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

void ShrinkTrimmedSrfFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(0, list) || !list)
        return;
    std::vector<BRep*> breps;
    list->CollectBReps(breps);
    for (BRep* brep : breps) {
        IwBrep* copy = brep->GetIwBrep() ? CopyBrep(brep->GetIwBrep()) : nullptr;
        if (!copy)
            continue;
        CleanBRepEdges(copy);
        // On failure the copy is dropped and the B-rep keeps its present surfaces.
        if (copy->ShrinkGeometry() != IW_SUCCESS) {
            delete copy;
            continue;
        }
        BRep* shrunk = CreateBRepObject(copy, brep, nullptr, false);
        if (!shrunk)
            continue;
        RelateObjects(brep, shrunk, Relation_ReplacesOneForOne);
        AddTo(created, shrunk);
        AddTo(originals, brep);
    }
}

MergeFactory::MergeFactory() {
    noHistory = true;
}

void MergeFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

// Gathers edges from three places: picked edges, the edges around picked faces and all edges of
// picked B-reps. In a copy of each owner it then removes the vertices whose edges were all
// gathered.
void MergeFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(0, list) || !list)
        return;
    std::vector<Curve*> edges;
    list->CollectEdges(edges);
    std::vector<Face*> faces;
    list->CollectFaces(faces, true);
    for (Face* face : faces)
        if (BRep* owner = AsBRep(GetFaceOwnerBRep(face)))
            for (Curve* edge : owner->GetEdgeCurves())
                if (edge && edge->GetEdge()) {
                    // The face is compared with the faces on each edge of its owner, so only the
                    // edges that bound it are taken.
                    IwTArray<IwFace*> edgeFaces;
                    edge->GetEdge()->GetFaces(edgeFaces);
                    for (size_t i = 0; i < edgeFaces.GetSize(); ++i)
                        if (edgeFaces[i] == face->GetIwFace())
                            edges.push_back(edge);
                }
    std::vector<BRep*> breps;
    list->CollectBReps(breps);
    for (BRep* brep : breps)
        for (Curve* edge : brep->GetEdgeCurves())
            if (edge)
                edges.push_back(edge);
    EdgeGroups groups;
    GroupEdgesByOwnerBRep(edges, groups);
    for (const auto& group : groups) {
        std::map<IwEdge*, IwEdge*> edgeMap;
        IwBrep* copy = CopyOwnerBRepMappingEdges(group, edgeMap);
        if (!copy)
            continue;
        // Holds the edges of the copy, not of the original, because the vertices tested below
        // belong to the copy. As a set it counts an edge once even if it was gathered twice.
        std::set<IwEdge*> matched;
        for (const auto& [from, to] : edgeMap)
            matched.insert(to);
        // The candidates first: removing one changes the edges of the next.
        std::vector<IwVertex*> candidates;
        for (size_t i = 0; i < copy->GetVertexCount(); ++i) {
            IwVertex* vertex = copy->GetVertex(i);
            IwTArray<IwEdge*> vertexEdges;
            vertex->GetEdges(vertexEdges);
            // A vertex with no edges must not qualify, so the test starts false for it. If one of
            // two edges at a vertex was not gathered, the vertex stays.
            bool all = vertexEdges.GetSize() > 0;
            for (size_t k = 0; k < vertexEdges.GetSize() && all; ++k)
                all = matched.count(vertexEdges[k]) > 0;
            if (all && IsRemovableVertex(vertex))
                candidates.push_back(vertex);
        }
        RemoveVertices(copy, candidates);
        BRep* result = CreateBRepObject(copy, group.first, nullptr, false);
        if (!result)
            continue;
        RelateObjects(group.first, result, Relation_ReplacesOneForOne);
        AddTo(created, result);
        AddTo(originals, group.first);
    }
}
