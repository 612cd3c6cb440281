/*
 * Builds surfaces from networks of crossing curves and checks that each result passes through the
 * curves it was made from. A case creates curves in one or two scene lists, hands the lists to the
 * factory, runs it and then reads the factory's own inputs back, because the sorting rewrites them
 * as separate U and V families. Expectations therefore look at the lists after the run, not at the
 * scenes that were filled. The curves come from a height field, a sphere, closed boundaries and
 * straight lines, so the expected positions are known. Sorting is also called directly, without
 * building a surface, and bad inputs must give no objects.
 */
#include <cmath>
#include <random>

#include "FactoryScene.h"
#include "FactoryTestSupport.h"
#include "SurfaceTestSupport.h"
#include "factories/solids/NetworkCurveSorting.h"
#include "factories/solids/NetworkFactory.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveOrientation.h"
#include "geometry/NLib.h"

namespace {

using NetworkFactoryTest = FactoryTest;

// The strict upper bound for how far an input curve may lie from the surface built through it.
constexpr double kModelTolerance = 0.001;

// Holds one factory and the two scenes that feed it: u goes to input 0 and v to input 1. Curves
// added after Run are not covered by that run's result, so fill the scenes first.
struct Network {
    ComPtr<NetworkFactory> factory = MakeFactory<NetworkFactory>();
    Scene u, v;
    Curve* AddU(Curve* c) { return static_cast<Curve*>(u.Add(c)); }
    Curve* AddV(Curve* c) { return static_cast<Curve*>(v.Add(c)); }
    // With giveV false input 1 is left unset rather than given an empty list, so the factory has
    // to find both families in the first list. An entry of the result can be null when a created
    // object is not a BRep, which is why the tests assert on out[0] before using it.
    std::vector<BRep*> Run(bool giveV = true) {
        factory->SetObjectListInput(0, u.list.Get());
        if (giveV)
            factory->SetObjectListInput(1, v.list.Get());
        EXPECT_EQ(factory->update(), S_OK);
        // The created objects may be read only after this wait, since the update can go on
        // asynchronously after it returns S_OK.
        factory->WaitForAsyncUpdate();
        std::vector<BRep*> out;
        for (const auto& object : factory->GetCreatedObjectVector())
            out.push_back(AsBRep(GetGeomObjectBaseOf(object.Get())));
        return out;
    }
    // Reads the list the factory holds now, which differs from the scene once the curves have been
    // sorted. An input that is unset or holds no list reads as an empty vector.
    std::vector<Curve*> Input(std::uint32_t index) {
        CComClassPtr<ObjectList> list;
        std::vector<Curve*> curves;
        if (factory->GetObjectListInput(index, list) && list)
            list->CollectCurves(curves);
        return curves;
    }
    // The call's own result is not looked at; the tests judge by the number of records alone.
    std::vector<CurveOrientationData> Orientations(int index) {
        std::vector<CurveOrientationData> records;
        factory->GetOrientationListInput(index, records);
        return records;
    }
};

Curve* CurveThrough(const std::vector<Point3d>& points) {
    return CreateCurveObjectFromIwCurve(
        FitCurveThroughPoints(points.data(), nullptr, points.size(), 3, false, 1, nullptr, nullptr, nullptr),
        nullptr, false, false);
}

// Height depends on x and y alone, so a row curve and a column curve that pass through the same
// (x, y) get the same z and really cross there. At x = 0 both terms vanish, so the first column is
// a straight line at height 0, while the others bend and twist.
double Height(double x, double y) {
    return 0.3 * std::sin(x) * std::cos(0.7 * y) + 0.1 * x * y;
}

// A grid of curves on a height field: U curves along x at the rows, V curves along y at the columns, each
// through every crossing and through random points between them, so that no two share a parameterisation.
void AddHeightFieldNetwork(Network& n, int rows, int columns, std::mt19937& rng, bool oneList,
                           bool reverseSome) {
    // A fraction between 0.15 and 0.85 keeps the extra points of a row clear of the crossings on
    // either side, so no two fitted points coincide.
    std::uniform_real_distribution<double> between(0.15, 0.85);
    std::bernoulli_distribution flip(0.4);
    const double width = 4, depth = 3;
    std::vector<Curve*> us, vs;
    for (int i = 0; i < rows; ++i) {
        const double y = depth * i / (rows - 1);
        std::vector<Point3d> points;
        for (int j = 0; j < columns; ++j) {
            const double x = width * j / (columns - 1);
            points.push_back({x, y, Height(x, y)});
            if (j + 1 < columns) {
                // With 3 columns the spacing is 4 / 2 = 2, so the extra point lies 0.3 to 1.7
                // beyond the crossing and the row's points stay in order of x without sorting.
                const double xm = x + width / (columns - 1) * between(rng);
                points.push_back({xm, y, Height(xm, y)});
            }
        }
        // The generator is drawn from only if reverseSome is set, so changing that flag in one
        // case also changes the random curves of the cases after it.
        if (reverseSome && flip(rng))
            std::reverse(points.begin(), points.end());
        us.push_back(CurveThrough(points));
    }
    for (int j = 0; j < columns; ++j) {
        const double x = width * j / (columns - 1);
        std::vector<Point3d> points;
        for (int i = 0; i < rows; ++i) {
            const double y = depth * i / (rows - 1);
            points.push_back({x, y, Height(x, y)});
            for (int k = 0; k < 2 && i + 1 < rows; ++k) {
                // The first extra point falls at 0.075 to 0.425 of the spacing and the second at
                // 0.15 to 0.85. These ranges overlap, so the two can come out in the wrong order.
                const double ym = y + depth / (rows - 1) * between(rng) * (k + 1) / 2;
                points.push_back({x, ym, Height(x, ym)});
            }
        }
        // Restores rising y before the fit, as otherwise the curve would double back on itself.
        // The first point is at y = 0, already the lowest, and can stay out of the sort. Any
        // reversal has to come after this step, or the sort would undo it.
        std::sort(points.begin() + 1, points.end(),
                  [](const Point3d& a, const Point3d& b) { return a.y < b.y; });
        if (reverseSome && flip(rng))
            std::reverse(points.begin(), points.end());
        vs.push_back(CurveThrough(points));
    }
    // In one list the curves come mixed up.
    if (oneList) {
        std::vector<Curve*> all = us;
        all.insert(all.end(), vs.begin(), vs.end());
        std::shuffle(all.begin(), all.end(), rng);
        for (Curve* c : all)
            n.AddU(c);
    } else {
        // With two lists only the U curves are shuffled; the V curves keep their column order.
        std::shuffle(us.begin(), us.end(), rng);
        for (Curve* c : us)
            n.AddU(c);
        for (Curve* c : vs)
            n.AddV(c);
    }
}

// Returns the largest deviation over the curves. An empty list gives 0 and would pass any bound,
// so the number of curves has to be checked separately.
double WorstDeviation(BRep* brep, const std::vector<Curve*>& curves) {
    double worst = 0;
    for (const Curve* c : curves)
        worst = std::max(worst, CurveDeviationFromShape(brep, c, 40));
    return worst;
}

// Runs four network layouts twice each. The generator is seeded once, outside the loops, so the
// two trials of a case get different curves while a repeated run gets the same ones.
TEST_F(NetworkFactoryTest, GordonSurfacesInterpolateAwkwardNetworks) {
    struct Case {
        const char* what;
        int rows, columns;
        bool oneList, reverseSome;
    };
    const Case cases[] = {
        {"3 x 3 in one list", 3, 3, true, false},
        {"3 x 3 with reversed curves", 3, 3, false, true},
        {"4 x 5 in one list", 4, 5, true, true},
        {"4 x 5 in two lists", 4, 5, false, true},
    };
    std::mt19937 rng(35143);
    for (const Case& c : cases) {
        for (int trial = 0; trial < 2; ++trial) {
            SCOPED_TRACE(std::string(c.what) + " #" + std::to_string(trial));
            Db()->BeginNewDocument();
            Network n;
            AddHeightFieldNetwork(n, c.rows, c.columns, rng, c.oneList, c.reverseSome);
            std::vector<BRep*> out = n.Run(!c.oneList);
            ASSERT_EQ(out.size(), 1u);
            ASSERT_NE(out[0], nullptr);
            // The sum is compared, not each list, because either family may end up as U. For 4 x 5
            // the two lists must hold 9 curves together, so none is lost or doubled in sorting.
            EXPECT_EQ(n.Input(0).size() + n.Input(1).size(), size_t(c.rows + c.columns));
            EXPECT_LT(WorstDeviation(out[0], n.Input(0)), kModelTolerance);
            EXPECT_LT(WorstDeviation(out[0], n.Input(1)), kModelTolerance);
        }
    }
}

// Places the plane of a latitude at z = radius * sin(latitude), leaving the axes at their
// defaults. For radius 5 and latitude 30 that is z = 2.5; the caller gives the circle its radius,
// 5 * cos(30°) = 4.33. At 90 degrees the height equals the radius.
ParamPlane LatitudeFrame(double radius, double latitudeDegrees) {
    ParamPlane frame;
    frame.origin = {0, 0, radius * std::sin(latitudeDegrees * M_PI / 180)};
    return frame;
}

// The meridian plane at the longitude: x towards the longitude, y up.
ParamPlane MeridianFrame(double longitudeDegrees) {
    const double a = longitudeDegrees * M_PI / 180;
    ParamPlane frame;
    // The third axis is x cross y, which keeps the frame right-handed. Arc angles in this plane
    // equal latitudes: 0 is on the equator and 90 at the pole.
    frame.Set({0, 0, 0}, {std::cos(a), std::sin(a), 0}, {0, 0, 1}, {std::sin(a), -std::cos(a), 0});
    return frame;
}

// Uses networks whose true surface is known, a sphere of radius 5, so the surface can also be
// checked between the curves. The cases cover a plain patch, a family meeting in one point and a
// family of closed curves.
TEST_F(NetworkFactoryTest, SphericalArcNetworksPolesAndClosedCurves) {
    struct Case {
        const char* what;
        double topLatitude; // meridians end there; 90: at the pole
        bool fullLatitudes; // closed latitude circles
        int meridians;
    };
    const Case cases[] = {
        {"3 x 4 arcs", 50, false, 4},
        {"meridians meeting at the pole", 90, false, 4},
        {"closed latitudes with meridians", 50, true, 4},
    };
    const double radius = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Network n;
        const double span = c.fullLatitudes ? 360 : 90;
        // Closed latitudes need 360 / 4 = 90, giving meridians at 0, 90, 180 and 270 without
        // repeating the first at 360. Open ones need 90 / 3 = 30, so that the last meridian lies
        // at 90, exactly where the latitude arcs end.
        const double step = c.fullLatitudes ? 360.0 / c.meridians : span / (c.meridians - 1);
        for (int j = 0; j < c.meridians; ++j)
            n.AddU(CreateArcObject(MeridianFrame(step * j), radius, 0, c.topLatitude, nullptr));
        for (double latitude : {0.0, 25.0, 50.0})
            n.AddU(c.fullLatitudes
                       ? CreateCircleObject(LatitudeFrame(radius, latitude),
                                            radius * std::cos(latitude * M_PI / 180), nullptr)
                       : CreateArcObject(LatitudeFrame(radius, latitude),
                                         radius * std::cos(latitude * M_PI / 180), 0, span, nullptr));
        std::vector<BRep*> out = n.Run(false);
        ASSERT_EQ(out.size(), 1u);
        ASSERT_NE(out[0], nullptr);
        const std::vector<Curve*> u = n.Input(0), v = n.Input(1);
        if (c.fullLatitudes) {
            EXPECT_EQ(u.size(), 3u); // the closed curves are U
        } else if (c.topLatitude == 90) {
            EXPECT_EQ(u.size(), size_t(c.meridians)); // the pole set
        }
        EXPECT_LT(WorstDeviation(out[0], u), kModelTolerance);
        EXPECT_LT(WorstDeviation(out[0], v), kModelTolerance);
        // On the sphere between the curves too.
        SampleFaces(out[0], 8, [&](const IwPoint3d& p) { EXPECT_NEAR(p.Length(), radius, 0.02); });
    }
}

