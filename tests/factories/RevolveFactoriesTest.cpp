#include <cmath>
#include <random>

#include "FactoryScene.h"
#include "FactoryTestSupport.h"
#include "SurfaceTestSupport.h"
#include "core/DisplayMesh.h"
#include "factories/solids/RevolveFactories.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/Face.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwFace.h"
#include "kernel/topo/IwVertex.h"

namespace {

using RevolveFactoryTest = FactoryTest;

// Distance of p from the z axis.
double Radius(const IwPoint3d& p) {
    return std::hypot(p.x, p.y);
}

struct Revolve {
    ComPtr<RevolveFactory> factory = MakeFactory<RevolveFactory>();
    Scene scene;
    Revolve() { factory->SetObjectListInput(0, scene.list.Get()); }
    void Axis(const Point3d& a, const Point3d& b) {
        factory->SetPointInput(1, a);
        factory->SetPointInput(2, b);
    }
    std::vector<BRep*> Results() { return UpdateAndCollectBReps(factory); }
};

// Bottom line to the axis, side line at radius r, top line back to the axis.
void AddRectangleProfile(Revolve& r, double radius, double height) {
    r.scene.Add(CreateLineObject({0, 0, 0}, {radius, 0, 0}));
    r.scene.Add(CreateLineObject({radius, 0, 0}, {radius, 0, height}));
    r.scene.Add(CreateLineObject({radius, 0, height}, {0, 0, height}));
}

TEST_F(RevolveFactoryTest, ThreeLinesMakeACylinderCappedOrWithDiscs) {
    struct Case {
        const char* what;
        double angle;
        bool cap;
        double volumeFraction; // of the full cylinder; 0: not a solid
        size_t faces;
    };
    const Case cases[] = {
        {"full turn capped: the end lines are left to the caps", 360, true, 1, 3},
        {"full turn uncapped: the end lines turn into discs", 360, false, 0, 3},
        {"a quarter", 90, false, 0, 3},
        {"a quarter capped: the two flat ends close it", 90, true, 0.25, 5},
        {"a quarter backwards capped", -90, true, 0.25, 5},
        {"beyond a full turn: one full turn", 720, true, 1, 3},
        {"beyond a full turn backwards: one full turn", -500, true, 1, 3},
    };
    const double radius = 2, height = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Revolve r;
        AddRectangleProfile(r, radius, height);
        r.Axis({0, 0, 0}, {0, 0, 1});
        r.factory->SetDoubleInput(3, c.angle);
        r.factory->SetBoolInput(4, c.cap);
        std::vector<BRep*> out = r.Results();
        ASSERT_EQ(out.size(), 1u);
        ASSERT_NE(out[0], nullptr);
        EXPECT_TRUE(IsValidShape(out[0]));
        EXPECT_EQ(out[0]->GetIwBrep()->GetFaceCount(), c.faces);
        if (c.volumeFraction > 0) {
            EXPECT_TRUE(out[0]->IsManifoldSolid());
            const double expected = c.volumeFraction * M_PI * radius * radius * height;
            EXPECT_NEAR(std::abs(VolumeOf(out[0])), expected, 1e-6 * expected);
        }
        SampleFaces(out[0], 6, [&](const IwPoint3d& p) {
            EXPECT_LE(Radius(p), radius + 1e-9);
            // A quarter turn stays in its quadrant: +y turning forwards, -y backwards.
            if (std::abs(c.angle) == 90 && Radius(p) > 1e-6) {
                EXPECT_GE(p.x, -1e-9);
                EXPECT_GE(c.angle > 0 ? p.y : -p.y, -1e-9);
            }
            EXPECT_GE(p.z, -1e-9);
            EXPECT_LE(p.z, height + 1e-9);
        });
    }
}

