/*
 * Leads from kernel objects back to their wrappers: each lookup by kind fetches the recorded
 * geometry object and narrows it with AsKind, and the edge lookups build on these, going from edge
 * to curve object, to segment, to the segment's parent curve.
 */
#include "geometry/KernelObjectLinks.h"

#include "core/KernelContext.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "kernel/geom/IwCurve.h"

CurveSegment* GetCurveSegmentOfKernelObject(const IwObject* object) {
    return AsKind<CurveSegment>(GetGeomObjectOfKernelObject(object));
}

Face* GetFaceOfKernelObject(const IwObject* object) {
    return AsKind<Face>(GetGeomObjectOfKernelObject(object));
}

BRep* GetBRepOfKernelObject(const IwObject* object) {
    return AsKind<BRep>(GetGeomObjectOfKernelObject(object));
}

CurveSegment* GetEdgeCurveSegment(const IwEdge* edge) {
    return GetCurveSegmentOfKernelObject(GetEdgeCurveObject(edge));
}

Curve* GetEdgeParentObject(const IwEdge* edge) {
    CurveSegment* segment = GetEdgeCurveSegment(edge);
    return segment ? segment->GetParent() : nullptr;
}
