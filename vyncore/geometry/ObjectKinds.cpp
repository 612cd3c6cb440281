/*
 * Answers questions about geometry objects in two parallel forms, one taking the internal object
 * and one taking its interface pointer, and climbs from a sub-object to what owns it. Interface
 * queries either read the Type getter or first resolve the pointer to the internal object and pass
 * that to the internal test. The climb rests on the stored kind and the owner pointer, and the
 * hidden, locked and database queries are built on it. Nothing is cached here, so calls may come
 * in any order and each answer reflects the objects at that moment.
 */
#include "geometry/ObjectKinds.h"

#include "geometry/BRep.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/PointObject.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwEdgeuse.h"
#include "kernel/topo/IwFace.h"

std::int32_t GetGeomObjectType(IVynGeomObject* object) {
    std::int32_t type = GeomObject_Unknown;
    // The constant is returned rather than the variable, since a getter that fails may already
    // have written to it.
    if (!object || FAILED(object->get_Type(&type)))
        return GeomObject_Unknown;
    return type;
}

// The interface gives a numeric handle, which is turned back into an object and accepted only when
// that object's own interface is the very pointer passed in. The match is by pointer identity.
GeomObjectBase* GetGeomObjectBaseOf(IVynGeomObject* object) {
    std::uint64_t handle = 0;
    if (!object || FAILED(object->GetGeomObjectBase(&handle)))
        return nullptr;
    GeomObjectBase* base = GeomObjectBase::FromHandle(handle);
    // A proxy answers with a handle of another process: it never names an object whose interface part
    // is the pointer asked about.
    if (!base || base->GetScriptInterface() != object)
        return nullptr;
    return base;
}

// Goes through a call that can fail, and a failure gives null whatever was written to the result;
// ToIVynGeomObject reads the pointer directly and has no status to check.
IVynGeomObject* GetIVynGeomObject(GeomObjectBase* object) {
    IVynGeomObject* result = nullptr;
    if (!object || FAILED(object->GetIVynGeomObject(&result)))
        return nullptr;
    return result;
}

IVynGeomObject* ToIVynGeomObject(GeomObjectBase* object) {
    return object ? object->GetScriptInterface() : nullptr;
}

namespace {

// Null matches no kind, so callers can pass the result of GetOwnerObject without testing it first.
bool IsKind(const GeomObjectBase* object, GeomObject_Type kind) {
    return object && object->GetKind() == kind;
}

} // namespace

bool IsCurveSegmentObject(const GeomObjectBase* object) {
    return IsKind(object, GeomObject_CurveSegment);
}
bool IsCurveObject(const GeomObjectBase* object) {
    return IsKind(object, GeomObject_Curve);
}
bool IsBRepObject(const GeomObjectBase* object) {
    return IsKind(object, GeomObject_BRep);
}
bool IsFaceObject(const GeomObjectBase* object) {
    return IsKind(object, GeomObject_Face);
}
bool IsConstructionLineObject(const GeomObjectBase* object) {
    return IsKind(object, GeomObject_ConstructionLine);
}
bool IsPointObject(const GeomObjectBase* object) {
    return IsKind(object, GeomObject_PointObject);
}

// In this group a null pointer or a failed getter arrives as GeomObject_Unknown, so the comparison
// simply fails.
bool IsCurveSegmentInterface(IVynGeomObject* object) {
    return GetGeomObjectType(object) == GeomObject_CurveSegment;
}
bool IsCurveInterface(IVynGeomObject* object) {
    return GetGeomObjectType(object) == GeomObject_Curve;
}
bool IsBRepInterface(IVynGeomObject* object) {
    return GetGeomObjectType(object) == GeomObject_BRep;
}
bool IsFaceInterface(IVynGeomObject* object) {
    return GetGeomObjectType(object) == GeomObject_Face;
}
bool IsConstructionLineInterface(IVynGeomObject* object) {
    return GetGeomObjectType(object) == GeomObject_ConstructionLine;
}
bool IsPointObjectInterface(IVynGeomObject* object) {
    return GetGeomObjectType(object) == GeomObject_PointObject;
}
bool IsMeshObjectInterface(IVynGeomObject* object) {
    return GetGeomObjectType(object) == GeomObject_MeshObject;
}

