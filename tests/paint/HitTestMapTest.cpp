// The hit-test map on real OpenGL (surfaceless EGL): what a click or a snap finds under the cursor in the
// top view. A plane at z = 0 covers the middle of the view; lines at z = -1 lie behind it (the top view
// looks down), lines at z = 1 in front of it.
#include "PaintTestSupport.h"

#include <algorithm>

#include "display/Direct3D.h"
#include "display/HitTestMap.h"
#include "display/SnapPoints.h"
#include "geometry/ConstructionLine.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "objectmodel/DrawingAidsObject.h"

namespace painttest {
namespace {

constexpr int kWidth = 400, kHeight = 300;

class HitTestMapTest : public PaintTest {
protected:
    void SetUp() override {
        PaintTest::SetUp();
        m_viewport = MakeViewport(ViewportKind_Top, kWidth, kHeight);
        // 0.1 model units a pixel, the world origin at the centre.
        ViewCamera& camera = m_viewport->GetCamera();
        camera.SetViewSize(30);
        camera.SetCameraLocation({0, 0, 100});
        Direct3D* d3d = GetDirect3D();
        if (!d3d->IsCreated() && !d3d->Create())
            GTEST_SKIP() << "no OpenGL device";
    }
    void TearDown() override {
        HitTestMap::SetIdLimit(kMaxHitTestIds);
        m_viewport.reset();
        PaintTest::TearDown();
    }

    Point2d Pixel(const Point3d& p) const {
        Point2d s;
        m_viewport->GetCamera().ProjectPoints(1, &p, &s);
        return s;
    }
    HitTestMap& Map() { return m_viewport->GetHitTestMap(); }
    void Build(std::int32_t mode) {
        m_viewport->InvalidateHitTestMap();
        ASSERT_EQ(Map().Build(*m_viewport, mode), S_OK);
        ASSERT_TRUE(Map().IsValidFor(*m_viewport, mode));
    }
    std::vector<HitTestHit> QueryAt(const Point3d& p, int radius) {
        const Point2d s = Pixel(p);
        std::vector<HitTestHit> hits;
        Map().Query(int(std::lround(s.x)), int(std::lround(s.y)), radius, hits);
        return hits;
    }
    static const HitTestHit* Find(const std::vector<HitTestHit>& hits, const GeomObjectBase* object) {
        for (const HitTestHit& hit : hits)
            if (hit.object == object)
                return &hit;
        return nullptr;
    }
    BRep* AddPlane(double z = 0) {
        ParamPlane frame = MakeWorldFrame();
        frame.origin = {-5, -5, z};
        return Add(CreatePlaneObject(frame, 10, 10));
    }
    Curve* AddLine(const Point3d& a, const Point3d& b) { return Add(CreateLineObject(a, b)); }
    static CurveSegment* Segment(Curve* curve) { return curve->GetSegment(0); }

    void SaveImages(const std::string& name) {
        TextureBitmap bitmap;
        bitmap.width = std::uint32_t(Map().GetWidth());
        bitmap.height = std::uint32_t(Map().GetHeight());
        bitmap.pixels.resize(std::size_t(bitmap.width) * bitmap.height * 4);
        const auto& image = Map().GetVisibleImage();
        for (std::size_t i = 0; i < image.size(); ++i) {
            const std::uint32_t v =
                image[i] == kNoHitTestId ? 0xFFFFFFu : (image[i] * 2654435761u) & 0xFFFFFFu;
            std::uint32_t argb = 0xFF000000u | v;
            std::memcpy(bitmap.pixels.data() + i * 4, &argb, 4);
        }
        WritePngFile(OutputPath(name + ".png"), bitmap);
    }

