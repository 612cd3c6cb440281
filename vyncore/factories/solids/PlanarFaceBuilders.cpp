#include "factories/solids/PlanarFaceBuilders.h"

#include "core/KernelContext.h"
#include "geometry/BRep.h"
#include "kernel/ops/IwPrimitiveCreation.h"

BRep* CapPlanarHoles(BRep* brep) {
    if (!brep || !brep->GetIwBrep())
        return nullptr;
    IwBrep* capped = IwPrimitiveCreation::CapPlanarHoles(GetKernelContext(), brep->GetIwBrep());
    if (!capped)
        return nullptr;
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
