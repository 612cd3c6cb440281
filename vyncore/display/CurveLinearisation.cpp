/*
 * Turns Bezier pieces into polylines by halving each one until its tests pass or a depth limit is
 * reached, recording points and parameters in curve order. LinearizeBezierSegment compares tangent
 * directions only and writes to the caller's arrays. LinearizeCurve splits a whole curve into
 * pieces, holds them to limits on chord length, deviation and angle, and hands out arrays in a
 * shared workspace that its next call empties. Control points are homogeneous, four doubles each,
 * and are divided by their weight before measuring.
 */
#include "display/CurveLinearisation.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/geom/IwBSplineCurve.h"
#include "mesher/BezierConversion.h"
#include "mesher/PerThreadSlot.h"

namespace {

constexpr int kDepthLimit = 14;

struct LinearizeWorkspace {
    std::vector<BezierSegment> segments;
    Point3dArray points{6000};
    DoubleArray parameters{6000};
    LinearizeWorkspace() { segments.reserve(200); }
};

PerThreadSlot<LinearizeWorkspace> g_linearizeSlot;

inline BasePoint3D<double> Dehomogenise(const double* p) {
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
}

// Signed squared cosine test: the angle between a and b is no larger than the one whose cosine is c.
inline bool DirectionsPass(const BasePoint3D<double>& a, const BasePoint3D<double>& b, double cc) {
    double la = VectorLengthSquared(a), lb = VectorLengthSquared(b);
    if (la <= 1e-24 || lb <= 1e-24)
        return true;
    double d = a.Dot(b);
    // Keeping the sign of d stops opposed directions from passing as aligned: with cc = 0.25 (60
    // degrees), unit vectors 120 degrees apart give -0.25 and fail, where a plain square would
    // give 0.25 and pass.
    return d * std::fabs(d) >= cc * la * lb;
}

struct AngleSubdivision {
    double cc; // c * |c|
    Point3dArray* points;
    DoubleArray* parameters;

    void Emit(const double* p, double t) {
        points->Append(Dehomogenise(p));
        if (parameters)
            parameters->Append(t);
    }

    bool Passes(const double* p, uint32_t order, int depth) const {
        if (order == 3)
            return DirectionsPass(Dehomogenise(p + 4) - Dehomogenise(p),
                                  Dehomogenise(p + 8) - Dehomogenise(p + 4), cc);
        if (order == 4) {
            // A cubic's end legs can be parallel while it bends in an S between them, so the whole
            // segment is split once before they are compared.
            if (depth == 0)
                return false;
            return DirectionsPass(Dehomogenise(p + 4) - Dehomogenise(p),
                                  Dehomogenise(p + 12) - Dehomogenise(p + 8), cc);
        }
        // Higher orders can hide more bends, so testing waits until 2^depth reaches order - 4:
        // order 8 is first tested at depth 2, order 5 at once.
        if (order >= 5 && (1u << depth) < order - 4)
            return false;
        double work[kMaxBezierOrder * 4], left[kMaxBezierOrder * 4], right[kMaxBezierOrder * 4];
        std::memcpy(work, p, sizeof(double) * 4 * order);
        SubdivideBezier4d(work, order, 0.5, left, right, 1);
        BasePoint3D<double> a = Dehomogenise(left + 4) - Dehomogenise(left);
        BasePoint3D<double> b = Dehomogenise(right + 4) - Dehomogenise(right);
        BasePoint3D<double> c = Dehomogenise(right + (order - 1) * 4) - Dehomogenise(right + (order - 2) * 4);
        // Start, middle and end tangents are compared in pairs; a against c is needed because two
        // bends within the tolerance can add up to one beyond it.
        return DirectionsPass(a, b, cc) && DirectionsPass(b, c, cc) && DirectionsPass(a, c, cc);
    }

