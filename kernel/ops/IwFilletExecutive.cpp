/*
 * Turns queued edge items and loaded solvers into one fillet or chamfer run on a B-rep. Callers
 * first queue work, then DoFilleting picks a route: solvers that all suit the kernel's own blends
 * go there, while the others become plain items for OpenCASCADE. Items are checked, mapped to the
 * shapes of the B-rep's OpenCASCADE image and built into a new shape. The B-rep is written only at
 * the end of that route, from the finished shape and its history, so earlier failures leave it
 * untouched.
 */
#include "kernel/ops/IwFilletExecutive.h"

#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>

#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwFilletCrossSections.h"
#include "kernel/ops/IwFilletRounds.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwEdgeuse.h"
#include "kernel/topo/IwFace.h"

IwFilletExecutive::~IwFilletExecutive() = default;

IwStatus IwFilletExecutive::LoadFilletSolver(IwFilletSolver* pSolver) {
    // Owned before the checks, so that each early return below deletes the solver.
    std::unique_ptr<IwFilletSolver> owned(pSolver);
    // Written as !(x > 0) so that NaN is refused along with zero and negative distances.
    if (!pSolver || !pSolver->GetCrossSectionGenerator() || !(pSolver->GetDistance() > 0) ||
        !(pSolver->GetSecondDistance() > 0))
        return IW_ERR_BAD_ARGUMENT;
    IwEdgeuse* pUse = pSolver->GetEdgeuse();
    if (!pUse || !pUse->GetEdge() || pUse->GetEdge()->GetBrep() != m_pBrep || !pUse->GetFace())
        return IW_ERR_BAD_ARGUMENT;
    m_solvers.push_back(std::move(owned));
    return IW_SUCCESS;
}

IwStatus IwFilletExecutive::CreateFilletCorners(bool bStraightCorners) {
    if (!m_pBrep)
        return IW_ERR_BAD_ARGUMENT;
    m_bStraightCorners = bStraightCorners;
    return IW_SUCCESS;
}

// True when each solver has a constant distance or a blend section. One blend solver beside one
// circular rolling solver gives false, and AddSolverItems then refuses the blend, so such a mix
// ends as not supported.
bool IwFilletExecutive::NeedsOwnBlends() const {
    if (m_solvers.empty())
        return false;
    for (const auto& pSolver : m_solvers)
        if (!pSolver->IsConstantDistance() &&
            pSolver->GetCrossSectionGenerator()->GetSectionType() != IW_FS_BLEND)
            return false;
    return true;
}

bool IwFilletExecutive::AddSolverItems() {
    for (const auto& pSolver : m_solvers) {
        if (pSolver->IsConstantDistance())
            return false;
        IwEdgeuse* pUse = pSolver->GetEdgeuse();
        switch (pSolver->GetCrossSectionGenerator()->GetSectionType()) {
        case IW_FS_CIRCULAR:
            AddConstantRadius(pUse->GetEdge(), pSolver->GetDistance());
            break;
        case IW_FS_LINEAR: {
            IwEdgeuse* pRadial = pUse->GetRadial();
            IwFace* pFace = pRadial && pRadial->GetFace() ? pRadial->GetFace() : nullptr;
            // A chamfer needs two different faces to measure its setbacks on; an edge with one
            // face on both sides, such as a seam, has none.
            if (!pFace || pFace == pUse->GetFace())
                return false;
            AddChamfer(pUse->GetEdge(), pFace, pSolver->GetDistance(), pSolver->GetSecondDistance());
            break;
        }
        default:
            return false;
        }
    }
    // Their work now lives in m_items; keeping them would queue the same edges again on the next
    // run.
    m_solvers.clear();
    return true;
}

