#include "factories/solids/SweepCornerMiter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "geometry/BRepBuilding.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveSegment.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/ops/IwBandFace.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwFace.h"

SegmentSweep::SegmentSweep() = default;
SegmentSweep::~SegmentSweep() = default;
SegmentSweep::SegmentSweep(SegmentSweep&&) noexcept = default;
SegmentSweep& SegmentSweep::operator=(SegmentSweep&&) noexcept = default;

namespace {

SegmentSweep* Neighbour(std::vector<SegmentSweep>& sweeps, size_t i, int side, bool closed) {
    if (side == 0)
        return i > 0 ? &sweeps[i - 1] : (closed && sweeps.size() > 1 ? &sweeps.back() : nullptr);
    return i + 1 < sweeps.size() ? &sweeps[i + 1] : (closed && sweeps.size() > 1 ? &sweeps.front() : nullptr);
}

struct Net {
    long nu = 0, nv = 0;
    std::vector<double> h; // homogeneous, u fastest: (j · nu + i) · 4
    const double* At(long i, long j) const { return &h[size_t((j * nu + i) * 4)]; }
};

Net ReadNet(const IwBSplineSurface* s) {
    Net net;
    net.nu = s->GetNumberControlPoints(IW_SP_U);
    net.nv = s->GetNumberControlPoints(IW_SP_V);
    net.h.resize(size_t(net.nu * net.nv * 4));
    s->GetControlPointsExpert(1, 0, net.nu - 1, 0, net.nv - 1, 4, net.nu * 4, net.h.data());
    return net;
}

Point3d PointOf(const double* h) {
    return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}

// Every control row (fixed v) runs straight along the direction: the surface is an extrusion.
bool IsExtrusionAlong(const Net& net, const Point3d& direction, double tolerance) {
    for (long j = 0; j < net.nv; ++j) {
        const Point3d first = PointOf(net.At(0, j));
        const double w = net.At(0, j)[3];
        for (long i = 1; i < net.nu; ++i) {
            const Point3d p = PointOf(net.At(i, j));
            const Point3d d = p - first;
            if ((d - direction * d.Dot(direction)).Length() > tolerance ||
                std::abs(net.At(i, j)[3] - w) > 1e-12 * std::max(1.0, w))
                return false;
        }
    }
    return true;
}

// The point carried along the direction onto the plane.
bool ProjectAlong(const Point3d& p, const Point3d& direction, const ParamPlane& plane, Point3d& out) {
    const double along = direction.Dot(plane.zAxis);
    if (std::abs(along) < 1e-9)
        return false;
    out = p + direction * ((plane.origin - p).Dot(plane.zAxis) / along);
    return true;
}

// The extrusion between the first and last control columns, each end moved onto its miter plane when it
// has one; null when an end cannot be carried there.
IwBSplineSurface* MiteredExtrusion(const IwBSplineSurface* s, const Point3d& direction,
                                   const CornerMiter* ends[2]) {
    const Net net = ReadNet(s);
    std::vector<double> out(size_t(2 * net.nv * 4));
    for (long j = 0; j < net.nv; ++j)
        for (int side = 0; side < 2; ++side) {
            const double* h = net.At(side == 0 ? 0 : net.nu - 1, j);
            Point3d p = PointOf(h);
            if (ends[side] && !ProjectAlong(p, direction, ends[side]->miterPlane, p))
                return nullptr;
            double* o = &out[size_t((j * 2 + side) * 4)];
            o[0] = p.x * h[3], o[1] = p.y * h[3], o[2] = p.z * h[3], o[3] = h[3];
        }
    const IwExtent2d domain = s->GetNaturalUVDomain();
    const double uKnots[] = {domain.GetMin().x, domain.GetMin().x, domain.GetMax().x, domain.GetMax().x};
    const std::vector<double>& vKnots = s->GetKnots(IW_SP_V);
    auto* made = new IwBSplineSurface(GetKernelContext());
    if (made->SetExpert(1, s->GetDegree(IW_SP_V), 0, 0, 4, uKnots, long(vKnots.size()), vKnots.data(),
                        s->IsRational(), 4, 2 * 4, out.data()) != IW_SUCCESS) {
        delete made;
        return nullptr;
    }
    return made;
}

} // namespace

