#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCone.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwCylinder.h"
#include "kernel/geom/IwOffsetSurface.h"
#include "kernel/geom/IwPlane.h"
#include "kernel/geom/IwSphere.h"
#include "kernel/nlib/gw_Records.h"

#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <gp_Ax3.hxx>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// Distance from p to the untrimmed OpenCASCADE form of a surface.
double DistanceToSurface(const IwSurface& surface, const IwPoint3d& p) {
    GeomAPI_ProjectPointOnSurf projection(p.ToPnt(), surface.GetGeomSurface());
    return projection.NbPoints() > 0 ? projection.LowerDistance() : 1e300;
}

void ExpectNear(const IwVector3d& a, const IwVector3d& b, double tolerance, const std::string& what = "") {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// A tilted frame, so closed forms are not checked in axis-aligned coordinates only.
IwAxis2Placement TiltedFrame() {
    return IwAxis2Placement({1, 2, -1}, IwVector3d(1, 1, 0), IwVector3d(-1, 1, 1));
}

// A bicubic-by-quadratic net: 4 × 3 points with some height.
std::unique_ptr<IwBSplineSurface> MakeNet(bool rational = false) {
    const long nu = 4, nv = 3, per = rational ? 4 : 3;
    std::vector<double> net(nu * nv * per);
    for (long j = 0; j < nv; ++j)
        for (long i = 0; i < nu; ++i) {
            double w = rational ? 1.0 + 0.25 * ((i + j) % 2) : 1.0;
            double* p = &net[j * nu * per + i * per];
            p[0] = i * w, p[1] = j * w, p[2] = (0.3 * i * j - 0.2 * i * i) * w;
            if (rational)
                p[3] = w;
        }
    double uk[] = {0, 0, 0, 0, 1, 1, 1, 1};
    double vk[] = {0, 0, 0, 2, 2, 2};
    auto surface = std::make_unique<IwBSplineSurface>(GetKernelContext());
    EXPECT_EQ(surface->SetExpert(3, 2, 9, 0, 8, uk, 6, vk, rational, per, nu * per, net.data()), IW_SUCCESS);
    return surface;
}

struct ClosedForm {
    const char* name;
    IwKind_Type kind;
    std::function<IwSurface*()> make;
    std::function<IwPoint3d(double u, double v)> point;
    std::function<IwVector3d(double u, double v)> normal;
};

std::vector<ClosedForm> ClosedForms() {
    const IwAxis2Placement f = TiltedFrame();
    const IwPoint3d o = f.GetOrigin();
    const IwVector3d x = f.GetXAxis(), y = f.GetYAxis(), z = f.GetZAxis();
    auto radial = [=](double u) { return x * std::cos(u) + y * std::sin(u); };
    const double r = 2.0, a = 0.3;
    return {
        {"Plane", IW_PLANE, [=] { return new IwPlane(GetKernelContext(), f, IwExtent2d(-5, -5, 5, 5)); },
         [=](double u, double v) { return o + x * u + y * v; }, [=](double, double) { return z; }},
        {"Cylinder", IW_CYLINDER,
         [=] { return new IwCylinder(GetKernelContext(), f, r, IwExtent2d(0, -1, 2 * M_PI, 3)); },
         [=](double u, double v) { return o + radial(u) * r + z * v; },
         [=](double u, double) { return radial(u); }},
        {"Cone", IW_CONE,
         [=] { return new IwCone(GetKernelContext(), f, r, a, IwExtent2d(0, 0, 2 * M_PI, 2)); },
         [=](double u, double v) { return o + radial(u) * (r + v * std::sin(a)) + z * (v * std::cos(a)); },
         [=](double u, double) { return radial(u) * std::cos(a) - z * std::sin(a); }},
        {"Sphere", IW_SPHERE, [=] { return new IwSphere(GetKernelContext(), f, r); },
         [=](double u, double v) { return o + radial(u) * (r * std::cos(v)) + z * (r * std::sin(v)); },
         [=](double u, double v) { return radial(u) * std::cos(v) + z * std::sin(v); }},
    };
}

class GeomSurfaceClosedFormTest : public ::testing::TestWithParam<ClosedForm> {};

TEST_P(GeomSurfaceClosedFormTest, PointsNormalsAndDerivatives) {
    const ClosedForm& c = GetParam();
    std::unique_ptr<IwSurface> surface(c.make());
    EXPECT_EQ(surface->GetType(), c.kind);
    EXPECT_TRUE(surface->IsKindOf(c.kind));
    EXPECT_TRUE(surface->IsKindOf(IW_SURFACE));
    EXPECT_FALSE(surface->IsKindOf(IW_BSPLINE_SURFACE));
    const double h = 1e-5;
    for (double u : {0.1, 1.0, 2.5, 4.0})
        for (double v : {-0.7, 0.2, 1.1}) {
            std::string at = std::string(c.name) + " at " + std::to_string(u) + ", " + std::to_string(v);
            IwVector3d r[6];
            ASSERT_EQ(surface->Evaluate({u, v}, 2, r), IW_SUCCESS);
            ExpectNear(r[0], c.point(u, v), 1e-12, at);
            IwVector3d n;
            ASSERT_EQ(surface->EvaluateNormal({u, v}, n), IW_SUCCESS);
            ExpectNear(n, c.normal(u, v), 1e-12, at);
            // Partial derivatives against central differences of the closed form.
            ExpectNear(r[1], (c.point(u + h, v) - c.point(u - h, v)) / (2 * h), 1e-6, at + " du");
            ExpectNear(r[2], (c.point(u, v + h) - c.point(u, v - h)) / (2 * h), 1e-6, at + " dv");
            IwVector3d duu = (c.point(u + h, v) - c.point(u, v) * 2 + c.point(u - h, v)) / (h * h);
            ExpectNear(r[3], duu, 1e-4, at + " duu");
            // Third derivatives against central differences of the second ones.
            IwVector3d r3[10], above[10], below[10];
            ASSERT_EQ(surface->Evaluate({u, v}, 3, r3), IW_SUCCESS);
            ASSERT_EQ(surface->Evaluate({u + h, v}, 2, above), IW_SUCCESS);
            ASSERT_EQ(surface->Evaluate({u - h, v}, 2, below), IW_SUCCESS);
            ExpectNear(r3[6], (above[3] - below[3]) / (2 * h), 1e-5, at + " duuu");
            ExpectNear(r3[8], (above[5] - below[5]) / (2 * h), 1e-5, at + " duvv");
            ASSERT_EQ(surface->Evaluate({u, v + h}, 2, above), IW_SUCCESS);
            ASSERT_EQ(surface->Evaluate({u, v - h}, 2, below), IW_SUCCESS);
            ExpectNear(r3[7], (above[3] - below[3]) / (2 * h), 1e-5, at + " duuv");
            ExpectNear(r3[9], (above[5] - below[5]) / (2 * h), 1e-5, at + " dvvv");
        }
}

TEST_P(GeomSurfaceClosedFormTest, CopyAndOcctRoundTripKeepTheKind) {
    const ClosedForm& c = GetParam();
    std::unique_ptr<IwSurface> surface(c.make());
    IwSurface* raw = nullptr;
    ASSERT_EQ(surface->Copy(GetKernelContext(), raw), IW_SUCCESS);
    std::unique_ptr<IwSurface> copy(raw);
    EXPECT_EQ(copy->GetType(), c.kind);
    EXPECT_EQ(copy->GetNaturalUVDomain(), surface->GetNaturalUVDomain());
    IwExtent2d domain = surface->GetNaturalUVDomain();
    std::unique_ptr<IwSurface> back(
        IwSurface::CreateFromGeom(GetKernelContext(), surface->GetGeomSurface(), &domain));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetType(), c.kind) << "analytic kinds stay analytic";
    for (double u : {0.3, 2.0})
        for (double v : {-0.5, 0.8}) {
            IwPoint3d p, q;
            surface->EvaluatePoint({u, v}, p);
            back->EvaluatePoint({u, v}, q);
            ExpectNear(p, q, 1e-12);
        }
}

