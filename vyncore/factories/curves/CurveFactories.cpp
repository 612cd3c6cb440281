/*
 * Turns the inputs of a factory into one curve object appended to created. The two point-based
 * factories share one path: inputs become records with corner flags, records are split into runs
 * at the corners, each run becomes a segment, and the segments are joined into a single curve. The
 * freehand factory instead reads its inputs twice, as screen samples to decide whether the stroke
 * closes and as points to build from, then smooths, fits and thins the curve. Input that yields
 * too few points produces no object and no error.
 */
#include "factories/curves/CurveFactories.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveFitting.h"
#include "geometry/NLib.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PickedPoint.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

// Compared with squared distances, so points closer than 1e-12 count as the same.
constexpr double kSamePoint = 1e-24;
// Also a squared distance: the ends of a stroke must lie within 25 pixels of each other.
constexpr double kSketchClosePixels2 = 625;
constexpr std::size_t kSketchMinSamples = 5;

Point3d RecordPoint(const CurvePointRecord& r) {
    return {r.x, r.y, r.z};
}

// One curve object of the segments (those that could not be built left out), appended to created.
void AppendCurveOfSegments(std::vector<IwBSplineCurve*>& segments, GeomObjectVector& created) {
    // A builder may return null for a run it cannot handle. The nulls are removed from the
    // caller's vector itself, and the remaining segments keep their order.
    segments.erase(std::remove(segments.begin(), segments.end(), nullptr), segments.end());
    if (segments.empty())
        return;
    if (Curve* curve = CreateCurveObjectFromVector(segments, nullptr, false, false))
        created.emplace_back(ToIVynGeomObject(curve));
}

// make receives one run and returns its segment, or null to leave that run out. Runs are passed in
// the order in which the segments are to be joined.
template <class MakeSegment>
void MakeCurveFromPointInputs(GeometryFactoryBase* factory, GeomObjectVector& created, MakeSegment make) {
    std::vector<CurvePointRecord> records;
    ReadCurvePointInputs(0, factory, records);
    std::vector<CurvePointRun> runs;
    bool periodic = false;
    if (!SplitCurvePointRuns(records, runs, periodic))
        return;
    std::vector<IwBSplineCurve*> segments;
    for (const CurvePointRun& run : runs)
        segments.push_back(make(run));
    AppendCurveOfSegments(segments, created);
}

Point3d UnitOrZero(const Point3d& v) {
    const double length = v.Length();
    return length > 0 ? v * (1 / length) : Point3d{0, 0, 0};
}

} // namespace

bool ReadCurvePointInputs(std::uint32_t first, GeometryFactoryBase* factory,
                          std::vector<CurvePointRecord>& records) {
    const std::uint32_t count = static_cast<std::uint32_t>(factory->inputs.size());
    for (std::uint32_t i = first; i < count; ++i) {
        Point3d p;
        if (!factory->GetPointInput(i, p))
            break;
        bool corner = false;
        // The flag belongs to the point before it, so it is consumed here even when that point is
        // then dropped as a repeat; otherwise the loop would meet the Bool as the next input and
        // stop.
        if (i + 1 < count && factory->GetBoolInput(i + 1, corner))
            ++i;
        else
            corner = false;
        // Only the last kept record is compared, so a final point that returns to the first one
        // stays in the list. SplitCurvePointRuns recognises a closed sequence by it.
        if (records.empty() || !(PointDistanceSquared(RecordPoint(records.back()), p) < kSamePoint))
            records.push_back({p.x, p.y, p.z, static_cast<unsigned char>(corner ? 1 : 0)});
    }
    return true;
}

