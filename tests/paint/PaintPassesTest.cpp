// The passes' rules: colours, grid lines and their cache, view labels, the axis icon's place, snap markers,
// coincident control points, the paint-under-way rule and the clipboard sizes. The passes run on the
// recording device, so no GPU is needed.
#include "PaintTestSupport.h"

#include "RecordingDevice.h"
#include "core/ColorBlend.h"
#include "display/ClipboardBitmap.h"
#include "display/Direct3D.h"
#include "display/ImageOverlay.h"
#include "display/ImageTextures.h"
#include "display/ObjectColorSettings.h"
#include "display/SnapPoints.h"
#include "display/ViewPanel.h"

#include "display/ViewportManager.h"
#include "geometry/ObjectKinds.h"
#include "objectmodel/DrawingAidsObject.h"
#include "objectmodel/ObjectModel.h"
#include "platform/Clipboard.h"
#include <functional>
#include <set>

namespace painttest {
namespace {

TEST(PaintColours, HighlightedFacesAndOnTopLines) {
    const ViewDisplaySettings view;
    const std::uint8_t highlighted = GeomObjectFlag_Highlighted, selected = GeomObjectFlag_Selected;
    // Light grey (every channel at least 208): the transition colour; darker: 40% towards white.
    EXPECT_EQ(ShadedFaceColor(0xFFD0D0D0u, highlighted, 0, view),
              0xFF000000u | view.surfaceUnselectedTransitionColor);
    // Red is 0xCF = 207, one below the limit, while green and blue are still 208: a single darker
    // channel is enough to choose the blend. Red then moves 40% of the way from 207 to 255, to
    // about 226.
    EXPECT_EQ(ShadedFaceColor(0xFFCFD0D0u, highlighted, 0, view), LerpColor(0.4, 0xFFCFD0D0u, 0xFFFFFFFFu));
    struct Case {
        std::uint8_t face, brep;
        std::uint32_t expected;
    };
    const std::uint32_t c = 0xFF102030u;
    // The selected transition colour appears when one object, face or brep, carries both flags.
    // When the flags are split between the two, the plain selected colour wins whichever side
    // holds it. Highlighting alone blends the face's own colour, and with no flag that colour
    // comes back unchanged.
    const Case cases[] = {
        {std::uint8_t(highlighted | selected), 0, 0xFF000000u | view.surfaceSelectedTransitionColor},
        {highlighted, selected, 0xFF000000u | view.surfaceSelectedColor},
        {selected, highlighted, 0xFF000000u | view.surfaceSelectedColor},
        {0, std::uint8_t(highlighted | selected), 0xFF000000u | view.surfaceSelectedTransitionColor},
        {0, highlighted, LerpColor(0.4, c, 0xFFFFFFFFu)},
        {0, selected, 0xFF000000u | view.surfaceSelectedColor},
        {0, 0, c},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ShadedFaceColor(c, k.face, k.brep, view), k.expected) << int(k.face) << "/" << int(k.brep);
    ViewDisplaySettings onTop;
    onTop.hiddenLineOpacity = 0;
    // 76.5 is 0.3 of 255, so a fully transparent hidden-line setting still leaves on-top lines
    // visible. Rounding halves up would give 77 here and fail.
    EXPECT_EQ(OnTopLineColor(onTop) >> 24, 76u) << "76.5 rounds to even";
    onTop.hiddenLineOpacity = 1;
    EXPECT_EQ(OnTopLineColor(onTop) >> 24, 77u);
}

TEST(PaintGrid, SectionsSpacingAndAccents) {
    std::vector<Point3d> normal, accented;
    // Three sections of spacing 1 on each side give lines from -3 to 3, 7 each way and 14 in all.
    // Every second one counted from the centre is accented (-2, 0, 2), which leaves -3, -1, 1 and
    // 3 as normal: 4 each way, 8 in all.
    BuildGridLines(MakeWorldFrame(), 3, 1, 2, normal, accented);
    EXPECT_EQ(normal.size() / 2, 8u);
    EXPECT_EQ(accented.size() / 2, 6u) << "lines at -2, 0 and 2 each way";
    // Each line is two consecutive points, hence the step of 2, and runs from -3 to 3, so its
    // length is 6.
    for (const auto* list : {&normal, &accented})
        for (std::size_t k = 0; k < list->size(); k += 2)
            EXPECT_NEAR(PointDistance((*list)[k], (*list)[k + 1]), 6, 1e-12);
    // An accent interval of 0 means no accents, so all 14 lines are normal. The lists still held
    // the first result, so a count of 14 also shows that the call replaces their contents.
    BuildGridLines(MakeWorldFrame(), 3, 1, 0, normal, accented);
    EXPECT_EQ(normal.size() / 2, 14u);
    EXPECT_TRUE(accented.empty());
}

// The four-entry array describes the sides of the net, the two ends of u first and then the two
// ends of v. In these cases 4 stands for an open side, 3 for a periodic one, 1 for a pole and 2
// for a closed one. Points are numbered row by row, so index = row × columns + column.
TEST(PaintControlNets, PeriodicDirectionsCloseOnceAndPolesConverge) {
    // Periodic in u of degree 3: 7 columns of which the last 3 repeat the first 3; open in v, 2 rows.
    const int periodic[4] = {3, 3, 4, 4};
    std::vector<std::pair<long, long>> net;
    ControlNetSegments(7, 2, 3, 1, periodic, net);
    // Each row closes over its first point (column 4 is column 0), every column joins its two rows.
    std::set<std::pair<long, long>> drawn;
    for (auto [a, b] : net) {
        // Folds the repeated columns 4 to 6 onto 0 to 2. For example, point 11 is row 1, column 4
        // and maps to 1 × 4 + 0 = 4, the same as point 7, which is row 1, column 0.
        auto unique = [](long p) { return (p / 7) * 4 + (p % 7) % 4; };
        long ua = unique(a), ub = unique(b);
        // The ends are sorted so that a-b and b-a count as the same segment. insert reports false
        // for one already present, which catches a closing segment drawn a second time.
        EXPECT_TRUE(drawn.insert({std::min(ua, ub), std::max(ua, ub)}).second)
            << "drawn twice: " << a << "-" << b;
    }
    EXPECT_EQ(drawn.size(), 12u) << "4 segments in each of 2 rows and 4 columns";
    // A pole at v-min (row 0 collapsed): no segments along that row, the columns still converge to it.
    const int pole[4] = {4, 4, 1, 4};
    net.clear();
    ControlNetSegments(3, 3, 2, 2, pole, net);
    for (auto [a, b] : net)
        EXPECT_FALSE(a / 3 == 0 && b / 3 == 0) << "a segment along the pole row";
    // Row 0 adds nothing, rows 1 and 2 add 2 segments each, and the 3 columns add 2 each,
    // including the ones that end in the pole.
    EXPECT_EQ(net.size(), 4u + 6u) << "two rows of 2, three columns of 2";
    // A closed direction stops before its repeated last row.
    const int closed[4] = {4, 4, 4, 2};
    net.clear();
    ControlNetSegments(2, 4, 1, 1, closed, net);
    // Of the 4 rows the last lies on the first, so 3 rows draw their single segment. Both columns
    // still run the full 3 segments, because the last of these closes the loop.
    EXPECT_EQ(net.size(), 3u + 2u * 3u);
}

TEST(PaintBackgroundImages, EdgeOnImagesAndTransparency) {
    ViewCamera parallel;
    parallel.SetSize(400, 300);
    parallel.SetStandardView(MakeWorldFrame(), StandardView_Front, true, true);
    // A copy of the parallel camera, so the two differ in projection alone and the same image can
    // be tried in both.
    ViewCamera perspective = parallel;
    perspective.SetPerspective();
    // The front view looks along +y; an image in the xy plane tilted 0.5 degrees about x is nearly edge-on.
    const double a = 0.5 * M_PI / 180;
    PaintBackgroundImage image;
    image.frame = ParamPlane({0, 0, 0}, {1, 0, 0}, {0, std::cos(a), std::sin(a)});
    image.width = image.height = 10;
    // The image is 0.5 degrees from edge-on and is dropped in the parallel view, while 2 degrees
    // further down is enough to show it, so the limit lies between them. A perspective view does
    // not apply that limit to this image.
    EXPECT_FALSE(IsBackgroundImageShown(parallel, image));
    EXPECT_TRUE(IsBackgroundImageShown(perspective, image));
    const double b = 2 * M_PI / 180;
    image.frame = ParamPlane({0, 0, 0}, {1, 0, 0}, {0, std::cos(b), std::sin(b)});
    EXPECT_TRUE(IsBackgroundImageShown(parallel, image));
    image.hidden = true;
    // This camera showed the image even when it was nearly edge-on, so the hidden flag alone
    // accounts for the refusal.
    EXPECT_FALSE(IsBackgroundImageShown(perspective, image));
    // The argument is a transparency in percent, so the scale runs backwards: alpha = 255 × (100 −
    // t) / 100.
    EXPECT_EQ(BackgroundImageAlpha(0), 255);
    EXPECT_EQ(BackgroundImageAlpha(50), 128) << "127.5 rounds to even";
    EXPECT_EQ(BackgroundImageAlpha(100), 0);
}

TEST(PaintMeshEdges, BackEdgesAreCulledOnlyWhenAllFourNormalsFaceAway) {
    ViewCamera camera;
    camera.SetSize(400, 300);
    camera.SetStandardView(MakeWorldFrame(), StandardView_Top, true, true); // looking down -z
    const Point3d positions[2] = {{0, 0, 0}, {1, 0, 0}};
    // Only the last normal points up towards the top view's eye. An edge names four normals by
    // index, two for each neighbouring face, so replacing the final 1 with 3 is what turns one
    // neighbour towards the eye. There are just two positions, so index 3 can be used for a normal
    // but not for a point.
    const Point3d normals[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, 1}};
    PaintMeshEdges mesh;
    mesh.positions = positions;
    mesh.normals = normals;
    mesh.cullBackEdges = true;
    EXPECT_FALSE(IsMeshEdgeShown(camera, mesh, {0, 1, 0, 1})) << "all four face away";
    EXPECT_TRUE(IsMeshEdgeShown(camera, mesh, {0, 1, 0, 3})) << "one neighbour faces the eye";
    mesh.cullBackEdges = false;
    // Same edge, same normals: with culling off the normals are not consulted.
    EXPECT_TRUE(IsMeshEdgeShown(camera, mesh, {0, 1, 0, 1}));
    mesh.cullBackEdges = true;
    mesh.showFaces = false;
    EXPECT_TRUE(IsMeshEdgeShown(camera, mesh, {0, 1, 0, 1})) << "without faces nothing hides it";
    ViewCamera perspective;
    perspective.SetSize(400, 300);
    perspective.SetStandardView(MakeWorldFrame(), StandardView_3D, true, true); // eye above the plane
    mesh.showFaces = true;
    EXPECT_FALSE(IsMeshEdgeShown(perspective, mesh, {0, 1, 0, 1}));
}

TEST(PaintAxisIcon, OriginByTheStandardViewsAxes) {
    const int p = 30, bottom = 300;
    int x = 0, y = 0;
    // Top view: x to the right, y up the screen, z seen end-on.
    const double top[3][2] = {{30, 0}, {0, -30}, {0, 0}};
    AxisIconOrigin(true, top, p, bottom, &x, &y);
    // With axes lying flat along the screen the origin moves in to p − 7 = 23 from the left and 23
    // above the bottom, y = 277.
    EXPECT_EQ(x, 23);
    EXPECT_EQ(y, bottom - 23);
    // No axis lies flat on the screen.
    const double slanted[3][2] = {{20, 10}, {-20, 10}, {3, -25}};
    AxisIconOrigin(true, slanted, p, bottom, &x, &y);
    // Without a flat axis the icon needs more room: x = 30 + 25 = 55 and y = 300 − 55 = 245.
    EXPECT_EQ(x, p + 25);
    EXPECT_EQ(y, bottom - (p + 25));
    // With the flag off, the same flat axes no longer bring the icon closer: it sits at 30 + 7 =
    // 37 from the left and y = 263.
    AxisIconOrigin(false, top, p, bottom, &x, &y);
    EXPECT_EQ(x, p + 7);
    EXPECT_EQ(y, bottom - (p + 7));
}

TEST(PaintMarkers, AMarkerExactlyAtTheRadiusIsNotDrawn) {
    ViewCamera camera;
    camera.SetSize(400, 300);
    camera.SetStandardView(MakeWorldFrame(), StandardView_Top, true, true);
    int px = 0, py = 0;
    camera.ProjectPointToPixel({0, 0, 0}, &px, &py);
    int x = 0, y = 0;
    // The distance must be strictly less than the radius: 10 is not below 10, while 9 is. The same
    // rule makes radius 0 switch markers off, because even a cursor exactly on the point has
    // distance 0, which is not below 0.
    EXPECT_FALSE(ViewportPainter::MarkerShown(camera, {0, 0, 0}, px + 10, py, 10, &x, &y));
    EXPECT_TRUE(ViewportPainter::MarkerShown(camera, {0, 0, 0}, px + 9, py, 10, &x, &y));
    EXPECT_FALSE(ViewportPainter::MarkerShown(camera, {0, 0, 0}, px, py, 0, &x, &y));
}

// The passes paint through d3d into world's list of calls, and the tests either read that list or
// the counters in the viewport's paint cache. Each test makes its own viewport. world is declared
// before d3d so that it outlives the renderer built on it.
class PaintPasses : public PaintTest {
protected:
    void SetUp() override {
        PaintTest::SetUp();
        d3d.CreateWith(std::make_unique<devicetest::RecordingSystem>(world));
        d3d.SetMessageBoxHook([](platform::WStringView, platform::WStringView) {});
        GetViewportPaintServices().renderer = [this] { return &d3d; };
    }
    void TearDown() override {
        // The renderer lambda points into this fixture and some tests add lambdas over their own
        // locals, so the services are reset before the next test can call them.
        GetViewportPaintServices() = ViewportPaintServices();
        SetViewportPaintHook({});
        PaintTest::TearDown();
    }
    DeviceRecord& Record() {
        RenderDevice* device = nullptr;
        std::shared_ptr<DeviceSurface> target;
        DeviceRecord* record = nullptr;
        // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so
        // cannot be used in a function that returns a reference.
        EXPECT_EQ(d3d.GetDevice(0, 400, 300, record, device, target), S_OK);
        return *record;
    }
    // Triangles of the first sprite draw of the last paint (the markers come first of the sprites here).
    int FirstSpriteTriangles() const {
        for (const std::string& call : world.calls)
            if (call.rfind("DrawPrimitive 4", 0) == 0)
                return std::stoi(call.substr(call.rfind(' ') + 1));
        return 0;
    }
    int SpriteDraws() const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const std::string& call : world.calls)
            n += call.rfind("DrawPrimitive 4", 0) == 0;
        return n;
    }

    devicetest::FakeWorld world;
    Direct3D d3d;
};

