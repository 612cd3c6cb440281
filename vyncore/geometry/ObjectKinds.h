// What a geometry object is, its two views (GeomObjectBase* and IVynGeomObject*), and the walk from a
// sub-object to its owner. Every function accepts null and then answers false, null or 0; none takes or
// releases a reference.
//
// Tests on a GeomObjectBase* read the stored kind; tests on an IVynGeomObject* ask its Type getter, so they
// also work on a proxy. Turning an interface into its GeomObjectBase* works only for objects of this
// process: a proxy or a foreign handle gives null.
#pragma once

#include <cstdint>

#include "geometry/GeomObjectBase.h"
#include "objectmodel/GeomObjectInterfaces.h"

class CurveSegment;
class Curve;
class BRep;
class Face;
class ConstructionLine;
class PointObject;

// Views.
std::int32_t GetGeomObjectType(IVynGeomObject* object);
GeomObjectBase* GetGeomObjectBaseOf(IVynGeomObject* object);
IVynGeomObject* GetIVynGeomObject(GeomObjectBase* object);
IVynGeomObject* ToIVynGeomObject(GeomObjectBase* object);

// Kind tests on objects.
bool IsCurveSegmentObject(const GeomObjectBase* object);
bool IsCurveObject(const GeomObjectBase* object);
bool IsBRepObject(const GeomObjectBase* object);
bool IsFaceObject(const GeomObjectBase* object);
bool IsConstructionLineObject(const GeomObjectBase* object);
bool IsPointObject(const GeomObjectBase* object);

// Kind tests on interfaces.
bool IsCurveSegmentInterface(IVynGeomObject* object);
bool IsCurveInterface(IVynGeomObject* object);
bool IsBRepInterface(IVynGeomObject* object);
bool IsFaceInterface(IVynGeomObject* object);
bool IsConstructionLineInterface(IVynGeomObject* object);
bool IsPointObjectInterface(IVynGeomObject* object);
bool IsMeshObjectInterface(IVynGeomObject* object);

// Casts by the real class: null unless the object is one. A class declares its kind as
// `static constexpr GeomObject_Type kKind`.
template <class T> T* AsKind(GeomObjectBase* object) {
    if (!object || object->GetKind() != T::kKind)
        return nullptr;
    return dynamic_cast<T*>(object);
}
template <class T> T* QueryKind(IVynGeomObject* object) {
    if (GetGeomObjectType(object) != T::kKind)
        return nullptr;
    return dynamic_cast<T*>(GetGeomObjectBaseOf(object));
}
ConstructionLine* AsConstructionLine(GeomObjectBase* object);
ConstructionLine* QueryConstructionLine(IVynGeomObject* object);
PointObject* AsPointObject(GeomObjectBase* object);
PointObject* QueryPointObject(IVynGeomObject* object);
CurveSegment* AsCurveSegment(GeomObjectBase* object);
CurveSegment* QueryCurveSegment(IVynGeomObject* object);
Curve* AsCurve(GeomObjectBase* object);
Curve* QueryCurve(IVynGeomObject* object);
BRep* AsBRep(GeomObjectBase* object);
BRep* QueryBRep(IVynGeomObject* object);
Face* AsFace(GeomObjectBase* object);
Face* QueryFace(IVynGeomObject* object);
// No class has the mesh kind; the object of that kind, or null.
GeomObjectBase* QueryMeshObject(IVynGeomObject* object);

// Owners and parents.
// The owner B-rep of a curve (an edge curve); null for a free curve. Given curves only.
GeomObjectBase* GetCurveOwnerBRep(const GeomObjectBase* curve);
GeomObjectBase* GetSegmentOwnerBRep(const GeomObjectBase* segment);
GeomObjectBase* GetFaceOwnerBRep(const GeomObjectBase* face);
GeomObjectBase* GetOwnerBRep(const GeomObjectBase* object);
GeomObjectBase* QueryOwnerBRep(IVynGeomObject* object);
// Segment: its curve; edge curve or face: its B-rep; else null.
GeomObjectBase* GetParentObject(const GeomObjectBase* object);
// The end of the parent chain (the object itself for a top-level object).
GeomObjectBase* GetTopLevelObject(GeomObjectBase* object);
const GeomObjectBase* GetTopLevelObject(const GeomObjectBase* object);
bool HasOwnerBRep(const GeomObjectBase* curve);
bool HasNoOwnerBRep(const GeomObjectBase* curve);
bool HasSegmentOwnerBRep(const GeomObjectBase* segment);
bool IsBRepSubObject(const GeomObjectBase* object);
bool IsPartOfBRep(IVynGeomObject* object);
bool IsBRepEdgeCurve(const GeomObjectBase* object);
bool IsStandaloneCurveObject(const GeomObjectBase* object);
bool IsStandaloneCurve(IVynGeomObject* object);
bool IsTopLevelGeomObject(const GeomObjectBase* object);
bool IsTopLevelObject(IVynGeomObject* object);

// The first face of a B-rep; null for a B-rep without faces or an object that is not a B-rep.
Face* GetFirstFace(const BRep* brep);
Face* GetFirstFaceOf(GeomObjectBase* object);
Face* GetFirstFaceOfInterface(IVynGeomObject* object);

// Edges and shapes.
// An edge curve whose kernel edge is used by one face only (a naked edge).
bool IsEdgeLamina(const GeomObjectBase* curve);
// An edge curve whose kernel edge is a seam of the surface of its primary edge-use's face.
bool IsEdgeSeam(const GeomObjectBase* curve);
// An edge curve that is not lamina.
bool IsJoinedEdgeCurve(const GeomObjectBase* curve);
bool IsManifoldSolidBRep(const BRep* brep);
bool IsOpenBRep(const BRep* brep);
bool IsSolidObject(const GeomObjectBase* object);
bool IsOpenBRepObject(const GeomObjectBase* object);
bool IsSolidInterface(IVynGeomObject* object);
bool IsOpenBRepInterface(IVynGeomObject* object);
bool IsSingleFaceBRep(const BRep* brep);
bool IsSingleFaceBRepObject(const GeomObjectBase* object);
// Asks the kind through the interface first: the object's base is not touched for another kind.
bool IsSingleFaceBRepInterface(IVynGeomObject* object);

// State.
bool IsObjectSelected(const GeomObjectBase* object);
bool IsHiddenWithParents(const GeomObjectBase* object);
bool IsLockedWithParents(const GeomObjectBase* object);
bool CanChangeSelection(const GeomObjectBase* object);
bool IsInDatabase(const GeomObjectBase* object);
std::uint64_t GetObjectDatabaseRevision(const GeomObjectBase* object);
bool ShowsControlPoints(const GeomObjectBase* object);
