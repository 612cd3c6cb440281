#include "mesher/EdgeSamplingMap.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "display/CurveLinearisation.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/topo/IwBrep.h"
#include "mesher/BezierConversion.h"
#include "mesher/MeshSettings.h"

EdgeSamplingRecord* EdgeSamplingMap::Find(const IwEdge* edge) {
    auto it = m_records.find(edge);
    return it == m_records.end() ? nullptr : &it->second;
}

EdgeSamplingRecord& EdgeSamplingMap::Insert(IwEdge* edge) {
    return m_records.try_emplace(edge).first->second;
}

namespace {

BasePoint3D<double> ToPoint(const IwVector3d& v) {
    return {v.x, v.y, v.z};
}

// Splits a homogeneous Bezier polygon down to the local interval [lo, hi] of [0, 1].
void RestrictSegment(double* pts, uint32_t order, double lo, double hi) {
    double work[kMaxBezierOrder * 4], left[kMaxBezierOrder * 4], right[kMaxBezierOrder * 4];
    if (lo > 0) {
        std::copy(pts, pts + order * 4, work);
        SubdivideBezier4d(work, order, lo, left, right, 1);
        std::copy(right, right + order * 4, pts);
    }
    if (hi < 1) {
        double t = (hi - lo) / (1 - lo);
        std::copy(pts, pts + order * 4, work);
        SubdivideBezier4d(work, order, t, left, right, 1);
        std::copy(left, left + order * 4, pts);
    }
}

// The turn between two chords is within the angle (cosine c); a chord of no length turns nowhere.
bool WithinAngle(const BasePoint3D<double>& a, const BasePoint3D<double>& b, double cosAngle) {
    double la = a.Dot(a), lb = b.Dot(b);
    if (la <= 1e-28 || lb <= 1e-28)
        return true;
    // Turns that reach the angle only by rounding (an arc cut into pieces of exactly the angle) pass.
    double d = a.Dot(b);
    return d >= 0 && d * d >= cosAngle * cosAngle * (1 - 1e-12) * la * lb;
}

// Where two consecutive chords still turn by more than the angle (a segment whose curvature changes within
// it), both chords are halved on the curve, a few rounds at most: a true corner would never pass.
// A sampled curve's Bezier segments, each restricted to its part [lo, hi] of the edge's interval.
struct RestrictedSegments {
    std::vector<const BezierSegment*> segments;
    std::vector<double> lo, hi;