TEST_F(PaintPasses, TheGridIsProjectedAgainAfterAPanNotAfterAPlainRepaint) {
    auto viewport = MakeViewport(ViewportKind_Top);
    ASSERT_TRUE(viewport->Render(false, 400, 300));
    // A reference into the viewport, so the counters read below are current after every later
    // paint.
    ViewportPaintCache& cache = viewport->GetPaintCache();
    EXPECT_EQ(cache.gridBuilds, 1u);
    EXPECT_EQ(cache.gridProjections, 1u);
    ASSERT_TRUE(viewport->Render(false, 400, 300));
    EXPECT_EQ(cache.gridProjections, 1u) << "a repaint keeps the projection";
    // Moves the camera alone: the screen positions are stale but the world lines are not, so just
    // one of the two counters may rise.
    viewport->Pan(1, 0, 0);
    ASSERT_TRUE(viewport->Render(false, 400, 300));
    EXPECT_EQ(cache.gridProjections, 2u);
    EXPECT_EQ(cache.gridBuilds, 1u) << "the world lines stay";
    InstallViewportPainter();
    // Drops the kept world lines, so the next paint has to build them again although the camera
    // has stood still since the last one.
    InvalidateViewportGrids();
    ASSERT_TRUE(viewport->Render(false, 400, 300));
    EXPECT_EQ(cache.gridBuilds, 2u) << "a grid change rebuilds them";
}

