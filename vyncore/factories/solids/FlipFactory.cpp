/*
 * Reverses free curves and turns round the faces of B-reps that are not manifold solids, handing
 * back each source paired with its replacement. ProcessObjects takes the curves of the input list
 * first, then the B-reps. Each B-rep is copied, its face-uses are reordered, its shells are
 * rebuilt and the result becomes a document object. The reordering has to come before the rebuild,
 * which starts from the order it finds. Inputs that cannot be flipped are skipped and reach
 * neither list.
 */
#include "factories/solids/FlipFactory.h"

#include <algorithm>
#include <vector>

#include "core/KernelContext.h"
#include "document/ObjectList.h"
#include "geometry/BRep.h"
#include "geometry/BRepCleanup.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/ObjectKinds.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwFace.h"
#include "kernel/topo/IwFaceuse.h"
#include "kernel/topo/IwRegion.h"
#include "kernel/topo/IwShell.h"

namespace {

// Orders each two-sided shell's face-uses as the first-met use of every face, then their mates, so that
// restarting the shell at its first face-use's mate (RebuildBRepShells) turns every face round, for the
// readers that follow the shell's connectivity and for those that take each face's first-met use alike.
void GroupFirstFaceuses(IwBrep* brep) {
    IwTArray<IwRegion*> regions;
    brep->GetRegions(regions);
    for (IwRegion* region : regions) {
        IwTArray<IwShell*> shells;
        region->GetShells(shells);
        for (IwShell* shell : shells) {
            IwTArray<IwFaceuse*> faceuses;
            shell->GetFaceuses(faceuses);
            std::vector<const IwFace*> seen;
            std::vector<IwFaceuse*> mates;
            for (IwFaceuse* use : faceuses) {
                const IwFace* face = use->GetFace();
                // Uses met as A, A', B, B' leave A', B' in mates, and the shell ends as A, B, A',
                // B'. A shell that meets each face once has no mates and keeps its order.
                if (std::find(seen.begin(), seen.end(), face) != seen.end())
                    mates.push_back(use);
                else
                    seen.push_back(face);
            }
            // Moved in a second pass, once all mates are known; a use that fails to come out is
            // not inserted again.
            for (IwFaceuse* use : mates)
                if (shell->Remove(use) == IW_SUCCESS)
                    shell->PostInsert(use);
        }
    }
}

} // namespace

FlipFactory::FlipFactory() {
    createdNotPickableWhilePreviewing = true;
    preserveCachedCalculations = true;
    selectCreatedAfterUpdate = true;
    pauseBeforeSelecting = true;
    asyncAllowed = false;
    noHistory = false;
}

void FlipFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

void FlipFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(0, list))
        return;
    // Both lists grow together, so a source and its replacement are added as a pair.
    const auto replace = [&](GeomObjectBase* original, GeomObjectBase* flipped) {
        originals.emplace_back(ToIVynGeomObject(original));
        created.emplace_back(ToIVynGeomObject(flipped));
        RelateObjects(original, flipped, Relation_ReplacesOneForOne);
    };
    std::vector<Curve*> curves;
    list->CollectCurves(curves);
    // A curve owned by a B-rep is passed over, since its direction belongs to that B-rep's
    // topology.
    for (Curve* curve : curves)
        if (HasNoOwnerBRep(curve))
            if (Curve* reversed = CreateReversedCurveObject(curve))
                replace(curve, reversed);
    std::vector<BRep*> breps;
    list->CollectBReps(breps);
    for (BRep* brep : breps) {
        // A manifold solid's normals are settled by which side holds material, so it is left out.
        if (brep->IsManifoldSolid() || !brep->GetIwBrep())
            continue;
        // The source's own kernel B-rep stays as it was, even if a later step fails.
        IwBrep* copy = CopyBrep(brep->GetIwBrep());
        if (!copy)
            continue;
        GroupFirstFaceuses(copy);
        RebuildBRepShells(copy);
        if (BRep* flipped = CreateBRepObject(copy, brep, nullptr, false))
            replace(brep, flipped);
    }
}
