/*
 * Runs the union, intersection and difference factories, and the B-rep functions beneath them, on
 * small solids, sheets and curves, and compares volumes, areas, piece counts and object states
 * with values worked out by hand. The factory tests set list inputs, call update, look at the
 * created and original objects, and in some cases go on to commit or cancel. Several tests install
 * their own merge runner, which takes the place of a single merge attempt. Two of these runners
 * share file-level globals that record the attempts and say how many to spoil, so a test must
 * reset them before it starts an operation.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>

#include "BooleanTestSupport.h"
#include "SolidTestSupport.h"
#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "document/GeometryDatabase.h"
#include "factories/solids/BooleanFactories.h"
#include "factories/solids/BooleanOperations.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "kernel/topo/IwBrep.h"

namespace {

struct BooleanFactoriesTest : BooleanTest {
    // Makes a cube with one corner at the given point and puts it in the database, so that tests
    // can see whether commit removes it. The returned pointer lets them read the object's state
    // after that.
    CComClassPtr<BRep> Box(double x, double y, double z, double size, const char16_t* name = u"") {
        ParamPlane frame;
        frame.origin = {x, y, z};
        CComClassPtr<BRep> box(CreateBoxObject(frame, size, size, size));
        box->SetName(name);
        Db()->AddObject(box.Get());
        return box;
    }
    static std::vector<BRep*> Created(GeometryFactoryBase* factory) { return CreatedAs<BRep>(factory); }
};

TEST_F(BooleanFactoriesTest, BoxesGiveExactValidSolids) {
    struct Case {
        const char* what;
        int operation; // 0 union, 1 intersection, 2 difference
        double volume;
    };
    // The cubes overlap in a 5 × 5 × 5 corner of 125, so the union is 2000 - 125 = 1875 and the
    // difference 1000 - 125 = 875.
    const Case cases[] = {{"union", 0, 1875}, {"intersection", 1, 125}, {"difference", 2, 875}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        auto a = Box(0, 0, 0, 10, u"A");
        auto b = Box(5, 5, 5, 10, u"B");
        ComPtr<GeometryFactoryBase> factory;
        // The union takes all its operands in one list; the other two take the bases in input 0
        // and the cutters in input 1.
        if (c.operation == 0) {
            factory = Make<BooleanUnionFactory>();
            factory->SetObjectListInput(0, ListOf({a.Get(), b.Get()}).Get());
        } else {
            // Both branches are wrapped in the base pointer type because the conditional operator
            // needs a common type.
            factory = c.operation == 1 ? ComPtr<GeometryFactoryBase>(Make<BooleanIntersectionFactory>())
                                       : ComPtr<GeometryFactoryBase>(Make<BooleanDifferenceFactory>());
            factory->SetObjectListInput(0, ListOf({a.Get()}).Get());
            factory->SetObjectListInput(1, ListOf({b.Get()}).Get());
        }
        ASSERT_EQ(factory->update(), S_OK);
        auto created = Created(factory.Get());
        ASSERT_EQ(created.size(), 1u);
        EXPECT_TRUE(IsValidShape(created[0]));
        EXPECT_TRUE(created[0]->IsManifoldSolid());
        EXPECT_NEAR(VolumeOf(created[0]), c.volume, 1e-6 * c.volume);
        // Both operands count as replaced in all three operations, the cutter of the difference
        // included. After commit the database therefore holds the result alone.
        EXPECT_EQ(factory->GetOriginalObjectVector().size(), 2u);
        ASSERT_EQ(factory->commit(), S_OK);
        EXPECT_EQ(a->GetDatabaseState(), ObjectDatabaseState_Deleted);
        EXPECT_EQ(Db()->GetObjects().size(), 1u);
    }
}

TEST_F(BooleanFactoriesTest, PiecesTakeTheNameOfTheFirstSelectedContributor) {
    auto a = Box(0, 0, 0, 10, u"A");
    auto b = Box(5, 5, 5, 10, u"B");
    // The lower stamp is the earlier selection. B has 10 and A has 20, so B's name wins although A
    // stands first in the list.
    SelectionBlock block;
    block.stamp = 20;
    a->SetSelectionBlock(block);
    block.stamp = 10;
    b->SetSelectionBlock(block);
    auto factory = Make<BooleanUnionFactory>();
    factory->SetObjectListInput(0, ListOf({a.Get(), b.Get()}).Get());
    ASSERT_EQ(factory->update(), S_OK);
    auto created = Created(factory.Get());
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]->GetName(), u"B");
    EXPECT_TRUE(created[0]->TestFlag2(GeomObjectFlag2_UpdateWithHistory));
}

TEST_F(BooleanFactoriesTest, KeepCuttingObjectsAndLoneUnions) {
    auto a = Box(0, 0, 0, 10);
    auto b = Box(5, 5, 5, 10);
    auto difference = Make<BooleanDifferenceFactory>();
    difference->SetObjectListInput(0, ListOf({a.Get()}).Get());
    difference->SetObjectListInput(1, ListOf({b.Get()}).Get());
    // With this input set the cutters are kept: only the base is listed as an original and hidden
    // during the preview, and b stays visible.
    difference->SetBoolInput(2, true);
    ASSERT_EQ(difference->update(), S_OK);
    ASSERT_EQ(difference->GetOriginalObjectVector().size(), 1u);
    EXPECT_EQ(Base(difference->GetOriginalObjectVector()[0]), a.Get());
    EXPECT_TRUE(a->IsHidden());
    EXPECT_FALSE(b->IsHidden());
    // The first preview has to end here, because a is used again below and must be visible at the
    // end.
    ASSERT_EQ(difference->cancel(), S_OK);

    // A union of one object is no error: update succeeds, but nothing is created, replaced or
    // hidden.
    auto lone = Make<BooleanUnionFactory>();
    lone->SetObjectListInput(0, ListOf({a.Get()}).Get());
    ASSERT_EQ(lone->update(), S_OK);
    EXPECT_TRUE(lone->GetCreatedObjectVector().empty());
    EXPECT_TRUE(lone->GetOriginalObjectVector().empty());
    EXPECT_FALSE(a->IsHidden());
}

// The runner of the ladder tests: records the tolerances and spoils the first results.
std::vector<double> g_tolerances;
// The number of leading attempts to break. With 3, attempts one to three lose a face and the
// fourth is left whole.
int g_spoiled = 0;

// Carries out a real merge and then, for the first g_spoiled attempts, deletes a face of the
// result, which makes a closed solid open and so forces a retry. It is a plain function, so it can
// only reach the test through the globals.
IwStatus SpoilingRunner(IwBrep* body, IwBrep* operand, double tolerance, IwBooleanOperationType operation,
                        bool open, IwBrep*& result, IwTArray<IwEdge*>& edges) {
    g_tolerances.push_back(tolerance);
    IwMerge merge(GetKernelContext(), body, operand, tolerance, 0);
    merge.m_lMergeOption = open ? 1 : 0;
    const IwStatus status = merge.ManifoldBoolean(operation, result);
    edges = merge.GetMergeEdges();
    // The tolerance was already recorded above, so the size is this attempt's number counted from
    // 1, which is why the comparison is <=. A failed merge or a null result is passed on
    // untouched.
    if (status == IW_SUCCESS && result && static_cast<int>(g_tolerances.size()) <= g_spoiled)
        result->DeleteFace(result->GetFace(0)); // naked edges now
    return status;
}

TEST_F(BooleanFactoriesTest, TheToleranceLadderRetriesBrokenResults) {
    struct Case {
        const char* what;
        int spoiled;
        bool made;
        std::size_t attempts;
    };
    // The ladder has four rungs, so a fourth broken result ends it: attempts stay at 4 and nothing
    // is made.
    const Case cases[] = {
        {"a good first result", 0, true, 1},
        {"three broken results, the fourth good", 3, true, 4},
        {"four broken results: no result and the inputs stay", 4, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        auto a = Box(0, 0, 0, 10);
        auto b = Box(5, 5, 5, 10);
        // The runner counts attempts by the size of this vector. Left uncleared, the entries of
        // the previous case would make it stop spoiling too early.
        g_tolerances.clear();
        g_spoiled = c.spoiled;
        SetBooleanMergeRunner(&SpoilingRunner);
        auto factory = Make<BooleanDifferenceFactory>();
        factory->SetObjectListInput(0, ListOf({a.Get()}).Get());
        factory->SetObjectListInput(1, ListOf({b.Get()}).Get());
        // Update returns S_OK even when every attempt was broken; the failure shows only in the
        // empty list of created objects.
        ASSERT_EQ(factory->update(), S_OK);
        ASSERT_EQ(g_tolerances.size(), c.attempts);
        const double t = std::min(ToleranceForBrep(a->GetIwBrep()), ToleranceForBrep(b->GetIwBrep()));
        // The first attempt uses the smaller of the two operands' tolerances and the later ones
        // shrink it: for t = 0.001 they would be 0.001, 0.0005, 0.0001 and 0.00002.
        const double scales[] = {1, 0.5, 0.1, 0.02};
        for (std::size_t k = 0; k < g_tolerances.size(); ++k)
            EXPECT_NEAR(g_tolerances[k], t * scales[k], 1e-15);
        EXPECT_EQ(factory->GetCreatedObjectVector().size(), c.made ? 1u : 0u);
        if (c.made) {
            EXPECT_FALSE(BRepHasNakedEdges(Created(factory.Get())[0]->GetIwBrep()));
        }
        // Committing without a result must leave the base in the database, while a good result
        // replaces it.
        ASSERT_EQ(factory->commit(), S_OK);
        EXPECT_EQ(a->GetDatabaseState() == ObjectDatabaseState_InDatabase, !c.made);
    }
}

// The images of the operands whose copies the ladder runs on, and what each attempt saw.
TopoDS_Shape g_baseImage, g_toolImage;
// Gets one entry per attempt, so its length tells the number of attempts as well.
std::vector<bool> g_onKeptImages;

// Records whether the operands of this attempt still carry the expected shapes, then passes
// everything to SpoilingRunner, so that counting and spoiling work as in the ladder test. IsSame
// compares the underlying shape and its location, not the geometry, so a rebuilt but equal shape
// would fail.
IwStatus ImageCheckingRunner(IwBrep* body, IwBrep* operand, double tolerance,
                             IwBooleanOperationType operation, bool open, IwBrep*& result,
                             IwTArray<IwEdge*>& edges) {
    // Our side of the copies is at the default tolerance; OpenCASCADE gets the originals' shapes.
    const TopoDS_Shape& a = ToTopoDS(*body).m_sShape;
    const TopoDS_Shape& b = ToTopoDS(*operand).m_sShape;
    // The union takes the larger first, whichever was given first.
    g_onKeptImages.push_back(((a.IsSame(g_baseImage) && b.IsSame(g_toolImage)) ||
                              (a.IsSame(g_toolImage) && b.IsSame(g_baseImage))) &&
                             body->GetFace(0)->GetTolerance() == GetGeometryTolerance() &&
                             operand->GetFace(0)->GetTolerance() == GetGeometryTolerance());
    return SpoilingRunner(body, operand, tolerance, operation, open, result, edges);
}

// Operands whose images are OpenCASCADE results (a plate with a round hole, cut by OpenCASCADE, and a box
// across it at a random height): every attempt runs on the images the operands keep, and each result is
// a valid solid of the exact volume.
TEST_F(BooleanFactoriesTest, EveryAttemptRunsOnTheImagesTheOperandsKeep) {
    // The fixed seed gives the same sequence on each run of the test. The ranges keep the hole
    // inside the plate, with a radius of at most 4 around the centre of a 20 wide square, and the
    // cut strictly between its faces at 0 and 4.
    std::mt19937 random(1207);
    std::uniform_real_distribution<double> radius(0.5, 4), height(0.8, 3.2);
    const double w = 20, t = 4;
    for (int run = 0; run < 4; ++run) {
        const double r = radius(random), h = height(random);
        SCOPED_TRACE("hole radius " + std::to_string(r) + ", cut at " + std::to_string(h));
        // The cylinder runs from z = -1 to t + 1, past both faces of the plate, so the hole goes
        // right through and no cap lies on a face.
        const TopoDS_Shape plate =
            BRepAlgoAPI_Cut(
                BRepPrimAPI_MakeBox(w, w, t).Shape(),
                BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(w / 2, w / 2, -1), gp::DZ()), r, t + 2).Shape())
                .Shape();
        // The box reaches 1 beyond the plate at each side and above, so the only face of it that
        // meets the plate is its bottom at height h.
        const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(-1, -1, h), w + 2, w + 2, t + 1 - h).Shape();
        std::unique_ptr<IwBrep> base(FromTopoDS(GetKernelContext(), plate));
        std::unique_ptr<IwBrep> tool(FromTopoDS(GetKernelContext(), box));
        ASSERT_TRUE(base && tool);
        g_baseImage = plate;
        g_toolImage = box;
        // The area of the plate's cross-section, the same at every height. With r = 2 and h = 3 it
        // is about 387.43, so the difference is 1162.3, the intersection 387.4, and the union 22 ×
        // 22 × 2 + 1162.3 = 2130.3.
        const double section = w * w - M_PI * r * r;
        struct Case {
            const char* what;
            int spoiled;
            std::function<IwBrep*()> run;
            double volume;
        };
        const Case cases[] = {
            {"difference", 0, [&] { return SubtractBReps(base.get(), {tool.get()}); }, section * h},
            {"difference after three broken results", 3,
             [&] { return SubtractBReps(base.get(), {tool.get()}); }, section * h},
            {"intersection", 0, [&] { return IntersectBRepLists({base.get()}, {tool.get()}); },
             section * (t - h)},
            {"union", 1,
             [&] {
                 // The tool is given first here, the reverse of the other cases, so the runner has
                 // to accept the images in either order.
                 return UnionBRepList({tool.get(), base.get()});
             },
             (w + 2) * (w + 2) * (t + 1 - h) + section * h},
        };
        // The same base and tool serve all four cases, so an operation that changed its operands
        // or their images would make the later cases fail.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            g_tolerances.clear();
            g_onKeptImages.clear();
            g_spoiled = c.spoiled;
            SetBooleanMergeRunner(&ImageCheckingRunner);
            // The operation hands over a new B-rep that the caller owns.
            std::unique_ptr<IwBrep> result(c.run());
            ASSERT_NE(result, nullptr);
            // Compares length and content at once: three spoiled results must give exactly four
            // entries, all true.
            EXPECT_EQ(g_onKeptImages, std::vector<bool>(std::size_t(c.spoiled) + 1, true));
            const TopoDS_Shape& shape = ToTopoDS(*result).m_sShape;
            EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
            EXPECT_FALSE(BRepHasNakedEdges(result.get()));
            EXPECT_NEAR(VolumeOfShape(shape), c.volume, 1e-6 * c.volume);
        }
    }
}

TEST_F(BooleanFactoriesTest, AnOpenOperandAcceptsNakedEdges) {
    g_tolerances.clear();
    // Between two closed solids one broken result would lead to a second attempt, as in the ladder
    // test; here a single attempt is expected.
    g_spoiled = 1;
    SetBooleanMergeRunner(&SpoilingRunner);
    auto a = Box(0, 0, 0, 10);
    ParamPlane frame;
    // The sheet spans -5 to 15 in x and y at z = 5, so it passes right through the box at half
    // height.
    frame.origin = {-5, -5, 5};
    CComClassPtr<BRep> sheet(CreatePlaneObject(frame, 20, 20));
    Db()->AddObject(sheet.Get());
    // The sheet cut by the box: a broken first result is taken, the sheet being open anyway.
    std::unique_ptr<IwBrep> result(SubtractBReps(sheet->GetIwBrep(), {a->GetIwBrep()}));
    EXPECT_NE(result, nullptr);
    EXPECT_EQ(g_tolerances.size(), 1u);
}

TEST_F(BooleanFactoriesTest, OnlyBasesThatGaveAResultAreReplaced) {
    auto hit = Box(0, 0, 0, 10);
    auto far = Box(100, 0, 0, 10);
    auto cutter = Box(5, 5, 5, 10);
    // The far base gives no result: its difference fails.
    SetBooleanMergeRunner([](IwBrep* body, IwBrep* operand, double tolerance,
                             IwBooleanOperationType operation, bool open, IwBrep*& result,
                             IwTArray<IwEdge*>& edges) -> IwStatus {
        // Tells the bases apart by position: the far box starts at x = 100 and fails, while the
        // near one starts at 0 and is merged as usual. The lambda captures nothing, which lets it
        // be used as a plain function pointer.
        IwExtent3d box;
        body->CalculateBoundingBox(box);
        if (box.GetMin().x > 50)
            return IW_ERR_OPERATION_FAILED;
        IwMerge merge(GetKernelContext(), body, operand, tolerance, 0);
        merge.m_lMergeOption = open ? 1 : 0;
        const IwStatus status = merge.ManifoldBoolean(operation, result);
        edges = merge.GetMergeEdges();
        return status;
    });
    auto factory = Make<BooleanDifferenceFactory>();
    factory->SetObjectListInput(0, ListOf({hit.Get(), far.Get()}).Get());
    factory->SetObjectListInput(1, ListOf({cutter.Get()}).Get());
    // One failing base does not make the update fail; the other base still gives its result.
    ASSERT_EQ(factory->update(), S_OK);
    EXPECT_EQ(factory->GetCreatedObjectVector().size(), 1u);
    ASSERT_EQ(factory->commit(), S_OK);
    EXPECT_EQ(hit->GetDatabaseState(), ObjectDatabaseState_Deleted);
    // The cutter goes as soon as one base was cut, even though it had no effect on the far one,
    // which stays in the database.
    EXPECT_EQ(cutter->GetDatabaseState(), ObjectDatabaseState_Deleted);
    EXPECT_EQ(far->GetDatabaseState(), ObjectDatabaseState_InDatabase);
}

TEST_F(BooleanFactoriesTest, AClosedPlanarCurveCutsAPrismThroughTheBase) {
    auto a = Box(0, 0, 0, 10);
    ParamPlane frame;
    // The outline lies at z = 4, inside the box, so the prism has to grow both ways from its
    // plane. It then removes 4 × 5 × 10 = 200 and leaves 800; going upwards only, it would remove
    // just 120.
    frame.origin = {2, 3, 4};
    CComClassPtr<Curve> outline(CreateRectangleObject(frame, 4, 5));
    Db()->AddObject(outline.Get());
    auto factory = Make<BooleanDifferenceFactory>();
    factory->SetObjectListInput(0, ListOf({a.Get()}).Get());
    factory->SetObjectListInput(1, ListOf({outline.Get()}).Get());
    ASSERT_EQ(factory->update(), S_OK);
    auto created = Created(factory.Get());
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(IsValidShape(created[0]));
    EXPECT_NEAR(VolumeOf(created[0]), 1000 - 4 * 5 * 10, 1e-6 * 800);
    // The curve is no B-rep: only the base is replaced.
    ASSERT_EQ(factory->GetOriginalObjectVector().size(), 1u);
    EXPECT_EQ(Base(factory->GetOriginalObjectVector()[0]), a.Get());
}

TEST_F(BooleanFactoriesTest, ALineCutsASheetWithASheetThroughIt) {
    // A 10 × 10 sheet on the world plane cut by lines drawn on it: the cutter is a sheet through the line
    // across the thin direction of the target, and the sheet comes out in two pieces of exact areas.
    struct Case {
        const char* what;
        Point3d start, end;
        double smaller;
    };
    // The lines start and end outside the sheet, so each cuts it right across. The line y = 4
    // leaves 40 and 60, and the diagonal two halves of 50. The shallow one rises 1 in 2, entering
    // at (0, 9) and leaving at (2, 10), which cuts off a triangle with legs 2 and 1 and area 1.
    const Case cases[] = {
        {"along a construction axis", {-1, 4, 0}, {11, 4, 0}, 40},
        {"a diagonal", {-1, -1, 0}, {11, 11, 0}, 50},
        {"a shallow line across a corner", {-1, 8.5, 0}, {3, 10.5, 0}, 0.5 * 2 * 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        CComClassPtr<BRep> sheet(CreatePlaneObject(ParamPlane(), 10, 10));
        Db()->AddObject(sheet.Get());
        CComClassPtr<Curve> line(CreateLineObject(c.start, c.end));
        Db()->AddObject(line.Get());
        auto factory = Make<BooleanDifferenceFactory>();
        factory->SetObjectListInput(0, ListOf({sheet.Get()}).Get());
        factory->SetObjectListInput(1, ListOf({line.Get()}).Get());
        ASSERT_EQ(factory->update(), S_OK);
        auto created = Created(factory.Get());
        ASSERT_EQ(created.size(), 2u);
        std::vector<double> areas;
        for (BRep* piece : created) {
            EXPECT_TRUE(IsValidShape(piece));
            GProp_GProps props;
            // For surface properties the mass is the area.
            BRepGProp::SurfaceProperties(ShapeOf(piece), props);
            areas.push_back(props.Mass());
        }
        // The order of the pieces is not relied on; after sorting, the first area is the smaller
        // one. The sum of 100 checked below shows that the cut loses no area.
        std::sort(areas.begin(), areas.end());
        EXPECT_NEAR(areas[0], c.smaller, 1e-6 * 100);
        EXPECT_NEAR(areas[0] + areas[1], 100, 1e-6 * 100);
        // The line is no B-rep: only the sheet is replaced.
        ASSERT_EQ(factory->GetOriginalObjectVector().size(), 1u);
        EXPECT_EQ(Base(factory->GetOriginalObjectVector()[0]), sheet.Get());
    }
}

TEST_F(BooleanFactoriesTest, AUnionTouchingAlongAnEdgeComesOutAsSeparateSolids) {
    // Two cubes sharing one edge: the kernel's union is not a manifold solid; it is split at the shared
    // edge into two closed solids of the cubes' volumes.
    auto a = Box(0, 0, 0, 10);
    // This cube touches the first only along the vertical edge at x = 10, y = 10, where four faces
    // meet.
    auto b = Box(10, 10, 0, 10);
    auto factory = Make<BooleanUnionFactory>();
    factory->SetObjectListInput(0, ListOf({a.Get(), b.Get()}).Get());
    ASSERT_EQ(factory->update(), S_OK);
    auto created = Created(factory.Get());
    ASSERT_EQ(created.size(), 2u);
    for (BRep* piece : created) {
        EXPECT_TRUE(IsValidShape(piece));
        EXPECT_TRUE(piece->IsManifoldSolid());
        EXPECT_NEAR(VolumeOf(piece), 1000, 1e-6 * 1000);
    }
    // Splitting the result does not change what is replaced: two pieces come out and both cubes
    // are still listed as originals.
    EXPECT_EQ(factory->GetOriginalObjectVector().size(), 2u);
}

TEST_F(BooleanFactoriesTest, TidyingANonManifoldUnionDropsInnerWallsAndSplitsAtNonManifoldEdges) {
    // A box split by a sheet that runs through it: the sheet's part inside is a wall (every edge shared by
    // three faces) and goes; what is left comes apart at the edges the sheet met the box along, three faces
    // each: the box's two open halves and the ring of sheet around it.
    auto box = Box(0, 0, 0, 10);
    ParamPlane frame;
    frame.origin = {-5, -5, 5};
    CComClassPtr<BRep> sheet(CreatePlaneObject(frame, 20, 20));
    // The sheet cuts the four side walls in two, which gives 8 faces; with top, bottom, inner wall
    // and outer ring there are 12.
    IwBrep* split = MergeBRepsSplitting({box->GetIwBrep(), sheet->GetIwBrep()});
    ASSERT_NE(split, nullptr);
    ASSERT_FALSE(split->IsManifoldSolid());
    // Counted before the tidying, because split is handed on there and not read afterwards.
    const std::size_t facesBefore = split->GetFaceCount();
    std::unique_ptr<IwBrep> tidied(TidyNonManifoldUnion(split));
    ASSERT_NE(tidied, nullptr);
    EXPECT_EQ(tidied->GetFaceCount(), facesBefore - 1) << "only the inner wall goes";
    std::vector<IwBrep*> pieces;
    // The tidied B-rep is given up here and its pieces come back as separate B-reps, each of which
    // is then handed to an object of its own.
    SeparateBRep(tidied.release(), pieces);
    ASSERT_EQ(pieces.size(), 3u);
    std::vector<std::size_t> faceCounts;
    double area = 0;
    for (IwBrep* piece : pieces) {
        CComClassPtr<BRep> object(CreateBRepObject(piece, nullptr, nullptr, false));
        ASSERT_TRUE(object);
        // The pieces are open and so no solids, but each must still be a valid shape.
        EXPECT_TRUE(IsValidShape(object.Get())) << object->GetFaces().size() << " faces";
        EXPECT_FALSE(object->IsManifoldSolid());
        faceCounts.push_back(object->GetFaces().size());
        GProp_GProps props;
        BRepGProp::SurfaceProperties(ShapeOf(object.Get()), props);
        area += props.Mass();
    }
    std::sort(faceCounts.begin(), faceCounts.end());
    // Each half has four half walls and either the top or the bottom, which makes 5 faces; the
    // ring is a single face. Sorting makes the comparison independent of the order of the pieces.
    EXPECT_EQ(faceCounts, (std::vector<std::size_t>{1, 5, 5}));
    // The box has a surface of 600 and the sheet 400, less the 10 × 10 inner wall that was
    // dropped, leaving 900.
    EXPECT_NEAR(area, 600 + 400 - 100, 1e-6 * 900);
}

} // namespace
