#include "factories/solids/SweepCornerMiter.h"

#include <algorithm>
#include <cmath>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "geometry/BRepBuilding.h"
#include "geometry/Curve.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveSegment.h"
#include "geometry/PlaneEquation.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwFace.h"

SegmentSweep::SegmentSweep() = default;
SegmentSweep::~SegmentSweep() = default;
SegmentSweep::SegmentSweep(SegmentSweep&&) noexcept = default;
SegmentSweep& SegmentSweep::operator=(SegmentSweep&&) noexcept = default;

namespace {

// The meeting point of two lines when they pass within the tolerance of each other.
bool IntersectLines(const Line3d& a, const Line3d& b, double tolerance, Point3d& point) {
    const Point3d u = a.Direction(), v = b.Direction(), w = a.start - b.start;
    const double aa = u.Dot(u), bb = u.Dot(v), cc = v.Dot(v), dd = u.Dot(w), ee = v.Dot(w);
    const double denominator = aa * cc - bb * bb;
    if (aa <= 0 || cc <= 0 || std::abs(denominator) < 1e-14 * aa * cc)
        return false;
    const double s = (bb * ee - cc * dd) / denominator, t = (aa * ee - bb * dd) / denominator;
    const Point3d p = a.start + u * s, q = b.start + v * t;
    if ((p - q).Length() > tolerance)
        return false;
    point = (p + q) * 0.5;
    return true;
}

// The neighbouring sweeps of sweep i: before and after it, wrapping on a closed rail.
const SegmentSweep* Neighbour(const std::vector<SegmentSweep>& sweeps, size_t i, int side, bool closed) {
    if (side == 0)
        return i > 0 ? &sweeps[i - 1] : (closed && sweeps.size() > 1 ? &sweeps.back() : nullptr);
    return i + 1 < sweeps.size() ? &sweeps[i + 1] : (closed && sweeps.size() > 1 ? &sweeps.front() : nullptr);
}

SegmentSweep* Neighbour(std::vector<SegmentSweep>& sweeps, size_t i, int side, bool closed) {
    return const_cast<SegmentSweep*>(
        Neighbour(static_cast<const std::vector<SegmentSweep>&>(sweeps), i, side, closed));
}

} // namespace

void CornerMiter::Compute(const Point3d& t, const Point3d& n, const Point3d& q,
                          const std::vector<Point3d>& points, int rowLength, int rowCount) {
    valid = false;
    ownTangent = t;
    neighbourTangent = n;
    joint = q;
    if (VectorsParallel(t, n) || IsZeroVector(CrossProduct(t, n)) || rowLength < 1 || rowCount < 1 ||
        points.size() < size_t(rowLength) * size_t(rowCount))
        return;
    Point3d b = CrossProduct(t, n);
    b.Normalize();
    Point3d d = CrossProduct(b, t);
    d.Normalize();
    const size_t first = side == 0 ? 0 : size_t(rowLength) - 1;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    std::vector<Point3d> boundary;
    for (int j = 0; j < rowCount; ++j) {
        const Point3d& p = points[first + size_t(j) * size_t(rowLength)];
        boundary.push_back(p);
        const double s = (p - q).Dot(d);
        lo = std::min(lo, s), hi = std::max(hi, s);
    }
    offsetLines[0] = Line3d(q + d * lo, q + d * lo + t);
    offsetLines[1] = Line3d(q + d * hi, q + d * hi + t);
    Point3d w = t + n;
    w.Normalize();
    Point3d x = CrossProduct(w, b);
    x.Normalize();
    const Point3d y = CrossProduct(w, x);
    if (IsZeroVector(w) || IsZeroVector(x) || IsZeroVector(y))
        return;
    miterPlane.Set(q, x, y, w);
    const PlaneEquation miter(q, w);
    const Point3d outward = OutwardDirection();
    reach = 0;
    for (const Point3d& p : boundary) {
        double s = 0;
        if (miter.IntersectSegment(Line3d(p, p + outward), &s))
            reach = std::max(reach, std::abs(s));
    }
    valid = true;
}