    bool Evaluate(double t, BasePoint3D<double>& point) const {
        // The first segment whose end is not before t.
        size_t k = size_t(std::lower_bound(hi.begin(), hi.end(), t) - hi.begin());
        if (k == segments.size() || t < lo[k])
            return false;
        EvaluateBezierSegment(*segments[k], (t - lo[k]) / (hi[k] - lo[k]), point);
        return true;
    }
};

void SplitSharpChordTurns(const RestrictedSegments& curve, std::vector<BasePoint3D<double>>& points,
                          std::vector<double>& params, double cosAngle) {
    for (int round = 0; round < 8; ++round) {
        const size_t n = points.size();
        std::vector<char> split(n, 0); // split[i]: halve the chord from i to i + 1
        bool any = false;
        for (size_t i = 1; i + 1 < n; ++i) {
            if (WithinAngle(points[i] - points[i - 1], points[i + 1] - points[i], cosAngle))
                continue;
            split[i - 1] = split[i] = 1;
            any = true;
        }
        if (!any)
            return;
        std::vector<BasePoint3D<double>> outPoints;
        std::vector<double> outParams;
        for (size_t i = 0; i < n; ++i) {
            outPoints.push_back(points[i]);
            outParams.push_back(params[i]);
            if (i + 1 < n && split[i]) {
                double t = 0.5 * (params[i] + params[i + 1]);
                BasePoint3D<double> p;
                if (t <= params[i] || t >= params[i + 1] || !curve.Evaluate(t, p))
                    continue;
                outPoints.push_back(p);
                outParams.push_back(t);
            }
        }
        points = std::move(outPoints);
        params = std::move(outParams);
    }
}

// The fine legs between parameters ta and tb keep within half the angle of the chord from a to b.
bool LegsFollowChord(const std::vector<BasePoint3D<double>>& fine, const std::vector<double>& fineParams,
                     size_t from, size_t to, const BasePoint3D<double>& a, double ta,
                     const BasePoint3D<double>& b, double tb, double cosHalf) {
    const BasePoint3D<double> chord = b - a;
    BasePoint3D<double> at = a;
    size_t j = size_t(std::upper_bound(fineParams.begin() + from, fineParams.begin() + to + 1, ta) -
                      fineParams.begin());
    for (; j <= to && fineParams[j] < tb; ++j) {
        if (!WithinAngle(fine[j] - at, chord, cosHalf))
            return false;
        at = fine[j];
    }
    return WithinAngle(b - at, chord, cosHalf);
}

// The farthest-first walk leaves the run's last chord as short as it happens to be: the sample before it
// moves back towards the middle of its two chords as far as the angle allows, so that no two samples of
// an edge nearly coincide.
void BalanceLastChords(const RestrictedSegments& curve, const std::vector<BasePoint3D<double>>& fine,
                       const std::vector<double>& fineParams, size_t from, size_t to, double angle,
                       std::vector<BasePoint3D<double>>& points, std::vector<double>& params) {
    const size_t m = points.size();
    if (m < 2 || !(params[m - 2] >= fineParams[from]) || !(params[m - 1] > fineParams[from]))
        return;
    const double cosLimit = std::cos(angle), cosHalf = std::cos(0.5 * angle);
    const BasePoint3D<double>& before = points[m - 2];
    const BasePoint3D<double>& end = fine[to];
    const double tBefore = params[m - 2], tEnd = fineParams[to];
    const bool turnBefore = m >= 3 && params[m - 3] >= fineParams[from];
    auto valid = [&](double t, const BasePoint3D<double>& x) {
        if (turnBefore && !WithinAngle(before - points[m - 3], x - before, cosLimit))
            return false;
        return WithinAngle(x - before, end - x, cosLimit) &&
               LegsFollowChord(fine, fineParams, from, to, before, tBefore, x, t, cosHalf) &&
               LegsFollowChord(fine, fineParams, from, to, x, t, end, tEnd, cosHalf);
    };
    double good = params[m - 1], bad = 0.5 * (tBefore + tEnd);
    if (!(bad < good))
        return;
    BasePoint3D<double> best = points[m - 1];
    for (int k = 0; k < 14; ++k) {
        double t = k == 0 ? bad : 0.5 * (good + bad);
        BasePoint3D<double> x;
        if (!curve.Evaluate(t, x))
            return;
        if (valid(t, x)) {
            good = t, best = x;
            if (k == 0)
                break;
        } else {
            bad = t;
        }
    }
    points[m - 1] = best;
    params[m - 1] = good;
}

// The legs of the fine polyline: vectors[j] from fine point j - 1 to j, and scaled[j] its squared length
// times the squared cosine that WithinAngle compares with (a leg of no length: a zero vector, 0).
struct FineLegs {
    std::vector<double> x, y, z, scaled;

    FineLegs(const std::vector<BasePoint3D<double>>& fine, double cosAngle)
        : x(fine.size(), 0.0), y(fine.size(), 0.0), z(fine.size(), 0.0), scaled(fine.size(), 0.0) {
        const double scale = cosAngle * cosAngle * (1 - 1e-12);
        for (size_t j = 1; j < fine.size(); ++j) {
            const BasePoint3D<double> leg = fine[j] - fine[j - 1];
            const double la = leg.Dot(leg);
            if (la > 1e-28)
                x[j] = leg.x, y[j] = leg.y, z[j] = leg.z, scaled[j] = scale * la;
        }
    }

