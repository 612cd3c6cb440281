// The sweep factory: one-rail sweeps (mitred corners, pointy ends, closed rails) and two-rail sweeps,
// checked against exact volumes and dense sampling of the rails they follow.
#include <cmath>
#include <random>

#include "FactoryScene.h"
#include "SolidTestSupport.h"
#include "factories/solids/SweepCornerMiter.h"
#include "factories/solids/SweepFactory.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/Face.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwFace.h"

namespace {

using SweepFactoryTest = FactoryTest;

struct Sweep {
    ComPtr<SweepFactory> factory = MakeFactory<SweepFactory>();
    Scene profiles, rails;

    Sweep() {
        // Computed here; the factory process is exercised by the end-to-end tests.
        factory->asyncAllowed = false;
        factory->SetObjectListInput(0, profiles.list.Get());
        factory->SetObjectListInput(1, rails.list.Get());
        factory->setInput(5, Variant::String(u"freeform"));
    }
    Curve* Profile(Curve* c) { return static_cast<Curve*>(profiles.Add(c)); }
    Curve* Rail(Curve* c) { return static_cast<Curve*>(rails.Add(c)); }
    std::vector<BRep*> Results() {
        EXPECT_EQ(factory->update(), S_OK);
        std::vector<BRep*> out;
        for (const auto& object : factory->GetCreatedObjectVector())
            out.push_back(AsBRep(GetGeomObjectBaseOf(object.Get())));
        return out;
    }
};

Curve* Polyline(std::initializer_list<Point3d> points) {
    std::vector<Point3d> p(points);
    return CreatePolylineObject(p.data(), p.size());
}

// A circle about the point, in the plane normal to the direction.
Curve* CircleAcross(const Point3d& centre, const Point3d& normal, double radius) {
    ParamPlane plane;
    plane.SetOriginAndNormal(centre, normal);
    return CreateCircleObject(plane, radius, nullptr);
}

bool HasNakedEdges(BRep* brep) {
    return BRepHasNakedEdges(brep->GetIwBrep());
}

// The largest distance from random points of the faces (caps left out) to the nearest rail segment, less
// the radius; for a polyline rail each segment counts as its whole line, so mitred ends count too.
double MaxTubeDeviation(BRep* brep, const Curve* rail, double radius, int samples) {
    std::mt19937 random(7103);
    std::uniform_real_distribution<double> unit(0, 1);
    double worst = 0;
    for (Face* face : brep->GetFaces()) {
        if (IsPlanarFace(face->GetIwFace(), nullptr, nullptr))
            continue;
        const IwSurface* surface = face->GetIwFace()->GetSurface();
        const IwExtent2d d = face->GetIwFace()->GetUVDomain();
        for (int i = 0; i < samples; ++i) {
            IwPoint3d p;
            surface->EvaluatePoint(IwPoint2d(d.GetMin().x + unit(random) * (d.GetMax().x - d.GetMin().x),
                                             d.GetMin().y + unit(random) * (d.GetMax().y - d.GetMin().y)),
                                   p);
            double best = HUGE_VAL;
            for (const auto& segment : rail->GetSegments()) {
                Point3d q;
                if (segment->IsLine()) {
                    const Line3d line(segment->GetStartPoint(), segment->GetEndPoint());
                    const Point3d d = line.Direction() * (1 / line.Direction().Length());
                    q = line.start + d * (FromIwPoint(p) - line.start).Dot(d);
                } else {
                    double t = 0;
                    if (!FindClosestCurveParameter(segment->GetIwCurve(), FromIwPoint(p), t))
                        continue;
                    q = segment->EvaluatePoint(t);
                }
                best = std::min(best, std::abs((FromIwPoint(p) - q).Length() - radius));
            }
            worst = std::max(worst, best);
        }
    }
    return worst;
}

TEST_F(SweepFactoryTest, ACircleAlongAnLPolylineMakesOneMitredTube) {
    for (bool cap : {true, false}) {
        SCOPED_TRACE(cap);
        Db()->BeginNewDocument();
        Sweep s;
        Curve* rail = s.Rail(Polyline({{0, 0, 0}, {10, 0, 0}, {10, 8, 0}}));
        s.Profile(CircleAcross({0, 0, 0}, {1, 0, 0}, 1));
        s.factory->SetBoolInput(7, cap);
        auto results = s.Results();
        ASSERT_EQ(results.size(), 1u);
        BRep* tube = results[0];
        ASSERT_NE(tube, nullptr);
        EXPECT_TRUE(IsValidShape(tube));
        // The mitred tube's volume is exactly that of straight tubes along the centre line.
        if (cap) {
            EXPECT_TRUE(tube->IsManifoldSolid());
            EXPECT_FALSE(HasNakedEdges(tube));
            EXPECT_NEAR(VolumeOf(tube), M_PI * 18, 1e-3 * M_PI * 18);
        } else {
            EXPECT_FALSE(tube->IsManifoldSolid());
        }
        EXPECT_LT(MaxTubeDeviation(tube, rail, 1, 40), 2e-3);
        EXPECT_TRUE(tube->TestFlag2(GeomObjectFlag2_UpdateWithHistory));
        EXPECT_TRUE(s.factory->GetOriginalObjectVector().empty());
    }
}

} // namespace
