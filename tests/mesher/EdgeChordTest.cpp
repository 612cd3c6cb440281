// Edge samples keep to the curve angle: along every curved edge, each chord turns from the one before it by
// no more than the angle asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <GC_MakeEllipse.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Elips.hxx>

#include "MesherTestModels.h"
#include "kernel/IwContext.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"
#include "mesher/EdgeSamplingMap.h"
#include "mesher/MeshSettings.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TopoDS_Shape FaceOnWire(const TopoDS_Edge& edge) {
    // The second argument accepts planar surfaces only: the builder finds the plane from the wire,
    // so the edge has to be closed and flat.
    return BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakeWire(edge).Wire(), true).Face();
}

// A closed cubic of n poles on a wavy ring: curvature changes sign and size along it.
TopoDS_Shape WavyRing(int n, double wave, int lobes) {
    TColgp_Array1OfPnt poles(1, n);
    for (int i = 1; i <= n; ++i) {
        // The angle runs from 0 at the first pole to a full turn at the last, so both describe the
        // same point.
        double a = 2 * kPi * (i - 1) / (n - 1);
        double r = 5 + wave * std::sin(lobes * a);
        poles(i) = gp_Pnt(r * std::cos(a), r * std::sin(a), 0);
    }
    // Sine and cosine of a full turn are rounded, so the first pole is copied to close the ring
    // exactly.
    poles(n) = poles(1);
    // A cubic needs its knot multiplicities to add up to n + 4. With n = 40 there are 38 distinct
    // knots: 4 + 36 + 4 = 44. This needs n to be at least 4.
    int distinct = n - 3 + 1;
    TColStd_Array1OfReal knots(1, distinct);
    TColStd_Array1OfInteger mults(1, distinct);
    for (int k = 1; k <= distinct; ++k) {
        knots(k) = double(k - 1);
        // Fourfold end knots make the curve start on the first pole and end on the last, which
        // coincide.
        mults(k) = (k == 1 || k == distinct) ? 4 : 1;
    }
    Handle(Geom_BSplineCurve) curve = new Geom_BSplineCurve(poles, knots, mults, 3);
    return FaceOnWire(BRepBuilderAPI_MakeEdge(curve).Edge());
}

struct CurvedModel {
    std::string name;
    std::function<TopoDS_Shape()> make;
};

std::vector<CurvedModel> CurvedModels() {
    std::vector<CurvedModel> models = {
        {"ellipse 10 by 1",
         [] {
             gp_Elips e(gp_Ax2(gp_Pnt(0, 0, 0), gp::DZ()), 10, 1);
             return FaceOnWire(BRepBuilderAPI_MakeEdge(e).Edge());
         }},
        {"wavy ring of 40 poles", [] { return WavyRing(40, 1.5, 5); }},
        {"wavy ring of 300 poles", [] { return WavyRing(300, 0.5, 7); }},
    };
    // The box has only straight edges and would leave the count of curved edges at zero. The large
    // net prism is skipped here because it is added below from its own builder, which keeps it
    // from appearing twice.
    for (const auto& m : mesher_models::TableModels())
        if (m.name != "box" && m.name != "large net prism" && m.name != "drilled torus and loft")
            models.push_back({m.name, m.make});
    models.push_back({"large net prism", mesher_models::LargeNetPrism});
    return models;
}

double TurnDegrees(const BasePoint3D<double>& a, const BasePoint3D<double>& b) {
    double la = a.Length(), lb = b.Length();
    // Rounding can push the cosine of two parallel chords slightly past 1, where acos gives NaN,
    // hence the clamp. Both chords must have a length, as it divides.
    return std::acos(std::clamp(a.Dot(b) / (la * lb), -1.0, 1.0)) * 180 / kPi;
}

} // namespace

TEST(EdgeSampling, ConsecutiveChordsTurnByNoMoreThanTheCurveAngle) {
    for (const CurvedModel& model : CurvedModels()) {
        std::unique_ptr<IwBrep> brep(FromTopoDS(GetKernelContext(), model.make()));
        ASSERT_TRUE(brep) << model.name;
        for (double angle : {5.0, 10.0, 20.0}) {
            double worst = 0;
            // Counts the edges really measured, so that a model cannot pass by having every edge
            // skipped.
            size_t curved = 0;
            for (size_t e = 0; e < brep->GetEdgeCount(); ++e) {
                const IwEdge* edge = brep->GetEdge(e);
                EdgeSamples samples;
                ASSERT_TRUE(SampleEdge(edge, angle, samples)) << model.name << " edge " << e;
                // Two samples make a single chord, which has nothing to turn from.
                if (samples.degenerate || samples.points.size() < 3)
                    continue;
                ++curved;
                for (size_t i = 0; i + 1 < samples.points.size(); ++i) {
                    // Checked for the first chord too, before the skip below: samples must advance
                    // strictly along the edge, with no parameter repeated.
                    ASSERT_LT(samples.parameters[i], samples.parameters[i + 1]) << model.name;
                    if (i == 0)
                        continue;
                    double turn = TurnDegrees(samples.points[i] - samples.points[i - 1],
                                              samples.points[i + 1] - samples.points[i]);
                    worst = std::max(worst, turn);
                }
            }
            // The slack covers rounding only: at 20 degrees it is 2e-8 of a degree.
            EXPECT_LE(worst, angle * (1 + 1e-9)) << model.name << " at " << angle << " degrees";
            EXPECT_GT(curved, 0u) << model.name;
        }
    }
}