    std::unique_ptr<Viewport> m_viewport;
};

TEST_F(HitTestMapTest, AnEmptyDocumentGivesAValidWhiteMapThatFindsNothing) {
    Build(HitTestMode_Selection);
    EXPECT_EQ(Map().GetIdCount(), 0u);
    EXPECT_EQ(Map().GetWidth(), kWidth);
    EXPECT_EQ(Map().GetHeight(), kHeight);
    EXPECT_TRUE(std::all_of(Map().GetVisibleImage().begin(), Map().GetVisibleImage().end(),
                            [](std::uint32_t v) { return v == kNoHitTestId; }));
    EXPECT_TRUE(std::all_of(Map().GetHiddenImage().begin(), Map().GetHiddenImage().end(),
                            [](std::uint32_t v) { return v == kNoHitTestId; }));
    std::vector<HitTestHit> hits(3);
    Map().Query(200, 150, 50, hits);
    EXPECT_TRUE(hits.empty());
}

TEST_F(HitTestMapTest, AMapNeverBuiltAnswersNothing) {
    HitTestMap map;
    std::vector<HitTestHit> hits(1);
    map.Query(10, 10, 5, hits);
    EXPECT_TRUE(hits.empty());
    EXPECT_FALSE(map.IsValid(*m_viewport));
}

TEST_F(HitTestMapTest, TheFaceUnderTheCursorAnswersAndRowZeroIsTheTop) {
    BRep* plane = AddPlane();
    // A line across the top rows of the view, above the plane.
    Curve* top = AddLine({-19, 14.8, 1}, {19, 14.8, 1});
    Build(HitTestMode_Selection);
    SaveImages("hittest_face_and_top_line");
    std::vector<HitTestHit> hits = QueryAt({0, 0, 0}, 0);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].object, plane->GetFaces()[0]);
    EXPECT_EQ(hits[0].squaredDistance, 0);
    EXPECT_FALSE(hits[0].hidden);
    const Point2d s = Pixel({0, 14.8, 1});
    ASSERT_LT(s.y, 5);
    std::vector<HitTestHit> upper;
    Map().Query(int(s.x), int(std::lround(s.y)), 2, upper);
    EXPECT_NE(Find(upper, Segment(top)), nullptr);
    // The same rows in the image itself.
    const std::uint32_t id = Map().GetVisibleImage()[std::size_t(std::lround(s.y)) * kWidth + 200];
    EXPECT_EQ(Map().GetObjectForId(id), Segment(top));
}

TEST_F(HitTestMapTest, QueriesAreClippedToTheViewport) {
    AddPlane();
    AddLine({-25, -14.8, 1}, {25, -14.8, 1}); // near the bottom row
    Build(HitTestMode_Selection);
    const int lineRow = int(std::lround(Pixel({0, -14.8, 1}).y));
    ASSERT_GE(lineRow, 295);
    struct Case {
        int x, y, r;
        bool found;
    } cases[] = {
        {-50, 150, 10, false},   // wholly left of the view
        {200, 400, 20, false},   // wholly below it
        {200, 305, 10, true},    // below it, but the square reaches the line
        {-5, 150, 4, false},     // left of the view, the square ends short of column 0
        {200, 150, 0, true},     // one pixel, on the plane
        {200, lineRow, 0, true}, // one pixel, on the line
        {-3, lineRow, 2, false}, // left of the view, two short of column 0
        {-3, lineRow, 3, true},  // left of the view, reaching column 0
    };
    for (const Case& c : cases) {
        std::vector<HitTestHit> hits;
        Map().Query(c.x, c.y, c.r, hits);
        EXPECT_EQ(!hits.empty(), c.found) << c.x << ", " << c.y << " r " << c.r;
    }
}

TEST_F(HitTestMapTest, ALineBehindASurfaceNeverAnswersUnlessSelected) {
    AddPlane();
    Curve* behind = AddLine({-2, 1, -1}, {2, 1, -1});
    Curve* front = AddLine({-2, -1, 1}, {2, -1, 1});
    GetViewDisplaySettings().showHiddenLines = false;
    Build(HitTestMode_Selection);
    EXPECT_EQ(Find(QueryAt({0, 1, -1}, 3), Segment(behind)), nullptr);
    EXPECT_NE(Find(QueryAt({0, -1, 1}, 3), Segment(front)), nullptr);

    behind->SetSelected(true);
    Build(HitTestMode_Selection);
    const HitTestHit* hit = Find(QueryAt({0, 1, -1}, 3), Segment(behind));
    ASSERT_NE(hit, nullptr);
    EXPECT_FALSE(hit->hidden);
    EXPECT_EQ(hit->squaredDistance, 0);
}