IwStatus IwFilletExecutive::DoFilleting() {
    if (!m_pBrep)
        return IW_ERR_BAD_ARGUMENT;
    if (NeedsOwnBlends())
        return m_items.empty() ? DoBlendFilleting() : IW_ERR_NOT_SUPPORTED;
    if (!AddSolverItems())
        return IW_ERR_NOT_SUPPORTED;
    if (m_items.empty())
        return IW_ERR_BAD_ARGUMENT;
    // One builder handles the whole run, so the first item decides the kind and a mix of rounds
    // and chamfers is refused.
    bool bChamfer = m_items.front().bChamfer;
    for (const Item& item : m_items)
        if (item.bChamfer != bChamfer || !item.pEdge || item.pEdge->GetBrep() != m_pBrep ||
            (item.bChamfer && (!item.pFace || item.pFace->GetBrep() != m_pBrep)))
            return IW_ERR_BAD_ARGUMENT;
    try {
        const IwOcctImage& image = ToTopoDS(*m_pBrep);
        // The image lists its edges in the B-rep's order, so the index found in one serves the
        // other. The throw ends in the catch below.
        auto edgeOf = [&](IwEdge* pEdge) -> const TopoDS_Edge& {
            for (size_t i = 0; i < m_pBrep->GetEdgeCount(); ++i)
                if (m_pBrep->GetEdge(i) == pEdge)
                    return image.m_edges[i];
            throw Standard_Failure("edge not in B-rep");
        };
        auto faceOf = [&](IwFace* pFace) -> const TopoDS_Face& {
            for (size_t i = 0; i < m_pBrep->GetFaceCount(); ++i)
                if (m_pBrep->GetFace(i) == pFace)
                    return image.m_faces[i];
            throw Standard_Failure("face not in B-rep");
        };
        TopTools_ListOfShape args;
        args.Append(image.m_sShape);
        Handle(BRepTools_History) hHistory;
        TopoDS_Shape result;
        if (bChamfer) {
            BRepFilletAPI_MakeChamfer mk(image.m_sShape);
            for (const Item& item : m_items)
                mk.Add(item.d1, item.d2, edgeOf(item.pEdge), faceOf(item.pFace));
            mk.Build();
            if (!mk.IsDone())
                return IW_ERR_OPERATION_FAILED;
            result = mk.Shape();
            hHistory = new BRepTools_History(args, mk);
        } else {
            // Rounds of the simplest kinds are built directly.
            std::vector<TopoDS_Edge> edges;
            // Only items with equal radii are collected. With three items of which one varies, two
            // edges face three items, the sizes differ and the direct builders are skipped.
            std::vector<double> radii;
            for (const Item& item : m_items)
                if (item.d1 == item.d2) {
                    edges.push_back(edgeOf(item.pEdge));
                    radii.push_back(item.d1);
                }
            // Each direct builder returns false for a shape it doesn't fit, leaving result unset.
            // A history left by a failed try is replaced further down.
            if (edges.size() == m_items.size() &&
                (RoundSquareEndedEdges(image.m_sShape, edges, radii, result, hHistory) ||
                 RoundCircularRims(image.m_sShape, edges, radii, result, hHistory))) {
                IwOcctHistory history{hHistory, {&image}};
                return UpdateFromTopoDS(*m_pBrep, result, history) ? IW_SUCCESS : IW_ERR_EMPTY_OBJECT;
            }
            BRepFilletAPI_MakeFillet mk(image.m_sShape);
            for (const Item& item : m_items)
                if (item.d1 == item.d2)
                    mk.Add(item.d1, edgeOf(item.pEdge));
                else
                    mk.Add(item.d1, item.d2, edgeOf(item.pEdge));
            mk.Build();
            if (!mk.IsDone())
                return IW_ERR_OPERATION_FAILED;
            result = mk.Shape();
            hHistory = new BRepTools_History(args, mk);
        }
        IwOcctHistory history{hHistory, {&image}};
        return UpdateFromTopoDS(*m_pBrep, result, history) ? IW_SUCCESS : IW_ERR_EMPTY_OBJECT;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}
