// Selection state and the bulk operations on a small document: named objects, a box, curves and points,
// reached through the document's script members once the selection is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "../document/DocumentTestSupport.h"
#include "com/BStr.h"
#include "document/ObjectIterator.h"
#include "document/ObjectVisibility.h"
#include "document/SelectionNotices.h"
#include "factory/CommandManager.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "input/BulkSelection.h"
#include "input/SelectionNotifier.h"
#include "input/SelectionUndo.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"

namespace {

// Puts all changes made during its scope into one undo record: the constructor opens it, the
// destructor closes it under the name. Only the pointer is stored, so the name must outlive the
// object, as a literal does.
struct Command {
    explicit Command(const char16_t* name) : name(name) { GetUndoManager().BeginCommandRecord(); }
    ~Command() { GetUndoManager().EndCommandRecord(name); }
    const char16_t* name;
};

class SelectionTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // The services are shared by the process; they are emptied before the install so that
        // nothing from an earlier test remains.
        GetVisibilityServices() = VisibilityServices();
        InstallSelectionServices();
    }
    // The handler and the notifier go first and the document last, so the notifier ends while the
    // document still exists.
    void TearDown() override {
        SetSelectionChangedHandler({});
        SelectionNotifier::Shutdown();
        GetVisibilityServices() = VisibilityServices();
        DocumentTest::TearDown();
    }

    template <class T> T* Add(T* object, const char16_t* name = nullptr) {
        // Holds a reference while the object is named and added. Afterwards the raw pointer
        // returned relies on the database keeping the object.
        CComClassPtr<T> held(object);
        if (name)
            object->SetName(name);
        EXPECT_TRUE(Db()->AddObject(object));
        return object;
    }
    // A line one unit long at height y; tests use different heights, so the lines never touch.
    Curve* Line(double y, const char16_t* name = nullptr) {
        const Point3d corners[] = {{0, y, 0}, {1, y, 0}};
        return Add(CreatePolylineObject(corners, 2), name);
    }
    BRep* Box(double x = 0) {
        ParamPlane frame;
        frame.origin = {x, 0, 0};
        return Add(CreateBoxObject(frame, 1, 1, 1));
    }

    // Reads the flag of each object in the document, parts such as faces and edges included. A
    // test comparing the whole set thus also notices anything selected by mistake.
    static std::set<GeomObjectBase*> Selected() {
        std::set<GeomObjectBase*> selected;
        for (GeomObjectBase* object : AllDocumentObjects())
            if (object->IsSelected())
                selected.insert(object);
        return selected;
    }
};

TEST_F(SelectionTest, NamesSelectByPatternAndShowHiddenMatches) {
    Curve* wall1 = Line(0, u"Wall1");
    Curve* wallB = Line(1, u"wall_b");
    Curve* mywall = Line(2, u"mywall");
    Curve* locked = Line(3, u"wallLocked");
    wall1->SetHidden(true);
    locked->SetLocked(true);

    EXPECT_EQ(Db()->selectNamed(BStr(u"wall*")), S_OK);
    EXPECT_EQ(Selected(), (std::set<GeomObjectBase*>{wall1, wallB}));
    EXPECT_FALSE(wall1->IsHidden()) << "a hidden match is shown";
    EXPECT_FALSE(mywall->IsSelected());
    EXPECT_FALSE(locked->IsSelected()) << "locked objects are skipped";

    struct Case {
        const char16_t* text;
        std::set<GeomObjectBase*> selected;
    };
    // The pattern must cover the whole name, in any case: "wall" matches nothing here, while
    // "*wall" finds mywall. Even "*" leaves out the locked line, and empty text selects nothing.
    for (const Case& c : {Case{u"w?ll1", {wall1}}, Case{u"WALL_B", {wallB}}, Case{u"wall", {}},
                          Case{u"*wall", {mywall}}, Case{u"*", {wall1, wallB, mywall}}, Case{u"", {}}}) {
        SCOPED_TRACE(platform::ToUtf8(c.text));
        // Clears the matches of the row before, so that each set shows one pattern alone.
        DeselectAll();
        SelectObjectsByName(c.text);
        EXPECT_EQ(Selected(), c.selected);
    }
}

