/*
 * Extrudes rectangles, circles, lines and planar faces through the factory's numbered inputs and
 * compares the B-reps made with volumes, face counts and z ranges worked out by hand. Most tests
 * fill an Extrusion, which wires a fresh factory to an object list, set the inputs by index, and
 * then call Results(), which runs update() and hands back the shapes. Inputs have to be set before
 * Results(), and relations and replaced originals are read after it. Where a test loops over
 * cases, each case opens a new document and builds its own Extrusion, so no profile or input
 * carries over.
 */
#include <cmath>
#include <random>

#include "FactoryTestSupport.h"
#include "SolidTestSupport.h"
#include "factories/solids/ExtrudeFactory.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"

namespace {

using ExtrudeFactoryTest = FactoryTest;

// One factory with its object list already connected to input 0. Profiles may be added after
// construction, because the factory is given the list itself and update() is not run until
// Results().
struct Extrusion {
    ComPtr<ExtrudeFactory> factory = MakeCom<ExtrudeFactory>();
    ComPtr<ObjectList> list = CreateObjectList();
    std::vector<CComClassPtr<GeomObjectBase>> sources;

    Extrusion() {
        factory->Initialize(nullptr);
        factory->SetObjectListInput(0, list.Get());
    }
    // Puts the object into a smart pointer before the database and the list see it, so the test
    // holds it for as long as the Extrusion lives. The returned pointer is the argument, which
    // allows creation and adding in one expression.
    GeomObjectBase* Add(GeomObjectBase* object) {
        sources.emplace_back(object);
        GetGeometryDatabase()->AddObject(object);
        list->Add(ToIVynGeomObject(object));
        return object;
    }
    // Runs the update and returns raw pointers that hold no reference, so use them while the
    // Extrusion is alive. The status check is an EXPECT because googletest's ASSERT macros cannot
    // be used in a function that returns a value; after a failed update the vector is still read.
    std::vector<BRep*> Results() {
        EXPECT_EQ(factory->update(), S_OK);
        std::vector<BRep*> out;
        for (const auto& object : factory->GetCreatedObjectVector())
            out.push_back(AsBRep(GetGeomObjectBaseOf(object.Get())));
        return out;
    }
};

ParamPlane FrameAt(double z, bool flipped = false) {
    ParamPlane frame;
    frame.origin = {0, 0, z};
    // Swapping the x and y axes while negating z keeps the frame right-handed: (0,1,0) × (1,0,0) =
    // (0,0,-1).
    if (flipped)
        frame.Set(frame.origin, {0, 1, 0}, {1, 0, 0}, {0, 0, -1});
    return frame;
}

// The ASSERT leaves only this helper, not the calling test, which carries on with its next check.
void ExpectZRange(BRep* brep, double lo, double hi) {
    BoundingBox3d box;
    ASSERT_TRUE(brep->GetBoundingBox(&box));
    EXPECT_NEAR(box.min.z, lo, 1e-6);
    EXPECT_NEAR(box.max.z, hi, 1e-6);
}

TEST_F(ExtrudeFactoryTest, RectangleProfilesByDistancePointAndSides) {
    struct Case {
        const char* what;
        Variant distance, distancePt, cap, bothSides;
        bool solid;
        double volume, zLo, zHi;
    };
    // The profile area is 4 × 3 = 12, so distance 5 gives 60 and -2 gives 24 below the profile.
    // With both sides on, 2 is applied each way: 12 × 4 = 48 over z -2 to 2. An empty variant
    // means that the input is never set.
    const Case cases[] = {
        {"distance", Variant::Double(5), {}, {}, {}, true, 60, 0, 5},
        {"negative distance", Variant::Double(-2), {}, {}, {}, true, 24, -2, 0},
        {"zero distance takes the point", Variant::Double(0), PointValue(7, 7, -2), {}, {}, true, 24, -2, 0},
        {"both sides", Variant::Double(2), {}, {}, Variant::Bool(true), true, 48, -2, 2},
        {"caps off: a tube", Variant::Double(5), {}, Variant::Bool(false), {}, false, 0, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's Extrusion has already been destroyed at the end of its iteration, so
        // the new document starts with no factory still at work.
        Db()->BeginNewDocument();
        Extrusion e;
        e.Add(CreateRectangleObject(FrameAt(0), 4, 3));
        if (c.distance.vt != VT_EMPTY) {
            ASSERT_EQ(e.factory->setInput(2, c.distance), S_OK);
        }
        if (c.distancePt.vt != VT_EMPTY) {
            ASSERT_EQ(e.factory->setInput(1, c.distancePt), S_OK);
        }
        if (c.cap.vt != VT_EMPTY) {
            ASSERT_EQ(e.factory->setInput(5, c.cap), S_OK);
        }
        if (c.bothSides.vt != VT_EMPTY) {
            ASSERT_EQ(e.factory->setInput(6, c.bothSides), S_OK);
        }
        auto results = e.Results();
        ASSERT_EQ(results.size(), 1u);
        BRep* brep = results[0];
        ASSERT_NE(brep, nullptr);
        EXPECT_TRUE(IsValidShape(brep));
        EXPECT_EQ(brep->IsManifoldSolid(), c.solid);
        EXPECT_TRUE(brep->TestFlag2(GeomObjectFlag2_UpdateWithHistory));
        // An uncapped tube encloses no solid, so its four side walls are counted instead of
        // measuring a volume.
        if (c.solid)
            EXPECT_NEAR(VolumeOf(brep), c.volume, 1e-6 * c.volume);
        else
            EXPECT_EQ(brep->GetFaces().size(), 4u);
        ExpectZRange(brep, c.zLo, c.zHi);
        EXPECT_TRUE(e.factory->GetOriginalObjectVector().empty()) << "curve profiles stay";
        ASSERT_EQ(e.factory->GetRelations().size(), 1u);
        EXPECT_EQ(e.factory->GetRelations().front().kind, Relation_MadeFrom);
    }
}

TEST_F(ExtrudeFactoryTest, RandomRectanglesGiveExactVolumes) {
    // The fixed seed gives the same engine sequence on each run, so a failing index can be
    // reproduced.
    std::mt19937 random(7120);
    std::uniform_real_distribution<double> size(0.01, 50), angle(-3, 3);
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        Db()->BeginNewDocument();
        ParamPlane frame;
        frame.SetOriginAndNormal({size(random), -size(random), size(random)},
                                 {angle(random), angle(random), angle(random)});
        // Odd iterations extrude against the normal; the expected volume therefore uses the
        // absolute distance.
        const double w = size(random), h = size(random), d = size(random) * (i % 2 ? -1 : 1);
        Extrusion e;
        e.Add(CreateRectangleObject(frame, w, h));
        e.factory->SetDoubleInput(2, d);
        auto results = e.Results();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(IsValidShape(results[0]));
        EXPECT_TRUE(results[0]->IsManifoldSolid());
        // The tolerance scales with the volume, which can range from about 0.01³ = 1e-6 to 50³ =
        // 125000; one fixed tolerance could not suit both ends.
        EXPECT_NEAR(VolumeOf(results[0]), w * h * std::abs(d), 1e-6 * w * h * std::abs(d));
    }
}

TEST_F(ExtrudeFactoryTest, NestedLoopsOpenCurvesAndOppositeNormals) {
    {
        SCOPED_TRACE("a circle inside a rectangle is a hole");
        Extrusion e;
        e.Add(CreateRectangleObject(FrameAt(0), 4, 3));
        ParamPlane centre = FrameAt(0);
        // The centre of the 4 × 3 rectangle: radius 1 leaves 0.5 to the nearer sides, so the loops
        // do not touch.
        centre.origin = {2, 1.5, 0};
        e.Add(CreateCircleObject(centre, 1, nullptr));
        e.factory->SetDoubleInput(2, 5);
        auto results = e.Results();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(IsValidShape(results[0]));
        EXPECT_TRUE(results[0]->IsManifoldSolid());
        // Four outer walls, two caps and the wall of the hole.
        EXPECT_EQ(results[0]->GetFaces().size(), 7u);
        // OpenCASCADE integrates volumes bounded by extrusions of rational curves only to about 1e-2 (the
        // circle alone gives 5.18 π for 5 π); planar profiles are checked exactly above.
        EXPECT_NEAR(VolumeOf(results[0]), (12 - M_PI) * 5, 1e-2 * 60);
    }
    {
        SCOPED_TRACE("an open curve with caps on is an open surface");
        Db()->BeginNewDocument();
        Extrusion e;
        e.Add(CreateLineObject({0, 0, 0}, {3, 1, 0}));
        e.factory->SetDoubleInput(2, 2);
        // A straight line lies in many planes and so has no normal of its own to extrude along.
        // Inputs 3 and 4 give the direction as two points, here +z, and distance 2 then yields z 0
        // to 2.
        e.factory->SetPointInput(3, {0, 0, 0});
        e.factory->SetPointInput(4, {0, 0, 1});
        auto results = e.Results();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0]->GetFaces().size(), 1u);
        EXPECT_FALSE(results[0]->IsManifoldSolid());
        ExpectZRange(results[0], 0, 2);
    }
    {
        SCOPED_TRACE("parallel profiles with opposite normals extrude the same way");
        Db()->BeginNewDocument();
        Extrusion e;
        e.Add(CreateRectangleObject(FrameAt(0), 4, 3));
        // The flipped frame has its x along world y, so the sizes are swapped to 3 × 4 to match
        // the lower rectangle's footprint.
        e.Add(CreateRectangleObject(FrameAt(10, true), 3, 4));
        e.factory->SetDoubleInput(2, 5);
        auto results = e.Results();
        ASSERT_EQ(results.size(), 2u);
        for (BRep* brep : results) {
            EXPECT_NEAR(VolumeOf(brep), 60, 1e-6 * 60);
            BoundingBox3d box;
            ASSERT_TRUE(brep->GetBoundingBox(&box));
            EXPECT_NEAR(box.max.z - box.min.z, 5, 1e-9);
            // The upper solid must start at z = 10 and rise to 15. Had it followed its own
            // downward normal it would span 5 to 10, and its minimum of 5 would fail here.
            EXPECT_TRUE(std::abs(box.min.z) < 1e-9 || std::abs(box.min.z - 10) < 1e-9) << box.min.z;
        }
    }
}

