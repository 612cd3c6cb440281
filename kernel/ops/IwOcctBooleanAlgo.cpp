#include "kernel/ops/IwOcctBooleanAlgo.h"

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <TopTools_ListOfShape.hxx>

#include "kernel/geom/IwCurve.h"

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
