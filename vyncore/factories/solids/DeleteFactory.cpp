/*
 * Turns the picked objects into deletions and replacements. ProcessObjects sorts the list in one
 * pass: curves with some points selected are rebuilt at once, top-level objects go straight to
 * originals, and loose faces and edges are set aside. Faces are then handled by owner before edges
 * are, because the shared set of deleted objects tells the edge step which B-reps are already
 * being replaced. Trimming loops are removed from a copy first, and stray edges and vertices are
 * cleaned up afterwards.
 */
#include "factories/solids/DeleteFactory.h"

#include <algorithm>
#include <set>

#include "core/KernelContext.h"
#include "document/ObjectList.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/ObjectKinds.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/topo/IwBrep.h"

// Edges go before vertices, because deleting a wire edge can leave its end vertices with nothing
// attached. Both lists are gathered up front, so deletion does not disturb the iteration.
void MarkUsedTopology(IwBrep* brep) {
    if (!brep)
        return;
    IwTArray<IwEdge*> edges;
    brep->GetEdges(edges);
    for (size_t i = 0; i < edges.GetSize(); ++i)
        if (edges[i]->IsWire())
            brep->DeleteEdge(edges[i]);
    IwTArray<IwVertex*> vertices;
    brep->GetVertices(vertices);
    for (size_t i = 0; i < vertices.GetSize(); ++i)
        if (vertices[i]->IsShellVertex())
            brep->DeleteVertex(vertices[i]);
    brep->NoteEdit();
}

void RemoveLoop(IwLoop* loop, bool remark) {
    // The face is read before the removal, since the loop is gone afterwards and could not lead
    // back to the B-rep.
    IwFace* face = loop ? loop->GetFace() : nullptr;
    if (!face || face->RemoveLoop(loop) != IW_SUCCESS)
        return;
    if (remark)
        MarkUsedTopology(face->GetBrep());
}

namespace {

// Every edge of the loop picked, and each used by this face alone (naked, or a seam of its surface).
bool LoopIsPicked(const IwLoop* loop, const std::set<const IwEdge*>& picked) {
    IwTArray<IwEdgeuse*> uses;
    loop->GetUpwardLoopuse()->GetEdgeuses(uses);
    for (size_t u = 0; u < uses.GetSize(); ++u) {
        const IwEdge* edge = uses[u]->GetEdge();
        if (!edge || !picked.count(edge))
            return false;
        // A seam edge has two uses, both in this face, and passes. An edge shared with a
        // neighbouring face fails, since removing the loop would open the joint between them.
        for (size_t k = 0; k < edge->GetEdgeuseCount(); ++k)
            if (edge->GetEdgeuse(k)->GetFace() != loop->GetFace())
                return false;
    }
    return true;
}

// The owner's copy without the loops whose edges were all picked; faces that lost their outer loop take
// their surface's whole extent. Null when no loop is to go or the copy fails.
IwBrep* RemovePickedLoops(const IwBrep* owner, const std::set<const IwEdge*>& picked) {
    // Indices are stored instead of pointers, because the loops are found on the owner but removed
    // from its copy. This relies on the copy keeping the order of faces and loops.
    std::vector<std::pair<size_t, std::vector<size_t>>> doomed; // face index, loop indices
    bool outerGoes = false;
    for (size_t f = 0; f < owner->GetFaceCount(); ++f) {
        IwTArray<IwLoop*> loops;
        owner->GetFace(f)->GetLoops(loops);
        std::vector<size_t> gone;
        for (size_t l = 0; l < loops.GetSize(); ++l)
            if (LoopIsPicked(loops[l], picked))
                gone.push_back(l);
        if (gone.empty())
            continue;
        // Loop 0 is taken as the outer one. The indices are gathered in ascending order, so
        // looking at the first is enough.
        outerGoes = outerGoes || gone.front() == 0;
        doomed.emplace_back(f, std::move(gone));
    }
    if (doomed.empty())
        return nullptr;
    std::unique_ptr<IwBrep> copy(CopyBrep(owner));
    if (!copy || copy->GetFaceCount() != owner->GetFaceCount())
        return nullptr;
    IwTArray<IwFace*> untrim;
    for (const auto& [f, gone] : doomed) {
        IwFace* face = copy->GetFace(f);
        IwTArray<IwLoop*> loops;
        // The loops are listed once before any is removed, so the stored indices still point at
        // the right loops while the face shrinks.
        face->GetLoops(loops);
        for (size_t l : gone)
            if (l < loops.GetSize())
                RemoveLoop(loops[l], false);
        if (gone.front() == 0)
            untrim.Add(face);
    }
    // One cleanup after the last removal serves the whole copy, which is why RemoveLoop is called
    // with remark false.
    MarkUsedTopology(copy.get());
    if (outerGoes) {
        IwBrep* untrimmed = IwPrimitiveCreation::CreateUntrimmedFaces(GetKernelContext(), copy.get(), untrim);
        if (!untrimmed)
            return nullptr;
        // The untrimmed result replaces the working copy, which is freed here. It had to live
        // until now because untrim points at its faces.
        copy.reset(untrimmed);
    }
    return copy.release();
}

} // namespace

