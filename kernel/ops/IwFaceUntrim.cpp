// Faces given back the natural boundary of their surfaces (their holes kept), through OpenCASCADE.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepTools_History.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>

#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/topo/IwBrep.h"

// Builds a new brep in which each requested face that can be handled is rebuilt over a rectangle
// of its surface's parameters. The faces are looked up in the brep's OpenCASCADE image, their
// replacements are gathered in one reshape, and that is applied once to the whole shape after the
// loop. A face that cannot be handled is skipped without failing the call, so null means bad
// arguments, nothing replaced or an OpenCASCADE failure.
IwBrep* IwPrimitiveCreation::CreateUntrimmedFaces(IwContext& crContext, IwBrep* pBrep,
                                                  const IwTArray<IwFace*>& crFaces) {
    if (!pBrep || crFaces.GetSize() == 0)
        return nullptr;
    try {
        const IwOcctImage& image = ToTopoDS(*pBrep);
        Handle(BRepTools_ReShape) hReShape = new BRepTools_ReShape;
        int replaced = 0;
        for (size_t i = 0; i < crFaces.GetSize(); ++i) {
            size_t index = 0;
            while (index < pBrep->GetFaceCount() && pBrep->GetFace(index) != crFaces[i])
                ++index;
            // The position in the brep also indexes the image's faces, so both must keep the same
            // order; a face not found ends at the face count and is skipped.
            if (index >= image.m_faces.size())
                continue;
            const TopoDS_Face& face = image.m_faces[index];
            Handle(Geom_Surface) hSurface = BRep_Tool::Surface(face);
            if (hSurface.IsNull())
                continue;
            // The surface's natural domain bounds it; an unbounded plane is bounded by the face's domain.
            const IwSurface* pSurface = crFaces[i]->GetSurface();
            if (!pSurface)
                continue;
            const IwExtent2d domain =
                pSurface->IsKindOf(IW_PLANE) ? crFaces[i]->GetUVDomain() : pSurface->GetNaturalUVDomain();
            // The last argument is the tolerance below which a side shrunk to a point, as at a
            // sphere's pole, counts as degenerate.
            BRepBuilderAPI_MakeFace make(hSurface, domain.GetMin().x, domain.GetMax().x, domain.GetMin().y,
                                         domain.GetMax().y, Precision::Confusion());
            if (!make.IsDone())
                continue;
            TopoDS_Face untrimmed = make.Face();
            BRep_Builder builder;
            for (TopoDS_Iterator w(face.Oriented(TopAbs_FORWARD)); w.More(); w.Next())
                builder.Add(untrimmed, w.Value());
            // The new face follows the surface's own normal, so the old orientation is carried
            // over to keep the same side facing out.
            untrimmed.Orientation(face.Orientation());
            hReShape->Replace(face, untrimmed);
            ++replaced;
        }
        if (replaced == 0)
            return nullptr;
        TopoDS_Shape result = hReShape->Apply(image.m_sShape);
        IwOcctHistory history{hReShape->History(), {&image}};
        return FromTopoDS(crContext, result, &history, pBrep->GetTolerance());
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}
