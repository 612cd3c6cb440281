#include "kernel/ops/IwOcctBooleanAlgo.h"

#include <BOPTools_AlgoTools.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom_Plane.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>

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

bool FacesOutwardOnABoundingPlane(const TopoDS_Solid& crSolid) {
    for (TopoDS_Iterator it(crSolid); it.More(); it.Next())
        if (it.Value().ShapeType() != TopAbs_SHELL || !it.Value().Closed())
            return false;
    // The box of every face, edge and vertex by their geometry (not a triangulation, which may cut
    // corners), widened by their tolerances.
    Bnd_Box box;
    BRepBndLib::Add(crSolid, box, Standard_False);
    if (box.IsVoid() || box.IsOpen())
        return false;
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    box.Get(x0, y0, z0, x1, y1, z1);
    const double slack = box.GetGap() + Precision::Confusion();
    for (TopExp_Explorer x(crSolid, TopAbs_FACE); x.More(); x.Next()) {
        const TopoDS_Face& F = TopoDS::Face(x.Current());
        if (F.Orientation() != TopAbs_FORWARD && F.Orientation() != TopAbs_REVERSED)
            continue;
        Handle(Geom_Plane) hPlane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(F));
        if (hPlane.IsNull())
            continue;
        // The face's normal as it lies in the solid points away from the solid's material. The plane's
        // normal is X x Y of its frame, against the frame's axis where the frame is left-handed (as a
        // mirror leaves it).
        const gp_Ax3& frame = hPlane->Position();
        gp_XYZ n = frame.XDirection().XYZ().Crossed(frame.YDirection().XYZ());
        if (F.Orientation() == TopAbs_REVERSED)
            n.Reverse();
        const double c = n.Dot(hPlane->Location().XYZ());
        // The farthest any point of the box reaches along n.
        const double reach = std::max(n.X() * x0, n.X() * x1) + std::max(n.Y() * y0, n.Y() * y1) +
                             std::max(n.Z() * z0, n.Z() * z1);
        if (reach <= c + slack)
            return true;
    }
    return false;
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
            for (TopExp_Explorer x(crImage.m_sShape, TopAbs_SOLID); x.More() && cInverted == 0; x.Next()) {
                const TopoDS_Solid& S = TopoDS::Solid(x.Current());
                cInverted =
                    !FacesOutwardOnABoundingPlane(S) && BOPTools_AlgoTools::IsInvertedSolid(S) ? 1 : 0;
            }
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