// Works on open curves of one segment and rebuilds from the remaining positions alone, so the old
// knots are not carried over.
Curve* RemoveSelectedControlPoints(const Curve* curve) {
    if (!curve || curve->IsClosed() || curve->GetSegmentCount() != 1 || !curve->GetIwCurve())
        return nullptr;
    std::vector<Point3d> kept;
    std::size_t selected = 0;
    for (const ControlPointEntry& entry : curve->GetControlPoints()) {
        if (entry.flags & kControlPointSelected)
            ++selected;
        else
            kept.push_back(entry.point);
    }
    if (selected == 0 || kept.size() < 2)
        return nullptr;
    // A degree needs at least one more point than its value. A cubic with six points and three
    // selected keeps three, so the degree becomes min(3, 2) = 2.
    const int degree = std::min<int>(int(curve->GetIwCurve()->GetDegree()), int(kept.size()) - 1);
    IwBSplineCurve* made = CurveFromControlPoints(kept.data(), int(kept.size()), degree);
    return made ? CreateCurveObjectFromIwCurve(made, const_cast<Curve*>(curve), false, true) : nullptr;
}

DeleteFactory::DeleteFactory() {
    createdNotPickableWhilePreviewing = true;
    preserveCachedCalculations = true;
}

void DeleteFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

void DeleteFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(0, list))
        return;
    std::set<GeomObjectBase*> deleted;
    std::vector<Face*> faces;
    std::vector<Curve*> edges;
    for (const ComPtr<IVynGeomObject>& item : list->Items()) {
        GeomObjectBase* base = GetGeomObjectBaseOf(item.Get());
        if (!base)
            continue;
        Curve* curve = AsCurve(base);
        // A curve that is itself selected skips this branch and is deleted whole, whatever its
        // points say.
        if (curve && IsStandaloneCurveObject(curve) && !curve->IsSelected() && curve->GetShowPoints()) {
            std::size_t selected = 0;
            const auto& points = curve->GetControlPoints();
            for (const ControlPointEntry& entry : points)
                selected += (entry.flags & kControlPointSelected) != 0;
            // With two of five points selected the curve is edited. With all five selected the
            // test fails and the curve goes on to be deleted as an object.
            if (selected > 0 && selected < points.size()) {
                // Some of its points: the curve is replaced by a copy without them, never deleted.
                if (Curve* copy = RemoveSelectedControlPoints(curve)) {
                    originals.push_back(item);
                    created.emplace_back(ToIVynGeomObject(copy));
                    RelateObjects(curve, copy, Relation_ReplacesOneForOne);
                }
                // Also reached when no copy could be made, for instance with fewer than two points
                // left, and then the curve stays as it is.
                continue;
            }
        }
        if (IsTopLevelGeomObject(base)) {
            // The set lets an object listed twice enter originals only once.
            if (deleted.insert(base).second)
                originals.push_back(item);
        } else if (Face* face = AsFace(base)) {
            faces.push_back(face);
        } else if (curve && curve->GetOwnerBRep() && curve->GetEdge()) {
            edges.push_back(curve);
        }
    }
    FaceGroups groups;
    GroupFacesByOwnerBRep(faces, groups);
    for (auto& [owner, picked] : groups) {
        // The owner may itself be in the list, and then its faces need no work of their own.
        if (!owner || deleted.count(owner))
            continue;
        // Recording the owner here also makes the edge step below pass over it.
        deleted.insert(owner);
        originals.emplace_back(ToIVynGeomObject(owner));
        std::set<Face*> gone(picked.begin(), picked.end());
        std::vector<Face*> rest;
        for (Face* face : owner->GetFaces())
            if (face && !gone.count(face))
                rest.push_back(face);
        // Every face was picked, so the owner goes without a replacement.
        if (rest.empty())
            continue;
        // The remaining faces may fall apart into several pieces. Taking the middle out of a strip
        // of three can leave two B-reps, and the relation below then becomes one to many.
        std::vector<IwBrep*> pieces;
        CopyFacesToSeparateBReps(rest, pieces);
        std::vector<GeomObjectBase*> made;
        for (IwBrep* piece : pieces)
            if (BRep* object = CreateBRepObject(piece, owner, nullptr, false)) {
                created.emplace_back(ToIVynGeomObject(object));
                made.push_back(object);
            }
        if (!made.empty())
            RelateObjects(owner, made, made.size() == 1 ? Relation_ReplacesOneForOne : Relation_Replaces);
    }
    // Trimming loops whose edges are all picked, in B-reps no face of which was picked.
    EdgeGroups edgeGroups;
    GroupEdgesByOwnerBRep(edges, edgeGroups);
    for (auto& [owner, picked] : edgeGroups) {
        if (!owner || deleted.count(owner) || !owner->GetIwBrep())
            continue;
        std::set<const IwEdge*> pickedEdges;
        for (Curve* edge : picked)
            pickedEdges.insert(edge->GetEdge());
        IwBrep* copy = RemovePickedLoops(owner->GetIwBrep(), pickedEdges);
        // Nothing has been recorded yet, so a B-rep with no fully picked loop stays in the
        // document unchanged.
        if (!copy)
            continue;
        BRep* object = CreateBRepObject(copy, owner, nullptr, false);
        if (!object)
            continue;
        originals.emplace_back(ToIVynGeomObject(owner));
        created.emplace_back(ToIVynGeomObject(object));
        RelateObjects(owner, object, Relation_ReplacesOneForOne);
    }
}