TEST_F(PaintPasses, AQuietRefitOfNearAndFarLeavesTheGridProjectionTrue) {
    // The paint refits near and far to the scene (and in parallel views slides the eye along its view
    // direction) without counting a camera change; the grid's kept projection must still be what
    // projecting afresh gives.
    for (const ViewportKind kind : {ViewportKind_Top, ViewportKind_3D}) {
        auto viewport = MakeViewport(kind);
        ASSERT_TRUE(viewport->Render(false, 400, 300));
        ViewportPaintCache& cache = viewport->GetPaintCache();
        ASSERT_EQ(cache.gridProjections, 1u);
        const double nearBefore = viewport->GetCamera().GetNear(), farBefore = viewport->GetCamera().GetFar();
        // Something far below the plane deepens the scene.
        BRep* deep = AddBox({-3, -3, -400}, 6, 6, 6);
        ASSERT_TRUE(viewport->Render(false, 400, 300));
        const ViewCamera& camera = viewport->GetCamera();
        // Confirms that the refit really happened. Without it the comparison below would pass
        // without testing anything.
        EXPECT_TRUE(camera.GetNear() != nearBefore || camera.GetFar() != farBefore) << kind;
        EXPECT_EQ(cache.gridProjections, 1u) << kind;
        // Two world points make one line, so half the point count is the largest number of
        // segments the projection can return. n receives the number actually kept.
        std::vector<ScreenSegment> fresh(cache.gridNormal.size() / 2);
        std::size_t n = 0;
        ProjectSegmentsAtDepth(camera, 1, fresh.size(), cache.gridNormal.data(), fresh.data(), &n);
        ASSERT_EQ(n, cache.projectedNormal.size()) << kind;
        for (std::size_t i = 0; i < n; ++i)
            for (int k = 0; k < 6; ++k)
                ASSERT_NEAR(cache.projectedNormal[i].p[k], fresh[i].p[k], 1e-3) << kind << " segment " << i;
        // The next kind of view must start from the same empty scene, or its first paint would
        // already be fitted to the box.
        GetGeometryDatabase()->RemoveObject(deep);
    }
}

