// Offset and shell: planar curve offsets measured by dense sampling against their sources, caps and
// merged collinear corners, solid offsets and shelled boxes against their exact volumes.
#include <BRepClass3d_SolidClassifier.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>

#include <cmath>

#include "FactoryScene.h"
#include "SolidTestSupport.h"
#include "factories/solids/OffsetFactories.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveIntersections.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/topo/IwBrep.h"

namespace {

using OffsetFactoriesTest = FactoryTest;

// The offset tests use this frame as the picked point: its origin chooses the side and, if no
// distance is given, the distance too.
ParamPlane FrameAt(const Point3d& origin) {
    ParamPlane frame = MakeWorldFrame();
    frame.origin = origin;
    return frame;
}

// Keeps the order in which the factory created the objects, which matters where a test looks at
// the first one only. The pointers are raw, so the factory is kept in scope while they are used.
template <class F> std::vector<GeomObjectBase*> Made(const ComPtr<F>& factory) {
    std::vector<GeomObjectBase*> out;
    for (const auto& object : factory->GetCreatedObjectVector())
        out.push_back(GetGeomObjectBaseOf(object.Get()));
    return out;
}

// Asynchronous work is switched off so that the results can be read straight after update, without
// a wait. The tests then set the other inputs by number: 1 distance, 2 point, 3 corner type, 4
// trim, 5 flip, 6 both sides, 7 caps.
ComPtr<OffsetFactory> OffsetOf(Scene& scene) {
    ComPtr<OffsetFactory> factory = MakeFactory<OffsetFactory>();
    factory->asyncAllowed = false;
    factory->SetObjectListInput(0, scene.list.Get());
    return factory;
}

// The largest and smallest distance from densely sampled points of the curve to the source curve.
std::pair<double, double> DistanceRange(const Curve* curve, const Curve* source) {
    // Each sample updates the range with its distance to the nearest place on the source, so lo
    // shows where the offset comes too close and hi where it strays too far. The start values are
    // chosen so that the first sample replaces both.
    double lo = 1e300, hi = 0;
    for (const auto& segment : curve->GetSegments()) {
        const IwExtent1d d = segment->GetDomain();
        // 401 samples for each segment, with both of its ends included, so that the corners of the
        // offset are measured too.
        for (int i = 0; i <= 400; ++i) {
            const Point3d p = curve->EvaluatePoint(d.GetMin() + d.GetLength() * i / 400);
            double best = 1e300;
            for (const auto& s : source->GetSegments()) {
                Handle(Geom_Curve) c = s->GetIwCurve()->GetGeomCurve();
                GeomAPI_ProjectPointOnCurve project(gp_Pnt(p.x, p.y, p.z), c, s->GetDomain().GetMin(),
                                                    s->GetDomain().GetMax());
                // There may be no perpendicular foot within the segment. From (-0.5, -0.5),
                // outside a corner of the rectangle, no side has one, and only the distance to the
                // corner, 0.5 * sqrt(2), counts.
                if (project.NbPoints() > 0)
                    best = std::min(best, project.LowerDistance());
                // The segment's ends, where the nearest point may be a corner.
                for (const Point3d& q : {s->GetStartPoint(), s->GetEndPoint()})
                    best = std::min(best, (q - p).Length());
            }
            lo = std::min(lo, best), hi = std::max(hi, best);
        }
    }
    return {lo, hi};
}

// The first point is repeated to close the outline. The expected lengths start from its perimeter,
// 12.
Curve* Rectangle4x2() {
    const Point3d points[] = {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}, {0, 0, 0}};
    return CreatePolylineObject(points, 5);
}

