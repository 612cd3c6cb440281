#include "kernel/ops/IwOcctBooleanAlgo.h"

#include <BOPTools_AlgoTools.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>

#include "kernel/geom/IwCurve.h"
#include "kernel/occt/IwOcctImage.h"

std::unique_ptr<BRepAlgoAPI_BuilderAlgo> MakeOcctBooleanAlgo(int iOperation, const TopoDS_Shape& crA,
                                                             const TopoDS_Shape& crB, double dFuzzy,
                                                             bool bSplitOnly) {
    TopTools_ListOfShape args, tools;
    args.Append(crA);
    tools.Append(crB);
    std::unique_ptr<BRepAlgoAPI_BuilderAlgo> pAlgo;
    if (iOperation == 3 && bSplitOnly) {
        auto pSplitter = std::make_unique<BRepAlgoAPI_Splitter>();
        pSplitter->SetArguments(args);
        pSplitter->SetTools(tools);
        pAlgo = std::move(pSplitter);
    } else if (iOperation == 3) {
        pAlgo = std::make_unique<BRepAlgoAPI_BuilderAlgo>();
        args.Append(crB);
        pAlgo->SetArguments(args);
    } else {
        std::unique_ptr<BRepAlgoAPI_BooleanOperation> pBoolean;
        if (iOperation == 0)
            pBoolean = std::make_unique<BRepAlgoAPI_Fuse>();
        else if (iOperation == 1)
            pBoolean = std::make_unique<BRepAlgoAPI_Common>();
        else if (iOperation == 2)
            pBoolean = std::make_unique<BRepAlgoAPI_Cut>();
        else
            return nullptr;
        pBoolean->SetArguments(args);
        pBoolean->SetTools(tools);
        pAlgo = std::move(pBoolean);
    }
    // Shapes closer than the fuzzy value are taken as touching.
    if (dFuzzy > 0)
        pAlgo->SetFuzzyValue(dFuzzy);
    // Tolerances widened where the shapes meet go into copies of their sub-shapes: the arguments are the
    // operands' images, which B-reps and their copies share.
    pAlgo->SetNonDestructive(Standard_True);
    return pAlgo;
}

bool ImageHoldsNoInvertedSolid(const IwOcctImage& crImage) {
    if (!crImage.m_pFacts)
        return false;
    std::atomic<signed char>& rInverted = crImage.m_pFacts->m_cInverted;
    signed char cInverted = rInverted.load(std::memory_order_relaxed);
    if (cInverted < 0) {
        // The solids as the boolean meets them: placed and oriented within the shape.
        try {
            cInverted = 0;
            for (TopExp_Explorer x(crImage.m_sShape, TopAbs_SOLID); x.More() && cInverted == 0; x.Next())
                cInverted = BOPTools_AlgoTools::IsInvertedSolid(TopoDS::Solid(x.Current())) ? 1 : 0;
        } catch (const Standard_Failure&) {
            return false; // not known: the boolean makes the test itself
        }
        rInverted.store(cInverted, std::memory_order_relaxed);
    }
    return cInverted == 0;
}

bool MakeEdgeOfCurve(const IwCurve* pCurve, TopoDS_Edge& rEdge) {
    if (!pCurve)
        return false;
    Handle(Geom_Curve) hCurve = pCurve->GetGeomCurve();
    if (hCurve.IsNull())
        return false;
    const IwExtent1d interval = pCurve->GetNaturalInterval();
    BRepBuilderAPI_MakeEdge edge(hCurve, interval.GetMin(), interval.GetMax());
    if (!edge.IsDone())
        return false;
    rEdge = edge.Edge();
    return true;
}
