/*
 * Refits a group of B-spline curves on shared parameters, so that matching sections lie at the
 * same parameter on each result. The two Match functions build a flat table with one row of
 * section parameters per curve and call FitCurvesCompatible, which adds kinks as further sections
 * and passes the table to FitCompatibleCurvesCore. The core collects sample fractions per span,
 * averages the curves' chord parameters and fits each curve on that average, refining where a fit
 * strays. Positions inside a span are fractions of arc length until SpanRecord turns them into
 * parameters. Results are appended only on success and then belong to the caller.
 */
#include "geometry/CurveParameterMatching.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <queue>

#include "core/KernelContext.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveFitting.h"
#include "geometry/NLib.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

constexpr double kKinkDegrees = 4;
// Kinks of different curves whose length fractions lie no further apart than this share one
// section.
constexpr double kDuplicateFraction = 1e-5;
// Relative to the whole knot range: with knots from 0 to 100 the snap reaches 1e-6.
constexpr double kKnotSnap = 1e-8;
// Flatness is much coarser than the fit tolerance, 0.2 for a tolerance of 0.01, because it only
// chooses the starting samples and the trial fits decide whether more are needed.
constexpr double kFlatnessFactor = 20;
constexpr double kSampleOffsets[] = {0.2, 0.3, 0.5, 0.7, 0.8};
// Limits a span to 2^9 = 512 pieces, which is 511 inner fractions.
constexpr int kSubdivisionDepth = 9;
constexpr int kSpanRounds = 50;
constexpr int kCurveRounds = 20;
constexpr double kFinalCompatibility = 1e-6;

using CurvePtr = std::unique_ptr<IwBSplineCurve>;

bool IsDegenerateCurve(const IwBSplineCurve* curve) {
    return curve->IsDegenerate(1e-12);
}

Point3d PointAt(const IwCurve* curve, double t) {
    IwPoint3d p;
    curve->EvaluatePoint(t, p);
    return FromIwPoint(p);
}

// A B-spline copy of the curve between the two parameters.
CurvePtr ExtractSpan(const IwBSplineCurve* curve, double a, double b) {
    // An empty, reversed or NaN range gives no span, and the callers treat that as failure.
    if (!(a < b))
        return nullptr;
    CurvePtr span(CopyBSplineCurve(curve));
    if (!span)
        return nullptr;
    const IwExtent1d iv = span->GetNaturalInterval();
    // The copy is trimmed only when the range is smaller than the curve, and bounds slightly
    // outside the curve are pulled back to its interval first.
    if ((a > iv.GetMin() || b < iv.GetMax()) &&
        span->Trim(IwExtent1d(std::max(a, iv.GetMin()), std::min(b, iv.GetMax()))) != IW_SUCCESS)
        return nullptr;
    return span;
}

// A span with its arc-length polyline: parameters at length fractions.
struct SpanRecord {
    // The span owns its trimmed copy, so the source curve is never altered and need not outlive
    // the record.
    CurvePtr curve;
    LinearizedCurve line;

    // Has to succeed before the other methods are used, since they read the curve and polyline it
    // sets.
    bool Make(const IwBSplineCurve* source, double a, double b) {
        curve = ExtractSpan(source, a, b);
        if (!curve)
            return false;
        LinearizeCurveForDisplay(curve.get(), line);
        return true;
    }
    // fractions must be sorted.
    std::vector<double> ParametersAt(const std::vector<double>& fractions) const {
        std::vector<double> out;
        if (!LinearizedCurveParametersAtFractions(line, fractions, out)) {
            // When the polyline cannot place the fractions, they are taken along the parameter
            // interval instead, so the caller still gets one parameter per fraction.
            const IwExtent1d iv = curve->GetNaturalInterval();
            out.clear();
            for (double f : fractions)
                out.push_back(iv.Evaluate(f));
        }
        return out;
    }
    double ParameterAt(double f) const { return ParametersAt({f}).front(); }
    Point3d PointAtFraction(double f) const { return PointAt(curve.get(), ParameterAt(f)); }
};

