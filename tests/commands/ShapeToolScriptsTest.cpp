// The command scripts of the boxes, primitives, scales, mirror, align, orient, the grid, direction and
// circular arrays, polygons, ellipses and flip, run end to end through the script runner (the real
// pickers, typed or clicked in the top view, the page's values as the user set them), each checked by what
// it leaves in the document against exact values: sizes, volumes, positions and counts, and the document
// as it was after a cancel.
#include "ScriptRunner.h"

#include "../factories/SolidTestSupport.h"
#include "factory/ActiveFactories.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

namespace {

// An axis-aligned box by its low and high corners; min must not exceed max in any coordinate,
// since the volume checks multiply the differences.
struct Box {
    Point3d min, max;
};

// Adds typed views of the document and a checked script run to the runner. The tests below share
// one pattern: a new document, the input objects, the page values, the picks, the run, then the
// checks. The order matters, as NewDocument drops the page values and the objects.
class ShapeToolScriptsTest : public ScriptRunnerTest {
protected:
    // Keeps the document's order, which lets the tests take the last entry as the newest object.
    // The pointers are borrowed: they are good while the document or the fixture holds the object.
    template <class T> std::vector<T*> OfKind() {
        std::vector<T*> out;
        for (const auto& object : Objects())
            if (T* one = AsKind<T>(object.Get()))
                out.push_back(one);
        return out;
    }
    std::vector<BRep*> BReps() { return OfKind<BRep>(); }
    std::vector<Curve*> Curves() { return OfKind<Curve>(); }
    // Any other count is recorded as a failure and gives null, so a caller has to check the
    // pointer before using it.
    BRep* OnlyBRep() {
        const std::vector<BRep*> breps = BReps();
        EXPECT_EQ(breps.size(), 1u);
        return breps.size() == 1 ? breps[0] : nullptr;
    }
    // As OnlyBRep: null, with a failure recorded, unless there is exactly one curve.
    Curve* OnlyCurve() {
        const std::vector<Curve*> curves = Curves();
        EXPECT_EQ(curves.size(), 1u);
        return curves.size() == 1 ? curves[0] : nullptr;
    }
    // The values of the command page's controls, in order.
    void SetPageValues(const std::vector<std::pair<const char16_t*, Variant>>& values) {
        for (const auto& [id, value] : values)
            SetPageValue(id, value);
    }
    // Runs the script and checks that it left no factory running.
    void Run(const char16_t* name) {
        // A failed ASSERT leaves only Run, so the calling test still goes on to its own checks.
        ASSERT_TRUE(RunShipped(name));
        EXPECT_FALSE(HasActiveFactories());
    }
    // A 1 × 2 × 3 box with its low corner at the point.
    BRep* AddBlock(const Point3d& corner, bool select = true, double dx = 1, double dy = 2, double dz = 3) {
        // The axes stay the world's and only the origin moves: a corner at (4, -1, 2) with the
        // default sizes gives the box from there to (5, 1, 5).
        ParamPlane frame = MakeWorldFrame();
        frame.origin = corner;
        return Add(CreateBoxObject(frame, dx, dy, dz), select);
    }
};

// The tolerance holds for each coordinate by itself, not for the distance; 0 asks for equal
// values.
void ExpectNear(const Point3d& a, const Point3d& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The B-rep's bounding box (tight for the planar solids these tests box in).
Box ExactBox(BRep* brep) {
    // A failure is recorded here, but the box is still returned, so the comparison that follows
    // may fail as well.
    BoundingBox3d box;
    EXPECT_TRUE(brep->GetBoundingBox(&box));
    return {box.min, box.max};
}

void ExpectBox(BRep* brep, const Box& expected, double tolerance = 1e-9) {
    // Takes null, so the result of OnlyBRep can be passed on unchecked.
    ASSERT_NE(brep, nullptr);
    const Box box = ExactBox(brep);
    ExpectNear(box.min, expected.min, tolerance);
    ExpectNear(box.max, expected.max, tolerance);
}

// The largest distance from the circle (centre, radius, in the plane z = centre.z) over dense samples.
double DistanceFromCircle(Curve* curve, const ScriptPick& centre, double radius) {
    // One number covers both errors, the one in radius and the one in height, so a circle of the
    // right size in the wrong plane is caught too.
    double worst = 0;
    const IwExtent1d domain = curve->GetDomain();
    // 201 samples, from one end of the domain to the other; the division by 200.0 keeps the
    // fraction from being cut to a whole number.
    for (int i = 0; i <= 200; ++i) {
        const Point3d p = curve->EvaluatePoint(domain.Evaluate(i / 200.0));
        const double r = std::hypot(p.x - centre.x, p.y - centre.y);
        worst = std::max({worst, std::fabs(r - radius), std::fabs(p.z - centre.z)});
    }
    return worst;
}

Point3d CentreOfMass(BRep* brep) {
    GProp_GProps props;
    // 1e-9 is the relative error asked of the integration, and the last argument lets only closed
    // shells count, so an open shell would add nothing.
    BRepGProp::VolumeProperties(ShapeOf(brep), props, 1e-9, Standard_True);
    const gp_Pnt c = props.CentreOfMass();
    return {c.X(), c.Y(), c.Z()};
}

// The exact value must not be 0; its sign does not matter.
double Relative(double value, double exact) {
    return std::fabs(value - exact) / std::fabs(exact);
}

// ---------------------------------------------------------------------------------------------- boxes

TEST_F(ShapeToolScriptsTest, BoxesFromCornersCentreAndThreePointsHaveTheirExactCorners) {
    // The picks are two corners of the base and a point at the height, or for box3pts an edge, a
    // point for the width and the height. Only the distance from the edge counts for the width:
    // with the edge from (0, 0) to (4, 0), the pick (3, 2) gives 2. On the slant, the edge to (3,
    // 3) and the width point (-1, 1) give the base (0, 0), (3, 3), (2, 4), (-1, 1), whose bounds
    // are -1 to 3 in x and 0 to 4 in y.
    struct Case {
        const char* what;
        const char16_t* script;
        std::vector<ScriptPick> picks;
        Box box;
    } cases[] = {
        {"corner to corner, up", u"box", {At(1, 1), At(3, 4), At(3, 4, 5)}, {{1, 1, 0}, {3, 4, 5}}},
        {"corner to corner, down", u"box", {At(1, 1), At(-1, -2), At(-1, -2, -2)}, {{-1, -2, -2}, {1, 1, 0}}},
        {"from the centre", u"boxcenter", {At(0, 0), At(1, 2), At(1, 2, 3)}, {{-1, -2, 0}, {1, 2, 3}}},
        {"three points", u"box3pts", {At(0, 0), At(4, 0), At(3, 2), At(4, 2, 1)}, {{0, 0, 0}, {4, 2, 1}}},
        {"three points, on the slant",
         u"box3pts",
         {At(0, 0), At(3, 3), At(-1, 1), At(-1, 1, 2)},
         {{-1, 0, 0}, {3, 4, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied at the start of a case and not at its end, so the last box, the slanted one, is
        // still there for the volume check after the loop.
        NewDocument();
        SetPicks(c.picks);
        Run(c.script);
        BRep* box = OnlyBRep();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(IsValidShape(box));
        ExpectBox(box, c.box);
    }
    // The slanted one: 3√2 × √2 × 2.
    EXPECT_NEAR(VolumeOf(OnlyBRep()), 12, 1e-9);
}

// The height clicked in the front view near the box's snaps: a square base offers the cube at ± its side,
// another the squares at ± each side; the grid's whole numbers and the cursor's own height are off them.
TEST_F(ShapeToolScriptsTest, TheBoxHeightSnapsToTheCubeOrTheSquares) {
    // Each height is clicked 0.05 short of the expected one. With a base of 2.5 × 2.5, a click at
    // 2.45 has to end at 2.5, where the grid would give 2. With 2.5 × 3.5, -3.45 has to end at
    // -3.5 and not at -3. From the centre, the corner at 1.25 makes the side 2 × 1.25 = 2.5.
    struct Case {
        const char* what;
        const char16_t* script;
        Point3d corner, clicked;
        Box box;
    } cases[] = {
        {"cube above", u"box", {2.5, 2.5, 0}, {2.5, 2.5, 2.45}, {{0, 0, 0}, {2.5, 2.5, 2.5}}},
        {"cube below", u"box", {2.5, 2.5, 0}, {2.5, 2.5, -2.45}, {{0, 0, -2.5}, {2.5, 2.5, 0}}},
        {"square on the short side", u"box", {2.5, 3.5, 0}, {2.5, 3.5, 2.45}, {{0, 0, 0}, {2.5, 3.5, 2.5}}},
        {"square on the long side, below",
         u"box",
         {2.5, 3.5, 0},
         {2.5, 3.5, -3.45},
         {{0, 0, -3.5}, {2.5, 3.5, 0}}},
        {"cube from the centre",
         u"boxcenter",
         {1.25, 1.25, 0},
         {1.25, 1.25, 2.45},
         {{-1.25, -1.25, 0}, {1.25, 1.25, 2.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewDocument();
        // The base is typed so that its sides are exact. The height is clicked in the front view,
        // because the top view looks along z and cannot show it.
        SetPicks({At(0, 0), At(c.corner.x, c.corner.y), FrontClickAt(c.clicked.x, c.clicked.y, c.clicked.z)});
        Run(c.script);
        // Far below the size of a pixel, so a height taken from the cursor itself would not pass.
        ExpectBox(OnlyBRep(), c.box, 1e-12);
    }
}

TEST_F(ShapeToolScriptsTest, ABoxCancelledAtAnyPickLeavesTheDocumentEmpty) {
    // Each list ends with Escape, and the scripts appear with cancels at different depths, since
    // by then each has built something different.
    const struct {
        const char16_t* script;
        std::vector<ScriptPick> picks;
    } cases[] = {
        {u"box", {Escape()}},
        {u"box", {At(0, 0), Escape()}},
        {u"box", {At(0, 0), At(1, 1), Escape()}},
        {u"boxcenter", {At(0, 0), At(1, 1), Escape()}},
        {u"box3pts", {At(0, 0), At(1, 0), Escape()}},
        {u"box3pts", {At(0, 0), At(1, 0), At(1, 1), Escape()}},
        {u"arraygrid", {At(0, 0), At(1, 1), Escape()}},
    };
    for (const auto& c : cases) {
        // The number is that of the points given before the Escape: a list of three entries reads
        // "after 2".
        SCOPED_TRACE(platform::ToUtf8(c.script) + " after " + std::to_string(c.picks.size() - 1));
        NewDocument();
        SetPageValue(u"NumZ", Variant::Int(2)); // a grid of two layers asks for the height
        SetPicks(c.picks);
        Run(c.script);
        EXPECT_TRUE(Objects().empty());
        // Equal counts show that the script got as far as the Escape and asked nothing after it;
        // one more question would find the list empty and still be counted.
        EXPECT_EQ(Waits(), int(c.picks.size()));
    }
}

TEST_F(ShapeToolScriptsTest, BoundingBoxesOfTheSelectionInTheConstructionPlane) {
    // Two blocks apart: one box around both; its centre point.
    AddBlock({0, 0, 0});
    // Spans (4, -1, 2) to (5, 1, 5). Together with the first block, from (0, 0, 0) to (1, 2, 3),
    // the bounds are (0, -1, 0) to (5, 2, 5).
    AddBlock({4, -1, 2});
    Run(u"boundingbox");
    ASSERT_EQ(BReps().size(), 3u);
    // The new box comes after the two blocks in the document's order.
    BRep* around = BReps()[2];
    ExpectBox(around, {{0, -1, 0}, {5, 2, 5}});
    EXPECT_NEAR(VolumeOf(around), 5 * 3 * 5, 1e-9);

    // Runs on whatever the first script left selected. The blocks and the box around them share
    // the same bounds, so the centre is (2.5, 0.5, 2.5) with either.
    Run(u"boundingboxcenter");
    const std::vector<PointObject*> points = OfKind<PointObject>();
    ASSERT_EQ(points.size(), 1u);
    ExpectNear(points[0]->GetPoint(), {2.5, 0.5, 2.5}, 1e-9);

    // A flat curve gives its rectangle, a line along x nothing.
    NewDocument();
    ParamPlane frame = MakeWorldFrame();
    // Radius 2 gives a square of side 4, hence the length 16 expected below.
    Add(CreateCircleObject(frame, 2, nullptr), true);
    Run(u"boundingbox");
    ASSERT_EQ(Curves().size(), 2u);
    EXPECT_TRUE(Curves()[1]->IsClosed());
    EXPECT_NEAR(Curves()[1]->GetLength(), 16, 1e-9);
    NewDocument();
    // The bounds have no width in y or z, so there is no rectangle to make and the line stays the
    // only object.
    Add(CreateLineObject({0, 0, 0}, {5, 0, 0}), true);
    Run(u"boundingbox");
    EXPECT_EQ(Objects().size(), 1u);

    // Nothing selected: nothing.
    NewDocument();
    // Added without being selected; the count of 1 after both scripts shows that neither made
    // anything.
    AddBlock({0, 0, 0}, false);
    Run(u"boundingbox");
    Run(u"boundingboxcenter");
    EXPECT_EQ(Objects().size(), 1u);
}

// ------------------------------------------------------------------------------------------ primitives

TEST_F(ShapeToolScriptsTest, SpheresCylindersAndConesHaveTheirExactVolumesAndPlaces) {
    // A sphere's radius is the full distance in space: from (0, 0) to (0, 2, 2) it is √8, whose
    // cube is 8√8. A page diameter of 4 means radius 2 and leaves only the centre to pick. For the
    // cylinder with page values, the height -2 wins over the picked 7, so the solid goes down and
    // its centre lies at -1. A cone's centre of mass lies a quarter of the height above its base:
    // 4 / 4 = 1.
    struct Case {
        const char* what;
        const char16_t* script;
        std::vector<std::pair<const char16_t*, Variant>> page;
        std::vector<ScriptPick> picks;
        double volume;
        Point3d centre; // of mass
    } cases[] = {
        {"sphere by its radius point", u"sphere", {}, {At(1, 2, 3), At(1, 5, 3)}, 4 * M_PI * 9, {1, 2, 3}},
        {"sphere by a radius point above",
         u"sphere",
         {},
         {At(0, 0), At(0, 2, 2)},
         4 * M_PI * 8 * std::sqrt(8) / 3,
         {0, 0, 0}},
        {"sphere by the page's diameter",
         u"sphere",
         {{u"IsRadius", Variant::Bool(false)}, {u"Radius", Variant::Double(4)}},
         {At(1, 1)}, // no radius point then
         4 * M_PI * 8 / 3,
         {1, 1, 0}},
        {"cylinder", u"cylinder", {}, {At(1, 1), At(3, 1), At(1, 1, 5)}, M_PI * 4 * 5, {1, 1, 2.5}},
        {"cylinder by the page's radius and height",
         u"cylinder",
         {{u"Radius", Variant::Double(1)}, {u"Height", Variant::Double(-2)}},
         {At(0, 0), At(0, 0, 7)},
         M_PI * 2,
         {0, 0, -1}},
        {"cone", u"cone", {}, {At(0, 0), At(0, 3), At(0, 0, 4)}, M_PI * 9 * 4 / 3, {0, 0, 1}},
        {"cone downwards", u"cone", {}, {At(0, 0), At(0, 3), At(0, 0, -4)}, M_PI * 9 * 4 / 3, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewDocument();
        SetPageValues(c.page);
        SetPicks(c.picks);
        Run(c.script);
        // Shows which questions the page's values save: with a diameter given, the sphere must
        // wait once and not twice.
        EXPECT_EQ(Waits(), int(c.picks.size()));
        BRep* solid = OnlyBRep();
        ASSERT_NE(solid, nullptr);
        EXPECT_TRUE(IsValidShape(solid));
        // Relative, because the volumes run from 2π to 36π.
        EXPECT_LT(Relative(VolumeOf(solid), c.volume), 1e-9);
        // Absolute, because many of these coordinates are 0, where a relative error has no
        // meaning.
        ExpectNear(CentreOfMass(solid), c.centre, 1e-7);
    }
}

TEST_F(ShapeToolScriptsTest, APrimitiveCancelledOrWithoutAnAxisMakesNoSolid) {
    // In the last two cases the third pick falls on the base centre, so the height is 0 and no
    // solid can be made, yet the circle drawn from the first two picks stays in the document. A
    // cancel at the same question takes the circle away as well.
    const struct {
        const char16_t* script;
        std::vector<ScriptPick> picks;
        bool circle; // the base circle is all there is
    } cases[] = {
        {u"sphere", {Escape()}, false},
        {u"sphere", {At(0, 0), Escape()}, false},
        {u"cylinder", {At(0, 0), At(2, 0), Escape()}, false},
        {u"cone", {At(0, 0), Escape()}, false},
        {u"cylinder", {At(0, 0), At(2, 0), At(0, 0)}, true},
        {u"cone", {At(1, 1), At(3, 1), At(1, 1)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.script) + " after " + std::to_string(c.picks.size() - 1));
        NewDocument();
        SetPicks(c.picks);
        Run(c.script);
        EXPECT_TRUE(BReps().empty());
        EXPECT_EQ(Objects().size(), c.circle ? 1u : 0u);
        // OnlyCurve is asked first, as it gives null when the count is wrong.
        if (c.circle && OnlyCurve()) {
            // Both circles have radius 2: from (0, 0) to (2, 0) and from (1, 1) to (3, 1). The
            // first pick is the centre.
            EXPECT_LT(DistanceFromCircle(OnlyCurve(), c.picks[0], 2), 1e-12);
        }
    }
}

// ---------------------------------------------------------------------------------------------- scales

// A 1 × 2 × 3 block at (1, 0, 1) under each scale script; the box it ends as.
TEST_F(ShapeToolScriptsTest, ScalesPutTheBlockAtItsExactPlaceAndSize) {
    // The block runs from (1, 0, 1) to (2, 2, 4). The reference points at distances 1 and 3 from
    // the origin give the factor 3, so it ends at (3, 0, 3) to (6, 6, 12). The copy's references
    // at distances 1 and 0.5 give 0.5. A page factor replaces both reference picks in scale and
    // scale2d, while scale1d still needs a second pick for its direction: along z by 2 from z = 1,
    // the top goes from 4 to 1 + 3 × 2 = 7.
    struct Case {
        const char* what;
        const char16_t* script;
        std::vector<std::pair<const char16_t*, Variant>> page;
        std::vector<ScriptPick> picks;
        Box box;
        std::size_t breps = 1; // 2 when copying
    } cases[] = {
        {"uniform by the reference ratio",
         u"scale",
         {},
         {At(0, 0), At(1, 0), At(3, 0)},
         {{3, 0, 3}, {6, 6, 12}}},
        {"uniform by the page's factor",
         u"scale",
         {{u"ScaleFactor", Variant::Double(2)}},
         {At(1, 0, 1)},
         {{1, 0, 1}, {3, 4, 7}}},
        {"uniform copy",
         u"scale",
         {{u"MakeCopies", Variant::Bool(true)}},
         {At(1, 0, 1), At(2, 0, 1), At(1, 0, 1.5)},
         {{1, 0, 1}, {1.5, 1, 2.5}},
         2},
        {"a factor 0 is no scale",
         u"scale",
         {{u"ScaleFactor", Variant::Double(0)}},
         {At(0, 0)},
         {{1, 0, 1}, {2, 2, 4}}},
        {"in the plane, height kept", u"scale2d", {}, {At(0, 0), At(1, 0), At(2, 0)}, {{2, 0, 1}, {4, 4, 4}}},
        {"in the plane by the page's factor",
         u"scale2d",
         {{u"ScaleFactor", Variant::Double(3)}},
         {At(1, 0, 7)},
         {{1, 0, 1}, {4, 6, 4}}},
        {"along a line", u"scale1d", {}, {At(0, 0), At(1, 0), At(3, 0)}, {{3, 0, 1}, {6, 2, 4}}},
        {"along a line by the page's factor",
         u"scale1d",
         {{u"ScaleFactor", Variant::Double(2)}},
         {At(0, 0, 1), At(0, 0, 2)},
         {{1, 0, 1}, {2, 2, 7}}},
        {"along a line, a negative factor is no scale",
         u"scale1d",
         {{u"ScaleFactor", Variant::Double(-2)}},
         {At(0, 0), At(1, 0)},
         {{1, 0, 1}, {2, 2, 4}}},
        {"three factors",
         u"scalenonuniform",
         {{u"XScale", Variant::Double(2)},
          {u"YScale", Variant::Double(0.5)},
          {u"ZScale", Variant::Double(3)}},
         {At(1, 0, 1)},
         {{1, 0, 1}, {3, 1, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewDocument();
        BRep* block = AddBlock({1, 0, 1});
        SetPageValues(c.page);
        SetPicks(c.picks);
        Run(c.script);
        // A factor of 0 on the page still saves the reference picks, although it scales nothing:
        // that case waits once.
        EXPECT_EQ(Waits(), int(c.picks.size()));
        const std::vector<BRep*> breps = BReps();
        ASSERT_EQ(breps.size(), c.breps);
        BRep* scaled = breps.back();
        // Holds for the cases without scaling too: the block keeps its place but is replaced by a
        // new object. The old pointer can be compared because the fixture still holds the block.
        EXPECT_NE(scaled, block);
        EXPECT_TRUE(IsValidShape(scaled));
        ExpectBox(scaled, c.box);
        const Point3d size = c.box.max - c.box.min;
        // The scales run along the block's own edges, so the result still fills its bounds and the
        // volume is the product of the sides.
        EXPECT_NEAR(VolumeOf(scaled), size.x * size.y * size.z, 1e-9);
        if (c.breps == 2)
            ExpectBox(breps[0], {{1, 0, 1}, {2, 2, 4}});
    }
}

TEST_F(ShapeToolScriptsTest, AScaleThatFailsOrIsCancelledLeavesTheBlock) {
    // Three factors of 0 would shrink the block to a single point; the run has to succeed and
    // leave it alone, just as after a cancel.
    const struct {
        const char* what;
        const char16_t* script;
        std::vector<std::pair<const char16_t*, Variant>> page;
        std::vector<ScriptPick> picks;
    } cases[] = {
        {"origin cancelled", u"scale", {}, {Escape()}},
        {"second reference cancelled", u"scale", {}, {At(0, 0), At(1, 0), Escape()}},
        {"2d, first reference cancelled", u"scale2d", {}, {At(0, 0), Escape()}},
        {"1d, second reference cancelled", u"scale1d", {}, {At(0, 0), At(1, 0), Escape()}},
        {"no factor at all",
         u"scalenonuniform",
         {{u"XScale", Variant::Double(0)}, {u"YScale", Variant::Double(0)}, {u"ZScale", Variant::Double(0)}},
         {At(0, 0)}},
        {"origin cancelled", u"scalenonuniform", {}, {Escape()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewDocument();
        BRep* block = AddBlock({1, 0, 1});
        SetPageValues(c.page);
        SetPicks(c.picks);
        Run(c.script);
        ASSERT_EQ(Objects().size(), 1u);
        // The same object, not an equal copy: a script that replaced the block by one of the same
        // size would fail here.
        EXPECT_EQ(Objects()[0].Get(), block);
        ExpectBox(block, {{1, 0, 1}, {2, 2, 4}});
    }
}

TEST_F(ShapeToolScriptsTest, FlatteningScalesPutACurveOnAPlaneOrALine) {
    // scale1d by 0 onto the plane x = 1 through Origin; scalenonuniform (2, 0, 0) onto the x axis.
    const Point3d points[] = {{2, 1, 0}, {3, 2, 1}, {4, 0, 2}};
    // The uniform scale above takes 0 as no scale, but scale1d takes it as flattening: from (1, 0)
    // along x each point gets x = 1 and keeps y and z. With the factors (2, 0, 0) about (1, 5, 0),
    // x becomes 1 + 2(x - 1), so 2, 3 and 4 go to 3, 5 and 7, while y and z take the origin's 5
    // and 0.
    struct Case {
        const char16_t* script;
        std::vector<std::pair<const char16_t*, Variant>> page;
        std::vector<ScriptPick> picks;
        std::vector<Point3d> expected;
    } cases[] = {
        {u"scale1d",
         {{u"ScaleFactor", Variant::Double(0)}},
         {At(1, 0), At(2, 0)},
         {{1, 1, 0}, {1, 2, 1}, {1, 0, 2}}},
        {u"scalenonuniform",
         {{u"XScale", Variant::Double(2)}, {u"YScale", Variant::Double(0)}, {u"ZScale", Variant::Double(0)}},
         {At(1, 5)},
         {{3, 5, 0}, {5, 5, 0}, {7, 5, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.script));
        NewDocument();
        Add(CreatePolylineObject(points, 3), true);
        SetPageValues(c.page);
        SetPicks(c.picks);
        Run(c.script);
        // Being the only curve also shows that the original was replaced and not left beside the
        // flat one.
        Curve* flat = OnlyCurve();
        ASSERT_NE(flat, nullptr);
        // A polyline's control points are its corners, so they can be compared one by one, in the
        // order they were given.
        const std::vector<Point3d> polygon = flat->GetControlPolygon();
        ASSERT_EQ(polygon.size(), 3u);
        for (int i = 0; i < 3; ++i)
            ExpectNear(polygon[i], c.expected[i], 1e-12);
    }
}

// -------------------------------------------------------------------------- mirror, align and orient

TEST_F(ShapeToolScriptsTest, MirrorCopiesOrReplacesThroughThePickedLine) {
    // DeleteInputs decides whether the block stays: two solids when copying, one when replacing.
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "delete inputs" : "copy");
        NewDocument();
        BRep* block = AddBlock({1, 0, 0});
        SetPageValue(u"DeleteInputs", Variant::Bool(replace));
        SetPicks({At(0, -3), At(0, 4)}); // the plane x = 0
        Run(u"mirror");
        const std::vector<BRep*> breps = BReps();
        ASSERT_EQ(breps.size(), replace ? 1u : 2u);
        BRep* mirrored = breps.back();
        // Also when replacing: the mirrored solid is a new object, not the block changed in place.
        EXPECT_NE(mirrored, block);
        EXPECT_TRUE(IsValidShape(mirrored));
        EXPECT_NEAR(VolumeOf(mirrored), 6, 1e-9); // outward normals: a positive volume
        // Through x = 0 the block's range from 1 to 2 becomes -2 to -1, with y and z as they were.
        ExpectBox(mirrored, {{-2, 0, 0}, {-1, 2, 3}});
        if (!replace) {
            EXPECT_EQ(breps[0], block);
            EXPECT_TRUE(mirrored->TestFlag2(GeomObjectFlag2_UpdateWithHistory));
        }
    }
    // An end straight above the base gives no plane; a cancel at the end leaves the block.
    for (ScriptPick end : {At(0, 0, 5), Escape()}) {
        NewDocument();
        BRep* block = AddBlock({1, 0, 0});
        // Only the part of the line that lies in the construction plane counts, and from (0, 0) to
        // (0, 0, 5) that part has length 0.
        SetPicks({At(0, 0), end});
        Run(u"mirror");
        ASSERT_EQ(Objects().size(), 1u);
        EXPECT_EQ(Objects()[0].Get(), block);
    }
}

TEST_F(ShapeToolScriptsTest, AlignBringsEachBlocksSideOrCentreOntoTheLine) {
    // The second mode is written in small letters and has to work all the same. A name that is not
    // known has to act like the horizontal centre, which the last branch of the reference below
    // stands for.
    struct Case {
        const char16_t* mode;
        bool vertical;
    } cases[] = {
        {u"HorizontalTop", false},
        {u"horizontalbottom", false},
        {u"VerticalLeft", true},
        {u"no such mode", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.mode));
        NewDocument();
        AddBlock({0, 0, 0}, true, 1, 2, 1);
        // The blocks differ in size and place, so each needs its own move: for the tops at y = 5
        // the first goes up by 3, from 2, and the second by 2, from 3. Moving both as a group
        // could not bring both onto the line.
        AddBlock({3, -1, 0}, true, 3, 4, 1);
        SetPageValue(u"AlignMode", Variant::String(c.mode));
        SetPicks({At(5, 5)});
        Run(u"align");
        const std::vector<BRep*> breps = BReps();
        ASSERT_EQ(breps.size(), 2u);
        const std::u16string mode = c.mode;
        for (BRep* brep : breps) {
            const Box box = ExactBox(brep);
            // A vertical line is met along x, a horizontal one along y.
            const int axis = c.vertical ? 0 : 1;
            const double low = axis ? box.min.y : box.min.x, high = axis ? box.max.y : box.max.x;
            const double reference = mode == u"HorizontalTop"      ? high
                                     : mode == u"horizontalbottom" ? low
                                     : mode == u"VerticalLeft"     ? low
                                                                   : (low + high) / 2;
            EXPECT_NEAR(reference, 5, 1e-9);
            // Moved across the line only.
            EXPECT_NEAR(box.min.z, 0, 1e-9);
            // Under the horizontal modes x must still be 0 or 3, where the blocks started; in the
            // vertical mode x is the coordinate that moves.
            if (!c.vertical) {
                EXPECT_TRUE(std::fabs(box.min.x) < 1e-9 || std::fabs(box.min.x - 3) < 1e-9);
            }
        }
    }
}

TEST_F(ShapeToolScriptsTest, AlignMovesOnlyTheSelectedControlPoints) {
    const Point3d points[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}};
    Curve* curve = Add(CreatePolylineObject(points, 4), true);
    curve->SetShowPoints(true);
    // Indices count from 0, so the points (1, 1, 0) and (3, 3, 0) are the ones selected.
    curve->SetControlPointSelected(1, true);
    curve->SetControlPointSelected(3, true);
    SetPageValue(u"AlignMode", Variant::String(u"HorizontalCenter"));
    // Only y is used from this pick. Each selected point goes to 7 by itself; moving the two
    // together by their centre, from 2 to 7, would give 6 and 8 instead.
    SetPicks({At(0, 7)});
    Run(u"align");
    Curve* aligned = OnlyCurve();
    ASSERT_NE(aligned, nullptr);
    const std::vector<Point3d> polygon = aligned->GetControlPolygon();
    ASSERT_EQ(polygon.size(), 4u);
    const Point3d expected[] = {{0, 0, 0}, {1, 7, 0}, {2, 2, 0}, {3, 7, 0}};
    for (int i = 0; i < 4; ++i)
        ExpectNear(polygon[i], expected[i], 1e-12);
}

TEST_F(ShapeToolScriptsTest, OrientMovesFromFrameToFrameAndLineToLine) {
    // Orient moves by the difference of its two picks: (4, 5, 1) takes the block to (4, 5, 1) to
    // (5, 7, 4). The line scripts take the start and end of the first line, then of the second.
    // From x to y is a quarter turn, (x, y) to (-y, x), which gives -2 to 0 in x and 0 to 1 in y;
    // the lengths 1 and 2 then double it to -4 to 0, 0 to 2 and 0 to 6 in z.
    struct Case {
        const char* what;
        const char16_t* script;
        bool copies;
        std::vector<ScriptPick> picks;
        Box box;
        const char16_t* scaling = nullptr; // the page's choice; none: the page's first
    } cases[] = {
        {"frame to frame", u"orient", false, {At(0, 0), At(4, 5, 1)}, {{4, 5, 1}, {5, 7, 4}}},
        {"frame to frame, a copy", u"orient", true, {At(0, 0), At(-3, 0)}, {{-3, 0, 0}, {-2, 2, 3}}},
        // A quarter turn about z and twice the size.
        {"line to line",
         u"orientlinetoline",
         false,
         {At(0, 0), At(1, 0), At(0, 0), At(0, 2)},
         {{-4, 0, 0}, {0, 2, 6}}},
        // Antiparallel: half a turn about the perpendicular of x, (0, -1, 0), through (1, 0, 0).
        {"antiparallel",
         u"orientlinetoline",
         false,
         {At(0, 0), At(1, 0), At(2, 0), At(1, 0)},
         {{1, 0, -3}, {2, 2, 0}}},
        // The quarter turn, then twice the length along the target line only, or no scaling at all.
        {"line to line, stretched",
         u"orientlinetoline",
         false,
         {At(0, 0), At(1, 0), At(0, 0), At(0, 2)},
         {{-2, 0, 0}, {0, 2, 3}},
         u"stretch"},
        {"line to line, not scaled",
         u"orientlinetoline",
         false,
         {At(0, 0), At(1, 0), At(0, 0), At(0, 2)},
         {{-2, 0, 0}, {0, 1, 3}},
         u"none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewDocument();
        BRep* block = AddBlock({0, 0, 0});
        SetPageValue(u"MakeCopies", Variant::Bool(c.copies));
        // Without a value the id stays off the page, so the input keeps the choice the script gave
        // it.
        if (c.scaling)
            SetPageValue(u"Scaling", Variant::String(c.scaling));
        SetPicks(c.picks);
        Run(c.script);
        const std::vector<BRep*> breps = BReps();
        ASSERT_EQ(breps.size(), c.copies ? 2u : 1u);
        EXPECT_NE(breps.back(), block);
        EXPECT_TRUE(IsValidShape(breps.back()));
        ExpectBox(breps.back(), c.box);
        const Point3d size = c.box.max - c.box.min;
        // The turns are quarter and half turns, so the solid still fills its bounds and the
        // product of the sides is its volume, stretched or not.
        EXPECT_NEAR(VolumeOf(breps.back()), size.x * size.y * size.z, 1e-9);
    }
    // Cancelled at the target: the block stays.
    for (const char16_t* script : {u"orient", u"orientlinetoline"}) {
        NewDocument();
        BRep* block = AddBlock({0, 0, 0});
        // The second question is orient's target point, and in the line script the end of the
        // first line.
        SetPicks({At(0, 0), Escape()});
        Run(script);
        ASSERT_EQ(Objects().size(), 1u);
        EXPECT_EQ(Objects()[0].Get(), block);
    }
}

// ---------------------------------------------------------------------------------------------- arrays

std::vector<Point3d> SortedPoints(const std::vector<PointObject*>& objects) {
    std::vector<Point3d> points;
    for (PointObject* object : objects)
        points.push_back(object->GetPoint());
    // Sorting frees the comparison from the order in which a script adds its copies. The expected
    // points have to be sorted by the same rule, or the pairs would not match.
    std::sort(points.begin(), points.end(), [](const Point3d& a, const Point3d& b) {
        return std::tie(a.z, a.y, a.x) < std::tie(b.z, b.y, b.x);
    });
    return points;
}

TEST_F(ShapeToolScriptsTest, ArraysPutTheirCopiesOfAPointAtTheExactPlaces) {
    // The grid's picks give the spacing, with its sign: (2, 3) and the height -1 put the second
    // column at x = 3, the second row at y = 4 and the second layer at z = -1. In the direction
    // array the offset is the step between items, but with "extent, count" it reaches to the last
    // one: (4, 2) over two gaps is (2, 1). With "offset, extent" the page's 9 is not used: a
    // length of 3.5 has room for steps 0 to 3.
    struct Case {
        const char* what;
        const char16_t* script;
        std::vector<std::pair<const char16_t*, Variant>> page;
        // The circular array picks only its centre. A full turn is shared among all the items, 360
        // / 4 = 90 degrees, but a part of one among the gaps, 90 / 2 = 45, unless the mode is
        // "step". The spiral counts gaps too, 360 / 2 = 180: its second point is (1 + 1, 1) turned
        // by half, (-2, -1), and its third (1 + 2, 1) after a full turn, at heights 2 and 4. The
        // radial step is thus added along x before the turn.
        std::vector<ScriptPick> picks;
        std::vector<Point3d> points; // in z, y, x order, the original among them
    } cases[] = {
        {"grid 3 × 2 × 2",
         u"arraygrid",
         {{u"NumX", Variant::Int(3)}, {u"NumY", Variant::Int(2)}, {u"NumZ", Variant::Int(2)}},
         {At(0, 0), At(2, 3), At(2, 3, -1)},
         {{1, 1, -1},
          {3, 1, -1},
          {5, 1, -1},
          {1, 4, -1},
          {3, 4, -1},
          {5, 4, -1},
          {1, 1, 0},
          {3, 1, 0},
          {5, 1, 0},
          {1, 4, 0},
          {3, 4, 0},
          {5, 4, 0}}},
        {"grid, flat",
         u"arraygrid",
         {{u"NumX", Variant::Int(2)}, {u"NumY", Variant::Int(2)}, {u"NumZ", Variant::Int(1)}},
         {At(0, 0), At(-1, 2)}, // one layer: no height
         {{0, 1, 0}, {1, 1, 0}, {0, 3, 0}, {1, 3, 0}}},
        {"direction",
         u"arraydir",
         {{u"NumItems", Variant::Int(4)}},
         {At(0, 0), At(2, 1, 1)},
         {{1, 1, 0}, {3, 2, 1}, {5, 3, 2}, {7, 4, 3}}},
        {"direction, to the last item",
         u"arraydir",
         {{u"NumItems", Variant::Int(3)}, {u"ArrayMode", Variant::String(u"extent, count")}},
         {At(0, 0), At(4, 2)},
         {{1, 1, 0}, {3, 2, 0}, {5, 3, 0}}},
        // A step of 1 along a length of 3.5: four items, and a third pick for the length.
        {"direction, a step along a length",
         u"arraydir",
         {{u"NumItems", Variant::Int(9)}, {u"ArrayMode", Variant::String(u"offset, extent")}},
         {At(0, 0), At(1, 0), At(3.5, 0)},
         {{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}}},
        {"a full circle",
         u"arraycircular",
         {{u"NumItems", Variant::Int(4)}, {u"Angle", Variant::Double(360)}},
         {At(0, 1)},
         {{1, 1, 0}, {0, 2, 0}, {-1, 1, 0}, {0, 0, 0}}},
        {"a quarter filled",
         u"arraycircular",
         {{u"NumItems", Variant::Int(3)}, {u"Angle", Variant::Double(90)}},
         {At(0, 0)},
         {{1, 1, 0}, {-1, 1, 0}, {0, std::sqrt(2.0), 0}}},
        {"a quarter between items",
         u"arraycircular",
         {{u"NumItems", Variant::Int(3)},
          {u"Angle", Variant::Double(90)},
          {u"AngleMode", Variant::String(u"step")}},
         {At(0, 0)},
         {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}}},
        // A full turn that rises and moves outward: the last copy does not sit on the original.
        {"a spiral",
         u"arraycircular",
         {{u"NumItems", Variant::Int(3)},
          {u"Angle", Variant::Double(360)},
          {u"VerticalStep", Variant::Double(2)},
          {u"RadialStep", Variant::Double(1)}},
         {At(0, 0)},
         {{1, 1, 0}, {-2, -1, 2}, {3, 1, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewDocument();
        PointObject* original = Add(CreatePointObject({1, 1, 0}), true);
        SetPageValues(c.page);
        SetPicks(c.picks);
        Run(c.script);
        EXPECT_EQ(Waits(), int(c.picks.size()));
        const std::vector<PointObject*> objects = OfKind<PointObject>();
        EXPECT_EQ(Objects().size(), objects.size()); // no cell box or guide left behind
        EXPECT_NE(std::find(objects.begin(), objects.end(), original), objects.end());
        // Tolerance 0: the original must not have moved at all.
        ExpectNear(original->GetPoint(), {1, 1, 0}, 0);
        // A copy, since the case is const and cannot be sorted in place.
        std::vector<Point3d> expected = c.points;
        std::sort(expected.begin(), expected.end(), [](const Point3d& a, const Point3d& b) {
            return std::tie(a.z, a.y, a.x) < std::tie(b.z, b.y, b.x);
        });
        const std::vector<Point3d> points = SortedPoints(objects);
        // ASSERT, because the loop below indexes both lists by the same counter.
        ASSERT_EQ(points.size(), expected.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            ExpectNear(points[i], expected[i], 1e-12);
    }
}

TEST_F(ShapeToolScriptsTest, AGridArrayOfABlockCopiesTheSolid) {
    AddBlock({0, 0, 0});
    SetPageValue(u"NumX", Variant::Int(2));
    SetPageValue(u"NumY", Variant::Int(1));
    SetPageValue(u"NumZ", Variant::Int(3));
    // Spacing 1.5 in x and 4 in z. The 2 in y has no effect, as there is one row; 2 × 1 × 3 items
    // make six solids.
    SetPicks({At(0, 0), At(1.5, 2), At(1.5, 2, 4)});
    Run(u"arraygrid");
    const std::vector<BRep*> breps = BReps();
    ASSERT_EQ(breps.size(), 6u);
    ASSERT_EQ(Objects().size(), 6u);
    // The low corner stands for the place of each copy, since the size is checked through the
    // volume.
    std::vector<Point3d> corners;
    for (BRep* brep : breps) {
        EXPECT_TRUE(IsValidShape(brep));
        EXPECT_NEAR(VolumeOf(brep), 6, 1e-9);
        corners.push_back(ExactBox(brep).min);
    }
    std::sort(corners.begin(), corners.end(), [](const Point3d& a, const Point3d& b) {
        return std::tie(a.z, a.y, a.x) < std::tie(b.z, b.y, b.x);
    });
    // In sorted order x changes fastest and z last: i = 3 is column 1 of layer 1, at (1.5, 0, 4).
    for (int i = 0; i < 6; ++i)
        ExpectNear(corners[i], {1.5 * (i % 2), 0, 4.0 * (i / 2)}, 1e-12);
}

TEST_F(ShapeToolScriptsTest, AnArrayCancelledOrWithoutCopiesLeavesTheOriginalAlone) {
    // Two kinds of case: a cancel, and values that leave nothing to copy, such as a count of 1 or
    // an offset of length 0 from (1, 1) to (1, 1). The script has to take both as a normal end,
    // since Run fails on a script error.
    const struct {
        const char* what;
        const char16_t* script;
        std::vector<std::pair<const char16_t*, Variant>> page;
        std::vector<ScriptPick> picks;
    } cases[] = {
        {"grid, cancelled at the height",
         u"arraygrid",
         {{u"NumX", Variant::Int(3)}, {u"NumY", Variant::Int(3)}, {u"NumZ", Variant::Int(2)}},
         {At(0, 0), At(1, 1), Escape()}},
        {"grid of one", u"arraygrid", {{u"NumX", Variant::Int(1)}}, {At(0, 0), At(1, 1)}},
        {"direction, cancelled at the offset",
         u"arraydir",
         {{u"NumItems", Variant::Int(3)}},
         {At(0, 0), Escape()}},
        {"direction, the offset on the base",
         u"arraydir",
         {{u"NumItems", Variant::Int(3)}},
         {At(1, 1), At(1, 1)}},
        {"circle, one item",
         u"arraycircular",
         {{u"NumItems", Variant::Int(1)}, {u"Angle", Variant::Double(360)}},
         {At(0, 0)}},
        {"circle, cancelled", u"arraycircular", {{u"NumItems", Variant::Int(4)}}, {Escape()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewDocument();
        PointObject* original = Add(CreatePointObject({1, 1, 0}), true);
        SetPageValues(c.page);
        SetPicks(c.picks);
        Run(c.script);
        // In the grid of one the two picks also show that no height was asked for, though NumZ is
        // not set there.
        EXPECT_EQ(Waits(), int(c.picks.size()));
        ASSERT_EQ(Objects().size(), 1u);
        EXPECT_EQ(Objects()[0].Get(), original);
    }
}

// --------------------------------------------------------------------------------- polygons and ellipses

// The corners of a closed polyline in order, without the repeated first one.
std::vector<Point3d> Corners(Curve* curve) {
    std::vector<Point3d> corners;
    // Neighbours closer than 1e-9 count as one corner, so a point that is repeated where two sides
    // meet does not add to the count.
    for (const Point3d& p : curve->GetControlPolygon())
        if (corners.empty() || PointDistance(corners.back(), p) > 1e-9)
            corners.push_back(p);
    // A closed square lists five points, the last on the first; this leaves four. The size check
    // keeps a single point from being removed as its own double, and front() from being called on
    // an empty list.
    if (corners.size() > 1 && PointDistance(corners.front(), corners.back()) <= 1e-9)
        corners.pop_back();
    return corners;
}

TEST_F(ShapeToolScriptsTest, PolygonsHaveTheirExactCorners) {
    // The angles are 18 and 54 degrees: 2 × 0.3090 / 0.8090 is about 0.764, the radius at which
    // the sides of neighbouring points lie on one line.
    const double inner = 2 * std::sin(M_PI / 10) / std::sin(3 * M_PI / 10); // the pentagram's, radius 2
    // Gives 2n corners at steps of π / n from the x axis, even ones on the outer radius and odd
    // ones on the inner: for n = 3 the first inner corner lies at 60 degrees.
    auto star = [](double outer, double in, int n) {
        std::vector<Point3d> corners;
        for (int i = 0; i < 2 * n; ++i) {
            const double r = i % 2 ? in : outer, a = M_PI * i / n;
            corners.push_back({r * std::cos(a), r * std::sin(a), 0});
        }
        return corners;
    };
    // Inscribed, the pick is a corner; circumscribed, it is the middle of a side, so (2, 0) gives
    // corners at (2, 2) and (2, -2). Flipping the edge polygon puts it below the edge and changes
    // the way round as well: after (0, 0) comes (0, -1). The star's third pick gives only a
    // distance, 1.5, not a direction. In the pentagram case the hover at (-3, 5) lies about 5.8
    // from the centre, which would show at once if Done took the cursor's place.
    struct Case {
        const char* what;
        const char16_t* script;
        std::vector<std::pair<const char16_t*, Variant>> page;
        std::vector<ScriptPick> picks;
        std::vector<Point3d> corners;
    } cases[] = {
        {"inscribed, the point projected",
         u"polygon",
         {{u"NumSides", Variant::Int(4)}},
         {At(0, 0), At(2, 0, 5)},
         {{2, 0, 0}, {0, 2, 0}, {-2, 0, 0}, {0, -2, 0}}},
        {"circumscribed",
         u"polygon",
         {{u"NumSides", Variant::Int(4)}, {u"Circumscribed", Variant::Bool(true)}},
         {At(0, 0), At(2, 0)},
         {{2, 2, 0}, {-2, 2, 0}, {-2, -2, 0}, {2, -2, 0}}},
        {"from an edge",
         u"polygonedge",
         {{u"NumSides", Variant::Int(4)}},
         {At(0, 0), At(1, 0)},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
        {"from an edge, flipped",
         u"polygonedge",
         {{u"NumSides", Variant::Int(4)}, {u"Flip", Variant::Bool(true)}},
         {At(0, 0), At(1, 0)},
         {{0, 0, 0}, {0, -1, 0}, {1, -1, 0}, {1, 0, 0}}},
        {"star with a picked inner radius",
         u"polygonstar",
         {{u"NumSides", Variant::Int(3)}},
         {At(0, 0), At(2, 0), At(0, 1.5)},
         star(2, 1.5, 3)},
        {"pentagram, Done at the inner radius",
         u"polygonstar",
         {{u"NumSides", Variant::Int(5)}},
         {At(0, 0), At(2, 0), HoverAt(-3, 5), Done()}, // not where the cursor last was
         star(2, inner, 5)},
        {"four-pointed star, Done at the inner radius",
         u"polygonstar",
         {{u"NumSides", Variant::Int(4)}},
         {At(0, 0), At(2, 0), Done()},
         star(2, 0.5, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewDocument();
        SetPageValues(c.page);
        SetPicks(c.picks);
        Run(c.script);
        Curve* polygon = OnlyCurve();
        ASSERT_NE(polygon, nullptr);
        EXPECT_TRUE(polygon->IsClosed());
        const std::vector<Point3d> corners = Corners(polygon);
        ASSERT_EQ(corners.size(), c.corners.size());
        // Compared in order, so the first corner and the direction around the polygon are checked
        // along with the places.
        for (std::size_t i = 0; i < corners.size(); ++i)
            ExpectNear(corners[i], c.corners[i], 1e-9);
    }
}

TEST_F(ShapeToolScriptsTest, EllipsesHaveTheirExactRadiiAndCentre) {
    // The third pick gives only its distance from the first axis: (1, 2) makes the half axis (0,
    // 2). A page width is the whole width, so 10 replaces the picked 3 by 5. By a diameter, the
    // ends (-2, 1) and (4, 1) put the centre at (1, 1) with half axis 3. From the corner (1, 1), a
    // size of 6 × 2 puts the centre at (4, 2) and needs no second pick.
    struct Case {
        const char* what;
        const char16_t* script;
        std::vector<std::pair<const char16_t*, Variant>> page;
        std::vector<ScriptPick> picks;
        Point3d centre, first, second; // the centre and the ends of the two half axes
    } cases[] = {
        {"from the centre", u"ellipse", {}, {At(0, 0), At(3, 0), At(1, 2)}, {0, 0, 0}, {3, 0, 0}, {0, 2, 0}},
        {"from the centre, the page's width",
         u"ellipse",
         {{u"Width", Variant::Double(10)}},
         {At(0, 0), At(3, 0), At(1, 2)},
         {0, 0, 0},
         {5, 0, 0},
         {0, 2, 0}},
        {"by a diameter",
         u"ellipsediameter",
         {},
         {At(-2, 1), At(4, 1), At(0, 3)},
         {1, 1, 0},
         {4, 1, 0},
         {1, 3, 0}},
        {"from corners", u"ellipsecorner", {}, {At(0, 0), At(-4, 2)}, {-2, 1, 0}, {0, 1, 0}, {-2, 2, 0}},
        {"from a corner and the page's size",
         u"ellipsecorner",
         {{u"Width", Variant::Double(6)}, {u"Height", Variant::Double(2)}},
         {At(1, 1)}, // no other corner then
         {4, 2, 0},
         {7, 2, 0},
         {4, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewDocument();
        SetPageValues(c.page);
        SetPicks(c.picks);
        Run(c.script);
        EXPECT_EQ(Waits(), int(c.picks.size()));
        Curve* ellipse = OnlyCurve();
        ASSERT_NE(ellipse, nullptr);
        EXPECT_TRUE(ellipse->IsClosed());
        // Every sample on the exact ellipse, and its extremes at the axes' ends.
        const Point3d a = c.first - c.centre, b = c.second - c.centre;
        // The lengths of the two half axes; both must be above 0, as they are divisors below.
        const double ra = std::sqrt(a.Dot(a)), rb = std::sqrt(b.Dot(b));
        double worst = 0, reachA = 0, reachB = 0;
        const IwExtent1d domain = ellipse->GetDomain();
        for (int i = 0; i <= 400; ++i) {
            const Point3d d = ellipse->EvaluatePoint(domain.Evaluate(i / 400.0)) - c.centre;
            // The sample's coordinates along the two axes, measured from the centre.
            const double u = d.Dot(a) / ra, v = d.Dot(b) / rb;
            // Divided by the half axes, each point of the ellipse lies at distance 1 from the
            // centre; the second term catches a curve that leaves the plane.
            worst = std::max({worst, std::fabs(std::hypot(u / ra, v / rb) - 1), std::fabs(d.z)});
            reachA = std::max(reachA, u);
            reachB = std::max(reachB, v);
        }
        EXPECT_LT(worst, 1e-12);
        // Looser than the check above, because a sample need not fall right on an axis end; the
        // reach lost grows only with the square of the miss.
        EXPECT_NEAR(reachA, ra, 1e-4);
        EXPECT_NEAR(reachB, rb, 1e-4);
    }
}

TEST_F(ShapeToolScriptsTest, APolygonOrEllipseCancelledOrDegenerateMakesNothing) {
    // A polygon needs three sides. The flat ellipses have one half axis of 0: (5, 0) lies on the
    // first axis, and the corners (0, 0) and (3, 0) have no height between them. Escape at the
    // star's inner radius makes nothing, whereas Done at the same question, tested above, makes a
    // star with a radius of the script's own.
    const struct {
        const char* what;
        const char16_t* script;
        std::vector<std::pair<const char16_t*, Variant>> page;
        std::vector<ScriptPick> picks;
    } cases[] = {
        {"polygon, two sides", u"polygon", {{u"NumSides", Variant::Int(2)}}, {At(0, 0), At(2, 0)}},
        {"polygon from an edge, two sides",
         u"polygonedge",
         {{u"NumSides", Variant::Int(2)}},
         {At(0, 0), At(2, 0)}},
        {"star, two sides", u"polygonstar", {{u"NumSides", Variant::Int(2)}}, {At(0, 0), At(2, 0), At(1, 0)}},
        {"polygon, cancelled", u"polygon", {{u"NumSides", Variant::Int(5)}}, {At(0, 0), Escape()}},
        {"star, cancelled at the inner radius",
         u"polygonstar",
         {{u"NumSides", Variant::Int(5)}},
         {At(0, 0), At(2, 0), Escape()}},
        {"ellipse, the second point on the first axis", u"ellipse", {}, {At(0, 0), At(3, 0), At(5, 0)}},
        {"ellipse, cancelled at the second axis", u"ellipse", {}, {At(0, 0), At(3, 0), Escape()}},
        {"ellipse by a diameter, cancelled", u"ellipsediameter", {}, {At(0, 0), At(3, 0), Escape()}},
        {"ellipse from corners on a line", u"ellipsecorner", {}, {At(0, 0), At(3, 0)}},
        {"ellipse from corners, cancelled", u"ellipsecorner", {}, {At(0, 0), Escape()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewDocument();
        SetPageValues(c.page);
        SetPicks(c.picks);
        Run(c.script);
        // All kinds of objects are counted, so a guide or a half-made curve left behind would fail
        // as well.
        EXPECT_TRUE(Objects().empty());
    }
}

// ---------------------------------------------------------------------------------------------- flip

TEST_F(ShapeToolScriptsTest, FlipReversesCurvesAndOpenSurfacesAndLeavesSolidsAndEdges) {
    const Point3d points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}};
    Curve* curve = Add(CreatePolylineObject(points, 4), true);
    ASSERT_EQ(curve->GetSegmentCount(), 3u);
    ParamPlane frame = MakeWorldFrame();
    BRep* plane = Add(CreatePlaneObject(frame, 2, 3), true);
    // Selected like the curve and the sheet, so the one run has all three kinds to deal with.
    BRep* block = AddBlock({5, 0, 0});
    Run(u"flip");
    EXPECT_EQ(Objects().size(), 3u);
    Curve* reversed = OnlyCurve();
    ASSERT_NE(reversed, nullptr);
    EXPECT_NE(reversed, curve);
    ASSERT_EQ(reversed->GetSegmentCount(), 3u);
    // Tolerance 0, since reversing only swaps the ends and computes no new coordinates.
    ExpectNear(reversed->GetStartPoint(), {2, 1, 0}, 0);
    ExpectNear(reversed->GetEndPoint(), {0, 0, 0}, 0);
    // The order of the segments is turned too: the first is now the old last one, running from (2,
    // 1) to (1, 1).
    ExpectNear(reversed->GetSegment(0)->GetEndPoint(), {1, 1, 0}, 0);

    // The sheet's normal turned down; the block as it was.
    std::vector<BRep*> breps = BReps();
    ASSERT_EQ(breps.size(), 2u);
    EXPECT_NE(std::find(breps.begin(), breps.end(), block), breps.end());
    // The flipped sheet is a new object whose position among the solids is not assumed, so it is
    // found as the one that is not the block.
    BRep* sheet = breps[0] == block ? breps[1] : breps[0];
    EXPECT_NE(sheet, plane);
    // Reads the first face only, which is enough for a sheet made of one plane.
    auto normalZ = [](BRep* brep) {
        Point3d p, n;
        EXPECT_TRUE(brep->GetFaces()[0]->GetPlaneNormal(&p, &n));
        return n.z;
    };
    // The sheet lies in the world's xy plane, so its normal is either near 1 or near -1 in z, and
    // the bound only has to tell the two apart.
    EXPECT_LT(normalZ(sheet), -0.999);

    // Again, on what the first left selected: the first directions back.
    Run(u"flip");
    // Fetched anew, because the second run replaces the sheet and the earlier list would still
    // name the old one.
    breps = BReps();
    ASSERT_EQ(breps.size(), 2u);
    sheet = breps[0] == block ? breps[1] : breps[0];
    EXPECT_GT(normalZ(sheet), 0.999);
    ExpectNear(OnlyCurve()->GetStartPoint(), {0, 0, 0}, 0);

    // An edge of the sheet picked on its own is no curve to flip.
    NewDocument();
    // Not selected itself; only one of its edges will be.
    BRep* alone = Add(CreatePlaneObject(frame, 2, 3));
    // Checked first, as the next line takes the first edge without looking.
    ASSERT_FALSE(alone->GetEdgeCurves().empty());
    alone->GetEdgeCurves()[0]->SetSelected(true);
    Run(u"flip");
    ASSERT_EQ(Objects().size(), 1u);
    EXPECT_EQ(Objects()[0].Get(), alone);
    Point3d p, n;
    ASSERT_TRUE(alone->GetFaces()[0]->GetPlaneNormal(&p, &n));
    // Still the direction the sheet was made with; together with the unchanged pointer, it shows
    // that the sheet was neither replaced nor turned in place.
    EXPECT_GT(n.z, 0.999);
}

} // namespace
