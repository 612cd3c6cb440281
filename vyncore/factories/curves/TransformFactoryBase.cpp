/*
 * Carries a selection through a transform, from gathering input 0 to adding the results and
 * hiding, restoring or erasing the originals. ProcessObjects gathers the objects, lets proxies
 * take over part of a big preview and hands the rest to the virtual TransformObjects, which
 * reports its results in created and createdToOriginal. Adding the results follows that map back
 * to the state saved for the original, so the map has to belong to the same pass as the objects
 * being added. Hiding and restoring gather input 0 anew and ignore the list they are given.
 */
#include "factories/curves/TransformFactoryBase.h"

#include <set>

#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectList.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/FrameRoutines.h"
#include "geometry/ObjectKinds.h"

namespace {

// Faces, curve segments and B-rep edge curves are parts of a larger object, so moving one by
// itself would tear it out of its owner.
bool IsSubObject(GeomObjectBase* object) {
    return IsFaceObject(object) || IsCurveSegmentObject(object) || IsBRepEdgeCurve(object);
}

bool IsWholeCurve(GeomObjectBase* object) {
    return IsCurveObject(object);
}

} // namespace

bool HasSelectedControlPoint(const GeomObjectBase* object) {
    // Null gives false, and so does an object with its points switched off, even if a point still
    // carries the selected flag.
    if (!object || !object->GetShowPoints())
        return false;
    for (const ControlPointEntry& entry : object->GetControlPoints())
        if (entry.flags & kControlPointSelected)
            return true;
    return false;
}

bool TransformFactoryBase::GetTransform(Matrix4d&, Matrix4d&) {
    return false;
}

// The other methods ask this function and not the field, so an override changes filtering,
// relations, selection and erasing together.
bool TransformFactoryBase::IsMakeCopies() {
    return makeCopiesDefault;
}

bool TransformFactoryBase::TransformObjects(const std::vector<IVynGeomObject*>&, GeomObjectVector&) {
    return false;
}

bool TransformFactoryBase::GetTransformInputObjects(GeomObjectVector& out) {
    // Cleared before the input is read, so a failure leaves the list empty and not with the
    // objects of an earlier call.
    out.clear();
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(0, list))
        return false;
    const bool copies = IsMakeCopies();
    for (const ComPtr<IVynGeomObject>& item : list->Items()) {
        GeomObjectBase* base = GetGeomObjectBaseOf(item.Get());
        if (!base)
            continue;
        // Sub-objects are copied, never moved.
        if (!copies && IsSubObject(base))
            continue;
        out.push_back(item);
    }
    // Runs on the filtered list, so the objects dropped above are not passed on for saving.
    SaveOriginalObjectsSelection(out, false);
    return true;
}

void TransformFactoryBase::DecideTransformProxies(const GeomObjectVector& objects, bool& brepProxies,
                                                  bool& curveProxies, Matrix4d* matrix, Matrix4d* companion) {
    // Everything is reset first; outside a foreground preview the function stops with proxies off,
    // and the final results are real objects.
    transformProxiesInUse = false;
    brepProxies = false;
    curveProxies = false;
    bool allowed = previewing && !computingInBackground;
    // With null matrices the transform is not asked for at all, and proxies stay allowed.
    if (allowed && matrix && companion && !GetTransform(*matrix, *companion))
        allowed = false;
    if (!allowed)
        return;
    std::uint64_t faces = 0;
    std::size_t curves = 0;
    for (const ComPtr<IVynGeomObject>& object : objects) {
        GeomObjectBase* base = GetGeomObjectBaseOf(object.Get());
        // An object with a selected control point does not count, because RunTransformPass keeps
        // it on the real path even when proxies are on.
        if (!base || HasSelectedControlPoint(base))
            continue;
        // B-reps weigh by their faces: two boxes of six faces and one picked face count as 13.
        if (BRep* brep = AsBRep(base))
            faces += brep->GetFaces().size();
        else if (IsFaceObject(base))
            faces += 1;
        else if (IsWholeCurve(base))
            ++curves;
    }
    const std::int32_t setting = GetGeometryDatabase()->GetProxyGenerationNumFaces();
    // The face limit is inclusive, so a setting of 0 turns proxies on for any selection. A
    // negative setting becomes an unsigned number above two billion.
    brepProxies = faces >= static_cast<std::uint32_t>(setting);
    // The curve limit is exclusive: 1000 curves are still transformed for real, 1001 are drawn
    // through proxies.
    curveProxies = curves > kCurveProxyThreshold;
}