// The largest distance of the span's points inside [a, b] from the chord between the ends there.
double IntervalDeviation(const SpanRecord& span, double a, double b) {
    // Here a and b are length fractions of the span, not curve parameters.
    const Point3d pa = span.PointAtFraction(a), pb = span.PointAtFraction(b);
    const Point3d chord = pb - pa;
    const double length2 = chord.Dot(chord);
    double worst = 0;
    // Several offsets are tried because an S-shaped piece can cross its chord at the middle and
    // look flat there. Between 0.5 and 1, the offset 0.2 samples fraction 0.6.
    for (double offset : kSampleOffsets) {
        const Point3d p = span.PointAtFraction(a + offset * (b - a));
        Point3d d = p - pa;
        // When the two ends coincide there is no chord to project on, so the distance from the
        // start point is used and a closed loop still counts as bent.
        if (!(length2 < 1e-24)) {
            const double s = std::clamp(d.Dot(chord) / length2, 0.0, 1.0);
            d = p - (pa + chord * s);
        }
        worst = std::max(worst, d.Length());
    }
    return worst;
}

// Halves the interval until each piece is flat or the depth limit is reached. The middle is
// written between the two recursions, so fractions come out ascending and without the ends: if
// only the whole span and its left half are bent, the result is 0.25, 0.5.
void SubdivideSpanInterval(const SpanRecord& span, double a, double b, int depth, double flatness,
                           std::vector<double>& out) {
    if (depth >= kSubdivisionDepth || IntervalDeviation(span, a, b) < flatness)
        return;
    const double mid = (a + b) / 2;
    SubdivideSpanInterval(span, a, mid, depth + 1, flatness, out);
    out.push_back(mid);
    SubdivideSpanInterval(span, mid, b, depth + 1, flatness, out);
}

IwBSplineCurve* FitPointsWithEndTangents(const IwBSplineCurve* source, const std::vector<Point3d>& points,
                                         const unsigned char* corners, const double* parameters,
                                         bool periodic, int mode) {
    const int count = static_cast<int>(points.size());
    if (count < 2)
        return nullptr;
    // With fewer than four points a periodic request falls back to an open fit.
    periodic = periodic && count >= 4;
    const Point3d tangents[2] = {GetCurveStartTangent(source), GetCurveEndTangent(source)};
    // End tangents are passed as a pair or not at all: one zero tangent drops both, and a periodic
    // fit has no ends to constrain.
    const bool useTangents = !periodic && !IsZeroVector(tangents[0]) && !IsZeroVector(tangents[1]);
    // The degree follows the number of points: two give a line, three a quadratic, four or more a
    // cubic.
    const int degree = count <= 3 ? count - 1 : 3;
    return FitCurveToPoints(points.data(), corners, parameters, count, degree, periodic, mode,
                            useTangents ? tangents : nullptr);
}

bool WholeFitWithinTolerance(const IwBSplineCurve* curve, const IwBSplineCurve* fit, double tolerance) {
    return IsFitWithinTolerance(curve, curve->GetNaturalInterval(), fit, fit->GetNaturalInterval(),
                                tolerance);
}

// Closest distance from the point to the curve.
double DistanceToCurve(const IwCurve* curve, const Point3d& p) {
    // A failed or empty solve returns a huge distance, so the caller sees the point as out of
    // tolerance and adds a sample there instead of accepting the fit.
    IwSolutionArray solutions;
    if (curve->GlobalPointSolve(curve->GetNaturalInterval(), IW_SO_MINIMIZE, ToIwPoint(p), 1e-12, nullptr,
                                nullptr, solutions) != IW_SUCCESS ||
        solutions.GetSize() == 0)
        return HUGE_VAL;
    return solutions[0].m_dDistance;
}

// Interior knots of the curve strictly inside (a, b) where the curve kinks.
std::vector<double> SpanKinks(const IwBSplineCurve* curve, double a, double b) {
    std::vector<double> out;
    // The margin keeps knots at the section ends out, since those are sections already and would
    // otherwise be listed twice.
    const double margin = 1e-12 * std::max(1.0, b - a);
    // Equal knots are neighbours in the vector, so comparing with the last entry is enough to
    // report a multiple knot once.
    for (double k : curve->GetKnots())
        if (k > a + margin && k < b - margin && (out.empty() || k != out.back()) &&
            IsCurveKinkAt(curve, k, kKinkDegrees))
            out.push_back(k);
    return out;
}