void CornerMiter::Compute(const Point3d& t, const Point3d& n, const Point3d& q,
                          const std::vector<Point3d>* net, int rowLength, int rowCount) {
    valid = false;
    ownTangent = t;
    neighbourTangent = n;
    joint = q;
    reach = 0;
    if (VectorsParallel(t, n) || IsZeroVector(CrossProduct(t, n)))
        return;
    Point3d b = CrossProduct(t, n);
    b.Normalize();
    Point3d d = CrossProduct(b, t);
    d.Normalize();
    Point3d w = t + n;
    w.Normalize();
    Point3d x = CrossProduct(w, b);
    x.Normalize();
    const Point3d y = CrossProduct(w, x);
    if (IsZeroVector(w) || IsZeroVector(x) || IsZeroVector(y))
        return;
    miterPlane.Set(q, x, y, w);
    offsetLines[0] = offsetLines[1] = Line3d(q, q + t);
    if (net && rowLength > 0 && rowCount > 0 && net->size() >= size_t(rowLength) * size_t(rowCount)) {
        // The boundary control points at this end: the first or last point of every row.
        double low = HUGE_VAL, high = -HUGE_VAL;
        const Point3d out = side == 0 ? -t : t;
        const double along = out.Dot(w);
        for (int j = 0; j < rowCount; ++j) {
            const Point3d& p =
                (*net)[size_t(j) * size_t(rowLength) + (side == 0 ? 0 : size_t(rowLength - 1))];
            const double offset = (p - q).Dot(d);
            low = std::min(low, offset);
            high = std::max(high, offset);
            if (std::abs(along) > 1e-12)
                reach = std::max(reach, std::abs((q - p).Dot(w) / along));
        }
        offsetLines[0] = Line3d(q + d * low, q + d * low + t);
        offsetLines[1] = Line3d(q + d * high, q + d * high + t);
    }
    valid = true;
}

double CornerMiter::ExtensionLength(const CornerMiter& neighbour, double segmentLength) const {
    if (!valid || !neighbour.valid)
        return 0;
    const double tolerance = GetGeometryTolerance();
    const Point3d out = OutwardDirection();
    double g = -HUGE_VAL;
    for (const Line3d& a : offsetLines)
        for (const Line3d& b : neighbour.offsetLines) {
            Point3d p;
            if (a.Intersect(b, tolerance, &p))
                g = std::max(g, (p - joint).Dot(out));
        }
    if (g == -HUGE_VAL)
        return 0;
    g = std::max(g, reach);
    return std::max(3 * g, 0.1 * segmentLength);
}

void ComputeSegmentCorners(SegmentSweep& sweep) {
    const CurveSegment* segment = sweep.railSegment;
    if (!segment)
        return;
    sweep.corners[0].side = 0;
    sweep.corners[1].side = 1;
    std::vector<Point3d> net;
    int rowLength = 0, rowCount = 0;
    const bool haveNet =
        sweep.surface && GetSurfaceControlPoints(sweep.surface.get(), net, rowLength, rowCount);
    const std::vector<Point3d>* points = haveNet ? &net : nullptr;
    if (const CurveSegment* previous = segment->GetPrevious())
        sweep.corners[0].Compute(segment->GetStartTangent(), previous->GetEndTangent(),
                                 segment->GetStartPoint(), points, rowLength, rowCount);
    if (const CurveSegment* next = segment->GetNext())
        sweep.corners[1].Compute(segment->GetEndTangent(), next->GetStartTangent(), segment->GetEndPoint(),
                                 points, rowLength, rowCount);
}