TEST_F(HitTestMapTest, WithHiddenLinesALineBehindASurfaceAnswersHiddenAtAPenalty) {
    AddPlane();
    Curve* behind = AddLine({-2, 1, -1}, {2, 1, -1});
    GetViewDisplaySettings().showHiddenLines = true;
    Build(HitTestMode_Selection);
    const HitTestHit* hit = Find(QueryAt({0, 1, -1}, 5), Segment(behind));
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit->hidden);
    EXPECT_EQ(hit->squaredDistance, 13); // (0 + 3)² + (0 + 2)²
    // Out of the plane's shadow the same line is visible: a visible pixel as near clears the flag.
    Curve* half = AddLine({3, 2, -1}, {8, 2, -1});
    Build(HitTestMode_Selection);
    const HitTestHit* edge = Find(QueryAt({5, 2, -1}, 5), Segment(half));
    ASSERT_NE(edge, nullptr);
    EXPECT_FALSE(edge->hidden);
    EXPECT_EQ(edge->squaredDistance, 0);
    // Found first hidden, then visible only farther away: it stays hidden.
    const HitTestHit* far = Find(QueryAt({4.55, 2, -1}, 5), Segment(half));
    ASSERT_NE(far, nullptr);
    EXPECT_TRUE(far->hidden);
}

TEST_F(HitTestMapTest, ALockedSurfaceHidesWhatLiesBehindButAnswersOnlyWhenSnappingToLockedObjects) {
    BRep* plane = AddPlane();
    plane->SetLocked(true);
    Curve* behind = AddLine({-2, 1, -1}, {2, 1, -1});
    GetViewDisplaySettings().showHiddenLines = false;
    Build(HitTestMode_Selection);
    EXPECT_TRUE(QueryAt({0, 1, 0}, 3).empty());
    EXPECT_TRUE(QueryAt({-3, -3, 0}, 0).empty());
    ASSERT_TRUE(DrawingAidsSettings().snapToLockedObjects);
    Build(HitTestMode_Snapping);
    std::vector<HitTestHit> hits = QueryAt({-3, -3, 0}, 0);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].object, plane->GetFaces()[0]);
    EXPECT_EQ(Find(QueryAt({0, 1, -1}, 3), Segment(behind)), nullptr);
}

TEST_F(HitTestMapTest, ADeletedObjectIsNeverReturned) {
    Curve* line = AddLine({-2, 0, 1}, {2, 0, 1});
    Build(HitTestMode_Selection);
    ASSERT_NE(Find(QueryAt({0, 0, 1}, 2), Segment(line)), nullptr);
    // Still drawn in the map, but no longer in the document.
    line->SetDatabaseState(ObjectDatabaseState_Deleted);
    std::vector<HitTestHit> hits = QueryAt({0, 0, 1}, 2);
    EXPECT_EQ(Find(hits, Segment(line)), nullptr);
    line->SetDatabaseState(ObjectDatabaseState_InDatabase);
}

TEST_F(HitTestMapTest, EdgesOfAnUnselectedBRepAnswerOnlyInSnappingMode) {
    BRep* box = AddBox({-3, -3, -3}, 6, 6, 3);
    GetViewDisplaySettings().showHiddenLines = false;
    const Point3d corner{3, 0, 0}; // on the top face's right edge
    auto edgeFound = [&] {
        for (const HitTestHit& hit : QueryAt(corner, 3))
            if (hit.object->GetKind() == GeomObject_CurveSegment)
                return true;
        return false;
    };
    Build(HitTestMode_Selection);
    EXPECT_FALSE(edgeFound());
    Build(HitTestMode_Snapping);
    EXPECT_TRUE(edgeFound());
    box->SetSelected(true);
    Build(HitTestMode_Selection);
    EXPECT_TRUE(edgeFound());
}

TEST_F(HitTestMapTest, ASnappingBuildRecordsWhichSnapPointsAreVisible) {
    AddPlane();
    Curve* behind = AddLine({-2, 1, -1}, {2, 1, -1});
    Curve* a = AddLine({6, 6, 1}, {8, 6, 1});
    Curve* b = AddLine({8, 6, 1}, {8, 8, 1}); // shares an end with a
    Curve* selectedBehind = AddLine({-2, -1, -1}, {2, -1, -1});
    selectedBehind->SetSelected(true);
    GetViewDisplaySettings().showHiddenLines = false;
    Build(HitTestMode_Snapping);
    const std::vector<std::uint8_t>& visible = Map().GetSnapPointVisibility();
    ASSERT_FALSE(visible.empty());
    std::size_t checked = 0;
    ForEachSnapPointOfObjects(
        *GetGeometryDatabase(), DrawingAidsSettings(),
        [&](std::size_t index, const Point3d&, int, bool, const Curve* curve, const BRep*) {
            ASSERT_LT(index, visible.size());
            const bool expected = curve != behind;
            EXPECT_EQ(visible[index] != 0, expected) << "point " << index;
            checked += curve == a || curve == b;
        });
    EXPECT_GT(checked, 3u);

    GetViewDisplaySettings().showHiddenLines = true;
    Build(HitTestMode_Snapping);
    EXPECT_TRUE(Map().GetSnapPointVisibility().empty());
}

