// The interpolated curve through 10 to 10 000 points against OpenCASCADE's GeomAPI_Interpolate of the same
// points at the same parameters, and the circle of a given radius touching two lines (the kernel's local
// solve behind "circletangent") against Geom2dGcc_Circ2d2TanRad, in one run.
#include <benchmark/benchmark.h>

#include <GCE2d_MakeLine.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2dGcc_Circ2d2TanRad.hxx>
#include <Geom2dGcc_QualifiedCurve.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <gp_Pnt2d.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/KernelContext.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveFitting.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

using CurvePtr = std::unique_ptr<IwBSplineCurve>;

// Points along a wavy space curve with seeded noise, and their centripetal parameters (the ones
// "interpcurve" uses).
struct FitSubject {
    int count;
    std::vector<Point3d> points;
    std::vector<double> parameters;
    // The peer's copies of the same points and parameters, built ahead so that converting them
    // stays off its clock.
    Handle(TColgp_HArray1OfPnt) occtPoints;
    Handle(TColStd_HArray1OfReal) occtParameters;
};

// The four sets are made once, on the first call, and later calls hand back the same vector.
// References into it stay good for the whole run because nothing adds to it afterwards.
std::vector<FitSubject>& FitSubjects() {
    static std::vector<FitSubject> subjects = [] {
        std::vector<FitSubject> all;
        for (int count : {10, 100, 1000, 10000}) {
            FitSubject s{count, {}, {}, {}, {}};
            // Seeding with the count gives a size the same noise on every run, so timings of
            // separate runs compare the same curve.
            std::mt19937 random(static_cast<unsigned>(count));
            std::uniform_real_distribution<double> noise(-0.05, 0.05);
            for (int i = 0; i < count; ++i) {
                // u spans 0 to 20 whatever the count, so more points means a denser sampling of
                // the same wave: 10 points step by 20/9, about 2.22, and the last lies at x = 200.
                // The divisor needs a count of at least 2.
                const double u = 20.0 * i / (count - 1);
                s.points.push_back(
                    {u * 10, 3 * std::sin(u) + noise(random), 2 * std::cos(0.7 * u) + noise(random)});
            }
            // Fills s.parameters, which the copying loop below reads point by point, so it has to
            // run first. The 2 matches the last argument FitOurs gives CurveThroughPoints.
            ChordParameters(s.points.data(), s.points.size(), 2, s.parameters);
            s.occtPoints = new TColgp_HArray1OfPnt(1, count);
            s.occtParameters = new TColStd_HArray1OfReal(1, count);
            // OpenCASCADE's arrays were made with bounds 1 to count, hence the shift: point 0 goes
            // to slot 1.
            for (int i = 0; i < count; ++i) {
                const Point3d& p = s.points[static_cast<size_t>(i)];
                s.occtPoints->SetValue(i + 1, gp_Pnt(p.x, p.y, p.z));
                s.occtParameters->SetValue(i + 1, s.parameters[static_cast<size_t>(i)]);
            }
            all.push_back(std::move(s));
        }
        return all;
    }();
    return subjects;
}

// The deviation of the fit from its points, so that both results are seen to be real.
double FitOurs(const FitSubject& s) {
    CurvePtr curve(CurveThroughPoints(s.points.data(), s.count, 3, false, 2));
    // A distance cannot be negative, so -1 marks a failed fit and shows up as such in the printed
    // end error.
    if (!curve)
        return -1;
    IwPoint3d end;
    // The end of the parameter interval must land on the last point; anything well above rounding
    // there means the curve does not interpolate.
    curve->EvaluatePoint(curve->GetNaturalInterval().GetMax(), end);
    return end.DistanceBetween(ToIwPoint(s.points.back()));
}

// Solves the same interpolation with OpenCASCADE, non-periodic and with a tolerance of 1e-9 for
// telling points apart. The curve may be asked for only after Perform has succeeded, so IsDone is
// tested first. The handles are shared, not copied, and the subject stays unchanged between runs.
double FitOcct(const FitSubject& s) {
    GeomAPI_Interpolate interpolate(s.occtPoints, s.occtParameters, Standard_False, 1e-9);
    interpolate.Perform();
    if (!interpolate.IsDone())
        return -1;
    const Point3d& last = s.points.back();
    return interpolate.Curve()->EndPoint().Distance(gp_Pnt(last.x, last.y, last.z));
}

