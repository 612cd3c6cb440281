// The boolean commands on coplanar curves, run end to end through the shipped scripts against the real
// document: the selection (and its order, for the difference) gives the factory's inputs, the commit leaves
// the outlines in place of the curves, each checked against the exact areas of circle unions, lenses and
// crescents, or against the lengths of the pieces of a line cut by a circle.
#include "ScriptRunner.h"

#include "factory/ActiveFactories.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/ObjectKinds.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// The area two circles of radii r1, r2 with centres d apart share.
double LensArea(double r1, double r2, double d) {
    if (d >= r1 + r2)
        return 0;
    if (d <= std::abs(r1 - r2))
        return M_PI * std::pow(std::min(r1, r2), 2);
    const double a1 = std::acos((d * d + r1 * r1 - r2 * r2) / (2 * d * r1));
    const double a2 = std::acos((d * d + r2 * r2 - r1 * r1) / (2 * d * r2));
    return r1 * r1 * (a1 - std::sin(2 * a1) / 2) + r2 * r2 * (a2 - std::sin(2 * a2) / 2);
}

class CurveBooleanScriptsTest : public ScriptRunnerTest {
protected:
    std::vector<Curve*> DocumentCurves() {
        std::vector<Curve*> out;
        for (const auto& object : Objects())
            if (Curve* curve = AsKind<Curve>(object.Get()))
                out.push_back(curve);
        return out;
    }
    static bool InDocument(const Curve* curve) {
        for (const auto& object : GetGeometryDatabase()->GetObjects())
            if (object.Get() == curve)
                return true;
        return false;
    }
    // The area a closed curve of the plane z = 0 encloses, by a dense polygon.
    static double Area(const Curve* curve) {
        const IwExtent1d domain = curve->GetDomain();
        const int n = 40000;
        double twice = 0;
        Point3d prev = curve->EvaluatePoint(domain.GetMin());
        for (int i = 1; i <= n; ++i) {
            const Point3d p = curve->EvaluatePoint(domain.Evaluate(double(i) / n));
            twice += prev.x * p.y - p.x * prev.y;
            prev = p;
        }
        return std::abs(twice) / 2;
    }
    static double Length(const Curve* curve) {
        const IwExtent1d domain = curve->GetDomain();
        return (curve->EvaluatePoint(domain.GetMax()) - curve->EvaluatePoint(domain.GetMin())).Length();
    }
};

TEST_F(CurveBooleanScriptsTest, TwoSelectedCirclesGiveTheUnionOutlineTheLensAndEitherCrescent) {
    struct Shape {
        double r1, r2, d;
    };
    std::vector<Shape> shapes = {{5, 4, 5}, {3, 3, 5.99}};
    std::mt19937 random(37);
    std::uniform_real_distribution<double> radius(0.5, 8), share(0.05, 0.95);
    for (int i = 0; i < 3; ++i) {
        const double r1 = radius(random), r2 = radius(random);
        const double lo = std::abs(r1 - r2), hi = r1 + r2;
        shapes.push_back({r1, r2, lo + share(random) * (hi - lo)});
    }
    struct Command {
        const char16_t* name;
        bool secondFirst; // the circle on the right is selected first
    };
    const Command commands[] = {{u"booleanunion", false},
                                {u"booleanintersection", false},
                                {u"booleandifference", false},
                                {u"booleandifference", true}};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(testing::Message() << "r1 " << s.r1 << " r2 " << s.r2 << " d " << s.d);
        const double lens = LensArea(s.r1, s.r2, s.d);
        for (const Command& c : commands) {
            SCOPED_TRACE(testing::Message() << platform::ToUtf8(c.name) << (c.secondFirst ? " B first" : ""));
            NewDocument();
            Curve* a = CreateCircleObject(ParamPlane({-1, 2, 0}, {1, 0, 0}, {0, 1, 0}), s.r1, nullptr);
            Curve* b = CreateCircleObject(ParamPlane({-1 + s.d, 2, 0}, {1, 0, 0}, {0, 1, 0}), s.r2, nullptr);
            if (c.secondFirst) {
                Add(b, true);
                Add(a, true);
            } else {
                Add(a, true);
                Add(b, true);
            }
            ASSERT_TRUE(RunShipped(c.name));
            EXPECT_FALSE(HasActiveFactories());
            const double expected = std::u16string_view(c.name) == u"booleanunion"
                                        ? M_PI * (s.r1 * s.r1 + s.r2 * s.r2) - lens
                                    : std::u16string_view(c.name) == u"booleanintersection"
                                        ? lens
                                        : M_PI * std::pow(c.secondFirst ? s.r2 : s.r1, 2) - lens;
            const std::vector<Curve*> curves = DocumentCurves();
            ASSERT_EQ(curves.size(), 1u);
            EXPECT_TRUE(curves[0]->IsClosed());
            EXPECT_NEAR(Area(curves[0]), expected, 1e-5 * expected);
            EXPECT_FALSE(InDocument(a));
            EXPECT_FALSE(InDocument(b));
        }
    }
}

TEST_F(CurveBooleanScriptsTest, ALineCutByASelectedCircleKeepsItsOutsideOrInsidePiecesAndTheCircle) {
    // The line y = 1 across the circle of radius 5 at the origin: inside from x = -sqrt(24) to sqrt(24).
    const double half = std::sqrt(24.0);
    struct Case {
        const char16_t* name;
        std::vector<double> lengths; // of the line's pieces, shortest first
    };
    const Case cases[] = {
        {u"booleandifference", {8 - half, 10 - half}},
        {u"booleanintersection", {2 * half}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.name));
        NewDocument();
        Curve* line = Add(CreateLineObject({-8, 1, 0}, {10, 1, 0}), true);
        Curve* circle =
            Add(CreateCircleObject(ParamPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 5, nullptr), true);
        ASSERT_TRUE(RunShipped(c.name));
        EXPECT_FALSE(HasActiveFactories());
        EXPECT_FALSE(InDocument(line)) << "the line is replaced by its pieces";
        EXPECT_TRUE(InDocument(circle)) << "the cutter stays";
        std::vector<double> lengths;
        for (Curve* curve : DocumentCurves())
            if (curve != circle) {
                EXPECT_FALSE(curve->IsClosed());
                lengths.push_back(Length(curve));
            }
        std::sort(lengths.begin(), lengths.end());
        ASSERT_EQ(lengths.size(), c.lengths.size());
        for (std::size_t i = 0; i < lengths.size(); ++i)
            EXPECT_NEAR(lengths[i], c.lengths[i], 1e-9);
    }
}

} // namespace
