/*
 * Walks a document's curves, then its B-reps' edges and faces, and hands each snap point to a
 * visitor with a running index. Both entry points share one walk, so equal arguments number the
 * points alike. Points of a switched-off snap kind are still visited, flagged as not enabled,
 * whereas objects that are passed over take no index.
 */
#include "display/SnapPoints.h"

#include <vector>

#include "document/GeometryDatabase.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveQuadrants.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "objectmodel/DrawingAidsObject.h"

namespace {

bool Snappable(const GeomObjectBase* object, const DrawingAidsSettings& aids) {
    if (!object->IsHitTestOn() || object->IsHidden())
        return false;
    return aids.snapToLockedObjects || !object->IsLocked();
}

void VisitCurve(const Curve& curve, const BRep* brep, const DrawingAidsSettings& aids,
                const ParamPlane* cplane, std::size_t& index, const SnapPointOwnerVisitor& visit) {
    // The position in this array is passed on as the point's kind, so the flags below must keep
    // the same order.
    const std::vector<CurveSnapCandidate>* lists[3] = {&curve.GetEndSnaps(), &curve.GetMidSnaps(),
                                                       &curve.GetCentreSnaps()};
    const bool enabled[3] = {aids.objectSnapEnd, aids.objectSnapMid, aids.objectSnapCen};
    // The index advances for disabled kinds too: with end snaps off, a first curve with two ends
    // and one midpoint still numbers them 0, 1 and 2.
    for (int kind = 0; kind < 3; ++kind)
        for (const CurveSnapCandidate& candidate : *lists[kind])
            visit(index++, candidate.point, kind, enabled[kind], &curve, brep);
    // Without a plane, quadrant points are neither visited nor counted, which lowers the indices
    // of whatever follows.
    if (!cplane)
        return;
    std::vector<Point3d> quadrants;
    for (const CComClassPtr<CurveSegment>& segment : curve.GetSegments()) {
        if (!segment || !segment->IsHitTestOn())
            continue;
        quadrants.clear();
        CollectQuadrantPoints(segment.Get(), *cplane, quadrants);
        for (const Point3d& q : quadrants)
            visit(index++, q, SnapPointKind_Quad, aids.objectSnapQuad, &curve, brep);
    }
}

} // namespace

void ForEachSnapPoint(const GeometryDatabase& document, const DrawingAidsSettings& aids,
                      const SnapPointVisitor& visit, const ParamPlane* cplane) {
    ForEachSnapPointOfObjects(
        document, aids,
        [&](std::size_t index, const Point3d& point, int kind, bool enabled, const Curve*, const BRep*) {
            visit(index, point, kind, enabled);
        },
        cplane);
}

void ForEachSnapPointOfObjects(const GeometryDatabase& document, const DrawingAidsSettings& aids,
                               const SnapPointOwnerVisitor& visit, const ParamPlane* cplane) {
    std::size_t index = 0;
    for (const auto& object : document.GetCurves())
        if (const Curve* curve = AsCurve(object.Get()); curve && Snappable(curve, aids))
            VisitCurve(*curve, nullptr, aids, cplane, index, visit);
    for (const auto& object : document.GetBReps()) {
        const BRep* brep = AsBRep(object.Get());
        if (!brep || !Snappable(brep, aids))
            continue;
        // An edge is tested only for being hidden; the lock and hit-test checks were made on its
        // B-rep.
        for (const Curve* edge : brep->GetEdgeCurves())
            if (edge && !edge->IsHidden())
                VisitCurve(*edge, brep, aids, cplane, index, visit);
        // Loop centres belong to no single curve, so the visitor gets a null curve and the B-rep
        // as owner.
        for (const Face* face : brep->GetFaces())
            if (face && Snappable(face, aids))
                for (const LoopCentreSnap& centre : face->GetLoopCentreSnaps())
                    visit(index++, centre.point, SnapPointKind_Centre, aids.objectSnapCen, nullptr, brep);
    }
}