TEST_P(GeomSurfaceClosedFormTest, NurbsFormLiesOnTheSurface) {
    const ClosedForm& c = GetParam();
    std::unique_ptr<IwSurface> surface(c.make());
    std::unique_ptr<IwBSplineSurface> nurbs(surface->CreateNurbsForm(GetKernelContext()));
    ASSERT_NE(nurbs, nullptr);
    IwExtent2d d = nurbs->GetNaturalUVDomain();
    for (double s : {0.0, 0.3, 0.7, 1.0})
        for (double t : {0.1, 0.5, 0.9}) {
            IwPoint3d p;
            ASSERT_EQ(nurbs->EvaluatePoint({d.GetUInterval().Evaluate(s), d.GetVInterval().Evaluate(t)}, p),
                      IW_SUCCESS);
            EXPECT_LT(DistanceToSurface(*surface, p), 1e-9) << c.name;
        }
}

INSTANTIATE_TEST_SUITE_P(Kinds, GeomSurfaceClosedFormTest, ::testing::ValuesIn(ClosedForms()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GeomSurfaceTest, KindIdsAreTheKernels) {
    EXPECT_EQ(static_cast<uint32_t>(IW_BSPLINE_SURFACE), 15002u);
    EXPECT_EQ(static_cast<uint32_t>(IW_PLANE), 15011u);
    EXPECT_EQ(static_cast<uint32_t>(IW_CONE), 15012u);
    EXPECT_EQ(static_cast<uint32_t>(IW_CYLINDER), 15013u);
    EXPECT_EQ(static_cast<uint32_t>(IW_SPHERE), 15014u);
    EXPECT_EQ(static_cast<uint32_t>(IW_OFFSET_SURFACE), 15400u);
    EXPECT_EQ(static_cast<uint32_t>(IW_FACE), 16002u);
    EXPECT_EQ(static_cast<uint32_t>(IW_EDGE), 16016u);
    EXPECT_EQ(static_cast<uint32_t>(IW_VERTEX), 16021u);
}

TEST(GeomSurfaceTest, PlaneNurbsFormIsTheSameParametrisation) {
    IwPlane plane(GetKernelContext(), TiltedFrame(), IwExtent2d(-1, 2, 3, 5));
    std::unique_ptr<IwBSplineSurface> nurbs(plane.CreateNurbsForm(GetKernelContext()));
    ASSERT_NE(nurbs, nullptr);
    EXPECT_EQ(nurbs->GetNaturalUVDomain(), plane.GetNaturalUVDomain());
    for (double u : {-1.0, 0.5, 3.0})
        for (double v : {2.0, 4.2}) {
            IwPoint3d p, q;
            plane.EvaluatePoint({u, v}, p);
            nurbs->EvaluatePoint({u, v}, q);
            ExpectNear(p, q, 1e-13);
        }
    IwAxis2Placement found;
    EXPECT_TRUE(IwPlane::IsNurbSurfacePlane(*nurbs, 1.0, &found));
    EXPECT_NEAR(std::abs(found.GetZAxis().Dot(plane.GetNormal())), 1, 1e-12);
    EXPECT_FALSE(IwPlane::IsNurbSurfacePlane(*MakeNet(), 1.0, nullptr));
}

TEST(GeomSurfaceTest, SpherePoleHasTheAxisAsNormal) {
    IwSphere sphere(GetKernelContext(), TiltedFrame(), 3);
    IwVector3d north, south;
    ASSERT_EQ(sphere.EvaluateNormal({1.0, M_PI / 2}, north), IW_SUCCESS);
    ASSERT_EQ(sphere.EvaluateNormal({1.0, -M_PI / 2}, south), IW_SUCCESS);
    ExpectNear(north, TiltedFrame().GetZAxis(), 1e-6);
    ExpectNear(south, -TiltedFrame().GetZAxis(), 1e-6);
}

TEST(GeomSurfaceTest, NetLayoutOfSetExpertAndGetControlPointsExpert) {
    auto surface = MakeNet();
    EXPECT_EQ(surface->GetNumberControlPoints(IW_SP_U), 4);
    EXPECT_EQ(surface->GetNumberControlPoints(IW_SP_V), 3);
    EXPECT_EQ(surface->GetDegree(IW_SP_U), 3);
    EXPECT_EQ(surface->GetDegree(IW_SP_V), 2);
    EXPECT_EQ(surface->GetNaturalUVDomain(), IwExtent2d(0, 0, 1, 2));
    ExpectNear(surface->GetControlPoint(3, 1), {3, 1, 0.9 - 1.8}, 1e-15);
    // The record: one column per u index holding its v points.
    const gw_surface* record = surface->GetGwNurbPointer();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Column(3) + 4, record->Point(3, 1));
    EXPECT_EQ(record->Point(3, 1)[0], 3);
    EXPECT_EQ(record->Point(3, 1)[3], GW_NO_WEIGHT);
    EXPECT_EQ(record->uknots.last, 7);
    EXPECT_EQ(record->vknots.last, 5);
    // Rows of nu points, u fastest, with w = 1 filled in for form 1.
    std::vector<double> out(4 * 12, -7);
    ASSERT_EQ(surface->GetControlPointsExpert(1, 0, 3, 0, 2, 4, 16, out.data()), IW_SUCCESS);
    EXPECT_EQ(out[1 * 16 + 3 * 4 + 0], 3);
    EXPECT_EQ(out[1 * 16 + 3 * 4 + 1], 1);
    EXPECT_EQ(out[1 * 16 + 3 * 4 + 3], 1.0);
    std::fill(out.begin(), out.end(), -7);
    ASSERT_EQ(surface->GetControlPointsExpert(0, 1, 2, 1, 2, 4, 8, out.data()), IW_SUCCESS);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[3], -7) << "form 0 leaves the fourth value alone";
    EXPECT_NE(surface->GetControlPointsExpert(1, 0, 4, 0, 2, 4, 20, out.data()), IW_SUCCESS);
}

