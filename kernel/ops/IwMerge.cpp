#include "kernel/ops/IwMerge.h"

#include <memory>

#include <Standard_Failure.hxx>
#include <TopTools_ListOfShape.hxx>

#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwOcctBooleanAlgo.h"

namespace {

bool HasAttributes(const IwObject* p) {
    return p && !p->GetAttributes().empty();
}

// Whether a face, edge or vertex of the B-rep, or its surface or curve, carries an attribute: the entities
// a boolean makes from them take theirs through its history.
bool CarriesAttributes(const IwBrep& crBrep) {
    for (size_t i = 0; i < crBrep.GetFaceCount(); ++i)
        if (HasAttributes(crBrep.GetFace(i)) || HasAttributes(crBrep.GetFace(i)->GetSurface()))
            return true;
    for (size_t i = 0; i < crBrep.GetEdgeCount(); ++i)
        if (HasAttributes(crBrep.GetEdge(i)) || HasAttributes(crBrep.GetEdge(i)->GetCurve()))
            return true;
    for (size_t i = 0; i < crBrep.GetVertexCount(); ++i)
        if (HasAttributes(crBrep.GetVertex(i)))
            return true;
    return false;
}

} // namespace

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
        // OpenCASCADE has no angle tolerance, so the merge's angle tolerance has no effect.
        std::unique_ptr<BRepAlgoAPI_BuilderAlgo> pAlgo =
            MakeOcctBooleanAlgo(eOperation, a.m_sShape, b.m_sShape, m_dTolerance, m_lMergeOption == 1);
        if (!pAlgo)
            return IW_ERR_BAD_ARGUMENT;
        // Operands known to hold no inverted solid (an image keeps the verdict while it is shown, through
        // retries and copies) are not classified again.
        if (ImageHoldsNoInvertedSolid(a) && ImageHoldsNoInvertedSolid(b))
            pAlgo->SetCheckInverted(Standard_False);
        // Kept shapes are told by their TShapes alone; the history tells only what was modified or
        // generated, which matters for attributes and merge edges.
        if (!m_bMergeEdges && !CarriesAttributes(*m_pA) && !CarriesAttributes(*m_pB))
            pAlgo->SetToFillHistory(Standard_False);
        pAlgo->Build();
        if (!pAlgo->IsDone() || pAlgo->HasErrors() || pAlgo->Shape().IsNull())
            return IW_ERR_OPERATION_FAILED;
        IwOcctHistory history{pAlgo->History(), {&a, &b}};
        double dTol = std::max(m_pA->GetTolerance(), m_pB->GetTolerance());
        rpResult = FromTopoDS(m_rContext, pAlgo->Shape(), &history, dTol);
        if (!rpResult)
            return IW_ERR_EMPTY_OBJECT;
        if (!m_bMergeEdges)
            return IW_SUCCESS;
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
