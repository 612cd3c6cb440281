/*
 * Builds the cross-sections of a blend surface between two face edges for the kernel's surface
 * sweeper. Setup turns the edges into two rails with a common parameter interval and records how
 * each face lies beside its edge. GetProfileCurves then asks SectionAt for a section at each
 * parameter, which measures both faces at that point and joins them by MakeBlendCrossSection.
 * Setup must have succeeded first, since without rails no section can be made.
 */
#include "factories/solids/BlendSweeper.h"

#include <cmath>
#include <memory>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveOrientation.h"
#include "geometry/CurveParameterMatching.h"
#include "geometry/EdgeFaceRelations.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwEdgeuse.h"
#include "kernel/topo/IwFace.h"

namespace {

// The surface parameters of the point: the closest point of the surface over its natural domain.
bool SurfaceParametersOf(const IwSurface* surface, const IwPoint3d& point, IwPoint2d& uv) {
    // Any kernel failure, an empty answer or a solution without two parameters counts as not
    // found.
    IwSolutionArray solutions;
    if (surface->GlobalPointSolve(surface->GetNaturalUVDomain(), IW_SO_MINIMIZE, point, 1e-9, nullptr, 0,
                                  solutions) != IW_SUCCESS ||
        solutions.GetSize() == 0 || solutions[0].m_vEnd.size() < 2)
        return false;
    uv = IwPoint2d(solutions[0].m_vEnd[0], solutions[0].m_vEnd[1]);
    return true;
}

} // namespace

IwBSplineCurve* MakeBlendCrossSection(const IwPoint3d& p0, const IwPoint3d& p1, const IwVector3d& d0,
                                      const IwVector3d& d1, const std::vector<IwVector3d>* derivatives,
                                      double bulge) {
    // The order matters to the caller: second derivatives of both ends first, then third
    // derivatives of both ends.
    IwTArray<IwVector3d> list;
    if (derivatives)
        for (const IwVector3d& d : *derivatives)
            list.Add(d);
    IwVector3d t0 = d0, t1 = d1;
    // Checked before dividing, since a vanishing direction cannot be made a unit vector.
    if (t0.Length() <= 1e-12 || t1.Length() <= 1e-12)
        return nullptr;
    t0 = t0 / t0.Length();
    t1 = t1 / t1.Length();
    IwBSplineCurve* curve = nullptr;
    if (IwBSplineCurve::CreateFairBlendCurve(GetKernelContext(), bulge, p0, t0, p1, t1,
                                             derivatives ? &list : nullptr, curve) != IW_SUCCESS)
        return nullptr;
    return curve;
}

BlendSweeper::BlendSweeper() : IwSurfaceSweeper(GetGeometryTolerance(), 2.0, 0.0, 0.0) {
    m_lControl = 10;
    m_lFlag = 0;
}

BlendSweeper::~BlendSweeper() {
    // These are the rails kept for evaluation; the sweeper works on its own copies, so deleting
    // them here does not touch those.
    delete m_rails[0];
    delete m_rails[1];
}