// The walk gives the quadrants of circles for the viewport's plane and the centres of faces; the map tells
// which of them a surface hides: the quadrants of a circle behind the plane and the centre of a box's
// bottom face are hidden, those of a circle in front and of the top face are seen.
TEST_F(HitTestMapTest, QuadrantsAndFaceCentresAreAmongTheSnapPoints) {
    BRep* plane = AddPlane();
    Curve* behind = Add(CreateCircleObject(ParamPlane({0, 0, -1}, {1, 0, 0}, {0, 1, 0}), 2, nullptr));
    Curve* front = Add(CreateCircleObject(ParamPlane({9, 6, 1}, {1, 0, 0}, {0, 1, 0}), 1.5, nullptr));
    BRep* box = Add(CreateBoxObject(ParamPlane({-13, -9, 0}, {1, 0, 0}, {0, 1, 0}), 4, 4, 2));
    GetViewDisplaySettings().showHiddenLines = false;
    Build(HitTestMode_Snapping);
    const std::vector<std::uint8_t>& visible = Map().GetSnapPointVisibility();
    struct Seen {
        int quadsBehind = 0, quadsFront = 0, planeCentres = 0, boxCentres = 0;
        bool topSeen = false, bottomSeen = true;
    } seen;
    std::size_t count = 0;
    const ParamPlane cplane = m_viewport->GetConstructionPlane();
    ForEachSnapPointOfObjects(
        *GetGeometryDatabase(), DrawingAidsSettings(),
        [&](std::size_t index, const Point3d& p, int kind, bool, const Curve* curve, const BRep* brep) {
            ++count;
            ASSERT_LT(index, visible.size());
            const bool shown = visible[index] != 0;
            if (kind == SnapPointKind_Quad) {
                EXPECT_NEAR(p.z, curve == front ? 1 : -1, 1e-12);
                if (curve == behind) {
                    ++seen.quadsBehind;
                    EXPECT_FALSE(shown) << "a quadrant behind the plane";
                } else if (curve == front) {
                    ++seen.quadsFront;
                    EXPECT_TRUE(shown) << "a quadrant in front";
                }
            } else if (!curve) {
                EXPECT_EQ(kind, SnapPointKind_Centre);
                if (brep == plane) {
                    ++seen.planeCentres;
                    EXPECT_TRUE(shown);
                    EXPECT_LT(PointDistance(p, {0, 0, 0}), 1e-9);
                } else if (brep == box) {
                    ++seen.boxCentres;
                    if (std::fabs(p.z - 2) < 1e-9)
                        seen.topSeen = shown;
                    if (std::fabs(p.z) < 1e-9)
                        seen.bottomSeen = shown;
                }
            }
        },
        &cplane);
    EXPECT_EQ(count, visible.size()) << "the map and the walk count alike";
    EXPECT_EQ(seen.quadsBehind, 4);
    EXPECT_EQ(seen.quadsFront, 4);
    EXPECT_EQ(seen.planeCentres, 1);
    EXPECT_EQ(seen.boxCentres, 6);
    EXPECT_TRUE(seen.topSeen) << "the top face's centre";
    EXPECT_FALSE(seen.bottomSeen) << "the bottom face's centre lies under the top";
}

