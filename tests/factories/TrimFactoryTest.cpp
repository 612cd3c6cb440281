// The trim factory on curves and edges: fragments at real, extended, apparent and self crossings, runs of
// survivors cut from the source (across the seam of closed curves), vertices put into a solid's edge.
// Lengths and crossing points are checked against exact forms.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "FactoryScene.h"
#include "SolidTestSupport.h"
#include "core/KernelContext.h"
#include "factories/solids/TrimFactory.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/List.h"
#include "geometry/PickedPoint.h"
#include "geometry/PointObject.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/topo/IwBrep.h"

namespace {

using TrimFactoryTest = FactoryTest;

// Holds one trim factory with its two lists attached. The lists are handed over empty and filled
// later through Object and Cutter, so the factory works from what they contain when the fragments
// are generated. The usual order is to fill the lists, call GenerateFragments, choose from the
// fragments, then call Finish.
struct Trim {
    ComPtr<TrimFactory> factory = MakeFactory<TrimFactory>();
    ComPtr<ObjectList> objects = CreateObjectList();
    ComPtr<ObjectList> cutters = CreateObjectList();

    Trim() {
        factory->SetObjectListInput(0, objects.Get());
        factory->SetObjectListInput(1, cutters.Get());
    }
    // Adding to the document is kept apart from adding to a list. An edge of a box goes into the
    // list while its box is in the document, and one object may be put into both lists but should
    // enter the document once.
    static GeomObjectBase* InDocument(GeomObjectBase* object) {
        GetGeometryDatabase()->AddObject(object);
        return object;
    }
    GeomObjectBase* Object(GeomObjectBase* object) {
        objects->Add(ToIVynGeomObject(object));
        return object;
    }
    GeomObjectBase* Cutter(GeomObjectBase* object) {
        cutters->Add(ToIVynGeomObject(object));
        return object;
    }
    // The fragments of the source, in split order.
    std::vector<GeomObjectBase*> PiecesOf(const GeomObjectBase* source) const {
        // Sources are matched by identity. The returned pointers are borrowed from the factory's
        // fragments, which hold the references, so they must not outlive the factory. A source
        // that was not cut gives an empty vector.
        std::vector<GeomObjectBase*> out;
        for (const auto& entry : factory->fragments)
            if (entry.source.Get() == source)
                for (const auto& piece : entry.pieces)
                    out.push_back(piece.Get());
        return out;
    }
    // Positions match PiecesOf, so a piece that is not a curve leaves a null entry instead of
    // being skipped.
    std::vector<Curve*> FragmentsOf(const GeomObjectBase* source) const {
        std::vector<Curve*> out;
        for (GeomObjectBase* piece : PiecesOf(source))
            out.push_back(AsCurve(piece));
        return out;
    }
    std::vector<BRep*> BRepFragmentsOf(const GeomObjectBase* source) const {
        std::vector<BRep*> out;
        for (GeomObjectBase* piece : PiecesOf(source))
            out.push_back(AsBRep(piece));
        return out;
    }
    // Finishes picking with these fragments and updates; the created objects.
    std::vector<GeomObjectBase*> Finish(const std::vector<GeomObjectBase*>& picked,
                                        const char16_t* mode = nullptr) {
        // An empty selection is still passed as a list. The picks and the mode have to be set
        // before finishedPickingFragments is called, and the update has to come last: until
        // picking is finished, update succeeds but makes nothing. Without a mode, input 3 stays
        // unset and the picked fragments are the ones removed.
        ComPtr<ObjectList> list = CreateObjectListFromVector(picked);
        factory->SetObjectListInput(2, list.Get());
        if (mode) {
            EXPECT_EQ(factory->setInput(3, Variant::String(mode)), S_OK);
        }
        Variant none;
        EXPECT_EQ(CallFactoryMember(factory.Get(), u"finishedPickingFragments", &none), S_OK);
        EXPECT_EQ(factory->update(), S_OK);
        std::vector<GeomObjectBase*> out;
        for (const auto& object : factory->GetCreatedObjectVector())
            out.push_back(GetGeomObjectBaseOf(object.Get()));
        return out;
    }
};

Curve* ParabolaObject(double a, double halfWidth) {
    // y = a x² over [-w, w] as one quadratic Bézier.
    TColgp_Array1OfPnt poles(1, 3);
    // The middle pole lies as far below the x axis as the outer ones lie above it, which brings
    // the curve's lowest point to y = 0. For a = 0.1 and w = 2 the poles are at y = 0.4, -0.4 and
    // 0.4, and halfway along y is 0.1 - 0.2 + 0.1 = 0.
    poles(1) = gp_Pnt(-halfWidth, a * halfWidth * halfWidth, 0);
    poles(2) = gp_Pnt(0, -a * halfWidth * halfWidth, 0);
    poles(3) = gp_Pnt(halfWidth, a * halfWidth * halfWidth, 0);
    // The cast below is unchecked and relies on CreateFromGeom returning a B-spline for a Bézier
    // curve.
    IwCurve* curve = IwCurve::CreateFromGeom(GetKernelContext(), new Geom_BezierCurve(poles));
    return CreateCurveObjectFromIwCurve(static_cast<IwBSplineCurve*>(curve), nullptr, false, true);
}

TEST_F(TrimFactoryTest, UpdatesWaitForThePickingAndMissingInputsMakeNothing) {
    Trim trim;
    Variant result;
    // Called by name, as a script would, the method succeeds and reports false through the result
    // when there is nothing to cut. A null result pointer is an error, since the answer would have
    // nowhere to go.
    EXPECT_EQ(CallFactoryMember(trim.factory.Get(), u"generateFragments", &result), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);
    EXPECT_EQ(CallFactoryMember(trim.factory.Get(), u"generateFragments", nullptr), E_POINTER);
    Curve* line = AsCurve(trim.Object(Trim::InDocument(CreateLineObject({0, 0, 0}, {2, 0, 0}))));
    EXPECT_FALSE(trim.factory->GenerateFragments()); // no cutters
    trim.Cutter(Trim::InDocument(CreateLineObject({1, -1, 0}, {1, 1, 0})));
    // Both lists are filled by now, so the empty result comes from the picking not being finished
    // and not from missing input.
    EXPECT_EQ(trim.factory->update(), S_OK);
    EXPECT_TRUE(trim.factory->GetCreatedObjectVector().empty());
    EXPECT_TRUE(trim.factory->GenerateFragments());
    const auto pieces = trim.FragmentsOf(line);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_NEAR(pieces[0]->GetLength(), 1.0, 1e-9);
    // Only the fragments can be picked now; the line is hidden.
    EXPECT_TRUE(line->IsHidden());
    EXPECT_FALSE(pieces[0]->TestFlag(GeomObjectFlag_SelectionLock));
    EXPECT_TRUE(Db()->GetObjects().front()->TestFlag(GeomObjectFlag_SelectionLock));
}

TEST_F(TrimFactoryTest, CutsAtRealExtendedApparentAndSelfCrossings) {
    struct Case {
        const char* what;
        Point3d cutFrom, cutTo; // a line cutter; none for a self-trim
        bool self, extend, projections;
        std::vector<double> cutsX; // where the curve y = 0.1 x² on [-2, 2] is cut
    };
    // At x = 0.5 the parabola is at y = 0.025, so a line from y = 1 to 1.5 meets it only if it is
    // extended downwards. The line at z = 3 never touches the curve and crosses it only when seen
    // from above. The line y = 0.1 meets it where x² = 1, at x = -1 and 1.
    const Case cases[] = {
        {"a real crossing", {0.5, -1, 0}, {0.5, 1, 0}, false, true, true, {0.5}},
        {"a short line reaches it when extended", {0.5, 1, 0}, {0.5, 1.5, 0}, false, true, true, {0.5}},
        {"but not when not extended", {0.5, 1, 0}, {0.5, 1.5, 0}, false, false, true, {}},
        {"a line above crosses in the top view", {-1, -1, 3}, {-1, 1, 3}, false, false, true, {-1}},
        {"but not without projections", {-1, -1, 3}, {-1, 1, 3}, false, false, false, {}},
        {"a shallow line crosses twice", {-3, 0.1, 0}, {3, 0.1, 0}, false, false, false, {-1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Trim trim;
        Curve* curve = AsCurve(trim.Object(Trim::InDocument(ParabolaObject(0.1, 2))));
        trim.Cutter(Trim::InDocument(CreateLineObject(c.cutFrom, c.cutTo)));
        trim.factory->SetBoolInput(4, c.extend);
        trim.factory->SetBoolInput(5, c.projections);
        EXPECT_EQ(trim.factory->GenerateFragments(), !c.cutsX.empty());
        const auto pieces = trim.FragmentsOf(curve);
        // One cut makes two pieces and two cuts make three. With no cut there are no fragments at
        // all, not one fragment equal to the whole curve, and GenerateFragments returns false.
        ASSERT_EQ(pieces.size(), c.cutsX.empty() ? 0 : c.cutsX.size() + 1);
        // The pieces run along the curve from x = -2, so piece i ends at cut i. The last piece
        // ends at the curve's own end and is left out.
        for (std::size_t i = 0; i < c.cutsX.size(); ++i)
            EXPECT_NEAR(pieces[i]->GetEndPoint().x, c.cutsX[i], 1e-7);
    }
}

TEST_F(TrimFactoryTest, ShallowDoubleCrossingsAreBothFound) {
    std::mt19937 random(35);
    // These ranges make the two crossings hard to tell from a touch. At worst, a = 0.0005 and c =
    // 0.2, the line runs just 0.00002 above the lowest point and meets the curve at a slope of
    // 0.0002. Keeping c below 1.8 leaves outer pieces at least 0.2 wide.
    std::uniform_real_distribution<double> slope(0.0005, 0.05), where(0.2, 1.8);
    for (int i = 0; i < 20; ++i) {
        const double a = slope(random), c = where(random);
        SCOPED_TRACE(testing::Message() << "y = " << a << " x², cut at x = ±" << c);
        Db()->BeginNewDocument();
        Trim trim;
        Curve* curve = AsCurve(trim.Object(Trim::InDocument(ParabolaObject(a, 2))));
        trim.Cutter(Trim::InDocument(CreateLineObject({-3, a * c * c, 0}, {3, a * c * c, 0})));
        ASSERT_TRUE(trim.factory->GenerateFragments());
        const auto pieces = trim.FragmentsOf(curve);
        ASSERT_EQ(pieces.size(), 3u);
        EXPECT_NEAR(pieces[0]->GetEndPoint().x, -c, 1e-6);
        EXPECT_NEAR(pieces[1]->GetEndPoint().x, c, 1e-6);
        // The middle fragment removed: the two outer pieces, each as long as the parabola's arc.
        const auto arc = [a](double x) {
            // The antiderivative of sqrt(1 + 4a²x²), the length element of y = a x². It divides by
            // a, so the slope must not be 0. The difference between two values is signed, hence
            // the absolute value where it is used.
            return 0.5 * x * std::sqrt(1 + 4 * a * a * x * x) + std::asinh(2 * a * x) / (4 * a);
        };
        const auto made = trim.Finish({pieces[1]});
        ASSERT_EQ(made.size(), 2u);
        for (GeomObjectBase* object : made) {
            Curve* piece = AsCurve(object);
            // The two survivors mirror each other, one from -2 to -c and one from c to 2.
            // Comparing absolute values checks both alike, whichever comes first and whichever way
            // it runs.
            const double x0 = piece->GetStartPoint().x, x1 = piece->GetEndPoint().x;
            EXPECT_NEAR(std::min(std::abs(x0), std::abs(x1)), c, 1e-6);
            EXPECT_NEAR(std::max(std::abs(x0), std::abs(x1)), 2, 1e-12);
            EXPECT_NEAR(piece->GetLength(), std::abs(arc(x1) - arc(x0)), 2e-5);
        }
    }
}

TEST_F(TrimFactoryTest, ACurveTrimmedByItselfSplitsAtItsCrossing) {
    Trim trim;
    // A loop: the polyline crosses itself at (1, 0).
    const Point3d points[] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, -1, 0}};
    Curve* curve = AsCurve(trim.Object(Trim::InDocument(CreatePolylineObject(points, 5))));
    // The same object goes into both lists, which is how a self-trim is asked for. It is already
    // in the document, so it is not added again.
    trim.Cutter(curve);
    ASSERT_TRUE(trim.factory->GenerateFragments());
    const auto pieces = trim.FragmentsOf(curve);
    ASSERT_EQ(pieces.size(), 3u);
    // The first piece runs from x = 0 to the crossing at x = 1. The loop goes on to (2, 0), (2,
    // 1), (1, 1) and back down to (1, 0), four steps of length 1, and the tail to (1, -1) is 1
    // long again.
    EXPECT_NEAR(pieces[0]->GetLength(), 1.0, 1e-9);
    EXPECT_NEAR(pieces[1]->GetLength(), 4.0, 1e-9);
    EXPECT_NEAR(pieces[2]->GetLength(), 1.0, 1e-9);
}

TEST_F(TrimFactoryTest, ACircleCutByTwoLinesKeepsItsSurvivorsAsOnePiece) {
    // Lines x = ±0.5 cut the unit circle at 60°, 120°, 240° and 300°; its seam lies at 0°.
    struct Case {
        const char* what;
        double removedAt; // angle inside the removed fragment
        const char16_t* mode;
        // The kept arc is given by its extent and the angle of its middle. The fragment at 0° runs
        // from 300° to 60°, 120° in all: removing it leaves 60° to 300°, which is 240° about 180°,
        // and keeping it leaves 120° about 0°. Removing the 60° to 120° piece leaves 300° about
        // 270°.
        double keptDegrees, midDegrees;
    };
    const Case cases[] = {
        {"the seam's fragment removed", 0, nullptr, 240, 180},
        {"the far fragment removed: the rest runs across the seam", 180, nullptr, 240, 0},
        {"a small fragment removed", 90, u"Remove", 300, 270},
        {"the seam's fragment kept", 0, u"KEEP", 120, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Trim trim;
        Curve* circle =
            AsCurve(trim.Object(Trim::InDocument(CreateCircleObject(MakeWorldFrame(), 1, nullptr))));
        trim.Cutter(Trim::InDocument(CreateLineObject({0.5, -2, 0}, {0.5, 2, 0})));
        trim.Cutter(Trim::InDocument(CreateLineObject({-0.5, -2, 0}, {-0.5, 2, 0})));
        ASSERT_TRUE(trim.factory->GenerateFragments());
        const auto pieces = trim.FragmentsOf(circle);
        // Four cuts on a closed curve make four pieces. The seam at 0° is not a cut, so the
        // fragment lying across it comes as one piece; counting it as an end would give five.
        ASSERT_EQ(pieces.size(), 4u);
        Curve* picked = nullptr;
        const Point3d at{std::cos(c.removedAt * M_PI / 180), std::sin(c.removedAt * M_PI / 180), 0};
        for (Curve* piece : pieces) {
            // The fragment is found by a point inside it and not by its index, so the test does
            // not depend on where the splitting starts. The chosen angles lie well away from the
            // cuts, where two fragments would share a point.
            double t = 0;
            if (piece->GetParameterOfPoint(at, t))
                picked = piece;
        }
        ASSERT_NE(picked, nullptr);
        const auto made = trim.Finish({picked}, c.mode);
        ASSERT_EQ(made.size(), 1u);
        Curve* arc = AsCurve(made[0]);
        ASSERT_NE(arc, nullptr);
        // Its ends are the cuts on either side of its middle; its length the arc's (within the length's
        // own sampling).
        EXPECT_NEAR(arc->GetLength(), c.keptDegrees * M_PI / 180, 2e-5);
        const auto angleOf = [](const Point3d& p) { return std::atan2(p.y, p.x); };
        // Dividing by 360 instead of 180 turns the whole extent in degrees into half of it in
        // radians.
        const double half = c.keptDegrees * M_PI / 360, middle = c.midDegrees * M_PI / 180;
        const double ends[] = {angleOf(arc->GetStartPoint()), angleOf(arc->GetEndPoint())};
        // The arc may run either way, so each expected end is matched to the nearer of the two
        // real ones. The remainder folds the difference into -π to π, which makes 300° and -60°
        // the same angle; 10 is larger than any difference it can give.
        for (double expected : {middle - half, middle + half}) {
            double best = 10;
            for (double end : ends)
                best = std::min(best, std::abs(std::remainder(end - expected, 2 * M_PI)));
            EXPECT_LT(best, 1e-9);
        }
        const IwExtent1d d = arc->GetDomain();
        // Halfway in parameter need not be exactly halfway in angle, so the check allows 1°. That
        // is enough to tell the kept arc from the one opposite, which shares both of its ends.
        const Point3d mid = arc->EvaluatePoint(0.5 * (d.GetMin() + d.GetMax()));
        EXPECT_NEAR(std::atan2(mid.y, mid.x) * 180 / M_PI,
                    c.midDegrees > 180 ? c.midDegrees - 360 : c.midDegrees, 1.0);
        EXPECT_EQ(Bases(trim.factory->GetOriginalObjectVector()), (std::vector<GeomObjectBase*>{circle}));
    }
}

TEST_F(TrimFactoryTest, NoPickedFragmentSplitsEverything) {
    Trim trim;
    Curve* a = AsCurve(trim.Object(Trim::InDocument(CreateLineObject({0, 0, 0}, {3, 0, 0}))));
    Curve* b = AsCurve(trim.Object(Trim::InDocument(CreateLineObject({0, 1, 0}, {3, 1, 0}))));
    trim.Cutter(Trim::InDocument(CreateLineObject({1, -1, 0}, {1, 2, 0})));
    trim.Cutter(Trim::InDocument(CreateLineObject({2, -1, 0}, {2, 2, 0})));
    ASSERT_TRUE(trim.factory->GenerateFragments());
    // Finishing without a pick removes nothing and turns the trim into a split: two lines cut at x
    // = 1 and x = 2 give 2 × 3 = 6 curves. Both sources are then replaced, while the cutters are
    // not among the originals.
    const auto made = trim.Finish({});
    EXPECT_EQ(made.size(), 6u);
    EXPECT_EQ(Bases(trim.factory->GetOriginalObjectVector()), (std::vector<GeomObjectBase*>{a, b}));
    EXPECT_EQ(trim.factory->commit(), S_OK);
}

// An edge is not cut loose from its solid. The cuts become vertices on it in a new BRep, and the
// box, not the edge, is the original that gets replaced.
TEST_F(TrimFactoryTest, AnEdgeOfASolidGetsVerticesAwayFromItsEnds) {
    Trim trim;
    CComClassPtr<BRep> box(CreateBoxObject(MakeWorldFrame(), 2, 2, 2));
    Db()->AddObject(box.Get());
    // The edge along x at y = z = 0.
    Curve* edge = nullptr;
    // Exact comparison with 0 works because the box has its corner at the world origin. Both ends
    // having y = 0 and z = 0 leaves one edge out of the twelve.
    for (Curve* e : box->GetEdgeCurves())
        if (e->GetStartPoint().y == 0 && e->GetEndPoint().y == 0 && e->GetStartPoint().z == 0 &&
            e->GetEndPoint().z == 0)
            edge = e;
    ASSERT_NE(edge, nullptr);
    trim.Object(edge);
    trim.Cutter(Trim::InDocument(CreateLineObject({1, -1, 0}, {1, 1, 0})));
    trim.Cutter(Trim::InDocument(CreatePointObject({0.0005, 0, 0}))); // within 0.001 of an end: ignored
    trim.Cutter(Trim::InDocument(CreatePointObject({1.5, 0, 0})));
    trim.factory->GenerateFragments();
    const auto made = trim.Finish({});
    ASSERT_EQ(made.size(), 1u);
    BRep* cut = AsBRep(made[0]);
    ASSERT_NE(cut, nullptr);
    // A box has 12 edges and 8 vertices. The cuts at x = 1 and x = 1.5 each add a vertex and split
    // an edge in two, giving 14 and 10; the point at 0.0005 adds nothing. Validity and the volume
    // of 2 × 2 × 2 = 8 show that the solid stayed closed.
    EXPECT_EQ(cut->GetIwBrep()->GetEdgeCount(), 14u);
    EXPECT_EQ(cut->GetIwBrep()->GetVertexCount(), 10u);
    EXPECT_TRUE(IsValidShape(cut));
    EXPECT_NEAR(VolumeOf(cut), 8.0, 8e-6);
    EXPECT_EQ(Bases(trim.factory->GetOriginalObjectVector()), (std::vector<GeomObjectBase*>{box.Get()}));
}

double AreaOf(BRep* brep) {
    GProp_GProps props;
    // For surface properties the mass at unit density is the area. The last argument is the
    // relative accuracy asked of the integration.
    BRepGProp::SurfaceProperties(ShapeOf(brep), props, 1e-9);
    return props.Mass();
}

TEST_F(TrimFactoryTest, ASurfaceCutByCurvesOnItLosesThePickedPieceAndCurvesAreLeftAlone) {
    struct Case {
        const char* what;
        bool pickSurfacePiece, pickCurvePiece;
        std::size_t made;
        // Stays 0 in the row that picks only the wire's piece: the square is then not made anew,
        // and the one object created is the rest of the wire.
        double area; // of the surface made, 0 when none
    };
    const Case cases[] = {
        {"the surface's piece picked: the rest of it stays, the curve too", true, false, 1, 12},
        {"the curve's piece picked: the surface stays", false, true, 1, 0},
        {"both", true, true, 2, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Trim trim;
        BRep* square = AsBRep(trim.Object(Trim::InDocument(CreateBRepObject(
            FromTopoDS(GetKernelContext(), BRepBuilderAPI_MakeFace(gp_Pln(), 0, 4, 0, 4).Face()), nullptr,
            nullptr, false))));
        Curve* wire = AsCurve(trim.Object(Trim::InDocument(CreateLineObject({-1, 2, 3}, {5, 2, 3}))));
        // On the square from side to side at x = 1; it also crosses the wire in the top view.
        trim.Cutter(Trim::InDocument(CreateLineObject({1, 0, 0}, {1, 4, 0})));
        ASSERT_TRUE(trim.factory->GenerateFragments());
        std::vector<BRep*> surfaces = trim.BRepFragmentsOf(square);
        ASSERT_EQ(surfaces.size(), 2u);
        EXPECT_NEAR(AreaOf(surfaces[0]) + AreaOf(surfaces[1]), 16, 1e-9);
        const auto wirePieces = trim.FragmentsOf(wire);
        ASSERT_EQ(wirePieces.size(), 2u);
        std::vector<GeomObjectBase*> picked;
        // The order of the two fragments is not relied on. The cut at x = 1 leaves strips of area
        // 4 and 12, so the one below 8, half the square, is the strip to remove.
        if (c.pickSurfacePiece)
            picked.push_back(AreaOf(surfaces[0]) < 8 ? surfaces[0] : surfaces[1]); // the strip 0 < x < 1
        if (c.pickCurvePiece)
            picked.push_back(wirePieces[0]);
        const auto made = trim.Finish(picked);
        ASSERT_EQ(made.size(), c.made);
        double area = 0;
        for (GeomObjectBase* object : made)
            if (BRep* brep = AsBRep(object)) {
                EXPECT_TRUE(IsValidShape(brep));
                area += AreaOf(brep);
            }
        EXPECT_NEAR(area, c.area, 1e-9);
        // Once any fragment is picked, a source with none of its own picked is neither split nor
        // replaced, though it did have fragments. This differs from finishing with no picks at
        // all, where every source that was cut is split.
        const auto originals = Bases(trim.factory->GetOriginalObjectVector());
        EXPECT_EQ(std::count(originals.begin(), originals.end(), square), c.pickSurfacePiece ? 1 : 0);
        EXPECT_EQ(std::count(originals.begin(), originals.end(), wire), c.pickCurvePiece ? 1 : 0);
    }
}

BRep* FaceObject(const TopoDS_Face& face) {
    return CreateBRepObject(FromTopoDS(GetKernelContext(), face), nullptr, nullptr, false);
}

// The square 0 ≤ x, y ≤ 4 in the plane z = 0.
BRep* SquareObject() {
    return FaceObject(BRepBuilderAPI_MakeFace(gp_Pln(), 0, 4, 0, 4).Face());
}

// A plane through the point with the normal, ±3 about it each way.
BRep* PlaneObject(const gp_Pnt& point, const gp_Dir& normal) {
    return FaceObject(BRepBuilderAPI_MakeFace(gp_Pln(point, normal), -3, 3, -3, 3).Face());
}

// Surfaces cut where they cross cutting surfaces and solids, and by curves off them projected onto them:
// the fragments' areas add up to the source's and match the exact pieces; the smallest picked goes.
TEST_F(TrimFactoryTest, SurfacesAreCutByCrossingSurfacesAndByProjectedCurves) {
    using Maker = std::function<GeomObjectBase*()>;
    struct Case {
        const char* what;
        // Held as functions so that the objects are made inside the loop, after the case's new
        // document has begun.
        Maker object, cutter;
        std::vector<double> areas; // of the fragments, smallest first; within 1e-6 when exact
        double tolerance;
    };
    // Circumference times height for radius 1 and height 4. The plane at z = 1.5 divides it in the
    // ratio 1.5 to 2.5, hence the quarters in the table.
    const double cylinderSide = 2 * M_PI * 1 * 4;
    // A twisted cubic over the square; projected to its closest points on the plane it is (x(t), y(t), 0).
    const gp_Pnt twisted[] = {{1, -1, 0.5}, {1.2, 1, 1}, {0.8, 3, 0.2}, {1, 5, 1.7}};
    const auto twistedAt = [&](double t) {
        // The cubic Bernstein weights, which sum to 1 for any t. The curve is worked out here by
        // hand so that the expected area does not come from the code under test.
        const double b[] = {(1 - t) * (1 - t) * (1 - t), 3 * t * (1 - t) * (1 - t), 3 * t * t * (1 - t),
                            t * t * t};
        gp_XYZ p(0, 0, 0);
        for (int i = 0; i < 4; ++i)
            p += twisted[i].XYZ() * b[i];
        return p;
    };
    // The area of the square left of it, ∫ x dy over 0 ≤ y ≤ 4, by dense sampling.
    double leftOfTwisted = 0;
    for (int i = 0; i < 200000; ++i) {
        const gp_XYZ a = twistedAt(i / 200000.0), b = twistedAt((i + 1) / 200000.0);
        // The curve runs from y = -1 to 5, beyond the square at both ends. Clamping gives the
        // steps outside a height of 0, so they add nothing, and a step across the border counts
        // just its inner part. The sum then uses the mean x of the step as the width.
        const double y0 = std::clamp(a.Y(), 0.0, 4.0), y1 = std::clamp(b.Y(), 0.0, 4.0);
        leftOfTwisted += 0.5 * (a.X() + b.X()) * (y1 - y0);
    }
    // The areas follow from simple shapes: the cut x = 1 takes 1 × 4 off the 16 of the square, and
    // the box standing on its corner marks out 2 × 2. Halving the box gives 4 for a cap and 4 × 2
    // × 1 for the sides, 12 each; the cut itself is not closed by a new face. The twisted curve is
    // compared with a sampled area and so gets a wider tolerance.
    const Case cases[] = {
        {"a square crossed by an upright plane",
         SquareObject,
         [] { return PlaneObject(gp_Pnt(1, 2, 0), gp_Dir(1, 0, 0)); },
         {4, 12},
         1e-6},
        {"a square crossed by a slanted plane",
         SquareObject,
         // Through the line x + y = 2 of the square, leaning 45 degrees: a triangle of area 2 is cut off.
         [] { return PlaneObject(gp_Pnt(1, 1, 0), gp_Dir(1, 1, 1)); },
         {2, 14},
         1e-6},
        {"a square crossed by a box standing on it",
         SquareObject,
         [] { return CreateBoxObject(MakeWorldFrame(), 2, 2, 2); },
         {4, 12},
         1e-6},
        {"a cylinder's side crossed by a plane across it",
         [] {
             return FaceObject(BRepBuilderAPI_MakeFace(gp_Cylinder(gp_Ax3(), 1), 0, 2 * M_PI, 0, 4).Face());
         },
         [] { return PlaneObject(gp_Pnt(0, 0, 1.5), gp_Dir(0, 0, 1)); },
         {cylinderSide * 1.5 / 4, cylinderSide * 2.5 / 4},
         1e-6},
        {"a box crossed by a plane through its middle: its top half and its bottom half",
         [] { return CreateBoxObject(MakeWorldFrame(), 2, 2, 2); },
         [] { return PlaneObject(gp_Pnt(1, 1, 1), gp_Dir(0, 0, 1)); },
         {12, 12},
         1e-6},
        {"a circle above the square, projected along its plane's normal",
         SquareObject,
         [] {
             ParamPlane frame = MakeWorldFrame();
             frame.origin = {2, 2, 3};
             return CreateCircleObject(frame, 1, nullptr);
         },
         {M_PI, 16 - M_PI},
         1e-6},
        {"a line above the square, projected down across the construction plane",
         SquareObject,
         [] {
             return CreateLineObject({1, -1, 3}, {1, 5, 3});
         },
         {4, 12},
         1e-6},
        {"a twisted curve above the square, projected to its closest points",
         SquareObject,
         [&] {
             TColgp_Array1OfPnt poles(1, 4);
             for (int i = 0; i < 4; ++i)
                 poles(i + 1) = twisted[i];
             IwCurve* curve = IwCurve::CreateFromGeom(GetKernelContext(), new Geom_BezierCurve(poles));
             return CreateCurveObjectFromIwCurve(static_cast<IwBSplineCurve*>(curve), nullptr, false, true);
         },
         {leftOfTwisted, 16 - leftOfTwisted},
         2e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Trim trim;
        BRep* source = AsBRep(trim.Object(Trim::InDocument(c.object())));
        ASSERT_NE(source, nullptr);
        ASSERT_NE(trim.Cutter(Trim::InDocument(c.cutter())), nullptr);
        const double whole = AreaOf(source);
        ASSERT_TRUE(trim.factory->GenerateFragments());
        std::vector<BRep*> pieces = trim.BRepFragmentsOf(source);
        ASSERT_EQ(pieces.size(), c.areas.size());
        // Sorted by area to line up with the table, since the order in which the fragments come is
        // not part of what is tested.
        std::sort(pieces.begin(), pieces.end(), [](BRep* a, BRep* b) { return AreaOf(a) < AreaOf(b); });
        double sum = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_TRUE(IsValidShape(pieces[i]));
            EXPECT_NEAR(AreaOf(pieces[i]), c.areas[i], c.tolerance) << i;
            sum += AreaOf(pieces[i]);
        }
        // The sum catches what the single areas might let through within their tolerance:
        // fragments that overlap or leave a gap.
        EXPECT_NEAR(sum, whole, 1e-6);
        const auto made = trim.Finish({pieces.front()});
        double area = 0;
        for (GeomObjectBase* object : made)
            if (BRep* brep = AsBRep(object)) {
                EXPECT_TRUE(IsValidShape(brep));
                area += AreaOf(brep);
            }
        // The picked fragment is measured after Finish has run, so this relies on the factory
        // keeping its fragments through the update.
        EXPECT_NEAR(area, whole - AreaOf(pieces.front()), 1e-6);
    }
}

// As the trim command runs it: the selected surfaces are both the objects and the cutters, and cut each
// other where they cross; one half of each picked, the other halves stay.
TEST_F(TrimFactoryTest, SurfacesSelectedTogetherCutEachOther) {
    Db()->BeginNewDocument();
    Trim trim;
    GeomObjectBase* surfaces[] = {Trim::InDocument(PlaneObject(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1))),
                                  Trim::InDocument(PlaneObject(gp_Pnt(1, 0, 0), gp_Dir(1, 0, 0)))};
    for (GeomObjectBase* surface : surfaces) {
        trim.Object(surface);
        // The same surface is an object and a cutter. It must not be cut by itself, and exactly
        // two halves for each one below confirm that.
        trim.Cutter(surface);
    }
    ASSERT_TRUE(trim.factory->GenerateFragments());
    std::vector<GeomObjectBase*> picked;
    for (GeomObjectBase* surface : surfaces) {
        std::vector<BRep*> halves = trim.BRepFragmentsOf(surface);
        ASSERT_EQ(halves.size(), 2u);
        // The plane z = 0 is cut at x = 1 into 4 × 6 and 2 × 6; the plane x = 1 at z = 0 into 3 × 6 twice.
        std::sort(halves.begin(), halves.end(), [](BRep* a, BRep* b) { return AreaOf(a) < AreaOf(b); });
        EXPECT_NEAR(AreaOf(halves[0]) + AreaOf(halves[1]), 36, 1e-6);
        EXPECT_NEAR(AreaOf(halves[0]), surface == surfaces[0] ? 12 : 18, 1e-6);
        picked.push_back(halves[0]);
    }
    const auto made = trim.Finish(picked);
    ASSERT_EQ(made.size(), 2u);
    double area = 0;
    for (GeomObjectBase* object : made) {
        ASSERT_NE(AsBRep(object), nullptr);
        EXPECT_TRUE(IsValidShape(AsBRep(object)));
        area += AreaOf(AsBRep(object));
    }
    // The smaller halves, 12 and 18, were removed from two surfaces of 36 each, which leaves 24
    // and 18.
    EXPECT_NEAR(area, 24 + 18, 1e-6);
}

// Survivors next to each other stay one face where they met: the source is cut again along the boundary
// to the discarded fragments alone (found through the cut edges' twins), so no seam is left between them.
TEST_F(TrimFactoryTest, SurvivingNeighboursStayWholeAcrossTheirCut) {
    using Maker = std::function<GeomObjectBase*()>;
    struct Case {
        const char* what;
        Maker object;
        std::vector<Maker> cutters;
        std::vector<std::size_t> picked; // fragments by rising lowest point (x, then z)
        const char16_t* mode;
        // The face count is what shows a leftover seam: two neighbours that were merely joined
        // would have the right area but one face too many.
        std::vector<std::pair<std::size_t, double>> made; // faces and area of each piece, by area
    };
    // Returns a maker, not a curve. The inner lambda captures x by value because it is called long
    // after lineAt has returned.
    const auto lineAt = [](double x) { return [x] { return CreateLineObject({x, -1, 0}, {x, 5, 0}); }; };
    const auto planeAt = [](double z) {
        return [z] { return PlaneObject(gp_Pnt(1, 1, z), gp_Dir(0, 0, 1)); };
    };
    const auto box = [] { return CreateBoxObject(MakeWorldFrame(), 2, 2, 2); };
    // The lines at x = 1 and 3 cut the square into strips of area 4, 8 and 4. The planes at z =
    // 0.5 and 1 cut the box of height 2 into layers 0.5, 0.5 and 1 high.
    const std::vector<Maker> strips{lineAt(1), lineAt(3)}, layers{planeAt(0.5), planeAt(1)};
    // Removing an end strip leaves 8 + 4 = 12 in one face. Removing the middle one leaves two
    // strips that do not touch, so they stay two pieces of 4. The box without its top layer has a
    // bottom of 4 and four sides of 2 × 1, 12 in five faces; a seam left at z = 0.5 would make it
    // nine.
    const Case cases[] = {
        {"three strips, one end strip removed", SquareObject, strips, {0}, nullptr, {{1, 12}}},
        {"three strips, the middle removed", SquareObject, strips, {1}, nullptr, {{1, 4}, {1, 4}}},
        {"three strips, two kept", SquareObject, strips, {0, 1}, u"Keep", {{1, 12}}},
        {"a box in three layers, the top removed: an open box of five faces",
         box,
         layers,
         {2},
         nullptr,
         {{5, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Trim trim;
        BRep* source = AsBRep(trim.Object(Trim::InDocument(c.object())));
        for (const Maker& cutter : c.cutters)
            trim.Cutter(Trim::InDocument(cutter()));
        ASSERT_TRUE(trim.factory->GenerateFragments());
        std::vector<GeomObjectBase*> pieces = trim.PiecesOf(source);
        const auto lowest = [](GeomObjectBase* o) {
            BoundingBox3d b;
            AsBRep(o)->GetBoundingBox(&b);
            // One key serves both kinds of source. The strips differ in x (0, 1, 3) at the same z
            // and the layers in z (0, 0.5, 1) at the same x, so the sum gives the order that the
            // picked indices refer to.
            return b.min.x + b.min.z;
        };
        std::sort(pieces.begin(), pieces.end(), [&](auto* a, auto* b) { return lowest(a) < lowest(b); });
        ASSERT_EQ(pieces.size(), 3u);
        std::vector<GeomObjectBase*> picked;
        for (std::size_t i : c.picked)
            picked.push_back(pieces[i]);
        std::vector<std::pair<std::size_t, double>> made;
        for (GeomObjectBase* object : trim.Finish(picked, c.mode)) {
            BRep* brep = AsBRep(object);
            ASSERT_NE(brep, nullptr);
            EXPECT_TRUE(IsValidShape(brep));
            made.emplace_back(brep->GetIwBrep()->GetFaceCount(), AreaOf(brep));
        }
        std::sort(made.begin(), made.end(), [](auto& a, auto& b) { return a.second < b.second; });
        ASSERT_EQ(made.size(), c.made.size());
        for (std::size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(made[i].first, c.made[i].first) << i;
            EXPECT_NEAR(made[i].second, c.made[i].second, 1e-6) << i;
        }
    }
}

} // namespace

namespace {

TEST_F(TrimFactoryTest, AnEdgeGivesItsCurveCutToItsInterval) {
    CComClassPtr<BRep> box(CreateBoxObject(MakeWorldFrame(), 2, 3, 4));
    IwBrep* brep = box->GetIwBrep();
    // Split an edge, then each part's trimmed curve runs exactly between its vertices.
    IwEdge* edge = brep->GetEdge(0);
    // The interval is read before the split, because afterwards this edge covers just a part of
    // it. The split is placed at 30% and not in the middle, so that mixing up the two parts would
    // show.
    const IwExtent1d whole = edge->GetInterval();
    IwVertex* vertex = nullptr;
    IwEdge* rest = nullptr;
    ASSERT_EQ(brep->MakeVertexSplitEdge(edge, whole.GetMin() + 0.3 * whole.GetLength(), vertex, rest),
              IW_SUCCESS);
    // The split keeps the old edge as one part and returns the other in rest, so both are checked.
    // The curve has to end at the vertices of its part and not at those of the unsplit edge.
    for (IwEdge* part : {edge, rest}) {
        IwBSplineCurve* curve = nullptr;
        ASSERT_EQ(part->CreateTrimmedNURBSCurve(GetKernelContext(), curve), IW_SUCCESS);
        // The created curve belongs to the caller. Taking ownership right after the success check
        // frees it at the end of each round.
        std::unique_ptr<IwBSplineCurve> owned(curve);
        IwPoint3d a, b;
        // The flag chooses the end: true for the start, false for the end. Comparing start with
        // start also checks that the curve runs in the edge's direction.
        part->GetEndPoint(true, a);
        part->GetEndPoint(false, b);
        EXPECT_LT(curve->GetStartPoint().DistanceBetween(a), 1e-12);
        EXPECT_LT(curve->GetEndPoint().DistanceBetween(b), 1e-12);
    }
}

} // namespace

namespace {

TEST_F(TrimFactoryTest, PickedTrimPointsCutTheCurvesTheyLieOn) {
    Trim trim;
    Curve* line = AsCurve(trim.Object(Trim::InDocument(CreateLineObject({0, 0, 0}, {4, 0, 0}))));
    Curve* other = AsCurve(trim.Object(Trim::InDocument(CreateLineObject({0, 1, 0}, {4, 1, 0}))));
    trim.Cutter(Trim::InDocument(CreateLineObject({1, -1, 0}, {1, 2, 0})));
    // One point on the first line without a snap, one off both lines: only the first adds a cut.
    ComPtr<List> points = CreateScriptList();
    // The second point lies at y = 0.5, halfway between the lines and on neither, so it must be
    // passed over without making the call fail.
    for (const Point3d& p : {Point3d{3, 0, 0}, Point3d{2, 0.5, 0}})
        ASSERT_EQ(points->add(Variant::Dispatch(NewPickedPoint(p, 0, 0, {}, nullptr).Get())), S_OK);
    trim.factory->SetListInput(6, points.Get());
    ASSERT_TRUE(trim.factory->GenerateFragments());
    const auto pieces = trim.FragmentsOf(line);
    // The first line is cut by the cutter at x = 1 and by the point at x = 3, so its middle piece
    // ends at 3. The other line meets the cutter alone and gets two pieces: a picked point cuts
    // the curve it lies on and not its neighbours.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_NEAR(pieces[1]->GetEndPoint().x, 3, 1e-12);
    EXPECT_EQ(trim.FragmentsOf(other).size(), 2u);
}

} // namespace
