// The scene browser's rows and actions on a small document, with a stand-in for its page that keeps the
// rows it is handed.
#include <gtest/gtest.h>

#include "../document/DocumentTestSupport.h"
#include "com/MemberTableDispatch.h"
#include "document/ObjectIterator.h"
#include "document/SelectionNotices.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "input/SelectionNotifier.h"
#include "ui/SceneBrowser.h"

namespace {

// The page side: applyModel keeps the text it is given.
class ModelPage final : public MemberTableDispatch {
public:
    ModelPage() {
        // Both members the browser calls are put in the member table. Only applyModel counts, so
        // calls is the number of times rows were handed over; a call without arguments leaves an
        // empty model.
        Add(u"applyModel", DISPATCH_METHOD, [this](std::vector<Variant>& args, Variant*, WORD) {
            model = args.empty() ? std::string() : platform::ToUtf8(args[0].StringView());
            ++calls;
            return S_OK;
        });
        Add(u"clear", DISPATCH_METHOD, [](std::vector<Variant>&, Variant*, WORD) { return S_OK; });
    }
    std::string model;
    int calls = 0;
};

class SceneBrowserTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        InstallSelectionServices();
        page = MakeCom<ModelPage>();
        browser.Attach(page.Get());
    }
    void TearDown() override {
        // Selection notices are cut off before the base class takes down the document they refer
        // to.
        SetSelectionChangedHandler({});
        SelectionNotifier::Shutdown();
        DocumentTest::TearDown();
    }
    template <class T> T* Add(T* object, const char16_t* name = nullptr) {
        CComClassPtr<T> held(object);
        if (name)
            object->SetName(name);
        EXPECT_TRUE(Db()->AddObject(object));
        return object;
    }
    // Each y gives a separate unit line. Without a name the object has no name row and shows only
    // in the rows by type.
    Curve* Line(double y, const char16_t* name = nullptr) {
        return Add(CreateLineObject({0, y, 0}, {1, y, 0}), name);
    }
    // The id of the row of that text (after a build), or "".
    std::string RowId(const std::string& text) {
        browser.Build();
        // The quotes are part of the search text, so a name is found only whole and in the same
        // case: looking for Part does not find Parts or part.
        const std::string key = "\"text\":\"" + text + "\"";
        const std::size_t at = page->model.find(key);
        if (at == std::string::npos)
            return "";
        // Searching backwards finds the id of the same row, because a row writes its id before its
        // text. The 6 is the length of the id key with its opening quote, and the value ends at
        // the next quote.
        const std::size_t id = page->model.rfind("\"id\":\"", at);
        return page->model.substr(id + 6, page->model.find('"', id + 6) - id - 6);
    }
    std::int32_t State(const std::string& rowId) {
        browser.Build();
        SceneBrowserRowKey key;
        // A row that is not found fails the test and leaves -1, which is no valid state.
        std::int32_t state = -1;
        EXPECT_TRUE(browser.FindRow(rowId, key, state)) << rowId;
        return state;
    }
    void ClickIcons(const std::string& rowId, int button = 0, bool ctrl = false) {
        // The rows are built first so that the click is judged by the objects' present state.
        // Column 1 holds the icons; button 0 is the left one and 2 the right one.
        browser.Build();
        browser.OnCellClick(rowId, 1, button, ctrl, false);
    }

    // Declared before the browser, so it is destroyed after it and the page outlives the browser
    // attached to it.
    ComPtr<ModelPage> page;
    SceneBrowser browser{false};
};

// The rows by type have fixed ids. The id of a name row comes from its place in the name order,
// which is why tests look it up with RowId.
constexpr const char* kCurvesRow = "t0";
constexpr const char* kAllRow = "t6";

TEST_F(SceneBrowserTest, NamesAlikeWithoutCaseAreOneRowThatHidesBoth) {
    Curve* a = Line(0, u"Part");
    Curve* b = Line(1, u"part");
    Line(2, u"Other");
    browser.Build();
    EXPECT_EQ(page->model.find("\"text\":\"part\""), std::string::npos) << "one row, in the form first met";
    const std::string row = RowId("Part");
    ASSERT_EQ(row, "n1") << "rows in name order: Other, Part";
    ClickIcons(row);
    EXPECT_TRUE(a->IsHidden());
    EXPECT_TRUE(b->IsHidden());
    EXPECT_EQ(State(row), SceneBrowserState_HiddenUnlocked);
}