// IDs across the byte boundaries read back exactly: curves before the probe use up the IDs below it.
TEST_F(HitTestMapTest, IdsAcrossByteBoundariesReadBackExactly) {
    for (std::uint32_t target : {255u, 256u, 65535u, 65536u}) {
        PaintTest::TearDown();
        PaintTest::SetUp();
        // Curve k holds IDs 2k (reserved) and 2k + 1 (its segment); a construction line first shifts by one.
        const bool shift = target % 2 == 0;
        if (shift)
            Add(CreateConstructionLine(Line3d({-100, -100, -50}, {-100, -99, -50}), false));
        const std::uint32_t before = (target - 1 - (shift ? 1 : 0)) / 2;
        for (std::uint32_t k = 0; k < before; ++k) {
            Curve* filler = AddLine({-9, -9, 1}, {-8, -9, 1});
            filler->SetHidden(true);
        }
        Curve* probe = AddLine({-2, 0, 1}, {2, 0, 1});
        Build(HitTestMode_Selection);
        const Point2d s = Pixel({0, 0, 1});
        const std::uint32_t id =
            Map().GetVisibleImage()[std::size_t(std::lround(s.y)) * kWidth + std::size_t(std::lround(s.x))];
        EXPECT_EQ(id, target);
        EXPECT_EQ(Map().GetObjectForId(id), Segment(probe));
    }
}

TEST_F(HitTestMapTest, ItemsBeyondTheIdLimitAreLeftOutNeverMisPicked) {
    HitTestMap::SetIdLimit(3);
    Curve* first = AddLine({-2, 2, 1}, {2, 2, 1});   // IDs 0, 1
    Curve* second = AddLine({-2, 0, 1}, {2, 0, 1});  // IDs 2, 3: beyond
    Curve* third = AddLine({-2, -2, 1}, {2, -2, 1}); // IDs 4, 5: beyond
    Build(HitTestMode_Selection);
    EXPECT_NE(Find(QueryAt({0, 2, 1}, 1), Segment(first)), nullptr);
    EXPECT_TRUE(QueryAt({0, 0, 1}, 1).empty());
    EXPECT_TRUE(QueryAt({0, -2, 1}, 1).empty());
    (void)second;
    (void)third;
}

TEST_F(HitTestMapTest, TheMapIsRebuiltOnlyWhenTheViewTheDocumentOrTheModeChanged) {
    AddPlane();
    Build(HitTestMode_Selection);
    const std::uint64_t builds = HitTestMap::GetBuildCount();
    EXPECT_EQ(Map().Build(*m_viewport, HitTestMode_Selection), S_OK);
    EXPECT_EQ(HitTestMap::GetBuildCount(), builds);
    m_viewport->Pan(1, 0, 0);
    EXPECT_FALSE(Map().IsValid(*m_viewport));
    EXPECT_EQ(Map().Build(*m_viewport, HitTestMode_Selection), S_OK);
    EXPECT_EQ(HitTestMap::GetBuildCount(), builds + 1);
    EXPECT_EQ(Map().Build(*m_viewport, HitTestMode_Snapping), S_OK);
    EXPECT_EQ(HitTestMap::GetBuildCount(), builds + 2);
    AddLine({0, 0, 1}, {1, 0, 1});
    EXPECT_FALSE(Map().IsValid(*m_viewport));
}

TEST_F(HitTestMapTest, PickPointOrCurveAtPrefersAPointWithinThePickSize) {
    PointObject* point = Add(CreatePointObject({0.5, 0, 0}));
    Curve* line = AddLine({-5, 0, 0}, {5, 0, 0});
    const std::vector<Curve*> curves{line};
    const std::vector<GeomObjectBase*> points{point};
    double t = -1;
    const Point2d at = Pixel({0, 0, 0});
    // 5 pixels from the point: the point, the parameter untouched.
    EXPECT_EQ(PickPointOrCurveAt(*m_viewport, at.x, at.y, curves, points, &t), point);
    EXPECT_EQ(t, -1);
    // 30 pixels from the point, 3 from the line: the line with its parameter.
    const Point2d left = Pixel({-2.5, 0.3, 0});
    EXPECT_EQ(PickPointOrCurveAt(*m_viewport, left.x, left.y, curves, points, &t), line);
    double expected = 0;
    ASSERT_TRUE(FindCurveParameterAtPoint(line->GetIwCurve(), {-2.5, 0, 0}, expected));
    EXPECT_NEAR(t, expected, 1e-6);
    // Nothing within 12 pixels.
    const Point2d away = Pixel({-2.5, 3, 0});
    EXPECT_EQ(PickPointOrCurveAt(*m_viewport, away.x, away.y, curves, points, &t), nullptr);
}

} // namespace
} // namespace painttest
