// The rebuild-curve factory: refits within the tolerance and point-count rebuilds through equal-length
// points, both checked by dense sampling on random seeded curves; corners kept or smoothed; the inputs'
// display through the factory's life; replacement and its relation.
#include <cmath>
#include <random>

#include "CurveSampling.h"
#include "FactoryScene.h"
#include "factories/curves/RebuildCurveFactory.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveSegment.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

using RebuildCurveFactoryTest = FactoryTest;

// Draws five to nine points and makes a cubic from them, so there are always more than the four
// control points a cubic needs. The curve is not yet in the document; RebuildRun adds it. Results
// depend on the generator's state, so a test that draws more values changes all its later curves.
Curve* RandomCurve(std::mt19937& random, bool closed = false) {
    std::uniform_real_distribution<double> coordinate(-10, 10);
    std::uniform_int_distribution<int> count(5, 9);
    std::vector<Point3d> points(count(random));
    for (Point3d& p : points)
        p = {coordinate(random), coordinate(random), coordinate(random) / 3};
    if (closed)
        return CreateClosedCurveFromControlPoints(points.data(), int(points.size()), 3);
    return CreateCurveObjectFromIwCurve(CurveFromControlPoints(points.data(), int(points.size()), 3), nullptr,
                                        false, false);
}

// Keeps the scene and the factory alive together, so the curves a test reads from Made() stay
// owned while it checks them. A test can set further inputs between construction and Made(),
// because the constructor does not update.
struct RebuildRun {
    Scene scene;
    ComPtr<RebuildCurveFactory> factory = MakeFactory<RebuildCurveFactory>();

    explicit RebuildRun(std::vector<Curve*> curves, const char16_t* mode = nullptr, double tolerance = 0.01) {
        for (Curve* curve : curves)
            scene.Add(curve);
        factory->SetObjectListInput(0, scene.list.Get());
        // Without a mode, input 1 is left unset and the factory rebuilds by point count, as the
        // tests below rely on.
        if (mode)
            factory->setInput(1, Variant::String(mode));
        factory->SetDoubleInput(2, tolerance);
    }
    // Updates on each call. The result has one entry for each created object, and an object that
    // is not a curve gives a null entry, so callers check the size first and then the pointer.
    std::vector<Curve*> Made() {
        EXPECT_EQ(factory->update(), S_OK);
        std::vector<Curve*> out;
        for (const auto& object : factory->GetCreatedObjectVector())
            out.push_back(AsCurve(GetGeomObjectBaseOf(object.Get())));
        return out;
    }
};

TEST_F(RebuildCurveFactoryTest, RefitStaysWithinTheToleranceOnRandomCurves) {
    std::mt19937 random(6116);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // Odd runs use the looser tolerance and even ones the tighter; runs 2, 5 and 8 take a
        // closed curve, so both kinds meet both tolerances.
        const double tolerance = i % 2 ? 0.01 : 0.001;
        Curve* source = RandomCurve(random, i % 3 == 2);
        RebuildRun run({source}, u"Refit", tolerance);
        const std::vector<Curve*> made = run.Made();
        ASSERT_EQ(made.size(), 1u);
        ASSERT_NE(made[0], nullptr);
        // Both directions are measured. One alone would pass a result that covers only part of the
        // source, or one that follows it and then strays. The extra one percent leaves room for
        // the error of sampling.
        EXPECT_LE(OneWayDeviation(source, made[0]), tolerance * 1.01);
        EXPECT_LE(OneWayDeviation(made[0], source), tolerance * 1.01);
        // The refit keeps the source's parameter interval.
        EXPECT_NEAR(made[0]->GetDomain().GetMin(), source->GetDomain().GetMin(), 1e-9);
        // A maximum that still agrees means that parameters taken on the source stay usable on the
        // refit.
        EXPECT_NEAR(made[0]->GetDomain().GetMax(), source->GetDomain().GetMax(), 1e-9);
    }
}