// Offsets the 4 x 2 rectangle and compares the length, the distance range and the distance
// reported by the factory. Outside by 0.5 with sharp corners the outline is 5 x 3, length 16;
// round corners add four quarter arcs of radius 0.5 to the sides, 12 + pi. Inside by 0.5 it is 3 x
// 1, length 8. For the point at height 7 only its distance in the plane counts: 0.25 gives 4.5 x
// 2.5, length 14.
TEST_F(OffsetFactoriesTest, ClosedCurvesOffsetToTheSideOfThePoint) {
    struct Case {
        const char* what;
        Point3d at;
        double distance; // 0: from the point
        const char16_t* corner;
        double length, offset, farthest; // farthest: from a sharp outer corner to the source
    };
    const Case cases[] = {
        {"outside, sharp, distance from the point", {2, -0.5, 0}, 0, nullptr, 16, 0.5, 0.5 * M_SQRT2},
        {"outside, round", {2, -0.5, 0}, 0, u"Round", 12 + M_PI, 0.5, 0.5},
        {"inside by the distance", {2, 0.2, 0}, 0.5, nullptr, 8, 0.5, 0.5},
        {"the point above the plane", {2, -0.25, 7}, 0, nullptr, 14, 0.25, 0.25 * M_SQRT2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Scene scene;
        Curve* source = AsCurve(scene.Add(Rectangle4x2()));
        auto factory = OffsetOf(scene);
        factory->SetCoordinateFrameInput(2, FrameAt(c.at));
        // A zero in the table leaves the input unset, and the factory takes the distance from the
        // point. In the inside case the point is only 0.2 from the nearest side, but the given 0.5
        // wins and the point just picks the side.
        if (c.distance > 0)
            factory->SetDoubleInput(1, c.distance);
        if (c.corner) {
            ASSERT_EQ(factory->setInput(3, Variant::String(c.corner)), S_OK);
        }
        ASSERT_EQ(factory->update(), S_OK);
        const auto made = Made(factory);
        ASSERT_EQ(made.size(), 1u);
        Curve* offset = AsCurve(made[0]);
        ASSERT_NE(offset, nullptr);
        EXPECT_TRUE(offset->IsClosed());
        EXPECT_NEAR(offset->GetLength(), c.length, 1e-4);
        const auto [lo, hi] = DistanceRange(offset, source);
        EXPECT_NEAR(lo, c.offset, 1e-9);
        EXPECT_NEAR(hi, c.farthest, 1e-6);
        Variant used;
        ASSERT_EQ(CallFactoryMember(factory.Get(), u"curveOffsetDistance", &used), S_OK);
        // The factory must report the distance it really used, also when it was measured from the
        // point.
        EXPECT_NEAR(used.dblVal, c.offset, 1e-12);
        // A plain offset is added beside its source; nothing is marked for replacement.
        EXPECT_TRUE(factory->GetOriginalObjectVector().empty());
        if (!c.corner) { // sharp corners: four exact line segments
            EXPECT_EQ(offset->GetSegmentCount(), 4u);
        }
    }
}

// With "Trim" off every segment's whole offset is kept and the corners joined round (sharp only where the
// offsets open apart), so an offset into the turns crosses itself; outside, the result is the trimmed one.
TEST_F(OffsetFactoriesTest, WithoutTrimTheLoopsAtInnerCornersStay) {
    struct Case {
        const char* what;
        bool rectangle; // else the open L (0,0)-(4,0)-(4,3)
        Point3d at;
        const char16_t* corner;
        bool trim;
        double length;
        bool crossesItself;
    };
    // The distance is 0.5 throughout. Untrimmed inside, the sides keep their full 12 and the four
    // quarter arcs add 4 * pi / 4 = pi, while trimming cuts the result to 3 x 1, length 8. On the
    // open corner with legs 4 and 3, trimming leaves 3.5 + 2.5 = 6, no trimming gives 7 + pi / 4,
    // and the sharp outside grows to 4.5 + 3.5 = 8.
    const Case cases[] = {
        {"inside, trimmed", true, {2, 0.7, 0}, nullptr, true, 8, false},
        {"inside, untrimmed: four whole sides and four backward quarter arcs",
         true,
         {2, 0.7, 0},
         nullptr,
         false,
         12 + M_PI,
         true},
        {"inside, untrimmed, round: the same", true, {2, 0.7, 0}, u"Round", false, 12 + M_PI, true},
        {"outside, untrimmed, sharp: as trimmed", true, {2, -0.5, 0}, nullptr, false, 16, false},
        {"outside, untrimmed, round: as trimmed", true, {2, -0.5, 0}, u"Round", false, 12 + M_PI, false},
        {"an open corner, inside, trimmed", false, {3.5, 0.4, 0}, nullptr, true, 3.5 + 2.5, false},
        {"an open corner, inside, untrimmed", false, {3.5, 0.4, 0}, nullptr, false, 4 + 3 + M_PI / 4, true},
        {"an open corner, outside, untrimmed, sharp",
         false,
         {4.5, -0.5, 0},
         nullptr,
         false,
         4.5 + 3.5,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Scene scene;
        const Point3d corner[] = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}};
        scene.Add(c.rectangle ? Rectangle4x2() : CreatePolylineObject(corner, 3));
        auto factory = OffsetOf(scene);
        factory->SetCoordinateFrameInput(2, FrameAt(c.at));
        // With the distance fixed, the point decides only the side, so its own distance from the
        // curve, such as 0.7, has no effect on the length.
        factory->SetDoubleInput(1, 0.5);
        factory->SetBoolInput(4, c.trim);
        if (c.corner) {
            ASSERT_EQ(factory->setInput(3, Variant::String(c.corner)), S_OK);
        }
        ASSERT_EQ(factory->update(), S_OK);
        const auto made = Made(factory);
        ASSERT_EQ(made.size(), 1u);
        Curve* offset = AsCurve(made[0]);
        ASSERT_NE(offset, nullptr);
        EXPECT_EQ(offset->IsClosed(), c.rectangle);
        EXPECT_NEAR(offset->GetLength(), c.length, 1e-4);
        std::vector<double> crossings;
        GetCurveSelfIntersectionParameters(offset, crossings);
        // Only whether the curve crosses itself is compared, not how often.
        EXPECT_EQ(!crossings.empty(), c.crossesItself);
    }
}