// The wide-line draws of a paint, in order.
std::vector<std::string> LineDraws(const devicetest::FakeWorld& world) {
    // The whole text of each call is kept, so comparing two lists compares arguments and order as
    // well as the number of draws.
    std::vector<std::string> draws;
    for (const std::string& call : world.calls)
        if (call.rfind("DrawIndexedPrimitive", 0) == 0)
            draws.push_back(call);
    return draws;
}

TEST_F(PaintPasses, EdgeQuadsAreBuiltAgainOnlyWhenSomethingTheyShowChanged) {
    BRep* box = AddBox({-5, -5, 0}, 10, 10, 10);
    ASSERT_FALSE(box->GetEdgeCurves().empty());
    // The edge list hands out const curves, but two of the cases change the hidden flag on the
    // edge itself, without going through the box.
    Curve* edge = const_cast<Curve*>(box->GetEdgeCurves().front());
    auto viewport = MakeViewport(ViewportKind_3D);
    ViewportPaintCache& cache = viewport->GetPaintCache();
    ViewDisplaySettings& view = GetViewDisplaySettings();
    ObjectColorSettings& colours = GetObjectColorSettings();
    // The colour settings are global and one case changes them, so they are put back at the end of
    // the test.
    const ObjectColorSettings savedColours = colours;
    // Starts with the visible pass alone. A later case switches the hidden pass on to show that
    // doing so leaves the visible capture valid.
    view.showHiddenLines = false;
    struct Case {
        const char* change;
        std::function<void()> apply;
        bool rebuilt;
    };
    // The cases run in order on one viewport and their changes add up: the edge hidden by one is
    // shown by the next, and the last repaint runs with hidden lines on. rebuilt says whether the
    // visible pass, edges[0], has to be built again.
    const Case cases[] = {
        {"a plain repaint", [] {}, false},
        {"a pan", [&] { viewport->Pan(1, 0, 0); }, true},
        {"a resize", [&] { viewport->OnSize(380, 300); }, true},
        {"a document change", [] { IncrementDatabaseRevision(); }, true},
        {"an edge hidden", [&] { edge->SetFlag(GeomObjectFlag_Hidden, true); }, true},
        {"the edge shown again", [&] { edge->SetFlag(GeomObjectFlag_Hidden, false); }, true},
        {"the edge colour mode",
         [&] {
             colours.edgeColorMode = ColorMode_FixedColor;
             colours.edgeFixedColor = 0xFF123456u;
         },
         true},
        {"a wider line", [&] { view.lineWidth = 2; }, true},
        {"hidden lines shown (the visible pass stays)", [&] { view.showHiddenLines = true; }, false},
        {"another repaint", [] {}, false},
    };
    ASSERT_TRUE(viewport->Render(false, 400, 300));
    ASSERT_EQ(cache.edges[0].builds, 1u);
    for (const Case& c : cases) {
        // Read afresh for each case, because the forced rebuild at the end of the previous one
        // also raised the counter.
        const std::uint64_t before = cache.edges[0].builds;
        c.apply();
        world.ClearCalls();
        ASSERT_TRUE(viewport->Render(false, 400, 300)) << c.change;
        const std::vector<std::string> drawn = LineDraws(world);
        // Both directions matter here: a missing build would leave stale lines on the screen, and
        // an extra one would mean the cache saves nothing.
        EXPECT_EQ(cache.edges[0].builds, before + (c.rebuilt ? 1 : 0)) << c.change;
        // What is drawn again is what building it would draw: the same buffers, in the same order.
        cache.edges[0].valid = cache.edges[1].valid = false;
        // The capture has just been marked invalid, so this second paint builds from nothing. Its
        // calls must match those recorded from the kept or freshly changed capture, which exposes
        // a change the cache failed to notice.
        world.ClearCalls();
        ASSERT_TRUE(viewport->Render(false, 400, 300)) << c.change;
        EXPECT_EQ(LineDraws(world), drawn) << c.change;
    }
    // The hidden pass does not run until its setting is switched on. That case builds it once and
    // again in the forced check, the final repaint reuses it, and the last check builds it a third
    // time.
    EXPECT_EQ(cache.edges[1].builds, 3u) << "the hidden-line pass: shown, then rebuilt by the check twice";
    colours = savedColours;
}

