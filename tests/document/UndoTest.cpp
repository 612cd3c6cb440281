/*
 * Exercises undo and redo at two levels: document changes grouped by command records, and a bare
 * UndoStack fed with fake records of known size. The document tests follow one pattern: set up
 * objects, change them inside a scoped command, then undo and redo while checking object ids,
 * counts and properties. Checks come after the command's scope has closed, because closing it is
 * what turns the recorded changes into a step. The stack tests use local stacks, so their budgets
 * and counters do not touch the shared undo manager. Other tests damage a stored snapshot on
 * purpose, or replace the service callbacks that decide what a user's undo does.
 */
#include "DocumentTestSupport.h"
#include "com/BStr.h"
#include "document/UndoRecord.h"
#include "document/UndoStack.h"
#include "geometry/BRep.h"
#include "geometry/Face.h"
#include "geometry/GeomObjectImpl.h"
#include "geometry/ObjectKinds.h"

namespace {

using UndoTest = DocumentTest;

// A record of a given size that counts how often it was applied and pushes an inverse of the same size.
class SizedRecord final : public UndoRecord {
public:
    // The counter belongs to the test and must outlive the stack, since every inverse pushed later
    // keeps the same pointer.
    SizedRecord(std::uint64_t size, int* applied) : m_size(size), m_applied(applied) {}
    void Apply(UndoStack& stack) override {
        ++*m_applied;
        // The inverse goes back to the stack that is applying this record, and the stack decides
        // whether it lands in the redo or the undo list. Because it shares the counter, one
        // integer adds up undo and redo runs alike.
        stack.AddRecord(std::make_unique<SizedRecord>(m_size, m_applied));
    }
    platform::WString GetName() const override { return u"Sized"; }
    std::uint64_t GetMemorySize() const override { return m_size; }

private:
    std::uint64_t m_size;
    int* m_applied;
};

// Scoped command: construction opens the record and destruction closes it under the given name. A
// test puts it in its own block so that the step exists before the first check. The destructor
// also runs when an ASSERT returns early from the test, so the shared manager is not left with an
// open command.
struct Command {
    explicit Command(const char16_t* name) : name(name) { GetUndoManager().BeginCommandRecord(); }
    ~Command() { GetUndoManager().EndCommandRecord(name); }
    const char16_t* name;
};

// A kind the object stream does not carry.
class UncarriedObject final : public GeomObjectImpl<IVynGeomObject> {
public:
    // Only the kind constant sets this class apart; it is what puts the object among the meshes
    // and outside the kinds the stream can write.
    UncarriedObject() : GeomObjectImpl(GeomObject_MeshObject) {}
};

// Tests whether this very object is in the database, not whether an equal one is. An object
// rebuilt under the same id has another address, so tests that expect a rebuild look it up by id
// instead.
bool Holds(GeomObjectBase* object) {
    return IsInDatabase(object);
}

TEST_F(UndoTest, AddedObjectComesBackWithItsIdOnRedo) {
    auto point = Point(1, 2, 3);
    {
        Command command(u"Point");
        Db()->AddObject(point.Get());
    }
    ASSERT_EQ(Undo().GetUndoCount(), 1u);
    EXPECT_EQ(Undo().GetUndoRecords().back()->GetName(), u"Point");
    // The id is taken while the object is in the document, because redo is checked by id and not
    // through the old pointer.
    GUID id = point->GetId();

    Undo().UndoCommand();
    EXPECT_FALSE(Holds(point.Get()));
    EXPECT_EQ(Db()->GetObjectCount(), 0u);
    EXPECT_EQ(Undo().GetRedoCount(), 1u);

    Undo().RedoCommand();
    GeomObjectBase* back = Db()->FindObjectById(id);
    ASSERT_NE(back, nullptr);
    // Reads the coordinates from the object found by id, so the check holds whether redo reinserts
    // the old object or builds a new one.
    EXPECT_EQ(AsPointObject(back)->GetPoint(), Point3d(1, 2, 3));
    EXPECT_EQ(Undo().GetUndoCount(), 1u);
    EXPECT_EQ(Undo().GetRedoCount(), 0u);
}

TEST_F(UndoTest, NoChangeLeavesNoStep) {
    struct Case {
        const char* name;
        // A plain function pointer can only hold lambdas without captures, which is why the cases
        // reach the database and the undo manager through global accessors.
        void (*run)(GeomObjectBase* object);
    };
    const Case cases[] = {
        {"add then remove",
         [](GeomObjectBase* o) {
             GetGeometryDatabase()->AddObject(o);
             GetGeometryDatabase()->RemoveObject(o);
         }},
        {"nothing", [](GeomObjectBase*) {}},
        {"result that is removed again without sources",
         [](GeomObjectBase* o) {
             GetGeometryDatabase()->AddObject(o);
             // An empty source list means the object was created from nothing. Once it is removed
             // again, neither side of the relation has anything left to restore, so no step may
             // remain.
             GetUndoManager().RecordReplacement({}, {o});
             GetGeometryDatabase()->RemoveObject(o);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto point = Point(1);
        {
            Command command(u"Try");
            c.run(point.Get());
        }
        // All cases share one document, so a step leaked by an earlier case would also fail the
        // later ones.
        EXPECT_FALSE(Undo().CanUndo());
    }
}

// A replacement of two objects by one, reported before or after the document changes: undo takes the
// result out and brings both sources back with ids, names, styles and flags; redo does the reverse.
TEST_F(UndoTest, ReplacingTwoByOneUndoesToBoth) {
    for (bool relateFirst : {false, true}) {
        SCOPED_TRACE(relateFirst ? "relation first" : "relation last");
        // Starts each pass from an empty document; otherwise the objects and the step of the first
        // pass would upset the exact counts of the second.
        Db()->BeginNewDocument();
        auto a = Point(1);
        auto b = Point(2);
        a->SetName(u"Left");
        b->SetName(u"Right");
        a->SetStyleIndex(2, false);
        b->SetStyleIndex(4, false);
        b->SetFlag(GeomObjectFlag_Locked, true);
        // The sources are added outside any command, so they make no step of their own and the
        // count after the union is exactly 1.
        Db()->AddObject(a.Get());
        Db()->AddObject(b.Get());
        const GUID idA = a->GetId(), idB = b->GetId();
        auto result = Point(3);
        {
            Command command(u"Union");
            if (relateFirst) {
                Db()->AddObject(result.Get());
                // In this order the relation is recorded while the sources are still in the
                // document; in the other order they have already left it. Both must give the same
                // single step.
                Undo().RecordReplacement({a.Get(), b.Get()}, {result.Get()});
            }
            Db()->RemoveObject(a.Get());
            Db()->RemoveObject(b.Get());
            if (!relateFirst) {
                Db()->AddObject(result.Get());
                Undo().RecordReplacement({a.Get(), b.Get()}, {result.Get()});
            }
        }
        ASSERT_EQ(Undo().GetUndoCount(), 1u);
        const GUID idResult = result->GetId();

        Undo().UndoCommand();
        EXPECT_EQ(Db()->FindObjectById(idResult), nullptr);
        // The sources are fetched again by id, since undo may hand back different objects than the
        // ones the test still holds.
        GeomObjectBase* backA = Db()->FindObjectById(idA);
        GeomObjectBase* backB = Db()->FindObjectById(idB);
        ASSERT_TRUE(backA && backB);
        EXPECT_EQ(backA->GetName(), u"Left");
        EXPECT_EQ(backB->GetName(), u"Right");
        EXPECT_EQ(backA->GetStyleIndex(), 2);
        EXPECT_EQ(backB->GetStyleIndex(), 4);
        // Only the right object was locked, so checking both shows that flags return to their own
        // object and are not applied to the pair.
        EXPECT_FALSE(backA->IsLocked());
        EXPECT_TRUE(backB->IsLocked());
        EXPECT_EQ(Db()->GetObjectCount(), 2u);

        Undo().RedoCommand();
        EXPECT_EQ(Db()->FindObjectById(idA), nullptr);
        EXPECT_EQ(Db()->FindObjectById(idB), nullptr);
        EXPECT_NE(Db()->FindObjectById(idResult), nullptr);
        EXPECT_EQ(Db()->GetObjectCount(), 1u);
    }
}

TEST_F(UndoTest, DeletedBRepComesBackWithItsSubObjectIds) {
    CComClassPtr<BRep> box(CreateBoxObject(MakeWorldFrame(), 1, 2, 3));
    ASSERT_TRUE(box);
    Db()->AddObject(box.Get());
    const GUID boxId = box->GetId();
    // A face has an id of its own. Taking one from inside the list, at index 3, checks that
    // sub-object ids survive and not just the id of the box.
    const GUID faceId = box->GetFaces().at(3)->GetId();
    {
        Command command(u"Delete");
        Db()->RemoveObject(box.Get());
    }
    Undo().UndoCommand();
    GeomObjectBase* back = Db()->FindObjectById(boxId);
    ASSERT_NE(back, nullptr);
    // The test's own pointer keeps the removed box alive, so its address cannot be reused and a
    // different address really means a different object.
    EXPECT_NE(back, box.Get()) << "read back from the record's stream";
    GeomObjectBase* face = Db()->FindObjectById(faceId);
    ASSERT_NE(face, nullptr);
    // Finding the face by id is not enough: it must hang under the rebuilt box and not under the
    // old one that the test still holds.
    EXPECT_EQ(GetTopLevelObject(face), back);
    BoundingBox3d bounds;
    ASSERT_TRUE(back->GetBoundingBox(&bounds));
    // The box measures 1 by 2 by 3 from the world origin, so its top lies at z = 3. This shows
    // that the geometry came back along with the ids.
    EXPECT_NEAR(bounds.max.z, 3, 1e-6);
}

// Here undo must return the same object, so the checks use the pointer through Holds. The second
// undo shows that the object is still kept after a full round of undo and redo.
TEST_F(UndoTest, ObjectsTheStreamCannotCarryAreKept) {
    CComClassPtr<UncarriedObject> object(new UncarriedObject());
    Db()->AddObject(object.Get());
    EXPECT_EQ(Db()->GetMeshes().size(), 1u);
    {
        Command command(u"Delete");
        Db()->RemoveObject(object.Get());
    }
    Undo().UndoCommand();
    EXPECT_TRUE(Holds(object.Get()));
    Undo().RedoCommand();
    EXPECT_FALSE(Holds(object.Get()));
    Undo().UndoCommand();
    EXPECT_TRUE(Holds(object.Get()));
}

// The source leaves the document once but is named in two replacements, the first of which ends
// with its result gone. Undo must bring the source back once and remove the second result, so
// exactly one object remains.
TEST_F(UndoTest, ResultRemovedAgainStillBringsItsSourcesBack) {
    auto source = Point(1);
    Db()->AddObject(source.Get());
    GUID id = source->GetId();
    auto first = Point(2);
    auto second = Point(3);
    {
        Command command(u"Edit");
        Db()->RemoveObject(source.Get());
        Db()->AddObject(first.Get());
        Undo().RecordReplacement({source.Get()}, {first.Get()});
        // A later update replaces the preview result.
        Db()->RemoveObject(first.Get());
        Db()->AddObject(second.Get());
        Undo().RecordReplacement({source.Get()}, {second.Get()});
    }
    Undo().UndoCommand();
    EXPECT_NE(Db()->FindObjectById(id), nullptr);
    EXPECT_FALSE(Holds(second.Get()));
    EXPECT_EQ(Db()->GetObjectCount(), 1u);
}

TEST_F(UndoTest, DamagedBlockChangesNothing) {
    auto kept = Point(1);
    auto source = Point(2);
    Db()->AddObject(kept.Get());
    Db()->AddObject(source.Get());
    auto result = Point(3);
    {
        Command command(u"Replace");
        Db()->RemoveObject(source.Get());
        Db()->AddObject(result.Get());
    }
    // The cast also checks that a command with a single change puts its snapshot record directly
    // on the undo list, not wrapped in a group.
    auto* record = dynamic_cast<ObjectSnapshotUndoRecord*>(Undo().GetUndoRecords().back().get());
    ASSERT_NE(record, nullptr);
    // This is a reference into the record, so every change made to it below alters what the record
    // will read. The good bytes are copied first so they can be put back.
    std::vector<std::uint8_t>& block = record->GetBlockForTest();
    // Ensures that the flipping case has something to damage: it starts at byte 16 and goes in
    // steps of 3, so a block of 25 bytes gets at least bytes 16, 19 and 22 changed.
    ASSERT_GT(block.size(), 24u);
    struct Damage {
        const char* name;
        void (*apply)(std::vector<std::uint8_t>&);
    };
    const Damage damages[] = {
        {"cut short", [](std::vector<std::uint8_t>& b) { b.resize(b.size() / 2); }},
        {"flipped bytes",
         [](std::vector<std::uint8_t>& b) {
             // Leaves the first 16 bytes intact, so this damage differs from the bad magic case,
             // which alters byte 0.
             for (std::size_t i = 16; i < b.size(); i += 3)
                 b[i] ^= 0x5A;
         }},
        {"bad magic", [](std::vector<std::uint8_t>& b) { b[0] ^= 0xFF; }},
    };
    const std::vector<std::uint8_t> good = block;
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        // Each case starts from the good bytes, otherwise the damages would pile up and a failure
        // could not be traced to one of them.
        block = good;
        d.apply(block);
        // An unchanged revision shows that the failed snapshot did not touch the database even
        // briefly, which the object count alone would not reveal.
        std::uint64_t revision = GetDatabaseRevision();
        EXPECT_FALSE(record->ApplySnapshot());
        EXPECT_TRUE(Holds(result.Get())) << "the current objects stay";
        EXPECT_TRUE(Holds(kept.Get()));
        EXPECT_EQ(Db()->GetObjectCount(), 2u);
        EXPECT_EQ(GetDatabaseRevision(), revision);
    }
    // With the good bytes restored the same step still works: the result leaves and the source
    // returns beside the kept object, so the count stays 2.
    block = good;
    Undo().UndoCommand();
    EXPECT_FALSE(Holds(result.Get()));
    EXPECT_EQ(Db()->GetObjectCount(), 2u);
}

// With records of 400 KB: the list keeps every record up to MinNumberOfUndos, then drops the oldest
// while over the budget. Budgets whose byte count passes 32 bits keep everything.
TEST_F(UndoTest, BudgetKeepsTheMinimumAndTrimsTheOldest) {
    struct Case {
        const char* name;
        std::int32_t megabytes;
        std::uint32_t minimum;
        int pushes;
        std::size_t kept;
    };
    // One record takes 409,600 bytes. A budget of 2 MB is 2,097,152 bytes, so five records
    // (2,048,000) fit and a sixth (2,457,600) does not. A budget of 1 MB holds only two, so the
    // minimum of 10 decides. A zero or negative budget also falls back to the minimum. 4096 MB is
    // 2 to the power 32 bytes, which would wrap to 0 in 32-bit arithmetic and wrongly trim the
    // list.
    const Case cases[] = {
        {"up to the minimum", 1, 10, 10, 10},      {"past the minimum", 1, 10, 14, 10},
        {"budget above the minimum", 2, 3, 12, 5}, {"budget of zero", 0, 10, 12, 10},
        {"negative budget", -5, 2, 6, 2},          {"4096 MB", 4096, 2, 30, 30},
        {"largest budget", 0x7FFFFFFF, 0, 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoStack stack;
        stack.SetMaxMemorySizeMB(c.megabytes);
        stack.SetMinNumberOfUndos(c.minimum);
        int applied = 0;
        for (int i = 0; i < c.pushes; ++i)
            stack.AddRecord(std::make_unique<SizedRecord>(400 * 1024, &applied));
        EXPECT_EQ(stack.GetUndoCount(), c.kept);
        // The memory figure must drop with every trimmed record; if it did not, later pushes would
        // trim too much.
        EXPECT_EQ(stack.GetMemoryInUse(), c.kept * 400 * 1024);
    }
}

TEST_F(UndoTest, NewActionClearsRedoButRedoDoesNot) {
    UndoStack stack;
    int applied = 0;
    stack.AddRecord(std::make_unique<SizedRecord>(10, &applied));
    stack.AddRecord(std::make_unique<SizedRecord>(10, &applied));
    stack.Undo();
    stack.Undo();
    EXPECT_EQ(stack.GetRedoCount(), 2u);
    // Redo also pushes an inverse onto the stack. That push must not clear the redo list as a new
    // action does, or the second redo would be lost.
    stack.Redo();
    EXPECT_EQ(stack.GetRedoCount(), 1u) << "redo keeps the rest";
    EXPECT_EQ(stack.GetUndoCount(), 1u);
    stack.AddRecord(std::make_unique<SizedRecord>(10, &applied));
    EXPECT_EQ(stack.GetRedoCount(), 0u);
    // Two undos and one redo each applied a record, making 3. Adding a record does not apply it.
    EXPECT_EQ(applied, 3);
}

TEST_F(UndoTest, GroupsCountTheirMemoryOnlyWhenPushed) {
    UndoStack stack;
    int applied = 0;
    stack.BeginGroup(u"Outer");
    stack.BeginGroup(u"Inner");
    // While a group is open its records are held by the group, so they show neither in the undo
    // count nor in the memory in use until the outermost group ends.
    stack.AddRecord(std::make_unique<SizedRecord>(100, &applied));
    stack.EndGroup();
    stack.AddRecord(std::make_unique<SizedRecord>(100, &applied));
    EXPECT_EQ(stack.GetMemoryInUse(), 0u);
    EXPECT_EQ(stack.GetUndoCount(), 0u);
    stack.EndGroup();
    ASSERT_EQ(stack.GetUndoCount(), 1u);
    EXPECT_EQ(stack.GetUndoRecords().back()->GetName(), u"Outer");
    // The total is 210 bytes: 200 for the two records and 10 for five two-byte characters, the
    // length of one group name.
    EXPECT_EQ(stack.GetMemoryInUse(), 2u * 5 + 200);
    stack.Undo();
    // One undo applies both records, including the one nested in the inner group.
    EXPECT_EQ(applied, 2);
    ASSERT_EQ(stack.GetRedoCount(), 1u) << "the inverse is one group";
    EXPECT_EQ(stack.GetRedoRecords().back()->GetName(), u"Outer");

    stack.BeginGroup(u"Empty");
    stack.EndGroup();
    EXPECT_EQ(stack.GetUndoCount(), 0u) << "an empty group is dropped";
}

// A command that pushes a property record and changes objects makes one step; undoing and redoing it
// keeps it one step.
TEST_F(UndoTest, CommandWithSeveralRecordsStaysOneStep) {
    auto named = Point(1);
    named->SetName(u"Before");
    Db()->AddObject(named.Get());
    auto added = Point(2);
    {
        Command command(u"Rename and add");
        // Must run before the rename, since it stores the state that undo will bring back.
        RecordObjectStates({named.Get()});
        named->SetObjectName(u"After");
        Db()->AddObject(added.Get());
    }
    ASSERT_EQ(Undo().GetUndoCount(), 1u);
    Undo().UndoCommand();
    // The property record changes the object in place, so the original pointer shows the old name
    // again.
    EXPECT_EQ(named->GetName(), u"Before");
    EXPECT_FALSE(Holds(added.Get()));
    EXPECT_EQ(Undo().GetRedoCount(), 1u);
    // Applying the step opens a group to collect the inverses. A depth of 0 shows that it was
    // closed again; if it stayed open, later records would vanish into it.
    EXPECT_EQ(Undo().GetGroupDepth(), 0);

    Undo().RedoCommand();
    EXPECT_EQ(named->GetName(), u"After");
    EXPECT_EQ(Db()->GetObjectCount(), 2u);
    EXPECT_EQ(Undo().GetUndoCount(), 1u);
    EXPECT_EQ(Undo().GetRedoCount(), 0u);

    Undo().UndoCommand();
    EXPECT_EQ(named->GetName(), u"Before");
    EXPECT_EQ(Db()->GetObjectCount(), 1u);
}

// Walks through the places a user's undo can be diverted, in order: a running command with its own
// undo, a changed selection, active factories, and last the document step. The same step stays on
// the list throughout, so the point must survive until the final call.
TEST_F(UndoTest, UserUndoDefersToTheCommandTheSelectionAndFactories) {
    auto point = Point(1);
    {
        Command command(u"Point");
        Db()->AddObject(point.Get());
    }
    UndoCommandServices& services = Undo().GetCommandServices();
    std::vector<std::string> events;

    Undo().BeginCommandRecord();
    Undo().SetCommandSpecificUndo(true);
    services.postCommandEvent = [&](platform::WStringView e) { events.push_back(platform::ToUtf8(e)); };
    Undo().UndoCommand();
    Undo().RedoCommand();
    EXPECT_EQ(events, (std::vector<std::string>{"undo", "redo"}));
    EXPECT_TRUE(Holds(point.Get()));
    // Nothing changed in this command, so closing it adds no step and the point's step stays on
    // top.
    Undo().EndCommandRecord(u"Running");
    EXPECT_FALSE(Undo().IsCommandSpecificUndo()) << "cleared with the command";

    bool restored = false;
    services.selectionChangedSinceDocumentChange = [] { return true; };
    services.restorePreviousSelection = [&] { restored = true; };
    Undo().UndoCommand();
    EXPECT_TRUE(restored);
    EXPECT_TRUE(Holds(point.Get()));

    services.selectionChangedSinceDocumentChange = [] { return false; };
    bool cancelled = false;
    services.hasActiveFactories = [] { return true; };
    services.cancelCommand = [&] { cancelled = true; };
    Undo().UndoCommand();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(Holds(point.Get()));

    // An empty function stands for no active factories, so undo goes on to start a command.
    services.hasActiveFactories = {};
    std::vector<std::string> started;
    // Runs the action at once inside a command record of its own. This checks that undoing from
    // within a command neither records itself nor disturbs the step being undone.
    services.startCommand = [&](platform::WStringView name, std::function<void()> action) {
        started.push_back(platform::ToUtf8(name));
        Undo().BeginCommandRecord();
        action();
        Undo().EndCommandRecord(name);
    };
    Undo().UndoCommand();
    EXPECT_EQ(started, (std::vector<std::string>{"undo"}));
    EXPECT_FALSE(Holds(point.Get()));
    EXPECT_EQ(Undo().GetUndoCount(), 0u) << "the built-in command itself leaves no step";
}

// Style edits inside the open style editor make one "Edit styles" step that restores the whole table and
// the objects' style indices, and redoes as one step.
TEST_F(UndoTest, StyleEditorMakesOneStep) {
    // A style is referred to by its position: 0 Default, 1 Red, 2 Blue. The point uses Blue, which
    // lies behind the style that gets removed, so its index has to change.
    SetStyles({{u"Default", 0}, {u"Red", 0xFF0000}, {u"Blue", 0x0000FF}});
    auto point = Point(1);
    point->SetStyleIndex(2, false);
    Db()->AddObject(point.Get());
    {
        Command command(u"Styles");
        ASSERT_EQ(Db()->styleEditorOpened(), S_OK);
        BStr crimson(u"Crimson");
        GetStyleList().GetStyle(1)->put_name(crimson.Get());
        GetStyleList().GetStyle(1)->put_color(0xDC143C);
        // Removing index 1 moves Blue from 2 to 1 and the point's index has to follow. The rename
        // and the new color come first, so undo has to revert three edits to the same style.
        GetStyleList().GetStyle(1)->remove();
        ASSERT_EQ(Db()->styleEditorClosed(), S_OK);
    }
    ASSERT_EQ(GetStyleList().GetCount(), 2u);
    EXPECT_EQ(point->GetStyleIndex(), 1) << "the later style moved down";
    ASSERT_EQ(Undo().GetUndoCount(), 1u);
    // The step carries the editor's name although the surrounding command was called "Styles".
    EXPECT_EQ(Undo().GetUndoRecords().back()->GetName(), u"Edit styles");

    Undo().UndoCommand();
    ASSERT_EQ(GetStyleList().GetCount(), 3u);
    EXPECT_EQ(GetStyleList().GetStyle(1)->GetName(), u"Red");
    EXPECT_EQ(GetStyleList().GetStyle(1)->GetColor(), 0xFF0000u);
    EXPECT_EQ(point->GetStyleIndex(), 2);
    ASSERT_EQ(Undo().GetRedoCount(), 1u);

    Undo().RedoCommand();
    EXPECT_EQ(GetStyleList().GetCount(), 2u);
    EXPECT_EQ(point->GetStyleIndex(), 1);
    EXPECT_EQ(Undo().GetUndoCount(), 1u);
}

TEST_F(UndoTest, PropertyRecordSkipsObjectsThatAreGone) {
    auto stays = Point(1);
    auto goes = Point(2);
    stays->SetName(u"Old");
    goes->SetName(u"Old");
    Db()->AddObject(stays.Get());
    Db()->AddObject(goes.Get());
    // Called outside any command, this pushes a step at once, holding the names both objects have
    // now.
    RecordObjectStates({stays.Get(), goes.Get()});
    ASSERT_EQ(Undo().GetUndoCount(), 1u);
    stays->SetObjectName(u"New");
    Db()->RemoveObject(goes.Get());
    // The removed object is still alive through the test's pointer. Its new name makes it visible
    // if undo wrongly writes the old state into it.
    goes->SetName(u"New");
    Undo().Undo();
    EXPECT_EQ(stays->GetName(), u"Old");
    EXPECT_EQ(goes->GetName(), u"New");
    ASSERT_EQ(Undo().GetRedoCount(), 1u);
    // The redo step was made from the remaining object alone and still has to bring back its new
    // name.
    Undo().Redo();
    EXPECT_EQ(stays->GetName(), u"New");
}

} // namespace
