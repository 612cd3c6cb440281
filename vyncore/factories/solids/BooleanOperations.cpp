#include "factories/solids/BooleanOperations.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

namespace {

IwStatus RunManifoldBoolean(IwBrep* body, IwBrep* operand, double tolerance, IwBooleanOperationType operation,
                            bool openMergeOption, IwBrep*& result, IwTArray<IwEdge*>& mergeEdges) {
    IwMerge merge(GetKernelContext(), body, operand, tolerance, 20 * M_PI / 180);
    if (openMergeOption)
        merge.m_lMergeOption = 1;
    // Only the piece selection of operation 3 reads the merge edges.
    merge.m_bMergeEdges = operation == IW_BO_MERGE;
    const IwStatus status = merge.ManifoldBoolean(operation, result);
    mergeEdges = merge.GetMergeEdges();
    return status;
}

BooleanMergeRunner g_runner = &RunManifoldBoolean;

// A copy at the default tolerance. It runs the boolean on the image the original keeps (a copy takes it
// over): the reset tolerances are ours, OpenCASCADE takes the attempt's tolerance as its fuzzy value. The
// original's box, which the tolerance ladder measures, is made first, so that the original keeps it for
// every later copy and the copy takes it over.
IwBrep* Fresh(const IwBrep* brep) {
    if (brep) {
        IwExtent3d box;
        brep->CalculateBoundingBox(box);
    }
    IwBrep* copy = CopyBrep(brep);
    if (copy)
        KeepImageThroughToleranceEdit(*copy, [copy] { SetBRepTolerance(copy, 0, false); });
    return copy;
}

// Groups of faces joined across edges that are not merge edges; with keepNaked the groups with a naked
// edge survive (difference), else those without (intersection). Null when the selection keeps the body.
IwBrep* SelectPieces(IwBrep* result, const IwTArray<IwEdge*>& mergeEdges, bool keepNaked) {
    std::set<const IwEdge*> cuts;
    for (size_t i = 0; i < mergeEdges.GetSize(); ++i)
        cuts.insert(mergeEdges[i]);
    IwTArray<IwFace*> faces;
    result->GetFaces(faces);
    std::set<IwFace*> seen;
    std::vector<std::vector<IwFace*>> groups;
    std::vector<bool> hasNaked;
    for (size_t i = 0; i < faces.GetSize(); ++i) {
        if (!seen.insert(faces[i]).second)
            continue;
        groups.emplace_back();
        hasNaked.push_back(false);
        std::vector<IwFace*> stack{faces[i]};
        while (!stack.empty()) {
            IwFace* face = stack.back();
            stack.pop_back();
            groups.back().push_back(face);
            IwTArray<IwEdge*> edges;
            face->GetEdges(edges);
            for (size_t e = 0; e < edges.GetSize(); ++e) {
                IwTArray<IwFace*> neighbours;
                edges[e]->GetFaces(neighbours);
                if (neighbours.GetSize() == 1)
                    hasNaked.back() = true;
                if (cuts.count(edges[e]))
                    continue;
                for (size_t n = 0; n < neighbours.GetSize(); ++n)
                    if (seen.insert(neighbours[n]).second)
                        stack.push_back(neighbours[n]);
            }
        }
    }
    if (keepNaked && groups.size() <= 1)
        return nullptr;
    std::vector<IwBrep*> kept;
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (hasNaked[g] == keepNaked)
            kept.push_back(CopyFacesToNewBRep(result, groups[g]));
    if (kept.empty())
        return nullptr;
    return MergeBRepList(kept);
}

} // namespace

namespace {

// Each body after the first folded into the running one, every attempt from fresh copies; all pieces kept.
IwBrep* FoldBReps(const std::vector<const IwBrep*>& breps, IwBooleanOperationType operation) {
    for (int attempt = 0; attempt < kBooleanAttempts; ++attempt) {
        std::unique_ptr<IwBrep> body(Fresh(breps.front()));
        bool failed = !body;
        for (std::size_t i = 1; i < breps.size() && !failed; ++i) {
            std::unique_ptr<IwBrep> operand(Fresh(breps[i]));
            IwBrep* result =
                operand ? RunAcceptedBoolean(body.get(), operand.get(), attempt, operation, BooleanPieces_All)
                        : nullptr;
            if (!result)
                failed = true;
            else
                body.reset(result);
        }
        if (!failed)
            return body.release();
    }
    return nullptr;
}

} // namespace

void SetBooleanMergeRunner(BooleanMergeRunner runner) {
    g_runner = runner ? runner : &RunManifoldBoolean;
}

double BooleanToleranceForAttempt(const IwBrep* a, const IwBrep* b, int attempt) {
    static constexpr double kScales[kBooleanAttempts] = {1, 0.5, 0.1, 0.02};
    const double t = std::min(ToleranceForBrep(a), ToleranceForBrep(b));
    return t * kScales[std::clamp(attempt, 0, kBooleanAttempts - 1)];
}

bool EnclosesVolume(const IwBrep* brep) {
    return brep && brep->GetRegionCount() > 1;
}

IwBrep* RunAcceptedBoolean(IwBrep* body, IwBrep* operand, int attempt, IwBooleanOperationType operation,
                           BooleanPieceSelection_Type pieces) {
    IwBrep* result = nullptr;
    IwTArray<IwEdge*> mergeEdges;
    // A difference or intersection of two open bodies cuts the body by the operand.
    const bool open = operation == IW_BO_MERGE && pieces != BooleanPieces_All && !EnclosesVolume(body) &&
                      !EnclosesVolume(operand);
    const double tolerance = BooleanToleranceForAttempt(body, operand, attempt);
    if (g_runner(body, operand, tolerance, operation, open, result, mergeEdges) != IW_SUCCESS || !result) {
        delete result;
        return nullptr;
    }
    if (body->IsManifoldSolid() && operand->IsManifoldSolid() && BRepHasNakedEdges(result)) {
        delete result;
        return nullptr;
    }
    if (operation == IW_BO_MERGE && pieces != BooleanPieces_All) {
        if (IwBrep* selected = SelectPieces(result, mergeEdges, pieces == BooleanPieces_Difference)) {
            delete result;
            result = selected;
        }
    }
    return result;
}