void MiterStraightCorners(std::vector<SegmentSweep>& sweeps, bool closedRail) {
    const double tolerance = GetGeometryTolerance();
    // Which ends can be mitred: both sides straight extrusions with valid corners.
    std::vector<bool> straight(sweeps.size());
    for (size_t i = 0; i < sweeps.size(); ++i) {
        const SegmentSweep& s = sweeps[i];
        Point3d d = s.railSegment->GetEndPoint() - s.railSegment->GetStartPoint();
        d.Normalize();
        straight[i] = s.railSegment->IsLine() && s.surface &&
                      IsExtrusionAlong(ReadNet(s.surface.get()), d, 0.1 * tolerance);
    }
    std::vector<std::unique_ptr<IwBSplineSurface>> mitred(sweeps.size());
    for (size_t i = 0; i < sweeps.size(); ++i) {
        if (!straight[i])
            continue;
        SegmentSweep& s = sweeps[i];
        const CornerMiter* ends[2] = {nullptr, nullptr};
        for (int side = 0; side < 2; ++side) {
            SegmentSweep* other = Neighbour(sweeps, i, side, closedRail);
            if (other && s.corners[side].valid && other->corners[1 - side].valid &&
                straight[size_t(other - sweeps.data())])
                ends[side] = &s.corners[side];
        }
        if (!ends[0] && !ends[1])
            continue;
        Point3d d = s.railSegment->GetEndPoint() - s.railSegment->GetStartPoint();
        d.Normalize();
        mitred[i].reset(MiteredExtrusion(s.surface.get(), d, ends));
    }
    // A corner is mitred only when both of its sides could be; dropping one side may drop its other
    // neighbour in turn.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < sweeps.size(); ++i) {
            if (!mitred[i])
                continue;
            for (int side = 0; side < 2; ++side) {
                SegmentSweep* other = Neighbour(sweeps, i, side, closedRail);
                const size_t j = other ? size_t(other - sweeps.data()) : 0;
                if (other && straight[j] && sweeps[i].corners[side].valid && other->corners[1 - side].valid &&
                    !mitred[j]) {
                    mitred[i].reset();
                    changed = true;
                    break;
                }
            }
        }
    }
    for (size_t i = 0; i < sweeps.size(); ++i) {
        if (!mitred[i])
            continue;
        sweeps[i].surface = std::move(mitred[i]);
        for (int side = 0; side < 2; ++side) {
            SegmentSweep* other = Neighbour(sweeps, i, side, closedRail);
            if (other && mitred[size_t(other - sweeps.data())] && sweeps[i].corners[side].valid &&
                other->corners[1 - side].valid)
                sweeps[i].corners[side].joined = true;
        }
    }
}

void SplitSegmentSweeps(std::vector<SegmentSweep>& sweeps, const std::vector<double>& profileSplits) {
    for (SegmentSweep& s : sweeps) {
        s.pieces.clear();
        std::vector<IwBSplineSurface*> pieces;
        if (!profileSplits.empty())
            SplitSurfaceAtParameters(s.surface.get(), profileSplits, true, pieces);
        if (pieces.empty())
            pieces.push_back(s.surface->CopyBSpline(GetKernelContext()));
        for (IwBSplineSurface* piece : pieces)
            s.pieces.emplace_back(piece);
    }
}

void ExtendCornerSurfaces(std::vector<SegmentSweep>& sweeps, bool closedRail) {
    std::vector<std::array<double, 2>> lengths(sweeps.size(), {0.0, 0.0});
    for (size_t i = 0; i < sweeps.size(); ++i) {
        SegmentSweep& s = sweeps[i];
        if (!s.surface || !s.railSegment)
            continue;
        const double segmentLength = GetCurveLength(s.railSegment->GetIwCurve());
        for (int side = 0; side < 2; ++side) {
            const SegmentSweep* other = Neighbour(sweeps, i, side, closedRail);
            if (other && !s.corners[side].joined && !other->corners[1 - side].joined)
                lengths[i][size_t(side)] =
                    s.corners[side].ExtensionLength(other->corners[1 - side], segmentLength);
        }
    }
    for (size_t i = 0; i < sweeps.size(); ++i)
        for (int side = 0; side < 2; ++side) {
            const double length = lengths[i][size_t(side)];
            if (!(length >= 1e-12))
                continue;
            IwBSplineSurface* extended = nullptr;
            if (sweeps[i].surface->CreateExtendedSurface(GetKernelContext(), 0, side, length, 4, extended) ==
                    IW_SUCCESS &&
                extended) {
                if (!sweeps[i].unextended)
                    sweeps[i].unextended = std::move(sweeps[i].surface);
                sweeps[i].surface.reset(extended);
                sweeps[i].corners[side].extended = true;
            }
        }
}