// t moved onto a knot of full multiplicity within the snap distance.
double SnapToFullKnot(const IwBSplineCurve* curve, double t) {
    const std::vector<double>& knots = curve->GetKnots();
    if (knots.empty())
        return t;
    const double range = knots.back() - knots.front();
    const long degree = curve->GetDegree();
    // Walks over runs of equal knots, with j - i as the multiplicity of the run that starts at i.
    for (std::size_t i = 0; i < knots.size();) {
        std::size_t j = i;
        while (j < knots.size() && knots[j] == knots[i])
            ++j;
        // From a multiplicity equal to the degree on, the curve may have a corner at the knot.
        // Parameters found through arc length land only near such a knot, and the exact value puts
        // the corner at a span's end instead of just inside a span.
        if (static_cast<long>(j - i) >= degree && std::fabs(knots[i] - t) <= kKnotSnap * range)
            return knots[i];
        i = j;
    }
    return t;
}

// The per-curve data of the core fit.
struct CoreCurve {
    // Borrowed from the caller; the core deletes only the curves it has made itself.
    const IwBSplineCurve* curve = nullptr;
    // A degenerate curve has no spans and no say in the common parameters; its result is built at
    // the end from another curve's fit.
    bool degenerate = false;
    std::vector<SpanRecord> spans; // m - 1 spans of a non-degenerate curve
};

// Samples of a curve: its start, then per span the points at the span's fractions and the span's end.
std::vector<Point3d> SampleCurveAtSpanFractions(const CoreCurve& c,
                                                const std::vector<std::vector<double>>& fr) {
    std::vector<Point3d> out;
    if (c.degenerate) {
        // One start point plus, per span, its fractions and its end: spans with 2 and 1 fractions
        // give 1 + 3 + 2 = 6 samples. The corner flags and the common parameters use the same
        // layout, so the three must change together.
        std::size_t count = 1;
        for (const auto& f : fr)
            count += f.size() + 1;
        out.assign(count, GetCurveStartPoint(c.curve));
        return out;
    }
    out.push_back(GetCurveStartPoint(c.spans.front().curve.get()));
    for (std::size_t s = 0; s < c.spans.size(); ++s) {
        for (double t : c.spans[s].ParametersAt(fr[s]))
            out.push_back(PointAt(c.spans[s].curve.get(), t));
        // The end of a span is also the start of the next one, so only the first span contributes
        // a start point.
        out.push_back(GetCurveEndPoint(c.spans[s].curve.get()));
    }
    return out;
}

// One flag per sample: ends unless all periodic, inner sections where some curve kinks.
std::vector<unsigned char> SectionCornerFlags(const std::vector<CoreCurve>& curves,
                                              const std::vector<double>& table, std::size_t m,
                                              const std::vector<std::vector<double>>& fr, bool allPeriodic) {
    // Flags follow the order of the samples: three sections with 2 and 1 fractions between them
    // give 1, 0, 0, c, 0, 1 for open curves, where c is the flag of the middle section.
    std::vector<unsigned char> flags{static_cast<unsigned char>(allPeriodic ? 0 : 1)};
    for (std::size_t s = 0; s + 1 < m; ++s) {
        flags.insert(flags.end(), fr[s].size(), 0);
        unsigned char corner = 0;
        if (s + 2 == m) {
            corner = allPeriodic ? 0 : 1;
        } else {
            // A kink on one curve marks the corner for all of them, so that all fits are made with
            // the same flags. The index i * m + s + 1 is curve i's parameter at the end of span s.
            for (std::size_t i = 0; i < curves.size(); ++i)
                if (!curves[i].degenerate &&
                    IsCurveKinkAt(curves[i].curve, table[i * m + s + 1], kKinkDegrees))
                    corner = 1;
        }
        flags.push_back(corner);
    }
    return flags;
}

