/*
 * Builds a fillet or chamfer between two planar faces by working in the section across the line
 * where their planes meet. The corner's half-angle or the given distances fix how far each contact
 * lies from that line, a section curve is drawn between the two contacts, and sweeping it along
 * the line gives the blend. Each face is then cut at its contact and sewn to the blend. The
 * geometry comes from the OpenCASCADE images of the faces' B-reps, and the sewn shape is read back
 * as a new B-rep.
 */
#include "kernel/ops/IwInterface.h"

#include <BRepAlgoAPI_Common.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepPrimAPI_MakeHalfSpace.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Plane.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <memory>

#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwFilletCrossSections.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwFace.h"

namespace {

gp_Pnt ToGp(const IwPoint3d& p) {
    return gp_Pnt(p.x, p.y, p.z);
}

IwVector3d FromGp(const gp_XYZ& p) {
    return IwVector3d(p.X(), p.Y(), p.Z());
}

// The face as OpenCASCADE sees it: the only face of its B-rep's image, or that face among several.
bool ImageFace(IwFace* pFace, TopoDS_Face& face, gp_Pln& plane) {
    IwBrep* pBrep = pFace ? pFace->GetBrep() : nullptr;
    if (!pBrep)
        return false;
    // m_faces runs parallel to the B-rep's own faces, so one index serves both. A face that its
    // B-rep does not list leaves the output null and is refused below.
    const IwOcctImage& image = ToTopoDS(*pBrep);
    for (size_t i = 0; i < pBrep->GetFaceCount(); ++i)
        if (pBrep->GetFace(i) == pFace)
            face = image.m_faces[i];
    if (face.IsNull())
        return false;
    // The downcast tests the surface's type, not its shape: a flat spline or a trimmed plane also
    // gives null here.
    Handle(Geom_Plane) surface = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face));
    if (surface.IsNull())
        return false;
    plane = surface->Pln();
    return true;
}

} // namespace