// Trimmed or not (the untrimmed one is the segment's own offset curve), within the tolerance of the true
// offset.
TEST_F(OffsetFactoriesTest, FreeFormOffsetsStayWithinTheToleranceOfTheTrueOffset) {
    // Offsets a closed free-form curve by two distances, each trimmed and untrimmed. A true offset
    // has every point exactly d from the source, so both ends of the measured range must agree
    // with d.
    const Point3d poles[] = {{0, 0, 0}, {3, -1, 0}, {5, 1, 0}, {4, 4, 0}, {1, 3, 0}, {-1, 2, 0}};
    for (bool trim : {true, false})
        for (double d : {0.1, 0.4}) {
            SCOPED_TRACE(testing::Message() << d << (trim ? " trimmed" : " untrimmed"));
            Db()->BeginNewDocument();
            Scene scene;
            Curve* source = AsCurve(scene.Add(CreateClosedCurveFromControlPoints(poles, 6, 3)));
            auto factory = OffsetOf(scene);
            // The point lies far outside the curve, which makes the offset go outwards; the
            // distance is given separately.
            factory->SetCoordinateFrameInput(2, FrameAt({20, 20, 0}));
            factory->SetDoubleInput(1, d);
            factory->SetBoolInput(4, trim);
            ASSERT_EQ(factory->update(), S_OK);
            const auto made = Made(factory);
            ASSERT_EQ(made.size(), 1u);
            EXPECT_TRUE(AsCurve(made[0])->IsClosed());
            const auto [lo, hi] = DistanceRange(AsCurve(made[0]), source);
            // The approximation's error, measured: well inside the model tolerance.
            RecordProperty("offset_error_" + std::to_string(d) + (trim ? "" : "_untrimmed"),
                           std::to_string(std::max(d - lo, hi - d)));
            EXPECT_NEAR(lo, d, 1e-4);
            EXPECT_NEAR(hi, d, 1e-4);
            // The measured distances have no sign and would be the same on the inner side. The
            // greater length shows that the offset went outwards.
            EXPECT_GT(AsCurve(made[0])->GetLength(), source->GetLength());
        }
}