// Capped part turns are closed solids of the exact volume, either way round: a half circle from the axis to
// the axis is a wedge of the sphere, its flat ends filled; a circle off the axis a piece of a torus with
// discs at its ends (Pappus: the disc's area times the path of its centre).
TEST_F(RevolveFactoryTest, CappedPartTurnsAreClosedSolidsOfTheirShareOfTheVolume) {
    std::mt19937 rng(35105);
    std::uniform_real_distribution<double> radius(0.3, 6), turn(5, 355), centre(-3, 3);
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        Db()->BeginNewDocument();
        Revolve r;
        const double rr = radius(rng), z = centre(rng), angle = (trial % 2 ? -1 : 1) * turn(rng);
        const bool torus = trial % 3 == 2;
        double expected = 0;
        if (torus) {
            // In the xz plane, centred rr + 1 from the axis.
            ParamPlane frame;
            frame.origin = {rr + 1, 0, z}, frame.xAxis = {1, 0, 0}, frame.yAxis = {0, 0, 1},
            frame.zAxis = {0, -1, 0};
            r.scene.Add(CreateCircleObject(frame, rr, nullptr));
            expected = M_PI * rr * rr * 2 * M_PI * (rr + 1) * std::abs(angle) / 360;
        } else {
            // In the xz plane: from the axis below the centre round through +x to the axis above it.
            r.scene.Add(CreateArcObjectThroughPoints({0, 0, z - rr}, {rr, 0, z}, {0, 0, z + rr}, nullptr));
            expected = 4.0 / 3.0 * M_PI * rr * rr * rr * std::abs(angle) / 360;
        }
        r.Axis({0, 0, 0}, {0, 0, 1});
        r.factory->SetDoubleInput(3, angle);
        r.factory->SetBoolInput(4, true);
        std::vector<BRep*> out = r.Results();
        ASSERT_EQ(out.size(), 1u);
        ASSERT_NE(out[0], nullptr);
        EXPECT_TRUE(IsValidShape(out[0]));
        EXPECT_TRUE(out[0]->IsManifoldSolid());
        EXPECT_NEAR(std::abs(VolumeOf(out[0])), expected, 1e-6 * expected);
    }
}

// A line turned about the axis is an exact cone (or cylinder): the radius at each height is the line's.
TEST_F(RevolveFactoryTest, RandomLinesTurnIntoExactCones) {
    std::mt19937 rng(35104);
    std::uniform_real_distribution<double> radius(0.2, 5), height(-4, 4), turn(20, 360);
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        Db()->BeginNewDocument();
        Revolve r;
        const Point3d a{radius(rng), 0, height(rng)};
        const Point3d b{trial % 3 == 0 ? a.x : radius(rng), 0, a.z + 0.5 + std::abs(height(rng))};
        r.scene.Add(CreateLineObject(a, b));
        r.Axis({0, 0, 0}, {0, 0, 1});
        r.factory->SetDoubleInput(3, turn(rng));
        std::vector<BRep*> out = r.Results();
        ASSERT_EQ(out.size(), 1u);
        ASSERT_NE(out[0], nullptr);
        SampleFaces(out[0], 8, [&](const IwPoint3d& p) {
            const double s = (p.z - a.z) / (b.z - a.z);
            EXPECT_NEAR(Radius(p), a.x + s * (b.x - a.x), 1e-9);
        });
    }
}

TEST_F(RevolveFactoryTest, AProfileCrossingTheAxisTurnsOneSide) {
    // From x = -1 to x = 3: the piece at positive x is the longer one.
    Revolve r;
    r.scene.Add(CreateLineObject({-1, 0, 0}, {3, 0, 4}));
    r.Axis({0, 0, -5}, {0, 0, 5});
    std::vector<BRep*> out = r.Results();
    ASSERT_EQ(out.size(), 1u);
    double lowest = 1e9, widest = 0;
    SampleFaces(out[0], 8, [&](const IwPoint3d& p) {
        lowest = std::min(lowest, p.z);
        widest = std::max(widest, Radius(p));
    });
    EXPECT_NEAR(lowest, 1, 1e-6); // where the line meets the axis
    EXPECT_NEAR(widest, 3, 1e-6);
}

