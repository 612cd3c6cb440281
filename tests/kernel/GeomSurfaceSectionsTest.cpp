// Surfaces cut by planes, curves dropped into a surface's parameters and surfaces extended past a side,
// checked on an exact cylinder.
#include <cmath>
#include <memory>
#include <random>

#include "CurveTestShapes.h"
#include "kernel/geom/IwBSplineSurface.h"

namespace {

// The cylinder of radius 2 about the x axis from x = 0 to 10: u along x (degree 1), v the rational circle.
std::unique_ptr<IwBSplineSurface> MakeCylinder() {
    const double w = std::sqrt(0.5), r = 2;
    const double circle[9][3] = {{r, 0, 1},   {r, r, w},  {0, r, 1},  {-r, r, w}, {-r, 0, 1},
                                 {-r, -r, w}, {0, -r, 1}, {r, -r, w}, {r, 0, 1}};
    std::vector<double> net;
    for (int j = 0; j < 9; ++j)
        for (double x : {0.0, 10.0}) {
            const double weight = circle[j][2];
            net.insert(net.end(), {x * weight, circle[j][0] * weight, circle[j][1] * weight, weight});
        }
    const double uk[] = {0, 0, 10, 10};
    const double vk[] = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
    auto surface = std::make_unique<IwBSplineSurface>(GetKernelContext());
    EXPECT_EQ(surface->SetExpert(1, 2, 0, 0, 4, uk, 12, vk, true, 4, 2 * 4, net.data()), IW_SUCCESS);
    return surface;
}

double RadiusOf(const IwPoint3d& p) {
    return std::hypot(p.y, p.z);
}

TEST(GeomSurfaceSections, PlanesCutTheCylinderInCirclesAndEllipses) {
    auto cylinder = MakeCylinder();
    struct Case {
        const char* what;
        IwPoint3d point;
        IwVector3d normal;
    };
    const Case cases[] = {
        {"square cut", {5, 0, 0}, {1, 0, 0}},
        {"oblique cut", {5, 0, 0}, {1, 1, 0}},
        {"steep cut", {4, 0, 0}, {1, -0.4, 0.7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IwTArray<IwCurve*> curves, uv;
        ASSERT_EQ(cylinder->CreatePlanarSectionCurves(GetKernelContext(), cylinder->GetNaturalUVDomain(),
                                                      c.point, c.normal, 1e-6, 20, curves, uv),
                  IW_SUCCESS);
        ASSERT_GE(curves.GetSize(), 1u);
        ASSERT_EQ(curves.GetSize(), uv.GetSize());
        const IwVector3d n = c.normal * (1 / c.normal.Length());
        for (size_t i = 0; i < curves.GetSize(); ++i) {
            std::unique_ptr<IwCurve> c3(curves[i]), c2(uv[i]);
            const IwExtent1d i3 = c3->GetNaturalInterval(), i2 = c2->GetNaturalInterval();
            for (int k = 0; k <= 50; ++k) {
                IwPoint3d p, q, s;
                ASSERT_EQ(c3->EvaluatePoint(i3.Evaluate(k / 50.0), p), IW_SUCCESS);
                EXPECT_NEAR(RadiusOf(p), 2, 1e-5);
                EXPECT_NEAR((p - c.point).Dot(n), 0, 1e-5);
                ASSERT_EQ(c2->EvaluatePoint(i2.Evaluate(k / 50.0), q), IW_SUCCESS);
                ASSERT_EQ(cylinder->EvaluatePoint(IwPoint2d(q.x, q.y), s), IW_SUCCESS);
                EXPECT_NEAR((s - c.point).Dot(n), 0, 1e-4) << "the parameter curve lies on the cut too";
            }
        }
    }
    IwTArray<IwCurve*> curves, uv;
    EXPECT_EQ(cylinder->CreatePlanarSectionCurves(GetKernelContext(), cylinder->GetNaturalUVDomain(),
                                                  {20, 0, 0}, {1, 0, 0}, 1e-6, 20, curves, uv),
              IW_SUCCESS);
    EXPECT_EQ(curves.GetSize(), 0u) << "a plane beyond the surface cuts nothing";
    EXPECT_NE(cylinder->CreatePlanarSectionCurves(GetKernelContext(), cylinder->GetNaturalUVDomain(),
                                                  {5, 0, 0}, {0, 0, 0}, 1e-6, 20, curves, uv),
              IW_SUCCESS);
}

TEST(GeomSurfaceSections, ACurveOnTheSurfaceDropsIntoItsParameters) {
    auto cylinder = MakeCylinder();
    // A helix-like curve on the cylinder: x grows while the angle turns.
    std::vector<IwPoint3d> points;
    for (int k = 0; k <= 16; ++k) {
        const double a = 1.5 * M_PI * k / 16;
        points.push_back({1 + 8.0 * k / 16, 2 * std::cos(a), 2 * std::sin(a)});
    }
    // Control points on the cylinder give a curve close to it, not on it: measure it against its own drop.
    auto curve = test_curves::MakeCurve(points, 3);
    IwCurve* dropped = nullptr;
    double deviation = -1;
    ASSERT_EQ(cylinder->DropCurve(GetKernelContext(), cylinder->GetNaturalUVDomain(), *curve,
                                  curve->GetNaturalInterval(), 1e-4, dropped, deviation),
              IW_SUCCESS);
    std::unique_ptr<IwCurve> uv(dropped);
    double worst = 0;
    for (int k = 0; k <= 64; ++k) {
        IwPoint3d p;
        curve->EvaluatePoint(curve->GetNaturalInterval().Evaluate(k / 64.0), p);
        worst = std::max(worst, std::abs(RadiusOf(p) - 2));
    }
    EXPECT_GE(deviation, 0.0);
    EXPECT_LE(deviation, worst + 1e-3) << "no farther than the curve is from the surface";
    IwPoint3d start;
    ASSERT_EQ(uv->EvaluatePoint(uv->GetNaturalInterval().GetMin(), start), IW_SUCCESS);
    EXPECT_NEAR(start.x, 1, 1e-3);
}

TEST(GeomSurfaceSections, ExtendedSurfacesKeepTheOriginalAndReachTheLength) {
    auto cylinder = MakeCylinder();
    for (long side : {0L, 1L}) {
        SCOPED_TRACE(side);
        IwBSplineSurface* made = nullptr;
        ASSERT_EQ(cylinder->CreateExtendedSurface(GetKernelContext(), 0, side, 3, 4, made), IW_SUCCESS);
        std::unique_ptr<IwBSplineSurface> extended(made);
        ASSERT_TRUE(extended->PassesValidityCheck());
        std::mt19937 random(108);
        std::uniform_real_distribution<double> unit(0, 1);
        const IwExtent2d d = extended->GetNaturalUVDomain();
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (int k = 0; k < 200; ++k) {
            IwPoint3d p;
            extended->EvaluatePoint(IwPoint2d(d.GetMin().x + unit(random) * (d.GetMax().x - d.GetMin().x),
                                              d.GetMin().y + unit(random) * (d.GetMax().y - d.GetMin().y)),
                                    p);
            EXPECT_NEAR(RadiusOf(p), 2, 1e-6) << "a cylinder continues as the same cylinder";
            lo = std::min(lo, p.x), hi = std::max(hi, p.x);
        }
        IwPoint3d corner;
        extended->EvaluatePoint(side == 0 ? d.GetMin() : d.GetMax(), corner);
        EXPECT_NEAR(corner.x, side == 0 ? -3 : 13, 1e-6);
    }
    IwBSplineSurface* none = nullptr;
    EXPECT_NE(cylinder->CreateExtendedSurface(GetKernelContext(), 0, 1, -1, 4, none), IW_SUCCESS);
    EXPECT_EQ(none, nullptr);
}

} // namespace