// Fits one curve on the common parameters, refining the pieces that stray from it. Null when no fit within
// the tolerance is reached (with the check on).
CurvePtr FitCurveCompatibleWithRefinement(const std::vector<CoreCurve>& all, std::size_t index,
                                          const std::vector<double>& table, std::size_t m,
                                          std::vector<std::vector<double>> fr, std::vector<double> common,
                                          double tolerance, int mode, bool allPeriodic, bool skipCheck,
                                          bool& added) {
    // The fractions and common parameters arrive by value, so what is added for this curve does
    // not reach the others. The added flag tells the core that the results may no longer share
    // their knots.
    const CoreCurve& c = all[index];
    // Captures by reference, so each call samples with the fractions and parameters as they stand
    // after the latest refinement.
    auto fit = [&]() {
        const std::vector<Point3d> points = SampleCurveAtSpanFractions(c, fr);
        const std::vector<unsigned char> corners = SectionCornerFlags(all, table, m, fr, allPeriodic);
        return CurvePtr(
            FitPointsWithEndTangents(c.curve, points, corners.data(), common.data(), allPeriodic, mode));
    };
    CurvePtr fitted = fit();
    if (!fitted || skipCheck || WholeFitWithinTolerance(c.curve, fitted.get(), tolerance))
        return fitted;
    for (int round = 0; round < kCurveRounds; ++round) {
        std::vector<std::vector<double>> newFractions = fr;
        std::vector<double> newCommon = common;
        bool any = false;
        // Index in the common parameters where the current span starts, so that common[offset + j]
        // belongs to ends[j]. With 2 fractions in the first span, the second starts at 3.
        std::size_t offset = 0;
        for (std::size_t s = 0; s < fr.size(); ++s) {
            std::vector<double> ends{0};
            ends.insert(ends.end(), fr[s].begin(), fr[s].end());
            ends.push_back(1);
            // One call converts all piece ends, which are sorted because the fractions are and 0
            // and 1 enclose them.
            const std::vector<double> parameters = c.spans[s].ParametersAt(ends);
            for (std::size_t j = 0; j + 1 < ends.size(); ++j) {
                const IwExtent1d piece(parameters[j], parameters[j + 1]);
                const IwExtent1d matching(common[offset + j], common[offset + j + 1]);
                // A piece without length on either side cannot be halved, so it is passed over
                // like one that already fits.
                if (!(piece.GetMin() < piece.GetMax()) || !(matching.GetMin() < matching.GetMax()) ||
                    IsFitWithinTolerance(c.curve, piece, fitted.get(), matching, tolerance))
                    continue;
                // Both lists get the middle of the same piece: fractions 0.5 and 0.75 add 0.625
                // while parameters 2 and 3 add 2.5. Each new value lies inside its own piece, so
                // sorting the lists separately keeps them paired.
                newFractions[s].push_back((ends[j] + ends[j + 1]) / 2);
                newCommon.push_back((matching.GetMin() + matching.GetMax()) / 2);
                any = true;
            }
            offset += fr[s].size() + 1;
        }
        // No piece is left to split, so further rounds would repeat the same fit; it is returned
        // as it stands.
        if (!any)
            return fitted;
        added = true;
        for (auto& f : newFractions)
            std::sort(f.begin(), f.end());
        std::sort(newCommon.begin(), newCommon.end());
        fr = std::move(newFractions);
        common = std::move(newCommon);
        CurvePtr refit = fit();
        if (!refit)
            return nullptr;
        if (WholeFitWithinTolerance(c.curve, refit.get(), tolerance))
            return refit;
        // The next round measures its pieces against this newer fit.
        fitted = std::move(refit);
    }
    // Tolerance was not reached within the allowed rounds, which makes the whole matching fail.
    return nullptr;
}

// Entries may be null, as in a result list that is only partly filled when a fit fails.
void DeleteCurves(std::vector<IwBSplineCurve*>& curves) {
    for (IwBSplineCurve* c : curves)
        delete c;
    curves.clear();
}

} // namespace

int ParseProfileSynchType(platform::WStringView text) {
    // Only A to Z are folded, so the comparison ignores case without depending on the locale.
    platform::WString lower(text);
    for (char16_t& ch : lower)
        if (ch >= u'A' && ch <= u'Z')
            ch = static_cast<char16_t>(ch - u'A' + u'a');
    if (lower == u"exact")
        return 0;
    if (lower == u"refit")
        return 1;
    if (lower == u"numpoints")
        return 3;
    // Unknown text is not an error; it selects 2.
    return 2;
}

bool HasDistinctKnots(const IwBSplineCurve* curve, std::size_t limit) {
    if (!curve || curve->IsEmpty())
        return false;
    const std::vector<double>& knots = curve->GetKnots();
    // A limit of 0 means that the number of knots is not restricted.
    if (limit != 0 && limit < knots.size())
        return false;
    if (CurveHasC0Knot(curve))
        return false;
    // Repeated knots are accepted as multiplicity, but different ones must be at least a
    // thousandth of the interval apart: on a length of 10, knots 0.005 apart are refused.
    const double gap = 0.001 * curve->GetNaturalInterval().GetLength();
    for (std::size_t i = 1; i < knots.size(); ++i)
        if (knots[i] != knots[i - 1] && knots[i] - knots[i - 1] < gap)
            return false;
    return true;
}

