/*
 * Pins down the life cycle of a factory: update computes a preview and hides the originals it
 * replaces, commit makes the result final and erases those originals, and cancel or reset takes
 * the preview back. The tests drive a ProbeFactory whose compute function fills the lists of
 * original and created objects, then look at the global document database. That database and the
 * service hooks are shared state, which the fixture resets around each test. Later tests cover
 * selection timing, the properties of merged results and the curve orientation editor.
 */
#include <new>

#include "FactoryTestSupport.h"
#include "core/CrashReport.h"
#include "core/KernelContext.h"
#include "core/Log.h"
#include "display/ViewportManager.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveOrientationEditor.h"
#include "geometry/Face.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "platform/EventLoop.h"

namespace {

using FactoryUpdateTest = FactoryTest;

// A probe that replaces the given document objects and makes one point per run.
ComPtr<ProbeFactory> Replacing(std::vector<GeomObjectBase*>* originals) {
    // The probe keeps the pointer and reads the vector afresh on each run, so a test can change
    // the originals between two updates. The vector has to live as long as the probe may still
    // compute.
    auto probe = MakeProbe();
    probe->compute = [originals](ProbeFactory&, GeomObjectVector& old, GeomObjectVector& made) {
        for (GeomObjectBase* object : *originals)
            old.emplace_back(ToIVynGeomObject(object));
        made.emplace_back(ToIVynGeomObject(CreatePointObject({9, 9, 9})));
    };
    return probe;
}

// An update compares the new originals with the previous ones, in order. An equal list skips the
// hiding step altogether, and a list in another order counts as changed.
TEST_F(FactoryUpdateTest, OriginalsInTheSameOrderAreLeftAloneAndInAnotherOrderHiddenAgain) {
    auto a = NewPoint(1);
    auto b = NewPoint(2);
    Db()->AddObject(a.Get());
    Db()->AddObject(b.Get());
    std::vector<GeomObjectBase*> originals{a.Get(), b.Get()};
    auto probe = Replacing(&originals);

    ASSERT_EQ(probe->update(), S_OK);
    EXPECT_TRUE(a->IsHidden());
    EXPECT_TRUE(b->IsHidden());
    EXPECT_EQ(Bases(probe->GetOriginalObjectVector()), originals);

    // Show one by hand: an update with the same originals in the same order must not touch it.
    a->SetHidden(false);
    // Counts how often the hit test map was thrown away. An update with unchanged originals must
    // not add to it.
    const std::uint64_t invalidations = GetHitTestMapInvalidations();
    ASSERT_EQ(probe->update(), S_OK);
    EXPECT_FALSE(a->IsHidden()) << "not re-hidden";
    EXPECT_TRUE(b->IsHidden()) << "not shown";
    EXPECT_EQ(GetHitTestMapInvalidations(), invalidations);

    // The same two objects, swapped. The lists now differ, so both are hidden again, including the
    // one shown by hand above.
    originals = {b.Get(), a.Get()};
    ASSERT_EQ(probe->update(), S_OK);
    EXPECT_TRUE(a->IsHidden());
    EXPECT_TRUE(b->IsHidden());
    EXPECT_EQ(Bases(probe->GetOriginalObjectVector()), originals);

    originals.clear();
    ASSERT_EQ(probe->update(), S_OK);
    EXPECT_FALSE(a->IsHidden()) << "no longer replaced: shown again";
    EXPECT_FALSE(b->IsHidden());
}

// Follows one replaced object through two updates and a commit. The preview sits in the document
// but cannot be picked, while the original stays there hidden until commit erases it.
TEST_F(FactoryUpdateTest, PreviewIsNotPickableUntilCommitAndCommitErasesTheOriginals) {
    auto a = NewPoint(1);
    Db()->AddObject(a.Get());
    std::vector<GeomObjectBase*> originals{a.Get()};
    auto probe = Replacing(&originals);
    ComPtr<IVynObjectList> list;
    ASSERT_EQ(probe->getCreatedObjects(&list), S_OK);
    EXPECT_EQ(ListLength(list.Get()), 0) << "an empty list before any update";

    ASSERT_EQ(probe->update(), S_OK);
    // The second update shows that previews do not pile up: the count below is 2, the hidden
    // original and one preview.
    ASSERT_EQ(probe->update(), S_OK);
    ASSERT_EQ(probe->GetCreatedObjectVector().size(), 1u);
    GeomObjectBase* made = Base(probe->GetCreatedObjectVector()[0]);
    EXPECT_TRUE(Db()->Contains(made));
    EXPECT_FALSE(made->IsHitTestOn());
    EXPECT_EQ(Db()->GetObjectCount(), 2u) << "the previous preview was replaced";

    ASSERT_EQ(probe->commit(), S_OK);
    EXPECT_EQ(probe->GetState(), FactoryState_Committed);
    EXPECT_TRUE(Db()->Contains(made));
    EXPECT_TRUE(made->IsHitTestOn());
    EXPECT_FALSE(Db()->Contains(a.Get())) << "the replaced object is erased";
    // The object is no longer in the document but still exists, because the test holds its own
    // reference. Its hidden flag was cleared as well.
    EXPECT_FALSE(a->IsHidden());
    EXPECT_EQ(probe->runs, 2) << "commit keeps the last preview";
}

// With no preview to keep, commit has to compute for itself, and it does so with previewing off,
// so that a computation can tell the final run from a preview.
TEST_F(FactoryUpdateTest, CommitWithoutUpdateComputesOnceWithoutPreviewing) {
    std::vector<GeomObjectBase*> none;
    auto probe = Replacing(&none);
    ASSERT_EQ(probe->commit(), S_OK);
    EXPECT_EQ(probe->runs, 1);
    EXPECT_EQ(probe->ranPreviewing, std::vector<bool>{false});
    EXPECT_EQ(Db()->GetObjectCount(), 1u);
}

// A preview may show an existing body through a transform proxy and create no object at all.
// Commit then has nothing to keep, so it computes a second time; compare the test above where two
// updates and a commit make only two runs.
TEST_F(FactoryUpdateTest, CommitAfterAProxyPreviewComputesTheFinalResult) {
    auto probe = MakeProbe();
    auto box = CComClassPtr<BRep>(CreateBoxObject(MakeWorldFrame(), 1, 1, 1));
    probe->compute = [&box](ProbeFactory& self, GeomObjectVector&, GeomObjectVector& made) {
        // The two branches give the two phases different results: a proxy for the preview, a real
        // point for the final run.
        if (self.previewing)
            self.AddTransformProxy(box.Get(), Matrix4d(), Matrix4d(), false);
        else
            made.emplace_back(ToIVynGeomObject(CreatePointObject({1, 0, 0})));
    };
    ASSERT_EQ(probe->update(), S_OK);
    EXPECT_TRUE(probe->transformProxiesInUse);
    EXPECT_EQ(Db()->GetBRepTransformProxies().size(), 1u);
    ASSERT_EQ(probe->commit(), S_OK);
    EXPECT_EQ(probe->ranPreviewing, (std::vector<bool>{true, false}));
    // The proxy must be gone after the commit, or the moved picture of the body would stay beside
    // the real result.
    EXPECT_TRUE(Db()->GetBRepTransformProxies().empty());
    EXPECT_EQ(Db()->GetObjectCount(), 1u);
}

// Once committed or cancelled, a factory accepts further calls with S_OK but does nothing, so late
// calls from a script do no harm. The run count stays at 1 and the document does not change.
TEST_F(FactoryUpdateTest, EndedFactoriesIgnoreUpdateCommitAndCancel) {
    std::vector<GeomObjectBase*> none;
    struct Case {
        const char* what;
        bool commitFirst;
    };
    for (const Case& c : {Case{"committed", true}, Case{"cancelled", false}}) {
        SCOPED_TRACE(c.what);
        // Starts each case with an empty document. Otherwise the point committed in the first case
        // would be counted in the second.
        Db()->BeginNewDocument();
        auto probe = Replacing(&none);
        AddActiveFactory(probe.Get());
        ASSERT_EQ(probe->update(), S_OK);
        ASSERT_EQ(c.commitFirst ? probe->commit() : probe->cancel(), S_OK);
        EXPECT_FALSE(HasActiveFactories());
        const std::size_t count = Db()->GetObjectCount();
        // The committed point stays, so the count is 1; the cancelled preview is removed, so it is
        // 0.
        EXPECT_EQ(count, c.commitFirst ? 1u : 0u);
        EXPECT_EQ(probe->update(), S_OK);
        EXPECT_EQ(probe->commit(), S_OK);
        EXPECT_EQ(probe->cancel(), S_OK);
        EXPECT_EQ(Db()->GetObjectCount(), count);
        EXPECT_EQ(probe->runs, 1);
        ASSERT_EQ(probe->reset(), S_OK);
        EXPECT_EQ(Db()->GetObjectCount(), count) << "reset after the end leaves the result";
    }
}

// Neither switching updates off nor a reset ends the factory. A disabled update reports success
// without computing, and a reset goes back to the state before the first update.
TEST_F(FactoryUpdateTest, DisabledUpdateAndResetKeepTheFactoryLive) {
    auto a = NewPoint(1);
    Db()->AddObject(a.Get());
    std::vector<GeomObjectBase*> originals{a.Get()};
    auto probe = Replacing(&originals);
    ASSERT_EQ(probe->disableUpdate(VARIANT_TRUE), S_OK);
    EXPECT_EQ(probe->update(), S_OK);
    EXPECT_EQ(probe->runs, 0);
    probe->disableUpdate(VARIANT_FALSE);
    ASSERT_EQ(probe->update(), S_OK);
    ASSERT_EQ(probe->reset(), S_OK);
    EXPECT_TRUE(probe->IsLive());
    EXPECT_FALSE(a->IsHidden());
    // Only the original is left: the preview was removed and the original is visible again.
    EXPECT_EQ(Db()->GetObjectCount(), 1u);
    EXPECT_TRUE(probe->GetOriginalObjectVector().empty());
}

// calculate runs the same computation but hands the objects to the caller in a list. The document,
// the current preview and the factory's flags must look the same afterwards as before.
TEST_F(FactoryUpdateTest, CalculateLeavesTheDocumentAndThePreviewAlone) {
    auto a = NewPoint(1);
    Db()->AddObject(a.Get());
    std::vector<GeomObjectBase*> originals{a.Get()};
    auto probe = Replacing(&originals);
    // Takes the place of the function set by Replacing, to add a UI point and a second created
    // object, both of which could leak into the document.
    probe->compute = [&originals](ProbeFactory& self, GeomObjectVector& old, GeomObjectVector& made) {
        old.emplace_back(ToIVynGeomObject(originals[0]));
        self.AddUIPoint({5, 5, 5});
        made.emplace_back(ToIVynGeomObject(CreatePointObject({9, 9, 9})));
        made.emplace_back(ToIVynGeomObject(CreatePointObject({8, 8, 8})));
    };
    ASSERT_EQ(probe->update(), S_OK);
    // Taken before the call so that the preview can be compared object by object; equal counts
    // alone would not show a replaced preview.
    const auto preview = Bases(probe->GetCreatedObjectVector());
    const std::size_t count = Db()->GetObjectCount();
    ComPtr<IVynObjectList> result;
    ASSERT_EQ(probe->calculate(&result), S_OK);
    EXPECT_EQ(ListLength(result.Get()), 2);
    EXPECT_EQ(Db()->GetObjectCount(), count) << "no UI objects and no created objects added";
    EXPECT_EQ(Bases(probe->GetCreatedObjectVector()), preview);
    // Both flags have to hold their earlier values after the call, or the next update would run
    // without UI objects or as a final computation.
    EXPECT_FALSE(probe->uiGeometryDisabled);
    EXPECT_TRUE(probe->previewing);
    ComPtr<IVynGeomObject> first;
    ASSERT_EQ(result->item(0, &first), S_OK);
    EXPECT_FALSE(Db()->Contains(Base(first)));
    EXPECT_EQ(probe->calculate(nullptr), E_POINTER);
}

// UI objects are helper lines and points shown beside the preview. They are in the document while
// the factory lives, cannot be picked, and are removed by commit.
TEST_F(FactoryUpdateTest, UIObjectsAreShownUnpickableAndGoWithTheFactory) {
    auto probe = MakeProbe();
    probe->compute = [](ProbeFactory& self, GeomObjectVector&, GeomObjectVector&) {
        self.AddUILine({1, 1, 1}, {1, 1, 1});
        // The ends differ by only 1e-13, which is treated as zero length just like the equal ends
        // above. Of the four calls, one line and one point remain.
        self.AddUILine({0, 0, 0}, {1e-13, 0, 0});
        self.AddUILine({0, 0, 0}, {1, 0, 0});
        self.AddUIPoint({2, 0, 0});
    };
    ASSERT_EQ(probe->update(), S_OK);
    ASSERT_EQ(probe->GetUIObjectVector().size(), 2u) << "degenerate lines add nothing";
    for (const auto& object : probe->GetUIObjectVector()) {
        EXPECT_TRUE(Db()->Contains(Base(object)));
        EXPECT_FALSE(Base(object)->IsHitTestOn());
    }
    ASSERT_EQ(probe->commit(), S_OK);
    EXPECT_EQ(Db()->GetObjectCount(), 0u) << "UI objects are never committed";

    auto quiet = MakeProbe();
    quiet->compute = probe->compute;
    // Has to come before the update: the computation still asks for its UI objects, but none are
    // made.
    quiet->disableUIGeometry();
    ASSERT_EQ(quiet->update(), S_OK);
    EXPECT_TRUE(quiet->GetUIObjectVector().empty());
}

// Faces and edges can carry styles of their own, and a document setting can forbid that. The body
// has style 0, one face 4 and one edge 5: with the setting on, an update brings both back to 0;
// with it off they keep 4 and 5.
TEST_F(FactoryUpdateTest, SubObjectStylesFollowTheDocumentSetting) {
    for (bool disable : {true, false}) {
        SCOPED_TRACE(disable ? "disabled" : "enabled");
        Db()->BeginNewDocument();
        Db()->SetDisableSubObjectStyles(disable);
        auto box = CComClassPtr<BRep>(CreateBoxObject(MakeWorldFrame(), 1, 2, 3));
        ASSERT_TRUE(box);
        box->SetStyleIndex(0, false);
        box->GetFaces().at(0)->SetStyleIndex(4, false);
        box->GetEdgeCurves().at(0)->SetStyleIndex(5, false);
        auto probe = MakeProbe();
        probe->compute = [&box](ProbeFactory&, GeomObjectVector&, GeomObjectVector& made) {
            made.emplace_back(ToIVynGeomObject(box.Get()));
        };
        ASSERT_EQ(probe->update(), S_OK);
        EXPECT_EQ(box->GetFaces().at(0)->GetStyleIndex(), disable ? 0 : 4);
        EXPECT_EQ(box->GetEdgeCurves().at(0)->GetStyleIndex(), disable ? 0 : 5);
        // Ends the preview before the next round starts a new document with a new box.
        probe->cancel();
    }
    // Leaves the setting off for the tests that follow.
    Db()->SetDisableSubObjectStyles(false);
}

// The first run succeeds and hides kept. The second fills its lists, adds a new original and then
// throws, which shows that a half-filled result is neither shown nor allowed to hide or erase
// anything.
TEST_F(FactoryUpdateTest, RunningOutOfMemoryDropsThePartialResult) {
    auto a = NewPoint(1);
    auto kept = NewPoint(2);
    Db()->AddObject(a.Get());
    Db()->AddObject(kept.Get());
    auto probe = MakeProbe();
    bool fail = false;
    probe->compute = [&](ProbeFactory&, GeomObjectVector& old, GeomObjectVector& made) {
        old.emplace_back(ToIVynGeomObject(kept.Get()));
        made.emplace_back(ToIVynGeomObject(CreatePointObject({9, 9, 9})));
        if (fail) {
            old.emplace_back(ToIVynGeomObject(a.Get()));
            // Thrown only after the lists have been filled, so the factory has something partial
            // to discard.
            throw std::bad_alloc();
        }
    };
    ASSERT_EQ(probe->update(), S_OK);
    EXPECT_TRUE(kept->IsHidden());

    fail = true;
    // The exception does not reach the caller; it arrives as an error code.
    EXPECT_EQ(probe->update(), E_OUTOFMEMORY);
    const std::string log = core::ReadLog();
    EXPECT_NE(log.find("\"probe\" ran out of memory"), std::string::npos) << "the drop is logged";
    EXPECT_FALSE(a->IsHidden()) << "nothing of the partial result is hidden";
    EXPECT_FALSE(kept->IsHidden()) << "the previous originals are shown again";
    EXPECT_TRUE(probe->GetCreatedObjectVector().empty());
    // Just the two points the test added: the earlier preview is gone as well.
    EXPECT_EQ(Db()->GetObjectCount(), 2u);

    // A commit after the failure reports the error too. It must not erase kept, which the last
    // good preview had replaced.
    EXPECT_EQ(probe->commit(), E_OUTOFMEMORY);
    EXPECT_TRUE(Db()->Contains(a.Get())) << "nothing is erased";
    EXPECT_TRUE(Db()->Contains(kept.Get()));
    EXPECT_EQ(Db()->GetObjectCount(), 2u);
}

// A listener hears of an update through the COM method and through the plain C++ one alike, so two
// calls count as 2. After it is detached, the count stays there.
TEST_F(FactoryUpdateTest, ListenersHearEveryUpdateUntilDetached) {
    struct Listener final : IGeometryFactoryNotify {
        void OnFactoryUpdated() override { ++calls; }
        int calls = 0;
    } listener;
    auto probe = MakeProbe();
    // The factory is handed a plain pointer. The listener is declared before the probe and so
    // outlives it.
    probe->AttachNotify(&listener);
    probe->update();
    probe->Update();
    EXPECT_EQ(listener.calls, 2);
    probe->DetachNotify(&listener);
    probe->update();
    EXPECT_EQ(listener.calls, 2);
}

// Setting a value moves the input's revision ahead of the one noted at the last update. The next
// update brings the two level, so a difference means that the input has changed since then.
TEST_F(FactoryUpdateTest, InputRevisionsAreMarkedAtEachUpdate) {
    auto probe = MakeProbe();
    probe->SetDoubleInput(3, 1);
    auto* input = GetFactoryInputBase(probe->PeekInput(3));
    EXPECT_NE(input->GetUpdateRevision(), input->GetRevision());
    probe->update();
    EXPECT_EQ(input->GetUpdateRevision(), input->GetRevision());
}

// Relating a result to its source as made from it also sets the result's style: to the source's 2
// when the document setting asks for inheritance, otherwise to -1.
TEST_F(FactoryUpdateTest, MadeFromRelationsPassTheSourceStyleOn) {
    auto* database = Db();
    VARIANT_BOOL saved = VARIANT_FALSE;
    database->get_generatedObjectsInheritStyle(&saved);
    auto source = NewPoint(1);
    source->SetStyleIndex(2, false);
    for (bool inherit : {true, false}) {
        SCOPED_TRACE(inherit ? "inherit" : "current style");
        database->put_generatedObjectsInheritStyle(inherit ? VARIANT_TRUE : VARIANT_FALSE);
        auto probe = MakeProbe();
        CComClassPtr<Curve> result(CreateLineObject({0, 0, 0}, {1, 0, 0}));
        // Style 7 is neither of the two expected values, so the check can only pass if
        // RelateObjects writes the style.
        result->SetStyleIndex(7, false);
        probe->RelateObjects(source.Get(), result.Get(), Relation_MadeFrom);
        EXPECT_EQ(result->GetStyleIndex(), inherit ? 2 : -1);
        ASSERT_EQ(probe->GetRelations().size(), 1u);
        EXPECT_EQ(probe->GetRelations().front().kind, Relation_MadeFrom);
    }
    // Puts back the value read at the start, so later tests see the setting unchanged.
    database->put_generatedObjectsInheritStyle(saved);
}

// Dropping the last reference is not a cancel. The preview stays in the document and the original
// stays hidden, which makes 2 objects; whoever wants them put back has to call cancel first.
TEST_F(FactoryUpdateTest, DestroyingALiveFactoryUndoesNothing) {
    auto a = NewPoint(1);
    Db()->AddObject(a.Get());
    std::vector<GeomObjectBase*> originals{a.Get()};
    {
        auto probe = Replacing(&originals);
        probe->update();
    }
    EXPECT_EQ(Db()->GetObjectCount(), 2u);
    EXPECT_TRUE(a->IsHidden());
}

// The undo manager, the document and the crash report reach the factories through hooks and not by
// direct calls. The test installs the hooks, calls them as those neighbours would, and follows two
// factories on the live list.
TEST_F(FactoryUpdateTest, TheLiveListAndTheHooksOfItsNeighbours) {
    // Needed here because the fixture's setup has just replaced the service structures with
    // default ones.
    InstallFactoryEngineHooks();
    auto& undoServices = GetUndoManager().GetCommandServices();
    ASSERT_TRUE(undoServices.hasActiveFactories);
    ASSERT_TRUE(GetDocumentServices().factoriesHoldChangeNotice);
    ASSERT_TRUE(GetDocumentServices().updateActiveFactories);
    EXPECT_EQ(core::GetCrashReportSources().logActiveFactories, &LogActiveFactoryStates);

    std::vector<GeomObjectBase*> none;
    auto first = Replacing(&none);
    auto second = Replacing(&none);
    EXPECT_FALSE(undoServices.hasActiveFactories());
    AddActiveFactory(first.Get());
    // Added a second time on purpose: the list ignores the repeat, and the update through the hook
    // below runs this factory only once.
    AddActiveFactory(first.Get());
    AddActiveFactory(second.Get());
    EXPECT_EQ(GetActiveFactories().size(), 2u) << "a factory is listed once";
    EXPECT_TRUE(undoServices.hasActiveFactories());
    EXPECT_TRUE(GetDocumentServices().factoriesHoldChangeNotice());
    // With live factories the change notice is held back, unless this callback says that it may
    // run.
    GetFactoryEngineServices().changeNoticeMayRun = [] { return true; };
    EXPECT_FALSE(GetDocumentServices().factoriesHoldChangeNotice());

    GetDocumentServices().updateActiveFactories();
    EXPECT_EQ(first->runs, 1);
    EXPECT_EQ(second->runs, 1);
    // Commit takes the factory off the live list, so the CancelActiveFactories call below reaches
    // only the second one.
    ASSERT_EQ(first->commit(), S_OK);
    EXPECT_EQ(GetActiveFactories().size(), 1u);
    CancelActiveFactories();
    EXPECT_FALSE(HasActiveFactories());
    EXPECT_EQ(second->GetState(), FactoryState_Cancelled);
    EXPECT_EQ(Db()->GetObjectCount(), 1u) << "the committed result stays, the cancelled one goes";
}

// With selectCreatedAfterUpdate set, an update selects what it made and deselects the rest of the
// document.
TEST_F(FactoryUpdateTest, SelectingCreatedObjectsDeselectsTheRest) {
    auto other = NewPoint(1);
    Db()->AddObject(other.Get());
    other->SetSelected(true);
    auto probe = MakeProbe();
    probe->selectCreatedAfterUpdate = true;
    probe->compute = [](ProbeFactory&, GeomObjectVector&, GeomObjectVector& made) {
        made.emplace_back(ToIVynGeomObject(CreatePointObject({3, 0, 0})));
    };
    ASSERT_EQ(probe->update(), S_OK);
    EXPECT_FALSE(other->IsSelected());
    EXPECT_TRUE(Base(probe->GetCreatedObjectVector().at(0))->IsSelected());

    // With the flash pause the selection waits for the timer; a commit before it fires selects at once.
    probe->pauseBeforeSelecting = true;
    ASSERT_EQ(probe->update(), S_OK);
    // Taken before the commit, which has to keep this object and carry out the selection that is
    // still waiting.
    GeomObjectBase* made = Base(probe->GetCreatedObjectVector().at(0));
    ASSERT_EQ(probe->commit(), S_OK);
    EXPECT_TRUE(made->IsSelected());
}

// Update only schedules the flash selection and returns; the event loop carries it out once the
// pause is over. A clock moved by hand makes the test exact and free of real waiting.
TEST_F(FactoryUpdateTest, AFlashSelectionWaitsOnTheClockWithoutBlocking) {
    platform::ManualClock clock(1000);
    // The loop takes its time from the manual clock, so a timer fires only after the clock is
    // advanced and RunPending is called.
    platform::EventLoop loop(clock);
    auto probe = MakeProbe();
    probe->selectCreatedAfterUpdate = true;
    probe->pauseBeforeSelecting = true;
    probe->compute = [](ProbeFactory&, GeomObjectVector&, GeomObjectVector& made) {
        made.emplace_back(ToIVynGeomObject(CreatePointObject({3, 0, 0})));
    };
    ASSERT_EQ(probe->update(), S_OK);
    GeomObjectBase* made = Base(probe->GetCreatedObjectVector().at(0));
    EXPECT_FALSE(made->IsSelected()) << "update returns before the pause is over";
    // One millisecond short of the pause, where nothing may happen yet; the single step further
    // down reaches the limit exactly.
    clock.Advance(kFlashSelectPauseMs - 1);
    loop.RunPending();
    EXPECT_FALSE(made->IsSelected());
    clock.Advance(1);
    loop.RunPending();
    EXPECT_TRUE(made->IsSelected());
}

// When a cancel shows an original again, its selection stamp decides whether it is selected. With
// the command starting at 100, a selection stamped 150 is dropped and one stamped 50 is kept.
TEST_F(FactoryUpdateTest, RestoredOriginalsForgetSelectionsMadeDuringTheCommand) {
    auto a = NewPoint(1);
    Db()->AddObject(a.Get());
    std::vector<GeomObjectBase*> originals{a.Get()};
    // The command started at stamp 100; the object was selected after that.
    GetFactoryEngineServices().selectionStampAtStart = [] { return 100u; };
    SelectionBlock block;
    block.selected = true;
    block.stamp = 150;
    a->SetSelectionBlock(block);
    auto probe = Replacing(&originals);
    ASSERT_EQ(probe->update(), S_OK);
    ASSERT_EQ(probe->cancel(), S_OK);
    EXPECT_FALSE(a->IsHidden());
    EXPECT_FALSE(a->IsSelected()) << "a selection made during the command is not brought back";

    // The same object again, now with a selection older than the start of the command.
    block.stamp = 50;
    a->SetSelectionBlock(block);
    auto again = Replacing(&originals);
    ASSERT_EQ(again->update(), S_OK);
    ASSERT_EQ(again->cancel(), S_OK);
    EXPECT_TRUE(a->IsSelected()) << "an older selection is restored";
}

// The objects come back in the order of the input slots, not in the order they were set. The list
// goes into slot 7 first and the single point into slot 6 afterwards, yet the point comes out
// ahead of the list's two.
TEST_F(FactoryUpdateTest, InputObjectsAreCollectedInSlotOrder) {
    auto a = NewPoint(1);
    auto b = NewPoint(2);
    auto c = NewPoint(3);
    auto probe = MakeProbe();
    ComPtr<ObjectList> list = CreateObjectList();
    list->Add(ToIVynGeomObject(b.Get()));
    list->Add(ToIVynGeomObject(c.Get()));
    probe->SetObjectListInput(7, list.Get());
    ASSERT_EQ(probe->setInput(6, ObjectValue(a.Get())), S_OK);
    ComPtr<IVynObjectList> collected;
    ASSERT_EQ(probe->getInputObjects(&collected), S_OK);
    ASSERT_EQ(ListLength(collected.Get()), 3);
    std::vector<GeomObjectBase*> order;
    for (std::int32_t i = 0; i < 3; ++i) {
        ComPtr<IVynGeomObject> item;
        collected->item(i, &item);
        order.push_back(Base(item));
    }
    EXPECT_EQ(order, (std::vector<GeomObjectBase*>{a.Get(), b.Get(), c.Get()}));
}

} // namespace