    void Run(const double* p, uint32_t order, double a, double b, int depth) {
        if (Passes(p, order, depth))
            return;
        double work[kMaxBezierOrder * 4], left[kMaxBezierOrder * 4], right[kMaxBezierOrder * 4];
        if (order == 4)
            SubdivideCubicBezier4d(p, 0.5, left, right, 1);
        else if (order == 3)
            SubdivideQuadraticBezier4d(p, 0.5, left, right, 1);
        else {
            std::memcpy(work, p, sizeof(double) * 4 * order);
            SubdivideBezier4d(work, order, 0.5, left, right, 1);
        }
        double m = (a + b) / 2;
        if (depth + 1 >= kDepthLimit) {
            Emit(right, m);
            return;
        }
        Run(left, order, a, m, depth + 1);
        // The midpoint goes between the two halves so that parameters come out rising; the
        // segment's own ends are left to the caller.
        Emit(right, m);
        Run(right, order, m, b, depth + 1);
    }
};

struct CurveContext {
    double maxChord2, maxDeviation2, cosAngle, cos2Angle;
    Point3dArray* points;
    DoubleArray* parameters;
    double start, end;
};

// Skip flags: [0] end tangents, [1] deviation, [2] chord length, [3] polygon angle.
void LinearizeCurveSegment(const double* p, int n, CurveContext& ctx, double a, double b, int depth,
                           const uint8_t* skip) {
    // A test passed here is skipped in both halves, so deeper levels repeat only those that failed
    // or were not reached.
    uint8_t f[4] = {skip[0], skip[1], skip[2], skip[3]};
    BasePoint3D<double> s = Dehomogenise(p), e = Dehomogenise(p + n * 4);
    bool pass = true;
    if (pass && !f[0]) {
        BasePoint3D<double> l1 = Dehomogenise(p + 4) - s, l2 = e - Dehomogenise(p + (n - 1) * 4);
        double d = l1.Dot(l2);
        pass = d * std::fabs(d) >= ctx.cos2Angle * VectorLengthSquared(l1) * VectorLengthSquared(l2);
        f[0] = pass;
    }
    if (pass && !f[1]) {
        BasePoint3D<double> chord = e - s;
        double c2 = VectorLengthSquared(chord);
        if (c2 >= 1e-24)
            for (int k = 1; k < n && pass; ++k) {
                BasePoint3D<double> q = Dehomogenise(p + k * 4) - s;
                double along = q.Dot(chord);
                // Pythagoras gives the squared distance from the chord's line: chord (4, 0, 0) and
                // q (1, 3, 0) give 10 - 16/16 = 9.
                double d2 = VectorLengthSquared(q) - along * along / c2;
                pass = d2 <= ctx.maxDeviation2;
            }
        f[1] = pass;
    }
    if (pass && !f[2]) {
        pass = PointDistanceSquared(e, s) <= ctx.maxChord2;
        f[2] = pass;
    }
    if (pass && !f[3]) {
        double total = 1;
        bool havePrev = false;
        BasePoint3D<double> prev;
        for (int k = 0; k < n && pass; ++k) {
            BasePoint3D<double> leg = Dehomogenise(p + (k + 1) * 4) - Dehomogenise(p + k * 4);
            double l2 = VectorLengthSquared(leg);
            if (l2 <= 1e-24) {
                havePrev = false;
                continue;
            }
            leg = leg * (1 / std::sqrt(l2));
            if (havePrev) {
                double d = leg.Dot(prev);
                // Turns are summed along the polygon, so several small ones can still fail: with a
                // 45 degree limit (cosine 0.707), two turns of 30 degrees bring total to 0.866 and
                // then 0.5.
                total = CosineOfAngleSum(total, d);
                pass = d >= ctx.cosAngle && total >= ctx.cosAngle;
            }
            prev = leg;
            havePrev = true;
        }
        f[3] = pass;
    }
    if (!pass && depth < kDepthLimit) {
        double work[kMaxBezierOrder * 4], left[kMaxBezierOrder * 4], right[kMaxBezierOrder * 4];
        std::memcpy(work, p, sizeof(double) * 4 * (n + 1));
        SubdivideBezier4d(work, uint32_t(n + 1), 0.5, left, right, 1);
        double m = (a + b) / 2;
        LinearizeCurveSegment(left, n, ctx, a, m, depth + 1, f);
        LinearizeCurveSegment(right, n, ctx, m, b, depth + 1, f);
        return;
    }
    // Only the end is recorded, since the start is the previous piece's end or the point
    // LinearizeCurve put in first. A piece at the depth limit lands here even if a test failed.
    ctx.points->Append(e);
    // The last piece takes ctx.end itself, free of rounding; elsewhere b = 0.25 in a range of 2 to
    // 6 gives 3.
    ctx.parameters->Append(b == 1.0 ? ctx.end : ctx.start + (ctx.end - ctx.start) * b);
}

} // namespace

