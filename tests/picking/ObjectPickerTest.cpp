// The object picker: which kinds it takes, how the selection becomes its picked list within the bounds,
// preselected objects at the start of the wait, and a click that completes a pick of exactly two (on a
// real OpenGL hit-test map in a headless top view).
#include "PickerTestSupport.h"

#include "display/Direct3D.h"
#include "factory/CommandUI.h"
#include "factory/EventWaitManager.h"
#include "geometry/BRep.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "input/ObjectPicker.h"

namespace {

// Follows a pick through its stages: which kinds are accepted, how the selected objects are
// gathered, what a wait does with objects selected beforehand, and how clicks or a page's "done"
// end it. The state they share is the selection on the objects themselves: a test sets it, or
// clicks to set it, and the picker reads it into its own picked list. The min and max bounds then
// decide whether that list completes the pick. Tests compare raw object pointers, so both content
// and order of the list count.
class ObjectPickerTest : public PickerTest {
protected:
    // gtest builds a new fixture object for each test, so no allow flags, bounds or results carry
    // over from another test.
    ComPtr<ObjectPicker> picker = CreateObjectPicker();
    std::vector<GeomObjectBase*> Picked() const {
        std::vector<GeomObjectBase*> out;
        // The list holds interface pointers; they are turned into object pointers so they can be
        // compared with what the tests created.
        for (const auto& object : picker->GetPicked())
            out.push_back(GetGeomObjectBaseOf(object.Get()));
        return out;
    }
};

TEST_F(ObjectPickerTest, AcceptanceFollowsTheAllowFlags) {
    Curve* free = AddLine({0, 0, 0}, {1, 0, 0});
    BRep* box = Add(CreateBoxObject(ParamPlane({0, 2, 0}, {1, 0, 0}, {0, 1, 0}), 1, 1, 1));
    Face* face = box->GetFaces()[0];
    Curve* edge = box->GetEdgeCurves()[0];
    GeomObjectBase* point = Add(CreatePointObject({5, 5, 0}));
    struct Case {
        const char* name;
        // A pointer to the member function that sets the flag, so one loop can run all the rows.
        HRESULT (ObjectPicker::*allow)();
        std::vector<GeomObjectBase*> accepted;
    };
    // The box's edge is a curve but not a standalone one, and neither the edge nor the face counts
    // as top level because both belong to the box.
    const std::vector<Case> cases = {
        {"curves", &ObjectPicker::allowCurves, {free, edge}},
        {"standalone curves", &ObjectPicker::allowStandaloneCurves, {free}},
        {"edge curves", &ObjectPicker::allowEdgeCurves, {edge}},
        {"faces", &ObjectPicker::allowFaces, {face}},
        {"B-reps", &ObjectPicker::allowBReps, {box}},
        {"points", &ObjectPicker::allowPointObjects, {point}},
        {"top level", &ObjectPicker::allowTopLevelObjects, {free, box, point}},
    };
    const std::vector<GeomObjectBase*> all = {free, box, face, edge, point};
    for (GeomObjectBase* object : all)
        EXPECT_TRUE(picker->Accepts(ToIVynGeomObject(object))) << "a new picker takes every kind";
    for (const Case& c : cases) {
        // Clears the flag of the row before; otherwise the kinds allowed so far would add up and
        // the refusals could not be checked.
        picker->resetAllow();
        (picker.Get()->*c.allow)();
        for (GeomObjectBase* object : all) {
            const bool expected = std::find(c.accepted.begin(), c.accepted.end(), object) != c.accepted.end();
            EXPECT_EQ(picker->Accepts(ToIVynGeomObject(object)), expected) << c.name;
        }
    }
    EXPECT_FALSE(picker->Accepts(nullptr));
}

TEST_F(ObjectPickerTest, ASelectedSingleFaceSurfaceCountsAsItsFaceWhenOnlyFacesAreWanted) {
    BRep* plane = Add(CreatePlaneObject(MakeWorldFrame(), 2, 2));
    BRep* box = Add(CreateBoxObject(ParamPlane({0, 4, 0}, {1, 0, 0}, {0, 1, 0}), 1, 1, 1));
    plane->SetSelected(true);
    box->SetSelected(true);
    // A new picker takes every kind, and this first allow call narrows it to faces.
    picker->allowFaces();
    VARIANT_BOOL done = VARIANT_FALSE;
    // The return value only says that the call worked; whether the pick is complete comes back in
    // the argument.
    ASSERT_EQ(picker->done(&done), S_OK);
    EXPECT_EQ(done, VARIANT_TRUE);
    // The plane has a single face, which stands in for it. The box has several, so none is chosen
    // and it is left out.
    EXPECT_EQ(Picked(), std::vector<GeomObjectBase*>{plane->GetFaces()[0]});
}

TEST_F(ObjectPickerTest, TheBoundsLockedObjectsAndEditPoints) {
    Curve* a = AddLine({0, 0, 0}, {1, 0, 0});
    Curve* b = AddLine({0, 1, 0}, {1, 1, 0});
    Curve* c = AddLine({0, 2, 0}, {1, 2, 0});
    a->SetSelected(true);
    b->SetSelected(true);
    // Two objects are selected against a maximum of one. The pick is refused as a whole and the
    // list stays empty, rather than being cut down to the first object.
    picker->put_max(1);
    VARIANT_BOOL done = VARIANT_TRUE;
    picker->done(&done);
    EXPECT_EQ(done, VARIANT_FALSE);
    ComPtr<IVynObjectList> list;
    ASSERT_EQ(picker->get_objects(&list), S_OK);
    std::int32_t length = -1;
    list->get_length(&length);
    EXPECT_EQ(length, 0);
    // A maximum of 0 means no upper limit, so only the minimum of 3 refuses the two selected
    // curves here.
    picker->put_max(0);
    picker->put_min(3);
    EXPECT_FALSE(picker->ProcessPick(false));
    picker->put_min(0);
    // An object under the selection lock is never picked.
    b->SetFlag(GeomObjectFlag_SelectionLock, true);
    EXPECT_TRUE(picker->ProcessPick(false));
    // The locked curve is still selected but is left out of the list without failing the pick.
    EXPECT_EQ(Picked(), std::vector<GeomObjectBase*>{a});
    // A curve with selected control points counts only with edit points allowed.
    c->SetShowPoints(true);
    c->SetControlPointSelected(0, true);
    picker->ProcessPick(false);
    EXPECT_EQ(Picked().size(), 1u);
    picker->allowEditPoints();
    picker->ProcessPick(false);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Picked(), (std::vector<GeomObjectBase*>{a, c}));
}