// Two lines crossing at a seeded angle, long enough to hold every circle of the radius inside the angle, and
// picks on both near their crossing.
struct CircleSubject {
    // The unique pointers own the curves and make the struct movable but not copyable, which is
    // why CircleSubjects moves it into the vector.
    CurvePtr a, b;
    // ta and tb are the curve parameters of the two picks, from which the local solve starts.
    double ta = 0, tb = 0, radius = 2;
    Point3d pickA, pickB;
    Handle(Geom2d_Line) occtA, occtB;
};

std::vector<CircleSubject>& CircleSubjects() {
    static std::vector<CircleSubject> subjects = [] {
        std::vector<CircleSubject> all;
        std::mt19937 random(41);
        // Radians, kept away from 0 and pi, where the lines would be parallel. A circle of radius
        // 2 inside an angle a touches at 2 / tan(a / 2) from the crossing: about 13.2 for 0.3 and
        // 0.34 for 2.8, far within the 100 units each line reaches from the origin.
        std::uniform_real_distribution<double> angle(0.3, 2.8);
        for (int i = 0; i < 50; ++i) {
            CircleSubject s;
            const double a = angle(random);
            const Point3d d(std::cos(a), std::sin(a), 0);
            s.a.reset(CreateLineSegmentCurve({-100, 0, 0}, {100, 0, 0}, 3));
            s.b.reset(CreateLineSegmentCurve(d * -100.0, d * 100.0, 3));
            // Both picks lie 4 units from the crossing on the positive halves of the lines, which
            // singles out the circle inside the angle between those halves.
            s.pickA = {4, 0, 0};
            s.pickB = d * 4.0;
            // Turns the picks into parameters now, so that CircleOurs times the solve without this
            // search.
            FindClosestCurveParameter(s.a.get(), s.pickA, s.ta);
            FindClosestCurveParameter(s.b.get(), s.pickB, s.tb);
            // A Geom2d_Line has no ends, so the two points just set its origin and direction; our
            // segments stop at 100 units either side of the crossing.
            s.occtA = GCE2d_MakeLine(gp_Pnt2d(-100, 0), gp_Pnt2d(100, 0)).Value();
            s.occtB =
                GCE2d_MakeLine(gp_Pnt2d(-100 * d.x, -100 * d.y), gp_Pnt2d(100 * d.x, 100 * d.y)).Value();
            all.push_back(std::move(s));
        }
        return all;
    }();
    return subjects;
}

// The circle centre, as the factory takes it from the kernel's local solve.
double CircleOurs(const CircleSubject& s) {
    const IwVector3d normal(0, 0, 1);
    LocalCurveSolveOptions options;
    options.maxIterations = 20;
    options.radius = s.radius;
    // The options hold a pointer to the local normal, which therefore has to outlive the solve.
    options.normal = &normal;
    IwSolution solution;
    // Entries 2 and 3 of m_vEnd are read below, so a shorter result is treated as a failure along
    // with an unsuccessful solve.
    if (!SolveCurveCurveLocal(s.a.get(), s.b.get(), IW_SO_TANGENT_CIRCLE, 0.00001, options, s.ta, s.tb,
                              solution) ||
        solution.m_vEnd.size() < 5)
        return -1;
    // The centre's x + y folds the answer into one number that can be summed and set against
    // CircleOcct's.
    return solution.m_vEnd[2] + solution.m_vEnd[3];
}

// All tangent circles of the radius, then the one touching nearest the picks (as the user's picks choose).
double CircleOcct(const CircleSubject& s) {
    Geom2dAdaptor_Curve ca(s.occtA), cb(s.occtB);
    // Unqualified lines let the circle lie on either side of both, so a crossing pair yields one
    // circle in each of the four angles and the loop has to choose.
    Geom2dGcc_Circ2d2TanRad solver(Geom2dGcc_QualifiedCurve(ca, GccEnt_unqualified),
                                   Geom2dGcc_QualifiedCurve(cb, GccEnt_unqualified), s.radius, 1e-9);
    if (!solver.IsDone() || solver.NbSolutions() == 0)
        return -1;
    double best = 1e300, centre = 0;
    // OpenCASCADE numbers its solutions from 1.
    for (int i = 1; i <= solver.NbSolutions(); ++i) {
        // The circle whose touching points lie nearest the picks.
        double u = 0, v = 0;
        gp_Pnt2d ta, tb;
        solver.Tangency1(i, u, v, ta);
        solver.Tangency2(i, u, v, tb);
        // For perpendicular lines the picks are (4, 0) and (0, 4). The circle centred at (2, 2)
        // touches at (2, 0) and (0, 2) and scores 2 + 2 = 4; the one at (-2, 2) scores 6 + 2 = 8
        // and the one at (-2, -2) scores 12. The first wins and the function returns 4.
        const double d = std::hypot(ta.X() - s.pickA.x, ta.Y() - s.pickA.y) +
                         std::hypot(tb.X() - s.pickB.x, tb.Y() - s.pickB.y);
        const gp_Pnt2d c = solver.ThisSolution(i).Location();
        if (d < best)
            best = d, centre = c.X() + c.Y();
    }
    return centre;
}

