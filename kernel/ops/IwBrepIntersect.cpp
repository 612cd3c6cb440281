// Intersections of B-reps and of faces: our exact section where every face is a plane, cylinder, cone
// or sphere bounded by conics, otherwise OpenCASCADE's section of the two images, its edges turned into
// free curves of ours.
#include <algorithm>

#include <BRepAlgoAPI_Section.hxx>
#include <BRepBndLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include "kernel/geom/IwCurve.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctEdgeCurve.h"
#include "kernel/occt/IwOcctFaceFilter.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/ops/IwAnalyticSection.h"
#include "kernel/ops/IwFaceHoles.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwFace.h"

namespace {

IwStatus SectionCurves(IwContext& crContext, const TopoDS_Shape& crA, const TopoDS_Shape& crB,
                       double dTolerance, IwTArray<IwCurve*>& rCurves, IwTArray<IwPoint3d>* pPoints) {
    // Our own section gives curves only; the touching points come from the general one.
    if (!pPoints) {
        try {
            if (IwAnalyticSection(crContext, crA, crB, dTolerance, rCurves))
                return IW_SUCCESS;
        } catch (const Standard_Failure&) {
        }
    }
    IwTArray<IwCurve*> curves;
    try {
        BRepAlgoAPI_Section section(crA, crB, false);
        section.ComputePCurveOn1(false);
        section.ComputePCurveOn2(false);
        section.Approximation(false);
        section.SetToFillHistory(false); // only the edges are wanted
        section.Build();
        if (!section.IsDone() || section.HasErrors())
            return IW_ERR_OPERATION_FAILED;
        const TopoDS_Shape& result = section.Shape();
        for (TopExp_Explorer it(result, TopAbs_EDGE); it.More(); it.Next())
            if (IwCurve* pCurve = IwCurveOfOcctEdge(crContext, TopoDS::Edge(it.Current()), dTolerance))
                curves.Add(pCurve);
        if (pPoints) {
            TopTools_IndexedDataMapOfShapeListOfShape edgesOfVertex;
            TopExp::MapShapesAndAncestors(result, TopAbs_VERTEX, TopAbs_EDGE, edgesOfVertex);
            for (int i = 1; i <= edgesOfVertex.Extent(); ++i)
                if (edgesOfVertex(i).IsEmpty()) {
                    gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(edgesOfVertex.FindKey(i)));
                    pPoints->Add(IwPoint3d(p.X(), p.Y(), p.Z()));
                }
        }
    } catch (const Standard_Failure&) {
        for (IwCurve* pCurve : curves)
            IwDeleteCurve(pCurve);
        return IW_ERR_OPERATION_FAILED;
    }
    for (IwCurve* pCurve : curves)
        rCurves.Add(pCurve);
    return IW_SUCCESS;
}

const TopoDS_Face* FaceImage(const IwOcctImage& crImage, const IwFace* pFace) {
    for (const TopoDS_Face& f : crImage.m_faces)
        if (crImage.Find(f) == pFace)
            return &f;
    return nullptr;
}

} // namespace

IwStatus IwBrep::BrepIntersect(IwContext& crContext, IwBrep* pOther, double dTolerance,
                               double /*dAngleTolerance: OpenCASCADE's section has none*/,
                               IwTArray<IwCurve*>& rCurves, IwTArray<IwPoint3d>* pPoints) const {
    if (!pOther || pOther == this)
        return IW_ERR_BAD_ARGUMENT;
    try {
        // The image is a cache of this B-rep's current state, so building it leaves the B-rep as it is.
        const IwOcctImage& a = ToTopoDS(const_cast<IwBrep&>(*this));
        const IwOcctImage& b = ToTopoDS(*pOther);
        Bnd_Box boxA, boxB, keptA, keptB;
        BRepBndLib::Add(a.m_sShape, boxA, false);
        BRepBndLib::Add(b.m_sShape, boxB, false);
        if (boxA.IsOut(boxB))
            return IW_SUCCESS;
        const double dGrow = std::max(dTolerance, std::max(GetTolerance(), pOther->GetTolerance()));
        const TopoDS_Shape nearB = IwOcctFacesMeetingBox(b.m_sShape, boxA, dGrow, &keptB);
        if (keptB.IsVoid())
            return IW_SUCCESS;
        const TopoDS_Shape nearA = IwOcctFacesMeetingBox(a.m_sShape, keptB, dGrow, &keptA);
        if (nearA.IsNull())
            return IW_SUCCESS;
        // The curves lie where the kept faces of both meet: holes outside that play no part.
        return SectionCurves(crContext, IwFacesWithoutHolesOutside(nearA, keptB, dGrow),
                             IwFacesWithoutHolesOutside(nearB, keptA, dGrow), dTolerance, rCurves, pPoints);
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}

IwStatus IwFace::FaceIntersect(IwContext& crContext, IwFace* pOther, double dTolerance,
                               double /*dAngleTolerance: OpenCASCADE's section has none*/,
                               IwTArray<IwCurve*>& rCurves, IwTArray<IwPoint3d>* pPoints) const {
    if (!pOther || pOther == this || !GetBrep() || !pOther->GetBrep())
        return IW_ERR_BAD_ARGUMENT;
    try {
        const IwOcctImage& a = ToTopoDS(*GetBrep());
        const TopoDS_Face* pA = FaceImage(a, this);
        // Both images may be one (faces of one B-rep): take this face's shape before the other is looked up.
        if (!pA)
            return IW_ERR_OPERATION_FAILED;
        TopoDS_Face faceA = *pA;
        const IwOcctImage& b = ToTopoDS(*pOther->GetBrep());
        const TopoDS_Face* pB = FaceImage(b, pOther);
        if (!pB)
            return IW_ERR_OPERATION_FAILED;
        // Faces whose boxes stay apart meet nowhere: no section is needed (callers try many pairs).
        Bnd_Box boxA, boxB;
        BRepBndLib::Add(faceA, boxA, false);
        BRepBndLib::Add(*pB, boxB, false);
        const double dGrow =
            std::max(dTolerance, std::max(GetBrep()->GetTolerance(), pOther->GetBrep()->GetTolerance()));
        boxA.Enlarge(dGrow);
        if (boxA.IsOut(boxB))
            return IW_SUCCESS;
        return SectionCurves(crContext, IwFacesWithoutHolesOutside(faceA, boxB, dGrow),
                             IwFacesWithoutHolesOutside(*pB, boxA, dGrow), dTolerance, rCurves, pPoints);
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}