TEST_F(SceneBrowserTest, MixedRowShowsAllThenHidesAll) {
    Curve* a = Line(0);
    Curve* b = Line(1);
    // One hidden and one visible object set both bits in the row's state. A click on such a row
    // shows everything first, and only a row that is wholly visible is hidden.
    b->SetHidden(true);
    EXPECT_EQ(State(kCurvesRow), SceneBrowserState_HiddenUnlocked | SceneBrowserState_VisibleUnlocked);
    ClickIcons(kCurvesRow);
    EXPECT_FALSE(a->IsHidden());
    EXPECT_FALSE(b->IsHidden());
    ClickIcons(kCurvesRow);
    EXPECT_TRUE(a->IsHidden());
    EXPECT_TRUE(b->IsHidden());
}

TEST_F(SceneBrowserTest, RightClickOnCurvesHidesTheRestAndAgainRestores) {
    Curve* curve = Line(0);
    BRep* box = Add(CreateBoxObject(ParamPlane(), 1, 1, 1));
    PointObject* point = Add(CreatePointObject({3, 3, 3}));
    point->SetSelected(true);
    // A right click keeps the row's own objects and hides the rest. The point was selected
    // beforehand to show that hiding also takes an object out of the selection.
    ClickIcons(kCurvesRow, 2);
    EXPECT_FALSE(curve->IsHidden());
    EXPECT_TRUE(box->IsHidden());
    EXPECT_TRUE(point->IsHidden());
    EXPECT_FALSE(point->IsSelected()) << "a hidden object is deselected";
    ClickIcons(kCurvesRow, 2);
    EXPECT_FALSE(curve->IsHidden());
    EXPECT_FALSE(box->IsHidden()) << "asked again: every object is visible again";
    EXPECT_FALSE(point->IsHidden());
    // Showing the box again must leave no face hidden, either by its own flag or through its
    // owner.
    for (Face* face : box->GetFaces())
        EXPECT_FALSE(IsHiddenWithParents(face));
}

TEST_F(SceneBrowserTest, CtrlClickLocksAndDeselects) {
    Curve* a = Line(0, u"Rail");
    Curve* b = Line(1, u"Rail");
    a->SetSelected(true);
    const std::string row = RowId("Rail");
    // With Ctrl the click works on the locks and not on the visibility, so the row stays visible
    // while both objects lock.
    ClickIcons(row, 0, true);
    EXPECT_TRUE(a->IsLocked());
    EXPECT_TRUE(b->IsLocked());
    EXPECT_FALSE(a->IsSelected());
    EXPECT_EQ(State(row), SceneBrowserState_VisibleLocked);
    ClickIcons(row, 0, true);
    EXPECT_FALSE(a->IsLocked()) << "a row with locked objects unlocks";
}

TEST_F(SceneBrowserTest, NameClickSelectsWithOrWithoutHiddenObjects) {
    Curve* shown = Line(0, u"Beam");
    Curve* hidden = Line(1, u"Beam");
    Curve* other = Line(2, u"Post");
    hidden->SetHidden(true);
    other->SetSelected(true);
    SceneBrowserRowKey key;
    // The key is left at its default kind, which matches by name, and the lower-case text must
    // still find Beam.
    key.name = u"beam";
    EXPECT_TRUE(SelectSceneBrowserMatching(key, false, true, false));
    EXPECT_TRUE(shown->IsSelected());
    EXPECT_FALSE(hidden->IsSelected()) << "skipped while hidden";
    EXPECT_TRUE(other->IsSelected()) << "a left click adds";
    // Only the third argument differs from the call before: without skipping, the hidden object is
    // selected and made visible.
    EXPECT_TRUE(SelectSceneBrowserMatching(key, false, false, false));
    EXPECT_TRUE(hidden->IsSelected());
    EXPECT_FALSE(hidden->IsHidden()) << "selecting a hidden object shows it";
    EXPECT_TRUE(SelectSceneBrowserMatching(key, true, false, true));
    EXPECT_FALSE(shown->IsSelected()) << "right click with Ctrl: the reverse";
    EXPECT_TRUE(other->IsSelected());

    // Shift reverses the setting "SelectSkipHiddenObjectsDefault" (off here): with it, hidden ones stay out.
    for (GeomObjectBase* object : AllDocumentObjects())
        object->SetSelected(false);
    // The selection above made this object visible, so it has to be hidden again before the clicks
    // are tried.
    hidden->SetHidden(true);
    browser.Build();
    // Column 4 is the name, and the last argument is Shift.
    browser.OnCellClick(RowId("Beam"), 4, 0, false, true);
    EXPECT_TRUE(shown->IsSelected());
    EXPECT_FALSE(hidden->IsSelected());
    browser.OnCellClick(RowId("Beam"), 4, 0, false, false);
    EXPECT_TRUE(hidden->IsSelected());
}