IwStatus IwInterface::SurfaceFilleting(IwContext& context, IwFace* pFace1, IwFace* pFace2,
                                       const IwPoint3d& reference1, const IwPoint3d& reference2,
                                       const IwTArray<double>&, const IwTArray<double>& distances, long,
                                       long constantDistance, double tolerance, double bulge, long,
                                       long section, IwBrep*& rResult, void*) {
    rResult = nullptr;
    if (!pFace1 || !pFace2 || distances.GetSize() < 1 || distances.GetSize() > 2)
        return IW_ERR_BAD_ARGUMENT;
    // With one distance both indexes are 0 and the faces share it; with {2, 5} face 1 gets 5 and
    // face 2 gets 2.
    const double d1 = distances[distances.GetSize() - 1], d2 = distances[0];
    // The negated comparison refuses NaN along with zero and negative values.
    if (!(d1 > 0) || !(d2 > 0))
        return IW_ERR_BAD_ARGUMENT;
    // Sections 3, 4 and 5 become continuity 1, 2 and 3. Section 1 is refused like any value
    // outside 0 to 5.
    std::unique_ptr<IwFilletCrossSectionGenerator> generator;
    if (section == 0)
        generator = std::make_unique<IwCircularCrossSectionFSG>(false, 0.05, false, false);
    else if (section == 2)
        generator = std::make_unique<IwLinearCrossSectionFSG>();
    else if (section >= 3 && section <= 5)
        generator = std::make_unique<IwBlendCurveCrossSectionFSG>(static_cast<int>(section - 2), bulge);
    else
        return IW_ERR_BAD_ARGUMENT;
    try {
        TopoDS_Face faces[2];
        gp_Pln planes[2];
        if (!ImageFace(pFace1, faces[0], planes[0]) || !ImageFace(pFace2, faces[1], planes[1]))
            return IW_ERR_NOT_SUPPORTED;
        const gp_XYZ n1 = planes[0].Axis().Direction().XYZ(), n2 = planes[1].Axis().Direction().XYZ();
        // The normals have unit length, so this product's length is the sine of the angle between
        // the planes; it must be tested before it is normalized.
        gp_XYZ along = n1.Crossed(n2);
        if (!(along.Modulus() > 1e-9))
            return IW_ERR_NOT_SUPPORTED; // parallel planes never meet
        along.Normalize();
        // A point of the meeting line: the one nearest the middle of the reference points.
        const gp_XYZ mid = (ToGp(reference1).XYZ() + ToGp(reference2).XYZ()) * 0.5;
        // Each plane is written as n·x = c, with c taken from its location point.
        const double c1 = n1.Dot(planes[0].Location().XYZ()), c2 = n2.Dot(planes[1].Location().XYZ());
        // Solve n1·x = c1, n2·x = c2, along·x = along·mid.
        const gp_XYZ a = n2.Crossed(along), b = along.Crossed(n1), c = n1.Crossed(n2);
        const double det = n1.Dot(a);
        if (!(std::fabs(det) > 1e-12))
            return IW_ERR_NOT_SUPPORTED;
        const gp_XYZ origin = (a * c1 + b * c2 + c * along.Dot(mid)) / det;
        // Across each face, away from the meeting line towards its reference point.
        gp_XYZ w[2];
        const IwPoint3d references[2] = {reference1, reference2};
        for (int i = 0; i < 2; ++i) {
            const gp_XYZ n = i == 0 ? n1 : n2;
            gp_XYZ v = ToGp(references[i]).XYZ() - origin;
            // Taking out the parts along the line and along the normal leaves a direction in the
            // face, square to the line, even when the reference point lies somewhat off the plane.
            v -= along * v.Dot(along);
            v -= n * v.Dot(n);
            if (!(v.Modulus() > tolerance))
                return IW_ERR_BAD_ARGUMENT; // the reference point lies on the meeting line
            w[i] = v.Normalized();
        }
        // Rounding can push the product of two unit vectors just past 1, where acos would give
        // NaN.
        const double cosine = std::clamp(w[0].Dot(w[1]), -1.0, 1.0);
        const double half = 0.5 * std::acos(cosine);
        // Near 0 the faces fold onto each other and the tangent below vanishes; near a quarter
        // turn they continue each other flat and there is no corner to blend.
        if (!(half > 1e-6) || !(half < 0.5 * M_PI - 1e-6))
            return IW_ERR_NOT_SUPPORTED;
        // Contacts: a ball's touch points for circular and blend sections of a radius; else the distances.
        const bool ball = section != 2 && constantDistance != 1;
        // A ball of radius r touches both sides at r / tan(half) from the corner: at 90 degrees
        // half is 45 and the reach is r, at 60 degrees half is 30 and the reach is about 1.73 r.
        const double reach[2] = {ball ? d1 / std::tan(half) : d1, ball ? d2 / std::tan(half) : d2};
        gp_XYZ contact[2];
        IwFilletContact ends[2];
        for (int i = 0; i < 2; ++i) {
            contact[i] = origin + w[i] * reach[i];
            ends[i].point = FromGp(contact[i]);
            // Across points from the contact back towards the meeting line, the opposite of w.
            ends[i].across = FromGp(w[i] * -1.0);
            ends[i].normal = FromGp(i == 0 ? n1 : n2);
        }
        std::unique_ptr<IwBSplineCurve> sectionCurve(generator->CreateSection(context, ends[0], ends[1]));
        if (!sectionCurve || sectionCurve->GetGeomCurve().IsNull())
            return IW_ERR_OPERATION_FAILED;
        // The blend runs where both faces reach along the meeting line.
        double lo = -HUGE_VAL, hi = HUGE_VAL;
        for (const TopoDS_Face& face : faces) {
            double fmin = HUGE_VAL, fmax = -HUGE_VAL;
            for (TopExp_Explorer it(face, TopAbs_VERTEX); it.More(); it.Next()) {
                // Positions along the line are measured from origin, which is also where the
                // section curve is built, so lo can serve directly as its shift.
                const double t = (BRep_Tool::Pnt(TopoDS::Vertex(it.Current())).XYZ() - origin).Dot(along);
                fmin = std::min(fmin, t);
                fmax = std::max(fmax, t);
            }
            // The overlap of both ranges: faces spanning -5 to 10 and 0 to 12 give a blend from 0
            // to 10. A face without vertices leaves an inverted range, which the test below
            // refuses.
            lo = std::max(lo, fmin);
            hi = std::min(hi, fmax);
        }
        if (!(hi - lo > tolerance))
            return IW_ERR_OPERATION_FAILED;
        Handle(Geom_Curve) curve = sectionCurve->GetGeomCurve();
        // Translated returns a moved copy, so the curve held by sectionCurve keeps its place.
        Handle(Geom_Curve) moved = Handle(Geom_Curve)::DownCast(curve->Translated(gp_Vec(along * lo)));
        const TopoDS_Shape blend =
            BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeEdge(moved).Edge(), gp_Vec(along * (hi - lo))).Shape();
        BRepBuilderAPI_Sewing sewing(std::max(tolerance, 1e-6));
        for (int i = 0; i < 2; ++i) {
            // The half-space beyond the contact line, on the reference point's side.
            const gp_Pln cut{gp_Pnt(contact[i]), gp_Dir(w[i])};
            const TopoDS_Face bound = BRepBuilderAPI_MakeFace(cut).Face();
            // The second point tells which side of the plane is solid. The reach is positive, so
            // it lies strictly beyond the contact, away from the meeting line.
            const TopoDS_Shape keep =
                BRepPrimAPI_MakeHalfSpace(bound, gp_Pnt(contact[i] + w[i] * reach[i])).Solid();
            BRepAlgoAPI_Common common(faces[i], keep);
            if (!common.IsDone() || common.HasErrors())
                return IW_ERR_OPERATION_FAILED;
            for (TopExp_Explorer it(common.Shape(), TopAbs_FACE); it.More(); it.Next())
                sewing.Add(it.Current());
        }
        sewing.Add(blend);
        sewing.Perform();
        rResult = FromTopoDS(context, sewing.SewedShape());
        return rResult ? IW_SUCCESS : IW_ERR_EMPTY_OBJECT;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}
