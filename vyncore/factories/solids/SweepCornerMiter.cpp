#include "factories/solids/SweepCornerMiter.h"

#include <algorithm>
#include <cmath>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "geometry/BRepBuilding.h"
#include "geometry/CurveSegment.h"
#include "kernel/geom/IwBSplineSurface.h"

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

void CornerMiter::Compute(const Point3d& t, const Point3d& n, const Point3d& q) {
    valid = false;
    ownTangent = t;
    neighbourTangent = n;
    joint = q;
    if (VectorsParallel(t, n) || IsZeroVector(CrossProduct(t, n)))
        return;
    Point3d b = CrossProduct(t, n);
    b.Normalize();
    Point3d w = t + n;
    w.Normalize();
    Point3d x = CrossProduct(w, b);
    x.Normalize();
    const Point3d y = CrossProduct(w, x);
    if (IsZeroVector(w) || IsZeroVector(x) || IsZeroVector(y))
        return;
    miterPlane.Set(q, x, y, w);
    valid = true;
}

void ComputeSegmentCorners(SegmentSweep& sweep) {
    const CurveSegment* segment = sweep.railSegment;
    if (!segment)
        return;
    sweep.corners[0].side = 0;
    sweep.corners[1].side = 1;
    if (const CurveSegment* previous = segment->GetPrevious())
        sweep.corners[0].Compute(segment->GetStartTangent(), previous->GetEndTangent(),
                                 segment->GetStartPoint());
    if (const CurveSegment* next = segment->GetNext())
        sweep.corners[1].Compute(segment->GetEndTangent(), next->GetStartTangent(), segment->GetEndPoint());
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
    for (size_t i = 0; i < sweeps.size(); ++i)
        if (mitred[i])
            sweeps[i].surface = std::move(mitred[i]);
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
