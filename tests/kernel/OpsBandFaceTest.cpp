// A band face of a tube built straight between two curves round it: a B-spline cylinder cut by two tilted
// planes, in random frames. The lateral area between two planes through the axis at heights h0 < h1 is
// 2 pi r (h1 - h0) whatever their tilts, which checks the trims; validity checks the edges against their
// UV curves; and inputs the band cannot take give no face.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <TColgp_HArray1OfPnt.hxx>

#include "kernel/IwContext.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/ops/IwBandFace.h"
#include "kernel/topo/IwBrep.h"

namespace {

constexpr double kLength = 8;

struct Tube {
    gp_Ax3 frame;
    double radius = 1;
    double turn = 2 * M_PI; // how far round the surface goes

    // The cylinder as a B-spline surface, u along the axis from 0 to kLength, v round it.
    IwSurface* Surface(IwContext& ctx) const {
        Handle(Geom_Surface) cylinder = new Geom_RectangularTrimmedSurface(
            new Geom_CylindricalSurface(frame, radius), 0, turn, 0, kLength);
        Handle(Geom_BSplineSurface) spline = GeomConvert::SurfaceToBSplineSurface(cylinder);
        if (spline->IsUPeriodic())
            spline->SetUNotPeriodic();
        spline->ExchangeUV();
        return IwSurfaceFromOcct(ctx, spline);
    }
    // The ellipse where the plane through the axis at the height, tilted by the angle towards the frame's
    // X axis, cuts the cylinder: it starts on the seam and runs round the way the surface does.
    Handle(Geom_Curve) Cut(double height, double tilt, double grow = 1) const {
        const gp_Dir x = frame.XDirection(), z = frame.Direction();
        const gp_Pnt centre = frame.Location().Translated(gp_Vec(z) * height);
        const gp_Dir normal(gp_Vec(x) * -std::sin(tilt) + gp_Vec(z) * std::cos(tilt));
        const gp_Dir major(gp_Vec(x) * std::cos(tilt) + gp_Vec(z) * std::sin(tilt));
        return new Geom_Ellipse(gp_Ax2(centre, normal, major), grow * radius / std::cos(tilt), grow * radius);
    }
};

Tube RandomTube(std::mt19937& rng) {
    std::uniform_real_distribution<double> c(-5, 5), d(-1, 1), r(0.5, 3);
    gp_Vec z(d(rng), d(rng), d(rng) + 2), x(d(rng) + 2, d(rng), d(rng));
    Tube tube;
    tube.frame = gp_Ax3(gp_Pnt(c(rng), c(rng), c(rng)), gp_Dir(z), gp_Dir(z.Crossed(x).Crossed(z)));
    tube.radius = r(rng);
    return tube;
}

// The same closed curve as a B-spline through points along it.
Handle(Geom_Curve) Interpolated(const Handle(Geom_Curve) & curve, int points) {
    Handle(TColgp_HArray1OfPnt) through = new TColgp_HArray1OfPnt(1, points);
    for (int i = 0; i < points; ++i)
        through->SetValue(i + 1, curve->Value(2 * M_PI * i / points));
    GeomAPI_Interpolate interpolate(through, Standard_True, 1e-12);
    interpolate.Perform();
    return Handle(Geom_Curve)(interpolate.Curve());
}

// The curve (the trim's, owned) with its trace on the surface by projection, v unwrapped from the seam.
struct Trim {
    std::unique_ptr<IwCurve> curve;
    IwBandTrim band;
};
Trim TraceOf(IwContext& ctx, const Handle(Geom_Curve) & geom, const IwSurface* surface, int samples = 128) {
    Trim trim;
    trim.curve.reset(IwCurveFromOcct(ctx, geom));
    const IwExtent1d interval = trim.curve->GetNaturalInterval();
    const IwExtent2d domain = surface->GetNaturalUVDomain();
    const double period = domain.GetMax().y - domain.GetMin().y;
    Handle(Geom_Surface) s = IwOcctSurfaceOf(surface);
    double previous = domain.GetMin().y;
    for (int k = 0; k <= samples; ++k) {
        const double t = interval.Evaluate(double(k) / samples);
        IwPoint3d p;
        trim.curve->EvaluatePoint(t, p);
        GeomAPI_ProjectPointOnSurf project(p.ToPnt(), s);
        double u = 0, v = 0;
        project.LowerDistanceParameters(u, v);
        v += period * std::round((previous - v) / period);
        previous = v;
        trim.band.parameters.push_back(t);
        trim.band.uv.emplace_back(u, v);
    }
    trim.band.pCurve = trim.curve.get();
    return trim;
}

double Area(IwBrep& brep) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(ToTopoDS(brep).m_sShape, props, 1e-9);
    return props.Mass();
}

