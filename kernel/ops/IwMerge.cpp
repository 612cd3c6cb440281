#include "kernel/ops/IwMerge.h"

#include <memory>

#include <BRepAlgoAPI_BuilderAlgo.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <Standard_Failure.hxx>
#include <TopTools_ListOfShape.hxx>

#include "kernel/occt/IwOcctConvert.h"

IwMerge::IwMerge(IwContext& crContext, IwBrep* pBrepA, IwBrep* pBrepB, double dTolerance,
                 double /*dAngleTolerance: OpenCASCADE's booleans have none*/)
    : m_rContext(crContext), m_pA(pBrepA), m_pB(pBrepB), m_dTolerance(dTolerance) {}

IwStatus IwMerge::ManifoldBoolean(IwBooleanOperationType eOperation, IwBrep*& rpResult) {
    rpResult = nullptr;
    m_mergeEdges.RemoveAll();
    if (!m_pA || !m_pB)
        return IW_ERR_BAD_ARGUMENT;
    try {
        const IwOcctImage& a = ToTopoDS(*m_pA);
        const IwOcctImage& b = ToTopoDS(*m_pB);
        TopTools_ListOfShape args, tools;
        args.Append(a.m_sShape);
        tools.Append(b.m_sShape);
        std::unique_ptr<BRepAlgoAPI_BuilderAlgo> pAlgo;
        switch (eOperation) {
        case IW_BO_UNION:
            pAlgo = std::make_unique<BRepAlgoAPI_Fuse>();
            break;
        case IW_BO_INTERSECTION:
            pAlgo = std::make_unique<BRepAlgoAPI_Common>();
            break;
        case IW_BO_DIFFERENCE:
            pAlgo = std::make_unique<BRepAlgoAPI_Cut>();
            break;
        case IW_BO_MERGE:
            pAlgo = std::make_unique<BRepAlgoAPI_BuilderAlgo>();
            break;
        default:
            return IW_ERR_BAD_ARGUMENT;
        }
        if (eOperation == IW_BO_MERGE && m_lMergeOption == 1) {
            auto pSplitter = std::make_unique<BRepAlgoAPI_Splitter>();
            pSplitter->SetArguments(args);
            pSplitter->SetTools(tools);
            pAlgo = std::move(pSplitter);
        } else if (eOperation == IW_BO_MERGE) {
            args.Append(b.m_sShape);
            pAlgo->SetArguments(args);
        } else {
            auto* pBoolean = static_cast<BRepAlgoAPI_BooleanOperation*>(pAlgo.get());
            pBoolean->SetArguments(args);
            pBoolean->SetTools(tools);
        }
        // Shapes closer than the merge's distance tolerance are taken as touching. OpenCASCADE has no
        // angle tolerance, so the merge's angle tolerance has no effect.
        if (m_dTolerance > 0)
            pAlgo->SetFuzzyValue(m_dTolerance);
        pAlgo->Build();
        if (!pAlgo->IsDone() || pAlgo->HasErrors() || pAlgo->Shape().IsNull())
            return IW_ERR_OPERATION_FAILED;
        IwOcctHistory history{pAlgo->History(), {&a, &b}};
        double dTol = std::max(m_pA->GetTolerance(), m_pB->GetTolerance());
        rpResult = FromTopoDS(m_rContext, pAlgo->Shape(), &history, dTol);
        if (!rpResult)
            return IW_ERR_EMPTY_OBJECT;
        for (TopTools_ListIteratorOfListOfShape it(pAlgo->SectionEdges()); it.More(); it.Next())
            if (IwTopology* pEdge = rpResult->GetCachedImage()->Find(it.Value()))
                m_mergeEdges.Add(static_cast<IwEdge*>(pEdge));
        return IW_SUCCESS;
    } catch (const Standard_Failure&) {
        delete rpResult;
        rpResult = nullptr;
        return IW_ERR_OPERATION_FAILED;
    }
}
