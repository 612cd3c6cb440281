#include "geometry/CurveIntersections.h"

#include <Extrema_ExtPC.hxx>
#include <GeomAPI_ExtremaCurveCurve.hxx>
#include <Standard_Failure.hxx>
#include <algorithm>
#include <cmath>

#include "core/Tolerances.h"
#include "geometry/Curve.h"
#include "geometry/CurveEvaluation.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwCurve.h"

namespace {

void AddUnique(std::vector<std::pair<double, double>>& found, double ta, double tb, double gap) {
    for (const auto& f : found)
        if (std::abs(f.first - ta) <= gap)
            return;
    found.emplace_back(ta, tb);
}

} // namespace

void FindCurveCurveIntersectionParameters(const IwCurve* a, const IwCurve* b, std::vector<double>& outA,
                                          std::vector<double>* outB) {
    if (!a || !b || a == b)
        return;
    const double tol = ToleranceOfTwoBoxes(ComputeObjectBoundingBox(a), ComputeObjectBoundingBox(b), false);
    IwExtent1d ia = a->GetNaturalInterval(), ib = b->GetNaturalInterval();
    const double gap = std::max(1e-9, 1e-7 * ia.GetLength());
    std::vector<std::pair<double, double>> found;
    // Ends of either curve lying on the other.
    auto endsOn = [&](const IwCurve* from, const IwCurve* onto, bool fromIsA) {
        IwExtent1d fi = from->GetNaturalInterval();
        for (double t : {fi.GetMin(), fi.GetMax()}) {
            IwPoint3d p;
            if (from->EvaluatePoint(t, p) != IW_SUCCESS)
                continue;
            IwSolutionArray s;
            if (onto->GlobalPointSolve(onto->GetNaturalInterval(), IW_SO_MINIMIZE, p, 1e-9, nullptr, nullptr,
                                       s) != IW_SUCCESS)
                continue;
            for (size_t i = 0; i < s.GetSize(); ++i)
                if (s[i].m_dDistance <= tol) {
                    if (fromIsA)
                        AddUnique(found, t, s[i].m_vEnd[0], gap);
                    else
                        AddUnique(found, s[i].m_vEnd[0], t, gap);
                }
        }
    };
    endsOn(a, b, true);
    endsOn(b, a, false);
    try {
        Handle(Geom_Curve) ga = a->GetGeomCurve(), gb = b->GetGeomCurve();
        if (!ga.IsNull() && !gb.IsNull()) {
            GeomAPI_ExtremaCurveCurve extrema(ga, gb, ia.GetMin(), ia.GetMax(), ib.GetMin(), ib.GetMax());
            if (!extrema.Extrema().IsParallel())
                for (int i = 1; i <= extrema.NbExtrema(); ++i)
                    if (extrema.Distance(i) <= tol) {
                        double u = 0, v = 0;
                        extrema.Parameters(i, u, v);
                        AddUnique(found, u, v, gap);
                    }
        }
    } catch (const Standard_Failure&) {
    }
    std::sort(found.begin(), found.end());
    for (const auto& f : found) {
        outA.push_back(f.first);
        if (outB)
            outB->push_back(f.second);
    }
}

void FindCurvePlaneIntersectionParameters(const IwCurve* curve, const PlaneEquation& plane,
                                          std::vector<double>& out) {
    if (!curve)
        return;
    double len = plane.Normal().Length();
    if (len <= 0)
        return;
    IwExtent1d iv = curve->GetNaturalInterval();
    IwTArray<double> params;
    IwTArray<IwPoint3d> points;
    if (curve->TessellateByBisection(iv, 0, 5, 0, &params, &points) != IW_SUCCESS || params.GetSize() < 2)
        return;
    auto value = [&](double t) {
        IwPoint3d p;
        curve->EvaluatePoint(t, p);
        return plane.Evaluate(FromIwPoint(p)) / len;
    };
    const double tol = 0.1 * ToleranceForKernelObject(curve);
    std::vector<double> found;
    auto add = [&](double t) {
        if (found.empty() || std::abs(found.back() - t) > 1e-9 * std::max(1.0, iv.GetLength()))
            found.push_back(t);
    };
    for (size_t i = 0; i + 1 < params.GetSize(); ++i) {
        double t0 = params[i], t1 = params[i + 1];
        double v0 = value(t0), v1 = value(t1);
        if (std::abs(v0) <= tol * 1e-3) {
            add(t0);
            continue;
        }
        if ((v0 < 0) == (v1 < 0) || std::abs(v1) <= tol * 1e-3)
            continue;
        for (int k = 0; k < 100 && t1 - t0 > 1e-14 * std::max(1.0, std::abs(t1)); ++k) {
            double m = 0.5 * (t0 + t1), vm = value(m);
            if ((vm < 0) == (v0 < 0))
                t0 = m, v0 = vm;
            else
                t1 = m;
        }
        add(0.5 * (t0 + t1));
    }
    double last = params[params.GetSize() - 1];
    if (std::abs(value(last)) <= tol * 1e-3)
        add(last);
    out.insert(out.end(), found.begin(), found.end());
}

void GetCurveIntersectionParameters(const Curve* curve, const GeomObjectBase* other,
                                    std::vector<double>& out) {
    if (!curve || !other || other == curve || other->GetKind() != GeomObject_Curve)
        return;
    const auto* b = static_cast<const Curve*>(other);
    for (const auto& sa : curve->GetSegments())
        for (const auto& sb : b->GetSegments())
            FindCurveCurveIntersectionParameters(sa->GetIwCurve(), sb->GetIwCurve(), out);
}

