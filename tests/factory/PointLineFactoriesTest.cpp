/*
 * Drives the point, label, line and polyline factories through setInput, update, commit and
 * cancel, then inspects what the geometry database holds. The point, label and line tests start a
 * new document for each case and collect its points or curves with the two helpers. The polyline
 * tests share a fixture that keeps one factory, feeds it points through SetPoints and compares the
 * identity of the preview objects between updates. Inputs go in before update, which rebuilds the
 * preview; commit leaves the finished object, and cancel clears the preview.
 */
#include <random>

#include "FactoryTestSupport.h"
#include "factories/curves/LineFactories.h"
#include "geometry/Curve.h"

namespace {

using PointLineFactoriesTest = FactoryTest;

// Returns raw pointers without holding a count, so the result is usable just while the document
// keeps the objects. Collect again after a step that may replace them.
std::vector<PointObject*> DocumentPoints() {
    std::vector<PointObject*> out;
    for (const auto& object : GetGeometryDatabase()->GetObjects())
        if (auto* point = AsPointObject(object.Get()))
            out.push_back(point);
    return out;
}

// Preview segments of a polyline are Curve objects too, so they would be counted here along with
// finished curves.
std::vector<Curve*> DocumentCurves() {
    std::vector<Curve*> out;
    for (const auto& object : GetGeometryDatabase()->GetObjects())
        if (auto* curve = AsKind<Curve>(object.Get()))
            out.push_back(curve);
    return out;
}

TEST_F(PointLineFactoriesTest, PointsAndLabels) {
    struct Case {
        const char* what;
        const char16_t* factory;
        bool setPoint;
        Variant label;                 // VT_EMPTY: not set
        const char16_t* expectedLabel; // null: nothing made
    };
    // A null expectedLabel and an empty one differ: null means that no point may appear, while u""
    // means that a point must appear without a label.
    const Case cases[] = {
        {"point without its input", u"point", false, {}, nullptr},
        {"point", u"point", true, {}, u""},
        {"label without text", u"label", true, {}, nullptr},
        {"label with empty text", u"label", true, Variant::String(u""), nullptr},
        {"label without point", u"label", false, Variant::String(u"A"), nullptr},
        {"label kept as given", u"label", true, Variant::String(u"  Tag 1 "), u"  Tag 1 "},
        {"label from a number", u"label", true, Variant::Double(12.5), u"12.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        auto factory = Create(c.factory);
        if (c.setPoint) {
            ASSERT_EQ(factory->setInput(0, PointValue(1, 2, 3)), S_OK);
        }
        // An empty variant is not passed on, which keeps "label without text" (input 1 never set)
        // apart from "label with empty text" (input 1 set to an empty string).
        if (c.label.vt != VT_EMPTY) {
            ASSERT_EQ(factory->setInput(1, c.label), S_OK);
        }
        // Missing input is no error: update must return S_OK even in the cases where nothing is
        // made.
        ASSERT_EQ(factory->update(), S_OK);
        auto points = DocumentPoints();
        if (!c.expectedLabel) {
            EXPECT_TRUE(points.empty());
            continue;
        }
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0]->GetPoint(), Point3d(1, 2, 3));
        EXPECT_EQ(points[0]->GetLabel(), c.expectedLabel);
        // Looks at the first character, so u"" counts as unlabelled and both alphas must then be
        // 255.
        const bool labelled = *c.expectedLabel != 0;
        EXPECT_EQ(points[0]->GetLabelBoxAlpha(), labelled ? 207 : 255);
        EXPECT_EQ(points[0]->GetLabelTextAlpha(), labelled ? 136 : 255);
        // The pointer collected before commit is read after it, so the test relies on commit
        // keeping the object that update made.
        factory->commit();
        EXPECT_TRUE(points[0]->IsHitTestOn());
    }
}

