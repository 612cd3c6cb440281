// The orientation editor against a factory stand-in: waiting for records, flipping, seam picks, markers
// in the document and the end of the wait.
#include <gtest/gtest.h>

#include "display/ViewCamera.h"
#include "document/GeometryDatabase.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveOrientationEditor.h"
#include "geometry/PointObject.h"

namespace {

using CurveRef = CComClassPtr<Curve>;

class FakeFactory final : public OrientationListFactory {
public:
    bool GetOrientationListInput(int input, std::vector<CurveOrientationData>& out) override {
        lastInput = input;
        out.insert(out.end(), records.begin(), records.end());
        return !out.empty();
    }
    void SetOrientationListInput(int input, const std::vector<CurveOrientationData>& r) override {
        lastInput = input;
        records = r;
    }
    void Update() override { ++updates; }
    void AttachNotify(OrientationListListener* l) override { listener = l; }
    void DetachNotify(OrientationListListener* l) override {
        if (listener == l)
            listener = nullptr;
    }
    // The factory computes for the first time and tells its listener.
    void FirstCompute(std::vector<CurveOrientationData> r) {
        records = std::move(r);
        if (listener)
            listener->OnFactoryUpdated();
    }

    std::vector<CurveOrientationData> records;
    OrientationListListener* listener = nullptr;
    int updates = 0;
    int lastInput = -1;
};

class CurveOrientationEditorTest : public testing::Test {
protected:
    void SetUp() override { GetGeometryDatabase()->Clear(); }
    void TearDown() override { GetGeometryDatabase()->Clear(); }
};

TEST_F(CurveOrientationEditorTest, WaitsForRecordsThenShowsSeamMarkers) {
    ParamPlane upper;
    upper.origin = {0, 0, 3};
    CurveRef a(CreateCircleObject(ParamPlane(), 1, nullptr)), b(CreateCircleObject(upper, 2, nullptr));
    a->SetSelected(true);
    FakeFactory factory;
    {
        CurveOrientationEditor editor;
        ASSERT_TRUE(editor.Setup({a.Get(), b.Get()}, &factory, 2));
        EXPECT_TRUE(editor.IsWaitingForRecords());
        EXPECT_EQ(factory.listener, &editor);
        EXPECT_TRUE(editor.GetMarkers().empty());

        factory.FirstCompute({{false, 0}, {false, 0.25}});
        EXPECT_FALSE(editor.IsWaitingForRecords());
        EXPECT_EQ(factory.listener, nullptr);
        EXPECT_EQ(factory.lastInput, 2);
        EXPECT_FALSE(a->IsSelected());
        ASSERT_EQ(editor.GetMarkers().size(), 2u);
        const PointObject* second = editor.GetMarkers()[1].Get();
        EXPECT_EQ(second->GetDatabaseState(), ObjectDatabaseState_InDatabase);
        EXPECT_LT(PointDistance(second->GetPoint(), b->EvaluatePoint(b->GetDomain().Evaluate(0.25))), 1e-12);
        EXPECT_EQ(editor.FindMarker(second), 1);
        EXPECT_EQ(editor.FindCurve(b.Get()), 1);
        EXPECT_EQ(editor.FindCurve(second), -1);

        // Highlight one marker; every other object is unhighlighted.
        EXPECT_TRUE(editor.Highlight(editor.GetMarkers()[0].Get()));
        EXPECT_TRUE(editor.GetMarkers()[0]->TestFlag(GeomObjectFlag_Highlighted));
        EXPECT_FALSE(editor.Highlight(editor.GetMarkers()[0].Get()));
        EXPECT_TRUE(editor.Highlight(a.Get()));
        EXPECT_FALSE(editor.GetMarkers()[0]->TestFlag(GeomObjectFlag_Highlighted));

        // A click on a curve flips it and updates the factory.
        ASSERT_TRUE(editor.OnCurveClicked(0));
        EXPECT_TRUE(factory.records[0].flipped);
        EXPECT_EQ(factory.updates, 1);
        EXPECT_FALSE(editor.OnCurveClicked(5));

        // Dragging a seam: hidden while picking, then at its new place.
        const std::uint64_t revision = GetDatabaseRevision();
        ASSERT_TRUE(editor.BeginSeamPick(0));
        EXPECT_TRUE(editor.GetMarkers()[0]->IsHidden());
        const IwExtent1d d = a->GetDomain();
        ASSERT_TRUE(editor.OnSeamPicked(0, d.Evaluate(0.5)));
        EXPECT_FALSE(editor.GetMarkers()[0]->IsHidden());
        EXPECT_NEAR(factory.records[0].seam, 0.5, 1e-12);
        EXPECT_TRUE(factory.records[0].flipped);
        EXPECT_GT(GetDatabaseRevision(), revision);
        EXPECT_LT(PointDistance(editor.GetMarkers()[0]->GetPoint(), a->EvaluatePoint(d.Evaluate(0.5))),
                  1e-12);
        EXPECT_EQ(factory.updates, 2);
        // A pick beyond the domain is clamped to its end.
        ASSERT_TRUE(editor.OnSeamPicked(1, b->GetDomain().GetMax() + 10));
        EXPECT_EQ(factory.records[1].seam, 1);

        CComClassPtr<PointObject> marker = editor.GetMarkers()[0];
        editor.End();
        EXPECT_EQ(marker->GetDatabaseState(), ObjectDatabaseState_Deleted);
        EXPECT_TRUE(a->IsSelected());
        EXPECT_TRUE(b->IsSelected());
        EXPECT_TRUE(editor.GetMarkers().empty());
        EXPECT_TRUE(editor.GetRecords().empty());
    }
    EXPECT_EQ(factory.listener, nullptr);
}

TEST_F(CurveOrientationEditorTest, HitTestPrefersMarkersThenCurves) {
    ParamPlane upper;
    upper.origin = {0, 0, 3};
    CurveRef a(CreateCircleObject(ParamPlane(), 1, nullptr)), b(CreateCircleObject(upper, 2, nullptr));
    FakeFactory factory;
    factory.records = {{false, 0}, {false, 0.5}};
    CurveOrientationEditor editor;
    ASSERT_TRUE(editor.Setup({a.Get(), b.Get()}, &factory, 0));
    ASSERT_EQ(editor.GetMarkers().size(), 2u);
    // A top view: 10 pixels per unit, y down, the origin at (100, 100); everything below z = 99 visible.
    ViewCamera camera;
    camera.SetCameraFrame({0, 0, 100}, {0, 0, -1}, {0, 1, 0});
    camera.SetNearFar(1, 1000);
    camera.SetViewSize(20);
    camera.SetSize(200, 200);
    auto screen = [&](const Point3d& p) {
        Point2d s;
        camera.ProjectPoints(1, &p, &s);
        return s;
    };
    // Beside the first marker: the marker, though the first circle passes there too.
    const Point2d m0 = screen(editor.GetMarkers()[0]->GetPoint());
    EXPECT_EQ(editor.HitTest(camera, m0.x + 2, m0.y, 5), editor.GetMarkers()[0].Get());
    EXPECT_TRUE(editor.GetMarkers()[0]->TestFlag(GeomObjectFlag_Highlighted));
    // On the second circle away from its marker: the curve.
    const Point2d onB = screen({0, 2, 3});
    EXPECT_EQ(editor.HitTest(camera, onB.x, onB.y + 3, 5), b.Get());
    EXPECT_TRUE(b->TestFlag(GeomObjectFlag_Highlighted));
    EXPECT_FALSE(editor.GetMarkers()[0]->TestFlag(GeomObjectFlag_Highlighted));
    // Nothing near: null and no highlight left.
    EXPECT_EQ(editor.HitTest(camera, 0, 0, 5), nullptr);
    EXPECT_FALSE(b->TestFlag(GeomObjectFlag_Highlighted));
    // Behind the near plane (only z < 1 visible): the second marker and circle cannot be hit.
    camera.SetCameraLocation({0, 0, 2});
    const Point2d m1 = screen(editor.GetMarkers()[1]->GetPoint());
    EXPECT_EQ(editor.HitTest(camera, m1.x, m1.y, 5), nullptr);
}

TEST_F(CurveOrientationEditorTest, OpenCurvesGetNoMarkersAndBadSetupsAreRefused) {
    CurveRef a(CreateLineObject({0, 0, 0}, {1, 0, 0})), b(CreateLineObject({0, 1, 0}, {1, 1, 0}));
    FakeFactory factory;
    factory.records = {{false, 0}, {true, 0}};
    CurveOrientationEditor editor;
    EXPECT_FALSE(editor.Setup({}, &factory, 0));
    EXPECT_FALSE(editor.Setup({a.Get()}, nullptr, 0));
    ASSERT_TRUE(editor.Setup({a.Get(), nullptr, b.Get()}, &factory, 0));
    EXPECT_FALSE(editor.IsWaitingForRecords());
    EXPECT_FALSE(editor.AllClosed());
    EXPECT_TRUE(editor.GetMarkers().empty());
    EXPECT_FALSE(editor.BeginSeamPick(0));
    ASSERT_TRUE(editor.OnCurveClicked(1));
    EXPECT_FALSE(factory.records[1].flipped);

    // Records of another length than the curves: clicks change nothing.
    FakeFactory other;
    other.records = {{false, 0}};
    CurveOrientationEditor mismatched;
    ASSERT_TRUE(mismatched.Setup({a.Get(), b.Get()}, &other, 0));
    EXPECT_FALSE(mismatched.OnCurveClicked(0));
    EXPECT_EQ(other.updates, 0);
}

} // namespace
