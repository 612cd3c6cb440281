/*
 * Tests how the document is bounded and walked for display. Each test puts a few objects into the
 * shared document, then checks either the extents that ComputeBoundingBox returns or the objects
 * that ForEachDrawable hands to a Recorder. In the walk, BeginObject announces an object and
 * returns the visitor that receives its geometry, while control points arrive through a separate
 * callback. The fixture resets the document around each test, so no objects carry over.
 */
#include "DocumentTestSupport.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"

namespace {

using DisplaySupportTest = DocumentTest;

// Notes what the walk hands out; stops after a given number of objects when asked.
class Recorder final : public DrawableVisitor, public DisplayGeometryVisitor {
public:
    // The owner is stored once per control point, so a curve with four visited points appears four
    // times and points.size() counts points, not curves.
    bool VisitControlPoint(GeomObjectBase* object, std::size_t, const Point3d&) override {
        points.push_back(object);
        return true;
    }
    DisplayGeometryVisitor* BeginObject(GeomObjectBase* object) override {
        objects.push_back(object);
        return objects.size() >= stopAfter ? nullptr : this;
    }
    bool VisitPoints(const Point3d*, std::size_t) override { return keepGoing(); }
    bool VisitPolyline(const Point3d*, std::size_t) override { return keepGoing(); }
    bool VisitFaceMesh(const DisplayMeshChunk&) override { return keepGoing(); }
    // Shared answer of the geometry callbacks. False asks the walk to end, which is how a test
    // stops it inside an object.
    bool keepGoing() const { return !stopInside; }