TEST_F(SelectionTest, NamedFaceOfHiddenBoxShowsTheBoxAndSelectsTheFace) {
    BRep* box = Box();
    Face* face = box->GetFaces().at(2);
    face->SetName(u"Lid");
    box->SetHidden(true);
    EXPECT_TRUE(SelectObjectsByName(u"lid"));
    // The match is a part, so it is its hidden owner that gets shown, while the selection stays on
    // the face.
    EXPECT_FALSE(box->IsHidden());
    EXPECT_EQ(Selected(), (std::set<GeomObjectBase*>{face}));
}

TEST_F(SelectionTest, SelectAllStaysAtTheLevelOfTheSelection) {
    BRep* box = Box();
    BRep* other = Box(3);
    Curve* line = Line(5);
    ASSERT_EQ(box->GetFaces().size(), 6u);
    // Two selected faces set the level: the call then completes the faces of this box and leaves
    // the other box's faces alone.
    box->GetFaces()[0]->SetSelected(true);
    box->GetFaces()[3]->SetSelected(true);

    EXPECT_EQ(Db()->selectAll(), S_OK);
    std::set<GeomObjectBase*> faces(box->GetFaces().begin(), box->GetFaces().end());
    EXPECT_EQ(Selected(), faces) << "all six faces and nothing else";

    DeselectAll();
    Curve* hidden = Line(6);
    hidden->SetHidden(true);
    EXPECT_TRUE(SelectAll());
    // With nothing selected the level is whole objects: no faces are taken, and the hidden line is
    // left out.
    EXPECT_EQ(Selected(), (std::set<GeomObjectBase*>{box, other, line}));
}

TEST_F(SelectionTest, InvertOfNothingSelectsEveryVisibleFreeObject) {
    BRep* box = Box();
    Curve* line = Line(5);
    Curve* hidden = Line(6);
    Curve* locked = Line(7);
    hidden->SetHidden(true);
    locked->SetLocked(true);

    EXPECT_EQ(Db()->invertSelection(), S_OK);
    EXPECT_EQ(Selected(), (std::set<GeomObjectBase*>{box, line}));
    // Back to nothing: box and line are the selected objects, and inverting skips the hidden and
    // the locked line both times.
    EXPECT_TRUE(InvertSelection());
    EXPECT_TRUE(Selected().empty());

    // One selected face moves the inversion to the faces of its box: that face goes off, the other
    // five come on, and the line is not touched.
    box->GetFaces()[1]->SetSelected(true);
    EXPECT_TRUE(InvertSelection());
    std::set<GeomObjectBase*> expected(box->GetFaces().begin(), box->GetFaces().end());
    expected.erase(box->GetFaces()[1]);
    EXPECT_EQ(Selected(), expected) << "faces toggle when faces are selected";
}

TEST_F(SelectionTest, DeselectAndClearingKeepSelectionLockedObjects) {
    Curve* held = Line(0);
    Curve* free = Line(1);
    held->SetSelected(true);
    free->SetSelected(true);
    // Set after selecting; from here on deselecting passes this line by until its lock flag is
    // cleared.
    held->SetSelectionLocked(true);
    free->SetFlag(GeomObjectFlag_Highlighted, true);

    EXPECT_EQ(Db()->deselectAll(), S_OK);
    EXPECT_EQ(Selected(), (std::set<GeomObjectBase*>{held}));

    free->SetSelected(true);
    EXPECT_TRUE(ClearSelectionAndHighlights());
    EXPECT_EQ(Selected(), (std::set<GeomObjectBase*>{held}));
    EXPECT_FALSE(free->TestFlag(GeomObjectFlag_Highlighted));
    // The held line is still selected, but what the lock keeps does not count as a change.
    EXPECT_FALSE(ClearSelectionAndHighlights()) << "nothing left to change";

    // Must come before DeselectAll, which would otherwise leave the held line selected.
    EXPECT_TRUE(ClearSelectionLockFlags());
    EXPECT_TRUE(DeselectAll());
    EXPECT_TRUE(Selected().empty());
}