    // Every leg from first to last (inclusive) within the angle of the chord, whose squared length is lb.
    bool Follow(size_t first, size_t last, const BasePoint3D<double>& chord, double lb) const {
        const double* px = x.data();
        const double* py = y.data();
        const double* pz = z.data();
        const double* ps = scaled.data();
        size_t j = first;
        // Four legs at a time without a branch between them, which the compiler can pair up.
        for (; j + 3 <= last; j += 4) {
            bool ok = true;
            for (size_t k = j; k < j + 4; ++k) {
                const double d = px[k] * chord.x + py[k] * chord.y + pz[k] * chord.z;
                ok &= (d >= 0) & (d * d >= ps[k] * lb);
            }
            if (!ok)
                return false;
        }
        for (; j <= last; ++j) {
            const double d = px[j] * chord.x + py[j] * chord.y + pz[j] * chord.z;
            if (!(d >= 0 && d * d >= ps[j] * lb))
                return false;
        }
        return true;
    }
};

// Samples one run of fine points (no corner inside) with as few chords as the angle allows: from each sample
// the next lies as far along the curve as it can while the new chord turns from the one before by at most
// the angle and the curve under the chord (its fine polyline) keeps within half the angle of the chord. The
// run's end is appended as it is.
void SampleRunFarthest(const RestrictedSegments& curve, const std::vector<BasePoint3D<double>>& fine,
                       const std::vector<double>& fineParams, const FineLegs& legs, size_t from, size_t to,
                       double angle, std::vector<BasePoint3D<double>>& points, std::vector<double>& params) {
    const double limit = angle;
    const double cosLimit = std::cos(limit);
    // Every fine leg under a chord keeps within half the angle of the chord, as the legs of an arc turning
    // by the angle do.
    const double cosHalf = std::cos(0.5 * limit);
    // The first fine point after the current sample.
    size_t next = from + 1;
    // q fits after the fine points next ... upTo (none when upTo < next). The fine legs between those
    // points are tested as WithinAngle does, from their vectors and scaled squared lengths made once.
    auto fits = [&](const BasePoint3D<double>& q, size_t upTo) {
        const BasePoint3D<double>& p = points.back();
        const BasePoint3D<double> chord = q - p;
        if (points.size() >= 2 && params[params.size() - 2] >= fineParams[from] &&
            !WithinAngle(p - points[points.size() - 2], chord, cosLimit))
            return false;
        if (upTo < next)
            return WithinAngle(chord, chord, cosHalf);
        if (!WithinAngle(fine[next] - p, chord, cosHalf) || !WithinAngle(q - fine[upTo], chord, cosHalf))
            return false;
        const double lb = chord.Dot(chord);
        return lb <= 1e-28 || next + 1 > upTo || legs.Follow(next + 1, upTo, chord, lb);
    };
    while (next <= to) {
        // The last fine point that still fits; the run's end when every one does.
        size_t good = next - 1, j = next;
        for (; j <= to; ++j) {
            if (!fits(fine[j], j - 1))
                break;
            good = j;
        }
        if (j > to) {
            BalanceLastChords(curve, fine, fineParams, from, to, angle, points, params);
            points.push_back(fine[to]);
            params.push_back(fineParams[to]);
            return;
        }
        // Between the last fitting fine point (or the sample) and the first that does not fit.
        double lo = good >= next ? fineParams[good] : params.back(), hi = fineParams[j];
        BasePoint3D<double> best;
        bool found = good >= next;
        if (found)
            best = fine[good];
        for (int k = 0; k < 16; ++k) {
            double t = 0.5 * (lo + hi);
            BasePoint3D<double> q;
            if (!curve.Evaluate(t, q))
                break;
            if (fits(q, j - 1)) {
                lo = t, best = q, found = true;
            } else {
                hi = t;
            }
        }
        if (!found || !(lo > params.back())) {
            // Nothing short of the next fine point fits (a turn the fine points hide): take that point.
            lo = fineParams[j], best = fine[j];
        }
        points.push_back(best);
        params.push_back(lo);
        while (next <= to && fineParams[next] <= lo)
            ++next;
    }
}

// The edge's fine polyline, segment by segment at a third of the angle, gives where and how much the curve
// turns; the samples are then placed over the whole edge, not segment by segment, each as far from the last
// as the angle allows, so that a curve of many short segments gets as few samples as its turning needs. Fine
// points where the polyline turns by the angle or more are corners and stay samples.
bool SampleBSplineEdge(const IwBSplineCurve* curve, double a, double b, double cosAngle,
                       EdgeSamples& samples) {
    // A straight segment (two control points at degree 1) never turns: its ends are its samples.
    if (curve->GetDegree() == 1 && curve->GetNumberControlPoints() == 2) {
        IwPoint3d p, q;
        if (curve->EvaluatePoint(a, p) != IW_SUCCESS || curve->EvaluatePoint(b, q) != IW_SUCCESS)
            return false;
        samples.points = {ToPoint(p), ToPoint(q)};
        samples.parameters = {a, b};
        return true;
    }
    std::vector<BezierSegment> segments;
    std::vector<double>* breaks = nullptr;
    // The segments' points stay in this thread's conversion cache, which no other call uses meanwhile.
    ConvertCurveToBezierSegments(curve, segments, false, &breaks);
    if (segments.empty() || !breaks || breaks->size() != segments.size() + 1)
        return false;
    std::vector<double> spans = *breaks;
    const double angle = std::acos(std::clamp(cosAngle, -1.0, 1.0));
    const double fineCos = std::cos(angle / 3);
    Point3dArray points;
    DoubleArray params;
    bool first = true;
    RestrictedSegments restricted;
    double eps = 1e-12 * std::max(1.0, std::fabs(b - a));
    for (size_t k = 0; k < segments.size(); ++k) {
        double t0 = spans[k], t1 = spans[k + 1];
        double lo = std::max(a, t0), hi = std::min(b, t1);
        if (hi - lo <= eps)
            continue;
        BezierSegment& seg = segments[k];
        RestrictSegment(seg.points, seg.order, (lo - t0) / (t1 - t0), (hi - t0) / (t1 - t0));
        uint32_t before = params.GetCount();
        LinearizeBezierSegment(seg, fineCos, &points, &params, first);
        for (uint32_t i = before; i < params.GetCount(); ++i) {
            double s = params[i];
            params[i] = s == 1.0 ? hi : lo + s * (hi - lo);
        }
        first = false;
        restricted.segments.push_back(&seg);
        restricted.lo.push_back(lo);
        restricted.hi.push_back(hi);
    }
    if (points.GetCount() < 2)
        return false;
    std::vector<BasePoint3D<double>> fine(points.GetCount());
    std::vector<double> fineParams(points.GetCount());
    for (uint32_t i = 0; i < points.GetCount(); ++i)
        fine[i] = points[i], fineParams[i] = params[i];
    std::vector<BasePoint3D<double>> kept{fine.front()};
    std::vector<double> keptParams{fineParams.front()};
    const FineLegs legs(fine, std::cos(0.5 * angle));
    size_t from = 0;
    for (size_t j = 1; j < fine.size(); ++j) {
        bool corner =
            j + 1 < fine.size() && !WithinAngle(fine[j] - fine[j - 1], fine[j + 1] - fine[j], cosAngle);
        if (corner || j + 1 == fine.size()) {
            SampleRunFarthest(restricted, fine, fineParams, legs, from, j, angle, kept, keptParams);
            from = j;
        }
    }
    SplitSharpChordTurns(restricted, kept, keptParams, cosAngle);
    samples.points = std::move(kept);
    samples.parameters = std::move(keptParams);
    return true;
}

bool SampleGeneralEdge(const IwCurve* curve, double a, double b, double angle, bool closed,
                       EdgeSamples& samples) {
    // The curve's total turning, from its tangents at evenly spaced parameters.
    constexpr int kProbes = 32;
    double turning = 0;
    IwVector3d previous;
    bool havePrevious = false;
    for (int i = 0; i <= kProbes; ++i) {
        IwVector3d r[2];
        if (curve->Evaluate(a + (b - a) * i / kProbes, 1, IW_EVAL_FROM_ABOVE, r) != IW_SUCCESS)
            return false;
        double l = r[1].Length();
        if (l <= 1e-14)
            continue;
        IwVector3d t = r[1] / l;
        if (havePrevious)
            turning += std::acos(std::clamp(t.Dot(previous), -1.0, 1.0));
        previous = t;
        havePrevious = true;
    }
    int pieces = std::max(1, int(std::ceil(turning / angle - 1e-9)));
    if (closed)
        pieces = std::max(pieces, 3);
    pieces = std::min(pieces, 4096);
    for (int i = 0; i <= pieces; ++i) {
        double t = i == pieces ? b : a + (b - a) * i / pieces;
        IwPoint3d p;
        if (curve->EvaluatePoint(t, p) != IW_SUCCESS)
            return false;
        samples.parameters.push_back(t);
        samples.points.push_back(ToPoint(p));
    }
    return true;
}

} // namespace

