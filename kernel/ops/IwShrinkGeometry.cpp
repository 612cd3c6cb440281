// Surfaces cut down to the part their face's trims use.
#include <BRep_Tool.hxx>
#include <BndLib_Add2dCurve.hxx>
#include <Bnd_Box2d.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <memory>

#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"

namespace {
// The tight box of the face's curves in parameter space.
bool TrimBox(const TopoDS_Face& face, double& u0, double& u1, double& v0, double& v1) {
    Bnd_Box2d box;
    for (TopExp_Explorer x(face, TopAbs_EDGE); x.More(); x.Next()) {
        double first = 0, last = 0;
        Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(TopoDS::Edge(x.Current()), face, first, last);
        if (curve.IsNull())
            return false;
        BndLib_Add2dCurve::AddOptimal(curve, first, last, 0.0, box);
    }
    if (box.IsVoid())
        return false;
    box.Get(u0, v0, u1, v1);
    return true;
}

// A side moves in only when it gains more than this share of the domain's width.
constexpr double kMinShrink = 1e-6;

// The trims' box widened by a tiny margin, clamped to the domain; false when no side would move.
bool ShrunkInterval(double lo, double hi, double dmin, double dmax, double& outLo, double& outHi) {
    const double width = dmax - dmin;
    if (!(width > 0) || !(hi > lo))
        return false;
    const double margin = 1e-9 * width;
    outLo = std::max(dmin, lo - margin);
    outHi = std::min(dmax, hi + margin);
    return outLo - dmin > kMinShrink * width || dmax - outHi > kMinShrink * width;
}
} // namespace

IwStatus IwBrep::ShrinkGeometry() {
    try {
        const IwOcctImage& image = ToTopoDS(*this);
        if (image.m_faces.size() != GetFaceCount())
            return IW_ERR_OPERATION_FAILED;
        // Every face's new surface first, then all swapped in: the image stays valid while reading.
        std::vector<std::pair<IwFace*, std::unique_ptr<IwBSplineSurface>>> shrunk;
        for (size_t i = 0; i < GetFaceCount(); ++i) {
            IwFace* pFace = GetFace(i);
            const auto* pSurface = dynamic_cast<const IwBSplineSurface*>(pFace->GetSurface());
            if (!pSurface || pSurface->IsEmpty())
                continue;
            double u0, u1, v0, v1;
            if (!TrimBox(image.m_faces[i], u0, u1, v0, v1))
                continue;
            const IwExtent2d domain = pSurface->GetNaturalUVDomain();
            double su0, su1, sv0, sv1;
            const bool moveU = ShrunkInterval(u0, u1, domain.GetUInterval().GetMin(),
                                              domain.GetUInterval().GetMax(), su0, su1);
            const bool moveV = ShrunkInterval(v0, v1, domain.GetVInterval().GetMin(),
                                              domain.GetVInterval().GetMax(), sv0, sv1);
            if (!moveU && !moveV)
                continue;
            if (!moveU)
                su0 = domain.GetUInterval().GetMin(), su1 = domain.GetUInterval().GetMax();
            if (!moveV)
                sv0 = domain.GetVInterval().GetMin(), sv1 = domain.GetVInterval().GetMax();
            Handle(Geom_BSplineSurface) hCopy =
                Handle(Geom_BSplineSurface)::DownCast(pSurface->GetGeomBSpline()->Copy());
            if (hCopy.IsNull())
                continue;
            hCopy->Segment(su0, su1, sv0, sv1);
            auto pNew = std::make_unique<IwBSplineSurface>(GetBrepContext());
            if (pNew->SetFromGeom(hCopy) != IW_SUCCESS)
                continue;
            shrunk.emplace_back(pFace, std::move(pNew));
        }
        for (auto& [pFace, pNew] : shrunk) {
            IwDeleteSurface(pFace->SetSurface(pNew.release()));
        }
        if (!shrunk.empty())
            NoteEdit();
        return IW_SUCCESS;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}