// Sorts the objects into proxies and a remaining list, then returns what TransformObjects says
// about the remaining ones. Objects shown by a proxy do not appear in created.
bool TransformFactoryBase::RunTransformPass(const GeomObjectVector& objects, GeomObjectVector& created) {
    created.clear();
    createdToOriginal.clear();
    Matrix4d matrix, companion;
    bool brepProxies = false, curveProxies = false;
    // When GetTransform fails both flags come back false, so the matrices are not used below.
    DecideTransformProxies(objects, brepProxies, curveProxies, &matrix, &companion);
    // Proxies of moved objects are drawn selected, proxies of copies are not.
    const bool selectedFlag = !IsMakeCopies();

    GeomObjectVector remaining;
    // Keeps the B-reps made from picked faces alive through the pass.
    GeomObjectVector faceCopies;
    if (brepProxies) {
        // Normals need the inverse transpose to stay perpendicular. Scaling x by 2 turns the
        // tangent (1, -1) into (2, -1); the normal (1, 1) must become (0.5, 1), whose dot product
        // with it is 1 - 1 = 0.
        Matrix4d normals = companion;
        TransposeMatrix(normals);
        // A set, so that a B-rep reached through several picked faces, or picked along with its
        // own face, gets one proxy.
        std::set<GeomObjectBase*> breps;
        for (const ComPtr<IVynGeomObject>& object : objects) {
            GeomObjectBase* base = GetGeomObjectBaseOf(object.Get());
            if (HasSelectedControlPoint(base))
                remaining.push_back(object);
            else if (IsBRepObject(base))
                breps.insert(base);
            else if (IsFaceObject(base) && GetFaceOwnerBRep(base))
                breps.insert(GetFaceOwnerBRep(base));
            else
                remaining.push_back(object);
        }
        for (GeomObjectBase* brep : breps)
            AddTransformProxy(brep, matrix, normals, selectedFlag);
    } else {
        // Without B-rep proxies the picked faces are first copied into B-reps of their own, and
        // these go to TransformObjects in place of the faces.
        std::vector<Face*> faces;
        for (const ComPtr<IVynGeomObject>& object : objects) {
            if (Face* face = AsFace(GetGeomObjectBaseOf(object.Get())))
                faces.push_back(face);
            else
                remaining.push_back(object);
        }
        if (!faces.empty()) {
            std::vector<IwBrep*> pieces;
            CopyFacesToSeparateBReps(faces, pieces);
            for (IwBrep* piece : pieces)
                if (BRep* copy = CreateBRepObject(piece, nullptr, nullptr, false)) {
                    faceCopies.emplace_back(ToIVynGeomObject(copy));
                    remaining.push_back(faceCopies.back());
                }
        }
    }
    // Works on what the step above left over, so curve proxies apply whether or not B-rep proxies
    // do.
    if (curveProxies) {
        GeomObjectVector kept;
        for (const ComPtr<IVynGeomObject>& object : remaining) {
            GeomObjectBase* base = GetGeomObjectBaseOf(object.Get());
            if (IsWholeCurve(base) && !HasSelectedControlPoint(base))
                AddTransformProxy(base, matrix, selectedFlag);
            else
                kept.push_back(object);
        }
        remaining = std::move(kept);
    }
    // Plain pointers borrowed from remaining, which must stay alive and unchanged until
    // TransformObjects returns.
    std::vector<IVynGeomObject*> pointers;
    pointers.reserve(remaining.size());
    for (const ComPtr<IVynGeomObject>& object : remaining)
        pointers.push_back(object.Get());
    return TransformObjects(pointers, created);
}

void TransformFactoryBase::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    GeomObjectVector objects;
    if (!GetTransformInputObjects(objects))
        return;
    // The pass fills local lists, and the caller's lists are replaced only on success; a failed
    // transform leaves both as they were.
    GeomObjectVector made;
    if (!RunTransformPass(objects, made))
        return;
    originals = std::move(objects);
    created = std::move(made);
}

void TransformFactoryBase::AppendTransformedCopy(IVynGeomObject* object, const Matrix4d& matrix,
                                                 const Matrix4d& companion, GeomObjectVector& created) {
    GeomObjectBase* base = GetGeomObjectBaseOf(object);
    if (!base)
        return;
    CComClassPtr<GeomObjectBase> copy;
    base->CreateTransformedCopy(matrix, companion, &copy);
    if (!copy)
        return;
    ComPtr<IVynGeomObject> made(ToIVynGeomObject(copy.Get()));
    created.push_back(made);
    // Keyed by the result, so AddCreatedObjectsToDatabase can go from result to original to saved
    // state.
    createdToOriginal[made] = ComPtr<IVynGeomObject>(object);
    RelateObjects(base, copy.Get(), IsMakeCopies() ? Relation_Copies : Relation_ReplacesOneForOne);
}

void TransformFactoryBase::TransformOneObject(IVynGeomObject* object, const Matrix4d& matrix,
                                              const Matrix4d& companion, bool brepProxies, bool curveProxies,
                                              GeomObjectVector& created) {
    GeomObjectBase* base = GetGeomObjectBaseOf(object);
    if (!base)
        return;
    const bool selectedFlag = !IsMakeCopies();
    // A selected control point overrides both proxy flags and sends the object on to the real copy
    // below.
    if (brepProxies && IsBRepObject(base) && !HasSelectedControlPoint(base)) {
        AddTransformProxy(base, matrix, companion, selectedFlag);
        return;
    }
    if (curveProxies && IsWholeCurve(base) && !HasSelectedControlPoint(base)) {
        AddTransformProxy(base, matrix, selectedFlag);
        return;
    }
    AppendTransformedCopy(object, matrix, companion, created);
}