TEST_F(ExtrudeFactoryTest, PathsAndTheirFallbacks) {
    struct Case {
        const char* what;
        Point3d pathStart, pathEnd;
        bool closedPath;
        Variant distance;
        bool made;
        bool storedReversed;
    };
    const Case cases[] = {
        {"a path when no distance is given", {0, 0, 0}, {0, 0, 7}, false, {}, true, false},
        {"a path whose end is nearer runs reversed", {0, 0, 7}, {0, 0, 0}, false, {}, true, true},
        {"a usable distance wins over the path",
         {0, 0, 0},
         {0, 0, 7},
         false,
         Variant::Double(3),
         true,
         false},
        {"a closed path makes nothing", {}, {}, true, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Extrusion e;
        e.Add(CreateRectangleObject(FrameAt(0), 4, 3));
        // The path is only an input: it goes into neither the object list nor the database, and
        // this pointer holds it during the update.
        CComClassPtr<Curve> path(c.closedPath ? CreateCircleObject(FrameAt(3), 10, nullptr)
                                              : CreateLineObject(c.pathStart, c.pathEnd));
        ASSERT_EQ(e.factory->setInput(7, ObjectValue(path.Get())), S_OK);
        if (c.distance.vt != VT_EMPTY) {
            ASSERT_EQ(e.factory->setInput(2, c.distance), S_OK);
        }
        auto results = e.Results();
        // A closed path is not an error: Results() has already checked that update() returned
        // S_OK, and only the output is empty.
        if (!c.made) {
            EXPECT_TRUE(results.empty());
            continue;
        }
        ASSERT_EQ(results.size(), 1u);
        BRep* brep = results[0];
        EXPECT_TRUE(IsValidShape(brep));
        EXPECT_TRUE(brep->IsManifoldSolid()) << "the ends are capped";
        const double length = c.distance.vt != VT_EMPTY ? 3 : 7;
        EXPECT_NEAR(VolumeOf(brep), 12 * length, 1e-6 * 12 * length);
        // The range is the same for the reversed path, which shows that the solid still starts at
        // the profile and grows upwards although the line was drawn from z = 7 down to 0.
        ExpectZRange(brep, 0, length);
        if (c.distance.vt == VT_EMPTY) {
            // Starts as the opposite of the expected value, so a getter that returns true without
            // writing the flag still fails the comparison.
            bool reversed = !c.storedReversed;
            EXPECT_TRUE(e.factory->GetBoolInput(8, reversed));
            EXPECT_EQ(reversed, c.storedReversed);
        }
    }
}

// Covers both missing halves: a profile with zero distance and neither point nor path, then a
// distance with no object list connected. Both updates succeed and make nothing.
TEST_F(ExtrudeFactoryTest, NothingWithoutAnExtent) {
    Extrusion e;
    e.Add(CreateRectangleObject(FrameAt(0), 4, 3));
    e.factory->SetDoubleInput(2, 0);
    EXPECT_TRUE(e.Results().empty());
    auto bare = MakeCom<ExtrudeFactory>();
    bare->Initialize(nullptr);
    bare->SetDoubleInput(2, 3);
    ASSERT_EQ(bare->update(), S_OK);
    EXPECT_TRUE(bare->GetCreatedObjectVector().empty());
}

TEST_F(ExtrudeFactoryTest, FaceProfiles) {
    struct Case {
        const char* what;
        bool singleFace, cap;
        bool replaced;
        Relation_Type kind;
    };
    // The original is replaced only when a lone surface becomes a capped solid. Without caps the
    // result is just the walls, and a box's face belongs to a larger B-rep, so in both of those
    // cases the source must survive.
    const Case cases[] = {
        {"a lone surface capped is replaced by the solid", true, true, true, Relation_Replaces},
        {"a lone surface without caps stays", true, false, false, Relation_MadeFrom},
        {"a face of a box leaves the box", false, true, false, Relation_MadeFrom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Extrusion e;
        CComClassPtr<BRep> owner;
        if (c.singleFace) {
            owner = CreatePlaneObject(FrameAt(0), 4, 3);
            e.Add(owner.Get());
        } else {
            owner = CreateBoxObject(MakeWorldFrame(), 4, 3, 2);
            // The box is added to the database by hand because only its top face goes into the
            // list; Extrusion::Add would list the whole box.
            GetGeometryDatabase()->AddObject(owner.Get());
            Face* top = nullptr;
            for (Face* face : owner->GetFaces()) {
                Point3d p, n;
                // On an axis-aligned box the normal's z is 1, 0 or -1, so 0.5 singles out the
                // upward face.
                if (face->GetPlaneNormal(&p, &n) && n.z > 0.5)
                    top = face;
            }
            ASSERT_NE(top, nullptr);
            e.list->Add(ToIVynGeomObject(top));
        }
        e.factory->SetDoubleInput(2, 5);
        e.factory->SetBoolInput(5, c.cap);
        auto results = e.Results();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(IsValidShape(results[0]));
        EXPECT_EQ(results[0]->IsManifoldSolid(), c.cap);
        if (c.cap) {
            // 12 × 5 = 60 for the plane and the box top alike; joining the extrusion to the 4 × 3
            // × 2 box would give 84.
            EXPECT_NEAR(VolumeOf(results[0]), 60, 1e-6 * 60);
        }
        EXPECT_EQ(e.factory->GetOriginalObjectVector().size(), c.replaced ? 1u : 0u);
        ASSERT_EQ(e.factory->GetRelations().size(), 1u);
        EXPECT_EQ(e.factory->GetRelations().front().kind, c.kind);
        // The database state is checked after commit(), since update() only lists the originals to
        // be replaced. The owner pointer keeps the B-rep readable even once it has left the
        // database.
        ASSERT_EQ(e.factory->commit(), S_OK);
        EXPECT_EQ(owner->GetDatabaseState() == ObjectDatabaseState_InDatabase, !c.replaced);
    }
}

} // namespace