TEST(GeomSurfaceTest, RationalNetEvaluatesAsItsOcctForm) {
    auto surface = MakeNet(true);
    EXPECT_TRUE(surface->IsRational());
    Handle(Geom_BSplineSurface) geom = surface->GetGeomBSpline();
    ASSERT_FALSE(geom.IsNull());
    EXPECT_NEAR(geom->Weight(2, 1), 1.25, 1e-15);
    // Derivatives against finite differences of the surface itself.
    const double h = 1e-5;
    for (double u : {0.2, 0.7})
        for (double v : {0.4, 1.5}) {
            IwVector3d r[3], pu, mu, pv, mv;
            surface->Evaluate({u, v}, 1, r);
            surface->EvaluatePoint({u + h, v}, pu);
            surface->EvaluatePoint({u - h, v}, mu);
            surface->EvaluatePoint({u, v + h}, pv);
            surface->EvaluatePoint({u, v - h}, mv);
            ExpectNear(r[1], (pu - mu) / (2 * h), 1e-6);
            ExpectNear(r[2], (pv - mv) / (2 * h), 1e-6);
        }
}

TEST(GeomSurfaceTest, RecordAndOcctRoundTrips) {
    auto surface = MakeNet(true);
    gw_Bracket bracket;
    gw_surface* copy = bracket.CopySurface(surface->GetGwNurbPointer());
    ASSERT_NE(copy, nullptr);
    copy->Point(1, 1)[2] += copy->Point(1, 1)[3]; // lift one point by 1
    std::unique_ptr<IwBSplineSurface> loaded(IwBSplineSurface::CreateFromRecord(GetKernelContext(), *copy));
    ASSERT_NE(loaded, nullptr);
    EXPECT_NEAR(loaded->GetControlPoint(1, 1).z, surface->GetControlPoint(1, 1).z + 1, 1e-15);
    EXPECT_EQ(loaded->GetControlPoint(2, 2), surface->GetControlPoint(2, 2));

    std::unique_ptr<IwSurface> back(IwSurface::CreateFromGeom(GetKernelContext(), surface->GetGeomSurface()));
    ASSERT_NE(back, nullptr);
    auto* bspline = dynamic_cast<IwBSplineSurface*>(back.get());
    ASSERT_NE(bspline, nullptr);
    EXPECT_EQ(bspline->GetKnots(IW_SP_U), surface->GetKnots(IW_SP_U));
    EXPECT_EQ(bspline->GetKnots(IW_SP_V), surface->GetKnots(IW_SP_V));
    for (long i = 0; i < 4; ++i)
        for (long j = 0; j < 3; ++j) {
            ExpectNear(bspline->GetControlPoint(i, j), surface->GetControlPoint(i, j), 1e-14);
            EXPECT_NEAR(bspline->GetWeight(i, j), surface->GetWeight(i, j), 1e-15);
        }

    copy->vknots.values[3] = -1; // knots decrease
    EXPECT_EQ(IwBSplineSurface::CreateFromRecord(GetKernelContext(), *copy), nullptr);
    EXPECT_NE(loaded->SetFromGwNurbs(*copy), IW_SUCCESS);
}

