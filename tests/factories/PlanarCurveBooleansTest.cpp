// The boolean factories on coplanar curves, checked against the exact areas of circle unions, lenses and
// crescents (seeded random and shallow crossings) and against the circles themselves by dense sampling.
#include <cmath>
#include <random>
#include <vector>

#include "BooleanTestSupport.h"
#include "document/ObjectList.h"
#include "factories/solids/BooleanFactories.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"

namespace {

struct Circle {
    Point3d centre;
    double radius;
};

// The area two circles share.
double LensArea(double r1, double r2, double d) {
    if (d >= r1 + r2)
        return 0;
    if (d <= std::abs(r1 - r2))
        return M_PI * std::pow(std::min(r1, r2), 2);
    const double a1 = std::acos((d * d + r1 * r1 - r2 * r2) / (2 * d * r1));
    const double a2 = std::acos((d * d + r2 * r2 - r1 * r1) / (2 * d * r2));
    return r1 * r1 * (a1 - std::sin(2 * a1) / 2) + r2 * r2 * (a2 - std::sin(2 * a2) / 2);
}

struct PlanarCurveBooleansTest : BooleanTest {
    ParamPlane plane; // the curves' plane: tilted so that nothing rests on world axes

    void SetUp() override {
        BooleanTest::SetUp();
        Point3d normal(0.3, -0.4, 1);
        normal.Normalize();
        plane.SetOriginAndNormal({1, -2, 3}, normal);
    }

    Point3d At(double u, double v) const { return plane.origin + plane.xAxis * u + plane.yAxis * v; }

    CComClassPtr<Curve> AddCircle(double u, double v, double r, std::uint32_t stamp = 0) {
        ParamPlane frame = plane;
        frame.origin = At(u, v);
        CComClassPtr<Curve> c(CreateCircleObject(frame, r, nullptr));
        if (stamp) {
            SelectionBlock block;
            block.stamp = stamp;
            c->SetSelectionBlock(block);
        }
        Db()->AddObject(c.Get());
        return c;
    }
    CComClassPtr<Curve> AddLine(double u0, double v0, double u1, double v1) {
        CComClassPtr<Curve> c(CreateLineObject(At(u0, v0), At(u1, v1)));
        Db()->AddObject(c.Get());
        return c;
    }
    static std::vector<Curve*> Created(GeometryFactoryBase* factory) { return CreatedAs<Curve>(factory); }