TEST_F(ObjectPickerTest, ExactlyTwoEndsAtOnceWhenPreselectedAndClearsThreeAtTheStart) {
    Curve* a = AddLine({0, 0, 0}, {1, 0, 0});
    Curve* b = AddLine({0, 1, 0}, {1, 1, 0});
    Curve* c = AddLine({0, 2, 0}, {1, 2, 0});
    picker->put_min(2);
    picker->put_max(2);
    a->SetSelected(true);
    b->SetSelected(true);
    // Two preselected objects meet both bounds, so the result is there without a click or a
    // message.
    picker->OnWaitStart();
    EXPECT_TRUE(picker->HasResult());
    EXPECT_EQ(Picked(), (std::vector<GeomObjectBase*>{a, b}));

    // A fresh picker is needed because the first already has its result. The first two curves are
    // still selected, so the third brings the count above the maximum.
    ComPtr<ObjectPicker> second = CreateObjectPicker();
    second->put_min(2);
    second->put_max(2);
    c->SetSelected(true);
    second->OnWaitStart();
    EXPECT_FALSE(second->HasResult());
    EXPECT_FALSE(a->IsSelected() || b->IsSelected() || c->IsSelected()) << "three are cleared";
}

TEST_F(ObjectPickerTest, AClickThatSelectsTheSecondObjectEndsAWaitForTwo) {
    Direct3D* d3d = GetDirect3D();
    if (!d3d->IsCreated() && !d3d->Create())
        GTEST_SKIP() << "no OpenGL device";
    top->GetCamera().SetViewSize(30);
    top->GetCamera().SetCameraLocation({0, 0, 100});
    Curve* a = AddLine({-5, 0, 0}, {5, 0, 0});
    Curve* b = AddLine({-5, 5, 0}, {5, 5, 0});
    picker->put_min(2);
    picker->put_max(2);
    auto click = [&](const Point3d& p) {
        const Point2d s = Screen(top, p);
        // The release is queued before the press is handled, since the handler runs to its end
        // before this code could post it.
        PostMouse(top, vynmsg::WM_LBUTTONUP, s.x, s.y);
        // Makes the press work on a map drawn for the current scene and camera, not on one from
        // before.
        top->InvalidateHitTestMap();
        picker->OnLButtonDown(top, 0, int(std::lround(s.x)), int(std::lround(s.y)));
    };
    click({0, 0, 0});
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(picker->HasResult());
    click({0, 5, 0});
    EXPECT_TRUE(b->IsSelected());
    EXPECT_TRUE(picker->HasResult());
    // The first curve is still in the list, so the second click added to the selection instead of
    // replacing it.
    EXPECT_EQ(Picked(), (std::vector<GeomObjectBase*>{a, b}));
}

} // namespace

namespace {

// Posts the page's "done" to the waiting picker once the loop runs.
class DonePoster : public platform::Window {
public:
    // Messages from WM_USER upwards are free for a window class's own use, so this number does not
    // clash with system messages.
    static constexpr std::uint32_t kDone = platform::WM_USER + 9;
    DonePoster() { Create(); }
    platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        if (message == kDone) {
            // Reaches the picker through the wait manager, in the way a command event from the
            // page would.
            GetEventWaitManager()->PostCommandEvent(u"done");
            return 0;
        }
        return platform::Window::WindowProc(message, wParam, lParam);
    }
};

TEST_F(ObjectPickerTest, TheSubsetPickShowsItsPageAndTakesTheSelectionOnDone) {
    Curve* a = AddLine({0, 0, 0}, {1, 0, 0});
    AddLine({0, 1, 0}, {1, 1, 0});
    a->SetSelected(true);
    HeadlessCommandUI ui;
    SetCommandUI(&ui);
    DonePoster poster;
    // Posted before the blocking call below and delivered only once that call runs its message
    // loop; posted afterwards it could not end the wait.
    platform::PostMessage(poster.GetHwnd(), DonePoster::kDone, 0, 0);
    std::vector<GeomObjectBase*> picked;
    // The selection before the pick counts once the page says done (nothing is preselected here: no
    // command runs).
    EXPECT_TRUE(RunSubsetObjectPicker(u"vyn://ui/ShowSubset.htm", picked));
    EXPECT_EQ(picked, std::vector<GeomObjectBase*>{a});
    EXPECT_EQ(ui.At(CommandPanel::Command).unloaded,
              std::vector<platform::WString>{u"vyn://ui/ShowSubset.htm"})
        << "the page was shown and taken away";
    // The interface object lives on this function's stack, so the global pointer to it must be
    // cleared before the test returns.
    SetCommandUI(nullptr);
}

} // namespace