bool BlendSweeper::Setup(const std::vector<Curve*>& edges,
                         const std::vector<CurveOrientationData>& orientations, int continuity,
                         double bulge) {
    m_continuity = continuity;
    m_bulge = bulge;
    if (edges.size() != 2 || orientations.size() != 2)
        return false;
    // Held by unique pointers until the end, so that every early return below frees the rails made
    // so far.
    std::unique_ptr<IwBSplineCurve> rails[2];
    for (int i = 0; i < 2; ++i) {
        IwEdge* edge = edges[i] ? edges[i]->GetEdge() : nullptr;
        // A wire edge has no face to be tangent to.
        if (!edge || edge->IsWire())
            return false;
        std::vector<IwBSplineCurve*> segments;
        // Each side must come out as a single segment; a run of any other length is deleted here
        // because nothing has taken it over.
        if (!CollectRailSegments(edges[i], orientations[i], segments) || segments.size() != 1) {
            DeleteCurveRun(segments);
            return false;
        }
        rails[i].reset(segments[0]);
        IwTArray<IwFace*> faces;
        edge->GetFaces(faces);
        if (faces.GetSize() == 0)
            return false;
        IwFace* face = faces[0];
        // The surface is borrowed from the face and not deleted by the sweeper, so the B-reps have
        // to outlive it.
        m_surfaces[i] = face->GetSurface();
        m_domains[i] = face->GetUVDomain();
        IwEdgeuse* use = edge->GetEdgeuseOfFace(face);
        if (!use)
            return false;
        // Moves to the edge use on the face's upward side, so that its orientation can be read
        // together with the surface normal.
        if (use->GetFaceuse() != face->GetUpwardFaceuse() && use->GetMate())
            use = use->GetMate();
        const bool opposite = use->GetOrientation() != IW_OT_SAME;
        // True when exactly one of the two reversals holds, that is when the rail runs against the
        // edge use. If both hold they cancel out.
        m_tangentReversed[i] = opposite != orientations[i].flipped;
        bool increasing = false;
        m_isoEdge[i] = FindEdgeIsoBoundary(use, m_isoDirection[i], increasing);
        m_negateCross[i] =
            ((m_isoDirection[i] == 1 && increasing) || (m_isoDirection[i] == 0 && !increasing)) != opposite;
    }
    // Rail 2 over rail 1's interval, then both fitted onto one parameterisation.
    const IwExtent1d interval = rails[0]->GetNaturalInterval();
    // One parameter value has to name a point on both rails, because SectionAt evaluates both at
    // the same t.
    rails[1]->EditParameterization(interval);
    IwBSplineCurve* matchedA = nullptr;
    IwBSplineCurve* matchedB = nullptr;
    std::vector<double> sections;
    const std::vector<double> ends{interval.GetMin(), interval.GetMax()};
    // If matching fails the rails stay as they are, already on a common interval.
    if (MatchRailParameterizations(rails[0].get(), rails[1].get(), ends, ends, GetGeometryTolerance(),
                                   matchedA, matchedB, sections)) {
        rails[0].reset(matchedA);
        rails[1].reset(matchedB);
    }
    // Read again because the matched rails may have replaced the ones measured above.
    const IwExtent1d railInterval = rails[0]->GetNaturalInterval();
    // The sweeper's rails own copies; the sides keep their own for evaluation.
    m_pRail1 = new IwSweepRail(CopyBSplineCurve(rails[0].get()), 0, IwVector3d(0, 0, 1));
    m_pRail2 = new IwSweepRail(CopyBSplineCurve(rails[1].get()), 0, IwVector3d(0, 0, 1));
    m_sRails.Add(m_pRail1);
    m_sRails.Add(m_pRail2);
    m_rails[0] = rails[0].release();
    m_rails[1] = rails[1].release();
    m_lMode = 1;
    m_sParameters.RemoveAll();
    m_sParameters.Add(railInterval.GetMin());
    m_sParameters.Add(railInterval.GetMax());
    // The profile has no curve of its own; it spans the whole rail, and its sections come from
    // GetProfileCurves.
    m_sProfiles.Add(
        new IwSweepProfile(nullptr, railInterval.GetMin(), railInterval.GetMin(), railInterval.GetMax()));
    return true;
}

IwStatus BlendSweeper::GetProfileCurves(IwSweepProfile*, const IwTArray<double>& parameters, long,
                                        IwTArray<IwCurve*>& out) {
    const size_t first = out.GetSize();
    // Slots are added before any section is made, so on failure the loop below can delete the
    // finished ones and skip over the null rest. Entries already in the array stay untouched: with
    // two there, three parameters fill slots 2 to 4.
    for (size_t k = 0; k < parameters.GetSize(); ++k)
        out.Add(nullptr);
    for (size_t k = 0; k < parameters.GetSize(); ++k) {
        IwCurve* section = SectionAt(parameters[k]);
        if (!section) {
            for (size_t m = first; m < out.GetSize(); ++m) {
                delete out[m];
                out[m] = nullptr;
            }
            return IW_ERR_OPERATION_FAILED;
        }
        out[first + k] = section;
    }
    return IW_SUCCESS;
}