// Three or four curves that close a loop are filled as one patch instead of being sorted as a
// network. Three random trials are run for each number of sides.
TEST_F(NetworkFactoryTest, ThreeOrFourBoundaryCurvesMakeAPatch) {
    std::mt19937 rng(35144);
    std::uniform_real_distribution<double> bump(-0.5, 0.5);
    for (int sides : {3, 4}) {
        for (int trial = 0; trial < 3; ++trial) {
            SCOPED_TRACE(std::to_string(sides) + " sides #" + std::to_string(trial));
            Db()->BeginNewDocument();
            Network n;
            std::vector<Point3d> corners = {
                {0, 0, bump(rng)}, {4, 0, bump(rng)}, {4, 3, bump(rng)}, {0, 3, bump(rng)}};
            // For three sides this drops the corner (0, 3) and leaves a triangle.
            corners.resize(sides);
            std::vector<Curve*> boundary;
            for (int k = 0; k < sides; ++k) {
                const Point3d a = corners[k], b = corners[(k + 1) % sides];
                // Neighbouring sides start from the same corner values, so the loop closes
                // exactly. Only the point at one third is lifted, which makes a side differ from
                // its own reverse: a patch that turned a side wrongly would miss the curve.
                std::vector<Point3d> points{a, (a * 2 + b) * (1.0 / 3) + Point3d(0, 0, bump(rng)),
                                            (a + b * 2) * (1.0 / 3), b};
                // Some boundaries run backwards: the patch orders and turns them.
                if (trial % 2 == 1 && k % 2 == 1)
                    std::reverse(points.begin(), points.end());
                boundary.push_back(n.AddU(CurveThrough(points)));
            }
            std::shuffle(boundary.begin(), boundary.end(), rng);
            std::vector<BRep*> out = n.Run(false);
            ASSERT_EQ(out.size(), 1u);
            ASSERT_NE(out[0], nullptr);
            EXPECT_LT(WorstDeviation(out[0], boundary), kModelTolerance);
            EXPECT_TRUE(n.Input(1).empty()); // not sorted into a network
        }
    }
}