TEST(OpsBandFace, TheFaceBetweenTwoCutsOfATubeHasTheirArea) {
    struct Case {
        const char* what;
        bool lowerCut;     // else the band starts at the tube's end u = 0
        bool interpolated; // the cuts as B-splines through points rather than exact ellipses
    };
    const Case cases[] = {
        {"two exact ellipses", true, false},
        {"two B-spline cuts", true, true},
        {"from the tube's end to a cut", false, false},
    };
    std::mt19937 rng(1027);
    std::uniform_real_distribution<double> tilt(-0.7, 0.7), low(2, 3), high(5, 6);
    IwContext& ctx = GetKernelContext();
    for (const Case& c : cases)
        for (int run = 0; run < 4; ++run) {
            SCOPED_TRACE(testing::Message() << c.what << ", run " << run);
            const Tube tube = RandomTube(rng);
            // Each cut rises and falls by less than 0.7 round the tube, so the two never cross.
            const double t0 = std::atan(tilt(rng) / tube.radius), t1 = std::atan(tilt(rng) / tube.radius);
            const double h0 = c.lowerCut ? low(rng) : 0, h1 = high(rng);
            IwSurface* surface = tube.Surface(ctx);
            ASSERT_NE(surface, nullptr);
            auto cut = [&](double h, double t) {
                Handle(Geom_Curve) e = tube.Cut(h, t);
                return TraceOf(ctx, c.interpolated ? Interpolated(e, 48) : e, surface);
            };
            Trim lower, upper = cut(h1, t1);
            if (c.lowerCut)
                lower = cut(h0, t0);
            const IwBandTrim trims[2] = {lower.band, upper.band};
            std::unique_ptr<IwBrep> band(MakeBandFace(ctx, surface, trims, 5e-4));
            ASSERT_NE(band, nullptr);
            EXPECT_EQ(band->GetFaceCount(), 1u);
            // Two closed ends and the seam.
            EXPECT_EQ(band->GetEdgeCount(), 3u);
            EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*band).m_sShape).IsValid());
            const double exact = 2 * M_PI * tube.radius * (h1 - h0);
            EXPECT_NEAR(Area(*band), exact, 1e-6 * exact);
        }
}

TEST(OpsBandFace, InputsTheBandCannotTakeMakeNoFace) {
    struct Case {
        const char* what;
        std::function<void(Tube&, std::vector<Trim>&, std::function<Trim(double, double, double)>)> spoil;
    };
    // Each case starts from a good band between cuts at heights 2 and 6 and spoils it (but the first).
    const Case cases[] = {
        {"nothing spoiled", [](Tube&, std::vector<Trim>&, auto) {}},
        {"the cuts in the wrong order", [](Tube&, std::vector<Trim>& t, auto) { std::swap(t[0], t[1]); }},
        {"a trace running backwards round the tube",
         [](Tube&, std::vector<Trim>& t, auto) {
             auto& uv = t[1].band.uv;
             std::reverse(uv.begin(), uv.end());
         }},
        {"cuts crossing round the tube",
         [](Tube&, std::vector<Trim>& t, auto cut) { t[1] = cut(2.2, 0.5, 1); }},
        {"a trace of three points",
         [](Tube&, std::vector<Trim>& t, auto) {
             t[1].band.parameters.resize(3);
             t[1].band.uv.resize(3);
         }},
        {"a curve off the tube by more than the tolerance",
         [](Tube&, std::vector<Trim>& t, auto cut) {
             Trim off = cut(6, 0.2, 1.001);
             // Its own curve with the true cut's trace.
             t[1].curve = std::move(off.curve);
             t[1].band.pCurve = t[1].curve.get();
         }},
        {"a surface open across v", [](Tube& tube, std::vector<Trim>&, auto) { tube.turn = M_PI; }},
    };
    std::mt19937 rng(5);
    IwContext& ctx = GetKernelContext();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tube tube = RandomTube(rng);
        std::unique_ptr<IwSurface> reference(tube.Surface(ctx));
        auto cut = [&](double h, double t, double grow) {
            return TraceOf(ctx, tube.Cut(h, t, grow), reference.get());
        };
        std::vector<Trim> trims;
        trims.push_back(cut(2, -0.2, 1));
        trims.push_back(cut(6, 0.2, 1));
        c.spoil(tube, trims, cut);
        const IwBandTrim bands[2] = {trims[0].band, trims[1].band};
        std::unique_ptr<IwBrep> band(MakeBandFace(ctx, tube.Surface(ctx), bands, 5e-4));
        EXPECT_EQ(band != nullptr, &c == &cases[0]);
    }
}

} // namespace
