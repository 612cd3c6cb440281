// Surfaces of revolution: recognition of NURBS surfaces as revolutions and their periodic NURBS form.
#include "BRepAlgTestSupport.h"

#include "geometry/BRepBuilding.h"
#include "kernel/geom/IwCircle.h"
#include "kernel/geom/IwCylinder.h"
#include "kernel/geom/IwSphere.h"
#include "kernel/geom/IwSurfOfRevolution.h"

using namespace brepalg;

namespace {

using SurfacePtr = std::unique_ptr<IwBSplineSurface>;
using RevolutionPtr = std::unique_ptr<IwSurfOfRevolution>;

// Builds a unit cylinder of height 2 about z and returns its NURBS form, owned by the caller. The
// extent lists u min, v min, u max, v max, so u is the angle in radians from 0 and v the height:
// 180 degrees gives u from 0 to pi.
SurfacePtr CylinderNurbs(double turnDegrees) {
    IwCylinder cylinder(GetKernelContext(), IwAxis2Placement(), 1,
                        IwExtent2d(0, 0, turnDegrees * M_PI / 180, 2));
    return SurfacePtr(cylinder.CreateNurbsForm(GetKernelContext()));
}

SurfacePtr SphereNurbs() {
    // The centre lies off the origin, so an axis wrongly placed through the origin shows up in the
    // tests that expect (1, 2, 3).
    IwSphere sphere(GetKernelContext(), FrameAt(1, 2, 3), 2);
    return SurfacePtr(sphere.CreateNurbsForm(GetKernelContext()));
}

// Runs the recogniser and wraps its raw result in an owning pointer. Null means that the surface
// is no revolution, so callers test only the pointer.
RevolutionPtr Recognise(const IwBSplineSurface& surface) {
    IwSurfOfRevolution* revolution = nullptr;
    const bool found =
        IwSurfOfRevolution::IsNurbSurfaceSurfOfRevolution(GetKernelContext(), surface, revolution, 1.0);
    // The returned flag and the pointer have to agree; otherwise a caller that looks at the
    // pointer alone would be misled.
    EXPECT_EQ(found, revolution != nullptr);
    return RevolutionPtr(revolution);
}

// The largest deviation of samples of the surface from a distance r to the point c, measured either from the
// point (sphere) or from the z axis through it (cylinder).
double LargestDeviation(const IwSurface& surface, const IwPoint3d& c, double r, bool fromAxis) {
    // The 13 by 13 grid includes both ends of the domain, so the seam and the collapsed ends of a
    // sphere are sampled too.
    const IwExtent2d d = surface.GetNaturalUVDomain();
    double largest = 0;
    for (int i = 0; i <= 12; ++i)
        for (int j = 0; j <= 12; ++j) {
            IwPoint3d p;
            EXPECT_EQ(
                surface.EvaluatePoint(
                    IwPoint2d(d.GetUInterval().Evaluate(i / 12.0), d.GetVInterval().Evaluate(j / 12.0)), p),
                IW_SUCCESS);
            IwVector3d v = p - c;
            // Dropping z after subtracting c leaves the offset from the line through c parallel to
            // z, which is what a cylinder's radius refers to.
            if (fromAxis)
                v.z = 0;
            largest = std::max(largest, std::abs(v.Length() - r));
        }
    return largest;
}

// The unit normal at the centre of the natural domain.
IwVector3d CentreNormal(const IwSurface& surface) {
    const IwExtent2d d = surface.GetNaturalUVDomain();
    IwVector3d n;
    // The middle of the domain keeps clear of a sphere's poles, where one partial derivative
    // vanishes.
    EXPECT_EQ(surface.EvaluateNormal(IwPoint2d(d.GetUInterval().GetMid(), d.GetVInterval().GetMid()), n),
              IW_SUCCESS);
    return n;
}

TEST(RevolutionRecognition, FindsTheAxisSweepAndParameterDirection) {
    SurfacePtr swapped = CylinderNurbs(360);
    ASSERT_TRUE(swapped);
    // SwapUV works in place, so the turn now runs along v. This has to happen before the table
    // below takes the surface over by std::move.
    ASSERT_EQ(swapped->SwapUV(), IW_SUCCESS);
    struct Case {
        const char* name;
        SurfacePtr surface;
        bool transposed;
        double sweep;
        IwPoint3d onAxis;
    };
    Case cases[] = {
        {"cylinder", CylinderNurbs(360), false, 2 * M_PI, {0, 0, 0}},
        {"cylinder with u and v swapped", std::move(swapped), true, 2 * M_PI, {0, 0, 0}},
        {"half cylinder", CylinderNurbs(180), false, M_PI, {0, 0, 0}},
        {"sphere", SphereNurbs(), false, 2 * M_PI, {1, 2, 3}},
    };
    for (Case& c : cases) {
        ASSERT_TRUE(c.surface) << c.name;
        RevolutionPtr revolution = Recognise(*c.surface);
        ASSERT_TRUE(revolution) << c.name;
        EXPECT_EQ(revolution->IsTransposed(), c.transposed) << c.name;
        EXPECT_EQ(revolution->GetStartAngle(), 0) << c.name;
        EXPECT_NEAR(revolution->GetEndAngle(), c.sweep, 1e-6) << c.name;
        // The table stores the same expression 2 * M_PI, so the exact comparison picks out just
        // the full turns. For these the sweep must match to the last bit: an angle within 1e-6 of
        // a turn would pass the check above but leave a tiny gap or overlap.
        if (c.sweep == 2 * M_PI) {
            EXPECT_EQ(revolution->GetEndAngle(), 2 * M_PI)
                << c.name << ": a closed surface turns exactly once";
        }
        const IwVector3d axis = revolution->GetAxisDirection();
        // Either direction along z describes the same axis, hence the absolute value.
        EXPECT_NEAR(std::abs(axis.z), 1, 1e-9) << c.name;
        const IwVector3d off = revolution->GetAxisPoint() - c.onAxis;
        // Any point on the axis is acceptable, so the part of the offset along the unit axis is
        // taken away first. For the sphere an axis point (1, 2, 7) gives the offset (0, 0, 4), of
        // which nothing remains.
        EXPECT_NEAR((off - axis * off.Dot(axis)).Length(), 0, 1e-6) << c.name;
        // The recognised surface is the same shape, facing the same way.
        const IwPoint3d centre = c.onAxis;
        const bool sphere = std::string(c.name) == "sphere";
        EXPECT_LT(LargestDeviation(*revolution, centre, sphere ? 2 : 1, !sphere), 1e-6) << c.name;
        // For unit normals a product of 0.999 allows about 2.6 degrees between them, while a
        // surface turned inside out gives -1.
        EXPECT_GT(CentreNormal(*revolution).Dot(CentreNormal(*c.surface)), 0.999) << c.name;
    }
}

TEST(RevolutionRecognition, RefusesSurfacesThatAreNoRevolution) {
    // Squeezed across the axis, the circles become ellipses.
    const IwTransform squeeze({1.2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // A flat patch has straight parameter lines in both directions, so there is no circle from
    // which to take an axis.
    SurfacePtr flat(BilinearSurface({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}));
    SurfacePtr elliptic = CylinderNurbs(360), egg = SphereNurbs();
    ASSERT_TRUE(flat && elliptic && egg);
    // Scaling x by 1.2 gives the cylinder half-axes of 1.2 and 1. The sphere becomes an egg with
    // 2.4 along x and 2 across it. That shape is still round about a line along x, but neither of
    // its parameters runs round that line, so it has to be refused as well.
    ASSERT_EQ(elliptic->Transform(squeeze), IW_SUCCESS);
    ASSERT_EQ(egg->Transform(squeeze), IW_SUCCESS);
    for (const IwBSplineSurface* surface : {flat.get(), elliptic.get(), egg.get()})
        EXPECT_FALSE(Recognise(*surface));
}

TEST(RevolutionConversion, FullTurnsBecomePeriodicNurbs) {
    // A torus: a full rational circle in the xz plane turned about z.
    auto* circle = new IwCircle(GetKernelContext(), {3, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0, 360, 1);
    // The circle's limits are in degrees but the sweep is in radians. The circle has radius 1 and
    // its centre at distance 3 from the axis, so it never touches the axis.
    IwSurfOfRevolution torus(GetKernelContext(), circle, {0, 0, 0}, {0, 0, 1}, 0, 2 * M_PI);
    SurfacePtr cylinder = CylinderNurbs(360), sphere = SphereNurbs();
    SurfacePtr swapped = CylinderNurbs(360);
    ASSERT_TRUE(cylinder && sphere && swapped);
    ASSERT_EQ(swapped->SwapUV(), IW_SUCCESS);
    // These three inputs come out of the recogniser, so a recognition failure stops the test here.
    // The torus is built directly and does not depend on it.
    RevolutionPtr fromCylinder = Recognise(*cylinder), fromSphere = Recognise(*sphere),
                  fromSwapped = Recognise(*swapped);
    ASSERT_TRUE(fromCylinder && fromSphere && fromSwapped);
    struct Case {
        const char* name;
        const IwSurfOfRevolution* revolution;
        const IwSurface* original;
        // Tells which parameter carries the turn: v for the swapped cylinder, u for the others.
        bool periodicV;
        double tolerance;
    };
    // The torus has no source surface to compare with, so it stands as its own original and takes
    // a separate branch in the loop.
    const Case cases[] = {
        {"cylinder", fromCylinder.get(), cylinder.get(), false, 1e-3},
        {"cylinder with u and v swapped", fromSwapped.get(), swapped.get(), true, 1e-3},
        // Rational profiles are approximated: half circles within 0.01, a full circle made periodic too.
        {"sphere", fromSphere.get(), sphere.get(), false, 0.01},
        {"torus", &torus, &torus, false, 0.01},
    };
    for (const Case& c : cases) {
        SurfacePtr nurbs(ConvertRevolutionToNURBS(c.revolution));
        ASSERT_TRUE(nurbs) << c.name;
        // A polynomial spline cannot follow a circle exactly. This is why the shape checks below
        // use the tolerance of each case and not rounding error.
        EXPECT_FALSE(nurbs->IsRational()) << c.name;
        EXPECT_TRUE(IsSurfacePeriodic(nurbs.get(), c.periodicV)) << c.name;
        // The distance to one point or one axis does not describe a torus, so it gets its own
        // measure. Its profile closes as well, which makes the net periodic in v in addition to u.
        if (c.revolution == &torus) {
            EXPECT_TRUE(IsSurfacePeriodic(nurbs.get(), true)) << "the full circle profile";
            // Every point lies at distance 1 from the circle of radius 3.
            const IwExtent2d d = nurbs->GetNaturalUVDomain();
            for (int i = 0; i <= 10; ++i)
                for (int j = 0; j <= 10; ++j) {
                    IwPoint3d p;
                    ASSERT_EQ(nurbs->EvaluatePoint(IwPoint2d(d.GetUInterval().Evaluate(i / 10.0),
                                                             d.GetVInterval().Evaluate(j / 10.0)),
                                                   p),
                              IW_SUCCESS);
                    // rho is the distance from the z axis, and (rho - 3, z) is the offset from the
                    // centre of the tube in the plane through the axis. The point (0, 3, 1) gives
                    // rho 3 and hypot(0, 1) = 1.
                    const double rho = std::hypot(p.x, p.y);
                    EXPECT_NEAR(std::hypot(rho - 3, p.z), 1, c.tolerance);
                }
        } else {
            const bool isSphere = std::string(c.name) == "sphere";
            EXPECT_LT(LargestDeviation(*nurbs, isSphere ? IwPoint3d(1, 2, 3) : IwPoint3d(), isSphere ? 2 : 1,
                                       !isSphere),
                      c.tolerance)
                << c.name;
            // The swapped cylinder faces the other way than the plain one, so this fails if the
            // conversion drops the transposed flag.
            EXPECT_GT(CentreNormal(*nurbs).Dot(CentreNormal(*c.original)), 0.99) << c.name << ": side kept";
        }
    }
    // Other rational profiles are approximated within the model tolerance: half an ellipse makes a spheroid.
    auto* ellipse = new IwCircle(GetKernelContext(), {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, -90.0, 90.0, 2.0, 1.0);
    // The half ellipse runs from (0, 0, -1) through (2, 0, 0) to (0, 0, 1), with both ends on the
    // axis. Were it not rational, the approximation of rational profiles would go untested here.
    ASSERT_TRUE(ellipse->IsRational());
    IwSurfOfRevolution spheroid(GetKernelContext(), ellipse, {0, 0, 0}, {0, 0, 1}, 0, 2 * M_PI);
    SurfacePtr nurbs(ConvertRevolutionToNURBS(&spheroid));
    ASSERT_TRUE(nurbs);
    EXPECT_FALSE(nurbs->IsRational());
    const IwExtent2d d = nurbs->GetNaturalUVDomain();
    // Points of the spheroid satisfy rho squared / 4 + z squared = 1: (2, 0, 0) gives 1 + 0 and
    // (0, 0, 1) gives 0 + 1.
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j) {
            IwPoint3d p;
            ASSERT_EQ(
                nurbs->EvaluatePoint(
                    IwPoint2d(d.GetUInterval().Evaluate(i / 10.0), d.GetVInterval().Evaluate(j / 10.0)), p),
                IW_SUCCESS);
            // Near the surface the implicit value changes by at most twice the distance.
            EXPECT_LT(std::abs(std::hypot(p.x, p.y) * std::hypot(p.x, p.y) / 4 + p.z * p.z - 1), 2 * 0.0011);
        }
    // Only full turns are converted.
    SurfacePtr half = CylinderNurbs(180);
    // The half turn is recognised as a revolution, so the refusal below is due to its sweep alone.
    RevolutionPtr halfTurn = Recognise(*half);
    ASSERT_TRUE(halfTurn);
    EXPECT_FALSE(ConvertRevolutionToNURBS(halfTurn.get()));
    EXPECT_FALSE(ConvertRevolutionToNURBS(nullptr));
}

TEST(RevolutionSurface, TransformsAndCopiesKeepThePointsOfEachParameter) {
    // A quarter circle from (2, 0, 0) up to (1, 0, 1) turned about z by three quarters of a turn.
    auto* arc = new IwCircle(GetKernelContext(), {1, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0, 90, 1);
    // The axis vector has length 2 on purpose: the points and angles must not depend on its
    // length. Three quarters of a turn leave the surface open in u.
    IwSurfOfRevolution revolution(GetKernelContext(), arc, {0, 0, 0}, {0, 0, 2}, 0, 1.5 * M_PI);
    const IwExtent2d domain = revolution.GetNaturalUVDomain();
    EXPECT_NEAR(domain.GetUInterval().GetMax(), 1.5 * M_PI, 1e-15);
    EXPECT_FALSE(revolution.IsPeriodic(IW_SP_U));
    IwPoint3d p;
    // The lower end of v is the start of the arc at (2, 0, 0). A quarter turn takes it to (0, 2,
    // 0); turning the other way would give (0, -2, 0).
    ASSERT_EQ(revolution.EvaluatePoint(IwPoint2d(M_PI / 2, domain.GetVInterval().GetMin()), p), IW_SUCCESS);
    EXPECT_LT(p.DistanceBetween({0, 2, 0}), 1e-12) << "turns right-handed about the axis";
    struct Case {
        const char* name;
        IwTransform transform;
    };
    // Both mirrors reverse handedness, so carrying the axis along is not enough. Mirrored in x,
    // (2, 0, 0) goes to (-2, 0, 0) while (0, 2, 0) stays, and the quarter turn between them is now
    // right-handed about -z. The scaled mirror also swaps x with z and doubles all lengths.
    const Case cases[] = {
        {"rotation and move",
         IwTransform::Translation({1, 2, 3}) * IwTransform::Rotation({}, {1, 1, 0}, 0.7)},
        {"mirror", IwTransform({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"scaled mirror", IwTransform({0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1})},
    };
    for (const Case& c : cases) {
        IwSurface* copy = nullptr;
        // Transform changes the surface in place, so each case starts from a fresh copy.
        ASSERT_EQ(revolution.Copy(GetKernelContext(), copy), IW_SUCCESS);
        std::unique_ptr<IwSurface> moved(copy);
        ASSERT_EQ(moved->Transform(c.transform), IW_SUCCESS) << c.name;
        for (double s : {0.0, 0.4, 1.0}) {
            // u and v run in opposite directions: s = 0.4 takes u at 0.4 and v at 0.6 of the way.
            // Mixing up the two parameters therefore shows.
            const IwPoint2d uv(domain.GetUInterval().Evaluate(s), domain.GetVInterval().Evaluate(1 - s));
            IwPoint3d before, after;
            ASSERT_EQ(revolution.EvaluatePoint(uv, before), IW_SUCCESS);
            ASSERT_EQ(moved->EvaluatePoint(uv, after), IW_SUCCESS);
            EXPECT_LT(after.DistanceBetween(c.transform.TransformPoint(before)), 1e-9) << c.name << " " << s;
        }
    }
    // Trading u and v keeps the point of each parameter pair and turns the normal round.
    IwSurface* copy = nullptr;
    ASSERT_EQ(revolution.Copy(GetKernelContext(), copy), IW_SUCCESS);
    std::unique_ptr<IwSurfOfRevolution> swapped(static_cast<IwSurfOfRevolution*>(copy));
    ASSERT_EQ(swapped->SwapUV(), IW_SUCCESS);
    EXPECT_TRUE(swapped->IsTransposed());
    EXPECT_NEAR(swapped->GetNaturalUVDomain().GetVInterval().GetMax(), 1.5 * M_PI, 1e-15);
    for (double s : {0.1, 0.5, 0.9}) {
        const IwPoint2d uv(domain.GetUInterval().Evaluate(s), domain.GetVInterval().Evaluate(1 - s));
        IwPoint3d a, b;
        IwVector3d na, nb;
        ASSERT_EQ(revolution.EvaluatePoint(uv, a), IW_SUCCESS);
        ASSERT_EQ(swapped->EvaluatePoint(IwPoint2d(uv.y, uv.x), b), IW_SUCCESS);
        EXPECT_LT(a.DistanceBetween(b), 1e-12) << s;
        ASSERT_EQ(revolution.EvaluateNormal(uv, na), IW_SUCCESS);
        ASSERT_EQ(swapped->EvaluateNormal(IwPoint2d(uv.y, uv.x), nb), IW_SUCCESS);
        // Exchanging the two partial derivatives negates their cross product, so the unit normals
        // are opposite.
        EXPECT_NEAR(na.Dot(nb), -1, 1e-9) << s;
    }
    std::unique_ptr<IwSurfOfRevolution> canonical(IwSurfOfRevolution::CreateCanonical(
        GetKernelContext(), new IwCircle(GetKernelContext(), {1, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0, 90, 1),
        {0, 0, 1}, {0, 0, 3}));
    // No angles are passed in, and the result covers a full turn. The last vector given has length
    // 3, yet the axis direction comes back with unit length.
    EXPECT_TRUE(canonical->IsPeriodic(IW_SP_U));
    EXPECT_NEAR(canonical->GetAxisDirection().z, 1, 1e-15);
    // A shear turns the circles about the axis into ellipses, which no revolution can hold, so
    // Transform has to report an error.
    const IwTransform shear({1, 0.5, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_NE(revolution.Transform(shear), IW_SUCCESS);
    // The angles may change within one turn; the profile interval stays.
    const IwExtent1d profile = domain.GetVInterval();
    // Widening the angles from 1.5 pi to 2 pi closes the surface, which makes it periodic in u.
    EXPECT_EQ(revolution.SetNaturalUVDomain(IwExtent2d(IwExtent1d(0, 2 * M_PI), profile)), IW_SUCCESS);
    EXPECT_TRUE(revolution.IsPeriodic(IW_SP_U));
    // 7 radians is more than a full turn of about 6.283, so the surface would overlap itself.
    EXPECT_NE(revolution.SetNaturalUVDomain(IwExtent2d(IwExtent1d(0, 7), profile)), IW_SUCCESS);
    // The angles 0 to 1 would be accepted on their own; the halved profile interval is the reason
    // for the refusal.
    EXPECT_NE(revolution.SetNaturalUVDomain(
                  IwExtent2d(IwExtent1d(0, 1), IwExtent1d(profile.GetMin(), profile.GetMid()))),
              IW_SUCCESS);
}

TEST(SurfaceParameters, ReparameterizingMapsTheDomainAndKeepsTheShape) {
    SurfacePtr surface = CylinderNurbs(360);
    ASSERT_TRUE(surface);
    const IwExtent2d before = surface->GetNaturalUVDomain();
    // The order is u min, v min, u max, v max, so u becomes -1 to 3 and v becomes 5 to 6.
    const IwExtent2d target(-1, 5, 3, 6);
    ASSERT_TRUE(ReparameterizeSurface(surface.get(), target));
    const IwExtent2d after = surface->GetNaturalUVDomain();
    EXPECT_NEAR(after.GetUInterval().GetMin(), -1, 1e-12);
    EXPECT_NEAR(after.GetUInterval().GetMax(), 3, 1e-12);
    EXPECT_NEAR(after.GetVInterval().GetMin(), 5, 1e-12);
    EXPECT_NEAR(after.GetVInterval().GetMax(), 6, 1e-12);
    // The first surface has been changed in place, so a second, identical one supplies the
    // reference points.
    SurfacePtr original = CylinderNurbs(360);
    // Equal fractions of the old and new domain must give the same point. With s = 0.3 the new
    // parameters are u = -1 + 0.3 * 4 = 0.2 and v = 5.3.
    for (double s : {0.0, 0.3, 1.0}) {
        IwPoint3d a, b;
        ASSERT_EQ(original->EvaluatePoint(
                      IwPoint2d(before.GetUInterval().Evaluate(s), before.GetVInterval().Evaluate(s)), a),
                  IW_SUCCESS);
        ASSERT_EQ(surface->EvaluatePoint(
                      IwPoint2d(target.GetUInterval().Evaluate(s), target.GetVInterval().Evaluate(s)), b),
                  IW_SUCCESS);
        EXPECT_LT(a.DistanceBetween(b), 1e-12) << s;
    }
    // The u interval runs from 0 to 0, and no linear map can stretch a domain onto an interval
    // without length.
    EXPECT_FALSE(ReparameterizeSurface(surface.get(), IwExtent2d(0, 0, 0, 1)));
}

} // namespace