void TransformFactoryBase::AddCreatedObjectsToDatabase(const GeomObjectVector& objects) {
    GeometryDatabase* database = GetGeometryDatabase();
    const bool copies = IsMakeCopies();
    for (const ComPtr<IVynGeomObject>& object : objects) {
        GeomObjectBase* base = GetGeomObjectBaseOf(object.Get());
        if (!base)
            continue;
        base->SetHitTest(false);
        if (!copies) {
            bool restored = false;
            // Two lookups in a row: the result gives its original, the original gives the saved
            // state. Either may miss, and then restored stays false.
            auto original = createdToOriginal.find(object);
            if (original != createdToOriginal.end()) {
                auto saved = savedObjectStates.find(original->second);
                if (saved != savedObjectStates.end()) {
                    base->RestoreState(saved->second);
                    restored = true;
                }
            }
            // A moved object without a saved state is simply selected, the same fallback that
            // RestoreOriginalObjects uses.
            if (!restored)
                base->SetFlag(GeomObjectFlag_Selected, true);
        }
        database->AddObject(base);
    }
}

// Can run again after originalsMode has changed, since each branch compares the current state with
// the wanted one and touches only what differs.
void TransformFactoryBase::HideOriginalObjects(const GeomObjectVector&) {
    if (originalsMode == OriginalsUntouched)
        return;
    GeomObjectVector objects;
    if (!GetTransformInputObjects(objects))
        return;
    bool touchedInDocument = false;
    for (const ComPtr<IVynGeomObject>& object : objects) {
        GeomObjectBase* base = GetGeomObjectBaseOf(object.Get());
        if (!base)
            continue;
        bool touched = false;
        if (originalsMode == OriginalsHidden) {
            if (!base->IsHidden()) {
                base->SetHidden(true);
                touched = true;
            }
        } else {
            // An object hidden under an earlier mode has to reappear before ghosting or plain
            // display can show.
            if (base->IsHidden()) {
                base->SetHidden(false);
                touched = true;
            }
            const std::int32_t ghosted = originalsMode == OriginalsGhosted ? 1 : 0;
            if (base->GetGhosted() != ghosted) {
                base->SetGhosted(ghosted);
                touched = true;
            }
            // Only ghosted originals lose their selection; in shown mode they keep it.
            if (originalsMode == OriginalsGhosted && base->IsSelected()) {
                base->SetSelected(false);
                touched = true;
            }
        }
        // The hit test map is dropped only for a real change to an object in the document, so
        // repeating the call with nothing to change leaves it alone.
        if (touched && base->GetReportedDatabaseState() == ObjectDatabaseState_InDatabase)
            touchedInDocument = true;
    }
    if (touchedInDocument)
        InvalidateHitTestMap();
}

void TransformFactoryBase::RestoreOriginalObjects(const GeomObjectVector&) {
    if (originalsMode == OriginalsUntouched)
        return;
    GeomObjectVector objects;
    if (!GetTransformInputObjects(objects))
        return;
    bool anyInDocument = false;
    for (const ComPtr<IVynGeomObject>& object : objects) {
        GeomObjectBase* base = GetGeomObjectBaseOf(object.Get());
        if (!base)
            continue;
        if (base->IsHidden())
            base->SetHidden(false);
        // Hiding and ghosting are both undone whatever the current mode, because the mode may have
        // changed since the originals were altered.
        base->SetGhosted(0);
        base->SetHitTest(true);
        auto saved = savedObjectStates.find(object);
        if (saved != savedObjectStates.end())
            base->RestoreState(saved->second);
        else
            base->SetSelected(true);
        anyInDocument = anyInDocument || base->GetReportedDatabaseState() == ObjectDatabaseState_InDatabase;
    }
    if (anyInDocument)
        InvalidateHitTestMap();
}

// Originals go away only for a move; with copies they stay beside the results.
void TransformFactoryBase::EraseOriginalObjects(const GeomObjectVector& objects) {
    if (!IsMakeCopies())
        DoEraseOriginalObjects(objects, false);
}

bool MatrixTransformFactoryBase::CalculateTransform() {
    return false;
}

bool MatrixTransformFactoryBase::GetTransform(Matrix4d& matrix, Matrix4d& companion) {
    // The matrices are worked out anew at every call, and the caller's stay unchanged on failure.
    if (!CalculateTransform())
        return false;
    matrix = transformMatrix;
    companion = companionMatrix;
    return true;
}

bool MatrixTransformFactoryBase::TransformObjects(const std::vector<IVynGeomObject*>& objects,
                                                  GeomObjectVector& created) {
    createdToOriginal.clear();
    // While previewing, DecideTransformProxies has already run this through GetTransform, so an
    // override must give the same answer when called twice on the same inputs.
    if (!CalculateTransform())
        return false;
    for (IVynGeomObject* object : objects)
        AppendTransformedCopy(object, transformMatrix, companionMatrix, created);
    return true;
}