// The first three lines form a triangle, and the fourth crosses its base and passes through its
// top corner (2, 3). Four curves alone must not be enough for a boundary patch. The objects made
// by the run are not examined, only how the curves were split.
TEST_F(NetworkFactoryTest, FourCurvesOfWhichThreeCloseALoopAreSorted) {
    Network n;
    n.AddU(CreateLineObject({0, 0, 0}, {4, 0, 0}));
    n.AddU(CreateLineObject({4, 0, 0}, {2, 3, 0}));
    n.AddU(CreateLineObject({2, 3, 0}, {0, 0, 0}));
    n.AddU(CreateLineObject({2, -1, 0}, {2, 4, 0}));
    n.Run(false);
    // Not a boundary patch: the sorting wrote both lists.
    EXPECT_EQ(n.Input(0).size() + n.Input(1).size(), 4u);
    EXPECT_FALSE(n.Input(1).empty());
}

// Calls the sorting on its own, without an update, so the split is tested apart from the surface
// building.
TEST_F(NetworkFactoryTest, SortingSplitsAndOrdersTheTableOfNetworks) {
    struct Case {
        const char* what;
        std::vector<Curve*> curves;
        size_t uCount, vCount;
        std::vector<size_t> firstU; // indices of input curves expected among the U curves
    };
    const double r = 5;
    auto meridian = [&](double longitude, double top) {
        return CreateArcObject(MeridianFrame(longitude), r, 0, top, nullptr);
    };
    // The arc runs from 0 to 270 degrees, so it meets meridians at 0, 90, 180 and 270 and stays
    // open.
    auto latitudeArc = [&](double latitude) {
        return CreateArcObject(LatitudeFrame(r, latitude), r * std::cos(latitude * M_PI / 180), 0, 270,
                               nullptr);
    };
    auto latitudeCircle = [&](double latitude) {
        return CreateCircleObject(LatitudeFrame(r, latitude), r * std::cos(latitude * M_PI / 180), nullptr);
    };
    std::vector<Case> cases;
    cases.push_back({"meridians to a pole and latitudes",
                     {latitudeArc(0), meridian(0, 90), latitudeArc(30), meridian(90, 90), meridian(180, 90),
                      latitudeArc(60), meridian(270, 90)},
                     4,
                     3,
                     {1, 3, 4, 6}});
    // The circles must become U although there are fewer of them, 3 against 4, and the first curve
    // in the list is a meridian.
    cases.push_back({"circles and meridians",
                     {meridian(0, 60), latitudeCircle(0), meridian(90, 60), latitudeCircle(30),
                      meridian(180, 60), meridian(270, 60), latitudeCircle(50)},
                     3,
                     4,
                     {1, 3, 6}});
    cases.push_back({"a 3 x 3 grid",
                     {CreateLineObject({0, 1, 0}, {4, 1, 0}), CreateLineObject({1, -1, 0}, {1, 5, 0}),
                      CreateLineObject({0, 0, 0}, {4, 0, 0}), CreateLineObject({2, -1, 0}, {2, 5, 0}),
                      CreateLineObject({3, -1, 0}, {3, 5, 0}), CreateLineObject({0, 4, 0}, {4, 4, 0})},
                     3,
                     3,
                     {0, 2, 5}});
    ParamPlane frame;
    // LatitudeFrame(6, 90) serves here only to lift the second circle to z = 6 * sin(90°) = 6,
    // where the two rails from z = 0 end.
    cases.push_back(
        {"closed profiles and open rails",
         {CreateLineObject({1, 0, 0}, {1, 0, 6}), CreateCircleObject(frame, 1, nullptr),
          CreateLineObject({-1, 0, 0}, {-1, 0, 6}), CreateCircleObject(LatitudeFrame(6, 90), 1, nullptr)},
         2,
         2,
         {1, 3}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Network n;
        for (Curve* curve : c.curves)
            n.AddU(curve);
        n.factory->SetObjectListInput(0, n.u.list.Get());
        SortNetworkCurves(n.factory.Get());
        const std::vector<Curve*> u = n.Input(0), v = n.Input(1);
        EXPECT_EQ(u.size(), c.uCount);
        EXPECT_EQ(v.size(), c.vCount);
        // Each case names as many curves as its U count, so together with the size check this
        // fixes the U family completely. The order within it is not checked.
        for (size_t k : c.firstU)
            EXPECT_NE(std::find(u.begin(), u.end(), c.curves[k]), u.end()) << k;
        // Sorting must leave one orientation record for each curve, in input 2 for U and input 3
        // for V.
        EXPECT_EQ(n.Orientations(2).size(), u.size());
        EXPECT_EQ(n.Orientations(3).size(), v.size());
    }
    // Two curves are not split.
    Db()->BeginNewDocument();
    Network two;
    two.AddU(CreateLineObject({0, 0, 0}, {1, 0, 0}));
    two.AddU(CreateLineObject({0, 1, 0}, {1, 1, 0}));
    two.factory->SetObjectListInput(0, two.u.list.Get());
    SortNetworkCurves(two.factory.Get());
    EXPECT_EQ(two.Input(0).size(), 2u);
    EXPECT_TRUE(two.Input(1).empty());
    EXPECT_TRUE(two.Orientations(2).empty());
}

// An empty first list without a second, and a record count that differs from the curve count, must
// both give an empty result while the update still returns S_OK.
TEST_F(NetworkFactoryTest, MissingOrMismatchedInputsMakeNothing) {
    Network none;
    EXPECT_TRUE(none.Run(false).empty());
    // Orientation lists that do not match the curves.
    Network mismatched;
    mismatched.AddU(CreateLineObject({0, 0, 0}, {4, 0, 0}));
    mismatched.AddU(CreateLineObject({0, 3, 0}, {4, 3, 0}));
    mismatched.AddV(CreateLineObject({0, 0, 0}, {0, 3, 0}));
    mismatched.AddV(CreateLineObject({4, 0, 0}, {4, 3, 0}));
    // The four lines form a proper 4 x 3 rectangle and V has its two records, so the single record
    // for two U curves is the only mismatch.
    mismatched.factory->SetOrientationListInput(2, {CurveOrientationData()});
    mismatched.factory->SetOrientationListInput(3, {CurveOrientationData(), CurveOrientationData()});
    EXPECT_TRUE(mismatched.Run().empty());
}

} // namespace