TEST_F(PaintPasses, EdgeQuadsThatNeverReachedTheDeviceAreBuiltAgain) {
    AddBox({-5, -5, 0}, 10, 10, 10);
    auto viewport = MakeViewport(ViewportKind_3D);
    ViewportPaintCache& cache = viewport->GetPaintCache();
    ASSERT_TRUE(viewport->Render(false, 400, 300));
    ASSERT_EQ(cache.edges[0].builds, 1u);
    // Makes the kept quads out of date, so the next paint has to build and lock buffers instead of
    // drawing the old ones.
    IncrementDatabaseRevision();
    // The count is far above what one paint needs, so locking keeps failing however often it is
    // tried.
    world.Fail("LockBuffer", E_OUTOFMEMORY, 100000);
    // The result is left unchecked on purpose, since what matters is the state of the cache
    // afterwards.
    viewport->Render(false, 400, 300);
    world.script.clear();
    // The failed attempt still counts as a build; the valid flag is what records that its result
    // is unusable.
    EXPECT_EQ(cache.edges[0].builds, 2u);
    EXPECT_FALSE(cache.edges[0].valid) << "a capture missing buffers is not drawn again";
    // The calls have not been cleared since the start, so the later check compares against this
    // running total.
    const int drawsBefore = world.Count("DrawIndexedPrimitive");
    ASSERT_TRUE(viewport->Render(false, 400, 300));
    EXPECT_EQ(cache.edges[0].builds, 3u);
    EXPECT_GT(world.Count("DrawIndexedPrimitive"), drawsBefore);
}

TEST_F(PaintPasses, ThePaintTimeShownIsThePreviousPaints) {
    auto viewport = MakeViewport(ViewportKind_Top);
    EXPECT_EQ(viewport->GetPaintCache().lastPaintMs, -1) << "nothing measured before the first paint";
    ASSERT_TRUE(viewport->Render(false, 400, 300));
    // Zero is accepted, as a paint can take less than a millisecond.
    EXPECT_GE(viewport->GetPaintCache().lastPaintMs, 0);
}