// With both sides on, the given start becomes the middle of the line, and the expected start is
// the end mirrored through it: start (0,0,0) and end (1,0,0) give 2 * 0 - 1 = -1 for x. Ends
// closer than 1e-12 make no line, and 5e-13 falls below that.
TEST_F(PointLineFactoriesTest, LineEndsAndBothSides) {
    struct Case {
        const char* what;
        Point3d start, end;
        Variant bothSides;
        bool made;
        Point3d expectedStart;
    };
    const Case cases[] = {
        {"plain", {0, 0, 0}, {1, 0, 0}, {}, true, {0, 0, 0}},
        {"both sides", {0, 0, 0}, {1, 0, 0}, Variant::Bool(true), true, {-1, 0, 0}},
        {"both sides off", {1, 2, 3}, {4, 6, 3}, Variant::Bool(false), true, {1, 2, 3}},
        {"coincident", {1, 1, 1}, {1, 1, 1}, {}, false, {}},
        {"closer than 1e-12", {0, 0, 0}, {5e-13, 0, 0}, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        auto factory = Create(u"line");
        factory->setInput(0, PointValue(c.start.x, c.start.y, c.start.z));
        factory->setInput(1, PointValue(c.end.x, c.end.y, c.end.z));
        if (c.bothSides.vt != VT_EMPTY)
            factory->setInput(2, c.bothSides);
        ASSERT_EQ(factory->update(), S_OK);
        auto curves = DocumentCurves();
        ASSERT_EQ(curves.size(), c.made ? 1u : 0u);
        // The UI objects are reached through the factory's base class, not through the interface
        // that Create returns.
        auto* line = As<GeometryFactoryBase>(factory);
        if (!c.made) {
            EXPECT_TRUE(line->GetUIObjectVector().empty());
            continue;
        }
        EXPECT_LT(PointDistance(curves[0]->GetStartPoint(), c.expectedStart), 1e-12);
        EXPECT_LT(PointDistance(curves[0]->GetEndPoint(), c.end), 1e-12);
        // Checks the variant type before reading boolVal, because the unset case carries no
        // boolean. A set but false value counts as off, just like an unset one.
        const bool bothSides = c.bothSides.vt == VT_BOOL && c.bothSides.boolVal;
        // The extra UI object belongs to the both-sides case: a point marking the mirrored start,
        // which the user never entered.
        ASSERT_EQ(line->GetUIObjectVector().size(), bothSides ? 1u : 0u);
        if (bothSides) {
            auto* marker = AsPointObject(Base(line->GetUIObjectVector()[0]));
            ASSERT_TRUE(marker);
            EXPECT_EQ(marker->GetPoint(), c.expectedStart);
        }
    }
}

TEST_F(PointLineFactoriesTest, RandomLinesRunBetweenTheirPoints) {
    // The fixed seed repeats the same coordinates on each run of one build, so a failure can be
    // reproduced.
    std::mt19937 random(18);
    std::uniform_real_distribution<double> coordinate(-1e3, 1e3);
    for (int i = 0; i < 50; ++i) {
        Db()->BeginNewDocument();
        const Point3d start(coordinate(random), coordinate(random), coordinate(random));
        const Point3d end(coordinate(random), coordinate(random), coordinate(random));
        auto factory = Create(u"line");
        factory->setInput(0, PointValue(start.x, start.y, start.z));
        factory->setInput(1, PointValue(end.x, end.y, end.z));
        // Commits without an update first, so commit alone must build the curve from the inputs.
        ASSERT_EQ(factory->commit(), S_OK);
        auto curves = DocumentCurves();
        ASSERT_EQ(curves.size(), 1u);
        Line3d line;
        ASSERT_TRUE(curves[0]->GetLine(line));
        const double scale = PointDistance(start, end);
        EXPECT_LT(PointDistance(line.start, start), 1e-12 * scale);
        EXPECT_LT(PointDistance(line.end, end), 1e-12 * scale);
        // Dense sampling: every point of the curve lies on the segment.
        for (int k = 0; k <= 16; ++k) {
            Point3d p;
            Point3d tangent;
            // Seventeen samples divide the domain into sixteen equal steps, with k = 0 at its
            // start, k = 8 in the middle and k = 16 at its end.
            const IwExtent1d domain = curves[0]->GetDomain();
            curves[0]->EvaluatePointAndTangent(domain.GetMin() + domain.GetLength() * k / 16.0, 0, p,
                                               tangent);
            const Point3d d = end - start;
            // Projects p onto the line: u is 0 at start and 1 at end. The range checks catch
            // samples beyond the ends, and the distance to start + d * u catches samples beside
            // the line.
            const double u = (p - start).Dot(d) / d.Dot(d);
            EXPECT_GE(u, -1e-12);
            EXPECT_LE(u, 1 + 1e-12);
            EXPECT_LT(PointDistance(p, start + d * u), 1e-9);
        }
    }
}

// Holds one polyline factory per test, registered as active so that a test can see whether commit
// ends it.
class PolylineTest : public FactoryTest {
protected:
    void SetUp() override {
        FactoryTest::SetUp();
        factory = Create(u"polyline");
        polyline = As<PolylineFactory>(factory);
        ASSERT_TRUE(polyline);
        AddActiveFactory(factory.Get());
    }
    // Adds inputs until there is one for each point, then sets them and updates once. It never
    // removes inputs, so a later call with fewer points would leave the old values in the tail. A
    // failed ASSERT leaves this helper, not the calling test.
    void SetPoints(const std::vector<Point3d>& points) {
        while (polyline->inputs.size() < points.size())
            ASSERT_EQ(factory->createInput(BStr(u"point")), S_OK);
        for (std::size_t i = 0; i < points.size(); ++i)
            ASSERT_EQ(factory->setInput(static_cast<std::uint32_t>(i),
                                        PointValue(points[i].x, points[i].y, points[i].z)),
                      S_OK);
        ASSERT_EQ(factory->update(), S_OK);
    }
    // Counted, so that a replaced object's address is not reused while the test compares.
    std::vector<CComClassPtr<GeomObjectBase>> Fixed() const { return polyline->GetFixedSegments(); }

    ComPtr<IVynGeometryFactory> factory;
    // Points at the object that factory keeps alive, giving access to members the interface lacks.
    PolylineFactory* polyline = nullptr;
};

TEST_F(PolylineTest, TheRubberBandMovesAloneAndFixedSegmentsFollowTheirPoints) {
    SetPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    ASSERT_EQ(Fixed().size(), 1u);
    // The counted reference keeps the old band alive after it is replaced, so its address cannot
    // be reused and the later comparisons mean something.
    CComClassPtr<GeomObjectBase> band(polyline->GetRubberBand());
    ASSERT_TRUE(band);
    // One fixed segment plus the band; three points give two segments, and the last is the band.
    EXPECT_EQ(Db()->GetObjectCount(), 2u);
    auto* bandCurve = AsKind<Curve>(band.Get());
    EXPECT_EQ(bandCurve->GetStartPoint(), Point3d(1, 0, 0));
    EXPECT_EQ(bandCurve->GetEndPoint(), Point3d(1, 1, 0));
    EXPECT_TRUE(bandCurve->GetEndSnaps().empty() && bandCurve->GetMidSnaps().empty() &&
                bandCurve->GetCentreSnaps().empty())
        << "the rubber band offers no snap points";
    EXPECT_FALSE(bandCurve->IsHitTestOn()) << "nor can it be picked";
    auto* fixedCurve = AsKind<Curve>(Fixed()[0].Get());
    EXPECT_FALSE(fixedCurve->GetEndSnaps().empty()) << "a fixed segment keeps its snaps";
    EXPECT_TRUE(fixedCurve->IsHitTestOn());

    const auto fixedBefore = Fixed();
    SetPoints({{0, 0, 0}, {1, 0, 0}, {2, 2, 0}});
    EXPECT_EQ(Fixed(), fixedBefore) << "moving the last point keeps the fixed segment";
    EXPECT_NE(polyline->GetRubberBand(), band.Get());
    EXPECT_FALSE(Db()->Contains(band.Get()));
    EXPECT_EQ(Db()->GetObjectCount(), 2u);

    // The fourth point turns the former band's span, (1,0,0) to (2,2,0), into a second fixed
    // segment, while the first must stay the same object.
    SetPoints({{0, 0, 0}, {1, 0, 0}, {2, 2, 0}, {3, 3, 0}});
    auto three = Fixed();
    ASSERT_EQ(three.size(), 2u);
    EXPECT_EQ(three[0], fixedBefore[0]);
    // Changes the first point alone. Segment 0 touches it and must be rebuilt; segment 1 runs
    // between points 1 and 2 and must not be.
    SetPoints({{0, 0, 5}, {1, 0, 0}, {2, 2, 0}, {3, 3, 0}});
    auto moved = Fixed();
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_NE(moved[0], three[0]) << "the segment touching the changed point is replaced";
    EXPECT_EQ(moved[1], three[1]) << "the other keeps its identity";
    EXPECT_FALSE(Db()->Contains(three[0].Get()));
    EXPECT_EQ(AsKind<Curve>(moved[0].Get())->GetStartPoint(), Point3d(0, 0, 5));
}

// Entering the last point twice leaves no open end: the four inputs reduce to three distinct
// points, hence two fixed segments, no band and the repeated flag set.
TEST_F(PolylineTest, ARepeatedLastPointFixesEveryPoint) {
    SetPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}});
    EXPECT_EQ(polyline->GetRubberBand(), nullptr);
    EXPECT_EQ(Fixed().size(), 2u);
    std::vector<Point3d> points;
    bool repeated = false;
    GetPolylinePoints(polyline, points, repeated);
    EXPECT_TRUE(repeated);
    EXPECT_EQ(points.size(), 3u);
}