TEST_F(RebuildCurveFactoryTest, PointCountRebuildsPassThroughEqualLengthPoints) {
    std::mt19937 random(61160);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // Counts run from 8 to 35 in steps of 3.
        const int n = 8 + i * 3;
        Curve* source = RandomCurve(random);
        RebuildRun run({source});
        run.factory->SetIntInput(3, n);
        // With input 5 off the result is a single segment, which the checks below need in order to
        // read one B-spline.
        run.factory->SetBoolInput(5, false);
        const std::vector<Curve*> made = run.Made();
        ASSERT_EQ(made.size(), 1u);
        ASSERT_NE(made[0], nullptr);
        ASSERT_EQ(made[0]->GetSegmentCount(), 1u);
        IwBSplineCurve* rebuilt = made[0]->GetSegment(0)->GetIwCurve();
        EXPECT_EQ(rebuilt->GetDegree(), 3);
        std::vector<double> parameters;
        // n points along an open curve leave n - 1 equal pieces: 8 points divide it into 7, and
        // the division returns 8 parameters, both ends included.
        ASSERT_TRUE(DivideCurveEqualLength(source->GetIwCurve(), n - 1, parameters));
        ASSERT_EQ(parameters.size(), std::size_t(n));
        for (double t : parameters) {
            // Measures from the source's points to the rebuilt curve, not at equal parameters,
            // since the two curves need not be parametrised alike.
            EXPECT_LT(DistanceToCurve(made[0], source->EvaluatePoint(t)), 1e-6);
        }
    }
}