TEST_F(PaintPasses, CoincidentControlPointsAreMarkedOnOpenAndClosedCurves) {
    struct Case {
        const char* name;
        bool closed;
        std::vector<Point3d> points;
        std::size_t warnings;
    };
    // warnings is the number of points to be marked, so one coincident pair gives 2. The closed
    // case has its pair at the seam, where the first point meets the last, and not between
    // neighbours in the list.
    const Case cases[] = {
        {"open, two equal neighbours", false, {{0, 0, 0}, {2, 1, 0}, {2, 1, 0}, {5, 0, 0}}, 2},
        {"open, none", false, {{0, 0, 0}, {2, 1, 0}, {3, 1, 0}, {5, 0, 0}}, 0},
        {"closed, first equal to last", true, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}}, 2},
    };
    DeviceRecord& record = Record();
    for (const Case& c : cases) {
        // Empties the document so that the curve of the previous case is not swept along with this
        // one.
        GetGeometryDatabase()->BeginNewDocument();
        Curve* curve = c.closed
                           ? Add(CreateClosedCurveFromControlPoints(c.points.data(), int(c.points.size()), 3))
                           : Add(CreatePolylineObject(c.points.data(), c.points.size()));
        if (!curve) {
            // A polyline refuses equal neighbours: one through distinct points takes the net instead.
            std::vector<Point3d> distinct;
            for (std::size_t k = 0; k < c.points.size(); ++k)
                distinct.push_back({double(k), double(k % 2), 0});
            CComClassPtr<Curve> base(CreatePolylineObject(distinct.data(), distinct.size()));
            CComClassPtr<GeomObjectBase> made;
            // Puts the case's points, the coincident ones included, into a new curve made from the
            // distinct one.
            base->CreateWithControlPoints(c.points, &made);
            ASSERT_TRUE(made) << c.name;
            curve = Add(AsCurve(made.Get()));
        }
        curve->SetShowPoints(true);
        auto viewport = MakeViewport(ViewportKind_Top);
        // The painter is used directly, without Render, so its warning count comes from this
        // single pass.
        ViewportPainter painter(*viewport, record, false);
        painter.DrawControlPoints(false);
        // The pass sweeps the points twice, so one coincident pair gives 2 points × 2 sweeps = 4.
        EXPECT_EQ(painter.GetWarningCount(), 2 * c.warnings) << c.name << " (once in each sweep)";
    }
}

TEST_F(PaintPasses, SnapMarkersOnlyWithAPickerTheCursorInsideAndNoCapture) {
    Add(CreateLineObject({-2, 0, 0}, {2, 0, 0}));
    auto viewport = MakeViewport(ViewportKind_Top);
    int px = 0, py = 0;
    viewport->GetCamera().ProjectPointToPixel({2, 0, 0}, &px, &py);
    auto paint = [&] {
        world.ClearCalls();
        EXPECT_TRUE(viewport->Render(false, 400, 300));
        return SpriteDraws();
    };
    // The cursor is about 3.6 pixels from the line's right end. At 10 pixels a unit the left end
    // is some 43 pixels away, and it is still expected among the markers, so the display radius
    // has to be larger than that.
    SetHeadlessCursorPos(px + 3, py + 2);
    // The number of sprite draws without markers. The later checks compare with it, so they do not
    // depend on what else the view draws as sprites.
    const int none = paint();
    SetPaintPickerProvider([](PaintPickerState& state) {
        state.active = true;
        return true;
    });
    EXPECT_EQ(paint(), none + 1) << "the markers' batch";
    // The origin and the middle of the line are the same place, yet both get a marker: 4 markers ×
    // 2 triangles = 8.
    EXPECT_EQ(FirstSpriteTriangles(), 2 * 4) << "the origin, both ends and the middle";
    // The hit-test map hides the snap points: only the origin's marker is left, in the same batch.
    std::vector<std::uint8_t> hidden;
    // The map holds one entry for each snap point, in the order this function visits them, so it
    // is filled by the same walk. A 0 marks the point as hidden.
    ForEachSnapPoint(*GetGeometryDatabase(),
                     GetDrawingAidsObject() ? GetDrawingAidsObject()->Settings() : DrawingAidsSettings(),
                     [&](std::size_t, const Point3d&, int, bool) { hidden.push_back(0); });
    EXPECT_EQ(hidden.size(), 3u) << "end, end, middle";
    // The service returns the address of a local vector, so it is taken out again below, before
    // the vector ends.
    GetViewportPaintServices().snapPointVisibility = [&](Viewport*) { return &hidden; };
    GetViewDisplaySettings().showHiddenLines = false;
    world.ClearCalls();
    ASSERT_TRUE(viewport->Render(false, 400, 300));
    EXPECT_EQ(FirstSpriteTriangles(), 2) << "the origin only";
    GetViewportPaintServices().snapPointVisibility = {};
    GetViewDisplaySettings().showHiddenLines = true;
    // From here the picker is still active and the cursor still close, so the capture alone
    // removes the batch.
    ViewportSetCapture(viewport->GetHwnd());
    EXPECT_EQ(paint(), none) << "captured";
    ViewportReleaseCapture();
    // Left of the client area, at the same height as the line.
    SetHeadlessCursorPos(-50, py);
    EXPECT_EQ(paint(), none) << "cursor outside";
    if (DrawingAidsObject* aids = GetDrawingAidsObject()) {
        SetHeadlessCursorPos(px + 3, py + 2);
        const std::uint32_t radius = aids->Settings().objectSnapMarkerDisplayRadius;
        aids->put_objectSnapMarkerDisplayRadius(0);
        // A marker needs a distance strictly below the radius, so 0 lets none through and the
        // batch disappears, the origin's included.
        EXPECT_EQ(paint(), none) << "radius 0";
        aids->put_objectSnapMarkerDisplayRadius(radius);
    }
}