namespace {

// The surface meets itself across its v sides: the profile is closed.
bool ClosedAcrossV(const IwBSplineSurface& s, double tolerance) {
    const IwExtent2d d = s.GetNaturalUVDomain();
    for (int k = 0; k <= 8; ++k) {
        const double u = d.GetMin().x + (d.GetMax().x - d.GetMin().x) * k / 8.0;
        IwPoint3d a, b;
        s.EvaluatePoint(IwPoint2d(u, d.GetMin().y), a);
        s.EvaluatePoint(IwPoint2d(u, d.GetMax().y), b);
        if (a.DistanceBetween(b) > tolerance)
            return false;
    }
    return true;
}

// Where A's iso-curve at v pierces B: (uA, uB, vB) with A(uA, v) = B(uB, vB), by Newton's method from the
// guess. vB wraps round a closed profile; false when it does not converge inside both domains.
bool SolveCornerPoint(const IwBSplineSurface& a, const IwBSplineSurface& b, double v, bool closed,
                      std::array<double, 3>& x) {
    const IwExtent2d da = a.GetNaturalUVDomain(), db = b.GetNaturalUVDomain();
    const double period = db.GetMax().y - db.GetMin().y;
    for (int iteration = 0; iteration < 40; ++iteration) {
        IwPoint3d pa, pb;
        IwVector3d au, av, bu, bv;
        if (a.Evaluate1stDerivatives(IwPoint2d(x[0], v), pa, au, av) != IW_SUCCESS ||
            b.Evaluate1stDerivatives(IwPoint2d(x[1], x[2]), pb, bu, bv) != IW_SUCCESS)
            return false;
        const IwVector3d f = pa - pb;
        if (f.Length() < 1e-10)
            return true;
        // Solve [au, -bu, -bv] · delta = -f by Cramer's rule.
        const IwVector3d c0 = au, c1 = bu * -1.0, c2 = bv * -1.0, r = f * -1.0;
        const double det = c0.Dot(c1.Cross(c2));
        if (std::abs(det) < 1e-300)
            return false;
        x[0] += r.Dot(c1.Cross(c2)) / det;
        x[1] += c0.Dot(r.Cross(c2)) / det;
        x[2] += c0.Dot(c1.Cross(r)) / det;
        if (closed && period > 0) {
            while (x[2] < db.GetMin().y)
                x[2] += period;
            while (x[2] > db.GetMax().y)
                x[2] -= period;
        } else {
            x[2] = std::clamp(x[2], db.GetMin().y, db.GetMax().y);
        }
        if (!(x[0] >= da.GetMin().x && x[0] <= da.GetMax().x && x[1] >= db.GetMin().x &&
              x[1] <= db.GetMax().x))
            return false;
    }
    return false;
}

// The starting guess at v: of the pairs of points on the two iso-curves at v, the one that is closest
// together and to the miter plane (the extended surfaces may meet again away from the corner).
std::array<double, 3> CornerGuess(const IwBSplineSurface& a, const IwBSplineSurface& b, double v,
                                  const CornerMiter& corner) {
    const IwPoint3d joint(corner.joint.x, corner.joint.y, corner.joint.z);
    const IwVector3d normal(corner.miterPlane.zAxis.x, corner.miterPlane.zAxis.y, corner.miterPlane.zAxis.z);
    const IwExtent2d da = a.GetNaturalUVDomain(), db = b.GetNaturalUVDomain();
    constexpr int kSamples = 64;
    std::vector<IwPoint3d> pb(kSamples + 1);
    for (int j = 0; j <= kSamples; ++j)
        b.EvaluatePoint(IwPoint2d(db.GetMin().x + (db.GetMax().x - db.GetMin().x) * j / kSamples, v),
                        pb[size_t(j)]);
    double best = HUGE_VAL;
    std::array<double, 3> x{da.GetMin().x, db.GetMin().x, v};
    for (int i = 0; i <= kSamples; ++i) {
        const double ua = da.GetMin().x + (da.GetMax().x - da.GetMin().x) * i / kSamples;
        IwPoint3d pa;
        a.EvaluatePoint(IwPoint2d(ua, v), pa);
        const double off = std::abs((pa - joint).Dot(normal));
        for (int j = 0; j <= kSamples; ++j) {
            const double distance = pa.DistanceBetween(pb[size_t(j)]) + off;
            if (distance < best) {
                best = distance;
                x = {ua, db.GetMin().x + (db.GetMax().x - db.GetMin().x) * j / kSamples, v};
            }
        }
    }
    return x;
}

// A point where the two pieces meet: its place and its parameters on both.
struct CornerPoint {
    IwPoint3d point;
    double ua = 0, v = 0, ub = 0, vb = 0;
};

// The distance from the point to the surface, by Newton's method from the parameters (u, v), which end at
// the closest point.
double ProjectOntoSurface(const IwBSplineSurface& s, const IwPoint3d& p, double& u, double& v, bool closed) {
    const IwExtent2d d = s.GetNaturalUVDomain();
    const double period = d.GetMax().y - d.GetMin().y;
    double distance = HUGE_VAL;
    for (int iteration = 0; iteration < 20; ++iteration) {
        IwPoint3d q;
        IwVector3d su, sv;
        if (s.Evaluate1stDerivatives(IwPoint2d(u, v), q, su, sv) != IW_SUCCESS)
            return HUGE_VAL;
        const IwVector3d r = p - q;
        distance = r.Length();
        const double a = su.Dot(su), b = su.Dot(sv), c = sv.Dot(sv), det = a * c - b * b;
        if (distance < 1e-12 || std::abs(det) < 1e-300)
            break;
        const double du = (c * r.Dot(su) - b * r.Dot(sv)) / det, dv = (a * r.Dot(sv) - b * r.Dot(su)) / det;
        u = std::clamp(u + du, d.GetMin().x, d.GetMax().x);
        v += dv;
        if (closed && period > 0)
            v = d.GetMin().y + std::fmod(std::fmod(v - d.GetMin().y, period) + period, period);
        else
            v = std::clamp(v, d.GetMin().y, d.GetMax().y);
        if (std::abs(du) + std::abs(dv) < 1e-14)
            break;
    }
    return distance;
}

double DistanceToSurface(const IwBSplineSurface& s, const IwPoint3d& p, double u, double v, bool closed) {
    return ProjectOntoSurface(s, p, u, v, closed);
}

// The guess at v from the miter plane: where a's iso-curve crosses it nearest the joint, and the point of b
// closest to that, searched from b's parameters in x. False when the iso-curve does not cross the plane.
bool MiterGuess(const IwBSplineSurface& a, const IwBSplineSurface& b, double v, bool closed,
                const CornerMiter& corner, std::array<double, 3>& x) {
    const IwPoint3d joint(corner.joint.x, corner.joint.y, corner.joint.z);
    const IwVector3d normal(corner.miterPlane.zAxis.x, corner.miterPlane.zAxis.y, corner.miterPlane.zAxis.z);
    const IwExtent1d along = a.GetNaturalUVDomain().GetUInterval();
    auto side = [&](double u, IwPoint3d& p) {
        a.EvaluatePoint(IwPoint2d(u, v), p);
        return (p - joint).Dot(normal);
    };
    constexpr int kSamples = 64;
    double best = HUGE_VAL, found = 0;
    IwPoint3d p;
    double previous = side(along.GetMin(), p);
    for (int k = 1; k <= kSamples; ++k) {
        double lo = along.Evaluate(double(k - 1) / kSamples), hi = along.Evaluate(double(k) / kSamples);
        const double here = side(hi, p);
        if ((previous <= 0) != (here <= 0)) {
            const bool rising = previous <= 0;
            for (int iteration = 0; iteration < 60; ++iteration) {
                const double mid = 0.5 * (lo + hi);
                ((side(mid, p) <= 0) == rising ? lo : hi) = mid;
            }
            side(lo, p);
            if (p.DistanceBetween(joint) < best)
                best = p.DistanceBetween(joint), found = lo;
        }
        previous = here;
    }
    if (best == HUGE_VAL)
        return false;
    a.EvaluatePoint(IwPoint2d(found, v), p);
    double ub = x[1], vb = x[2];
    ProjectOntoSurface(b, p, ub, vb, closed);
    x = {found, ub, vb};
    return true;
}

// The points where the end of piece a meets the start of piece b, traced at every v of the list; false
// when one cannot be found.
bool TraceCornerPoints(const IwBSplineSurface& a, const IwBSplineSurface& b, const std::vector<double>& vs,
                       bool closed, const CornerMiter& corner, std::vector<CornerPoint>& points) {
    points.clear();
    std::array<double, 3> x = CornerGuess(a, b, vs.front(), corner);
    for (double v : vs) {
        // Each point is solved from the miter plane, not from the last one: where the surfaces meet in
        // two curves that cross, following on could slip onto the other curve.
        const std::array<double, 3> last = x;
        if (!MiterGuess(a, b, v, closed, corner, x) || !SolveCornerPoint(a, b, v, closed, x)) {
            x = last;
            if (!SolveCornerPoint(a, b, v, closed, x)) {
                x = CornerGuess(a, b, v, corner);
                if (!SolveCornerPoint(a, b, v, closed, x))
                    return false;
            }
        }
        CornerPoint p;
        a.EvaluatePoint(IwPoint2d(x[0], v), p.point);
        p.ua = x[0], p.v = v, p.ub = x[1], p.vb = x[2];
        points.push_back(p);
    }
    return true;
}

// The largest distance from the curve to either piece, sampled four times between traced points.
double CornerCurveDeviation(const IwBSplineCurve& curve, const IwBSplineSurface& a, const IwBSplineSurface& b,
                            const std::vector<CornerPoint>& points, bool closed) {
    const IwExtent1d interval = curve.GetNaturalInterval();
    const size_t samples = 4 * points.size();
    double worst = 0;
    for (size_t k = 0; k <= samples; ++k) {
        IwPoint3d c;
        curve.EvaluatePoint(interval.Evaluate(double(k) / double(samples)), c);
        // The traced point nearest to it gives the starting parameters.
        size_t near = 0;
        for (size_t j = 1; j < points.size(); ++j)
            if (c.DistanceBetween(points[j].point) < c.DistanceBetween(points[near].point))
                near = j;
        const CornerPoint& p = points[near];
        worst = std::max(
            {worst, DistanceToSurface(a, c, p.ua, p.v, closed), DistanceToSurface(b, c, p.ub, p.vb, closed)});
    }
    return worst;
}

// The closed curve where piece a meets piece b round a closed profile, traced along a's sections, so that
// it starts and ends on a's seam; null when the pieces do not meet. The sections are traced at the knots
// and the midpoints between them, then twice as densely, until the curve through the traced points lies
// on both pieces within a tenth of the tolerance (eight passes at most).
IwBSplineCurve* CornerCurveBetween(const IwBSplineSurface& a, const IwBSplineSurface& b,
                                   const CornerMiter& corner, std::vector<IwPoint2d>& trace) {
    const double tolerance = GetGeometryTolerance();
    std::vector<double> vs;
    for (double k : a.GetKnots(IW_SP_V))
        if (vs.empty() || k > vs.back())
            vs.push_back(k);
    std::vector<CornerPoint> points;
    for (int pass = 0; pass < 8; ++pass) {
        std::vector<double> denser;
        for (size_t i = 0; i < vs.size(); ++i) {
            if (i > 0)
                denser.push_back(0.5 * (vs[i - 1] + vs[i]));
            denser.push_back(vs[i]);
        }
        vs = std::move(denser);
        if (!TraceCornerPoints(a, b, vs, true, corner, points))
            return nullptr;
        std::vector<Point3d> through;
        for (const CornerPoint& p : points)
            through.push_back(FromIwPoint(p.point));
        through.back() = through.front();
        std::unique_ptr<IwBSplineCurve> curve(
            CurveThroughPoints(through.data(), int(through.size()), 3, true, 1));
        if (!curve)
            return nullptr;
        if (CornerCurveDeviation(*curve, a, b, points, true) <= 0.1 * tolerance) {
            trace.clear();
            for (const CornerPoint& p : points)
                trace.emplace_back(p.ua, p.v);
            return curve.release();
        }
    }
    return nullptr;
}

// The corner curve's trace on the piece for a band face: eight points along the curve for each span
// between traced points, each followed onto the piece from the one before (the first from the traced start
// on the seam), v running from the seam at v = min round to v = max. False when a point strays from the
// piece or the curve does not start on the seam.
bool BandTrimOf(const IwBSplineSurface& piece, const IwBSplineCurve& curve,
                const std::vector<IwPoint2d>& traced, IwBandTrim& trim) {
    if (traced.size() < 4)
        return false;
    const double tolerance = GetGeometryTolerance();
    const IwExtent2d d = piece.GetNaturalUVDomain();
    const double v0 = d.GetMin().y, v1 = d.GetMax().y, period = v1 - v0;
    const IwExtent1d interval = curve.GetNaturalInterval();
    const size_t samples = 8 * (traced.size() - 1);
    trim.pCurve = &curve;
    trim.parameters.clear();
    trim.uv.clear();
    double u = traced.front().x, v = v0;
    for (size_t k = 0; k <= samples; ++k) {
        const double t = interval.Evaluate(double(k) / double(samples));
        IwPoint3d p;
        if (curve.EvaluatePoint(t, p) != IW_SUCCESS)
            return false;
        const double previous = v;
        if (ProjectOntoSurface(piece, p, u, v, true) > 0.5 * tolerance)
            return false;
        // The projection keeps v inside the domain: back beside the point before, across the seam.
        v += period * std::round((previous - v) / period);
        if ((k == 0 || k == samples) && std::abs(v - (k == 0 ? v0 : v1)) > 1e-6 * period)
            return false;
        trim.parameters.push_back(t);
        trim.uv.emplace_back(u, k == 0 ? v0 : k == samples ? v1 : v);
    }
    return true;
}

// The piece cut at its corner curves as one face built between them; null when it cannot be.
IwBrep* MakeBandPieceBRep(const IwBSplineSurface& piece, const SegmentSweep& sweep, size_t index) {
    IwBandTrim trims[2];
    bool cut = false;
    for (int side = 0; side < 2; ++side)
        if (index < sweep.cornerCurves[side].size() && sweep.cornerCurves[side][index]) {
            if (index >= sweep.cornerTraces[side].size() ||
                !BandTrimOf(piece, *sweep.cornerCurves[side][index], sweep.cornerTraces[side][index],
                            trims[side]))
                return nullptr;
            cut = true;
        }
    if (!cut || !ClosedAcrossV(piece, 0.1 * GetGeometryTolerance()))
        return nullptr;
    return MakeBandFace(GetKernelContext(), CopyBSplineSurface(&piece), trims, 0.5 * GetGeometryTolerance());
}

} // namespace

