// Edge samples placed on trim curves whose parametrisation differs from their edge's.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <BRepPrimAPI_MakeCylinder.hxx>

#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"
#include "mesher/EdgeSamplingMap.h"
#include "mesher/FaceTessellator.h"
#include "mesher/MeshSettings.h"
#include "mesher/TrimLoops.h"

namespace {

constexpr double kRadius = 5;

// A cylinder whose circular edges have trims running along the same lines in (u, v) at an uneven speed:
// the trim's point at an edge parameter is not where the edge's point at that parameter lies.
struct UnevenTrims {
    IwBrep* brep = nullptr;
    IwFace* side = nullptr;
    std::vector<IwEdgeuse*> circles;
    UnevenTrims() {
        brep = FromTopoDS(GetKernelContext(), BRepPrimAPI_MakeCylinder(kRadius, 8).Shape());
        for (size_t i = 0; brep && i < brep->GetFaceCount(); ++i) {
            IwFace* face = brep->GetFace(i);
            IwTArray<IwLoopuse*> loops;
            face->GetUpwardLoopuses(loops);
            for (size_t l = 0; l < loops.GetSize(); ++l) {
                IwTArray<IwEdgeuse*> uses;
                loops[l]->GetEdgeuses(uses);
                for (size_t k = 0; k < uses.GetSize(); ++k) {
                    IwCurve* trim = uses[k]->GetUVTrimCurve();
                    IwPoint3d a = trim->GetStartPoint(), b = trim->GetEndPoint();
                    if (std::fabs(a.x - b.x) > 1) { // a circle on the side face: v constant
                        side = face;
                        circles.push_back(uses[k]);
                    }
                }
            }
        }
        for (IwEdgeuse* use : circles) {
            IwCurve* trim = use->GetUVTrimCurve();
            IwExtent1d range = trim->GetNaturalInterval();
            IwPoint3d a = trim->GetStartPoint(), b = trim->GetEndPoint();
            IwPoint3d m = a + (b - a) * 0.8;
            double knots[] = {range.GetMin(), range.GetMin(), range.GetMin(),
                              range.GetMax(), range.GetMax(), range.GetMax()};
            double points[] = {a.x, a.y, m.x, m.y, b.x, b.y};
            auto* uneven = new IwBSplineCurve(GetKernelContext());
            EXPECT_EQ(uneven->SetExpert(2, 2, 0, 0, 6, knots, false, 2, points), IW_SUCCESS);
            use->SetUVTrimCurve(uneven);
        }
    }
    ~UnevenTrims() { delete brep; }
    IwPoint3d EdgePoint(IwEdgeuse* use, double t) const {
        IwPoint3d p;
        use->GetEdge()->GetCurve()->EvaluatePoint(t, p);
        return p;
    }
    IwPoint3d OnSurface(double u, double v) const {
        IwPoint3d p;
        side->GetSurface()->EvaluatePoint(IwPoint2d(u, v), p);
        return p;
    }
};

Point3 P(const IwPoint3d& p) {
    return {p.x, p.y, p.z};
}

// The record ProjectSampleToTrimCurve walks: the trim's points at the edge's parameters on the surface.
struct WalkRecord {
    std::vector<double> parameters;
    std::vector<Point3> points;
    EdgeUseSamples record;
    WalkRecord(const UnevenTrims& f, IwEdgeuse* use, bool reversed, int count) {
        IwExtent1d range = use->GetEdge()->GetInterval();
        for (int i = 0; i < count; ++i) {
            double t = range.Evaluate(double(i) / (count - 1));
            IwPoint3d uv;
            use->GetUVTrimCurve()->EvaluatePoint(t, uv);
            parameters.push_back(t);
            points.push_back(P(f.OnSurface(uv.x, uv.y)));
        }
        record.use = use;
        record.surface = f.side->GetSurface();
        record.points = &points;
        record.parameters = &parameters;
        record.toleranceSquared = 0.01 * 0.01;
        record.reversed = reversed;
        record.index = reversed ? count - 1 : 0;
        record.parameter = parameters[record.index];
    }
};

TEST(ProjectSampleToTrimCurve, SamplesLandWhereTheirPointsAreInEitherDirection) {
    UnevenTrims f;
    ASSERT_EQ(f.circles.size(), 2u);
    // Within the edge's tolerance the polyline's nearest point is kept; a tighter tolerance makes every
    // sample go through the solve on the curve on the surface.
    struct Case {
        bool reversed;
        int count;
        double tolerance;
    } cases[] = {{false, 37, 0.01}, {true, 37, 0.01}, {false, 9, 0.01}, {false, 37, 1e-8}, {true, 9, 1e-8}};
    for (const Case& c : cases) {
        WalkRecord w(f, f.circles[0], c.reversed, c.count);
        w.record.toleranceSquared = c.tolerance * c.tolerance;
        double last = w.record.parameter;
        for (int q = 1; q + 1 < c.count; ++q) {
            int i = c.reversed ? c.count - 1 - q : q;
            IwPoint3d sample = f.EdgePoint(f.circles[0], w.parameters[i]);
            double u, v;
            ASSERT_TRUE(ProjectSampleToTrimCurve(w.record, P(sample), u, v));
            EXPECT_LT(f.OnSurface(u, v).DistanceBetween(sample), c.tolerance)
                << c.reversed << " " << c.count << " " << c.tolerance << " sample " << i;
            // The walk only goes forwards.
            EXPECT_TRUE(c.reversed ? w.record.parameter <= last : w.record.parameter >= last);
            last = w.record.parameter;
        }
    }
}

TEST(ProjectSampleToTrimCurve, ASampleBehindTheWalkKeepsTheParameter) {
    UnevenTrims f;
    ASSERT_EQ(f.circles.size(), 2u);
    WalkRecord w(f, f.circles[0], false, 25);
    double u0, v0, u1, v1;
    ASSERT_TRUE(ProjectSampleToTrimCurve(w.record, P(f.EdgePoint(f.circles[0], w.parameters[12])), u0, v0));
    double reached = w.record.parameter;
    ASSERT_TRUE(ProjectSampleToTrimCurve(w.record, P(f.EdgePoint(f.circles[0], w.parameters[10])), u1, v1));
    EXPECT_EQ(w.record.parameter, reached);
    EXPECT_EQ(u1, u0);
    EXPECT_EQ(v1, v0);
}

TEST(FaceMesh, TrimsWithTheirOwnParametrisationKeepNormalsRight) {
    UnevenTrims f;
    ASSERT_NE(f.side, nullptr);
    ASSERT_EQ(f.circles.size(), 2u);
    MeshSettings saved = GetMeshSettings();
    SetMeshSettings(5, 5, false);
    EdgeSamplingMap map;
    BuildEdgeSamplingMap(f.brep, &map);
    FaceMesh mesh;
    MeshFace(f.side, IsFaceReversedInBrep(f.side), &map, &mesh);
    SetMeshSettings(saved.curveAngle, saved.normalAngle, saved.detailedInflections);
    ASSERT_GT(mesh.triangleCount, 0u);
    // On a cylinder around z the normal at a point is its radial direction: boundary vertices whose (u, v)
    // were taken at the edge parameter would carry the normal of another point of the circle.
    int wrong = 0, boundary = 0;
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
        const double* p = mesh.points + 3 * i;
        const double* n = mesh.normals + 3 * i;
        double r = std::hypot(p[0], p[1]);
        ASSERT_NEAR(r, kRadius, 0.1); // crossings lie on chords
        double cosine = std::fabs(p[0] * n[0] + p[1] * n[1]) / r;
        if (p[2] < 1e-9 || p[2] > 8 - 1e-9)
            ++boundary;
        if (cosine < 1 - 1e-5)
            ++wrong;
    }
    EXPECT_GT(boundary, 8);
    EXPECT_EQ(wrong, 0);
}

} // namespace