TEST_F(PaintPasses, APaintRequestDuringAPaintRepaintsThatViewportAfterIt) {
    auto panel = std::make_unique<ViewPanel>();
    ASSERT_TRUE(panel->Create(nullptr));
    panel->Place({0, 0, 801, 601});
    Viewport* first = panel->GetViewport(ViewportKind_Top);
    Viewport* second = panel->GetViewport(ViewportKind_Front);
    InstallViewportPainter();
    // Starts out true so that paints made while the panel is being set up do not trigger the inner
    // request. It is cleared just before the paint under test.
    bool nested = true;
    // The renderer is asked for in the middle of a paint, which makes this hook the place to issue
    // a second request while the first is under way.
    GetViewportPaintServices().renderer = [&] {
        if (!nested) {
            // Set before the call, so the hook does not start another request if it is entered
            // again.
            nested = true;
            PaintViewport(second); // arrives while the first one paints
        }
        return &d3d;
    };
    // Brings the second viewport up to date first, so a need to paint seen later can only come
    // from the nested request.
    platform::SendMessage(second->GetHwnd(), vynmsg::WM_PAINT, 0, 0);
    ASSERT_FALSE(second->NeedsPaint());
    nested = false;
    const std::int64_t before = second->GetPaintCache().lastPaintMs;
    platform::SendMessage(first->GetHwnd(), vynmsg::WM_PAINT, 0, 0);
    EXPECT_EQ(second->GetPaintCache().lastPaintMs, before) << "not painted inside the other paint";
    EXPECT_TRUE(second->NeedsPaint()) << "but marked to paint again";
}

TEST_F(PaintPasses, ClipboardSizesAreCheckedAndTheViewportKeepsItsSize) {
    auto viewport = MakeViewport(ViewportKind_Top);
    Record();
    platform::GetClipboard().Empty();
    // A zero or negative side is refused, and so is a width of 100000, so there is an upper limit
    // too.
    for (auto [w, h] : {std::pair{0, 100}, std::pair{100, 0}, std::pair{-5, 100}, std::pair{100000, 100}})
        EXPECT_EQ(RenderViewportToClipboard(*viewport, w, h), E_INVALIDARG) << w << " x " << h;
    // The clipboard was emptied above, so a bitmap found here would come from one of the refused
    // calls.
    EXPECT_FALSE(platform::GetClipboard().HasFormat(platform::kClipboardDib)) << "nothing drawn";
    EXPECT_EQ(RenderViewportToClipboard(*viewport, 320, 200), S_OK);
    TextureBitmap copied;
    const std::optional<std::string> dib = platform::GetClipboard().GetData(platform::kClipboardDib);
    // The test of dib comes first and protects the dereference when the clipboard has no such
    // data.
    ASSERT_TRUE(dib && ReadPackedDib(*dib, copied));
    EXPECT_EQ(copied.width, 320u);
    EXPECT_EQ(copied.height, 200u);
    // The copy was drawn at 320 × 200, so the camera has to be back at its own size, or the next
    // paint would use the wrong one.
    EXPECT_EQ(viewport->GetCamera().GetWidth(), 400);
    EXPECT_EQ(viewport->GetCamera().GetHeight(), 300);
}

TEST_F(PaintPasses, ViewControlsPicturesAreKeyedByAnIdAndGoWithTheirViewport) {
    int captures = 0;
    // Stands in for the real capture: it counts its calls and returns a picture as large as the
    // controls' rectangle, with 4 bytes a pixel.
    GetViewportPaintServices().captureViewControls = [&](Viewport* v, TextureBitmap& picture, int& opacity) {
        ++captures;
        picture.width = std::uint32_t(v->GetViewControlsRect().Width());
        picture.height = std::uint32_t(v->GetViewControlsRect().Height());
        picture.pixels.assign(std::size_t(picture.width) * picture.height * 4, 0xFF);
        opacity = 100;
        return true;
    };
    auto viewport = MakeViewport(ViewportKind_Top);
    viewport->SetViewControlsPageSize(120, 30);
    viewport->SetViewControlsActive(true);
    ASSERT_TRUE(viewport->Render(true, 0, 0));
    ASSERT_TRUE(viewport->Render(true, 0, 0));
    EXPECT_EQ(captures, 1) << "the picture is kept while the rectangle keeps its size";
    // A copy of the key, because it is still needed after the viewport and its cache are gone.
    const std::u16string key = viewport->GetPaintCache().ViewControlsKey();
    DeviceRecord& record = Record();
    EXPECT_TRUE(record.textureCache.count(key));
    // Only the width changes, 120 to 140, and that is enough to make the kept picture unusable.
    viewport->SetViewControlsPageSize(140, 30);
    ASSERT_TRUE(viewport->Render(true, 0, 0));
    EXPECT_EQ(captures, 2) << "a new size captures again";
    viewport.reset();
    EXPECT_FALSE(record.textureCache.count(key)) << "dropped with its viewport";
    auto next = MakeViewport(ViewportKind_Top);
    // The new viewport may be allocated at the address of the old one, so a key made from the
    // address could repeat; an id does not.
    EXPECT_NE(next->GetPaintCache().ViewControlsKey(), key) << "a later viewport never shows the old picture";
}

