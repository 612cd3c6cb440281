#include "geometry/CurveParameterMatching.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/KernelContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/nlib/NBasis.h"

namespace {

constexpr int kDegree = 3;
constexpr int kMaxSpans = 256;

// Points of a curve at matched parameters u in [0, 1].
struct Samples {
    std::vector<double> u;
    std::vector<IwPoint3d> points;
};

bool SampleCurve(const IwBSplineCurve& curve, bool byArcLength, int count, Samples& out) {
    const IwExtent1d iv = curve.GetNaturalInterval();
    if (!(iv.GetLength() > 0))
        return false;
    // A fine polyline gives the arc length along the curve.
    const int fine = byArcLength ? 8 * count : count;
    std::vector<double> t(static_cast<size_t>(fine + 1)), length(static_cast<size_t>(fine + 1), 0.0);
    std::vector<IwPoint3d> p(static_cast<size_t>(fine + 1));
    for (int i = 0; i <= fine; ++i) {
        t[static_cast<size_t>(i)] = iv.Evaluate(double(i) / fine);
        if (curve.EvaluatePoint(t[static_cast<size_t>(i)], p[static_cast<size_t>(i)]) != IW_SUCCESS)
            return false;
        if (i > 0)
            length[static_cast<size_t>(i)] =
                length[static_cast<size_t>(i - 1)] +
                p[static_cast<size_t>(i)].DistanceBetween(p[static_cast<size_t>(i - 1)]);
    }
    const double total = length.back();
    if (byArcLength && !(total > 0))
        return false;
    out.u.clear();
    out.points.clear();
    for (int k = 0; k <= count; ++k) {
        const double u = double(k) / count;
        double at = t.front();
        if (!byArcLength || k == 0 || k == count) {
            at = iv.Evaluate(u);
        } else {
            const double target = u * total;
            const size_t j =
                static_cast<size_t>(std::lower_bound(length.begin(), length.end(), target) - length.begin());
            const size_t i = j == 0 ? 0 : j - 1;
            const double run = length[j] - length[i];
            at = run > 0 ? t[i] + (t[j] - t[i]) * (target - length[i]) / run : t[i];
        }
        IwPoint3d q;
        if (curve.EvaluatePoint(at, q) != IW_SUCCESS)
            return false;
        out.u.push_back(u);
        out.points.push_back(q);
    }
    return true;
}

std::vector<double> UniformKnots(int spans) {
    std::vector<double> knots;
    for (int i = 0; i <= kDegree; ++i)
        knots.push_back(0);
    for (int i = 1; i < spans; ++i)
        knots.push_back(double(i) / spans);
    for (int i = 0; i <= kDegree; ++i)
        knots.push_back(1);
    return knots;
}

// Least squares over the samples with both end points fixed; the control points, or empty when singular.
std::vector<IwPoint3d> FitSamples(const Samples& s, const std::vector<double>& knots, int n) {
    const int inner = n - 2;
    std::vector<double> normal(static_cast<size_t>(inner) * inner, 0.0),
        rhs(static_cast<size_t>(inner) * 3, 0.0);
    const IwPoint3d first = s.points.front(), last = s.points.back();
    std::vector<std::vector<double>> basis;
    for (size_t k = 0; k < s.u.size(); ++k) {
        const int start = NEvalBasis(knots, kDegree, n, s.u[k], 0, basis);
        IwPoint3d residual = s.points[k];
        for (int a = 0; a <= kDegree; ++a) {
            const int i = start + a;
            if (i == 0)
                residual = residual - first * basis[0][static_cast<size_t>(a)];
            else if (i == n - 1)
                residual = residual - last * basis[0][static_cast<size_t>(a)];
        }
        for (int a = 0; a <= kDegree; ++a) {
            const int i = start + a - 1;
            if (i < 0 || i >= inner)
                continue;
            const double na = basis[0][static_cast<size_t>(a)];
            for (int b = 0; b <= kDegree; ++b) {
                const int j = start + b - 1;
                if (j >= 0 && j < inner)
                    normal[static_cast<size_t>(i) * inner + j] += na * basis[0][static_cast<size_t>(b)];
            }
            rhs[static_cast<size_t>(i) * 3 + 0] += na * residual.x;
            rhs[static_cast<size_t>(i) * 3 + 1] += na * residual.y;
            rhs[static_cast<size_t>(i) * 3 + 2] += na * residual.z;
        }
    }
    if (inner > 0 && !NSolveDense(normal, inner, rhs, 3))
        return {};
    std::vector<IwPoint3d> points{first};
    for (int i = 0; i < inner; ++i)
        points.emplace_back(rhs[static_cast<size_t>(i) * 3], rhs[static_cast<size_t>(i) * 3 + 1],
                            rhs[static_cast<size_t>(i) * 3 + 2]);
    points.push_back(last);
    return points;
}

std::unique_ptr<IwBSplineCurve> MakeCurve(const std::vector<double>& knots,
                                          const std::vector<IwPoint3d>& points) {
    std::vector<double> flat;
    for (const IwPoint3d& p : points)
        flat.insert(flat.end(), {p.x, p.y, p.z});
    auto curve = std::make_unique<IwBSplineCurve>(GetKernelContext());
    if (curve->SetExpert(3, kDegree, 0, 0, static_cast<long>(knots.size()), knots.data(), false, 3,
                         flat.data()) != IW_SUCCESS)
        return nullptr;
    return curve;
}

} // namespace

bool MatchCurveParameterizations(const std::vector<IwBSplineCurve*>& curves, double tolerance,
                                 bool byArcLength, std::vector<IwBSplineCurve*>& out) {
    if (curves.empty() || !(tolerance > 0))
        return false;
    int spans = 1;
    for (const IwBSplineCurve* c : curves) {
        if (!c || c->IsEmpty())
            return false;
        spans =
            std::max(spans, static_cast<int>(c->GetNumberControlPoints()) - static_cast<int>(c->GetDegree()));
    }
    spans = std::min(spans, kMaxSpans);
    for (;; spans = std::min(kMaxSpans, 2 * spans)) {
        const int sampleCount = std::max(64, 8 * spans);
        const std::vector<double> knots = UniformKnots(spans);
        const int n = spans + kDegree;
        std::vector<std::unique_ptr<IwBSplineCurve>> fits;
        bool within = true;
        for (const IwBSplineCurve* c : curves) {
            Samples s;
            if (!SampleCurve(*c, byArcLength, sampleCount, s))
                return false;
            std::vector<IwPoint3d> points = FitSamples(s, knots, n);
            std::unique_ptr<IwBSplineCurve> fit = points.empty() ? nullptr : MakeCurve(knots, points);
            if (!fit)
                return false;
            for (size_t k = 0; k < s.u.size() && within; ++k) {
                IwPoint3d q;
                fit->EvaluatePoint(s.u[k], q);
                within = q.DistanceBetween(s.points[k]) <= tolerance;
            }
            if (!within)
                break;
            fits.push_back(std::move(fit));
        }
        if (within) {
            for (std::unique_ptr<IwBSplineCurve>& f : fits)
                out.push_back(f.release());
            return true;
        }
        if (spans >= kMaxSpans)
            return false;
    }
}