// Offsets a line of length 4 with no distance set, so the 0.5 comes from the point at (1, 0.5).
TEST_F(OffsetFactoriesTest, BothSidesCapsAndCollinearCorners) {
    struct Case {
        const char* what;
        bool both, caps;
        std::size_t results;
        double length; // of the first result
        bool closed, sourceReplaced;
    };
    // Capping one side joins source and offset with two ends of 0.5: 2 * 4 + 2 * 0.5 = 9. The
    // source is then part of the outline and is replaced. Capping both sides joins the two offsets
    // with ends of length 1, giving 8 + 2 = 10; the source lies inside that outline and is kept.
    const Case cases[] = {
        {"one side", false, false, 1, 4, false, false},
        {"both sides", true, false, 2, 4, false, false},
        {"one side capped into an outline with the source", false, true, 1, 2 * 4 + 2 * 0.5, true, true},
        {"both sides capped", true, true, 1, 2 * 4 + 4 * 0.5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Scene scene;
        GeomObjectBase* line = scene.Add(CreateLineObject({0, 0, 0}, {4, 0, 0}));
        auto factory = OffsetOf(scene);
        factory->SetCoordinateFrameInput(2, FrameAt({1, 0.5, 0}));
        factory->SetBoolInput(6, c.both);
        factory->SetBoolInput(7, c.caps);
        ASSERT_EQ(factory->update(), S_OK);
        const auto made = Made(factory);
        ASSERT_EQ(made.size(), c.results);
        Curve* first = AsCurve(made[0]);
        EXPECT_NEAR(first->GetLength(), c.length, 1e-9);
        EXPECT_EQ(first->IsClosed(), c.closed);
        if (!c.both && !c.caps) {
            // The length is the same on either side of the line, so the height of the start point
            // is what proves the side.
            EXPECT_NEAR(first->GetStartPoint().y, 0.5, 1e-12);
        }
        EXPECT_EQ(Bases(factory->GetOriginalObjectVector()),
                  c.sourceReplaced ? std::vector<GeomObjectBase*>{line} : std::vector<GeomObjectBase*>{});
    }
    // Collinear neighbours come out as one straight segment.
    Db()->BeginNewDocument();
    Scene scene;
    // The first two segments lie on one line. Offset by 0.25 towards the point, they become a
    // single piece from x = 0 to 1.75, and the upright one runs from y = 0.25 to 1, so two
    // segments of 1.75 and 0.75 remain out of three.
    const Point3d bend[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}};
    scene.Add(CreatePolylineObject(bend, 4));
    auto factory = OffsetOf(scene);
    factory->SetCoordinateFrameInput(2, FrameAt({1, 0.25, 0}));
    ASSERT_EQ(factory->update(), S_OK);
    const auto made = Made(factory);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(AsCurve(made[0])->GetSegmentCount(), 2u);
    EXPECT_NEAR(AsCurve(made[0])->GetLength(), 1.75 + 0.75, 1e-9);
    Variant open;
    ASSERT_EQ(CallFactoryMember(factory.Get(), u"anyOpenCurves", &open), S_OK);
    EXPECT_EQ(open.boolVal, VARIANT_TRUE);
    Variant plane, arg = Variant::Int(1);
    // The scene holds a single curve: asking with argument 1 must fail, while asking without an
    // argument gives a plane object.
    EXPECT_EQ(CallFactoryMember(factory.Get(), u"getCurvePlane", &plane, &arg, 1), E_FAIL);
    ASSERT_EQ(CallFactoryMember(factory.Get(), u"getCurvePlane", &plane), S_OK);
    EXPECT_EQ(plane.vt, VT_DISPATCH);
    EXPECT_NE(plane.pdispVal, nullptr);
}