void ComputeCornerCurves(std::vector<SegmentSweep>& sweeps, bool closedRail) {
    for (SegmentSweep& s : sweeps)
        for (int side = 0; side < 2; ++side) {
            s.cornerCurves[side].clear();
            s.cornerCurves[side].resize(s.pieces.size());
            s.cornerTraces[side].clear();
            s.cornerTraces[side].resize(s.pieces.size());
        }
    for (size_t i = 0; i < sweeps.size(); ++i) {
        SegmentSweep& s = sweeps[i];
        SegmentSweep* next = Neighbour(sweeps, i, 1, closedRail);
        if (!next || next == &s || !s.corners[1].valid || !next->corners[0].valid || !s.corners[1].extended ||
            !next->corners[0].extended || s.pieces.size() != next->pieces.size())
            continue;
        for (size_t k = 0; k < s.pieces.size(); ++k) {
            const IwBSplineSurface& a = *s.pieces[k];
            const IwBSplineSurface& b = *next->pieces[k];
            const double tolerance = GetGeometryTolerance();
            // Only closed profiles: the cut then runs right round both pieces.
            if (!ClosedAcrossV(a, tolerance) || !ClosedAcrossV(b, tolerance))
                continue;
            // Each side's curve is traced along its own sections, so it closes on that piece's seam.
            std::vector<IwPoint2d> endTrace, startTrace;
            std::unique_ptr<IwBSplineCurve> end(CornerCurveBetween(a, b, s.corners[1], endTrace)),
                start(CornerCurveBetween(b, a, s.corners[1], startTrace));
            if (!end || !start)
                continue;
            s.cornerCurves[1][k] = std::move(end);
            s.cornerTraces[1][k] = std::move(endTrace);
            next->cornerCurves[0][k] = std::move(start);
            next->cornerTraces[0][k] = std::move(startTrace);
        }
    }
}