    std::vector<GeomObjectBase*> points;
    std::vector<GeomObjectBase*> objects;
    std::size_t stopAfter = static_cast<std::size_t>(-1);
    bool stopInside = false;
};

TEST_F(DisplaySupportTest, EmptyDocumentHasNoBox) {
    // Points are let in and the selection filter is off, so the false result comes from the empty
    // document and not from a filter.
    BoundingBox3d box;
    EXPECT_FALSE(Db()->ComputeBoundingBox(&box, true, false));
    EXPECT_FALSE(box.valid);
}

TEST_F(DisplaySupportTest, ProxyWidensTheBoxByTheMovedCopy) {
    CComClassPtr<BRep> box(CreateBoxObject(MakeWorldFrame(), 1, 1, 1));
    Db()->AddObject(box.Get());
    BoundingBox3d before;
    ASSERT_TRUE(Db()->ComputeBoundingBox(&before, false, false));
    EXPECT_NEAR(before.max.x, 1, 1e-9);

    std::uint64_t revision = GetDatabaseRevision();
    // The unit box covers x from 0 to 1 and its copy, moved by 10, covers 10 to 11. The original
    // still counts, so the joined range is 0 to 11.
    Matrix4d move = Matrix4d::Translation({10, 0, 0});
    Db()->AddBRepTransformProxy(box.Get(), move, move, false);
    EXPECT_GT(GetDatabaseRevision(), revision);
    BoundingBox3d after;
    ASSERT_TRUE(Db()->ComputeBoundingBox(&after, false, false));
    EXPECT_NEAR(after.min.x, 0, 1e-9);
    EXPECT_NEAR(after.max.x, 11, 1e-9);
    // Compared exactly because the corner must hold the same number as max.x; corners left from
    // before the widening would differ.
    EXPECT_EQ(after.corners[4].x, after.max.x) << "corners are current";

    Db()->ClearTransformProxies();
    // Read again after the first clear, so that only the second one, with no proxy left, is
    // measured.
    revision = GetDatabaseRevision();
    Db()->ClearTransformProxies();
    EXPECT_EQ(GetDatabaseRevision(), revision) << "clearing nothing is no change";
    ASSERT_TRUE(Db()->ComputeBoundingBox(&after, false, false));
    EXPECT_NEAR(after.max.x, 1, 1e-9);
}

TEST_F(DisplaySupportTest, BoxFilters) {
    auto far = Point(100);
    auto near = Point(-1);
    near->SetSelected(true);
    CComClassPtr<BRep> box(CreateBoxObject(MakeWorldFrame(), 1, 1, 1));
    Db()->AddObject(far.Get());
    Db()->AddObject(near.Get());
    Db()->AddObject(box.Get());
    struct Case {
        const char* name;
        bool points;
        bool selectedOnly;
        bool valid;
        double minX;
        double maxX;
    };
    // The last two numbers are the expected x range. The box gives 0 to 1 and the points widen it
    // to -1 and 100. With the selection filter only the point at -1 is left, so both ends are -1;
    // without points nothing remains.
    const Case cases[] = {
        {"no point objects", false, false, true, 0, 1},
        {"with point objects", true, false, true, -1, 100},
        {"selected point only", true, true, true, -1, -1},
        {"selected without points", false, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundingBox3d result;
        ASSERT_EQ(Db()->ComputeBoundingBox(&result, c.points, c.selectedOnly), c.valid);
        // The extents are compared only for a valid box, so the zeros of the last case are
        // placeholders.
        if (c.valid) {
            EXPECT_NEAR(result.min.x, c.minX, 1e-9);
            EXPECT_NEAR(result.max.x, c.maxX, 1e-9);
        }
    }
    box->SetHidden(true);
    BoundingBox3d result;
    EXPECT_FALSE(Db()->ComputeBoundingBox(&result, false, false)) << "hidden objects give nothing";

    // With the box hidden and points left out, this line from z 0 to 50 is the only thing that can
    // make the box valid.
    auto line = std::make_shared<const LineOverlayData>(LineOverlayData{{{{0, 0, 0}, {0, 0, 50}, 0, 0}}, 0});
    Db()->AddLineOverlay(line);
    ASSERT_TRUE(Db()->ComputeBoundingBox(&result, false, false));
    EXPECT_NEAR(result.max.z, 50, 1e-9);
    Db()->AddLineOverlay(line);
    Db()->RemoveLineOverlay(line);
    EXPECT_TRUE(Db()->GetLineOverlays().empty()) << "every occurrence goes";
}

TEST_F(DisplaySupportTest, WalkDrawsSubObjectsThroughOwnersUnlessSelectedAlone) {
    CComClassPtr<BRep> box(CreateBoxObject(MakeWorldFrame(), 1, 1, 1));
    auto hidden = Point(3);
    hidden->SetFlag(GeomObjectFlag_Hidden, true);
    auto shown = Point(4);
    Db()->AddObject(box.Get());
    Db()->AddObject(hidden.Get());
    Db()->AddObject(shown.Get());

    Recorder normal;
    EXPECT_TRUE(Db()->ForEachDrawable(nullptr, false, normal));
    EXPECT_EQ(normal.objects, (std::vector<GeomObjectBase*>{box.Get(), shown.Get()}));

    Face* face = box->GetFaces().at(2);
    face->SetFlag(GeomObjectFlag_Selected, true);
    Recorder selectedOnly;
    EXPECT_TRUE(Db()->ForEachDrawable(nullptr, true, selectedOnly));
    EXPECT_EQ(selectedOnly.objects, (std::vector<GeomObjectBase*>{face}))
        << "a selected face of an unselected box";

    // With owner and face both selected, the face must not be listed a second time.
    box->SetFlag(GeomObjectFlag_Selected, true);
    Recorder both;
    Db()->ForEachDrawable(nullptr, true, both);
    EXPECT_EQ(both.objects, (std::vector<GeomObjectBase*>{box.Get()})) << "drawn by its selected owner";

    box->SetFlag(GeomObjectFlag_Hidden, true);
    Recorder hiddenBox;
    Db()->ForEachDrawable(nullptr, false, hiddenBox);
    EXPECT_EQ(hiddenBox.objects, (std::vector<GeomObjectBase*>{shown.Get()})) << "sub-objects go with it";

    box->SetFlag(GeomObjectFlag_Hidden, false);
    Recorder stopping;
    // Two objects are visible, but the first geometry callback answers false, so only one is
    // recorded.
    stopping.stopInside = true;
    EXPECT_FALSE(Db()->ForEachDrawable(nullptr, false, stopping));
    EXPECT_EQ(stopping.objects.size(), 1u) << "a false answer ends the walk";
}

TEST_F(DisplaySupportTest, ShownControlPointsAreVisitedAndBounded) {
    const Point3d corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    CComClassPtr<Curve> curve(CreatePolylineObject(corners, 3));
    ASSERT_TRUE(curve);
    Db()->AddObject(curve.Get());
    curve->SetFlag2(GeomObjectFlag2_ShowPoints, true);
    const std::size_t count = curve->GetControlPoints().size();
    ASSERT_GE(count, 3u);
    curve->SetControlPointSelected(1, true);

    Recorder normal;
    Db()->ForEachDrawable(nullptr, false, normal);
    EXPECT_EQ(normal.points.size(), count);
    Recorder selectedOnly;
    Db()->ForEachDrawable(nullptr, true, selectedOnly);
    EXPECT_EQ(selectedOnly.points.size(), 1u) << "only the selected grip";
    EXPECT_TRUE(selectedOnly.objects.empty()) << "the curve itself is not selected";

    // Unlike the walk, the box judges whole objects, so one selected grip does not bring the curve
    // in. Once the curve is selected, its y range of 0 to 1 gives the maximum of 1.
    BoundingBox3d box;
    EXPECT_FALSE(Db()->ComputeBoundingBox(&box, false, true))
        << "an unselected object is skipped with its grips";
    curve->SetFlag(GeomObjectFlag_Selected, true);
    ASSERT_TRUE(Db()->ComputeBoundingBox(&box, false, true));
    EXPECT_NEAR(box.max.y, 1, 1e-9);
}

} // namespace