namespace {

// A merged body takes its name and visibility from one of its sources, the one with the lowest
// selection stamp. Here second has 10 and first has 20, so second wins although it comes later in
// the input list.
TEST_F(FactoryUpdateTest, MergedResultsTakeThePropertiesOfTheFirstSelectedSource) {
    CComClassPtr<BRep> first(CreateBoxObject(MakeWorldFrame(), 1, 1, 1));
    CComClassPtr<BRep> second(CreateBoxObject(MakeWorldFrame(), 2, 2, 2));
    CComClassPtr<BRep> result(CreateBoxObject(MakeWorldFrame(), 3, 3, 3));
    Db()->AddObject(first.Get());
    Db()->AddObject(second.Get());
    first->SetName(u"first");
    second->SetName(u"second");
    SelectionBlock block;
    block.stamp = 20;
    first->SetSelectionBlock(block);
    block.stamp = 10;
    second->SetSelectionBlock(block);

    auto probe = MakeProbe();
    ComPtr<ObjectList> list = CreateObjectList();
    list->Add(ToIVynGeomObject(first.Get()));
    list->Add(ToIVynGeomObject(second.Get()));
    probe->SetObjectListInput(7, list.Get());
    MergeSourceIds sources;
    // Notes which faces belong to the inputs, so that a face of the result can be traced back to
    // its body by its source id.
    CollectMergeSourceIds(probe.Get(), sources);
    EXPECT_EQ(sources.faces.size(), first->GetFaces().size() + second->GetFaces().size());

    // The result's faces came from both; the source selected first wins.
    result->GetFaces().at(0)->SetSourceId(first->GetFaces().at(0)->GetId());
    // The source ids are set by hand here, so the result looks like a merge of both bodies without
    // a boolean being computed.
    result->GetFaces().at(1)->SetSourceId(second->GetFaces().at(3)->GetId());
    // Hidden beforehand, so the check below proves that the winner's visibility is written to the
    // result's faces.
    result->GetFaces().at(2)->SetHidden(true);
    TakePropertiesFromMergeSources(result.Get(), sources);
    EXPECT_EQ(result->GetName(), u"second");
    EXPECT_FALSE(result->GetFaces().at(2)->IsHidden()) << "every face of the winner is shown";

    // A winner showing only edges hides the result's faces.
    for (Face* face : second->GetFaces())
        face->SetHidden(true);
    // The second call uses the same collected sources, yet follows the faces hidden since, so
    // visibility is read at the time of the call.
    TakePropertiesFromMergeSources(result.Get(), sources);
    for (Face* face : result->GetFaces())
        EXPECT_TRUE(face->IsHidden());
}

// The same rule for curves, where the origin is traced through records stored on the kernel curves
// of the segments. The curve named other has the lowest stamp, 1, but is no input and must not
// pass on its name.
TEST_F(FactoryUpdateTest, MergedCurvesTakeThePropertiesOfTheFirstSelectedSourceCurve) {
    CComClassPtr<Curve> a(CreateLineObject({0, 0, 0}, {1, 0, 0}));
    CComClassPtr<Curve> b(CreateLineObject({1, 0, 0}, {2, 0, 0}));
    CComClassPtr<Curve> notInput(CreateLineObject({5, 0, 0}, {6, 0, 0}));
    for (Curve* curve : {a.Get(), b.Get(), notInput.Get()})
        Db()->AddObject(curve);
    a->SetName(u"a");
    b->SetName(u"b");
    notInput->SetName(u"other");
    SelectionBlock block;
    block.stamp = 20;
    a->SetSelectionBlock(block);
    block.stamp = 10;
    b->SetSelectionBlock(block);
    block.stamp = 1;
    notInput->SetSelectionBlock(block);
    // The factory stores the sources' property records on their kernel curves before it computes.
    for (Curve* curve : {a.Get(), b.Get(), notInput.Get()})
        curve->StoreHistoryAttributes();

    auto probe = MakeProbe();
    ComPtr<ObjectList> list = CreateObjectList();
    list->Add(ToIVynGeomObject(a.Get()));
    list->Add(ToIVynGeomObject(b.Get()));
    probe->SetObjectListInput(7, list.Get());
    MergeSourceIds sources;
    CollectMergeSourceIds(probe.Get(), sources);
    // Only the two curves in the input list are collected, although the document holds three.
    ASSERT_EQ(sources.curves.size(), 2u);

    // One mix of origins for the two segments of a result, with the name that the result should
    // end up with.
    struct Case {
        const char* what;
        Curve* first; // where the result's segments came from (null: made here)
        Curve* second;
        const char16_t* name;
    };
    const Case cases[] = {
        {"both sources: the one selected first", a.Get(), b.Get(), u"b"},
        {"one source", a.Get(), nullptr, u"a"},
        {"a curve that was no input", notInput.Get(), nullptr, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Point3d points[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
        CComClassPtr<Curve> result(CreatePolylineObject(points, 3));
        // Makes sure that segment 1 exists before the loop writes to it.
        ASSERT_EQ(result->GetSegmentCount(), 2u);
        // Copies the stored record from the source's kernel curve to the result's, which marks the
        // segment as coming from that source. Where the case gives null, the segment stays
        // unmarked.
        if (c.first)
            CopyFaceuseAttribute(c.first->GetSegment(0)->GetIwCurve(), result->GetSegment(0)->GetIwCurve());
        if (c.second)
            CopyFaceuseAttribute(c.second->GetSegment(0)->GetIwCurve(), result->GetSegment(1)->GetIwCurve());
        TakePropertiesFromMergeSources(result.Get(), sources);
        EXPECT_EQ(result->GetName(), c.name);
    }
}

// A face of the result with no style of its own, index -1, takes the style of the faces around it.
// All faces get 4, then face 0 loses its style and has to come back with 4.
TEST_F(FactoryUpdateTest, MergedResultFacesWithoutAStyleTakeTheirNeighbours) {
    CComClassPtr<BRep> source(CreateBoxObject(MakeWorldFrame(), 1, 1, 1));
    CComClassPtr<BRep> result(CreateBoxObject(MakeWorldFrame(), 2, 2, 2));
    Db()->AddObject(source.Get());
    auto probe = MakeProbe();
    ComPtr<ObjectList> list = CreateObjectList();
    list->Add(ToIVynGeomObject(source.Get()));
    probe->SetObjectListInput(7, list.Get());
    MergeSourceIds sources;
    CollectMergeSourceIds(probe.Get(), sources);

    for (Face* face : result->GetFaces())
        face->SetStyleIndex(4, false);
    Face* unstyled = result->GetFaces().at(0);
    unstyled->SetStyleIndex(-1, false);
    // Ties the result to the source through a different face, so that face 0 itself has no source
    // to take a style from.
    result->GetFaces().at(1)->SetSourceId(source->GetFaces().at(0)->GetId());
    TakePropertiesFromMergeSources(result.Get(), sources);
    EXPECT_EQ(unstyled->GetStyleIndex(), 4) << "the style of the faces around it";
}

} // namespace

namespace {

// The editor and the factory work through input slot 8. The editor waits until the factory has
// written one orientation record per curve; from then on a click flips a record and updates the
// factory.
TEST_F(FactoryUpdateTest, TheOrientationEditorDrivesALiveFactory) {
    CComClassPtr<Curve> a(CreateLineObject({0, 0, 0}, {1, 0, 0}));
    CComClassPtr<Curve> b(CreateLineObject({0, 0, 1}, {1, 0, 1}));
    auto probe = MakeProbe();
    probe->compute = [](ProbeFactory& self, GeomObjectVector&, GeomObjectVector&) {
        std::vector<CurveOrientationData> records;
        // Records are written only when the slot has none. Writing them on each run would undo the
        // flip that the editor stores before it updates the factory.
        if (!self.GetOrientationListInput(8, records))
            self.SetOrientationListInput(8, std::vector<CurveOrientationData>(2));
    };
    CurveOrientationEditor editor;
    // Set up before the first update, while slot 8 is still empty, so the editor has to start out
    // waiting.
    ASSERT_TRUE(editor.Setup({a.Get(), b.Get()}, probe.Get(), 8));
    EXPECT_TRUE(editor.IsWaitingForRecords());
    ASSERT_EQ(probe->update(), S_OK);
    EXPECT_FALSE(editor.IsWaitingForRecords()) << "the update told the editor";
    ASSERT_EQ(editor.GetRecords().size(), 2u);

    const int runs = probe->runs;
    // A click on the curve at index 1 flips the second record only, and the flip is read back from
    // the factory's own input.
    ASSERT_TRUE(editor.OnCurveClicked(1));
    EXPECT_EQ(probe->runs, runs + 1) << "the flip updates the factory";
    std::vector<CurveOrientationData> records;
    ASSERT_TRUE(probe->GetOrientationListInput(8, records));
    EXPECT_FALSE(records[0].flipped);
    EXPECT_TRUE(records[1].flipped);
    editor.End();
}

} // namespace