double CosineOfAngleSum(double cosA, double cosB) {
    double sa = 1 - cosA * cosA, sb = 1 - cosB * cosB;
    sa = sa > 0 ? std::sqrt(sa) : 0;
    sb = sb > 0 ? std::sqrt(sb) : 0;
    return cosA * cosB - sa * sb;
}

// Arrays handed out by LinearizeCurve live in this workspace, so finish with them before releasing
// it.
void ReleaseLinearizeWorkspace() {
    g_linearizeSlot.Release();
}

void LinearizeBezierSegment(const BezierSegment& segment, double cosTolerance, Point3dArray* points,
                            DoubleArray* parameters, bool addStart) {
    // The subdivision buffers on the stack hold kMaxBezierOrder points, so a higher order would
    // overrun them.
    if (!segment.points || segment.order == 0 || segment.order > kMaxBezierOrder)
        return;
    AngleSubdivision run{cosTolerance * std::fabs(cosTolerance), points, parameters};
    if (addStart)
        run.Emit(segment.points, 0.0);
    if (segment.order > 2)
        run.Run(segment.points, segment.order, 0.0, 1.0, 0);
    run.Emit(segment.points + (segment.order - 1) * 4, 1.0);
}

void LinearizeCurve(const IwBSplineCurve* curve, double maxChord, double maxDeviation, double maxAngleDegrees,
                    Point3dArray** points, DoubleArray** parameters) {
    // A limit of 0 means no limit: the flags below switch its test off.
    if (maxChord < 1e-12)
        maxChord = 0;
    if (maxDeviation < 1e-12)
        maxDeviation = 0;
    if (maxAngleDegrees < 1e-12)
        maxAngleDegrees = 0;
    LinearizeWorkspace& ws = *g_linearizeSlot.Get();
    ws.points.Empty();
    ws.parameters.Empty();
    // Handed out before the null check, so a null curve yields empty arrays, not the previous
    // curve's.
    if (points)
        *points = &ws.points;
    if (parameters)
        *parameters = &ws.parameters;
    ws.segments.clear();
    if (!curve)
        return;
    std::vector<double>* breaks = nullptr;
    ConvertCurveToBezierSegments(curve, ws.segments, false, &breaks);
    // Each segment needs a break at both ends; failing that, the result is one straight line
    // between the ends of the natural interval.
    if (!ws.segments.empty() && breaks && breaks->size() == ws.segments.size() + 1) {
        int degree = int(ws.segments[0].order) - 1;
        double angle = maxAngleDegrees * 0.017453292519943295;
        uint8_t flags[4];
        flags[2] = maxChord == 0;
        if (degree == 1) {
            // A straight piece has no bend or deviation to test, so only the chord length can
            // split it.
            flags[0] = flags[1] = flags[3] = 1;
        } else {
            flags[0] = flags[3] = angle == 0;
            flags[1] = maxDeviation == 0;
        }
        double c = std::cos(angle);
        CurveContext ctx{
            maxChord * maxChord, maxDeviation * maxDeviation, c, c * c, &ws.points, &ws.parameters, 0, 0};
        ws.points.Append(Dehomogenise(ws.segments[0].points));
        ws.parameters.Append((*breaks)[0]);
        for (size_t i = 0; i < ws.segments.size(); ++i) {
            ctx.start = (*breaks)[i];
            ctx.end = (*breaks)[i + 1];
            LinearizeCurveSegment(ws.segments[i].points, degree, ctx, 0.0, 1.0, 0, flags);
        }
    } else {
        IwExtent1d interval = curve->GetNaturalInterval();
        IwPoint3d a, b;
        curve->EvaluatePoint(interval.GetMin(), a);
        curve->EvaluatePoint(interval.GetMax(), b);
        ws.points.Append({a.x, a.y, a.z});
        ws.parameters.Append(interval.GetMin());
        ws.points.Append({b.x, b.y, b.z});
        ws.parameters.Append(interval.GetMax());
    }
    ws.segments.clear();
}