TEST(GeomSurfaceTest, OtherOcctKindsBecomeBSplines) {
    Handle(Geom_ToroidalSurface) torus = new Geom_ToroidalSurface(gp_Ax3(), 5, 1);
    std::unique_ptr<IwSurface> surface(IwSurface::CreateFromGeom(GetKernelContext(), torus));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetType(), IW_BSPLINE_SURFACE);
    IwExtent2d d = surface->GetNaturalUVDomain();
    IwPoint3d p;
    surface->EvaluatePoint({d.GetUInterval().Evaluate(0.3), d.GetVInterval().Evaluate(0.6)}, p);
    double ring = std::hypot(p.x, p.y) - 5;
    EXPECT_NEAR(std::hypot(ring, p.z), 1, 1e-9);
    // An unbounded plane gets a finite domain.
    std::unique_ptr<IwSurface> plane(IwSurface::CreateFromGeom(GetKernelContext(), new Geom_Plane(gp_Ax3())));
    ASSERT_NE(plane, nullptr);
    EXPECT_FALSE(plane->GetNaturalUVDomain().IsEmpty());
    EXPECT_EQ(plane->GetType(), IW_PLANE);
}

TEST(GeomSurfaceTest, TransformsOfAnalyticSurfaces) {
    const IwTransform similarity = IwTransform::Translation({3, 0, -1}) *
                                   IwTransform::Rotation({0, 0, 0}, {1, 2, 3}, 0.7) * IwTransform::Scaling(2);
    IwTransform mirror;
    mirror(0, 0) = -1;
    struct Case {
        const char* name;
        IwTransform transform;
        bool reflects;
    };
    for (const Case& c : {Case{"similarity", similarity, false}, Case{"mirror", mirror, true}})
        for (const ClosedForm& form : ClosedForms()) {
            std::unique_ptr<IwSurface> original(form.make()), moved(form.make());
            ASSERT_EQ(moved->Transform(c.transform), IW_SUCCESS) << form.name;
            // Every moved point lies on the moved surface.
            for (double s : {0.2, 0.6})
                for (double t : {0.3, 0.8}) {
                    IwPoint3d p;
                    original->EvaluatePoint({original->GetNaturalUVDomain().GetUInterval().Evaluate(s),
                                             original->GetNaturalUVDomain().GetVInterval().Evaluate(t)},
                                            p);
                    IwPoint3d target = c.transform.TransformPoint(p);
                    EXPECT_LT(DistanceToSurface(*moved, target), 1e-9) << form.name << " " << c.name;
                }
        }
    IwCylinder cylinder(GetKernelContext(), TiltedFrame(), 1, IwExtent2d(0, 0, 2 * M_PI, 1));
    IwTransform stretch;
    stretch(0, 0) = 2;
    EXPECT_EQ(cylinder.Transform(stretch), IW_ERR_NOT_SUPPORTED);
    EXPECT_EQ(cylinder.GetRadius(), 1);
}