// AsKind compares the stored kind and then uses dynamic_cast, so an object that reports the kind
// but has another class still gives null.
ConstructionLine* AsConstructionLine(GeomObjectBase* object) {
    return AsKind<ConstructionLine>(object);
}
ConstructionLine* QueryConstructionLine(IVynGeomObject* object) {
    // QueryKind tests the kind through the interface and then resolves the object. A proxy of the
    // right kind passes the first step but still gives null, because it has no object to cast.
    return QueryKind<ConstructionLine>(object);
}
PointObject* AsPointObject(GeomObjectBase* object) {
    return AsKind<PointObject>(object);
}
PointObject* QueryPointObject(IVynGeomObject* object) {
    return QueryKind<PointObject>(object);
}
CurveSegment* AsCurveSegment(GeomObjectBase* object) {
    return AsKind<CurveSegment>(object);
}
CurveSegment* QueryCurveSegment(IVynGeomObject* object) {
    return QueryKind<CurveSegment>(object);
}
Curve* AsCurve(GeomObjectBase* object) {
    return AsKind<Curve>(object);
}
Curve* QueryCurve(IVynGeomObject* object) {
    return QueryKind<Curve>(object);
}
BRep* AsBRep(GeomObjectBase* object) {
    return AsKind<BRep>(object);
}
BRep* QueryBRep(IVynGeomObject* object) {
    return QueryKind<BRep>(object);
}
Face* AsFace(GeomObjectBase* object) {
    return AsKind<Face>(object);
}
Face* QueryFace(IVynGeomObject* object) {
    return QueryKind<Face>(object);
}
GeomObjectBase* QueryMeshObject(IVynGeomObject* object) {
    if (!IsMeshObjectInterface(object))
        return nullptr;
    return GetGeomObjectBaseOf(object);
}

GeomObjectBase* GetCurveOwnerBRep(const GeomObjectBase* curve) {
    if (!curve)
        return nullptr;
    GeomObjectBase* owner = curve->GetOwnerObject();
    // An owner of any other kind counts as no owner.
    return IsBRepObject(owner) ? owner : nullptr;
}

// Climbs two links, segment to curve to B-rep, and gives null if either is missing, as for a
// segment of a free curve.
GeomObjectBase* GetSegmentOwnerBRep(const GeomObjectBase* segment) {
    if (!segment)
        return nullptr;
    GeomObjectBase* curve = segment->GetOwnerObject();
    return IsCurveObject(curve) ? GetCurveOwnerBRep(curve) : nullptr;
}

GeomObjectBase* GetFaceOwnerBRep(const GeomObjectBase* face) {
    if (!face)
        return nullptr;
    GeomObjectBase* owner = face->GetOwnerObject();
    return IsBRepObject(owner) ? owner : nullptr;
}

GeomObjectBase* GetOwnerBRep(const GeomObjectBase* object) {
    if (!object)
        return nullptr;
    switch (object->GetKind()) {
    case GeomObject_CurveSegment:
        return GetSegmentOwnerBRep(object);
    case GeomObject_Curve:
        return GetCurveOwnerBRep(object);
    case GeomObject_Face:
        return GetFaceOwnerBRep(object);
    // A B-rep lands here too: it is not its own owner, which is why IsBRepSubObject is false for
    // it.
    default:
        return nullptr;
    }
}

GeomObjectBase* QueryOwnerBRep(IVynGeomObject* object) {
    return GetOwnerBRep(GetGeomObjectBaseOf(object));
}

// Takes a single step, unlike GetOwnerBRep: for a segment of an edge curve this gives the curve,
// while GetOwnerBRep goes straight to the B-rep.
GeomObjectBase* GetParentObject(const GeomObjectBase* object) {
    if (!object)
        return nullptr;
    if (object->GetKind() == GeomObject_CurveSegment) {
        GeomObjectBase* curve = object->GetOwnerObject();
        return IsCurveObject(curve) ? curve : nullptr;
    }
    if (object->GetKind() == GeomObject_Curve || object->GetKind() == GeomObject_Face)
        return GetOwnerBRep(object);
    return nullptr;
}

GeomObjectBase* GetTopLevelObject(GeomObjectBase* object) {
    if (!object)
        return nullptr;
    // The loop ends after two steps at most: a segment leads to its curve, an edge curve to its
    // B-rep, and a B-rep has no parent.
    while (GeomObjectBase* parent = GetParentObject(object))
        object = parent;
    return object;
}

const GeomObjectBase* GetTopLevelObject(const GeomObjectBase* object) {
    // The cast selects the non-const overload; without it this function would call itself without
    // end.
    return GetTopLevelObject(const_cast<GeomObjectBase*>(object));
}

// The kind is not tested, so a face owned by a B-rep also answers true. IsBRepEdgeCurve therefore
// checks for a curve first.
bool HasOwnerBRep(const GeomObjectBase* curve) {
    return curve && GetCurveOwnerBRep(curve);
}
// Not the plain negation of HasOwnerBRep: both answer false for null.
bool HasNoOwnerBRep(const GeomObjectBase* curve) {
    return curve && !HasOwnerBRep(curve);
}
bool HasSegmentOwnerBRep(const GeomObjectBase* segment) {
    return segment && GetSegmentOwnerBRep(segment);
}
bool IsBRepSubObject(const GeomObjectBase* object) {
    return object && GetOwnerBRep(object);
}
bool IsPartOfBRep(IVynGeomObject* object) {
    return object && QueryOwnerBRep(object);
}
bool IsBRepEdgeCurve(const GeomObjectBase* object) {
    return IsCurveObject(object) && HasOwnerBRep(object);
}
bool IsStandaloneCurveObject(const GeomObjectBase* object) {
    return IsCurveObject(object) && !HasOwnerBRep(object);
}
bool IsStandaloneCurve(IVynGeomObject* object) {
    return IsCurveInterface(object) && !IsPartOfBRep(object);
}
// Segments need their own test, because a segment of a free curve has no owner B-rep and yet is
// part of that curve.
bool IsTopLevelGeomObject(const GeomObjectBase* object) {
    return object && !IsBRepSubObject(object) && !IsCurveSegmentObject(object);
}
bool IsTopLevelObject(IVynGeomObject* object) {
    return object && !IsPartOfBRep(object) && !IsCurveSegmentInterface(object);
}

