// Hide, lock, isolate, subset picks and the control-point toggle on a document of points, a curve and a
// box.
#include <gtest/gtest.h>

#include <vector>

#include "document/GeometryDatabase.h"
#include "document/ObjectVisibility.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/PointObject.h"

namespace {

// Checks the flag changes made by the visibility commands against a fixed document, which SetUp
// builds anew and the fixture also holds by reference. A test sets selection, hidden or locked
// flags directly on the objects, calls a command and compares vectors of six booleans whose slots
// follow the order of Tops(). The database, the service callbacks and the isolation state are
// global, so they are shared between tests. SetUp therefore installs callbacks that write into the
// fixture, and TearDown empties the document, ends isolation and removes the callbacks, in that
// order.
class VisibilityTest : public ::testing::Test {
protected:
    std::vector<CComClassPtr<PointObject>> points;
    CComClassPtr<Curve> curve;
    CComClassPtr<BRep> box;
    // Command events in the order they were posted; filled by the postCommandEvent callback.
    std::vector<std::u16string> events;
    // Counts calls of clearSelectionRevisionNote, while notes counts noteSelectionRevision. One
    // hide of two objects must raise each by one, so the pair runs per command and not per object.
    int brackets = 0;
    int notes = 0;

    // A failed ASSERT here returns from SetUp, and gtest then skips the test body but still runs
    // TearDown.
    void SetUp() override {
        GetGeometryDatabase()->Clear();
        for (int i = 0; i < 4; ++i) {
            points.emplace_back(CreatePointObject({double(i), 0, 0}));
            ASSERT_TRUE(GetGeometryDatabase()->AddObject(points.back().Get()));
        }
        const Point3d corners[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
        curve = CComClassPtr<Curve>(CreatePolylineObject(corners, 3));
        box = CComClassPtr<BRep>(CreateBoxObject(ParamPlane(), 1, 1, 1));
        ASSERT_TRUE(GetGeometryDatabase()->AddObject(curve.Get()));
        ASSERT_TRUE(GetGeometryDatabase()->AddObject(box.Get()));
        // This is a reference to the global services, so assigning a default-constructed value
        // first drops whatever was installed before, including runSubsetPicker, which some tests
        // set themselves.
        VisibilityServices& services = GetVisibilityServices();
        services = VisibilityServices();
        services.postCommandEvent = [this](platform::WStringView e) { events.emplace_back(e); };
        services.clearSelectionRevisionNote = [this] { ++brackets; };
        services.noteSelectionRevision = [this] { ++notes; };
    }
    void TearDown() override {
        // Leave no isolation behind for the next test.
        GetGeometryDatabase()->Clear();
        // IsolateSelected works as a toggle, so it is called just for a mode that is active. The
        // database is already empty at this point, so no selected object is left that could start
        // a new isolation.
        for (VisibilityMode_Type mode : {VisibilityMode_Hide, VisibilityMode_Lock})
            if (IsIsolationActive(mode))
                IsolateSelected(mode);
        // The callbacks capture this. Left in the global services they would point to a destroyed
        // fixture once the test ends.
        GetVisibilityServices() = VisibilityServices();
    }

    // The order fixes the slots of the expected vectors: 0 to 3 are the points, 4 is the curve and
    // 5 is the box. The raw pointers stay valid because the fixture holds the references, even
    // after the database is cleared.
    std::vector<GeomObjectBase*> Tops() {
        std::vector<GeomObjectBase*> tops;
        for (auto& p : points)
            tops.push_back(p.Get());
        tops.push_back(curve.Get());
        tops.push_back(box.Get());
        return tops;
    }
    // Reads the flag of the top-level object itself. A hidden face does not show up in the box's
    // slot; BoxPartsHidden() reports those.
    std::vector<bool> Hidden() {
        std::vector<bool> out;
        for (GeomObjectBase* o : Tops())
            out.push_back(o->IsHidden());
        return out;
    }
    std::vector<bool> Locked() {
        std::vector<bool> out;
        for (GeomObjectBase* o : Tops())
            out.push_back(o->IsLocked());
        return out;
    }
    std::vector<bool> Selected() {
        std::vector<bool> out;
        for (GeomObjectBase* o : Tops())
            out.push_back(o->IsSelected());
        return out;
    }
    // Hidden flags of every face and edge curve of the box.
    std::vector<bool> BoxPartsHidden() {
        std::vector<bool> out;
        for (Face* f : box->GetFaces())
            out.push_back(f->IsHidden());
        for (Curve* e : box->GetEdgeCurves())
            out.push_back(e->IsHidden());
        return out;
    }
};

TEST_F(VisibilityTest, HideHidesTheSelectionOrShowsEverything) {
    points[1]->SetSelected(true);
    curve->SetSelected(true);
    std::uint64_t revision = GetDatabaseRevision();
    HideOrLockSelected(VisibilityMode_Hide);
    // Slots 1 and 4 are points[1] and the curve, the two objects selected above.
    EXPECT_EQ(Hidden(), (std::vector<bool>{false, true, false, false, true, false}));
    EXPECT_GT(GetDatabaseRevision(), revision);
    EXPECT_EQ(brackets, 1);
    EXPECT_EQ(notes, 1);

    // Nothing selected now: everything hidden comes back, selected.
    HideOrLockSelected(VisibilityMode_Hide);
    EXPECT_EQ(Hidden(), std::vector<bool>(6, false));
    EXPECT_EQ(Selected(), (std::vector<bool>{false, true, false, false, true, false}));
}

// Unlocking reaches hidden objects too, but selecting does not: points[0] and points[2] both lose
// their lock, and points[2] stays unselected because it is hidden.
TEST_F(VisibilityTest, LockWithNothingSelectedUnlocksAndSelectsTheVisible) {
    points[0]->SetLocked(true);
    points[2]->SetLocked(true);
    points[2]->SetHidden(true);
    HideOrLockSelected(VisibilityMode_Lock);
    EXPECT_EQ(Locked(), std::vector<bool>(6, false));
    EXPECT_EQ(Selected(), (std::vector<bool>{true, false, false, false, false, false}));
    EXPECT_TRUE(points[2]->IsHidden());

    // points[0] is still selected from the step above, so the call has a selection of two objects
    // and locks instead of unlocking. Locking also drops the selection.
    box->SetSelected(true);
    HideOrLockSelected(VisibilityMode_Lock);
    EXPECT_TRUE(box->IsLocked());
    EXPECT_FALSE(box->IsSelected());
}

TEST_F(VisibilityTest, ShowingABRepWholeClearsItsPartsSelection) {
    // The box and one of its faces come back and are selected; the box's selection stays whole.
    box->GetFaces()[0]->SetHidden(true);
    // The box and its face carry separate hidden flags, so showing everything has to clear both.
    box->SetHidden(true);
    HideOrLockSelected(VisibilityMode_Hide);
    EXPECT_FALSE(box->IsHidden());
    EXPECT_FALSE(box->GetFaces()[0]->IsHidden());
    EXPECT_TRUE(box->IsSelected());
    EXPECT_FALSE(box->HasSelectedFaces());
    EXPECT_FALSE(box->HasSelectedEdges());
}

TEST_F(VisibilityTest, IsolateWithNothingSelectedDoesNothing) {
    // The revision is compared as well as the flags, so a call that changes nothing must not mark
    // the document as changed either.
    std::uint64_t revision = GetDatabaseRevision();
    IsolateSelected(VisibilityMode_Hide);
    EXPECT_EQ(Hidden(), std::vector<bool>(6, false));
    EXPECT_FALSE(IsIsolationActive(VisibilityMode_Hide));
    EXPECT_EQ(GetDatabaseRevision(), revision);
}

TEST_F(VisibilityTest, IsolatingTwiceRestoresExactlyWhatWasThere) {
    // Modes and what is hidden or locked before: the second call brings back exactly that, also after
    // the user changed objects in between.
    for (VisibilityMode_Type mode : {VisibilityMode_Hide, VisibilityMode_Lock}) {
        SCOPED_TRACE(mode);
        // Reads the flag that belongs to the mode of the current pass, so one body serves both
        // hide and lock.
        auto flags = [&] { return mode == VisibilityMode_Hide ? Hidden() : Locked(); };
        auto set = [&](GeomObjectBase* o, bool on) {
            mode == VisibilityMode_Hide ? o->SetHidden(on) : o->SetLocked(on);
        };
        set(points[3].Get(), true);
        set(box->GetFaces()[4], true);
        // Slot 3 is the one that is set here. Face 4 is flagged too but does not appear, because
        // the box's slot holds the box's own flag; hence the separate record for the face.
        const std::vector<bool> before = flags();
        // Keeps both flags of the face, so a hide isolation that altered the lock, or the reverse,
        // would also be caught.
        const std::vector<bool> facesBefore = {box->GetFaces()[4]->IsHidden(),
                                               box->GetFaces()[4]->IsLocked()};
        points[0]->SetSelected(true);
        IsolateSelected(mode);
        EXPECT_TRUE(IsIsolationActive(mode));
        // Everything except the selected points[0] is flagged; slot 3 was flagged already and
        // stays so.
        EXPECT_EQ(flags(), (std::vector<bool>{false, true, true, true, true, true}));
        set(points[0].Get(), true); // hidden or locked in between
        set(points[3].Get(), false);
        IsolateSelected(mode);
        EXPECT_FALSE(IsIsolationActive(mode));
        // Slot 0 returns to false and slot 3 to true although both were changed after the first
        // call, so the state comes from what was saved then and not from reversing the current
        // flags.
        EXPECT_EQ(flags(), before);
        EXPECT_EQ(facesBefore,
                  (std::vector<bool>{box->GetFaces()[4]->IsHidden(), box->GetFaces()[4]->IsLocked()}));
        set(points[3].Get(), false);
        set(box->GetFaces()[4], false);
        // SetUp does not run between the two modes. A selection left from the hide pass would join
        // the objects isolated in the lock pass.
        for (GeomObjectBase* o : Tops())
            o->SetSelected(false);
    }
}

TEST_F(VisibilityTest, IsolatingAFaceHidesTheRestOfItsBRep) {
    Face* face = box->GetFaces()[2];
    face->SetSelected(true);
    // Selecting a face counts as a selection inside the box, which is how isolation finds the
    // B-rep that must be hidden in part.
    ASSERT_TRUE(box->HasSelectedSubObjects());
    IsolateSelected(VisibilityMode_Hide);
    EXPECT_FALSE(box->IsHidden());
    EXPECT_FALSE(face->IsHidden());
    std::vector<bool> parts = BoxPartsHidden();
    // Faces and edge curves are counted together, so the one part left visible is the face itself;
    // even the edges around it are hidden.
    EXPECT_EQ(std::count(parts.begin(), parts.end(), true), long(parts.size() - 1));
    // The box's own flag stays clear while the other five objects are hidden.
    EXPECT_EQ(Hidden(), (std::vector<bool>{true, true, true, true, true, false}));
    IsolateSelected(VisibilityMode_Hide);
    EXPECT_EQ(BoxPartsHidden(), std::vector<bool>(parts.size(), false));
    EXPECT_EQ(Hidden(), std::vector<bool>(6, false));
}

TEST_F(VisibilityTest, IsolationWhoseObjectsAreAllGoneStartsAfresh) {
    // This point is not part of Tops(), so isolating it hides all six fixture objects.
    CComClassPtr<PointObject> extra(CreatePointObject({9, 9, 9}));
    ASSERT_TRUE(GetGeometryDatabase()->AddObject(extra.Get()));
    extra->SetSelected(true);
    IsolateSelected(VisibilityMode_Hide);
    EXPECT_EQ(Hidden(), std::vector<bool>(6, true));
    // Everything goes; a new document is isolated on the next call instead of restored.
    GetGeometryDatabase()->Clear();
    CComClassPtr<PointObject> a(CreatePointObject({0, 0, 0}));
    CComClassPtr<PointObject> b(CreatePointObject({1, 0, 0}));
    ASSERT_TRUE(GetGeometryDatabase()->AddObject(a.Get()));
    ASSERT_TRUE(GetGeometryDatabase()->AddObject(b.Get()));
    a->SetSelected(true);
    // Isolation is still active from the first call. If this one merely restored, b would stay
    // visible; b hidden and isolation active show that a new one began.
    IsolateSelected(VisibilityMode_Hide);
    EXPECT_FALSE(a->IsHidden());
    EXPECT_TRUE(b->IsHidden());
    EXPECT_TRUE(IsIsolationActive(VisibilityMode_Hide));
}

TEST_F(VisibilityTest, SubsetPickShowsTheHiddenAndBringsBackThePicked) {
    points[1]->SetHidden(true);
    points[2]->SetHidden(true);
    points[3]->SetLocked(true);
    box->GetFaces()[0]->SetHidden(true);
    struct Case {
        const char* name;
        // What the picker returns: false for a cancelled pick, true for a finished one.
        bool done;
        std::vector<int> pick; // indices into Tops()
        std::vector<bool> hidden;
        std::vector<bool> selected;
    };
    const Case cases[] = {
        {"cancelled", false, {}, {false, true, true, false, false, false}, std::vector<bool>(6, false)},
        {"one picked",
         true,
         {1},
         {false, false, true, false, false, false},
         {false, true, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (GeomObjectBase* o : Tops())
            o->SetSelected(false);
        // Hidden again so that each case starts from the same flags, whatever the previous pick
        // brought back.
        points[1]->SetHidden(true);
        std::vector<bool> shownDuringPick, lockedDuringPick;
        bool faceShown = false;
        // The callback captures locals of this pass by reference, which works because
        // RunSubsetPick calls it before returning. It is installed anew for each case.
        GetVisibilityServices().runSubsetPicker = [&](platform::WStringView page,
                                                      std::vector<GeomObjectBase*>& picked) {
            EXPECT_EQ(page, u"vyn://ui/ShowSubset.htm");
            EXPECT_TRUE(IsSubsetPickRunning());
            EXPECT_TRUE(GetGeometryDatabase()->IsSubsetModeActive());
            for (GeomObjectBase* o : Tops())
                shownDuringPick.push_back(!o->IsHidden());
            lockedDuringPick = Locked();
            // Inside the box the flags are inverted as well: face 0, hidden before, is shown, and
            // face 1, visible before, is hidden.
            faceShown = !box->GetFaces()[0]->IsHidden() && box->GetFaces()[1]->IsHidden();
            // Pressing hide meanwhile only ends the pick.
            HideOrLockSelected(VisibilityMode_Hide);
            for (int i : c.pick)
                picked.push_back(Tops()[i]);
            return c.done;
        };
        events.clear();
        RunSubsetPick(VisibilityMode_Hide);
        EXPECT_EQ(events, (std::vector<std::u16string>{u"done"}));
        // The hidden were shown, the rest hidden; of the box (itself shown) only its hidden face. Objects
        // hidden for the pick keep their lock.
        EXPECT_EQ(shownDuringPick, (std::vector<bool>{false, true, true, false, false, true}));
        EXPECT_EQ(lockedDuringPick, (std::vector<bool>{false, false, false, true, false, false}));
        EXPECT_TRUE(faceShown);
        EXPECT_FALSE(IsSubsetPickRunning());
        EXPECT_FALSE(GetGeometryDatabase()->IsSubsetModeActive());
        // With index 1 picked, points[1] becomes visible and selected while points[2] goes back to
        // hidden. Cancelling restores both as hidden and selects nothing.
        EXPECT_EQ(Hidden(), c.hidden);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(Locked(), (std::vector<bool>{false, false, false, true, false, false}));
        EXPECT_TRUE(box->GetFaces()[0]->IsHidden());
    }
}

TEST_F(VisibilityTest, DoneWithoutAPickBringsBackEveryFlaggedObject) {
    points[0]->SetLocked(true);
    points[2]->SetLocked(true);
    // Returns true with an empty pick. Unlike a cancelled pick, this stands for taking all the
    // locked objects, so slots 0 and 2 end up unlocked and selected.
    GetVisibilityServices().runSubsetPicker = [](platform::WStringView page, std::vector<GeomObjectBase*>&) {
        EXPECT_EQ(page, u"vyn://ui/UnlockSubset.htm");
        return true;
    };
    RunSubsetPick(VisibilityMode_Lock);
    EXPECT_EQ(Locked(), std::vector<bool>(6, false));
    EXPECT_EQ(Selected(), (std::vector<bool>{true, false, true, false, false, false}));

    // Nothing locked: no pick at all.
    bool ran = false;
    // The assignment both records that the picker ran and supplies its result, so ran stays false
    // just when the picker was not called.
    GetVisibilityServices().runSubsetPicker = [&](platform::WStringView, std::vector<GeomObjectBase*>&) {
        return ran = true;
    };
    RunSubsetPick(VisibilityMode_Lock);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(IsSubsetPickRunning());
}

TEST_F(VisibilityTest, ShowPointsCyclesOnTheSelectionThenOffEverywhere) {
    curve->SetSelected(true);
    EXPECT_TRUE(ToggleShowPoints());
    EXPECT_TRUE(curve->GetShowPoints());
    EXPECT_TRUE(ToggleShowPoints());
    EXPECT_FALSE(curve->GetShowPoints());
    // With the curve showing points but no longer selected, the third step turns them off everywhere.
    EXPECT_TRUE(ToggleShowPoints());
    // The call just above switched the points on again while the curve was selected. Dropping the
    // selection now makes the next call find shown points but no selection.
    curve->SetSelected(false);
    EXPECT_TRUE(ToggleShowPoints());
    EXPECT_FALSE(curve->GetShowPoints());
    std::uint64_t revision = GetDatabaseRevision();
    // Nothing is selected and nothing shows points, so the toggle reports false and leaves the
    // revision alone.
    EXPECT_FALSE(ToggleShowPoints());
    EXPECT_EQ(GetDatabaseRevision(), revision);
    // A point object cannot show points: selecting only it changes nothing.
    points[0]->SetSelected(true);
    EXPECT_FALSE(ToggleShowPoints());
}

} // namespace