// A missing curve or a failed measurement counts as out of tolerance, so callers refine or give up
// rather than accept an unmeasured fit.
bool IsFitWithinTolerance(const IwCurve* a, const IwExtent1d& ia, const IwCurve* b, const IwExtent1d& ib,
                          double tolerance) {
    double distance = 0;
    if (!a || !b ||
        a->CurveMaxDistanceBetween(ia, *b, ib.GetMin(), ib.GetMax(), 0, tolerance, distance) != IW_SUCCESS)
        return false;
    return distance <= tolerance;
}

// Finds the inner length fractions at which a span must be sampled for a fit to follow it.
// Flatness gives the first set, then trial fits add more until one is within tolerance, nothing is
// left to add or the rounds run out. The caller passes an empty list and gets it back sorted,
// without 0 and 1; it stays empty for a degenerate span.
void FindSpanFractions(const IwBSplineCurve* spanCurve, double tolerance, int mode, bool skipCheck,
                       std::vector<double>& fractions) {
    if (!spanCurve || IsDegenerateCurve(spanCurve))
        return;
    SpanRecord span;
    const IwExtent1d iv = spanCurve->GetNaturalInterval();
    if (!span.Make(spanCurve, iv.GetMin(), iv.GetMax()) || !(span.line.totalLength > 0))
        return;
    const double flatness = kFlatnessFactor * tolerance;
    SubdivideSpanInterval(span, 0, 1, 0, flatness, fractions);
    // Start and end coincide on a closed span, so a few samples say little about its shape; the
    // quarter points are added unless they are present already.
    if (spanCurve->IsClosed() && fractions.size() < 5) {
        for (double seed : {0.25, 0.5, 0.75})
            if (std::none_of(fractions.begin(), fractions.end(),
                             [&](double f) { return std::fabs(f - seed) <= 1e-12; }))
                fractions.push_back(seed);
        std::sort(fractions.begin(), fractions.end());
    }
    struct Interval {
        double deviation, a, b;
        // The priority queue puts its largest element on top, so ordering by deviation serves the
        // most bent interval first.
        bool operator<(const Interval& o) const { return deviation < o.deviation; }
    };
    std::priority_queue<Interval> queue;
    auto queueIfBent = [&](double a, double b) {
        const double deviation = IntervalDeviation(span, a, b);
        if (!(deviation < flatness))
            queue.push({deviation, a, b});
    };
    {
        // Subdivision stops at its depth limit, so some intervals can still be bent here; they are
        // the first to be halved if the trial fit fails.
        double previous = 0;
        for (double f : fractions)
            queueIfBent(previous, f), previous = f;
        queueIfBent(previous, 1);
    }
    // Set once from the starting queue: 25 bent intervals mean 3 halvings per round. The added 1
    // keeps the batch from being zero.
    const std::size_t batch = queue.size() / 10 + 1;
    const bool periodic = IsCurvePeriodicSmooth(spanCurve);
    for (int round = 0; round < kSpanRounds; ++round) {
        std::vector<Point3d> points{GetCurveStartPoint(spanCurve)};
        for (double t : span.ParametersAt(fractions))
            points.push_back(PointAt(spanCurve, t));
        points.push_back(GetCurveEndPoint(spanCurve));
        CurvePtr trial(FitPointsWithEndTangents(spanCurve, points, nullptr, nullptr, periodic, mode));
        // A trial that cannot be built ends the search as well, keeping the fractions found so
        // far.
        if (!trial ||
            IsFitWithinTolerance(spanCurve, iv, trial.get(), trial->GetNaturalInterval(), tolerance))
            return;
        if (!queue.empty()) {
            for (std::size_t i = 0; i < batch && !queue.empty(); ++i) {
                const Interval worst = queue.top();
                queue.pop();
                const double mid = (worst.a + worst.b) / 2;
                fractions.push_back(mid);
                // Halves that are still bent return to the queue and compete with the remaining
                // intervals, possibly within the same batch.
                queueIfBent(worst.a, mid);
                queueIfBent(mid, worst.b);
            }
        } else {
            // Past this point samples are added only to meet the tolerance, which the caller has
            // chosen not to check.
            if (skipCheck)
                return;
            std::vector<double> ends{0};
            ends.insert(ends.end(), fractions.begin(), fractions.end());
            ends.push_back(1);
            bool any = false;
            for (std::size_t j = 0; j + 1 < ends.size(); ++j) {
                const double mid = (ends[j] + ends[j + 1]) / 2;
                // With no bent intervals left, the middle of each piece is compared with the trial
                // curve, and samples are added only where it strays.
                if (DistanceToCurve(trial.get(), span.PointAtFraction(mid)) > tolerance) {
                    fractions.push_back(mid);
                    any = true;
                }
            }
            if (!any)
                return;
        }
        // The next round needs sorted fractions, both for ParametersAt and to keep the fit points
        // in curve order.
        std::sort(fractions.begin(), fractions.end());
    }
}