bool SampleEdge(const IwEdge* edge, double curveAngleDegrees, EdgeSamples& samples) {
    samples = EdgeSamples();
    if (!edge)
        return false;
    double angle = std::max(curveAngleDegrees, 1.0) * kDegreesToRadians;
    double a = edge->GetInterval().GetMin(), b = edge->GetInterval().GetMax();
    const IwVertex* v0 = edge->GetStartVertex();
    const IwVertex* v1 = edge->GetEndVertex();
    const IwCurve* curve = edge->GetCurve();
    if (!curve) {
        if (!v0)
            return false;
        BasePoint3D<double> p = ToPoint(v0->GetPoint());
        samples.degenerate = true;
        samples.parameters = {a, b};
        samples.points = {p, p};
        return true;
    }
    if (!(a < b))
        return false;
    bool ok = false;
    if (curve->IsKindOf(IW_BSPLINE_CURVE))
        ok = SampleBSplineEdge(static_cast<const IwBSplineCurve*>(curve), a, b, std::cos(angle), samples);
    if (!ok) {
        samples = EdgeSamples();
        ok = SampleGeneralEdge(curve, a, b, angle, v0 && v0 == v1, samples);
    }
    if (!ok || samples.points.size() < 2)
        return false;
    samples.parameters.front() = a;
    samples.parameters.back() = b;
    if (v0)
        samples.points.front() = ToPoint(v0->GetPoint());
    if (v1)
        samples.points.back() = ToPoint(v1->GetPoint());
    return true;
}