IwBrep* SubtractBReps(const IwBrep* base, const std::vector<const IwBrep*>& cutters) {
    for (int attempt = 0; attempt < kBooleanAttempts; ++attempt) {
        std::unique_ptr<IwBrep> body(Fresh(base));
        bool failed = !body;
        for (const IwBrep* cutter : cutters) {
            if (failed)
                break;
            std::unique_ptr<IwBrep> operand(Fresh(cutter));
            if (!operand) {
                failed = true;
                break;
            }
            const bool open = !EnclosesVolume(body.get()) && !EnclosesVolume(operand.get());
            IwBrep* result =
                RunAcceptedBoolean(body.get(), operand.get(), attempt, open ? IW_BO_MERGE : IW_BO_DIFFERENCE,
                                   BooleanPieces_Difference);
            if (!result)
                failed = true;
            else
                body.reset(result);
        }
        if (!failed)
            return body.release();
    }
    return nullptr;
}

IwBrep* UnionBRepList(const std::vector<const IwBrep*>& given) {
    if (given.size() < 2)
        return nullptr;
    // Each box once: the sort would otherwise measure a B-rep at every comparison.
    std::vector<std::pair<double, const IwBrep*>> sized;
    sized.reserve(given.size());
    for (const IwBrep* b : given) {
        IwExtent3d box;
        sized.emplace_back(
            b->CalculateBoundingBox(box) == IW_SUCCESS ? (box.GetMax() - box.GetMin()).Length() : 0.0, b);
    }
    std::stable_sort(sized.begin(), sized.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<const IwBrep*> breps;
    breps.reserve(sized.size());
    for (const auto& [diagonal, b] : sized)
        breps.push_back(b);
    IwBrep* body = FoldBReps(breps, IW_BO_UNION);
    // Sewing closes what the union left open; a closed result is kept as it came.
    if (body && BRepHasNakedEdges(body))
        SewBRep(body, false);
    return body;
}

IwBrep* TidyNonManifoldUnion(IwBrep* given) {
    std::unique_ptr<IwBrep> body(given);
    if (!body)
        return nullptr;
    IwTArray<IwFace*> faces;
    body->GetFaces(faces);
    std::vector<IwFace*> walls;
    for (size_t f = 0; f < faces.GetSize(); ++f) {
        IwTArray<IwEdge*> edges;
        faces[f]->GetEdges(edges);
        bool bounded = false;
        for (size_t e = 0; e < edges.GetSize() && !bounded; ++e) {
            IwTArray<IwFace*> neighbours;
            edges[e]->GetFaces(neighbours);
            bounded = neighbours.GetSize() <= 2;
        }
        if (!bounded)
            walls.push_back(faces[f]);
    }
    if (walls.size() == faces.GetSize())
        return nullptr;
    for (IwFace* wall : walls)
        body->DeleteFace(wall);
    // The regions the walls bounded are no solids any more; groups that close up become solids again below.
    IwTArray<IwRegion*> regions;
    body->GetRegions(regions);
    for (size_t r = 0; r < regions.GetSize(); ++r)
        if (!regions[r]->IsInfiniteRegion())
            regions[r]->SetVoid(true);
    std::vector<std::vector<IwFace*>> groups;
    CollectConnectedFaceGroups(body.get(), groups);
    std::vector<IwBrep*> shells;
    for (const std::vector<IwFace*>& group : groups) {
        IwBrep* copy = CopyFacesToNewBRep(body.get(), group);
        if (!copy)
            continue;
        // A group that closes up bounds a solid of its own.
        if (copy->GetFaceCount() > 0 && !BRepHasNakedEdges(copy)) {
            IwShell* shell = nullptr;
            IwRegion* region = nullptr;
            copy->TestClosureSplitRegion(1, copy->GetFace(0)->GetUpwardFaceuse(), shell, region);
        }
        shells.push_back(copy);
    }
    if (shells.empty())
        return nullptr;
    return MergeBRepList(shells);
}

IwBrep* IntersectBRepLists(const std::vector<const IwBrep*>& bases,
                           const std::vector<const IwBrep*>& others) {
    if (bases.empty() || others.empty())
        return nullptr;
    auto reduce = [](const std::vector<const IwBrep*>& list) {
        return list.size() == 1 ? Fresh(list.front()) : UnionBRepList(list);
    };
    for (int attempt = 0; attempt < kBooleanAttempts; ++attempt) {
        std::unique_ptr<IwBrep> a(reduce(bases)), b(reduce(others));
        if (!a || !b)
            continue;
        const bool open = !EnclosesVolume(a.get()) && !EnclosesVolume(b.get());
        IwBrep* result = RunAcceptedBoolean(
            a.get(), b.get(), attempt, open ? IW_BO_MERGE : IW_BO_INTERSECTION, BooleanPieces_Intersection);
        if (!result)
            continue;
        if (result->GetFaceCount() == 0) {
            delete result;
            return nullptr;
        }
        return result;
    }
    return nullptr;
}

IwBrep* MergeBRepsSplitting(const std::vector<const IwBrep*>& breps) {
    return breps.size() < 2 ? nullptr : FoldBReps(breps, IW_BO_MERGE);
}
