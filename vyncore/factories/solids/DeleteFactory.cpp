#include "factories/solids/DeleteFactory.h"

#include <algorithm>
#include <set>

#include "document/ObjectList.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/ObjectKinds.h"
#include "kernel/geom/IwBSplineCurve.h"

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
    for (const ComPtr<IVynGeomObject>& item : list->Items()) {
        GeomObjectBase* base = GetGeomObjectBaseOf(item.Get());
        if (!base)
            continue;
        Curve* curve = AsCurve(base);
        if (curve && IsStandaloneCurveObject(curve) && !curve->IsSelected() && curve->GetShowPoints()) {
            std::size_t selected = 0;
            const auto& points = curve->GetControlPoints();
            for (const ControlPointEntry& entry : points)
                selected += (entry.flags & kControlPointSelected) != 0;
            if (selected > 0 && selected < points.size()) {
                // Some of its points: the curve is replaced by a copy without them, never deleted.
                if (Curve* copy = RemoveSelectedControlPoints(curve)) {
                    originals.push_back(item);
                    created.emplace_back(ToIVynGeomObject(copy));
                    RelateObjects(curve, copy, Relation_ReplacesOneForOne);
                }
                continue;
            }
        }
        if (IsTopLevelGeomObject(base)) {
            if (deleted.insert(base).second)
                originals.push_back(item);
        } else if (Face* face = AsFace(base)) {
            faces.push_back(face);
        }
    }
    FaceGroups groups;
    GroupFacesByOwnerBRep(faces, groups);
    for (auto& [owner, picked] : groups) {
        if (!owner || deleted.count(owner))
            continue;
        deleted.insert(owner);
        originals.emplace_back(ToIVynGeomObject(owner));
        std::set<Face*> gone(picked.begin(), picked.end());
        std::vector<Face*> rest;
        for (Face* face : owner->GetFaces())
            if (face && !gone.count(face))
                rest.push_back(face);
        if (rest.empty())
            continue;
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
}