bool FitCompatibleCurvesCore(const std::vector<IwBSplineCurve*>& input, const std::vector<double>& table,
                             std::size_t m, double tolerance, int mode, bool skipCheck,
                             std::vector<double>& sectionParameters, std::vector<IwBSplineCurve*>& out) {
    const std::size_t n = input.size();
    if (n == 0 || m < 2 || table.size() != n * m || !(tolerance > 0))
        return false;
    std::vector<CoreCurve> curves(n);
    // Only non-degenerate curves decide this; a single one that is not smoothly periodic makes all
    // fits open.
    bool allPeriodic = true;
    std::size_t nonDegenerate = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!input[i] || input[i]->IsEmpty())
            return false;
        curves[i].curve = input[i];
        curves[i].degenerate = IsDegenerateCurve(input[i]);
        if (curves[i].degenerate)
            continue;
        ++nonDegenerate;
        allPeriodic = allPeriodic && IsCurvePeriodicSmooth(input[i]);
        for (std::size_t s = 0; s + 1 < m; ++s) {
            curves[i].spans.emplace_back();
            if (!curves[i].spans.back().Make(input[i], table[i * m + s], table[i * m + s + 1]))
                return false;
        }
    }
    // If each curve is degenerate, there is no shape to take parameters from.
    if (nonDegenerate == 0)
        return false;

    // Span fractions of all curves, merged per span.
    std::vector<std::vector<double>> fr(m - 1);
    for (std::size_t s = 0; s + 1 < m; ++s) {
        for (const CoreCurve& c : curves) {
            if (c.degenerate)
                continue;
            std::vector<double> own;
            FindSpanFractions(c.spans[s].curve.get(), tolerance, mode, skipCheck, own);
            std::vector<double> merged;
            std::sort(own.begin(), own.end());
            // Each curve is later sampled at the union, so all get equally many points: 0.25, 0.5
            // from one curve and 0.5, 0.75 from another become 0.25, 0.5, 0.75.
            std::set_union(fr[s].begin(), fr[s].end(), own.begin(), own.end(), std::back_inserter(merged));
            merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
            fr[s] = std::move(merged);
        }
    }

    // The common parameters: the average of the curves' parameter increments.
    std::vector<double> common;
    for (const CoreCurve& c : curves) {
        if (c.degenerate)
            continue;
        const std::vector<Point3d> samples = SampleCurveAtSpanFractions(c, fr);
        std::vector<double> own;
        if (!ChordParameters(samples.data(), samples.size(), mode, own) || own.size() != samples.size())
            return false;
        if (common.empty())
            common.assign(own.size(), 0);
        // Slot j collects the step from sample j - 1 to j over all curves, while slot 0 stays 0.
        for (std::size_t j = 1; j < own.size(); ++j)
            common[j] += own[j] - own[j - 1];
    }
    // Turns the summed steps into running averages in place. Curves with parameters 0, 0.4, 1 and
    // 0, 0.6, 1 have summed steps of 1 and 1, which gives 0, 0.5, 1.
    for (std::size_t j = 1; j < common.size(); ++j)
        common[j] = common[j - 1] + common[j] / static_cast<double>(nonDegenerate);
    // The fits need parameters that never run backwards; equal neighbours are let through.
    for (std::size_t j = 1; j < common.size(); ++j)
        if (common[j] < common[j - 1])
            return false;

    // Starts with nulls so that a failure at any curve can delete whatever has been made so far.
    std::vector<IwBSplineCurve*> results(n, nullptr);
    bool added = false;
    IwBSplineCurve* firstFitted = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        if (curves[i].degenerate)
            continue;
        CurvePtr fitted = FitCurveCompatibleWithRefinement(curves, i, table, m, fr, common, tolerance, mode,
                                                           allPeriodic, skipCheck, added);
        if (!fitted) {
            DeleteCurves(results);
            return false;
        }
        results[i] = fitted.release();
        if (!firstFitted)
            firstFitted = results[i];
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!curves[i].degenerate)
            continue;
        // The degenerate curve takes over the degree and knots of the first fit, with all control
        // points moved to its own point. This needs a finished fit, hence the second pass.
        results[i] = CopyBSplineCurve(firstFitted);
        if (!results[i]) {
            DeleteCurves(results);
            return false;
        }
        SetCurveControlPoints(
            results[i], std::vector<Point3d>(static_cast<std::size_t>(results[i]->GetNumberControlPoints()),
                                             GetCurveStartPoint(input[i])));
    }
    // Without refinement all fits used the same parameters and corner flags. Once one curve has
    // received extra samples, the results have to be brought to a common form again.
    if (added && n >= 2 && !MakeCurvesCompatible(results, kFinalCompatibility, false)) {
        DeleteCurves(results);
        return false;
    }
    sectionParameters.clear();
    std::size_t offset = 0;
    sectionParameters.push_back(common[0]);
    for (std::size_t s = 0; s + 1 < m; ++s) {
        // Skips a span's inner samples to reach its end: with 2 and 1 fractions the sections are
        // read from common[0], common[3] and common[5].
        offset += fr[s].size() + 1;
        sectionParameters.push_back(common[offset]);
    }
    out.insert(out.end(), results.begin(), results.end());
    return true;
}

