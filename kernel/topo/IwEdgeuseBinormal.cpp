// The frame of an edge-use on its face: tangent along the use, the face's normal and the binormal across.
#include <cmath>

#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSolution.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwEdgeuse.h"
#include "kernel/topo/IwFace.h"
#include "kernel/topo/IwFaceuse.h"

namespace {

// Searches the surface's whole natural domain, not the face's trimmed part, and takes u and v from
// the first solution. On failure uv is left untouched.
bool ClosestUV(const IwSurface& surface, const IwPoint3d& point, IwPoint2d& uv) {
    IwSolutionArray solutions;
    if (surface.GlobalPointSolve(surface.GetNaturalUVDomain(), IW_SO_MINIMIZE, point, 1e-9, nullptr, 0,
                                 solutions) != IW_SUCCESS ||
        solutions.IsEmpty() || solutions[0].m_vEnd.size() < 2)
        return false;
    uv = IwPoint2d(solutions[0].m_vEnd[0], solutions[0].m_vEnd[1]);
    return true;
}

} // namespace

// Finds the surface parameters by projecting the edge point, so the use needs no UV trim curve. An
// opposite face-use flips the normal and a reversed use flips the tangent; if both flip, the
// binormal stays the same.
IwStatus IwEdgeuse::EvaluateBinormal(double t, long, IwPoint3d& rPoint, IwVector3d& rBinormal,
                                     IwVector3d& rTangent, IwVector3d& rNormal) const {
    IwFace* pFace = GetFace();
    IwCurve* pCurve = m_pEdge ? m_pEdge->GetCurve() : nullptr;
    if (!pFace || !pFace->GetSurface() || !pCurve)
        return IW_ERR_EMPTY_OBJECT;
    IwVector3d d[2];
    if (pCurve->Evaluate(t, 1, IW_EVAL_FROM_ABOVE, d) != IW_SUCCESS || !(d[1].LengthSquared() > 1e-24))
        return IW_ERR_OPERATION_FAILED;
    IwPoint2d uv;
    if (!ClosestUV(*pFace->GetSurface(), d[0], uv) ||
        pFace->GetSurface()->EvaluateNormal(uv, rNormal) != IW_SUCCESS)
        return IW_ERR_OPERATION_FAILED;
    const IwFaceuse* pFaceuse = GetFaceuse();
    if (pFaceuse && pFaceuse->GetOrientation() == IW_OT_OPPOSITE)
        rNormal = rNormal * -1.0;
    rPoint = d[0];
    rTangent = d[1].Unit() * (IsReversed() ? -1.0 : 1.0);
    // The order of the factors sets the side: normal (0,0,1) and tangent (1,0,0) give (0,1,0),
    // left of the direction of travel.
    rBinormal = rNormal.Cross(rTangent);
    return IW_SUCCESS;
}

IwStatus IwEdgeuse::EvaluateBinormalStepOff(double t, double dStep, IwPoint3d& rPoint, IwVector3d& rBinormal,
                                            IwVector3d& rTangent, IwVector3d& rNormal) const {
    IwStatus status = EvaluateBinormal(t, 0, rPoint, rBinormal, rTangent, rNormal);
    if (status != IW_SUCCESS)
        return status;
    const IwSurface& surface = *GetFace()->GetSurface();
    IwPoint2d uv;
    IwVector3d s[3];
    if (!ClosestUV(surface, rPoint, uv) || surface.Evaluate(uv, 1, s) != IW_SUCCESS)
        return IW_ERR_OPERATION_FAILED;
    // The UV step whose image is the binormal step, by least squares in the tangent plane.
    const IwVector3d target = rBinormal * dStep;
    // Solves a*du + b*dv = r0 and b*du + c*dv = r1. With s[1] = (2,0,0), s[2] = (0,1,0) and target
    // (0.1,0.2,0): a = 4, b = 0, c = 1, r0 = r1 = 0.2 and det = 4, so du = 0.05 and dv = 0.2.
    const double a = s[1].Dot(s[1]), b = s[1].Dot(s[2]), c = s[2].Dot(s[2]);
    const double r0 = s[1].Dot(target), r1 = s[2].Dot(target);
    const double det = a * c - b * b;
    // det vanishes where the u and v derivatives are parallel or one is zero, as at a pole; no
    // unique step exists there.
    if (!(std::fabs(det) > 1e-30))
        return IW_ERR_OPERATION_FAILED;
    const IwPoint2d stepped(uv.x + (r0 * c - b * r1) / det, uv.y + (a * r1 - b * r0) / det);
    IwPoint3d point;
    IwVector3d normal;
    if (surface.EvaluatePoint(stepped, point) != IW_SUCCESS ||
        surface.EvaluateNormal(stepped, normal) != IW_SUCCESS)
        return IW_ERR_OPERATION_FAILED;
    const IwFaceuse* pFaceuse = GetFaceuse();
    if (pFaceuse && pFaceuse->GetOrientation() == IW_OT_OPPOSITE)
        normal = normal * -1.0;
    rPoint = point;
    rNormal = normal;
    rBinormal = normal.Cross(rTangent);
    return IW_SUCCESS;
}

bool IwEdgeuse::IsTangentSector(double dAngleDegrees) const {
    const IwEdgeuse* pOther = m_pRadial;
    // A radial equal to the mate marks a naked edge, and a radial on the same face a seam or
    // strut; neither offers a second face.
    if (!m_pEdge || !pOther || pOther == this || pOther == m_pMate || !GetFace() || !pOther->GetFace() ||
        pOther->GetFace() == GetFace())
        return false;
    const double dCos = std::cos(dAngleDegrees * M_PI / 180.0);
    const IwExtent1d& ivl = m_pEdge->GetInterval();
    for (double s : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const double t = ivl.Evaluate(s);
        IwPoint3d p;
        IwVector3d b, tangent, n0, n1;
        // One t serves both uses because they share the edge. Each normal comes as its own
        // face-use sees it, so the two compare without a sign change.
        if (EvaluateBinormal(t, 0, p, b, tangent, n0) != IW_SUCCESS ||
            pOther->EvaluateBinormal(t, 0, p, b, tangent, n1) != IW_SUCCESS)
            return false;
        // A smaller dot product means a wider angle: for 60 degrees dCos is 0.5, so a dot of 0.4
        // at one station fails the whole edge.
        if (!(n0.LengthSquared() > 1e-24) || !(n1.LengthSquared() > 1e-24) || n0.Unit().Dot(n1.Unit()) < dCos)
            return false;
    }
    return true;
}