    // The area a closed curve encloses, by a dense polygon in the plane.
    double Area(const Curve* curve) const {
        const IwExtent1d domain = curve->GetDomain();
        const int n = 40000;
        double twice = 0;
        Point3d prev = curve->EvaluatePoint(domain.GetMin()) - plane.origin;
        for (int i = 1; i <= n; ++i) {
            const Point3d p =
                curve->EvaluatePoint(domain.GetMin() + (domain.GetMax() - domain.GetMin()) * i / n) -
                plane.origin;
            twice += prev.Dot(plane.xAxis) * p.Dot(plane.yAxis) - p.Dot(plane.xAxis) * prev.Dot(plane.yAxis);
            prev = p;
        }
        return std::abs(twice) / 2;
    }
    // The largest distance of the curve's points from the nearest of the circles.
    double DistanceFromCircles(const Curve* curve, const std::vector<Circle>& circles) const {
        const IwExtent1d domain = curve->GetDomain();
        double worst = 0;
        for (int i = 0; i <= 2000; ++i) {
            const Point3d p =
                curve->EvaluatePoint(domain.GetMin() + (domain.GetMax() - domain.GetMin()) * i / 2000);
            double best = 1e300;
            for (const Circle& c : circles)
                best = std::min(best, std::abs((p - c.centre).Length() - c.radius));
            worst = std::max(worst, best);
        }
        return worst;
    }
};

TEST_F(PlanarCurveBooleansTest, TwoCirclesGiveTheUnionOutlineTheCrescentAndTheLens) {
    struct Case {
        const char* what;
        double r1, r2, d;
    };
    std::vector<Case> cases = {
        {"half overlap", 5, 4, 5},
        {"shallow outer crossing", 5, 4, 8.98},
        {"shallow inner crossing", 5, 4, 1.02},
    };
    std::mt19937 random(32);
    std::uniform_real_distribution<double> radius(0.5, 10), share(0.05, 0.95);
    for (int i = 0; i < 6; ++i) {
        const double r1 = radius(random), r2 = radius(random);
        const double lo = std::abs(r1 - r2), hi = r1 + r2;
        cases.push_back({"random", r1, r2, lo + share(random) * (hi - lo)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " r1 " << c.r1 << " r2 " << c.r2 << " d " << c.d);
        const double lens = LensArea(c.r1, c.r2, c.d);
        const double areas[3] = {M_PI * (c.r1 * c.r1 + c.r2 * c.r2) - lens, lens, M_PI * c.r1 * c.r1 - lens};
        const std::vector<Circle> circles = {{At(0, 0), c.r1}, {At(c.d, 0), c.r2}};
        for (int operation = 0; operation < 3; ++operation) {
            SCOPED_TRACE(operation == 0 ? "union" : operation == 1 ? "intersection" : "difference");
            Db()->BeginNewDocument();
            auto a = AddCircle(0, 0, c.r1, 20);
            auto b = AddCircle(c.d, 0, c.r2, 10);
            a->SetName(u"A");
            b->SetName(u"B");
            ComPtr<GeometryFactoryBase> factory;
            if (operation == 0) {
                factory = Make<BooleanUnionFactory>();
                factory->SetObjectListInput(0, ListOf({a.Get(), b.Get()}).Get());
            } else {
                factory = operation == 1 ? ComPtr<GeometryFactoryBase>(Make<BooleanIntersectionFactory>())
                                         : ComPtr<GeometryFactoryBase>(Make<BooleanDifferenceFactory>());
                factory->SetObjectListInput(0, ListOf({a.Get()}).Get());
                factory->SetObjectListInput(1, ListOf({b.Get()}).Get());
            }
            ASSERT_EQ(factory->update(), S_OK);
            auto created = Created(factory.Get());
            ASSERT_EQ(created.size(), 1u);
            ASSERT_NE(created[0], nullptr);
            EXPECT_TRUE(created[0]->IsClosed());
            EXPECT_NEAR(Area(created[0]), areas[operation], 1e-5 * areas[operation]);
            EXPECT_LT(DistanceFromCircles(created[0], circles), 1e-6);
            // One arc of each circle: the pieces of one circle are joined back into one segment.
            EXPECT_EQ(created[0]->GetSegmentCount(), 2u);
            // Both circles contribute: the one selected first gives its name.
            EXPECT_EQ(created[0]->GetName(), u"B");
            EXPECT_EQ(factory->GetOriginalObjectVector().size(), 2u);
            ASSERT_EQ(factory->commit(), S_OK);
            EXPECT_EQ(a->GetDatabaseState(), ObjectDatabaseState_Deleted);
        }
    }
}

TEST_F(PlanarCurveBooleansTest, OpenCurvesAgainstClosedOnes) {
    // A line through a circle of radius 5 about the origin: its chord runs from u = -4 to 4 at v = 3.
    struct Case {
        const char* what;
        bool intersection;
        std::vector<double> lengths; // of the pieces kept
    };
    const Case cases[] = {{"difference keeps the outside pieces", false, {6, 3}},
                          {"intersection keeps the inside piece", true, {8}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        auto line = AddLine(-10, 3, 7, 3);
        auto circle = AddCircle(0, 0, 5);
        ComPtr<GeometryFactoryBase> factory =
            c.intersection ? ComPtr<GeometryFactoryBase>(Make<BooleanIntersectionFactory>())
                           : ComPtr<GeometryFactoryBase>(Make<BooleanDifferenceFactory>());
        factory->SetObjectListInput(0, ListOf({line.Get()}).Get());
        factory->SetObjectListInput(1, ListOf({circle.Get()}).Get());
        ASSERT_EQ(factory->update(), S_OK);
        auto created = Created(factory.Get());
        ASSERT_EQ(created.size(), c.lengths.size());
        for (std::size_t i = 0; i < created.size(); ++i)
            EXPECT_NEAR((created[i]->GetEndPoint() - created[i]->GetStartPoint()).Length(), c.lengths[i],
                        1e-6);
        // The line is replaced, the cutter stays.
        ASSERT_EQ(factory->GetOriginalObjectVector().size(), 1u);
        EXPECT_EQ(Base(factory->GetOriginalObjectVector()[0]), line.Get());
        ASSERT_EQ(factory->commit(), S_OK);
        EXPECT_EQ(circle->GetDatabaseState(), ObjectDatabaseState_InDatabase);
    }

    // A bent polyline of two segments: its pieces outside the circle start and end on the circle or at
    // the polyline's ends, and the piece inside is gone.
    Db()->BeginNewDocument();
    const Point3d bend[3] = {At(-10, 3), At(0, 3), At(3, 8)};
    CComClassPtr<Curve> polyline(CreatePolylineObject(bend, 3));
    Db()->AddObject(polyline.Get());
    auto disc = AddCircle(0, 0, 5);
    auto outside = Make<BooleanDifferenceFactory>();
    outside->SetObjectListInput(0, ListOf({polyline.Get()}).Get());
    outside->SetObjectListInput(1, ListOf({disc.Get()}).Get());
    ASSERT_EQ(outside->update(), S_OK);
    auto kept = Created(outside.Get());
    ASSERT_EQ(kept.size(), 2u);
    auto radius = [&](const Point3d& p) { return (p - plane.origin).Length(); };
    for (Curve* piece : kept) {
        const IwExtent1d domain = piece->GetDomain();
        EXPECT_GT(radius(piece->EvaluatePoint(0.5 * (domain.GetMin() + domain.GetMax()))), 5);
        for (const Point3d& end : {piece->GetStartPoint(), piece->GetEndPoint()})
            EXPECT_TRUE(std::abs(radius(end) - 5) < 1e-6 || (end - bend[0]).Length() < 1e-9 ||
                        (end - bend[2]).Length() < 1e-9);
    }

    // A base with a hole cut by a line through the hole: two parts, none of them inside the hole.
    Db()->BeginNewDocument();
    ParamPlane corner = plane;
    corner.origin = At(-5, -5);
    CComClassPtr<Curve> square(CreateRectangleObject(corner, 10, 10));
    Db()->AddObject(square.Get());
    auto hole = AddCircle(0, 0, 2);
    auto across = AddLine(-8, 0.5, 8, 0.5);
    auto cut = Make<BooleanDifferenceFactory>();
    cut->SetObjectListInput(0, ListOf({square.Get(), hole.Get()}).Get());
    cut->SetObjectListInput(1, ListOf({across.Get()}).Get());
    ASSERT_EQ(cut->update(), S_OK);
    auto parts = Created(cut.Get());
    ASSERT_EQ(parts.size(), 2u);
    double total = 0;
    for (Curve* part : parts) {
        EXPECT_TRUE(part->IsClosed());
        total += Area(part);
    }
    EXPECT_NEAR(total, 100 - 4 * M_PI, 1e-4);

    // A closed base cut by an open curve across it: one closed boundary per part, the halves of the disc.
    Db()->BeginNewDocument();
    auto circle = AddCircle(0, 0, 5);
    auto line = AddLine(-10, 0, 10, 0);
    auto difference = Make<BooleanDifferenceFactory>();
    difference->SetObjectListInput(0, ListOf({circle.Get()}).Get());
    difference->SetObjectListInput(1, ListOf({line.Get()}).Get());
    ASSERT_EQ(difference->update(), S_OK);
    auto halves = Created(difference.Get());
    ASSERT_EQ(halves.size(), 2u);
    for (Curve* half : halves) {
        EXPECT_TRUE(half->IsClosed());
        EXPECT_NEAR(Area(half), M_PI * 25 / 2, 1e-5 * M_PI * 25);
    }
}

TEST_F(PlanarCurveBooleansTest, DisjointAndNonCoplanarCurves) {
    // Two circles apart unite into both outlines; curves in different planes are no planar regions, and
    // curves alone make no B-rep boolean either.
    auto a = AddCircle(0, 0, 1);
    auto b = AddCircle(5, 0, 1);
    auto unite = Make<BooleanUnionFactory>();
    unite->SetObjectListInput(0, ListOf({a.Get(), b.Get()}).Get());
    ASSERT_EQ(unite->update(), S_OK);
    EXPECT_EQ(Created(unite.Get()).size(), 2u);
    ASSERT_EQ(unite->cancel(), S_OK);

    ParamPlane upright;
    upright.SetOriginAndNormal(At(0.5, 0), plane.xAxis);
    CComClassPtr<Curve> other(CreateCircleObject(upright, 1, nullptr));
    Db()->AddObject(other.Get());
    auto mixed = Make<BooleanUnionFactory>();
    mixed->SetObjectListInput(0, ListOf({a.Get(), other.Get()}).Get());
    ASSERT_EQ(mixed->update(), S_OK);
    EXPECT_TRUE(mixed->GetCreatedObjectVector().empty());
    EXPECT_TRUE(mixed->GetOriginalObjectVector().empty());
}

TEST_F(PlanarCurveBooleansTest, OpenCurvesThatCrossUniteIntoTheAreasTheyEnclose) {
    // Four lines in a # pattern enclose a 2 × 3 rectangle: its union is that rectangle's outline. Merge keeps
    // every piece of two overlapping circles; a line that encloses nothing adds no piece.
    auto a = AddLine(0, -1, 0, 4);
    auto b = AddLine(2, -1, 2, 4);
    auto c = AddLine(-1, 0, 3, 0);
    auto d = AddLine(-1, 3, 3, 3);
    auto unite = Make<BooleanUnionFactory>();
    unite->SetObjectListInput(0, ListOf({a.Get(), b.Get(), c.Get(), d.Get()}).Get());
    ASSERT_EQ(unite->update(), S_OK);
    auto created = Created(unite.Get());
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(created[0]->IsClosed());
    EXPECT_NEAR(Area(created[0]), 6, 1e-6);
    EXPECT_EQ(unite->GetOriginalObjectVector().size(), 4u);
    ASSERT_EQ(unite->cancel(), S_OK);

    auto circle = AddCircle(1, 6, 1);
    auto through = AddLine(-1, 6, 3, 6);
    auto merge = Make<BooleanMergeFactory>();
    merge->SetObjectListInput(0, ListOf({circle.Get(), through.Get(), AddCircle(1, 7, 0.5).Get()}).Get());
    ASSERT_EQ(merge->update(), S_OK);
    auto pieces = Created(merge.Get());
    double total = 0;
    for (Curve* piece : pieces) {
        EXPECT_TRUE(piece->IsClosed());
        total += Area(piece);
    }
    // The big circle without the lens, the lens, the small circle without the lens.
    EXPECT_EQ(pieces.size(), 3u);
    EXPECT_NEAR(total, M_PI + M_PI * 0.25 - LensArea(1, 0.5, 1), 1e-5);
}

} // namespace