TEST_F(PaintPasses, ViewLabelIds) {
    auto top = MakeViewport(ViewportKind_Top);
    auto view3d = MakeViewport(ViewportKind_3D);
    EXPECT_EQ(GetViewLabelId(*top), u"TopViewLabel");
    EXPECT_EQ(GetViewLabelId(*view3d), u"3DViewLabel");
    ParamPlane tilted = MakeWorldFrame();
    // The plane is merely shifted by 5 in x and keeps its directions, which is already enough for
    // the CPlane suffix.
    tilted.origin = {5, 0, 0};
    GetViewportServices().getConstructionPlane = [tilted] { return tilted; };
    GetViewportServices().constructionPlaneForAllViews = [] { return true; };
    // Reversing turns the top view's label into the bottom one, so the expected text shows both
    // the reversal and the suffix in one label.
    top->SetReversed(true);
    EXPECT_EQ(GetViewLabelId(*top), u"BottomViewLabel CPlane");
    EXPECT_EQ(GetViewLabelId(*view3d), u"3DViewLabel") << "never CPlane in the 3D view";
}

TEST_F(PaintPasses, LineOverlaySegmentsByPassAndLength) {
    auto viewport = MakeViewport(ViewportKind_Top);
    auto overlay = std::make_shared<LineOverlayData>();
    overlay->segments = {{{0, 0, 0}, {1, 0, 0}, 0, 0}, {{0, 0, 0}, {0, 1, 0}, 1, 0}};
    overlay->lengthPixels = 50;
    // 10 pixels a unit in the top view: 50 pixels cover 5 units.
    EXPECT_NEAR(SetOverlayWorldLength(viewport->GetCamera(), *overlay), 5, 1e-9);
    overlay->lengthPixels = 0;
    // A pixel length of 0 asks for no scaling, so the factor is 1 and the segments keep the length
    // they were given.
    EXPECT_EQ(SetOverlayWorldLength(viewport->GetCamera(), *overlay), 1);
    GetGeometryDatabase()->AddLineOverlay(overlay);
    BoundingBox3d box;
    // The overlay is the document's only content, so the box shows that overlays count towards it.
    // With the factor at 1 the second segment ends at y = 1.
    ASSERT_TRUE(GetGeometryDatabase()->ComputeBoundingBox(&box, false, false));
    EXPECT_NEAR(box.max.y, 1, 1e-12);
    EXPECT_EQ(GetGeometryDatabase()->GetLineOverlays().size(), 1u);
    EXPECT_TRUE(viewport->Render(false, 400, 300));
    GetGeometryDatabase()->RemoveLineOverlay(overlay);
}

TEST_F(PaintPasses, AnImageOverlayIsOneSpriteWhileItsImageLoadsAndTheOverlayIsInTheDocument) {
    auto viewport = MakeViewport(ViewportKind_Top);
    bool known = true;
    // Answers for one name and fails for others, which lets the test tell a loaded image from a
    // missing one. The lambda refers to a local variable, so the provider is removed at the end of
    // the test.
    SetIconImageProvider([&](const platform::WString& name, TextureBitmap& bitmap) {
        if (!known || name != u"LockedAxisMarker.png")
            return false;
        bitmap.width = bitmap.height = 15;
        bitmap.pixels.assign(std::size_t(15) * 15 * 4, 0xFF);
        return true;
    });
    auto paint = [&] {
        world.ClearCalls();
        EXPECT_TRUE(viewport->Render(false, 400, 300));
        return SpriteDraws();
    };
    // The number of sprite draws before there is an overlay, against which each later paint is
    // compared.
    const int none = paint();
    auto marker = std::make_shared<ImageOverlay>();
    marker->anchor = {0, 0, 0};
    marker->direction = {0, 1, 0};
    marker->lengthPixels = 150;
    marker->image = u"LockedAxisMarker.png";
    GetGeometryDatabase()->AddShapeOverlay(marker);
    EXPECT_EQ(paint(), none + 1);
    EXPECT_EQ(FirstSpriteTriangles(), 2) << "one image";
    GetGeometryDatabase()->RemoveShapeOverlay(marker);
    EXPECT_EQ(paint(), none) << "taken out of the document, it is not drawn";
    // An image that cannot be loaded draws nothing and stops nothing.
    auto other = std::make_shared<ImageOverlay>(*marker);
    // A copy of the marker with only the image name changed, so a draw that is left out can only
    // be due to the image.
    other->image = u"Missing.png";
    GetGeometryDatabase()->AddShapeOverlay(other);
    EXPECT_EQ(paint(), none);
    GetGeometryDatabase()->RemoveShapeOverlay(other);
    known = false;
    SetIconImageProvider(nullptr);
}

} // namespace
} // namespace painttest
