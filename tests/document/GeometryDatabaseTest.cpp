/*
 * Tests the document's bookkeeping: which objects may enter and leave, how their ids stay unique,
 * and how the revision counter feeds the saved state, viewport redraws and age-based removal.
 * Further tests cover units and their settings file, property notices, and the list and selection
 * calls offered to scripts. Most tests build objects outside the document, add them through the
 * shared instance, and then compare lookups, lists or revision numbers taken before and after.
 * Only the settings test creates document instances of its own, because it needs them to read a
 * prepared file.
 */
#include <filesystem>
#include <fstream>

#include "DocumentTestSupport.h"
#include "com/BStr.h"
#include "core/SettingsFile.h"
#include "core/UnitSystems.h"
#include "display/ViewportManager.h"
#include "document/ObjectIterator.h"
#include "document/ObjectList.h"
#include "document/SelectionNotices.h"
#include "geometry/BRep.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"

namespace {

using GeometryDatabaseTest = DocumentTest;

// The parse result is dereferenced without a check, so the text must be a well-formed GUID.
GUID Id(const char* text) {
    return *ParseGuid(std::string_view(text));
}

TEST_F(GeometryDatabaseTest, ClashingIdsAreReissuedAndOthersKept) {
    const GUID shared = Id("{11111111-2222-4333-8444-555555555555}");
    struct Case {
        const char* name;
        bool nullId;
    };
    for (const Case& c : {Case{"same id twice", false}, Case{"null id", true}}) {
        SCOPED_TRACE(c.name);
        // Empties the document between cases; otherwise the first point of the second case would
        // itself clash with the id left by the first case.
        Db()->BeginNewDocument();
        auto first = Point(1);
        auto second = Point(2);
        first->SetId(shared);
        second->SetId(c.nullId ? GUID_NULL : shared);
        ASSERT_TRUE(Db()->AddObject(first.Get()));
        ASSERT_TRUE(Db()->AddObject(second.Get()));
        EXPECT_EQ(first->GetId(), shared) << "the first keeps its id";
        EXPECT_NE(second->GetId(), shared);
        EXPECT_NE(second->GetId(), GUID_NULL);
        // Looking up both ids shows that the index follows the reissue: the shared id leads to the
        // first point and the new id to the second.
        EXPECT_EQ(Db()->FindObjectById(shared), first.Get());
        EXPECT_EQ(Db()->FindObjectById(second->GetId()), second.Get());
    }
}

TEST_F(GeometryDatabaseTest, SubObjectIdsThatClashAreReplaced) {
    CComClassPtr<BRep> first(CreateBoxObject(MakeWorldFrame(), 1, 1, 1));
    CComClassPtr<BRep> second(CreateBoxObject(MakeWorldFrame(), 2, 2, 2));
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(Db()->AddObject(first.Get()));
    // Give the second box the ids of the first one's faces and a repeated id among its own faces.
    Face* taken = first->GetFaces().at(0);
    // The ids are set while the second box is still outside the document, so AddObject is what
    // meets the clashes: one with an object already present and one within the box being added.
    second->GetFaces().at(0)->SetId(taken->GetId());
    second->GetFaces().at(1)->SetId(Id("{aaaaaaaa-2222-4333-8444-555555555555}"));
    second->GetFaces().at(2)->SetId(Id("{aaaaaaaa-2222-4333-8444-555555555555}"));
    ASSERT_TRUE(Db()->AddObject(second.Get()));

    // A set drops repeats, so its size equals the object count only if no two objects share an id.
    std::set<GUID> ids;
    std::size_t count = 0;
    for (GeomObjectBase* object : AllDocumentObjects()) {
        ++count;
        EXPECT_NE(object->GetId(), GUID_NULL);
        ids.insert(object->GetId());
        EXPECT_EQ(Db()->FindObjectById(object->GetId()), object);
    }
    EXPECT_EQ(ids.size(), count) << "every id of the document is unique";
    // The face that was in the document first keeps its id; the newcomer is the one that changes.
    EXPECT_EQ(Db()->FindObjectById(taken->GetId()), taken);
}

TEST_F(GeometryDatabaseTest, OnlyTopLevelObjectsEnterAndLeave) {
    CComClassPtr<BRep> box(CreateBoxObject(MakeWorldFrame(), 1, 1, 1));
    ASSERT_TRUE(box);
    Face* face = box->GetFaces().at(0);
    // Rejected calls must leave this number alone, because viewports redraw when it moves and
    // documents count as changed.
    std::uint64_t revision = GetDatabaseRevision();
    EXPECT_FALSE(Db()->AddObject(face)) << "a face alone is not added";
    EXPECT_FALSE(Db()->AddObject(nullptr));
    EXPECT_EQ(GetDatabaseRevision(), revision);
    EXPECT_EQ(Db()->GetObjectCount(), 0u);

    auto outside = Point(3);
    // The failed removal runs inside an open command record, so an undo step stored by mistake
    // would make CanUndo true after the record ends.
    Undo().BeginCommandRecord();
    EXPECT_FALSE(Db()->RemoveObject(outside.Get())) << "not in the document";
    Undo().EndCommandRecord(u"Nothing");
    EXPECT_EQ(GetDatabaseRevision(), revision);
    EXPECT_FALSE(Undo().CanUndo()) << "nothing recorded for undo";

    ASSERT_TRUE(Db()->AddObject(box.Get()));
    EXPECT_FALSE(Db()->AddObject(box.Get())) << "already in";
    // The face is in the document through its box, yet it cannot be removed on its own.
    EXPECT_FALSE(Db()->RemoveObject(face));
    EXPECT_EQ(Db()->GetBReps().size(), 1u);
    EXPECT_TRUE(Db()->RemoveObject(box.Get()));
    // The local pointer keeps the box alive after removal, so its state and its face's id can
    // still be read.
    EXPECT_EQ(box->GetDatabaseState(), ObjectDatabaseState_Deleted);
    EXPECT_EQ(Db()->FindObjectById(face->GetId()), nullptr) << "sub-objects leave with their owner";
    EXPECT_TRUE(Db()->GetBReps().empty());
}

TEST_F(GeometryDatabaseTest, KindListsAndWalkOrder) {
    CComClassPtr<BRep> box(CreateBoxObject(MakeWorldFrame(), 1, 1, 1));
    auto a = Point(1);
    auto b = Point(2);
    Db()->AddObject(a.Get());
    // The box goes in between the two points, so the walk has to follow the order of adding and
    // cannot simply join the lists of each kind.
    Db()->AddObject(box.Get());
    Db()->AddObject(b.Get());
    EXPECT_EQ(Db()->GetPoints().size(), 2u);
    EXPECT_EQ(Db()->GetBReps().size(), 1u);
    EXPECT_TRUE(Db()->GetCurves().empty()) << "edge curves are not standalone curves";

    std::vector<GeomObjectBase*> walk(ObjectIteratorBegin(), ObjectIteratorEnd());
    // Expected order: an object is followed directly by its sub-objects, and only then comes the
    // next top-level object, so b stands after everything that belongs to the box.
    std::vector<GeomObjectBase*> expected{a.Get(), box.Get()};
    for (GeomObjectBase* sub = box->GetFirstSubObject(); sub; sub = box->GetNextSubObject(sub))
        expected.push_back(sub);
    expected.push_back(b.Get());
    EXPECT_EQ(walk, expected);

    Db()->RemoveObject(box.Get());
    // Removing the box must take its whole run of sub-objects out of the walk and leave a followed
    // directly by b.
    std::vector<GeomObjectBase*> after(ObjectIteratorBegin(), ObjectIteratorEnd());
    EXPECT_EQ(after, (std::vector<GeomObjectBase*>{a.Get(), b.Get()}));
}

TEST_F(GeometryDatabaseTest, UnsetStylesTakeTheCurrentStyle) {
    // Four styles are needed so that index 3 exists and differs from the indices 1 and 2 set by
    // hand below.
    SetStyles({{u"A", 0}, {u"B", 1}, {u"C", 2}, {u"D", 3}});
    SetCurrentStyleIndex(3);
    CComClassPtr<BRep> box(CreateBoxObject(MakeWorldFrame(), 1, 1, 1));
    auto styled = Point(1);
    styled->SetStyleIndex(1, false);
    Face* face = box->GetFaces().at(0);
    // An index of -1 means that no style is set. Adding the box turns -1 into the current index 3,
    // for the box and its sub-objects alike, while the face with index 2 and the point with index
    // 1 keep theirs.
    box->SetStyleIndex(-1, false);
    face->SetStyleIndex(2, false);
    for (GeomObjectBase* sub = box->GetFirstSubObject(); sub; sub = box->GetNextSubObject(sub))
        if (sub != face)
            sub->SetStyleIndex(-1, false);
    Db()->AddObject(box.Get());
    Db()->AddObject(styled.Get());
    EXPECT_EQ(box->GetStyleIndex(), 3);
    EXPECT_EQ(face->GetStyleIndex(), 2) << "a set index stays";
    EXPECT_EQ(box->GetFaces().at(1)->GetStyleIndex(), 3);
    EXPECT_EQ(styled->GetStyleIndex(), 1);
}

TEST_F(GeometryDatabaseTest, SelectedObjectsTellTheSelectionWhenTheyComeAndGo) {
    auto selected = Point(1);
    selected->SetSelected(true);
    auto plain = Point(2);
    // Read after the point was selected, so only adding and removing are measured. The plain point
    // moves the number by nothing, the selected one by exactly one step on each way.
    std::uint64_t generation = GetSelectionGeneration();
    Db()->AddObject(plain.Get());
    EXPECT_EQ(GetSelectionGeneration(), generation);
    Db()->AddObject(selected.Get());
    EXPECT_EQ(GetSelectionGeneration(), generation + 1);
    Db()->RemoveObject(selected.Get());
    EXPECT_EQ(GetSelectionGeneration(), generation + 2);
}

TEST_F(GeometryDatabaseTest, FindObjectByScriptText) {
    auto point = Point(1);
    Db()->AddObject(point.Get());
    BStr idText;
    ASSERT_EQ(point->get_id(&idText), S_OK);
    struct Case {
        const char* name;
        BSTR text;
        HRESULT hr;
        bool found;
    };
    BStr zero(u"{00000000-0000-0000-0000-000000000000}");
    BStr garbage(u"not an id");
    BStr empty(u"");
    // Text that matches no object, malformed or not, succeeds with a null result; E_INVALIDARG is
    // kept for missing text.
    const Case cases[] = {
        {"own id", idText.Get(), S_OK, true},           {"all-zero id", zero.Get(), S_OK, false},
        {"malformed text", garbage.Get(), S_OK, false}, {"empty text", empty.Get(), E_INVALIDARG, false},
        {"null text", nullptr, E_INVALIDARG, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a non-null dummy, so the checks prove that the call clears the result even
        // when it fails.
        IVynGeomObject* found = reinterpret_cast<IVynGeomObject*>(1);
        EXPECT_EQ(Db()->findObject(c.text, &found), c.hr);
        EXPECT_EQ(found != nullptr, c.found);
        if (found) {
            EXPECT_EQ(GetGeomObjectBaseOf(found), point.Get());
            // The returned interface carries a reference that the caller owns, so it has to be
            // released here.
            found->Release();
        }
    }
}

TEST_F(GeometryDatabaseTest, ViewportsFollowTheRevision) {
    int invalidations = 0;
    SetViewportInvalidator([&] { ++invalidations; });
    // This first call uses up any revision change left from the setup, and the counter is then
    // zeroed, so the later counts do not depend on earlier tests.
    InvalidateViewportsIfGeometryChanged();
    invalidations = 0;
    InvalidateViewportsIfGeometryChanged();
    EXPECT_EQ(invalidations, 0);
    auto point = Point(1);
    Db()->AddObject(point.Get());
    InvalidateViewportsIfGeometryChanged();
    EXPECT_EQ(invalidations, 1);
    // The callback refers to a local counter, so it must be removed before the test returns.
    SetViewportInvalidator({});
}

TEST_F(GeometryDatabaseTest, RevisionKeepsGrowingAcrossNewDocuments) {
    auto point = Point(1);
    Db()->AddObject(point.Get());
    // Revisions are kept as marks and compared later, as in RemoveConstructionLinesNewerThan. If a
    // new document started from a low number again, an old mark would look newer than fresh
    // changes.
    std::uint64_t before = GetDatabaseRevision();
    Db()->BeginNewDocument();
    Db()->SetCurrentFile(u"", CurrentFile_Normal);
    EXPECT_GT(GetDatabaseRevision(), before) << "a new document does not start again at 1";
    auto again = Point(2);
    Db()->AddObject(again.Get());
    // The object's own stamp must also lie past the old document's last revision.
    EXPECT_GT(again->GetDatabaseRevision(), before);
}

// The changed state after a change, by how the document began: every document that was changed since it
// was opened, started or saved asks to be saved, with or without a file name; a template document has no
// name but its changes count too.
TEST_F(GeometryDatabaseTest, ChangedStateFollowsTheSavedRevision) {
    struct Case {
        const char* name;
        const char16_t* file;
        std::int32_t kind;
        const char16_t* expectedName;
    };
    const Case cases[] = {
        {"opened file", u"/models/part.3dm", CurrentFile_Normal, u"/models/part.3dm"},
        {"read-only file", u"/models/part.3dm", CurrentFile_ReadOnly, u"/models/part.3dm"},
        {"new document", u"", CurrentFile_Normal, u""},
        {"template", u"/templates/mm.3dm", CurrentFile_Template, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Db()->BeginNewDocument();
        Db()->SetCurrentFile(c.file, c.kind);
        EXPECT_EQ(Db()->GetCurrentFileName(), c.expectedName);
        // Setting the file takes the present revision as the saved one, so the document starts
        // unmodified whatever its kind.
        EXPECT_FALSE(Db()->IsModified());
        EXPECT_FALSE(Db()->IsCurrentFileChanged());
        auto point = Point(1);
        Db()->AddObject(point.Get());
        EXPECT_TRUE(Db()->IsModified());
        // IsModified shows the change straight after the add, whereas the changed flag is read
        // only after this update.
        Db()->UpdateChangedFlag();
        EXPECT_TRUE(Db()->IsCurrentFileChanged());
        // Naming the file again plays the part of a save: the revision reached by the add becomes
        // the saved one.
        Db()->SetCurrentFile(c.file, c.kind);
        EXPECT_FALSE(Db()->IsCurrentFileChanged()) << "saving clears it";
    }
}

TEST_F(GeometryDatabaseTest, PropertyNoticesOfFileAndUnits) {
    ComPtr<NoticeSink> sink = MakeCom<NoticeSink>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(Db()->GetPropertyNotifySinks().Advise(sink.Get(), &cookie), S_OK);
    // Brings units and file name to known values and then drops the notices this caused, so the
    // expected lists below hold whatever state came before.
    Db()->SetUnits(UnitSystem_Millimeters, DistanceDisplay_Decimal);
    Db()->SetCurrentFile(u"", CurrentFile_Normal);
    sink->notices.clear();

    Db()->SetCurrentFile(u"/a/b.3dm", CurrentFile_Normal);
    EXPECT_EQ(sink->notices, (std::vector<DISPID>{3, 4}));
    sink->notices.clear();
    Db()->SetCurrentFile(u"/a/b.3dm", CurrentFile_Normal);
    EXPECT_TRUE(sink->notices.empty()) << "the same name sends nothing";

    // Moving from decimal millimetres to feet and inches changes both the unit and the display,
    // which sends three notices. The later step to inches keeps that display, so only 45 is sent.
    Db()->SetUnits(UnitSystem_Feet, DistanceDisplay_FeetInches);
    EXPECT_EQ(sink->notices, (std::vector<DISPID>{45, 47, 49}));
    sink->notices.clear();
    Db()->SetUnits(UnitSystem_Inches, DistanceDisplay_FeetInches);
    EXPECT_EQ(sink->notices, (std::vector<DISPID>{45})) << "still feet and inches";

    // The sink is detached before the values are restored, so the clean-up sends it nothing.
    Db()->GetPropertyNotifySinks().Unadvise(cookie);
    Db()->SetUnits(UnitSystem_Millimeters, DistanceDisplay_Decimal);
    Db()->SetCurrentFile(u"", CurrentFile_Normal);
}

// Redirects the process-wide settings file to an empty temporary file for as long as the scope
// lives. Declare it before anything that reads or saves settings, so that it is destroyed last.
class SettingsFileScope {
public:
    SettingsFileScope() {
        // The random seed and this object's address go into the name to keep separate runs and
        // scopes from sharing a file.
        m_path = std::filesystem::temp_directory_path() /
                 ("docdb-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".ini");
        // Opening and closing the stream creates the file empty before the settings are pointed at
        // it.
        std::ofstream(m_path).close();
        m_previous = core::GetSettingsFile().GetPath();
        core::GetSettingsFile().SetPath(platform::FromUtf8(m_path.string()));
    }
    ~SettingsFileScope() {
        // The flush must come while the path still names the temporary file; otherwise pending
        // values could end up in the previous one. The file is deleted last, when the settings no
        // longer use it.
        core::GetSettingsFile().Flush();
        core::GetSettingsFile().SetPath(m_previous);
        std::filesystem::remove(m_path);
    }

private:
    std::filesystem::path m_path;
    platform::WString m_previous;
};

TEST_F(GeometryDatabaseTest, IniUnitsLoadAndOnlyDefaultsAreWritten) {
    SettingsFileScope scope;
    const core::SettingsFile& ini = core::GetSettingsFile();
    // One stored text carries two settings: it is read as the unit feet together with the
    // feet-and-inches display. The values are written before the document is made, since a new
    // instance takes them up on creation.
    ini.WriteString(u"Units", u"Unit system", u"Feet & Inches");
    ini.WriteString(u"Transform", u"ProxyGenerationNumFaces", u"12");
    ini.WriteBool(u"Styles", u"DisableSubObjectStyles", true);
    {
        ComPtr<GeometryDatabase> document = MakeCom<GeometryDatabase>();
        EXPECT_EQ(document->GetUnits(), UnitSystem_Feet);
        EXPECT_EQ(document->GetDefaultUnits(), UnitSystem_Feet);
        EXPECT_EQ(document->GetDistanceDisplay(), DistanceDisplay_FeetInches);
        EXPECT_EQ(document->GetDefaultDistanceDisplay(), DistanceDisplay_FeetInches);
        EXPECT_TRUE(document->IsFeetAndInchesDisplay());
        EXPECT_EQ(document->GetProxyGenerationNumFaces(), 12);
        EXPECT_TRUE(document->GetDisableSubObjectStyles());

        // The document now differs from its defaults, so saving shows which of the two is written:
        // feet, not metres. The combined text read earlier is also split, with the display stored
        // under its own key.
        document->SetUnits(UnitSystem_Meters, DistanceDisplay_Decimal);
        document->SaveSettings();
    }
    platform::WString text;
    ASSERT_TRUE(ini.ReadString(u"Units", u"Unit system", text));
    EXPECT_EQ(text, u"Feet") << "the document's own units never reach the file";
    ASSERT_TRUE(ini.ReadString(u"Units", u"Distance display", text));
    EXPECT_EQ(text, u"Feet & Inches");

    // A second instance proves that the split form loads back to the same unit.
    ComPtr<GeometryDatabase> reread = MakeCom<GeometryDatabase>();
    EXPECT_EQ(reread->GetUnits(), UnitSystem_Feet);
}

TEST_F(GeometryDatabaseTest, TemporaryConstructionLinesNewerThanARevision) {
    CComClassPtr<GeomObjectBase> old(CreateConstructionLine({{0, 0, 0}, {1, 0, 0}}, true));
    CComClassPtr<GeomObjectBase> kept(CreateConstructionLine({{0, 0, 0}, {0, 1, 0}}, false));
    Db()->AddObject(old.Get());
    Db()->AddObject(kept.Get());
    // Taken after the first two lines and before the third, so only the third counts as newer.
    std::uint64_t mark = GetDatabaseRevision();
    CComClassPtr<GeomObjectBase> fresh(CreateConstructionLine({{0, 0, 0}, {0, 0, 1}}, true));
    Db()->AddObject(fresh.Get());
    GUID remembered = fresh->GetId();
    // Both callbacks hold a reference to the local id. The fixture's reset replaces the services
    // before it empties the document, so that reset does not run them once the local is gone.
    GetDocumentServices().getRememberedConstructionLineId = [&] { return remembered; };
    GetDocumentServices().resetRememberedConstructionLineId = [&] { remembered = GUID_NULL; };

    Db()->RemoveConstructionLinesNewerThan(mark);
    EXPECT_TRUE(IsInDatabase(old.Get()));
    EXPECT_FALSE(IsInDatabase(fresh.Get()));
    // The remembered id belonged to the removed line, so it must be cleared too and not point to a
    // line that has left.
    EXPECT_EQ(remembered, GUID_NULL);

    // With a mark of 0 age no longer protects the old temporary line, which leaves the temporary
    // flag as the only thing that decides.
    Db()->RemoveConstructionLinesNewerThan(0);
    EXPECT_FALSE(IsInDatabase(old.Get()));
    EXPECT_TRUE(IsInDatabase(kept.Get())) << "lines that are not temporary stay";
}

TEST_F(GeometryDatabaseTest, ScriptListsOfObjectsAndSelection) {
    auto a = Point(1);
    auto b = Point(2);
    auto c = Point(3);
    auto d = Point(4);
    // All but a are selected, but c is also hidden and d is selection-locked, so b is the one
    // object the selection list may hold.
    b->SetSelected(true);
    c->SetSelected(true);
    c->SetFlag(GeomObjectFlag_Hidden, true);
    d->SetSelected(true);
    d->SetFlag(GeomObjectFlag_SelectionLock, true);
    for (auto* p : {a.Get(), b.Get(), c.Get(), d.Get()})
        Db()->AddObject(p);

    ComPtr<IVynObjectList> all;
    ASSERT_EQ(Db()->getObjects(&all), S_OK);
    std::int32_t length = 0;
    all->get_length(&length);
    EXPECT_EQ(length, 4);

    ComPtr<IVynObjectList> selected;
    ASSERT_EQ(Db()->getSelectedObjects(&selected), S_OK);
    selected->get_length(&length);
    ASSERT_EQ(length, 1) << "hidden and selection-locked objects are left out";
    ComPtr<IVynGeomObject> item;
    selected->item(0, &item);
    EXPECT_EQ(GetGeomObjectBaseOf(item.Get()), b.Get());

    // The full list is handed straight back, so the hidden and the locked point are removed as
    // well.
    EXPECT_EQ(Db()->removeObjects(all.Get()), S_OK);
    EXPECT_EQ(Db()->GetObjectCount(), 0u);
    EXPECT_EQ(Db()->addObjects(nullptr), E_FAIL);
    EXPECT_EQ(Db()->addObject(nullptr), E_FAIL);
}

// Stacked planar squares sort by height unless every item was picked by a click, in which case the pick
// order holds; points leave the list.
TEST_F(GeometryDatabaseTest, SortCurvesByStackOrByPickOrder) {
    auto square = [](double z) {
        // The fifth corner repeats the first, which closes the square. All squares are parallel to
        // the xy plane, so z alone decides their stacking.
        const Point3d corners[] = {{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}, {0, 0, z}};
        return CComClassPtr<Curve>(CreatePolylineObject(corners, 5));
    };
    auto high = square(5);
    auto low = square(0);
    auto middle = square(2);
    auto point = Point(1);
    ASSERT_TRUE(high && low && middle);
    auto contents = [](IVynObjectList* list) {
        std::vector<GeomObjectBase*> out;
        std::int32_t n = 0;
        list->get_length(&n);
        for (std::int32_t i = 0; i < n; ++i) {
            ComPtr<IVynGeomObject> item;
            list->item(i, &item);
            out.push_back(GetGeomObjectBaseOf(item.Get()));
        }
        return out;
    };

    // The heights come in as 5, 0 and 2 with a point between them. The list is sorted in place to
    // 0, 2, 5, and the point is dropped.
    ComPtr<ObjectList> list = CreateObjectListFromVector({high.Get(), point.Get(), low.Get(), middle.Get()});
    ASSERT_EQ(Db()->sortCurves(list.Get()), S_OK);
    EXPECT_EQ(contents(list.Get()), (std::vector<GeomObjectBase*>{low.Get(), middle.Get(), high.Get()}));

    // The stamps 100, 101 and 102 go to middle, high and low. That order matches neither the
    // heights nor the order of the list below, so the result can come only from the picks.
    std::uint32_t stamp = 100;
    for (Curve* c : {middle.Get(), high.Get(), low.Get()}) {
        SelectionBlock block;
        block.selected = true;
        block.method = SelectionMethod_Click;
        block.stamp = stamp++;
        c->SetSelectionBlock(block);
    }
    ComPtr<ObjectList> picked = CreateObjectListFromVector({high.Get(), low.Get(), middle.Get()});
    ASSERT_EQ(Db()->sortCurves(picked.Get()), S_OK);
    EXPECT_EQ(contents(picked.Get()), (std::vector<GeomObjectBase*>{middle.Get(), high.Get(), low.Get()}));

    // Without the point one curve is left, which is too few to sort. The call fails and must not
    // have taken the point out on the way.
    ComPtr<ObjectList> single = CreateObjectListFromVector({high.Get(), point.Get()});
    EXPECT_EQ(Db()->sortCurves(single.Get()), E_FAIL);
    EXPECT_EQ(contents(single.Get()).size(), 2u) << "left alone";
    EXPECT_EQ(Db()->sortCurves(nullptr), E_INVALIDARG);
}

TEST_F(GeometryDatabaseTest, CurveOrientationsOfAList) {
    const Point3d a[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    // Seen from above, this square runs clockwise and the one before it counter-clockwise. The
    // test checks only the number of records: three items go in and the point gets none, so two
    // come out.
    const Point3d b[] = {{0, 0, 2}, {0, 1, 2}, {1, 1, 2}, {1, 0, 2}, {0, 0, 2}};
    CComClassPtr<Curve> first(CreatePolylineObject(a, 5));
    CComClassPtr<Curve> second(CreatePolylineObject(b, 5));
    auto point = Point(1);
    ComPtr<ObjectList> list = CreateObjectListFromVector({first.Get(), point.Get(), second.Get()});
    ComPtr<IVynList> orientations;
    ASSERT_EQ(Db()->calculateCurveOrientations(list.Get(), &orientations), S_OK);
    std::int32_t length = 0;
    orientations->get_length(&length);
    EXPECT_EQ(length, 2) << "one record per curve";

    ComPtr<ObjectList> points = CreateObjectListFromVector({point.Get()});
    // A non-null dummy again, to show that the failing call writes null.
    IVynList* none = reinterpret_cast<IVynList*>(1);
    EXPECT_EQ(Db()->calculateCurveOrientations(points.Get(), &none), E_FAIL);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(Db()->calculateCurveOrientations(nullptr, &none), E_INVALIDARG);
}

TEST_F(GeometryDatabaseTest, SelectionMembersForwardToTheSelection) {
    // The fixture has just reset the services to their defaults, so no selection callback is set
    // and the call reports E_NOTIMPL.
    EXPECT_EQ(Db()->selectAll(), E_NOTIMPL);
    std::vector<std::string> calls;
    DocumentServices& services = GetDocumentServices();
    services.selectAll = [&] { calls.push_back("all"); };
    services.deselectAll = [&] { calls.push_back("none"); };
    services.selectLastCreated = [&] { calls.push_back("last"); };
    services.selectObjectsByName = [&](platform::WStringView name) {
        calls.push_back(platform::ToUtf8(name));
    };
    BStr name(u"Part");
    EXPECT_EQ(Db()->selectAll(), S_OK);
    // True clears the selection first and so logs "none" and "last"; false logs only "last". The
    // rejected null name further down adds no entry.
    EXPECT_EQ(Db()->selectLastCreated(VARIANT_TRUE), S_OK);
    EXPECT_EQ(Db()->selectLastCreated(VARIANT_FALSE), S_OK);
    EXPECT_EQ(Db()->selectNamed(name.Get()), S_OK);
    EXPECT_EQ(Db()->selectNamed(nullptr), E_INVALIDARG);
    EXPECT_EQ(calls, (std::vector<std::string>{"all", "none", "last", "last", "Part"}));
}

TEST_F(GeometryDatabaseTest, ResetDisplayDataRebuildsMeshes) {
    CComClassPtr<BRep> box(CreateBoxObject(MakeWorldFrame(), 1, 1, 1));
    Db()->AddObject(box.Get());
    // Rebuilding display data changes no geometry but still has to raise the revision, because
    // viewports redraw only when it moves.
    std::uint64_t revision = GetDatabaseRevision();
    Db()->ResetBRepDisplayData();
    EXPECT_GT(GetDatabaseRevision(), revision);
    BoundingBox3d meshBox;
    for (Face* face : box->GetFaces()) {
        // Stops the test before the next line dereferences a missing mesh list.
        ASSERT_TRUE(face->GetDisplayMeshes());
        for (const DisplayMeshChunk& chunk : *face->GetDisplayMeshes())
            meshBox.AddFloatVertices(chunk);
    }
    // The box starts invalid and is filled only from mesh vertices, so it also shows that the
    // lists are not all empty.
    EXPECT_TRUE(meshBox.valid) << "every face has its meshes again";
}

} // namespace