bool SplitCurvePointRuns(const std::vector<CurvePointRecord>& records, std::vector<CurvePointRun>& runs,
                         bool& periodic) {
    periodic = false;
    const std::size_t n = records.size();
    if (n < 2)
        return false;
    // Closing takes at least four records: three points and the repeat of the first.
    const bool closed =
        n > 3 && PointDistanceSquared(RecordPoint(records.front()), RecordPoint(records.back())) < kSamePoint;
    // A corner flag on either end record makes the seam a corner, and the sequence is then split
    // there like an open one.
    const bool smoothSeam = closed && !records.front().corner && !records.back().corner;
    std::vector<std::size_t> corners;
    // The end records are skipped because runs begin or end there anyway; their flags matter only
    // for the seam.
    for (std::size_t i = 1; i + 1 < n; ++i)
        if (records[i].corner)
            corners.push_back(i);
    auto runOf = [&](std::size_t from, std::size_t to) {
        CurvePointRun run;
        for (std::size_t i = from; i <= to; ++i)
            run.points.push_back(RecordPoint(records[i]));
        return run;
    };
    if (corners.empty()) {
        runs.push_back(runOf(0, n - 1));
        runs.back().periodic = periodic = smoothSeam;
        return true;
    }
    std::vector<std::size_t> ends{0};
    ends.insert(ends.end(), corners.begin(), corners.end());
    ends.push_back(n - 1);
    // With a smooth seam the pieces before the first corner and after the last one are held back
    // for the seam run. For records 0 to 5 with corners at 2 and 4, ends is 0, 2, 4, 5; the loop
    // makes only the run 2 to 4, and the seam run takes 4, 5, 1, 2. With a single corner the loop
    // makes nothing and the seam run goes from that corner round to itself.
    const std::size_t firstRun = smoothSeam ? 1 : 0;
    const std::size_t lastRun = smoothSeam ? ends.size() - 2 : ends.size() - 1;
    for (std::size_t k = firstRun; k + 1 <= lastRun; ++k)
        runs.push_back(runOf(ends[k], ends[k + 1]));
    if (smoothSeam) {
        // Across the seam: from the last corner to the end, then on from record 1 (record 0 repeats the end)
        // to the first corner.
        CurvePointRun seam = runOf(corners.back(), n - 1);
        for (std::size_t i = 1; i <= corners.front(); ++i)
            seam.points.push_back(RecordPoint(records[i]));
        runs.push_back(std::move(seam));
    }
    return true;
}

bool ReadPickedScreenPoints(GeometryFactoryBase* factory, std::vector<Point3d>& samples) {
    samples.clear();
    for (std::uint32_t i = 0; i < factory->inputs.size(); ++i) {
        CComClassPtr<PickedPoint> picked;
        if (!factory->GetPickedPointInput(i, picked))
            return false;
        double x = 0, y = 0;
        if (FAILED(picked->get_screenX(&x)) || FAILED(picked->get_screenY(&y)))
            return false;
        // Repeats are kept here, unlike in ReadPointInputs, so the two lists can differ in length
        // for the same inputs.
        samples.push_back({x, y, 0});
    }
    return true;
}

bool ReadPointInputs(std::vector<Point3d>& points, GeometryFactoryBase* factory, std::uint32_t first) {
    for (std::uint32_t i = first; i < factory->inputs.size(); ++i) {
        Point3d p;
        if (!factory->GetPointInput(i, p))
            return false;
        if (points.empty() || !(PointDistanceSquared(points.back(), p) < kSamePoint))
            points.push_back(p);
    }
    return true;
}

// Adds up the signed turning angles between successive steps. Near-touching ends alone are not
// enough: the stroke must either turn more than 300 degrees in total, or turn less than 60 and
// still move well away from its ends.
bool IsSketchStrokeClosed(const std::vector<Point3d>& s) {
    const std::size_t m = s.size();
    if (m < kSketchMinSamples || !(PointDistanceSquared2D(s.front(), s.back()) < kSketchClosePixels2))
        return false;
    double turn = 0;
    for (std::size_t i = 1; i + 1 < m; ++i) {
        const Point3d u = UnitOrZero(s[i] - s[i - 1]), v = UnitOrZero(s[i + 1] - s[i]);
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
        // return NaN.
        double angle = std::acos(std::clamp(u.Dot(v), -1.0, 1.0));
        if (IsCounterClockwise2d(s[i - 1], s[i], s[i + 1]))
            angle = -angle;
        turn += angle;
    }
    const double degrees = std::fabs(turn) * 180 / std::numbers::pi;
    if (degrees > 300)
        return true;
    // Opposite turns cancel, so a figure eight totals about zero. It counts as closed if some
    // sample is more than three gaps from the middle of the ends: with ends 10 pixels apart, more
    // than 30 pixels away.
    if (degrees < 60) {
        const double gap = std::sqrt(PointDistanceSquared2D(s.front(), s.back()));
        const Point3d middle = Midpoint2d(s.front(), s.back());
        for (std::size_t i = 1; i + 1 < m; ++i)
            if (PointDistanceSquared2D(s[i], middle) > 9 * gap * gap)
                return true;
    }
    return false;
}

void CurveFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnNoInputDescriptors(table, count);
}

void CurveFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    MakeCurveFromPointInputs(this, created, [](const CurvePointRun& run) -> IwBSplineCurve* {
        const int m = static_cast<int>(run.points.size());
        // The last point of a periodic run repeats the first, so it is not passed as a control
        // point.
        if (run.periodic)
            return ClosedCurveFromControlPoints(run.points.data(), m - 1, 3);
        // The degree is limited by the point count: 1 for two points, 2 for three, 3 from four on.
        return CurveFromControlPoints(run.points.data(), m, m == 2 ? 1 : m == 3 ? 2 : 3);
    });
}

void InterpCurveFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnNoInputDescriptors(table, count);
}

void InterpCurveFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    MakeCurveFromPointInputs(this, created, [](const CurvePointRun& run) {
        const int m = static_cast<int>(run.points.size());
        // Here the repeated closing point of a periodic run is passed along, unlike for control
        // points.
        return CurveThroughPoints(run.points.data(), m, run.periodic || m > 2 ? 3 : 1, run.periodic, 2);
    });
}

void SketchCurveFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnNoInputDescriptors(table, count);
}

void SketchCurveFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    std::vector<Point3d> samples;
    // An input without a screen position makes the stroke count as open; the curve can still be
    // built from its points.
    const bool closed = ReadPickedScreenPoints(this, samples) && IsSketchStrokeClosed(samples);
    std::vector<Point3d> points;
    if (!ReadPointInputs(points, this, 0) || points.size() < 2)
        return;
    // The closed branch below passes n - 1 points, which relies on the last one repeating the
    // first.
    if (closed && !(points.back() == points.front()))
        points.push_back(points.front());
    SmoothPolylineArgs smoothing;
    smoothing.points = &points;
    smoothing.factor = 0.15;
    smoothing.passes = 15;
    smoothing.keepEndTangents = false;
    smoothing.smoothSeam = true;
    SmoothPolyline(smoothing);
    const int n = static_cast<int>(points.size());
    IwBSplineCurve* curve = closed ? ClosedCurveFromControlPoints(points.data(), n - 1, 3)
                                   : CurveFromControlPoints(points.data(), n, 3);
    if (!curve)
        return;
    // The removal tolerance follows the smallest distance between neighbouring smoothed points, so
    // closely drawn detail permits less change. Strokes of 6 to 19 points use half of it, and
    // shorter ones keep all their knots.
    if (n > 5) {
        double spacing = DBL_MAX;
        for (int i = 1; i < n; ++i)
            spacing = std::min(spacing, PointDistance(points[static_cast<std::size_t>(i - 1)],
                                                      points[static_cast<std::size_t>(i)]));
        if (n < 20)
            spacing *= 0.5;
        curve->RemoveExtraKnots(spacing);
    }
    if (closed) {
        std::vector<double> k = curve->GetKnots();
        // Repeated end knots would make the first and last spans empty, so the spans are measured
        // between distinct values.
        k.erase(std::unique(k.begin(), k.end()), k.end());
        if (k.size() > 1) {
            // The bounds are taken before any insertion, so new knots do not shift the later ones.
            // With a first span of 0 to 4 and a last span of 16 to 20, knots go in at 2, 1, 18 and
            // 19.
            const double k0 = k[0], k1 = k[1], kl = k.back(), kp = k[k.size() - 2];
            for (double t :
                 {k0 + (k1 - k0) * 0.5, k0 + (k1 - k0) * 0.25, kl - (kl - kp) * 0.5, kl - (kl - kp) * 0.25})
                curve->InsertOneKnot(t);
        }
        ApplyNLibCurunc(curve);
        MakeCurvePeriodic(curve, false);
        NLibIgesCopyCurve(curve);
    }
    if (Curve* object = CreateCurveObjectFromIwCurve(curve, nullptr, false, false))
        created.emplace_back(ToIVynGeomObject(object));
}