// One timed unit is all fifty subjects, since a single solve is short; the sum keeps the results
// in use and is printed beside the peer's.
double CircleAllOurs() {
    double sum = 0;
    for (const CircleSubject& s : CircleSubjects())
        sum += CircleOurs(s);
    return sum;
}

double CircleAllOcct() {
    double sum = 0;
    for (const CircleSubject& s : CircleSubjects())
        sum += CircleOcct(s);
    return sum;
}

// The fastest run is the one least disturbed by other load. f's return value is dropped, so
// callers store results through captured variables; with no runs the answer would stay 1e300.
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
    // Asking for the size builds the point sets here, before any benchmark's clock starts.
    for (size_t i = 0; i < FitSubjects().size(); ++i) {
        const int index = static_cast<int>(i);
        // The lambda captures nothing; the subject's index travels through Arg and comes back as
        // range(0).
        benchmark::RegisterBenchmark("FitOurs",
                                     [](benchmark::State& st) {
                                         const FitSubject& s =
                                             FitSubjects()[static_cast<size_t>(st.range(0))];
                                         for (auto _ : st)
                                             benchmark::DoNotOptimize(FitOurs(s));
                                         st.SetLabel(std::to_string(s.count) + " points");
                                     })
            ->Arg(index)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("FitOcct",
                                     [](benchmark::State& st) {
                                         const FitSubject& s =
                                             FitSubjects()[static_cast<size_t>(st.range(0))];
                                         for (auto _ : st)
                                             benchmark::DoNotOptimize(FitOcct(s));
                                         st.SetLabel(std::to_string(s.count) + " points");
                                     })
            ->Arg(index)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("TangentCircleOurs", [](benchmark::State& st) {
        for (auto _ : st)
            benchmark::DoNotOptimize(CircleAllOurs());
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("TangentCircleOcct", [](benchmark::State& st) {
        for (auto _ : st)
            benchmark::DoNotOptimize(CircleAllOcct());
    })->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double fitWorst = 0;
    for (const FitSubject& s : FitSubjects()) {
        double ours = 0, occt = 0;
        // The largest set gets 3 runs instead of 9 to keep the total time down.
        const int runs = s.count >= 10000 ? 3 : 9;
        const double a = BestSeconds([&] { ours = FitOurs(s); }, runs);
        const double b = BestSeconds([&] { occt = FitOcct(s); }, runs);
        std::printf("%6d points: ours %9.3f ms (end error %.2e), OCCT %9.3f ms (end error %.2e): %.3f\n",
                    s.count, a * 1e3, ours, b * 1e3, occt, a / b);
        // The final figure is the worst size, so a good ratio at one count cannot hide a poor one
        // at another.
        fitWorst = std::max(fitWorst, a / b);
    }
    double oursSum = 0, occtSum = 0;
    const double c = BestSeconds([&] { oursSum = CircleAllOurs(); }, 9);
    const double d = BestSeconds([&] { occtSum = CircleAllOcct(); }, 9);
    std::printf("tangent circles: ours %9.3f ms (centre sum %.9f), OCCT %9.3f ms (centre sum %.9f): %.3f\n",
                c * 1e3, oursSum, d * 1e3, occtSum, c / d);
    // Solves each subject once more on both sides, off the clock, and counts those whose centre
    // sums differ by more than 1e-6, which tells a different choice of circle from rounding.
    int differing = 0;
    for (const CircleSubject& s : CircleSubjects())
        differing += std::fabs(CircleOurs(s) - CircleOcct(s)) > 1e-6;
    std::printf("tangent circles other than OCCT's nearest to the picks: %d of %zu\n", differing,
                CircleSubjects().size());
    std::printf("fit ratio vs OCCT: %.3f, tangent circle ratio vs OCCT: %.3f\n", fitWorst, c / d);
    return 0;
}