TEST_F(RevolveFactoryTest, AProfileJustOffTheAxisPlaneIsMovedIntoIt) {
    struct Case {
        double offset;
        bool moved;
    };
    for (const Case& c : {Case{0.0015, true}, Case{0.003, false}}) {
        SCOPED_TRACE(c.offset);
        Db()->BeginNewDocument();
        Revolve r;
        const Point3d points[] = {{0, c.offset, 0}, {2, c.offset, 0}, {2, c.offset, 3}, {0, c.offset, 3}};
        r.scene.Add(CreatePolylineObject(points, 4));
        r.Axis({0, 0, 0}, {0, 0, 1});
        r.factory->SetBoolInput(4, true);
        std::vector<BRep*> out = r.Results();
        ASSERT_EQ(out.size(), 1u);
        ASSERT_NE(out[0], nullptr);
        // Vertices near but off the axis remain only when the profile was not moved.
        bool nearAxis = false;
        IwBrep* kernel = out[0]->GetIwBrep();
        for (size_t i = 0; i < kernel->GetVertexCount(); ++i) {
            const double d = Radius(kernel->GetVertex(i)->GetPoint());
            nearAxis = nearAxis || (d > 1e-9 && d < 0.01);
        }
        EXPECT_EQ(nearAxis, !c.moved);
        if (c.moved) {
            EXPECT_TRUE(out[0]->IsManifoldSolid());
            EXPECT_NEAR(std::abs(VolumeOf(out[0])), M_PI * 4 * 3, 1e-6 * M_PI * 12);
        }
    }
}

