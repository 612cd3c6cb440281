#include "kernel/ops/IwOffsetExecutive.h"

#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <Standard_Failure.hxx>

#include "kernel/occt/IwOcctConvert.h"

namespace {
template <class Algo>
IwStatus Finish(IwContext& crContext, IwBrep* pBrep, const IwOcctImage& crImage, Algo& rAlgo,
                IwBrep*& rpResult) {
    if (!rAlgo.IsDone() || rAlgo.Shape().IsNull())
        return IW_ERR_OPERATION_FAILED;
    TopTools_ListOfShape args;
    args.Append(crImage.m_sShape);
    IwOcctHistory history{new BRepTools_History(args, rAlgo), {&crImage}};
    rpResult = FromTopoDS(crContext, rAlgo.Shape(), &history, pBrep->GetTolerance());
    return rpResult ? IW_SUCCESS : IW_ERR_EMPTY_OBJECT;
}
} // namespace

IwStatus IwOffsetExecutive::ShellBrep(IwContext& crContext, IwBrep* pBrep, double dThickness,
                                      const IwTArray<IwFace*>& crOpenFaces, double dTolerance,
                                      IwBrep*& rpResult, bool bSharpJoins) {
    rpResult = nullptr;
    if (!pBrep || dThickness == 0)
        return IW_ERR_BAD_ARGUMENT;
    try {
        const IwOcctImage& image = ToTopoDS(*pBrep);
        TopTools_ListOfShape open;
        for (IwFace* pFace : crOpenFaces)
            for (size_t i = 0; i < pBrep->GetFaceCount(); ++i)
                if (pBrep->GetFace(i) == pFace)
                    open.Append(image.m_faces[i]);
        BRepOffsetAPI_MakeThickSolid mk;
        mk.MakeThickSolidByJoin(image.m_sShape, open, dThickness, dTolerance, BRepOffset_Skin, Standard_False,
                                Standard_False, bSharpJoins ? GeomAbs_Intersection : GeomAbs_Arc);
        return Finish(crContext, pBrep, image, mk, rpResult);
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}

IwStatus IwOffsetExecutive::DoSolidOffset(IwContext& crContext, IwBrep* pBrep, double dDistance,
                                          double dTolerance, IwBrep*& rpResult, bool bSharpJoins) {
    rpResult = nullptr;
    if (!pBrep || dDistance == 0)
        return IW_ERR_BAD_ARGUMENT;
    try {
        const IwOcctImage& image = ToTopoDS(*pBrep);
        BRepOffsetAPI_MakeOffsetShape mk;
        mk.PerformByJoin(image.m_sShape, dDistance, dTolerance, BRepOffset_Skin, Standard_False,
                         Standard_False, bSharpJoins ? GeomAbs_Intersection : GeomAbs_Arc);
        return Finish(crContext, pBrep, image, mk, rpResult);
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}