TEST(GeomSurfaceTest, BSplineTransformInvalidatesTheCachedForm) {
    auto surface = MakeNet();
    Handle(Geom_Surface) before = surface->GetGeomSurface();
    ASSERT_EQ(surface->Transform(IwTransform::Translation({0, 0, 5})), IW_SUCCESS);
    EXPECT_NE(surface->GetGeomSurface(), before);
    IwPoint3d p;
    surface->EvaluatePoint({0, 0}, p);
    ExpectNear(p, {0, 0, 5}, 1e-15);
}

TEST(GeomSurfaceTest, OffsetSurfaceMovesAlongTheNormal) {
    auto* base = new IwSphere(GetKernelContext(), TiltedFrame(), 2);
    IwOffsetSurface offset(GetKernelContext(), base, 0.5);
    EXPECT_EQ(offset.GetType(), IW_OFFSET_SURFACE);
    EXPECT_EQ(offset.GetNaturalUVDomain(), base->GetNaturalUVDomain());
    for (double u : {0.5, 3.0})
        for (double v : {-0.4, 0.9}) {
            IwPoint3d p, b;
            IwVector3d n;
            ASSERT_EQ(offset.EvaluatePoint({u, v}, p), IW_SUCCESS);
            base->EvaluatePoint({u, v}, b);
            base->EvaluateNormal({u, v}, n);
            ExpectNear(p, b + n * 0.5, 1e-12);
            EXPECT_NEAR(p.DistanceBetween(TiltedFrame().GetOrigin()), 2.5, 1e-12);
        }
    IwSurface* raw = nullptr;
    ASSERT_EQ(offset.Copy(GetKernelContext(), raw), IW_SUCCESS);
    std::unique_ptr<IwSurface> copy(raw);
    auto* copied = dynamic_cast<IwOffsetSurface*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied->GetBaseSurface(), base) << "the copy owns its own base";
    EXPECT_EQ(copied->GetDistance(), 0.5);
    std::unique_ptr<IwBSplineSurface> nurbs(offset.CreateNurbsForm(GetKernelContext()));
    ASSERT_NE(nurbs, nullptr);
    IwExtent2d d = nurbs->GetNaturalUVDomain();
    IwPoint3d q;
    nurbs->EvaluatePoint({d.GetUInterval().Evaluate(0.3), d.GetVInterval().Evaluate(0.6)}, q);
    EXPECT_NEAR(q.DistanceBetween(TiltedFrame().GetOrigin()), 2.5, 1e-3);
}

