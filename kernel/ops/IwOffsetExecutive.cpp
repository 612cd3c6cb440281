/*
 * Hollows or offsets a B-rep by giving its OpenCASCADE image to an offset algorithm and reading
 * the outcome back as a new B-rep. Both operations end in Finish, which pairs the resulting shape
 * with a history of what became of the image's parts. Hollowing first tries a construction for
 * convex solids and turns to OpenCASCADE's general one when that returns false.
 */
#include "kernel/ops/IwOffsetExecutive.h"

#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <Standard_Failure.hxx>

#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwConvexShell.h"

namespace {
// The result read back with what happened to the input's image.
IwStatus Finish(IwContext& crContext, IwBrep* pBrep, const IwOcctImage& crImage, const TopoDS_Shape& crShape,
                const Handle(BRepTools_History) & hHistory, IwBrep*& rpResult) {
    IwOcctHistory history{hHistory, {&crImage}};
    rpResult = FromTopoDS(crContext, crShape, &history, pBrep->GetTolerance());
    return rpResult ? IW_SUCCESS : IW_ERR_EMPTY_OBJECT;
}

template <class Algo>
IwStatus Finish(IwContext& crContext, IwBrep* pBrep, const IwOcctImage& crImage, Algo& rAlgo,
                IwBrep*& rpResult) {
    if (!rAlgo.IsDone() || rAlgo.Shape().IsNull())
        return IW_ERR_OPERATION_FAILED;
    TopTools_ListOfShape args;
    args.Append(crImage.m_sShape);
    // The history is filled by asking the algorithm about the sub-shapes of args, so args must
    // hold the very shape the algorithm ran on, and the algorithm must still be alive here.
    return Finish(crContext, pBrep, crImage, rAlgo.Shape(), new BRepTools_History(args, rAlgo), rpResult);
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
        // Faces are matched by pointer; one that belongs to another B-rep matches nothing and is
        // left out without an error.
        for (IwFace* pFace : crOpenFaces)
            for (size_t i = 0; i < pBrep->GetFaceCount(); ++i)
                if (pBrep->GetFace(i) == pFace)
                    open.Append(image.m_faces[i]);
        // Convex solids of planes and cylinders are hollowed face by face; the others by OpenCASCADE.
        TopoDS_Shape hollow;
        Handle(BRepTools_History) hHistory;
        // This path brings its own history and does not use dTolerance.
        if (MakeConvexThickSolid(image.m_sShape, open, dThickness, bSharpJoins, hollow, hHistory))
            return Finish(crContext, pBrep, image, hollow, hHistory, rpResult);
        BRepOffsetAPI_MakeThickSolid mk;
        // With thickness -1 and the top face open, a cube of side 10 keeps its outside and gets a
        // cavity of 8 by 8 by 9.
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
        // A cube of side 10 offset by 2 with sharp joins becomes a cube of side 14; with arc joins
        // its faces move just as far, but edges and corners are rounded with radius 2.
        mk.PerformByJoin(image.m_sShape, dDistance, dTolerance, BRepOffset_Skin, Standard_False,
                         Standard_False, bSharpJoins ? GeomAbs_Intersection : GeomAbs_Arc);
        return Finish(crContext, pBrep, image, mk, rpResult);
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}