TEST_F(RebuildCurveFactoryTest, OnePointCountsAsTwoAndALineGetsEvenPoints) {
    std::mt19937 random(3);
    Curve* curved = RandomCurve(random);
    // Read before the factory runs, so the expected directions come from the source as it was
    // made.
    const Point3d startTangent = curved->GetStartTangent(), endTangent = curved->GetEndTangent();
    RebuildRun run({curved});
    // A single point cannot span a curve. Counted as two, it leaves the two ends, and the tangents
    // there are what still ties the result to the source.
    run.factory->SetIntInput(3, 1);
    run.factory->SetBoolInput(5, false);
    std::vector<Curve*> made = run.Made();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NEAR(PointDistance(made[0]->GetStartPoint(), curved->GetStartPoint()), 0, 1e-9);
    EXPECT_NEAR(PointDistance(made[0]->GetEndPoint(), curved->GetEndPoint()), 0, 1e-9);
    // Only directions are compared: a rebuilt curve may run at another speed, so the tangents are
    // made unit length and their dot product must be almost 1. Opposite tangents would give -1 and
    // fail.
    Point3d a = made[0]->GetStartTangent(), b = made[0]->GetEndTangent();
    a.Normalize();
    b.Normalize();
    Point3d sa = startTangent, sb = endTangent;
    sa.Normalize();
    sb.Normalize();
    EXPECT_GT(a.Dot(sa), 1 - 1e-9);
    EXPECT_GT(b.Dot(sb), 1 - 1e-9);

    // No count is set here, and the line comes back with ten control points: 9 / (10 - 1) = 1
    // apart, at x = 0, 1, 2 and so on to 9.
    RebuildRun line({CreateLineObject({0, 0, 0}, {9, 0, 0})});
    made = line.Made();
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(made[0]->GetSegmentCount(), 1u);
    IwBSplineCurve* curve = made[0]->GetSegment(0)->GetIwCurve();
    EXPECT_EQ(curve->GetDegree(), 3);
    const std::vector<Point3d> points = GetCurveControlPoints(curve);
    ASSERT_EQ(points.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(PointDistance(points[i], {double(i), 0, 0}), 0, 1e-12);
}

TEST_F(RebuildCurveFactoryTest, ARectangleKeepsItsCornersOrBecomesOneSmoothClosedCurve) {
    // Both blocks rebuild this same rectangle, each with its own run, and the first run has ended
    // before the second one starts.
    Curve* rectangle = CreateRectangleObject(MakeWorldFrame(), 4, 2);
    {
        RebuildRun run({rectangle});
        const std::vector<Curve*> made = run.Made();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_TRUE(made[0]->IsClosed());
        // Input 5 is unset here and the corners are kept, so each of the four sides is rebuilt as
        // a segment of its own.
        ASSERT_EQ(made[0]->GetSegmentCount(), 4u);
        for (const auto& segment : made[0]->GetSegments()) {
            const std::vector<Point3d> points = GetCurveControlPoints(segment->GetIwCurve());
            // Each side stays straight: its points on the line of its ends.
            Point3d side = points.back() - points.front();
            // With a unit direction, the length of the cross product is the point's distance from
            // the side's line. Without this step it would be scaled by the side's length of 4 or
            // 2.
            side.Normalize();
            for (const Point3d& p : points)
                EXPECT_NEAR(CrossProduct(p - points.front(), side).Length(), 0, 1e-9);
        }
        EXPECT_LE(OneWayDeviation(made[0], rectangle), 1e-9);
    }
    {
        RebuildRun run({rectangle});
        run.factory->SetBoolInput(5, false);
        const std::vector<Curve*> made = run.Made();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_TRUE(made[0]->IsClosed());
        ASSERT_EQ(made[0]->GetSegmentCount(), 1u);
        // Being closed is not enough here: the seam must be smooth too, or one corner would remain
        // where the curve starts and ends.
        EXPECT_TRUE(IsCurvePeriodicSmooth(made[0]->GetSegment(0)->GetIwCurve()));
    }
}

// While the factory is live, the source gives up its selection and points and the preview shows
// points in its place. Ending the factory must give them back on each path where the source
// survives.
TEST_F(RebuildCurveFactoryTest, TheInputsDisplayComesBackAtCancelAndCommit) {
    std::mt19937 random(9);
    struct Case {
        const char* what;
        bool commit;
        bool deleteInputs;
    };
    for (const Case& c : {Case{"cancel", false, true}, Case{"commit keeping inputs", true, false},
                          Case{"commit deleting inputs", true, true}}) {
        SCOPED_TRACE(c.what);
        Curve* source = RandomCurve(random);
        RebuildRun run({source});
        // Set before the update, because the update is what takes the display state over from the
        // source.
        source->SetSelected(true);
        source->SetShowPoints(true);
        run.factory->SetBoolInput(4, c.deleteInputs);
        const std::vector<Curve*> made = run.Made();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_FALSE(source->GetShowPoints());
        EXPECT_FALSE(source->IsSelected());
        EXPECT_TRUE(made[0]->GetShowPoints());
        // The source stays in the document during the preview even when it is to be deleted; it
        // goes only at commit.
        EXPECT_TRUE(Db()->Contains(source));
        const auto& relations = run.factory->GetRelations();
        // The replacement is recorded only when the inputs are to be deleted. Otherwise source and
        // result both stay and nothing is replaced.
        ASSERT_EQ(relations.size(), c.deleteInputs ? 1u : 0u);
        if (c.deleteInputs) {
            EXPECT_EQ(relations.front().kind, Relation_ReplacesOneForOne);
            EXPECT_EQ(relations.front().sources, std::vector<GeomObjectBase*>{source});
            EXPECT_EQ(relations.front().results, std::vector<GeomObjectBase*>{made[0]});
        }
        // Cancel drops the factory's result, so this reference keeps the curve alive and its
        // pointer valid for the lookups below.
        CComClassPtr<Curve> keep(made[0]);
        if (c.commit)
            run.factory->commit();
        else
            run.factory->cancel();
        // Of the three cases, only the commit that deletes inputs removes the source. The result
        // is in the document after either commit and absent after cancel.
        EXPECT_EQ(Db()->Contains(source), !(c.commit && c.deleteInputs));
        EXPECT_EQ(Db()->Contains(keep.Get()), c.commit);
        if (Db()->Contains(source)) {
            EXPECT_TRUE(source->GetShowPoints());
            EXPECT_TRUE(source->IsSelected());
        }
    }
}

TEST_F(RebuildCurveFactoryTest, NothingWithoutObjectsOrTolerance) {
    std::mt19937 random(1);
    // A tolerance of zero makes nothing even though the run rebuilds by point count. Made() also
    // checks that this is an empty success and not an error.
    RebuildRun run({RandomCurve(random)}, nullptr, 0);
    EXPECT_TRUE(run.Made().empty());
    ComPtr<RebuildCurveFactory> bare = MakeFactory<RebuildCurveFactory>();
    // The opposite case: a valid tolerance, but no list of objects.
    bare->SetDoubleInput(2, 0.01);
    EXPECT_EQ(bare->update(), S_OK);
    EXPECT_TRUE(bare->GetCreatedObjectVector().empty());
}

} // namespace