double CornerMiter::ExtensionLength(const CornerMiter& m, double segmentLength) const {
    if (!valid || !m.valid)
        return 0;
    const double tolerance = GetGeometryTolerance();
    const Point3d outward = OutwardDirection();
    bool any = false;
    double g = -HUGE_VAL;
    for (const Line3d& a : offsetLines)
        for (const Line3d& b : m.offsetLines) {
            Point3d p;
            if (IntersectLines(a, b, tolerance, p)) {
                any = true;
                g = std::max(g, (p - joint).Dot(outward));
            }
        }
    if (!any)
        return 0;
    g = std::max(g, reach);
    return std::max(3 * g, 0.1 * segmentLength);
}

void ComputeSegmentCorners(SegmentSweep& sweep) {
    const CurveSegment* segment = sweep.railSegment;
    std::vector<Point3d> points;
    int nu = 0, nv = 0;
    if (!segment || !GetSurfaceControlPoints(sweep.original.get(), points, nu, nv))
        return;
    sweep.corners[0].side = 0;
    sweep.corners[1].side = 1;
    if (const CurveSegment* previous = segment->GetPrevious())
        sweep.corners[0].Compute(segment->GetStartTangent(), previous->GetEndTangent(),
                                 segment->GetStartPoint(), points, nu, nv);
    if (const CurveSegment* next = segment->GetNext())
        sweep.corners[1].Compute(segment->GetEndTangent(), next->GetStartTangent(), segment->GetEndPoint(),
                                 points, nu, nv);
}

void ComputeCornerExtensions(std::vector<SegmentSweep>& sweeps, bool closedRail) {
    for (size_t i = 0; i < sweeps.size(); ++i)
        for (int side = 0; side < 2; ++side) {
            SegmentSweep& s = sweeps[i];
            s.extension[side] = 0;
            const SegmentSweep* other = Neighbour(sweeps, i, side, closedRail);
            if (!other || !s.corners[side].valid || !other->corners[1 - side].valid)
                continue;
            double length = 0;
            ComputeCurveLength(s.railSegment->GetIwCurve(), 1e-6, length);
            s.extension[side] = s.corners[side].ExtensionLength(other->corners[1 - side], length);
        }
}

void BuildExtendedPieces(std::vector<SegmentSweep>& sweeps, const std::vector<double>& profileSplits) {
    for (SegmentSweep& s : sweeps) {
        s.surface.reset(s.original->CopyBSpline(GetKernelContext()));
        for (int side = 0; side < 2; ++side) {
            if (s.extension[side] < 1e-12)
                continue;
            IwBSplineSurface* extended = nullptr;
            if (s.surface->CreateExtendedSurface(GetKernelContext(), 0, side, s.extension[side], 4,
                                                 extended) == IW_SUCCESS &&
                extended)
                s.surface.reset(extended);
            else
                s.extension[side] = 0;
        }
        s.pieces.clear();
        s.corner3d.clear();
        s.cornerUV.clear();
        std::vector<IwBSplineSurface*> pieces;
        if (!profileSplits.empty())
            SplitSurfaceAtParameters(s.surface.get(), profileSplits, true, pieces);
        if (pieces.empty())
            pieces.push_back(s.surface->CopyBSpline(GetKernelContext()));
        for (IwBSplineSurface* piece : pieces)
            s.pieces.emplace_back(piece);
        s.corner3d.resize(s.pieces.size());
        s.cornerUV.resize(s.pieces.size());
    }
}