TEST(GeomSurfaceTest, ObjectsCountInTheirContext) {
    IwContext& context = GetKernelContext();
    long before = context.GetObjectCount();
    {
        auto surface = MakeNet();
        IwPlane plane(context, TiltedFrame(), IwExtent2d(0, 0, 1, 1));
        EXPECT_EQ(context.GetObjectCount(), before + 2);
    }
    EXPECT_EQ(context.GetObjectCount(), before);
}

} // namespace

namespace {

TEST(GeomSurfaceSolveTest, ClosestPointsOnASphere) {
    IwSphere sphere(GetKernelContext(), IwAxis2Placement(), 2);
    struct Case {
        const char* name;
        IwPoint3d point;
        IwPoint3d foot;
    };
    for (const Case& c : {Case{"Outside", {0, 5, 0}, {0, 2, 0}}, Case{"Inside", {0.5, 0, 0}, {2, 0, 0}},
                          Case{"AbovePole", {0, 0, 7}, {0, 0, 2}}}) {
        IwSolutionArray solutions;
        ASSERT_EQ(sphere.GlobalPointSolve(sphere.GetNaturalUVDomain(), IW_SO_MINIMIZE, c.point, 1e-5, nullptr,
                                          0, solutions),
                  IW_SUCCESS);
        ASSERT_EQ(solutions.GetSize(), 1u) << c.name;
        IwPoint3d p;
        sphere.EvaluatePoint({solutions[0].m_vEnd[0], solutions[0].m_vEnd[1]}, p);
        ExpectNear(p, c.foot, 1e-6, c.name);
    }
    // Over part of the domain the answer lies on its border.
    IwSolutionArray solutions;
    IwPlane plane(GetKernelContext(), IwAxis2Placement(), IwExtent2d(0, 0, 1, 1));
    ASSERT_EQ(plane.GlobalPointSolve(plane.GetNaturalUVDomain(), IW_SO_MINIMIZE, {3, 0.5, 1}, 1e-9, nullptr,
                                     0, solutions),
              IW_SUCCESS);
    ASSERT_EQ(solutions.GetSize(), 1u);
    EXPECT_NEAR(solutions[0].m_vEnd[0], 1, 1e-9);
    EXPECT_NEAR(solutions[0].m_vEnd[1], 0.5, 1e-9);
}

TEST(GeomSurfaceTest, BoundingBoxAndIsoCurves) {
    IwCylinder cylinder(GetKernelContext(), IwAxis2Placement(), 2, IwExtent2d(0, 1, M_PI, 4));
    IwExtent3d box;
    ASSERT_EQ(cylinder.CalculateBoundingBox(cylinder.GetNaturalUVDomain(), box), IW_SUCCESS);
    ExpectNear(box.GetMin(), {-2, 0, 1}, 1e-6);
    ExpectNear(box.GetMax(), {2, 2, 4}, 1e-6);

    IwCurve* raw = nullptr;
    ASSERT_EQ(cylinder.CreateIsoParametricCurve(GetKernelContext(), IW_SP_V, 2, 1e-6, raw), IW_SUCCESS);
    std::unique_ptr<IwCurve> half(raw);
    ExpectNear(half->GetStartPoint(), {2, 0, 2}, 1e-12);
    ExpectNear(half->GetEndPoint(), {-2, 0, 2}, 1e-12);
    ASSERT_EQ(cylinder.CreateIsoParametricCurve(GetKernelContext(), IW_SP_U, M_PI / 2, 1e-6, raw),
              IW_SUCCESS);
    std::unique_ptr<IwCurve> ruling(raw);
    ExpectNear(ruling->GetStartPoint(), {0, 2, 1}, 1e-12);
    ExpectNear(ruling->GetEndPoint(), {0, 2, 4}, 1e-12);
    EXPECT_NE(cylinder.CreateIsoParametricCurve(GetKernelContext(), IW_SP_V, 9, 1e-6, raw), IW_SUCCESS);
}

} // namespace