TEST_F(PolylineTest, CommitBuildsOneCurveAndLeavesNoPreview) {
    // The first two points coincide, so the span between them is dropped and the committed curve
    // has one segment, ending at (2,0,0).
    SetPoints({{0, 0, 0}, {0, 0, 0}, {2, 0, 0}});
    EXPECT_TRUE(polyline->GetRubberBand());
    ASSERT_EQ(factory->commit(), S_OK);
    EXPECT_FALSE(HasActiveFactories());
    auto curves = DocumentCurves();
    ASSERT_EQ(curves.size(), 1u);
    // Counts every object, not just curves, so a preview object left behind would show.
    EXPECT_EQ(Db()->GetObjectCount(), 1u);
    EXPECT_EQ(curves[0]->GetSegmentCount(), 1u);
    EXPECT_EQ(curves[0]->GetEndPoint(), Point3d(2, 0, 0));
    EXPECT_EQ(factory->cancel(), S_OK);
    EXPECT_EQ(Db()->GetObjectCount(), 1u) << "cancel after commit does nothing";
}

TEST_F(PolylineTest, CoincidentPointsMakeNothingAndCancelClearsThePreview) {
    SetPoints({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    EXPECT_EQ(Db()->GetObjectCount(), 0u);
    SetPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    // Four distinct points give two fixed segments and one band.
    EXPECT_EQ(Db()->GetObjectCount(), 3u);
    ASSERT_EQ(factory->cancel(), S_OK);
    EXPECT_EQ(Db()->GetObjectCount(), 0u);
    EXPECT_EQ(factory->commit(), S_OK);
    EXPECT_EQ(Db()->GetObjectCount(), 0u) << "commit after cancel does nothing";
}

TEST_F(PolylineTest, TheDocumentsCachedCalculationsSurviveTheRubberBand) {
    std::vector<std::uint64_t> preserved;
    // Replaces the service with a recorder of the revisions passed to it, so the test sees which
    // state is to be preserved.
    GetDocumentServices().preserveHitTestMap = [&preserved](std::uint64_t revision) {
        preserved.push_back(revision);
    };
    SetPoints({{0, 0, 0}, {1, 0, 0}});
    // Must be read between the two updates, since replacing the band changes the document and the
    // revision expected is the one from before that.
    const std::uint64_t before = GetDatabaseRevision();
    SetPoints({{0, 0, 0}, {2, 0, 0}});
    ASSERT_EQ(preserved.size(), 2u);
    EXPECT_EQ(preserved.back(), before) << "kept from before the rubber band was replaced";
}

} // namespace
