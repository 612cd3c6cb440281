/*
 * Exercises the behaviour that geometry objects share (flags, names, styles, ids, selection,
 * handles, history and owner chains) and the colours they are drawn in. StandIn objects and the
 * small B-reps built from them play the objects, and calls go either to the C++ methods directly
 * or through the script interface by property name. The geometry database, the style table, the
 * colour settings and the revision and notice counters are shared by the whole process. So the
 * fixtures reset the first three around each test, while the counters are read just before a
 * change and compared as differences. Adding an object to the database is what turns silent
 * changes into counted ones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "StandInObjects.h"
#include "com/BStr.h"
#include "display/ObjectColorSettings.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectList.h"
#include "document/SelectionNotices.h"
#include "document/Styles.h"
#include "geometry/ConstructionLine.h"
#include "geometry/ObjectKinds.h"

namespace {

// Starts and ends each test with an empty database, so objects added by one test cannot be found,
// counted or notified in the next. The counters are not reset here, so tests must compare against
// a value they read themselves.
class GeomObjectBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetGeometryDatabase()->Clear();
        // Four styles make indexes 0 to 3 valid; the tests below rely on 2 and 3 being inside the
        // table and 9 being outside.
        SetStyleCount(4);
    }
    void TearDown() override {
        GetGeometryDatabase()->Clear();
        SetStyleCount(1);
    }
    static IDispatch* Disp(GeomObjectBase* object) { return ToIVynGeomObject(object); }
    // A failed read is recorded without ending the test, and the variant is returned all the same.
    // The caller picks the union member, so it must match the type the property delivers.
    static Variant Get(GeomObjectBase* object, const char16_t* name) {
        Variant v;
        EXPECT_EQ(GetPropertyByName(Disp(object), name, &v), S_OK) << platform::ToUtf8(name);
        return v;
    }
    static void Put(GeomObjectBase* object, const char16_t* name, const Variant& value) {
        EXPECT_EQ(PutPropertyByName(Disp(object), name, value), S_OK) << platform::ToUtf8(name);
    }
};

// The stored style index of a new object is -1, but script sees 0, so the two checks on the style
// differ on purpose.
TEST_F(GeomObjectBaseTest, NewObjectReadsDefaultsThroughScript) {
    CComClassPtr<StandIn> object(new StandIn(GeomObject_Curve));
    EXPECT_EQ(platform::ToUtf8(BStrView(Get(object.Get(), u"id").bstrVal)),
              "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(Get(object.Get(), u"databaseState").lVal, ObjectDatabaseState_Unattached);
    EXPECT_EQ(Get(object.Get(), u"styleIndex").ulVal, 0u);
    EXPECT_EQ(platform::ToUtf8(BStrView(Get(object.Get(), u"name").bstrVal)), "");
    EXPECT_EQ(Get(object.Get(), u"Type").lVal, GeomObject_Curve);
    EXPECT_EQ(object->GetStyleIndex(), -1);
}

// The id is parsed from lower-case text, so the upper-case result shows that the text is formatted
// from the GUID and not kept as it was given.
TEST_F(GeomObjectBaseTest, IdIsUpperCaseRegistryText) {
    CComClassPtr<StandIn> object(new StandIn(GeomObject_Curve));
    object->SetId(*ParseGuid(std::string_view("{0a1b2c3d-4e5f-6a7b-8c9d-aebfc0d1e2f3}")));
    EXPECT_EQ(platform::ToUtf8(BStrView(Get(object.Get(), u"id").bstrVal)),
              "{0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F3}");
}

// Each setter run on an object outside and inside the document: the document's revision and the
// selection notices move only for the one inside, and never when the value does not change.
TEST_F(GeomObjectBaseTest, SettersTellTheDocumentOnlyWhenTheObjectIsInIt) {
    // The change is a plain function pointer, which works because the lambdas in the table capture
    // nothing. It is run on two objects and then repeated on the second, so it must set a fixed
    // value and not toggle.
    struct Case {
        const char* name;
        void (*change)(GeomObjectBase*);
        bool movesRevision;
    };
    // Each value has to differ from what a new object holds, or the first call would already count
    // as no change. Selecting is the one row that leaves the document's revision alone.
    const Case cases[] = {
        {"hidden", [](GeomObjectBase* o) { o->SetHidden(true); }, true},
        {"locked", [](GeomObjectBase* o) { o->SetLocked(true); }, true},
        {"showPoints", [](GeomObjectBase* o) { o->SetShowPoints(true); }, true},
        {"displayMode", [](GeomObjectBase* o) { o->SetDisplayMode(DisplayMode_FaintWireframe); }, true},
        {"styleIndex", [](GeomObjectBase* o) { o->SetObjectStyleIndex(2); }, true},
        {"name", [](GeomObjectBase* o) { o->SetObjectName(u"Part"); }, true},
        {"selected", [](GeomObjectBase* o) { o->SetSelected(true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CComClassPtr<StandIn> outside(new StandIn(GeomObject_Curve));
        CComClassPtr<StandIn> inside(new StandIn(GeomObject_Curve));
        ASSERT_TRUE(GetGeometryDatabase()->AddObject(inside.Get()));

        // The starting values are read after AddObject because adding to the document can raise
        // the revision itself.
        std::uint64_t revision = GetDatabaseRevision();
        std::uint64_t deferred = GetDeferredInvalidateCount();
        c.change(outside.Get());
        EXPECT_EQ(GetDatabaseRevision(), revision);
        EXPECT_EQ(GetDeferredInvalidateCount(), deferred);

        c.change(inside.Get());
        EXPECT_EQ(GetDatabaseRevision(), revision + (c.movesRevision ? 1 : 0));
        std::uint64_t after = GetDatabaseRevision();
        // The second call sets the value the object already has, so a setter must compare before
        // it reports.
        c.change(inside.Get());
        EXPECT_EQ(GetDatabaseRevision(), after) << "unchanged value";
    }
}

// Selecting an object outside the document still sets its bit and a nonzero stamp, but raises
// neither the selection generation nor the count of deferred redraws. The same call on an object
// in the document raises both by one.
TEST_F(GeomObjectBaseTest, SelectingOutsideTheDocumentSetsBitAndStampSilently) {
    CComClassPtr<StandIn> object(new StandIn(GeomObject_PointObject));
    std::uint64_t generation = GetSelectionGeneration();
    std::uint64_t deferred = GetDeferredInvalidateCount();
    object->SetSelected(true);
    EXPECT_TRUE(object->IsSelected());
    EXPECT_NE(object->GetSelectionBlock().stamp, 0u);
    EXPECT_EQ(GetSelectionGeneration(), generation);
    EXPECT_EQ(GetDeferredInvalidateCount(), deferred);

    CComClassPtr<StandIn> inside(new StandIn(GeomObject_PointObject));
    GetGeometryDatabase()->AddObject(inside.Get());
    inside->SetSelected(true);
    EXPECT_EQ(GetSelectionGeneration(), generation + 1);
    EXPECT_EQ(GetDeferredInvalidateCount(), deferred + 1);
    // The object outside was selected first, so its smaller stamp shows that silent selections
    // draw on the same rising sequence as reported ones.
    EXPECT_GT(inside->GetSelectionBlock().stamp, object->GetSelectionBlock().stamp);
}

// Each block is set over the one before it, so a ray must also be dropped when a later block has none.
TEST_F(GeomObjectBaseTest, SelectionBlocksReadBackAsSetOneAfterAnother) {
    auto block = [](bool selected, std::int32_t method, Point3d point, Point3d direction,
                    std::uint32_t stamp) {
        SelectionBlock b;
        b.selected = selected;
        b.method = method;
        b.pickPoint = point;
        b.pickDirection = direction;
        b.stamp = stamp;
        return b;
    };
    // The values sit at the edges of what a compact store might lose: a direction of 1e-300 that
    // is tiny but not zero, negative zeros, the largest 32-bit stamp, and a stamp of 0 on blocks
    // that are not selected. Their order matters, since each one overwrites the last.
    const SelectionBlock blocks[] = {
        block(true, SelectionMethod_Click, {4, 5, 6}, {0, 0, -1}, 9),
        block(false, SelectionMethod_Code, {}, {}, 10),
        block(true, SelectionMethod_Window, {0, 0, 0}, {0, 1e-300, 0}, 0xFFFFFFFFu),
        block(true, SelectionMethod_Click, {-0.0, 0, 0}, {0, 0, -0.0}, 1),
        block(false, SelectionMethod_Window, {1e300, -2, 3}, {}, 0),
        block(false, SelectionMethod_Code, {}, {}, 0),
    };
    // Compares the raw bits of the three doubles, because == treats -0.0 and 0.0 as equal and
    // would miss a lost sign. This needs Point3d to be exactly three packed doubles.
    auto bits = [](const Point3d& p) {
        std::uint64_t out[3];
        std::memcpy(out, &p, sizeof out);
        return std::vector<std::uint64_t>(out, out + 3);
    };
    CComClassPtr<StandIn> object(new StandIn(GeomObject_PointObject));
    StandInBRep shape(1, 1);
    for (std::size_t i = 0; i < std::size(blocks); ++i) {
        SCOPED_TRACE(i);
        const SelectionBlock& set = blocks[i];
        object->SetSelectionBlock(set);
        // The same fields again through a saved state, into a sub-object and its owner.
        GeomObjectState state;
        state.own = set;
        // A B-rep built with (1, 1) has three sub-objects in the order edge, segment, face. The
        // count must match for the sub-object blocks to be restored, and index 1 is the segment.
        state.subObjects.assign(3, SelectionBlock());
        state.subObjects[1] = set;
        shape.brep->RestoreState(state);
        GeomObjectState saved;
        shape.brep->SaveState(saved);
        ASSERT_EQ(saved.subObjects.size(), 3u);
        for (const SelectionBlock& got :
             {object->GetSelectionBlock(), shape.brep->GetSelectionBlock(), saved.subObjects[1]}) {
            EXPECT_EQ(got.selected, set.selected);
            EXPECT_EQ(got.method, set.method);
            EXPECT_EQ(bits(got.pickPoint), bits(set.pickPoint));
            EXPECT_EQ(bits(got.pickDirection), bits(set.pickDirection));
            EXPECT_EQ(got.stamp, set.stamp);
        }
        // The neighbour of the sub-object that was set must still have its default pick point, so
        // the blocks do not spill into each other.
        EXPECT_EQ(bits(saved.subObjects[0].pickPoint), bits(Point3d()));
    }
}

// A selection request on a hidden object, or below a locked owner, is ignored without an error.
TEST_F(GeomObjectBaseTest, HiddenObjectOrLockedOwnerCannotBeSelected) {
    CComClassPtr<StandIn> hidden(new StandIn(GeomObject_Curve));
    hidden->SetHidden(true);
    // Put expects S_OK, so script gets a success code even though the object stays unselected.
    Put(hidden.Get(), u"selected", Variant::Bool(true));
    EXPECT_FALSE(hidden->IsSelected());

    StandInBRep locked(1, 1);
    locked.brep->SetLocked(true);
    // The face and the edge sit directly under the B-rep and the segment one level deeper, so the
    // lock has to be found by walking up the owners. The lock flag of the sub-object itself stays
    // clear.
    for (GeomObjectBase* sub :
         {static_cast<GeomObjectBase*>(locked.faces[0]), static_cast<GeomObjectBase*>(locked.edges[0]),
          static_cast<GeomObjectBase*>(locked.segments[0])}) {
        sub->SetSelected(true);
        EXPECT_FALSE(sub->IsSelected()) << sub->GetKind();
        EXPECT_TRUE(IsLockedWithParents(sub));
        EXPECT_FALSE(sub->IsLocked());
    }
}

TEST_F(GeomObjectBaseTest, HidingSelectedBRepDeselectsEverySubObjectWithOneNoticeEach) {
    StandInBRep shape(2, 2);
    GetGeometryDatabase()->AddObject(shape.brep.Get());
    shape.brep->SetSelected(true);
    shape.edges[1]->SetSelected(true);
    shape.segments[0]->SetSelected(true);
    shape.faces[0]->SetSelected(true);
    // Read after the four selections above, which have already raised the generation.
    std::uint64_t generation = GetSelectionGeneration();
    std::uint64_t revision = GetDatabaseRevision();

    shape.brep->SetHidden(true);
    // Four objects were selected (the B-rep, one edge, one segment and one face), so hiding gives
    // four selection notices. The revision rises by one only, for the hidden flag, because
    // deselecting does not count as a document change.
    EXPECT_EQ(GetSelectionGeneration(), generation + 4);
    EXPECT_EQ(GetDatabaseRevision(), revision + 1);
    EXPECT_FALSE(shape.brep->IsSelected());
    for (GeomObjectBase* sub = shape.brep->GetFirstSubObject(); sub; sub = shape.brep->GetNextSubObject(sub))
        EXPECT_FALSE(sub->IsSelected());
    // This face was never selected and its own flag was not set; it counts as hidden through its
    // owner, and that alone bars it from being selected.
    EXPECT_TRUE(IsHiddenWithParents(shape.faces[1]));
    EXPECT_FALSE(CanChangeSelection(shape.faces[1]));
}

// Selecting a point object leaves the hit-test map valid, while selecting a face or the whole
// B-rep invalidates it once per call.
TEST_F(GeomObjectBaseTest, SelectingBRepPartsInvalidatesHitTestMap) {
    StandInBRep shape(1, 1);
    CComClassPtr<StandIn> point(new StandIn(GeomObject_PointObject));
    GetGeometryDatabase()->AddObject(shape.brep.Get());
    GetGeometryDatabase()->AddObject(point.Get());
    std::uint64_t hits = GetHitTestMapInvalidations();
    point->SetSelected(true);
    EXPECT_EQ(GetHitTestMapInvalidations(), hits);
    shape.faces[0]->SetSelected(true);
    EXPECT_EQ(GetHitTestMapInvalidations(), hits + 1);
    shape.brep->SetSelected(true);
    EXPECT_EQ(GetHitTestMapInvalidations(), hits + 2);
}

TEST_F(GeomObjectBaseTest, NameChangesOnlyOnRealChange) {
    CComClassPtr<StandIn> object(new StandIn(GeomObject_Curve));
    GetGeometryDatabase()->AddObject(object.Get());
    object->SetSelected(true);
    std::uint64_t revision = GetDatabaseRevision();
    std::uint64_t generation = GetSelectionGeneration();

    // A new object's name is already empty, so this write is no change. The sequence empty, Rail,
    // Rail, empty therefore moves the revision by 0, 1, 0 and 1.
    Put(object.Get(), u"name", Variant::String(u""));
    EXPECT_EQ(GetDatabaseRevision(), revision);
    Put(object.Get(), u"name", Variant::String(u"Rail"));
    EXPECT_EQ(GetDatabaseRevision(), revision + 1);
    // The object is selected, and renaming it raises the selection generation along with the
    // revision.
    EXPECT_EQ(GetSelectionGeneration(), generation + 1);
    Put(object.Get(), u"name", Variant::String(u"Rail"));
    EXPECT_EQ(GetDatabaseRevision(), revision + 1);
    Put(object.Get(), u"name", Variant::String(u""));
    EXPECT_EQ(GetDatabaseRevision(), revision + 2);
    EXPECT_EQ(object->GetName(), u"");
}

// Setting the style on a B-rep writes it into its faces and edges as well, but the segment below
// an edge keeps -1.
TEST_F(GeomObjectBaseTest, StyleIndexPropagatesFromBRepToFacesAndEdges) {
    StandInBRep shape(2, 1);
    Put(shape.brep.Get(), u"styleIndex", Variant::UInt(3));
    EXPECT_EQ(shape.brep->GetStyleIndex(), 3);
    EXPECT_EQ(shape.faces[0]->GetStyleIndex(), 3);
    EXPECT_EQ(shape.edges[0]->GetStyleIndex(), 3);
    EXPECT_EQ(shape.edges[1]->GetStyleIndex(), 3);
    EXPECT_EQ(shape.segments[0]->GetStyleIndex(), -1);

    // The setter stores an index beyond the table as it is, and the limit is applied when script
    // reads it: with four styles, 9 reads as 0.
    shape.faces[0]->SetStyleIndex(9, false);
    EXPECT_EQ(Get(shape.faces[0], u"styleIndex").ulVal, 0u) << "beyond the table reads 0";
    shape.faces[0]->SetStyleIndex(2, false);
    EXPECT_EQ(Get(shape.faces[0], u"styleIndex").ulVal, 2u);
}

// Walks the owner chain from both ends: a segment belongs to an edge curve, which belongs to the
// B-rep. A free curve is its own top, so its segment has a parent and a top-level object but no
// owning B-rep.
TEST_F(GeomObjectBaseTest, ParentChainsRunFromSegmentToCurveToBRep) {
    StandInBRep shape(1, 1);
    StandIn* segment = shape.segments[0];
    StandIn* edge = shape.edges[0];
    EXPECT_EQ(GetParentObject(segment), edge);
    EXPECT_EQ(GetParentObject(edge), shape.brep.Get());
    EXPECT_EQ(GetTopLevelObject(segment), shape.brep.Get());
    EXPECT_EQ(GetOwnerBRep(segment), shape.brep.Get());
    EXPECT_EQ(GetOwnerBRep(shape.faces[0]), shape.brep.Get());
    EXPECT_TRUE(HasSegmentOwnerBRep(segment));
    EXPECT_TRUE(IsBRepEdgeCurve(edge));
    EXPECT_FALSE(IsTopLevelGeomObject(edge));
    EXPECT_TRUE(IsTopLevelGeomObject(shape.brep.Get()));

    CComClassPtr<StandIn> freeCurve(new StandIn(GeomObject_Curve));
    StandIn* freeSegment = freeCurve->AddChild(GeomObject_CurveSegment);
    EXPECT_EQ(GetOwnerBRep(freeSegment), nullptr);
    EXPECT_EQ(GetParentObject(freeSegment), freeCurve.Get());
    EXPECT_EQ(GetTopLevelObject(freeSegment), freeCurve.Get());
    EXPECT_FALSE(IsTopLevelGeomObject(freeSegment));
    EXPECT_TRUE(IsStandaloneCurveObject(freeCurve.Get()));
    EXPECT_TRUE(IsStandaloneCurve(ToIVynGeomObject(freeCurve.Get())));
    EXPECT_FALSE(IsStandaloneCurve(ToIVynGeomObject(edge)));
    EXPECT_TRUE(IsTopLevelObject(ToIVynGeomObject(freeCurve.Get())));
    EXPECT_FALSE(IsTopLevelObject(ToIVynGeomObject(freeSegment)));

    // The segment is never added itself; it counts as being in the database as soon as its
    // top-level object is.
    EXPECT_FALSE(IsInDatabase(segment));
    GetGeometryDatabase()->AddObject(shape.brep.Get());
    EXPECT_TRUE(IsInDatabase(segment));
    // The edge reports its owner's revision, narrowed to 32 bits because that is the width script
    // reads here.
    EXPECT_EQ(Get(edge, u"databaseRevision").ulVal,
              static_cast<std::uint32_t>(shape.brep->GetDatabaseRevision()));
}

// Sub-objects have no database state of their own: a face answers with its B-rep's state, first in
// the database and then deleted.
TEST_F(GeomObjectBaseTest, SubObjectsReportTheirOwnersState) {
    StandInBRep shape(1, 2);
    GetGeometryDatabase()->AddObject(shape.brep.Get());
    EXPECT_EQ(Get(shape.faces[0], u"databaseState").lVal, ObjectDatabaseState_InDatabase);
    GetGeometryDatabase()->RemoveObject(shape.brep.Get());
    EXPECT_EQ(Get(shape.faces[0], u"databaseState").lVal, ObjectDatabaseState_Deleted);

    // Holding a reference keeps the face alive once the B-rep lets go of it, so its state can
    // still be read without an owner.
    CComClassPtr<StandIn> keep(shape.faces[1]);
    shape.brep->Orphan(shape.faces[1]);
    EXPECT_EQ(Get(keep.Get(), u"databaseState").lVal, ObjectDatabaseState_Deleted);
}

// Callers may pass null straight through a chain of these functions: each gives a neutral answer
// (null, false, 0 or the unknown kind) and does not fail.
TEST_F(GeomObjectBaseTest, EveryRelationAnswersNullForNull) {
    EXPECT_EQ(GetGeomObjectType(nullptr), GeomObject_Unknown);
    EXPECT_EQ(GetGeomObjectBaseOf(nullptr), nullptr);
    EXPECT_EQ(GetIVynGeomObject(nullptr), nullptr);
    EXPECT_EQ(ToIVynGeomObject(nullptr), nullptr);
    EXPECT_EQ(GetParentObject(nullptr), nullptr);
    EXPECT_EQ(GetTopLevelObject(static_cast<GeomObjectBase*>(nullptr)), nullptr);
    EXPECT_EQ(QueryOwnerBRep(nullptr), nullptr);
    EXPECT_EQ(QueryConstructionLine(nullptr), nullptr);
    EXPECT_EQ(AsPointObject(nullptr), nullptr);
    EXPECT_FALSE(IsInDatabase(nullptr));
    EXPECT_FALSE(CanChangeSelection(nullptr));
    EXPECT_FALSE(IsTopLevelObject(nullptr));
    EXPECT_FALSE(IsHiddenWithParents(nullptr));
    EXPECT_FALSE(ShowsControlPoints(nullptr));
    EXPECT_EQ(GetObjectDatabaseRevision(nullptr), 0u);
}

// The kind an object reports and the class it really is are separate questions. The interface
// check goes by the reported kind, so it accepts the impostor, while the functions that return a
// typed pointer must refuse it, since using it as a ConstructionLine would read memory it does not
// have.
TEST_F(GeomObjectBaseTest, CastsGoByTheRealClass) {
    // An object that claims the construction-line kind without being one.
    CComClassPtr<StandIn> impostor(new StandIn(GeomObject_ConstructionLine));
    EXPECT_TRUE(IsConstructionLineInterface(ToIVynGeomObject(impostor.Get())));
    EXPECT_EQ(QueryConstructionLine(ToIVynGeomObject(impostor.Get())), nullptr);
    EXPECT_EQ(AsConstructionLine(impostor.Get()), nullptr);

    CComClassPtr<ConstructionLine> line(CreateConstructionLine(Line3d({0, 0, 0}, {1, 0, 0}), false));
    EXPECT_EQ(QueryConstructionLine(ToIVynGeomObject(line.Get())), line.Get());
    EXPECT_EQ(AsConstructionLine(line.Get()), line.Get());
    EXPECT_EQ(QueryPointObject(ToIVynGeomObject(line.Get())), nullptr);
}

// A handle is accepted only if it names a live object and that object is the one the interface
// belongs to.
TEST_F(GeomObjectBaseTest, HandlesOfOtherObjectsOrProcessesAreRefused) {
    CComClassPtr<StandIn> real(new StandIn(GeomObject_Curve));
    CComClassPtr<StandIn> forger(new StandIn(GeomObject_Curve));
    EXPECT_EQ(GetGeomObjectBaseOf(ToIVynGeomObject(real.Get())), real.Get());

    // This handle is live but names the other object, so finding it in the set is not enough.
    forger->forgedHandle = real->GetHandle();
    EXPECT_EQ(GetGeomObjectBaseOf(ToIVynGeomObject(forger.Get())), nullptr);
    // This number belongs to no live object, so it has to be looked up and refused, not used as a
    // pointer.
    forger->forgedHandle = 0x7fff12345678ull;
    EXPECT_EQ(GetGeomObjectBaseOf(ToIVynGeomObject(forger.Get())), nullptr);

    // Saved first, because the object cannot be asked for it after its last reference goes.
    std::uint64_t handle = real->GetHandle();
    real.Release();
    EXPECT_EQ(GeomObjectBase::FromHandle(handle), nullptr) << "destroyed objects are forgotten";
    EXPECT_EQ(ToIVynGeomObject(forger.Get())->GetGeomObjectBase(nullptr), E_FAIL);
}

// Objects come and go in waves, as when blocks are read and dropped: the handle check keeps up with every
// one of them through the set's growth and its reuse of freed places.
TEST_F(GeomObjectBaseTest, HandlesFollowObjectsThroughWavesOfCreationAndRelease) {
    // The two vectors run in step: handles[i] was read from objects[i] while it lived. The numbers
    // are kept apart so that they can still be tried after the object is gone.
    std::vector<CComClassPtr<StandIn>> objects;
    std::vector<std::uint64_t> handles;
    auto create = [&](int count) {
        for (int i = 0; i < count; ++i) {
            objects.emplace_back(new StandIn(GeomObject_Curve));
            handles.push_back(objects.back()->GetHandle());
        }
    };
    // ASSERT_EQ returns from this lambda only, so a failure stops the loop here but not the test
    // around it.
    auto expectAsLive = [&](const char* when) {
        for (std::size_t i = 0; i < objects.size(); ++i)
            ASSERT_EQ(GeomObjectBase::FromHandle(handles[i]), objects[i].Get()) << when << ", object " << i;
    };
    // Half of the objects survive each wave: 3000 leave 1500, then 4500 leave 2250, then 5250
    // leave 2625. Later waves thus mix old survivors with new objects that may take places freed
    // before.
    for (int wave = 0; wave < 3; ++wave) {
        create(3000);
        expectAsLive("after creating");
        // Every other object goes; the rest must still be found, the gone ones not.
        for (std::size_t i = 0; i < objects.size(); i += 2) {
            objects[i].Release();
            // Checked at once, before another object is created that could be given the same
            // handle.
            ASSERT_EQ(GeomObjectBase::FromHandle(handles[i]), nullptr) << "object " << i;
        }
        std::vector<CComClassPtr<StandIn>> kept;
        std::vector<std::uint64_t> keptHandles;
        // The odd positions are the ones not released above. Copying the pointer adds a reference,
        // so the objects outlive the old vector when it is replaced.
        for (std::size_t i = 1; i < objects.size(); i += 2) {
            kept.push_back(objects[i]);
            keptHandles.push_back(handles[i]);
        }
        objects = std::move(kept);
        handles = std::move(keptHandles);
        expectAsLive("after releasing half");
    }
    // Drops the last 2625 objects but leaves their handles, and all of these must now find
    // nothing.
    objects.clear();
    for (std::uint64_t handle : handles)
        ASSERT_EQ(GeomObjectBase::FromHandle(handle), nullptr);
}

// Running out of memory inside a member called by name has to come back as a result code, because
// an exception must not cross a COM call.
TEST_F(GeomObjectBaseTest, MemberRunningOutOfMemoryFailsTheCall) {
    CComClassPtr<StandIn> object(new StandIn(GeomObject_BRep));
    object->cloneRunsOutOfMemory = true;
    Variant result;
    EXPECT_EQ(InvokeByName(Disp(object.Get()), u"clone", DISPATCH_METHOD, nullptr, 0, &result),
              E_OUTOFMEMORY);
}

// Between top-level objects the name, style and lock are copied, but the hidden flag is not, and
// the target keeps its own id. A distinct id is given to each side so that an overwritten one
// would show.
TEST_F(GeomObjectBaseTest, CopyPropertiesBetweenTopLevelObjectsSkipsHiddenAndKeepsTheId) {
    CComClassPtr<StandIn> curve(new StandIn(GeomObject_Curve));
    StandInBRep shape(1, 1);
    curve->SetName(u"Profile");
    curve->SetStyleIndex(2, false);
    curve->SetLocked(true);
    curve->SetHidden(true);
    curve->SetId(CreateObjectId());
    GUID targetId = CreateObjectId();
    shape.brep->SetId(targetId);

    EXPECT_EQ(ToIVynGeomObject(curve.Get())->copyPropertiesTo(ToIVynGeomObject(shape.brep.Get())), S_OK);
    EXPECT_EQ(shape.brep->GetName(), u"Profile");
    EXPECT_EQ(shape.brep->GetStyleIndex(), 2);
    EXPECT_TRUE(shape.brep->IsLocked());
    EXPECT_FALSE(shape.brep->IsHidden());
    EXPECT_EQ(shape.brep->GetId(), targetId);

    // A face is not top-level: it takes the hidden flag and the source's id.
    GeomObjectBase::CopyObjectProperties(curve.Get(), shape.faces[0]);
    EXPECT_TRUE(shape.faces[0]->IsHidden());
    EXPECT_EQ(shape.faces[0]->sourceId, curve->GetId());
    // The source's id lands in a field of its own on the face; the face's real id stays null.
    EXPECT_EQ(shape.faces[0]->GetId(), GUID_NULL);

    CComClassPtr<StandIn> untouched(new StandIn(GeomObject_Curve));
    // A null source counts as success and changes nothing.
    EXPECT_EQ(ToIVynGeomObject(untouched.Get())->copyPropertiesFrom(nullptr), S_OK);
    EXPECT_EQ(untouched->GetName(), u"");
}

TEST_F(GeomObjectBaseTest, ShowPointsIsCopiedOnOnlyWhereTheTargetCanShowThem) {
    CComClassPtr<StandIn> source(new StandIn(GeomObject_Curve));
    source->SetShowPoints(true);
    CComClassPtr<StandIn> cannot(new StandIn(GeomObject_Curve));
    CComClassPtr<StandIn> can(new StandIn(GeomObject_Curve));
    // The three control points are the only difference between the two targets, and they decide
    // whether the flag can be switched on.
    can->controlPoints.resize(3);
    GeomObjectBase::CopyObjectProperties(source.Get(), cannot.Get());
    GeomObjectBase::CopyObjectProperties(source.Get(), can.Get());
    EXPECT_FALSE(cannot->GetShowPoints());
    EXPECT_TRUE(can->GetShowPoints());
    // Switching off is copied too, so the target follows the source in both directions.
    source->SetShowPoints(false);
    GeomObjectBase::CopyObjectProperties(source.Get(), can.Get());
    EXPECT_FALSE(can->GetShowPoints());
}

// A saved state is applied in parts, each with its own test. The object's own block is restored
// whatever the counts are, while sub-object blocks and point selections need a matching count.
TEST_F(GeomObjectBaseTest, RestoreStateWithMismatchedCountsRestoresOnlyWhatFits) {
    StandInBRep shape(1, 1);
    shape.brep->controlPoints.resize(2);
    GeomObjectState state;
    state.own.selected = true;
    state.own.stamp = 77;
    state.subObjects.resize(5); // the B-rep has three sub-objects
    state.subObjects[0].selected = true;
    state.controlPoints = {true, true, true}; // the B-rep has two points

    shape.brep->RestoreState(state);
    EXPECT_TRUE(shape.brep->IsSelected());
    EXPECT_EQ(shape.brep->GetSelectionBlock().stamp, 77u);
    EXPECT_FALSE(shape.edges[0]->IsSelected());
    // The list has three entries for two points, so no point is selected, yet a list that is not
    // empty still turns the display of points on.
    EXPECT_TRUE(shape.brep->GetShowPoints());
    EXPECT_EQ(shape.brep->controlPoints[0].flags & kControlPointSelected, 0);

    // Now both counts fit (three sub-objects, two points), so the edge and the second point become
    // selected.
    state.subObjects.resize(3);
    state.controlPoints = {false, true};
    shape.brep->RestoreState(state);
    EXPECT_TRUE(shape.edges[0]->IsSelected());
    EXPECT_NE(shape.brep->controlPoints[1].flags & kControlPointSelected, 0);

    // An empty list means that points were not shown when the state was saved, so restoring it
    // turns them off.
    state.controlPoints.clear();
    shape.brep->RestoreState(state);
    EXPECT_FALSE(shape.brep->GetShowPoints());
}

// Restoring brings the selection back first and then the saved hidden and locked bits, leaving
// those bits alone on an object that has just become selected. The return value says whether
// anything changed.
TEST_F(GeomObjectBaseTest, SelectionSnapshotRestoresHiddenAndLockedUnlessNowSelected) {
    StandInBRep shape(1, 1);
    GetGeometryDatabase()->AddObject(shape.brep.Get());
    shape.brep->SaveSelectionSnapshot();
    shape.faces[0]->SetHidden(true);
    shape.brep->SetLocked(true);
    EXPECT_TRUE(shape.brep->RestoreSelectionSnapshot());
    EXPECT_FALSE(shape.faces[0]->IsHidden());
    EXPECT_FALSE(shape.brep->IsLocked());
    EXPECT_FALSE(shape.brep->RestoreSelectionSnapshot()) << "nothing left to change";

    // Saved hidden on an object the restored selection selects: the hidden bit is left alone.
    shape.edges[0]->SetHidden(true);
    // The bit is set directly because SetSelected refuses a hidden object, and this case needs one
    // that is both hidden and selected.
    shape.edges[0]->SetFlag(GeomObjectFlag_Selected, true);
    shape.brep->SaveSelectionSnapshot();
    shape.edges[0]->SetHidden(false);
    shape.brep->RestoreSelectionSnapshot();
    EXPECT_TRUE(shape.edges[0]->IsSelected());
    EXPECT_FALSE(shape.edges[0]->IsHidden());

    // Not selected after the restore: the saved hidden bit comes back.
    shape.edges[0]->SetHidden(true);
    EXPECT_FALSE(shape.edges[0]->IsSelected());
    shape.brep->SaveSelectionSnapshot();
    shape.edges[0]->SetHidden(false);
    // The edge is now visible and selected, the opposite of the snapshot. The restore has to
    // deselect it before the hidden bit may return.
    shape.edges[0]->SetSelected(true);
    EXPECT_TRUE(shape.brep->RestoreSelectionSnapshot());
    EXPECT_FALSE(shape.edges[0]->IsSelected());
    EXPECT_TRUE(shape.edges[0]->IsHidden());
}

// The limit itself is included: with 10, the blocks stamped 10 and 12 are cleared and the one
// stamped 4 stays.
TEST_F(GeomObjectBaseTest, ForgetSelectionsSinceClearsNewerBlocks) {
    GeomObjectState state;
    state.own = {true, 0, {}, {}, 10};
    state.subObjects = {{true, 0, {}, {}, 4}, {true, 0, {}, {}, 12}};
    state.ForgetSelectionsSince(10);
    EXPECT_FALSE(state.own.selected);
    EXPECT_TRUE(state.subObjects[0].selected);
    EXPECT_FALSE(state.subObjects[1].selected);
}

TEST_F(GeomObjectBaseTest, HistoryParentsSkipObjectsNotInTheDocument) {
    CComClassPtr<StandIn> kept(new StandIn(GeomObject_Curve));
    CComClassPtr<StandIn> removed(new StandIn(GeomObject_Curve));
    GeometryDatabase* db = GetGeometryDatabase();
    db->AddObject(kept.Get());
    db->AddObject(removed.Get());
    CComClassPtr<StandIn> child(new StandIn(GeomObject_BRep));
    // A state text with an object input and an object-list input (the null id names nothing).
    auto counted = [](const platform::WString& text) {
        return platform::FromUtf8(std::to_string(text.size())) + u" " + text;
    };
    // Lengths come before names: 7 for extrude, 6 for input0 and input1. In "input12" the final 2
    // is therefore the number of ids that follow. The 2 on a line of its own is the number of
    // inputs.
    child->SetHistoryData(u"7 extrude V1\n2\n" + counted(u"object 6 input0" + FormatGuidW(kept->GetId())) +
                          u"\n" +
                          counted(u"objectlist 6 input12 " + FormatGuidW(removed->GetId()) +
                                  u" {00000000-0000-0000-0000-000000000000}") +
                          u"\n");
    db->AddObject(child.Get());
    // Of the three ids in the history, one is now removed and one is null, which leaves a single
    // parent.
    db->RemoveObject(removed.Get());

    IVynObjectList* parents = nullptr;
    ASSERT_EQ(ToIVynGeomObject(child.Get())->getHistoryParents(&parents), S_OK);
    // The call hands over a list that the caller owns; Attach takes that reference without adding
    // another, so it is released exactly once.
    ComPtr<IVynObjectList> own = ComPtr<IVynObjectList>::Attach(parents);
    std::int32_t count = 0;
    own->get_length(&count);
    ASSERT_EQ(count, 1);
    IVynGeomObject* first = nullptr;
    own->item(0, &first);
    EXPECT_EQ(first, ToIVynGeomObject(kept.Get()));
    // The item came with a reference as well, which has to be given back by hand because it is
    // held in a plain pointer.
    first->Release();

    IVynObjectList* children = nullptr;
    ASSERT_EQ(ToIVynGeomObject(kept.Get())->getHistoryChildren(&children), S_OK);
    ComPtr<IVynObjectList> ownChildren = ComPtr<IVynObjectList>::Attach(children);
    ownChildren->get_length(&count);
    EXPECT_EQ(count, 1);

    EXPECT_EQ(ToIVynGeomObject(child.Get())->getHistoryData(nullptr), E_INVALIDARG);
    ToIVynGeomObject(child.Get())->deleteHistoryData();
    EXPECT_FALSE(child->HasHistoryData());
}

TEST_F(GeomObjectBaseTest, SubObjectListFollowsSubObjectOrder) {
    StandInBRep shape(2, 1);
    IVynObjectList* list = nullptr;
    ASSERT_EQ(ToIVynGeomObject(shape.brep.Get())->getSubObjects(&list), S_OK);
    ComPtr<IVynObjectList> own = ComPtr<IVynObjectList>::Attach(list);
    std::int32_t count = 0;
    own->get_length(&count);
    ASSERT_EQ(count, 5);
    // Each edge is followed directly by its segment and the faces come last, so two edges and one
    // face give 2 + 2 + 1 = 5 entries. Saved states depend on this order too, as they address
    // sub-objects by position.
    const GeomObjectBase* expected[] = {shape.edges[0], shape.segments[0], shape.edges[1], shape.segments[1],
                                        shape.faces[0]};
    for (int i = 0; i < 5; ++i) {
        IVynGeomObject* item = nullptr;
        own->item(i, &item);
        EXPECT_EQ(GetGeomObjectBaseOf(item), expected[i]) << i;
        item->Release();
    }
}

// The two settings spread downwards from the B-rep to its edges and faces. Switching off hit
// testing stops there: the segment keeps its own setting.
TEST_F(GeomObjectBaseTest, SelectionLockAndHitTestReachTheRightSubObjects) {
    StandInBRep shape(1, 1);
    shape.brep->SetSelectionLocked(true);
    EXPECT_TRUE(shape.edges[0]->TestFlag(GeomObjectFlag_SelectionLock));
    EXPECT_TRUE(shape.faces[0]->TestFlag(GeomObjectFlag_SelectionLock));

    ToIVynGeomObject(shape.brep.Get())->setHitTest(VARIANT_FALSE);
    EXPECT_FALSE(shape.brep->IsHitTestOn());
    EXPECT_FALSE(shape.faces[0]->IsHitTestOn());
    EXPECT_FALSE(shape.edges[0]->IsHitTestOn());
    EXPECT_TRUE(shape.segments[0]->IsHitTestOn());
}

TEST_F(GeomObjectBaseTest, DocumentGivesFreshIdsAndRevisionOnlyRises) {
    CComClassPtr<StandIn> a(new StandIn(GeomObject_Curve));
    CComClassPtr<StandIn> b(new StandIn(GeomObject_Curve));
    GeometryDatabase* db = GetGeometryDatabase();
    std::uint64_t before = GetDatabaseRevision();
    db->AddObject(a.Get());
    // The second object arrives with an id that is already taken, so the document must replace it
    // for lookup by id to stay unambiguous.
    b->SetId(a->GetId());
    db->AddObject(b.Get());
    EXPECT_NE(a->GetId(), GUID_NULL);
    EXPECT_NE(a->GetId(), b->GetId());
    EXPECT_GT(GetDatabaseRevision(), before);
    EXPECT_EQ(db->FindObjectById(b->GetId()), b.Get());
    // An object already in the document is refused, and the caller learns this from the return
    // value.
    EXPECT_FALSE(db->AddObject(a.Get()));
}

} // namespace

namespace {

// Gives three styles of which only index 1 has a colour other than black, and puts the shared
// colour settings back to their defaults afterwards, so that modes set in one test do not reach
// the next.
class DisplayColorTest : public ::testing::Test {
protected:
    void SetUp() override { SetStyleColors({0x000000, 0x204060, 0x000000}); }
    void TearDown() override {
        GetObjectColorSettings() = ObjectColorSettings();
        SetStyleColors({});
    }
};

TEST_F(DisplayColorTest, EdgeAndCurveColoursFollowTheirModes) {
    StandInBRep shape(1, 1);
    CComClassPtr<StandIn> curve(new StandIn(GeomObject_Curve));
    shape.edges[0]->SetStyleIndex(1, false);
    curve->SetStyleIndex(1, false);
    // A reference to the shared settings, so each assignment below affects the next colour that is
    // asked for.
    ObjectColorSettings& settings = GetObjectColorSettings();
    struct Case {
        std::int32_t edgeMode;
        std::uint32_t edge;
    };
    // The top byte FF is opacity. Darkening halves each channel of 204060, giving 102030.
    // Lightening goes halfway to white: 0x20 is 32, and (32 + 255) / 2 = 143.5 becomes 144, or
    // 0x90.
    const Case cases[] = {
        {ColorMode_ByStyle, 0xFF204060},
        {ColorMode_Darkened, 0xFF102030},
        {ColorMode_Lightened, 0xFF90A0B0},
        {ColorMode_FixedColor, 0xFF0000FF},
    };
    settings.edgeFixedColor = 0x0000FF;
    for (const Case& c : cases) {
        settings.edgeColorMode = c.edgeMode;
        EXPECT_EQ(shape.edges[0]->GetDisplayColor(), c.edge) << c.edgeMode;
        EXPECT_EQ(curve->GetDisplayColor(), 0xFF204060u) << "free curves follow the curve mode";
    }
    settings.edgeColorMode = ColorMode_Darkened;
    shape.edges[0]->SetStyleIndex(2, false);
    EXPECT_EQ(shape.edges[0]->GetDisplayColor(), 0xFF000000u) << "black is not blended";

    // Curves have a mode and a fixed colour of their own; the loop above changed only the edge
    // settings and left the free curve at its style colour.
    settings.curveColorMode = ColorMode_FixedColor;
    settings.curveFixedColor = 0x00FF00;
    EXPECT_EQ(curve->GetDisplayColor(), 0xFF00FF00u);
}

// Only the B-rep is locked, so its face and edge must find the lock through their owner. The lock
// colour applies only while the alternate colour is switched on.
TEST_F(DisplayColorTest, LockedColourWinsThroughTheOwnerChain) {
    StandInBRep shape(1, 1);
    ObjectColorSettings& settings = GetObjectColorSettings();
    settings.lockedObjectsColor = 0x123456;
    shape.brep->SetLocked(true);
    EXPECT_EQ(shape.faces[0]->GetSurfaceDisplayColor(), -1) << "style without colour, alternate colour off";
    settings.lockedObjectsUseAlternateColor = true;
    EXPECT_EQ(shape.edges[0]->GetDisplayColor(), 0xFF123456u);
    // The surface colour is a signed number in which -1 means no colour, so an opaque colour has
    // to be cast before it can be compared as unsigned.
    EXPECT_EQ(static_cast<std::uint32_t>(shape.faces[0]->GetSurfaceDisplayColor()), 0xFF123456u);
    shape.brep->SetLocked(false);
    // The alternate colour is still switched on here, so the style colour returns because of the
    // unlocking alone.
    shape.faces[0]->SetStyleIndex(1, false);
    EXPECT_EQ(static_cast<std::uint32_t>(shape.faces[0]->GetSurfaceDisplayColor()), 0xFF204060u);
}

} // namespace
