/*
 * Fills closed loop groups with planar faces, hands out the curves of open chains and caps the
 * planar openings of B-rep objects. CapPlanarHoles wraps its result in a new object and also
 * registers itself as the installed capper during static initialisation, before any factory runs.
 */
#include "factories/solids/PlanarFaceBuilders.h"

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "geometry/BRep.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/ops/IwPrimitiveCreation.h"

IwBrep* PlanarFaceFromLoopGroup(const CurveChainGroup& group) {
    IwTArray<IwCurve*> kernelCurves;
    group.AddCurvesTo(kernelCurves);
    for (const CurveChain& inner : group.innerChains)
        inner.AddCurvesTo(kernelCurves);
    std::vector<IwCurve*> all;
    for (size_t i = 0; i < kernelCurves.GetSize(); ++i)
        all.push_back(kernelCurves[i]);
    IwBrep* brep = IwPrimitiveCreation::CreatePlanarFaces(GetKernelContext(), kernelCurves,
                                                          ToleranceForCurves(all, true));
    // The curves gathered from the group belong to this function, so they are deleted whether or
    // not a face was made.
    for (IwCurve* curve : all)
        delete curve;
    if (brep)
        brep->SetTolerance(ToleranceForBrep(brep));
    return brep;
}

std::vector<IwCurve*> SlitRegionFromChain(const CurveChain& chain) {
    std::vector<IwBSplineCurve*> curves;
    chain.GetCurves(curves);
    return std::vector<IwCurve*>(curves.begin(), curves.end());
}

BRep* CapPlanarHoles(BRep* brep) {
    if (!brep || !brep->GetIwBrep())
        return nullptr;
    IwBrep* capped = IwPrimitiveCreation::CapPlanarHoles(GetKernelContext(), brep->GetIwBrep());
    if (!capped)
        return nullptr;
    // No more faces than before means no opening was capped; the new body is dropped so that
    // callers can take null as "unchanged".
    if (capped->GetFaceCount() <= brep->GetIwBrep()->GetFaceCount()) {
        delete capped;
        return nullptr;
    }
    return CreateBRepObject(capped, brep, nullptr, false);
}

namespace {

const bool g_capperInstalled = [] {
    SetPlanarHoleCapper(&CapPlanarHoles);
    return true;
}();

} // namespace