bool IsObjectSelected(const GeomObjectBase* object) {
    return object && object->IsSelected();
}

bool IsHiddenWithParents(const GeomObjectBase* object) {
    // Starts with the object itself, so its own flag counts as well as those above it: hiding a
    // B-rep also hides its edge curves and their segments.
    for (; object; object = GetParentObject(object))
        if (object->IsHidden())
            return true;
    return false;
}

bool IsLockedWithParents(const GeomObjectBase* object) {
    for (; object; object = GetParentObject(object))
        if (object->IsLocked())
            return true;
    return false;
}

bool CanChangeSelection(const GeomObjectBase* object) {
    // The null test matters here, since both walks answer false for null and would otherwise allow
    // the change.
    return object && !IsHiddenWithParents(object) && !IsLockedWithParents(object);
}

bool IsInDatabase(const GeomObjectBase* object) {
    // The state is read from the top of the parent chain; a sub-object's own state is not
    // consulted.
    const GeomObjectBase* top = GetTopLevelObject(object);
    return top && top->GetDatabaseState() == ObjectDatabaseState_InDatabase;
}

std::uint64_t GetObjectDatabaseRevision(const GeomObjectBase* object) {
    const GeomObjectBase* top = GetTopLevelObject(object);
    return top ? top->GetDatabaseRevision() : 0;
}

bool ShowsControlPoints(const GeomObjectBase* object) {
    return object && object->GetShowPoints() && object->CanShowPoints();
}

Face* GetFirstFace(const BRep* brep) {
    // Emptiness is tested first because front() on an empty container is undefined.
    return brep && !brep->GetFaces().empty() ? brep->GetFaces().front() : nullptr;
}
Face* GetFirstFaceOf(GeomObjectBase* object) {
    return GetFirstFace(AsBRep(object));
}
Face* GetFirstFaceOfInterface(IVynGeomObject* object) {
    return GetFirstFace(QueryBRep(object));
}

namespace {

// The kernel edge of an edge curve.
const IwEdge* EdgeOf(const GeomObjectBase* curve) {
    // This test makes the static_cast below valid, as that cast checks nothing at run time, and it
    // also keeps free curves out.
    if (!IsBRepEdgeCurve(curve))
        return nullptr;
    return static_cast<const Curve*>(curve)->GetEdge();
}

} // namespace

bool IsEdgeLamina(const GeomObjectBase* curve) {
    const IwEdge* edge = EdgeOf(curve);
    return edge && edge->IsLamina();
}
bool IsEdgeSeam(const GeomObjectBase* curve) {
    const IwEdge* edge = EdgeOf(curve);
    const IwEdgeuse* use = edge ? edge->GetPrimaryEdgeuse() : nullptr;
    const IwFace* face = use ? use->GetFace() : nullptr;
    // A non-null face implies a non-null edge, since each link was taken from the one before, so
    // the edge needs no second test.
    return face && edge->IsSeam(face->GetSurface());
}
bool IsJoinedEdgeCurve(const GeomObjectBase* curve) {
    // IsEdgeLamina is also false for a free curve, so without the owner test every free curve
    // would count as joined.
    return curve && HasOwnerBRep(curve) && !IsEdgeLamina(curve);
}
bool IsManifoldSolidBRep(const BRep* brep) {
    return brep && brep->IsManifoldSolid();
}
bool IsOpenBRep(const BRep* brep) {
    // Open means anything that is not a manifold solid; null is neither open nor solid.
    return brep && !brep->IsManifoldSolid();
}
bool IsSolidObject(const GeomObjectBase* object) {
    return IsBRepObject(object) && IsManifoldSolidBRep(static_cast<const BRep*>(object));
}
bool IsOpenBRepObject(const GeomObjectBase* object) {
    return IsBRepObject(object) && IsOpenBRep(static_cast<const BRep*>(object));
}
bool IsSolidInterface(IVynGeomObject* object) {
    return IsSolidObject(GetGeomObjectBaseOf(object));
}
bool IsOpenBRepInterface(IVynGeomObject* object) {
    return IsOpenBRepObject(GetGeomObjectBaseOf(object));
}
bool IsSingleFaceBRep(const BRep* brep) {
    return brep && brep->GetFaces().size() == 1;
}
bool IsSingleFaceBRepObject(const GeomObjectBase* object) {
    return IsBRepObject(object) && IsSingleFaceBRep(static_cast<const BRep*>(object));
}
bool IsSingleFaceBRepInterface(IVynGeomObject* object) {
    // A proxy can pass the kind test and still resolve to null, which IsSingleFaceBRep answers
    // with false.
    return IsBRepInterface(object) && IsSingleFaceBRep(QueryBRep(object));
}
