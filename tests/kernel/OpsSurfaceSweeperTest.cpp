// The section-callback sweeper against the exact sections it was fed, sampled densely at random points.
#include <cmath>
#include <functional>
#include <map>
#include <random>

#include "CurveTestShapes.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/ops/IwSurfaceSweeper.h"

namespace {

using test_curves::MakeCurve;

// A rational quadratic full circle of the radius in the XY plane about the origin, on [0, 1].
test_curves::CurvePtr MakeCircle(double radius) {
    // The cosine of 45 degrees, the weight that makes the middle point of a quadratic quarter arc
    // give a true circle; the points of weight 1 lie on the circle, the others at the corners of
    // its square.
    const double w = std::sqrt(0.5);
    std::vector<IwPoint3d> points{{radius, 0, 0},       {radius, radius, 0},  {0, radius, 0},
                                  {-radius, radius, 0}, {-radius, 0, 0},      {-radius, -radius, 0},
                                  {0, -radius, 0},      {radius, -radius, 0}, {radius, 0, 0}};
    std::vector<double> weights{1, w, 1, w, 1, w, 1, w, 1};
    // Twelve knots for nine points of degree 2 (9 + 2 + 1). The doubled inner knots make the curve
    // pass through the axis points at 0.25, 0.5 and 0.75.
    std::vector<double> knots{0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
    std::vector<double> values;
    // The coordinates go in already multiplied by their weight, four values to a point.
    for (size_t i = 0; i < points.size(); ++i)
        values.insert(values.end(), {points[i].x * weights[i], points[i].y * weights[i], 0, weights[i]});
    auto curve = std::make_unique<IwBSplineCurve>(GetKernelContext());
    EXPECT_EQ(curve->SetExpert(3, 2, 5, 0, long(knots.size()), knots.data(), true, 4, values.data()),
              IW_SUCCESS);
    return curve;
}

// An origin and three axes. Place maps local coordinates onto them, so they must be orthonormal
// for a circle to stay a circle of the same radius.
struct Frame {
    IwVector3d o, x, y, z;
};

// A copy of the curve with its local coordinates placed in the frame.
IwCurve* Place(const IwBSplineCurve& curve, const Frame& f, double scale = 1) {
    IwBSplineCurve* copy = curve.CopyBSpline(GetKernelContext());
    // The weight is divided out, the point placed, and the same weight multiplied back in. Adding
    // the origin to the weighted coordinates directly would shift points of weight 0.707 by only
    // 0.707 of it. With the weights unchanged, the copy is the exact image of the curve. The scale
    // acts about the frame's origin and leaves the origin itself alone.
    for (long i = 0; i < copy->GetNumberControlPoints(); ++i) {
        double h[4];
        copy->GetHomogeneousControlPoint(i, h);
        const double w = h[3];
        const IwVector3d p = f.o + (f.x * h[0] + f.y * h[1] + f.z * h[2]) * (scale / w);
        const double out[4] = {p.x * w, p.y * w, p.z * w, w};
        copy->SetHomogeneousControlPoint(i, out);
    }
    return copy;
}

// A helix of radius 3 and pitch 0.5 per radian, with its Frenet frame.
Frame HelixFrame(double t) {
    // s is the length of the helix's derivative, sqrt(9.25), which makes f.z a unit tangent.
    const double r = 3, c = 0.5, s = std::sqrt(r * r + c * c);
    Frame f;
    f.o = {r * std::cos(t), r * std::sin(t), c * t};
    f.z = IwVector3d(-r * std::sin(t), r * std::cos(t), c) * (1 / s);
    f.x = {-std::cos(t), -std::sin(t), 0};
    // The cross product z × x, so the local XY plane that holds the circle is normal to the helix.
    f.y = {f.z.y * f.x.z - f.z.z * f.x.y, f.z.z * f.x.x - f.z.x * f.x.z, f.z.x * f.x.y - f.z.y * f.x.x};
    return f;
}

// Feeds the sweeper sections from a function instead of deriving them from the rail, so a test
// knows the exact section at every parameter.
class CallbackSweeper : public IwSurfaceSweeper {
public:
    using Maker = std::function<IwCurve*(IwSweepProfile*, double)>;
    CallbackSweeper(double a, double b, Maker maker)
        : IwSurfaceSweeper(1e-3, 2.0, 0.0, 0.0), m_maker(std::move(maker)) {
        m_lControl = 18;
        auto* rail =
            new IwSweepRail(MakeCurve({{a, 0, 0}, {b, 0, 0}}, 1, a, b).release(), 0, IwVector3d(0, 0, 1));
        m_sRails.Add(rail);
        m_pRail1 = rail;
    }
    // Gives one entry for each parameter, in order, with null where the parameter lies outside the
    // profile's interval on the asked side. The entries are raw curves that the maker has newly
    // made.
    IwStatus GetProfileCurves(IwSweepProfile* profile, const IwTArray<double>& parameters, long sideFlag,
                              IwTArray<IwCurve*>& out) override {
        const IwExtent1d interval = sideFlag ? profile->GetMaxIvl() : profile->GetMinIvl();
        out.RemoveAll();
        for (double t : parameters) {
            ++calls;
            // The small margin keeps a parameter at an interval's end from being dropped through
            // rounding.
            out.Add(interval.Contains(t, 1e-12) ? m_maker(profile, t) : nullptr);
        }
        return IW_SUCCESS;
    }
    size_t calls = 0;

private:
    Maker m_maker;
};

// Compares surface and section at the same (u, v), so a shift in parameters counts as deviation
// even where the shapes coincide. The function must return a new curve each time, as it is deleted
// here, and its curves must run over [0, 1]. The fixed seed repeats the same samples.
double MaxDeviation(const IwBSplineSurface& surface, const std::function<IwCurve*(double)>& exact,
                    int samples, unsigned seed) {
    std::mt19937 random(seed);
    const IwExtent2d domain = surface.GetNaturalUVDomain();
    std::uniform_real_distribution<double> u(domain.GetMin().x, domain.GetMax().x), v(0, 1);
    double worst = 0;
    for (int i = 0; i < samples; ++i) {
        const double uu = u(random), vv = v(random);
        std::unique_ptr<IwCurve> section(exact(uu));
        IwPoint3d a, b;
        EXPECT_EQ(surface.EvaluatePoint(IwPoint2d(uu, vv), a), IW_SUCCESS);
        EXPECT_EQ(section->EvaluatePoint(vv, b), IW_SUCCESS);
        worst = std::max(worst, (a - b).Length());
    }
    return worst;
}

TEST(OpsSurfaceSweeper, ACircleAlongAHelixMeetsEverySectionWithinTheTolerance) {
    auto circle = MakeCircle(0.4);
    const double a = 0, b = 2 * M_PI;
    CallbackSweeper sweeper(a, b, [&](IwSweepProfile*, double t) { return Place(*circle, HelixFrame(t)); });
    sweeper.m_sProfiles.Add(new IwSweepProfile(circle->CopyBSpline(GetKernelContext()), a, a, b));
    sweeper.m_sParameters.Add(a);
    sweeper.m_sParameters.Add(b);
    IwBSplineSurface* made = nullptr;
    ASSERT_EQ(sweeper.CreateRailSweep(GetKernelContext(), made), IW_SUCCESS);
    std::unique_ptr<IwBSplineSurface> surface(made);
    ASSERT_TRUE(surface->PassesValidityCheck());
    EXPECT_TRUE(surface->IsRational());
    EXPECT_NEAR(surface->GetNaturalUVDomain().GetMin().x, a, 1e-12);
    EXPECT_NEAR(surface->GetNaturalUVDomain().GetMax().x, b, 1e-12);
    EXPECT_LE(sweeper.GetLastDeviation(), 1e-3);
    // The samples are independent of the sweeper's own measurement, so the bound leaves a little
    // room above its 1e-3.
    EXPECT_LE(MaxDeviation(
                  *surface, [&](double t) { return Place(*circle, HelixFrame(t)); }, 400, 34),
              1.2e-3);
    // Refinement stays proportionate: a smooth helix needs tens of sections, not thousands.
    EXPECT_LT(sweeper.GetLastSectionCount(), 200u);
}

TEST(OpsSurfaceSweeper, NeighbouringProfilesBlendAndTheSurfacePassesThroughEachProfile) {
    auto circle = MakeCircle(1);
    const double params[] = {0, 2, 5};
    const double radii[] = {1, 2, 0.5};
    for (long mode : {1L, 3L}) {
        SCOPED_TRACE(mode);
        // The callback reads this map by reference, so it must be filled before CreateRailSweep; a
        // profile not in it would get radius 0.
        std::map<IwSweepProfile*, double> radius;
        // Sections lie in the plane x = t, centred on the X axis, so hypot(y, z) of a surface
        // point is its radius and x its parameter.
        auto frame = [](double t) { return Frame{{t, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}}; };
        CallbackSweeper sweeper(
            0, 5, [&](IwSweepProfile* p, double t) { return Place(*circle, frame(t), radius[p]); });
        for (int i = 0; i < 3; ++i) {
            // Each profile gets the parameters of its previous neighbour, itself and its next,
            // with the ends repeated: (0, 0, 2), (0, 2, 5), (2, 5, 5).
            auto* p = new IwSweepProfile(circle->CopyBSpline(GetKernelContext()), params[i > 0 ? i - 1 : 0],
                                         params[i], i < 2 ? params[i + 1] : 5);
            radius[p] = radii[i];
            sweeper.m_sProfiles.Add(p);
            sweeper.m_sParameters.Add(params[i]);
        }
        sweeper.m_lMode = mode;
        IwBSplineSurface* made = nullptr;
        ASSERT_EQ(sweeper.CreateRailSweep(GetKernelContext(), made), IW_SUCCESS);
        std::unique_ptr<IwBSplineSurface> surface(made);
        for (int i = 0; i < 3; ++i)
            for (double v : {0.0, 0.125, 0.3, 0.71}) {
                IwPoint3d p;
                ASSERT_EQ(surface->EvaluatePoint(IwPoint2d(params[i], v), p), IW_SUCCESS);
                EXPECT_NEAR(std::hypot(p.y, p.z), radii[i], 1e-9) << params[i] << " " << v;
                EXPECT_NEAR(p.x, params[i], 1e-9);
            }
        // Between profiles the section is the blend: linear in mode 1, smooth in mode 3.
        const double s = 0.25, w = mode == 3 ? s * s * (3 - 2 * s) : s;
        IwPoint3d p;
        ASSERT_EQ(surface->EvaluatePoint(IwPoint2d(2 + 3 * s, 0), p), IW_SUCCESS);
        // At u = 2.75, a quarter of the way from radius 2 to 0.5, the linear blend gives 1.625.
        // The smooth one has w = 0.15625 and gives 1.765625, so the tolerance easily tells the
        // modes apart.
        EXPECT_NEAR(std::hypot(p.y, p.z), (1 - w) * 2 + w * 0.5, 1.5e-3);
    }
}

TEST(OpsSurfaceSweeper, MissingOrIncompatibleSectionsMakeNothing) {
    auto circle = MakeCircle(1);
    auto line = MakeCurve({{0, 0, 0}, {0, 1, 0}}, 1);
    const auto frame = [](double t) { return Frame{{t, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}}; };
    struct Case {
        const char* what;
        std::function<IwCurve*(double)> make;
        bool withProfile;
    };
    // The second case changes from a nine-point rational circle to a two-point line at t = 0.5.
    // The third has usable sections but no profile to ask for them.
    const Case cases[] = {
        {"no section", [](double) -> IwCurve* { return nullptr; }, true},
        {"sections of different forms",
         [&](double t) { return t < 0.5 ? Place(*circle, frame(t)) : Place(*line, frame(t)); }, true},
        {"no profile", [&](double t) { return Place(*circle, frame(t)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallbackSweeper sweeper(0, 1, [&](IwSweepProfile*, double t) { return c.make(t); });
        if (c.withProfile)
            sweeper.m_sProfiles.Add(new IwSweepProfile(circle->CopyBSpline(GetKernelContext()), 0, 0, 1));
        // Starts as a non-null marker that is not to be dereferenced, so the null check below
        // shows that the failing call itself cleared the output.
        IwBSplineSurface* made = reinterpret_cast<IwBSplineSurface*>(1);
        EXPECT_NE(sweeper.CreateRailSweep(GetKernelContext(), made), IW_SUCCESS);
        EXPECT_EQ(made, nullptr);
    }
}

} // namespace