void GetCurvePlaneIntersectionParameters(const Curve* curve, const PlaneEquation& plane,
                                         std::vector<double>& out) {
    if (curve)
        FindCurvePlaneIntersectionParameters(curve->GetIwCurve(), plane, out);
}

bool PrepareSplitParameters(std::vector<double>& params, const Curve* curve) {
    if (params.empty() || !curve)
        return false;
    const IwBSplineCurve* kc = curve->GetIwCurve();
    if (!kc)
        return false;
    IwExtent1d iv = kc->GetNaturalInterval();
    const double t0 = iv.GetMin(), t1 = iv.GetMax(), k = (t1 - t0) * 1e-8;
    for (double& t : params)
        kc->SnapToKnots(k, t);
    std::sort(params.begin(), params.end());
    if (params.front() < t0 || params.back() > t1)
        return false;
    if (params.size() > 1) {
        const double tol = 5 * ToleranceForObject(curve);
        for (size_t i = 1; i < params.size(); ++i) {
            double a = params[i - 1], b = params[i];
            if (b - a < k) {
                params[i] = a;
                continue;
            }
            Point3d pa = curve->EvaluatePoint(a), pb = curve->EvaluatePoint(b),
                    pm = curve->EvaluatePoint(0.5 * (a + b));
            if (PointDistance(pa, pb) <= tol && PointDistance(pa, pm) <= tol && PointDistance(pb, pm) <= tol)
                params[i] = a;
        }
        params.erase(std::unique(params.begin(), params.end()), params.end());
    }
    if (curve->IsClosed() && params.size() == 1)
        return false;
    if (params.size() == 1 && (params[0] == t0 || params[0] == t1))
        return false;
    if (params.size() == 2 && params[0] == t0 && params[1] == t1)
        return false;
    return true;
}

bool MinimizeOverCurveParameters(const std::vector<const IwCurve*>& curves, std::vector<double>& params,
                                 CurveParameterObjective& objective) {
    const size_t n = curves.size();
    if (n == 0 || params.size() != n)
        return false;
    std::vector<double> values = params;
    std::vector<double> lo(n), hi(n);
    auto pointAt = [&](size_t i, double t) {
        IwPoint3d p;
        curves[i]->EvaluatePoint(t, p);
        return FromIwPoint(p);
    };
    auto sample = [&](size_t i, double left, double right, int count, double& bestT, int& bestK) {
        double best = 0;
        bestK = -1;
        std::vector<double> costs(static_cast<size_t>(count));
        for (int j = 0; j < count; ++j) {
            values[i] = left + (count > 1 ? (right - left) * j / (count - 1) : 0);
            costs[static_cast<size_t>(j)] = objective.Value(curves, values);
            if (bestK < 0 || costs[static_cast<size_t>(j)] < best)
                best = costs[static_cast<size_t>(j)], bestK = j, bestT = values[i];
        }
        return costs;
    };
    for (size_t i = 0; i < n; ++i) {
        if (!curves[i])
            return false;
        IwExtent1d iv = curves[i]->GetNaturalInterval();
        double a = iv.GetMin(), b = iv.GetMax(), u = values[i], D = iv.GetLength();
        double v = 0.01 * D;
        for (int k = 0; k < 20 && v > 0; ++k) {
            double dist = PointDistance(pointAt(i, std::clamp(u + v, a, b)), pointAt(i, u));
            if (dist < 0.001)
                break;
            v = v / std::max(2.0, 1000 * dist);
        }
        if (!(v > 0))
            v = 1e-9 * std::max(1.0, D);
        double s = v, L = a, R = b;
        for (int guard = 0; guard < 10000; ++guard) {
            L = std::max(a, u - s);
            R = std::min(b, u + s);
            double t = u;
            int k = -1;
            std::vector<double> costs = sample(i, L, R, 30, t, k);
            bool interiorMin = false;
            for (int j = 1; j <= 28 && !interiorMin; ++j)
                interiorMin = costs[static_cast<size_t>(j)] < costs[static_cast<size_t>(j - 1)] &&
                              costs[static_cast<size_t>(j)] < costs[static_cast<size_t>(j + 1)];
            if (interiorMin || (L <= a && R >= b))
                break;
            s = 1.2 * s + v;
        }
        values[i] = u;
        lo[i] = L;
        hi[i] = R;
    }
    for (int pass = 0; pass < 18; ++pass) {
        for (size_t i = 0; i < n; ++i)
            values[i] = 0.5 * (lo[i] + hi[i]);
        for (size_t i = 0; i < n; ++i) {
            double mid = 0.5 * (lo[i] + hi[i]), tl = mid, tr = mid;
            int kl = 0, kr = 0;
            std::vector<double> left = sample(i, lo[i], mid, 30, tl, kl);
            std::vector<double> right = sample(i, mid, hi[i], 30, tr, kr);
            double bestLeft = left[static_cast<size_t>(kl)], bestRight = right[static_cast<size_t>(kr)];
            if (bestLeft < bestRight)
                hi[i] = mid;
            else
                lo[i] = mid;
            values[i] = mid;
        }
    }
    for (size_t i = 0; i < n; ++i)
        values[i] = 0.5 * (lo[i] + hi[i]);
    if (!objective.Accept(curves, values))
        return false;
    params = values;
    return true;
}