bool FitCurvesCompatible(const std::vector<IwBSplineCurve*>& curves, const std::vector<double>& sections,
                         std::size_t k, std::size_t n, double tolerance, int mode, bool skipCheck,
                         std::vector<double>& sectionParameters, std::vector<IwBSplineCurve*>& out) {
    if (n == 0 || curves.size() != n || k < 2 || sections.size() != n * k)
        return false;
    for (const IwBSplineCurve* c : curves)
        if (!c || c->IsEmpty())
            return false;
    std::vector<std::vector<double>> lists(n);
    // Remembers where the caller's sections end up once kinks are inserted between them, so that
    // only those are reported back.
    std::vector<std::size_t> sectionIndex{0};
    // The value n means that no non-degenerate curve has been found yet.
    std::size_t firstSolid = n;
    for (std::size_t i = 0; i < n; ++i) {
        lists[i].push_back(sections[i * k]);
        if (firstSolid == n && !IsDegenerateCurve(curves[i]))
            firstSolid = i;
    }
    if (firstSolid == n)
        return false;
    for (std::size_t s = 0; s + 1 < k; ++s) {
        std::vector<std::vector<double>> kinks(n);
        bool anyKink = false, sameCount = true;
        for (std::size_t i = 0; i < n; ++i) {
            if (IsDegenerateCurve(curves[i]))
                continue;
            kinks[i] = SpanKinks(curves[i], sections[i * k + s], sections[i * k + s + 1]);
            anyKink = anyKink || !kinks[i].empty();
            // The reference count is ready when it is read, because firstSolid is the first curve
            // that gets past the degenerate test.
            sameCount = sameCount && kinks[i].size() == kinks[firstSolid].size();
        }
        // With equal counts the kinks are paired by order, the first of one curve with the first
        // of the next, and each curve keeps its exact kink parameters.
        if (anyKink && sameCount) {
            const double a0 = sections[firstSolid * k + s], b0 = sections[firstSolid * k + s + 1];
            for (std::size_t i = 0; i < n; ++i) {
                if (!IsDegenerateCurve(curves[i])) {
                    lists[i].insert(lists[i].end(), kinks[i].begin(), kinks[i].end());
                    continue;
                }
                const double a = sections[i * k + s], b = sections[i * k + s + 1];
                // Degenerate curves get the reference kinks in proportion, to keep the rows
                // equally long: a kink at 4 on a section from 0 to 10 becomes 1.4 on one from 1 to
                // 2.
                for (double t : kinks[firstSolid])
                    lists[i].push_back(a + (t - a0) / (b0 - a0) * (b - a));
            }
        } else if (anyKink) {
            // With different counts the kinks cannot be paired. They are expressed as length
            // fractions, merged, and then each curve is split at all of them, including those
            // where only another curve has a kink.
            std::vector<SpanRecord> spans(n);
            std::vector<double> fractions;
            for (std::size_t i = 0; i < n; ++i) {
                if (IsDegenerateCurve(curves[i]))
                    continue;
                if (!spans[i].Make(curves[i], sections[i * k + s], sections[i * k + s + 1]))
                    return false;
                for (double t : kinks[i]) {
                    double f = 0;
                    if (LinearizedCurveFractionAt(spans[i].line, t, f))
                        fractions.push_back(f);
                }
            }
            std::sort(fractions.begin(), fractions.end());
            std::vector<double> merged;
            // Fractions 0.3 and 0.300005 become one section, which avoids a sliver of a span
            // between nearly matching kinks.
            for (double f : fractions)
                if (merged.empty() || f - merged.back() > kDuplicateFraction)
                    merged.push_back(f);
            for (std::size_t i = 0; i < n; ++i) {
                const double a = sections[i * k + s], b = sections[i * k + s + 1];
                if (IsDegenerateCurve(curves[i])) {
                    for (double f : merged)
                        lists[i].push_back(a + (b - a) * f);
                    continue;
                }
                // Going through length fractions loses the exact kink parameter, so the result is
                // moved back onto a nearby full knot.
                for (double t : spans[i].ParametersAt(merged))
                    lists[i].push_back(SnapToFullKnot(curves[i], t));
            }
        }
        for (std::size_t i = 0; i < n; ++i)
            lists[i].push_back(sections[i * k + s + 1]);
        // Each branch adds equally many entries to each row, so the first row's index holds for
        // all. With three sections and one kink in the first span the indices are 0, 2, 3.
        sectionIndex.push_back(lists[0].size() - 1);
    }
    const std::size_t m = lists[0].size();
    std::vector<double> table;
    for (const auto& list : lists) {
        if (list.size() != m)
            return false;
        table.insert(table.end(), list.begin(), list.end());
    }
    std::vector<double> common;
    std::vector<IwBSplineCurve*> results;
    if (!FitCompatibleCurvesCore(curves, table, m, tolerance, mode, skipCheck, common, results))
        return false;
    sectionParameters.clear();
    for (std::size_t index : sectionIndex)
        sectionParameters.push_back(common[index]);
    out.insert(out.end(), results.begin(), results.end());
    return true;
}