namespace {

// Each analytic kind in NURBS form is recognised as itself and as nothing else.
TEST_P(GeomSurfaceClosedFormTest, NurbsFormIsRecognisedAsItsKind) {
    const ClosedForm& c = GetParam();
    std::unique_ptr<IwSurface> exact(c.make());
    std::unique_ptr<IwBSplineSurface> nurbs(exact->CreateNurbsForm(GetKernelContext()));
    ASSERT_NE(nurbs, nullptr);
    IwContext& context = GetKernelContext();
    IwAxis2Placement planeFrame;
    IwCylinder* cylinder = nullptr;
    IwCone* cone = nullptr;
    IwSphere* sphere = nullptr;
    EXPECT_EQ(IwPlane::IsNurbSurfacePlane(*nurbs, 1.0, &planeFrame), c.kind == IW_PLANE) << c.name;
    EXPECT_EQ(IwCylinder::IsNurbSurfaceCylinder(context, *nurbs, cylinder, 1.0), c.kind == IW_CYLINDER)
        << c.name;
    EXPECT_EQ(IwCone::IsNurbSurfaceCone(context, *nurbs, cone, 1.0), c.kind == IW_CONE) << c.name;
    EXPECT_EQ(IwSphere::IsNurbSurfaceSphere(context, *nurbs, sphere, 1.0), c.kind == IW_SPHERE) << c.name;
    std::unique_ptr<IwSurface> found(cylinder ? static_cast<IwSurface*>(cylinder)
                                     : cone   ? static_cast<IwSurface*>(cone)
                                              : static_cast<IwSurface*>(sphere));
    const IwVector3d axis = TiltedFrame().GetZAxis();
    if (cylinder) {
        EXPECT_NEAR(cylinder->GetRadius(), 2, 1e-9);
        EXPECT_NEAR(std::abs(cylinder->GetPlacement().GetZAxis().Dot(axis)), 1, 1e-9);
        EXPECT_NEAR(cylinder->GetHeight(), 4, 1e-9);
    }
    if (cone) {
        EXPECT_NEAR(cone->GetHalfAngle(), 0.3, 1e-9);
        ExpectNear(cone->GetApex(), static_cast<IwCone&>(*exact).GetApex(), 1e-8);
        EXPECT_NEAR(cone->GetPlacement().GetZAxis().Dot(axis), 1, 1e-9);
    }
    if (sphere) {
        EXPECT_NEAR(sphere->GetRadius(), 2, 1e-9);
        ExpectNear(sphere->GetCenter(), TiltedFrame().GetOrigin(), 1e-9);
    }
    // Every point of the NURBS form lies on the recognised surface.
    if (found) {
        IwExtent2d d = nurbs->GetNaturalUVDomain();
        for (double s : {0.1, 0.5, 0.8})
            for (double t : {0.2, 0.7}) {
                IwPoint3d p;
                nurbs->EvaluatePoint({d.GetUInterval().Evaluate(s), d.GetVInterval().Evaluate(t)}, p);
                EXPECT_LT(DistanceToSurface(*found, p), 1e-8) << c.name;
            }
    }
}

// A full cone in NURBS form has a row of poles collapsed to its apex; it is a cone all the same, whichever
// end the apex is at and whichever way the surface was made.
TEST(GeomSurfaceTest, FullConeInNurbsFormIsRecognisedThroughItsApex) {
    IwContext& context = GetKernelContext();
    const IwAxis2Placement f = TiltedFrame();
    const double a = 0.4;
    struct Case {
        const char* name;
        std::function<IwBSplineSurface*()> make;
        IwPoint3d apex;
    };
    auto occtCone = [&](bool bApexLast) {
        gp_Ax3 ax(f.GetOrigin().ToPnt(), gp_Dir(f.GetZAxis().ToVec()), gp_Dir(f.GetXAxis().ToVec()));
        Handle(Geom_ConicalSurface) hCone = new Geom_ConicalSurface(ax, a, 2);
        // v runs along the ruling from radius 2; the apex is at v = -2 / sin(a).
        double vApex = -2 / std::sin(a);
        Handle(Geom_Surface) hTrimmed = new Geom_RectangularTrimmedSurface(
            hCone, 0, 2 * M_PI, bApexLast ? 0.0 : vApex, bApexLast ? vApex : 0.0);
        Handle(Geom_BSplineSurface) hNurbs = GeomConvert::SurfaceToBSplineSurface(hTrimmed);
        if (bApexLast)
            hNurbs->VReverse();
        auto* pSurface = new IwBSplineSurface(context);
        pSurface->SetFromGeom(hNurbs);
        return pSurface;
    };
    const IwPoint3d apex = f.GetOrigin() - f.GetZAxis() * (2 / std::tan(a));
    const Case cases[] = {
        {"OursApexFirst",
         [&] {
             IwAxis2Placement at;
             at.SetCanonical(apex, f.GetXAxis(), f.GetYAxis());
             IwCone cone(context, at, 0, a, IwExtent2d(0, 0, 2 * M_PI, 3));
             return cone.CreateNurbsForm(context);
         },
         apex},
        {"OcctApexFirst", [&] { return occtCone(false); }, apex},
        {"OcctApexLast", [&] { return occtCone(true); }, apex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IwBSplineSurface> nurbs(c.make());
        ASSERT_NE(nurbs, nullptr);
        IwCone* raw = nullptr;
        ASSERT_TRUE(IwCone::IsNurbSurfaceCone(context, *nurbs, raw, 1.0));
        std::unique_ptr<IwCone> cone(raw);
        EXPECT_NEAR(cone->GetHalfAngle(), a, 1e-9);
        ExpectNear(cone->GetApex(), c.apex, 1e-8);
        EXPECT_NEAR(std::abs(cone->GetPlacement().GetZAxis().Dot(f.GetZAxis())), 1, 1e-9);
        IwCylinder* cylinder = nullptr;
        IwSphere* sphere = nullptr;
        EXPECT_FALSE(IwCylinder::IsNurbSurfaceCylinder(context, *nurbs, cylinder, 1.0));
        EXPECT_FALSE(IwSphere::IsNurbSurfaceSphere(context, *nurbs, sphere, 1.0));
        IwExtent2d d = nurbs->GetNaturalUVDomain();
        for (double s : {0.0, 0.1, 0.5, 1.0})
            for (double t : {0.0, 0.3, 1.0}) {
                IwPoint3d p;
                nurbs->EvaluatePoint({d.GetUInterval().Evaluate(s), d.GetVInterval().Evaluate(t)}, p);
                EXPECT_LT(DistanceToSurface(*cone, p), 1e-8) << s << ", " << t;
            }
    }
}

TEST(GeomSurfaceTest, FreeFormNetIsRecognisedAsNothing) {
    auto net = MakeNet();
    IwCylinder* cylinder = nullptr;
    IwCone* cone = nullptr;
    IwSphere* sphere = nullptr;
    EXPECT_FALSE(IwPlane::IsNurbSurfacePlane(*net, 1.0, nullptr));
    EXPECT_FALSE(IwCylinder::IsNurbSurfaceCylinder(GetKernelContext(), *net, cylinder, 1.0));
    EXPECT_FALSE(IwCone::IsNurbSurfaceCone(GetKernelContext(), *net, cone, 1.0));
    EXPECT_FALSE(IwSphere::IsNurbSurfaceSphere(GetKernelContext(), *net, sphere, 1.0));
    EXPECT_EQ(cylinder, nullptr);
    EXPECT_EQ(cone, nullptr);
    EXPECT_EQ(sphere, nullptr);
    EXPECT_EQ(IwSphere::CreateCanonical(GetKernelContext(), IwAxis2Placement(), 0), nullptr);
}

} // namespace

namespace {

TEST(GeomSurfaceTest, SwapAndReverseDirections) {
    auto original = MakeNet(true);
    struct Case {
        const char* name;
        std::function<IwStatus(IwBSplineSurface&)> edit;
        std::function<IwPoint2d(const IwPoint2d&)> map; // where the edited surface shows the original's uv
    };
    const Case cases[] = {
        {"Swap", [](IwBSplineSurface& s) { return s.SwapUV(); },
         [](const IwPoint2d& uv) { return IwPoint2d(uv.y, uv.x); }},
        {"ReverseU", [](IwBSplineSurface& s) { return s.ReverseParameterization(IW_SP_U); },
         [](const IwPoint2d& uv) { return IwPoint2d(1 - uv.x, uv.y); }},
        {"ReverseV", [](IwBSplineSurface& s) { return s.ReverseParameterization(IW_SP_V); },
         [](const IwPoint2d& uv) { return IwPoint2d(uv.x, 2 - uv.y); }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<IwBSplineSurface> edited(original->CopyBSpline(GetKernelContext()));
        ASSERT_EQ(c.edit(*edited), IW_SUCCESS) << c.name;
        for (double u : {0.0, 0.3, 1.0})
            for (double v : {0.0, 0.5, 1.7}) {
                IwPoint3d p, q;
                original->EvaluatePoint({u, v}, p);
                edited->EvaluatePoint(c.map({u, v}), q);
                ExpectNear(p, q, 1e-12, c.name);
            }
    }
    std::unique_ptr<IwBSplineSurface> swapped(original->CopyBSpline(GetKernelContext()));
    swapped->SwapUV();
    EXPECT_EQ(swapped->GetDegree(IW_SP_U), 2);
    EXPECT_EQ(swapped->GetNumberControlPoints(IW_SP_U), 3);
    EXPECT_EQ(swapped->GetNaturalUVDomain(), IwExtent2d(0, 0, 2, 1));
}

} // namespace