TEST_F(RevolveFactoryTest, MissingOrDegenerateInputsMakeNothing) {
    struct Case {
        const char* what;
        bool objects, start, end;
        Point3d endPoint;
    };
    const Case cases[] = {
        {"no objects", false, true, true, {0, 0, 1}},
        {"no axis start", true, false, true, {0, 0, 1}},
        {"no axis end", true, true, false, {0, 0, 1}},
        {"coincident axis points", true, true, true, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        ComPtr<RevolveFactory> factory = MakeFactory<RevolveFactory>();
        Scene scene;
        scene.Add(CreateLineObject({1, 0, 0}, {1, 0, 1}));
        if (c.objects)
            factory->SetObjectListInput(0, scene.list.Get());
        if (c.start)
            factory->SetPointInput(1, {0, 0, 0});
        if (c.end)
            factory->SetPointInput(2, c.endPoint);
        EXPECT_EQ(factory->update(), S_OK);
        EXPECT_TRUE(factory->GetCreatedObjectVector().empty());
    }
}

// The display meshes of the faces of revolution lie on them and cover them: a cylinder with its two end
// discs (area 2 pi r (r + h)), whole and as a quarter.
TEST_F(RevolveFactoryTest, DisplayMeshesLieOnTheTurnedFacesAndCoverThem) {
    const double radius = 2, height = 3;
    for (double angle : {360.0, 90.0}) {
        SCOPED_TRACE(angle);
        Db()->BeginNewDocument();
        Revolve r;
        AddRectangleProfile(r, radius, height);
        r.Axis({0, 0, 0}, {0, 0, 1});
        r.factory->SetDoubleInput(3, angle);
        std::vector<BRep*> out = r.Results();
        ASSERT_EQ(out.size(), 1u);
        ASSERT_NE(out[0], nullptr);
        ASSERT_TRUE(out[0]->EnsureDisplayMeshes());
        double area = 0;
        size_t triangles = 0;
        for (Face* face : out[0]->GetFaces()) {
            ASSERT_TRUE(face->GetDisplayMeshes());
            for (const DisplayMeshChunk& chunk : *face->GetDisplayMeshes())
                for (uint32_t i = 0; i + 2 < chunk.indexCount; i += 3) {
                    const DisplayVertex* v[3] = {&chunk.vertices[chunk.indices[i]],
                                                 &chunk.vertices[chunk.indices[i + 1]],
                                                 &chunk.vertices[chunk.indices[i + 2]]};
                    for (const DisplayVertex* p : v) {
                        const double rr = std::hypot(p->x, p->y);
                        const bool onSide = std::abs(rr - radius) < 1e-4,
                                   onEnd = std::abs(p->z) < 1e-4 || std::abs(p->z - height) < 1e-4;
                        EXPECT_TRUE(onSide || (onEnd && rr <= radius + 1e-4))
                            << p->x << " " << p->y << " " << p->z;
                    }
                    const Point3d a(v[1]->x - v[0]->x, v[1]->y - v[0]->y, v[1]->z - v[0]->z);
                    const Point3d b(v[2]->x - v[0]->x, v[2]->y - v[0]->y, v[2]->z - v[0]->z);
                    area += 0.5 * CrossProduct(a, b).Length();
                    ++triangles;
                }
        }
        EXPECT_GT(triangles, 0u);
        const double exact = angle / 360 * 2 * M_PI * radius * (radius + height);
        EXPECT_NEAR(area, exact, 0.01 * exact);
    }
}

struct RailRevolve {
    ComPtr<RailRevolveFactory> factory = MakeFactory<RailRevolveFactory>();
    Scene scene;
    std::vector<BRep*> Run(GeomObjectBase* profile, GeomObjectBase* rail) {
        scene.Add(profile);
        scene.Add(rail);
        factory->setInput(0, Variant::Dispatch(ToIVynGeomObject(profile)));
        factory->setInput(1, Variant::Dispatch(ToIVynGeomObject(rail)));
        factory->SetPointInput(2, {0, 0, 0});
        factory->SetPointInput(3, {0, 0, 1});
        return UpdateAndCollectBReps(factory);
    }
};

TEST_F(RevolveFactoryTest, RailRevolveFollowsTheRailFromWhereItMeetsTheProfile) {
    // The profile stands at radius 1; the rail, an ellipse through it, sets the distance from the axis.
    ParamPlane frame;
    RailRevolve r;
    std::vector<BRep*> out = r.Run(CreateLineObject({1, 0, 0}, {1, 0, 2}), CreateEllipseObject(frame, 1, 2));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_NE(out[0], nullptr);
    SampleFaces(out[0], 10, [&](const IwPoint3d& p) {
        // On the elliptic cylinder x² + y²/4 = 1.
        EXPECT_NEAR(p.x * p.x + p.y * p.y / 4, 1, 1e-6);
        EXPECT_GE(p.z, -1e-9);
        EXPECT_LE(p.z, 2 + 1e-9);
    });
}

TEST_F(RevolveFactoryTest, ARailMissingTheProfileScalesByTheProfilesLargestDistance) {
    // A cone profile from radius 1 to 2; the rail circle of radius 3 never meets it: scale 1/2.
    ParamPlane frame;
    frame.origin = {0, 0, -1};
    RailRevolve r;
    std::vector<BRep*> out =
        r.Run(CreateLineObject({1, 0, 0}, {2, 0, 2}), CreateCircleObject(frame, 3, nullptr));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_NE(out[0], nullptr);
    SampleFaces(out[0], 10, [&](const IwPoint3d& p) {
        // The profile's radius 1 + z/2 times 3/2.
        EXPECT_NEAR(Radius(p), 1.5 * (1 + p.z / 2), 1e-6);
    });
}

TEST_F(RevolveFactoryTest, RailRevolveWithoutARailMakesNothing) {
    ComPtr<RailRevolveFactory> factory = MakeFactory<RailRevolveFactory>();
    Scene scene;
    GeomObjectBase* profile = scene.Add(CreateLineObject({1, 0, 0}, {1, 0, 2}));
    factory->setInput(0, ObjectValue(profile));
    factory->SetPointInput(2, {0, 0, 0});
    factory->SetPointInput(3, {0, 0, 1});
    EXPECT_EQ(factory->update(), S_OK);
    EXPECT_TRUE(factory->GetCreatedObjectVector().empty());
}

} // namespace