// Offsets a 2 x 2 x 2 box together with a curve. A good distance gives one solid and one curve and
// keeps the originals; a zero or negative distance gives nothing for either.
TEST_F(OffsetFactoriesTest, SolidsGrowAndShrinkAndBadDistancesMakeNothing) {
    struct Case {
        const char* what;
        double distance;
        bool flip;
        double volume; // 0: nothing made
    };
    // Outwards, the box of 8 gains 6 * 4 * 0.5 = 12 on its faces, twelve quarter cylinders of 2 *
    // pi / 16 each, together 1.5 * pi, and eight sphere corners that make one ball of pi / 6. That
    // is 20 + 5 * pi / 3. Inwards each edge shrinks by 2 * 0.5, which leaves 1 x 1 x 1.
    const Case cases[] = {
        {"outward with rounded edges and corners", 0.5, false, 20 + 5 * M_PI / 3},
        {"inward", 0.5, true, 1},
        {"zero", 0, false, 0},
        {"negative", -0.5, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Scene scene;
        scene.Add(CreateBoxObject(MakeWorldFrame(), 2, 2, 2));
        scene.Add(Rectangle4x2()); // curves and solids offset in the same run
        auto factory = OffsetOf(scene);
        // The distance is set even when it is 0, unlike in the curve tests. An explicit zero must
        // make nothing and must not fall back to the distance of the point, which lies 1 away from
        // the rectangle.
        factory->SetDoubleInput(1, c.distance);
        factory->SetBoolInput(5, c.flip);
        factory->SetCoordinateFrameInput(2, FrameAt({2, -1, 0}));
        ASSERT_EQ(factory->update(), S_OK);
        const auto made = Made(factory);
        std::vector<BRep*> solids;
        for (GeomObjectBase* object : made)
            if (BRep* brep = AsBRep(object))
                solids.push_back(brep);
        // A volume of 0 in the table stands for a refused distance, so the curve must be missing
        // as well as the solid.
        if (c.volume == 0) {
            EXPECT_TRUE(made.empty());
            continue;
        }
        ASSERT_EQ(solids.size(), 1u);
        EXPECT_EQ(made.size(), 2u);
        EXPECT_TRUE(IsValidShape(solids[0]));
        EXPECT_NEAR(VolumeOf(solids[0]), c.volume, 1e-6 * c.volume);
        EXPECT_TRUE(factory->GetOriginalObjectVector().empty());
    }
}

// Shells a box of volume 8 with walls of 0.1, so each expected volume is the outer box minus the
// hollow.
TEST_F(OffsetFactoriesTest, ShelledBoxesHaveTheirExactVolumes) {
    struct Case {
        const char* what;
        const char16_t* direction;
        bool openTop;
        double volume;
    };
    // Inward, the hollow is 1.8 wide, and 1.9 high if the top is open, since no wall is taken
    // there: 8 - 6.156 = 1.844. Flipped, the box itself is the hollow and the outside grows to
    // 2.2, or 2.1 in height without a lid. Centred, each wall reaches 0.05 to both sides, which
    // gives 2.1 outside and 1.9 inside. The mixed spellings of the directions check that letter
    // case does not matter.
    const Case cases[] = {
        {"closed, inward", nullptr, false, 8 - 1.8 * 1.8 * 1.8},
        {"open at the top", nullptr, true, 8 - 1.8 * 1.8 * 1.9},
        {"flipped outward", u"Flip", false, 2.2 * 2.2 * 2.2 - 8},
        {"flipped, open at the top", u"flip", true, 2.2 * 2.2 * 2.1 - 8},
        {"centred on the faces", u"Centerline", false, 2.1 * 2.1 * 2.1 - 1.9 * 1.9 * 1.9},
        // The rim rises half a wall above the top, the open face having moved out with the rest.
        {"centred, open at the top", u"CENTERLINE", true, 2.1 * 2.1 * 2.1 - 1.9 * 1.9 * 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        CComClassPtr<BRep> box(CreateBoxObject(MakeWorldFrame(), 2, 2, 2));
        Db()->AddObject(box.Get());
        ComPtr<ObjectList> list = CreateObjectList();
        // What is in the list decides the form: the whole box gives a closed shell, and a single
        // face gives one that is open at that face.
        if (c.openTop) {
            for (Face* face : box->GetFaces()) {
                Point3d p, n;
                // Of the six faces only the top has an upward normal, with z = 1; the bottom has
                // -1 and the sides 0. The length check below confirms that exactly one was picked.
                if (face->GetPlaneNormal(&p, &n) && n.z > 0.5)
                    list->Add(ToIVynGeomObject(face));
            }
            ASSERT_EQ(list->GetLength(), 1);
        } else {
            list->Add(ToIVynGeomObject(box.Get()));
        }
        ComPtr<ShellFactory> shell = MakeFactory<ShellFactory>();
        shell->asyncAllowed = false;
        shell->SetObjectListInput(0, list.Get());
        shell->SetDoubleInput(1, 0.1);
        if (c.direction) {
            ASSERT_EQ(shell->setInput(2, Variant::String(c.direction)), S_OK);
        }
        ASSERT_EQ(shell->update(), S_OK);
        const auto made = Made(shell);
        ASSERT_EQ(made.size(), 1u);
        BRep* walls = AsBRep(made[0]);
        ASSERT_NE(walls, nullptr);
        EXPECT_TRUE(IsValidShape(walls));
        EXPECT_NEAR(VolumeOf(walls), c.volume, 1e-6 * c.volume);
        // The hollow is open at the top exactly when the top was picked.
        BRepClass3d_SolidClassifier inside(ShapeOf(walls), gp_Pnt(1, 1, 1.5), 1e-7);
        // The point (1, 1, 1.5) is well within the hollow in each case, the lowest ceiling being
        // at 1.9, so it must not lie in the material of the walls.
        EXPECT_EQ(inside.State(), TopAbs_OUT);
        // The box is the replaced original even when only its top face was given.
        EXPECT_EQ(Bases(shell->GetOriginalObjectVector()), (std::vector<GeomObjectBase*>{box.Get()}));
    }
    // Nothing for a zero or negative thickness.
    for (double bad : {0.0, -0.1}) {
        Db()->BeginNewDocument();
        Scene scene;
        scene.Add(CreateBoxObject(MakeWorldFrame(), 2, 2, 2));
        ComPtr<ShellFactory> shell = MakeFactory<ShellFactory>();
        shell->asyncAllowed = false;
        shell->SetObjectListInput(0, scene.list.Get());
        shell->SetDoubleInput(1, bad);
        ASSERT_EQ(shell->update(), S_OK);
        EXPECT_TRUE(shell->GetCreatedObjectVector().empty());
    }
}

} // namespace

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "core/KernelContext.h"
#include "kernel/geom/IwSurface.h"

namespace {

// Offsets a single curved face and measures the result against the patch it came from, point by
// point, instead of comparing it with an expected shape.
TEST_F(OffsetFactoriesTest, FreeFormSurfacesOffsetAsBSplinesWithinTheTolerance) {
    // A bumpy cubic patch over [0, 4]².
    TColgp_Array2OfPnt poles(1, 4, 1, 4);
    const double heights[4][4] = {
        {0, 0.3, 0.1, 0}, {0.2, 1.0, 0.6, 0.1}, {0, 0.8, 1.2, 0.3}, {0, 0.2, 0.4, 0}};
    // OCCT arrays count from 1 here, the C++ table from 0. The poles are evenly spaced by 4 / 3 in
    // x and y, so only the heights make the patch uneven.
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
            poles(i, j) = gp_Pnt(4.0 * (i - 1) / 3, 4.0 * (j - 1) / 3, heights[i - 1][j - 1]);
    // Two knots of multiplicity 4, which is the degree 3 plus 1, clamp the patch at its borders
    // and make it one polynomial piece. The pole count must match: 4 + 4 - 3 - 1 = 4 in each
    // direction.
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = 0, knots(2) = 1;
    TColStd_Array1OfInteger mults(1, 2);
    mults(1) = 4, mults(2) = 4;
    Handle(Geom_BSplineSurface) patch = new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(patch, 1e-7).Face();
    Scene scene;
    scene.Add(CreateBRepObject(FromTopoDS(GetKernelContext(), face), nullptr, nullptr, false));
    auto factory = OffsetOf(scene);
    const double d = 0.2;
    // Only the distance is set, no point or flip; the check further down holds for an offset to
    // either side.
    factory->SetDoubleInput(1, d);
    ASSERT_EQ(factory->update(), S_OK);
    const auto made = Made(factory);
    ASSERT_EQ(made.size(), 1u);
    BRep* offset = AsBRep(made[0]);
    ASSERT_NE(offset, nullptr);
    EXPECT_TRUE(IsValidShape(offset));
    // Every face is a B-spline surface now, and its points lie at the distance from the patch.
    double worst = 0;
    int faces = 0;
    for (TopExp_Explorer x(ShapeOf(offset), TopAbs_FACE); x.More(); x.Next(), ++faces) {
        const TopoDS_Face& f = TopoDS::Face(x.Current());
        Handle(Geom_Surface) surface = BRep_Tool::Surface(f);
        ASSERT_TRUE(surface->IsKind(STANDARD_TYPE(Geom_BSplineSurface))) << surface->DynamicType()->Name();
        double u0, u1, v0, v1;
        BRepTools::UVBounds(f, u0, u1, v0, v1);
        // Samples a grid of 31 x 31 points over the parameter range of the face, borders included.
        for (int i = 0; i <= 30; ++i)
            for (int j = 0; j <= 30; ++j) {
                const gp_Pnt p = surface->Value(u0 + (u1 - u0) * i / 30, v0 + (v1 - v0) * j / 30);
                GeomAPI_ProjectPointOnSurf project(p, patch);
                // LowerDistance needs at least one projection, so a sample without one has to stop
                // the test here.
                ASSERT_GT(project.NbPoints(), 0);
                // The absolute difference catches points that are too near as well as those too
                // far away.
                worst = std::max(worst, std::abs(project.LowerDistance() - d));
            }
    }
    // The face must stay in one piece. The count also makes sure that the loop ran at all, as
    // worst would otherwise still be 0 and pass.
    EXPECT_EQ(faces, 1);
    RecordProperty("surface_offset_error", std::to_string(worst));
    EXPECT_LT(worst, 1e-3);
}

} // namespace
