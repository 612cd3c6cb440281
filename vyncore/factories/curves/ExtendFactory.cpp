/*
 * Lengthens curves either to boundary objects or, when the boundary list holds none, two open
 * curves towards each other. Both modes pass each finished pair of source and result to one
 * lambda, which decides whether the source is replaced or kept. Both list inputs must be present
 * in either mode.
 */
#include "factories/curves/ExtendFactory.h"

#include "document/ObjectList.h"
#include "geometry/Curve.h"
#include "geometry/CurveControlPointEditing.h"
#include "geometry/ObjectKinds.h"

namespace {

constexpr InputDescriptor kExtendInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_ObjectList, u"Boundaries"},
};

} // namespace

void ExtendFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kExtendInputs, table, count);
}

void ExtendFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    CComClassPtr<ObjectList> curvesList, boundaryList;
    std::vector<Curve*> curves;
    std::vector<GeomObjectBase*> boundaries;
    if (!GetObjectListInput(0, curvesList) || !GetObjectListInput(1, boundaryList) ||
        !curvesList->CollectCurves(curves) || curves.empty())
        return;
    boundaryList->CollectObjects(boundaries);
    auto take = [&](Curve* source, const CComClassPtr<Curve>& result) {
        if (HasNoOwnerBRep(source)) {
            originals.emplace_back(ToIVynGeomObject(source));
            RelateObjects(source, result.Get(), Relation_ReplacesOneForOne);
        }
        created.emplace_back(ToIVynGeomObject(result.Get()));
    };
    if (!boundaries.empty()) {
        // The vector is copied because a vector of plain pointers does not convert to one of const
        // pointers.
        const std::vector<const GeomObjectBase*> targets(boundaries.begin(), boundaries.end());
        for (Curve* curve : curves) {
            CComClassPtr<Curve> extended;
            // Curves are handled independently: one that cannot be extended is skipped and the
            // others still produce results.
            if (ExtendCurveToBoundaries(curve, targets, extended) && extended)
                take(curve, extended);
        }
        return;
    }
    if (curves.size() != 2 || curves[0]->IsClosed() || curves[1]->IsClosed())
        return;
    CComClassPtr<Curve> a, b;
    // Both results are checked before either is taken, so one curve is not replaced without the
    // other.
    if (!ExtendCurvesToEachOther(curves[0], curves[1], a, b) || !a || !b)
        return;
    take(curves[0], a);
    take(curves[1], b);
}