bool MatchCurveParameterizations(const std::vector<IwBSplineCurve*>& curves, double tolerance, int mode,
                                 std::vector<IwBSplineCurve*>& out) {
    // The ends of each curve's natural interval serve as its only two sections; kinks in between
    // are found by the call below.
    std::vector<double> sections;
    for (const IwBSplineCurve* c : curves) {
        if (!c || c->IsEmpty())
            return false;
        const IwExtent1d iv = c->GetNaturalInterval();
        sections.push_back(iv.GetMin());
        sections.push_back(iv.GetMax());
    }
    std::vector<double> sectionParameters;
    return FitCurvesCompatible(curves, sections, 2, curves.size(), tolerance, mode, false, sectionParameters,
                               out);
}

bool MatchRailParameterizations(const IwBSplineCurve* railA, const IwBSplineCurve* railB,
                                const std::vector<double>& parametersA,
                                const std::vector<double>& parametersB, double tolerance,
                                IwBSplineCurve*& resultA, IwBSplineCurve*& resultB,
                                std::vector<double>& sectionParameters) {
    resultA = resultB = nullptr;
    if (!railA || !railB || parametersA.size() != parametersB.size() || parametersA.size() < 2)
        return false;
    // Row 0 holds the parameters of rail A and row 1 those of rail B; entries at the same position
    // are brought to the same parameter.
    std::vector<double> table = parametersA;
    table.insert(table.end(), parametersB.begin(), parametersB.end());
    std::vector<IwBSplineCurve*> results;
    // The const_cast only satisfies the parameter type: the fit reads the rails and trims copies
    // of them.
    if (!FitCurvesCompatible({const_cast<IwBSplineCurve*>(railA), const_cast<IwBSplineCurve*>(railB)}, table,
                             parametersA.size(), 2, tolerance, 1, false, sectionParameters, results) ||
        results.size() != 2) {
        DeleteCurves(results);
        return false;
    }
    // Results come back in input order, and the caller takes ownership of both curves.
    resultA = results[0];
    resultB = results[1];
    return true;
}