bool ComputeCornerCurves(std::vector<SegmentSweep>& sweeps, bool closedRail) {
    const double tolerance = GetGeometryTolerance();
    bool complete = true;
    for (size_t i = 0; i < sweeps.size(); ++i)
        for (int side = 0; side < 2; ++side) {
            SegmentSweep& s = sweeps[i];
            if (s.extension[side] < 1e-12)
                continue;
            SegmentSweep* other = Neighbour(sweeps, i, side, closedRail);
            bool joined = other && other->pieces.size() == s.pieces.size() && s.railSegment->IsLine() &&
                          other->railSegment->IsLine();
            for (size_t k = 0; joined && k < s.pieces.size(); ++k) {
                if (!s.corner3d[k][size_t(side)].empty())
                    continue;
                const CornerMiter& corner = s.corners[side];
                IwTArray<IwCurve*> c3, c2;
                const IwBSplineSurface* piece = s.pieces[k].get();
                const IwStatus status = piece->CreatePlanarSectionCurves(
                    GetKernelContext(), piece->GetNaturalUVDomain(), ToIwPoint(corner.miterPlane.origin),
                    IwVector3d(corner.miterPlane.zAxis.x, corner.miterPlane.zAxis.y,
                               corner.miterPlane.zAxis.z),
                    tolerance, 20.0, c3, c2);
                if (status != IW_SUCCESS || c3.IsEmpty() || c3.GetSize() != c2.GetSize()) {
                    for (IwCurve* c : c3)
                        delete c;
                    for (IwCurve* c : c2)
                        delete c;
                    joined = false;
                    break;
                }
                for (size_t j = 0; j < c3.GetSize(); ++j) {
                    s.corner3d[k][size_t(side)].emplace_back(c3[j]);
                    s.cornerUV[k][size_t(side)].emplace_back(c2[j]);
                }
            }
            if (!joined) {
                // This corner cannot be joined: both sides are swept to the joint unextended.
                complete = false;
                s.extension[side] = 0;
                if (other)
                    other->extension[1 - side] = 0;
            }
        }
    return complete;
}

IwBrep* MakeMiteredPieceBRep(const SegmentSweep& sweep, size_t k, double tolerance) {
    auto brep = std::make_unique<IwBrep>(GetKernelContext(), tolerance);
    const IwBSplineSurface* piece = sweep.pieces[k].get();
    IwFace* face = nullptr;
    if (brep->CreateFaceFromSurface(piece->CopyBSpline(GetKernelContext()), face) != IW_SUCCESS || !face)
        return nullptr;
    IwTArray<IwCurve*> curves;
    for (int side = 0; side < 2; ++side)
        for (const auto& c : sweep.corner3d[k][size_t(side)])
            curves.Add(c.get());
    if (curves.IsEmpty())
        return brep.release();
    const size_t before = brep->GetFaceCount();
    if (brep->MergeCurvesOnSurface(curves, tolerance) != IW_SUCCESS || brep->GetFaceCount() <= before)
        return brep.release();
    const IwExtent2d domain = piece->GetNaturalUVDomain();
    for (int side = 0; side < 2; ++side) {
        if (sweep.corner3d[k][size_t(side)].empty())
            continue;
        // The middle of the extended end's boundary lies on the overshoot only.
        const IwPoint2d uv(side == 0 ? domain.GetMin().x : domain.GetMax().x,
                           0.5 * (domain.GetMin().y + domain.GetMax().y));
        IwPoint3d p;
        if (piece->EvaluatePoint(uv, p) != IW_SUCCESS)
            continue;
        IwTArray<IwFace*> doomed;
        for (size_t f = 0; f < brep->GetFaceCount(); ++f) {
            int pointClass = 0;
            if (brep->GetFace(f)->Point3DClassify(p, tolerance, pointClass) == IW_SUCCESS &&
                (pointClass == 102 || pointClass == 103))
                doomed.Add(brep->GetFace(f));
        }
        // Only a face split off by the miter goes; a face that would take the whole piece stays.
        if (doomed.GetSize() == 1 && brep->GetFaceCount() > 1)
            brep->DeleteFace(doomed[0]);
    }
    return brep.release();
}