TEST_F(SelectionTest, UndoRightAfterASelectionRestoresOnlyTheSelection) {
    Curve* first;
    {
        Command command(u"Line");
        first = Line(0);
    }
    // Creating the line moved the document on, so no selection mark is current yet.
    ASSERT_FALSE(SelectionRevisionIsCurrent());
    // A click: the restore point, the change, the mark.
    ClearSelectionRevisionMark();
    // The change has to lie between clearing and marking: the first call sets the restore point
    // that undo returns to, the second ties the selection to the present document revision.
    first->SetSelected(true);
    MarkSelectionRevision();

    Undo().UndoCommand();
    EXPECT_FALSE(first->IsSelected()) << "the selection is restored";
    EXPECT_TRUE(IsInDatabase(first)) << "and the model left alone";
    // The undo used the mark up, so a further one would go to the model.
    EXPECT_FALSE(SelectionRevisionIsCurrent());

    EXPECT_TRUE(SelectAll());
    // SelectAll sets the mark itself, without the calls a click needs.
    EXPECT_TRUE(SelectionRevisionIsCurrent());
    Curve* second;
    {
        Command command(u"Line");
        second = Line(1);
    }
    EXPECT_FALSE(SelectionRevisionIsCurrent()) << "the document moved";
    // The mark is out of date once the second line exists, so this undo takes back the record. The
    // selection made before it stays.
    Undo().UndoCommand();
    EXPECT_FALSE(IsInDatabase(second)) << "undo undoes the modelling step";
    EXPECT_TRUE(first->IsSelected());
}

TEST_F(SelectionTest, SelectLoopCompletesAFaceLoopFromTwoNeighbouringEdges) {
    BRep* box = Box();
    Face* face = box->GetFaces().at(0);
    const std::vector<std::vector<Curve*>> loops = face->GetLoopEdgeCurves();
    ASSERT_EQ(loops.size(), 1u);
    ASSERT_EQ(loops[0].size(), 4u);

    // An edge of a box belongs to two faces, so one edge leaves open which loop is meant. Two
    // neighbours in a loop share just one face, which settles it.
    loops[0][0]->SetSelected(true);
    EXPECT_FALSE(SelectLoop()) << "one joined edge alone does not qualify";
    loops[0][1]->SetSelected(true);
    EXPECT_EQ(Db()->selectLoop(), S_OK);
    EXPECT_EQ(Selected(), std::set<GeomObjectBase*>(loops[0].begin(), loops[0].end()));
}

TEST_F(SelectionTest, LastCreatedSelectsObjectsOfTheRevisionRange) {
    Curve* before = Line(0);
    // Taken between two creations, so the first line lies before the range; the end revision is
    // likewise read before the last line is made.
    const std::uint64_t start = GetDatabaseRevision();
    Curve* made = Line(1);
    Curve* selectedAlready = Line(2);
    // Already selected and inside the range: the call must add to the selection, not toggle this
    // one off.
    selectedAlready->SetSelected(true);
    const std::uint64_t end = GetDatabaseRevision();
    Curve* after = Line(3);
    EXPECT_TRUE(SelectLastCreated(start, end));
    EXPECT_EQ(Selected(), (std::set<GeomObjectBase*>{made, selectedAlready}));
    EXPECT_FALSE(before->IsSelected());
    EXPECT_FALSE(after->IsSelected());
}