namespace {

// False when the edge could not be sampled.
bool SampleIntoMap(IwEdge* edge, double angle, EdgeSamplingMap* map) {
    EdgeSamplingRecord& record = map->Insert(edge);
    if (record.sampled)
        return true;
    if (edge->GetCurve())
        edge->GetCurve()->GetGeomCurve();
    record.sampled = SampleEdge(edge, angle, record.samples);
    return record.sampled;
}

// The kernel objects build their OpenCASCADE forms lazily; build them here, on one thread.
void PrepareFaces(const std::vector<IwFace*>& faces) {
    for (IwFace* face : faces) {
        if (face && face->GetSurface())
            face->GetSurface()->GetGeomSurface();
        IwTArray<IwLoopuse*> loops;
        if (face)
            face->GetUpwardLoopuses(loops);
        for (size_t l = 0; l < loops.GetSize(); ++l) {
            IwTArray<IwEdgeuse*> uses;
            loops[l]->GetEdgeuses(uses);
            for (size_t k = 0; k < uses.GetSize(); ++k)
                if (uses[k] && uses[k]->GetUVTrimCurve())
                    uses[k]->GetUVTrimCurve()->GetGeom2dCurve();
        }
    }
}

} // namespace

void BuildEdgeSamplingMap(IwBrep* brep, EdgeSamplingMap* map) {
    if (!brep || !map)
        return;
    double angle = std::max(g_curveAngle, 1.0);
    map->SetCurveAngle(angle);
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i) {
        IwEdge* edge = brep->GetEdge(i);
        if (!edge || !edge->IsKindOf(IW_EDGE))
            break;
        if (!SampleIntoMap(edge, angle, map))
            VYN_LOG("edge " << i << " could not be sampled; its faces mesh without it");
    }
    std::vector<IwFace*> faces;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i)
        faces.push_back(brep->GetFace(i));
    PrepareFaces(faces);
}

