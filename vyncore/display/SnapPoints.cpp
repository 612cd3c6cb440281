#include "display/SnapPoints.h"

#include "document/GeometryDatabase.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/ObjectKinds.h"
#include "objectmodel/DrawingAidsObject.h"

namespace {

bool Snappable(const GeomObjectBase* object, const DrawingAidsSettings& aids) {
    if (!object->IsHitTestOn() || object->IsHidden())
        return false;
    return aids.snapToLockedObjects || !object->IsLocked();
}

void VisitCurve(const Curve& curve, const BRep* brep, const DrawingAidsSettings& aids, std::size_t& index,
                const SnapPointOwnerVisitor& visit) {
    const std::vector<CurveSnapCandidate>* lists[3] = {&curve.GetEndSnaps(), &curve.GetMidSnaps(),
                                                       &curve.GetCentreSnaps()};
    const bool enabled[3] = {aids.objectSnapEnd, aids.objectSnapMid, aids.objectSnapCen};
    for (int kind = 0; kind < 3; ++kind)
        for (const CurveSnapCandidate& candidate : *lists[kind])
            visit(index++, candidate.point, kind, enabled[kind], &curve, brep);
}

} // namespace

void ForEachSnapPoint(const GeometryDatabase& document, const DrawingAidsSettings& aids,
                      const SnapPointVisitor& visit) {
    ForEachSnapPointOfObjects(document, aids,
                              [&](std::size_t index, const Point3d& point, int kind, bool enabled,
                                  const Curve*, const BRep*) { visit(index, point, kind, enabled); });
}

void ForEachSnapPointOfObjects(const GeometryDatabase& document, const DrawingAidsSettings& aids,
                               const SnapPointOwnerVisitor& visit) {
    std::size_t index = 0;
    for (const auto& object : document.GetCurves())
        if (const Curve* curve = AsCurve(object.Get()); curve && Snappable(curve, aids))
            VisitCurve(*curve, nullptr, aids, index, visit);
    for (const auto& object : document.GetBReps()) {
        const BRep* brep = AsBRep(object.Get());
        if (!brep || !Snappable(brep, aids))
            continue;
        for (const Curve* edge : brep->GetEdgeCurves())
            if (edge && !edge->IsHidden())
                VisitCurve(*edge, brep, aids, index, visit);
    }
}