TEST_F(SelectionTest, NotifierRefreshesOncePerCounterChange) {
    int panel = 0, browser = 0;
    GetDocumentServices().updatePropertiesPanelForSelection = [&] { ++panel; };
    GetDocumentServices().updateSceneBrowser = [&] { ++browser; };
    // Uses up whatever setup left pending, so the baseline counts only finished refreshes.
    SelectionNotifier::Fire();
    const int baseline = panel;
    Curve* line = Line(0);
    const std::uint64_t counter = GetSelectionCounter();
    line->SetSelected(true);
    EXPECT_GT(GetSelectionCounter(), counter);
    SelectionNotifier::Fire();
    // The second call finds the counter unchanged and refreshes nothing.
    SelectionNotifier::Fire();
    EXPECT_EQ(panel, baseline + 1);
    // Both callbacks were set before the first refresh, so they must have run equally often.
    EXPECT_EQ(browser, panel);
}

TEST_F(SelectionTest, VisibilityCommandsBracketTheSelectionRevision) {
    Curve* line = Line(0);
    line->SetSelected(true);
    HideOrLockSelected(VisibilityMode_Hide);
    // The command marks the revision itself; the test makes no call for it.
    EXPECT_TRUE(SelectionRevisionIsCurrent());
}

} // namespace

namespace {

TEST_F(SelectionTest, CommandHooksClearHighlightsAndLocksAndNoteTheStamp) {
    const CommandManagerHooks& hooks = GetCommandManagerHooks();
    // The fixture's install fills these hooks, through which the command manager reaches the
    // selection.
    ASSERT_TRUE(hooks.clearHighlights && hooks.clearSelectionLockFlags && hooks.selectionCounter);
    Curve* line = Line(0);
    line->SetFlag(GeomObjectFlag_Highlighted, true);
    line->SetSelectionLocked(true);
    EXPECT_TRUE(hooks.clearHighlights());
    // The result tells whether anything changed, so a second call returns false.
    EXPECT_FALSE(hooks.clearHighlights());
    hooks.clearSelectionLockFlags();
    EXPECT_FALSE(line->TestFlag(GeomObjectFlag_SelectionLock));

    // The stamp is noted before the selection, which makes the selection count as newer.
    const std::uint32_t atStart = hooks.selectionCounter();
    line->SetSelected(true);
    GeomObjectState state;
    line->SaveState(state);
    // Works on the saved state, so that restoring it later does not bring the selection back.
    state.ForgetSelectionsSince(atStart);
    EXPECT_FALSE(state.own.selected) << "a selection made after the noted stamp is forgotten";
}

} // namespace

namespace {

// The notifier on a loop with a stepped clock: a burst of changes refreshes once, after the quiet period.
TEST_F(SelectionTest, NotifierWaitsForTheQuietPeriodOfABurst) {
    // Time moves only through Advance, so the waits below are exact and take no real time.
    platform::ManualClock clock{100000};
    platform::EventLoop loop{clock};
    SelectionNotifier::Shutdown(); // made again on this loop's queue
    SelectionNotifier::Fire();     // nothing pending from earlier tests
    int panel = 0;
    GetDocumentServices().updatePropertiesPanelForSelection = [&] { ++panel; };
    Curve* first = Line(0);
    Curve* second = Line(1);

    first->SetSelected(true);
    clock.Advance(60);
    loop.RunPending();
    second->SetSelected(true);
    // 159 ms after the first change but only 99 after the second: a wait counted from the first
    // change would have refreshed already.
    clock.Advance(99);
    loop.RunPending();
    EXPECT_EQ(panel, 0) << "still within 100 ms of the last change";
    // Now 159 ms after the last change, so the one refresh for both selections is due.
    clock.Advance(60);
    loop.RunPending();
    EXPECT_EQ(panel, 1);
    clock.Advance(500);
    loop.RunPending();
    EXPECT_EQ(panel, 1) << "once per change of the counter";
    // The notifier works on this loop's queue, so it must end before loop and clock go out of
    // scope.
    SelectionNotifier::Shutdown();
}

} // namespace