namespace {

// Whether the edge's samples are worth taking from a moved copy: a curve that is no straight segment.
bool CurvedEdge(const IwEdge* edge) {
    const IwCurve* curve = edge->GetCurve();
    if (!curve)
        return false;
    if (curve->IsKindOf(IW_BSPLINE_CURVE)) {
        const auto* spline = static_cast<const IwBSplineCurve*>(curve);
        return !(spline->GetDegree() == 1 && spline->GetNumberControlPoints() == 2);
    }
    return true;
}

// The model's samples moved onto the edge, its own vertices at the ends.
void TakeMovedSamples(const EdgeSamplingRecord& model, const IwEdge* edge, const IwVector3d& offset,
                      EdgeSamplingRecord& record) {
    record.samples.parameters = model.samples.parameters;
    record.samples.degenerate = model.samples.degenerate;
    record.samples.points = model.samples.points;
    for (BasePoint3D<double>& p : record.samples.points)
        p = BasePoint3D<double>(p.x + offset.x, p.y + offset.y, p.z + offset.z);
    if (!record.samples.points.empty()) {
        const IwPoint3d &a = edge->GetStartVertex()->GetPoint(), &b = edge->GetEndVertex()->GetPoint();
        record.samples.points.front() = BasePoint3D<double>(a.x, a.y, a.z);
        record.samples.points.back() = BasePoint3D<double>(b.x, b.y, b.z);
    }
    record.sampled = true;
}

} // namespace

void BuildEdgeSamplingMap(const std::vector<IwFace*>& faces, EdgeSamplingMap* map, MovedEdgeTest movedCopy) {
    if (!map)
        return;
    double angle = std::max(g_curveAngle, 1.0);
    map->SetCurveAngle(angle);
    // The latest curved edges sampled here: a row of copies has one, other edges are told apart soon.
    std::vector<IwEdge*> models;
    for (IwFace* face : faces) {
        IwTArray<IwEdge*> edges;
        if (face)
            face->GetEdges(edges);
        for (size_t i = 0; i < edges.GetSize(); ++i) {
            IwEdge* edge = edges[i];
            if (!edge || !edge->IsKindOf(IW_EDGE))
                continue;
            if (movedCopy && CurvedEdge(edge) && !map->Find(edge)) {
                bool taken = false;
                for (size_t m = models.size(), tried = 0; m-- > 0 && tried < 16 && !taken;) {
                    if (models[m]->GetCurve()->GetType() != edge->GetCurve()->GetType())
                        continue;
                    ++tried;
                    IwVector3d offset;
                    if (!movedCopy(models[m], edge, offset))
                        continue;
                    const EdgeSamplingRecord* model = map->Find(models[m]);
                    if (model && model->sampled) {
                        edge->GetCurve()->GetGeomCurve();
                        TakeMovedSamples(*model, edge, offset, map->Insert(edge));
                        taken = true;
                    }
                }
                if (taken)
                    continue;
                if (SampleIntoMap(edge, angle, map))
                    models.push_back(edge);
                else
                    VYN_LOG("an edge could not be sampled; its faces mesh without it");
                continue;
            }
            if (!SampleIntoMap(edge, angle, map))
                VYN_LOG("an edge could not be sampled; its faces mesh without it");
        }
    }
    PrepareFaces(faces);
}

bool EdgeSamplingRecord::DepositSide(IwFace* face, bool reversedSide, IwEdgeuse* edgeUse,
                                     const std::vector<double>& parameters,
                                     const std::vector<int32_t>& numbers,
                                     const std::vector<double>& crossings) {
    const int32_t k = useCounter.fetch_add(1) + 1;
    if (k > 2) {
        useCounter.fetch_sub(1);
        return false;
    }
    const int s = k - 1;
    faces[s] = face;
    reversed[s] = reversedSide ? 1 : 0;
    edgeUses[s] = edgeUse;
    sampleParameters[s] = parameters;
    vertexNumbers[s] = numbers;
    crossingParameters[s] = crossings;
    return true;
}
