/*
 * Sews the faces of a B-rep together through OpenCASCADE and puts the result back into the same
 * B-rep. The B-rep is converted to a shape, sewn and converted back along with a history that ties
 * old faces and edges to new ones. The topology is replaced last, once the conversion back has
 * succeeded.
 */
#include "kernel/ops/IwSew.h"

#include <BRepBuilderAPI_Sewing.hxx>
#include <BRep_Tool.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "kernel/occt/IwOcctConvert.h"

IwStatus IwSew::DoSewing(IwBrep* pBrep, const void*, const void*, long& rlSewn, long& rlFree,
                         double& rdMaxGap, double& rdUnused) {
    // Cleared before the checks, so an early error return leaves zeros in the outputs.
    rlSewn = rlFree = 0;
    rdMaxGap = rdUnused = 0;
    if (!pBrep || !(m_dTolerance > 0))
        return IW_ERR_BAD_ARGUMENT;
    try {
        const IwOcctImage& image = ToTopoDS(*pBrep);
        BRepBuilderAPI_Sewing sew(m_dTolerance);
        for (TopExp_Explorer x(image.m_sShape, TopAbs_FACE); x.More(); x.Next())
            sew.Add(x.Current());
        sew.Perform();
        TopoDS_Shape result = sew.SewedShape();
        if (result.IsNull())
            return IW_ERR_OPERATION_FAILED;
        TopTools_ListOfShape args;
        args.Append(image.m_sShape);
        Handle(BRepTools_History) hHistory = new BRepTools_History;
        // Only faces and edges that sewing changed are recorded, each with its replacement.
        for (const TopoDS_Face& F : image.m_faces)
            if (sew.IsModified(F))
                hHistory->AddModified(F, sew.Modified(F));
        for (const TopoDS_Edge& E : image.m_edges)
            if (sew.IsModified(E))
                hHistory->AddModified(E, sew.Modified(E));
        IwOcctHistory history{hHistory, {&image}};
        IwBrep* pSewn = FromTopoDS(pBrep->GetContext(), result, &history, pBrep->GetTolerance());
        if (!pSewn)
            return IW_ERR_EMPTY_OBJECT;
        rlSewn = sew.NbContigousEdges();
        rlFree = sew.NbFreeEdges();
        // This is the largest tolerance over all edges of the result, not a measured distance:
        // tolerances of 0.001 and 0.02 give 0.02.
        for (TopExp_Explorer x(result, TopAbs_EDGE); x.More(); x.Next())
            rdMaxGap = std::max(rdMaxGap, BRep_Tool::Tolerance(TopoDS::Edge(x.Current())));
        IwStatus eStatus = pBrep->ReplaceTopology(pSewn);
        delete pSewn;
        return eStatus;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}