bool AnyCornerExtended(const std::vector<SegmentSweep>& sweeps) {
    for (const SegmentSweep& s : sweeps)
        if (s.corners[0].extended || s.corners[1].extended)
            return true;
    return false;
}

bool ExtendedCornersJoined(const std::vector<SegmentSweep>& sweeps) {
    for (const SegmentSweep& s : sweeps)
        for (int side = 0; side < 2; ++side) {
            if (!s.corners[side].extended)
                continue;
            if (s.cornerCurves[side].size() != s.pieces.size())
                return false;
            for (const auto& curve : s.cornerCurves[side])
                if (!curve)
                    return false;
        }
    return true;
}

void DropCornerExtensions(std::vector<SegmentSweep>& sweeps) {
    for (SegmentSweep& s : sweeps) {
        if (s.unextended)
            s.surface = std::move(s.unextended);
        for (int side = 0; side < 2; ++side) {
            s.corners[side].extended = false;
            s.cornerCurves[side].clear();
            s.cornerTraces[side].clear();
        }
    }
}

IwBrep* MakeMiteredPieceBRep(IwBSplineSurface* piece, const SegmentSweep& sweep, size_t index) {
    if (!piece)
        return nullptr;
    const IwExtent1d along = piece->GetNaturalUVDomain().GetUInterval();
    IwTArray<IwCurve*> curves;
    bool cut[2] = {false, false};
    for (int side = 0; side < 2; ++side)
        if (index < sweep.cornerCurves[side].size() && sweep.cornerCurves[side][index]) {
            curves.Add(sweep.cornerCurves[side][index].get());
            cut[side] = true;
        }
    if (curves.GetSize() > 0 && piece->PassesValidityCheck())
        if (IwBrep* band = MakeBandPieceBRep(*piece, sweep, index)) {
            delete piece;
            return band;
        }
    IwBrep* brep = MakeBRepFromSurface(piece);
    if (!brep || curves.GetSize() == 0)
        return brep;
    if (brep->MergeCurvesOnSurface(curves, 0.5 * GetGeometryTolerance()) != IW_SUCCESS ||
        brep->GetFaceCount() < 2)
        return brep;
    // The overshoot beyond a corner curve is the face reaching that end of the piece's domain (along the
    // rail) and not the other; the part kept between the corners reaches neither end.
    const double margin = 1e-3 * along.GetLength();
    IwTArray<IwFace*> overshoot;
    for (size_t f = 0; f < brep->GetFaceCount(); ++f) {
        const IwExtent1d u = brep->GetFace(f)->GetUVDomain().GetUInterval();
        const bool atStart = u.GetMin() - along.GetMin() < margin;
        const bool atEnd = along.GetMax() - u.GetMax() < margin;
        if ((cut[0] && atStart && !atEnd) || (cut[1] && atEnd && !atStart))
            overshoot.Add(brep->GetFace(f));
    }
    if (overshoot.GetSize() == 0 || overshoot.GetSize() >= brep->GetFaceCount())
        return brep;
    brep->RemoveFaces(overshoot);
    return brep;
}