TEST_F(SceneBrowserTest, SelectingTheSolidsRowSelectsTheBRepNotItsFaces) {
    BRep* box = Add(CreateBoxObject(ParamPlane(), 1, 1, 1));
    // A face is selected beforehand to show that selecting the whole solid replaces the selection
    // of its parts.
    box->GetFaces()[0]->SetSelected(true);
    SceneBrowserRowKey key;
    key.kind = SceneBrowserRowKey::Type;
    key.index = SceneBrowserType_Solids;
    EXPECT_TRUE(SelectSceneBrowserMatching(key, false, false, false));
    EXPECT_TRUE(box->IsSelected());
    EXPECT_FALSE(box->GetFaces()[0]->IsSelected());
}

TEST_F(SceneBrowserTest, OneCallPerRebuildAndNoneWhenNothingChanged) {
    for (int i = 0; i < 50; ++i)
        Line(i, i % 2 ? u"Odd" : nullptr);
    browser.Build();
    // All rows go to the page in one call, however many objects there are.
    EXPECT_EQ(page->calls, 1);
    browser.Build();
    EXPECT_EQ(page->calls, 1) << "the same rows are not handed again";
    // A new name adds a row, so the text differs from the last one handed over and is sent again.
    Line(60, u"Even");
    browser.Build();
    EXPECT_EQ(page->calls, 2);
}

TEST_F(SceneBrowserTest, DeletingTheLastNamedObjectLeavesNoObjectRows) {
    Curve* named = Line(0, u"Only");
    // The row must exist first, or the empty list below would prove nothing about the removal.
    ASSERT_FALSE(RowId("Only").empty());
    ASSERT_TRUE(Db()->RemoveObject(named));
    browser.Build();
    EXPECT_NE(page->model.find("\"id\":\"objects\""), std::string::npos);
    const std::size_t objects = page->model.find("\"id\":\"objects\"");
    // The search starts at the objects row, so it finds that row's own list and not an earlier
    // one. The 9 characters compared are the key and an empty array.
    const std::size_t rows = page->model.find("\"rows\":", objects);
    EXPECT_EQ(page->model.substr(rows, 9), "\"rows\":[]") << page->model.substr(objects, 200);
}

TEST_F(SceneBrowserTest, StateIconsFollowTheBits) {
    struct Case {
        std::int32_t state;
        const char16_t* lock;
        const char16_t* visibility;
    };
    // An empty text means no icon. Visible and hidden together give a mixed icon, and locked and
    // unlocked visible objects split the row between both icons. A row whose objects are all
    // locked shows only a lock, even when they are visible.
    const Case cases[] = {
        {SceneBrowserState_HiddenUnlocked, u"", u""},
        {SceneBrowserState_HiddenLocked, u"LockedHidden.png", u""},
        {SceneBrowserState_VisibleUnlocked, u"", u"Visible.png"},
        {SceneBrowserState_VisibleUnlocked | SceneBrowserState_HiddenUnlocked, u"", u"VisibleMixed.png"},
        {SceneBrowserState_VisibleUnlocked | SceneBrowserState_VisibleLocked, u"LockedSplit.png",
         u"VisibleSplit.png"},
        {SceneBrowserState_HiddenLocked | SceneBrowserState_VisibleLocked, u"LockedMixed.png", u""},
        {SceneBrowserState_VisibleLocked, u"Locked.png", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const SceneBrowserIcons icons = SceneBrowserIconsForState(c.state);
        EXPECT_EQ(icons.lock, c.lock);
        EXPECT_EQ(icons.visibility, c.visibility);
    }
}

TEST_F(SceneBrowserTest, SubObjectsCountForTheirOwnerAndAllObjects) {
    BRep* box = Add(CreateBoxObject(ParamPlane(), 1, 1, 1), u"Crate");
    box->GetFaces()[1]->SetHidden(true);
    EXPECT_EQ(State("t4"), SceneBrowserState_HiddenUnlocked | SceneBrowserState_VisibleUnlocked) << "faces";
    // The mask checks one bit and leaves open which others are set, since the solid and its other
    // faces are visible.
    EXPECT_EQ(State("t2") & SceneBrowserState_HiddenUnlocked, SceneBrowserState_HiddenUnlocked)
        << "a hidden face counts for its solid's row";
    EXPECT_EQ(State(kAllRow) & SceneBrowserState_VisibleUnlocked, SceneBrowserState_VisibleUnlocked);
    // Only the box is locked. The hidden face must then count as hidden and locked, though no lock
    // was set on the face itself.
    box->SetLocked(true);
    EXPECT_EQ(State(RowId("Crate")) & SceneBrowserState_HiddenLocked, SceneBrowserState_HiddenLocked)
        << "locked through the owner";
}

} // namespace