IwCurve* BlendSweeper::SectionAt(double t) const {
    // A degree of 3, 5 or 7 has 4, 6 or 8 control points, enough for position and tangent at both
    // ends, then second, then third derivatives. Only the collapsed section below uses it.
    const int degree = m_continuity == 0 ? 3 : (m_continuity == 1 ? 5 : 7);
    IwPoint3d p[2];
    for (int i = 0; i < 2; ++i)
        if (!m_rails[i] || m_rails[i]->EvaluatePoint(t, p[i]) != IW_SUCCESS)
            return nullptr;
    // The squared distance is compared, so the limit corresponds to a distance of 1e-12.
    if ((p[0] - p[1]).Length() * (p[0] - p[1]).Length() < 1e-24) {
        // The edges touch: a section collapsed to the point.
        const std::vector<Point3d> points(static_cast<size_t>(degree) + 1, FromIwPoint(p[0]));
        return CurveFromControlPoints(points.data(), degree + 1, degree);
    }
    IwVector3d direction[2];
    std::vector<IwVector3d> second(2), third(2);
    for (int i = 0; i < 2; ++i) {
        IwPoint2d uv;
        if (!SurfaceParametersOf(m_surfaces[i], p[i], uv))
            return nullptr;
        IwVector3d normal;
        if (m_surfaces[i]->EvaluateNormal(uv, normal) != IW_SUCCESS)
            return nullptr;
        IwVector3d r[10];
        // Filled as the point, Su, Sv, Suu, Suv, Svv and, at third order, Suuu, Suuv, Suvv, Svvv.
        // The ten entries are just enough for order 3.
        if (m_surfaces[i]->Evaluate(uv, m_continuity == 2 ? 3 : 2, r) != IW_SUCCESS)
            return nullptr;
        IwVector3d d;
        if (m_isoEdge[i]) {
            // Across the edge into the face: towards the far side of the face's domain.
            const bool alongV = m_isoDirection[i] == 1;
            d = alongV ? r[2] : r[1];
            const double across = alongV ? uv.y : uv.x;
            const double middle = alongV ? 0.5 * (m_domains[i].GetMin().y + m_domains[i].GetMax().y)
                                         : 0.5 * (m_domains[i].GetMin().x + m_domains[i].GetMax().x);
            // The edge lies on one border of the domain, so being past the middle means the face
            // is on the lower side. With v from 0 to 4, an edge at v = 4 takes -Sv and one at v =
            // 0 takes Sv.
            if (across > middle)
                d = -d;
        }
        // Reached for edges that are not isoparametric, and for those where the cross derivative
        // vanishes, as at a pole. The normal crossed with the tangent along the edge use then
        // points into the face.
        if (d.Length() <= 1e-12) {
            IwVector3d tangent;
            if (m_rails[i]->EvaluateTangent(t, IW_EVAL_FROM_BELOW, tangent) != IW_SUCCESS ||
                tangent.Length() <= 1e-12)
                return nullptr;
            if (m_tangentReversed[i])
                tangent = -tangent;
            d = normal.Cross(tangent);
        }
        if (d.Length() <= 1e-12)
            return nullptr;
        d = d / d.Length();
        // Into the face's surface, d = a·Su + b·Sv (least squares).
        const IwVector3d& su = r[1];
        const IwVector3d& sv = r[2];
        const double g11 = su.Dot(su), g12 = su.Dot(sv), g22 = sv.Dot(sv);
        // Zero when Su and Sv are parallel or one vanishes; the direction then has no unique a and
        // b. With Su = (2, 0, 0), Sv = (0, 1, 0) and d = (1, 0, 0) the determinant is 4, a = 2 / 4
        // = 0.5 and b = 0.
        const double det = g11 * g22 - g12 * g12;
        if (std::abs(det) <= 1e-24)
            return nullptr;
        const double a = (g22 * d.Dot(su) - g12 * d.Dot(sv)) / det;
        const double b = (g11 * d.Dot(sv) - g12 * d.Dot(su)) / det;
        // The surface curve through the point along d: derivatives by its parameter, then by arc length.
        const IwVector3d d1 = su * a + sv * b;
        const IwVector3d d2 = r[3] * (a * a) + r[4] * (2 * a * b) + r[5] * (b * b);
        const IwVector3d d3 = m_continuity == 2 ? r[6] * (a * a * a) + r[7] * (3 * a * a * b) +
                                                      r[8] * (3 * a * b * b) + r[9] * (b * b * b)
                                                : IwVector3d();
        IwVector3d unit;
        // The surface parameters run at a speed of their own, so the derivatives are converted to
        // arc length to make both sides comparable.
        if (!ArcLengthDerivativesOf(d1, d2, d3, m_continuity + 1, unit, second[i], third[i]))
            return nullptr;
        direction[i] = unit;
    }
    // The section leaves side 0 out of its face and runs on into side 1's face: along side 0's surface
    // curve backwards (its third derivative turns round), along side 1's forwards.
    direction[0] = -direction[0];
    // Running a curve backwards changes the sign of odd derivatives only, which is why second[0]
    // is left alone.
    third[0] = -third[0];
    std::vector<IwVector3d> derivatives;
    if (m_continuity >= 1)
        derivatives = {second[0], second[1]};
    if (m_continuity == 2)
        derivatives.insert(derivatives.end(), {third[0], third[1]});
    // At the lowest continuity no list is passed and only points and tangents bind the section.
    return MakeBlendCrossSection(p[0], p[1], direction[0], direction[1],
                                 m_continuity >= 1 ? &derivatives : nullptr, m_bulge);
}
