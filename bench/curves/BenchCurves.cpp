// Closest point and curve-curve intersection on cubic curves of 10 to 1000 spans: ours against
// OpenCASCADE's GeomAPI_ProjectPointOnCurve and GeomAPI_ExtremaCurveCurve on the same curves.
#include <benchmark/benchmark.h>

#include <GeomAPI_ExtremaCurveCurve.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/KernelContext.h"
#include "geometry/CurveEditing.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwCurveSearch.h"

namespace {

using CurvePtr = std::unique_ptr<IwBSplineCurve>;

// A smooth wave of a few periods across a 10 × 10 square, represented with the given number of spans, with
// a little noise on its control points (as a fitted curve has).
CurvePtr Wave(int spans, unsigned seed, bool alongY) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-0.02, 0.02);
    std::vector<Point3d> points;
    const double phase = alongY ? 0.7 : 0.0, periods = alongY ? 3.0 : 4.0;
    // A cubic with n control points has n - 3 spans, so 10 spans take 13 points, and dividing by
    // spans + 2 = 12 puts the last exactly at 10.
    for (int i = 0; i < spans + 3; ++i) {
        const double along = 10.0 * i / (spans + 2);
        // The side coordinate stays between 1.98 and 8.02, so a wave along x and one along y both
        // run through the middle of the square and have to cross.
        const double side = 5 + 3 * std::sin(phase + periods * 2 * M_PI * along / 10) + noise(random);
        // Both waves lie in the plane z = 0, so where they cross they truly meet and the distance
        // there is zero up to rounding.
        points.push_back(alongY ? Point3d(side, along, 0) : Point3d(along, side, 0));
    }
    return CurvePtr(CurveFromControlPoints(points.data(), static_cast<int>(points.size()), 3));
}

struct Subject {
    int spans;
    CurvePtr a, b;
    std::vector<IwPoint3d> queries;
};

// Built once, on the first call; the timed functions then work on the same curves and queries
// throughout.
std::vector<Subject>& Subjects() {
    static std::vector<Subject> subjects = [] {
        std::vector<Subject> all;
        for (int spans : {10, 100, 1000}) {
            Subject s{spans, Wave(spans, 1, false), Wave(spans, 2, true), {}};
            // The generator restarts from the same seed for each size, so all three sizes answer
            // the same 50 queries. These reach 2 units outside the square and from -0.4 to 2.4 in
            // z, so most lie off the curve's plane.
            std::mt19937 random(3);
            std::uniform_real_distribution<double> coordinate(-2, 12);
            for (int k = 0; k < 50; ++k)
                s.queries.emplace_back(coordinate(random), coordinate(random), coordinate(random) * 0.2);
            // Asking for the OpenCASCADE curves here keeps whatever work the first request does
            // out of the timed runs.
            s.a->GetGeomCurve();
            s.b->GetGeomCurve();
            all.push_back(std::move(s));
        }
        return all;
    }();
    return subjects;
}

// Sums the closest distances over the queries; the sum is printed beside ClosestOcct's, so a
// faster but different answer would show. A query without a solution adds 0.
double ClosestOurs(const Subject& s) {
    double sum = 0;
    const IwExtent1d interval = s.a->GetNaturalInterval();
    for (const IwPoint3d& p : s.queries) {
        IwSolutionArray found;
        s.a->GlobalPointSolve(interval, IW_SO_MINIMIZE, p, 1e-9, nullptr, nullptr, found);
        sum += found.GetSize() ? found[0].m_dDistance : 0;
    }
    return sum;
}

double ClosestOcct(const Subject& s) {
    double sum = 0;
    Handle(Geom_Curve) curve = s.a->GetGeomCurve();
    for (const IwPoint3d& p : s.queries) {
        GeomAPI_ProjectPointOnCurve projection(p.ToPnt(), curve);
        // LowerDistance throws when the projection found no point, so the count is tested first.
        sum += projection.NbPoints() ? projection.LowerDistance() : 0;
    }
    return sum;
}

size_t IntersectOurs(const Subject& s) {
    IwSolutionArray found;
    // The tolerance is the same 1e-7 that IntersectOcct uses to accept a meeting.
    IwCurveIntersect(*s.a, s.a->GetNaturalInterval(), *s.b, s.b->GetNaturalInterval(), 1e-7, found);
    return found.GetSize();
}

size_t IntersectOcct(const Subject& s) {
    // The extrema include places where the curves are merely locally nearest or farthest, so those
    // with a distance above 1e-7 are not counted as intersections.
    GeomAPI_ExtremaCurveCurve extrema(s.a->GetGeomCurve(), s.b->GetGeomCurve());
    size_t count = 0;
    for (int i = 1; i <= extrema.NbExtrema(); ++i)
        count += extrema.Distance(i) <= 1e-7;
    return count;
}

// The argument is an index into Subjects, not a span count; the label gives the report the real
// size.
template <class F> void Run(benchmark::State& state, F&& f) {
    const Subject& s = Subjects()[static_cast<size_t>(state.range(0))];
    for (auto _ : state)
        benchmark::DoNotOptimize(f(s));
    state.SetLabel(std::to_string(s.spans) + " spans");
}

// Takes the minimum to shed disturbance from other load; runs must be at least 1, or 1e300 comes
// back.
template <class F> double BestSeconds(F&& f, int runs) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    // The call to Subjects builds all the curves before a benchmark is timed.
    for (size_t i = 0; i < Subjects().size(); ++i) {
        const int index = static_cast<int>(i);
        benchmark::RegisterBenchmark("ClosestOurs", [](benchmark::State& st) { Run(st, ClosestOurs); })
            ->Arg(index)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("ClosestOcct", [](benchmark::State& st) { Run(st, ClosestOcct); })
            ->Arg(index)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("IntersectOurs", [](benchmark::State& st) { Run(st, IntersectOurs); })
            ->Arg(index)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("IntersectOcct", [](benchmark::State& st) { Run(st, IntersectOcct); })
            ->Arg(index)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double worst = 0;
    for (const Subject& s : Subjects()) {
        double closestOurs = 0, closestOcct = 0;
        size_t meetOurs = 0, meetOcct = 0;
        // These runs repeat the measurement outside the benchmark library, because the summary
        // needs both times of a pair and their results together.
        const double a = BestSeconds([&] { closestOurs = ClosestOurs(s); }, 5);
        const double b = BestSeconds([&] { closestOcct = ClosestOcct(s); }, 5);
        const double c = BestSeconds([&] { meetOurs = IntersectOurs(s); }, 3);
        const double d = BestSeconds([&] { meetOcct = IntersectOcct(s); }, 3);
        std::printf("%5d spans: closest ours %9.3f ms (sum %.9f), OCCT %9.3f ms (sum %.9f): %.3f; "
                    "intersect ours %9.3f ms (%zu), OCCT %9.3f ms (%zu): %.3f\n",
                    s.spans, a * 1e3, closestOurs, b * 1e3, closestOcct, a / b, c * 1e3, meetOurs, d * 1e3,
                    meetOcct, c / d);
        // One figure covers both tasks and all sizes: the largest ratio seen, where above 1 means
        // ours was slower somewhere.
        worst = std::max({worst, a / b, c / d});
    }
    std::printf("ratio vs OCCT: %.3f\n", worst);
    return 0;
}
