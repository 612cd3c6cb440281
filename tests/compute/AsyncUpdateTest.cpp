// Factories computed in the factory process, with a real vyncompute child and the main loop on a manual
// clock: the job's road there and back, the throttle of updates that come too fast, the "Calculating"
// sign, commit's wait, failures and crashes. A "line" factory is switched to asynchronous computation.
#include <gtest/gtest.h>

#include "TestMain.h"
#include "com/Variant.h"
#include "core/Log.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectList.h"
#include "factory/ActiveFactories.h"
#include "factory/AsyncFactoryJob.h"
#include "factory/AsyncUpdate.h"
#include "factory/CallbackTimer.h"
#include "factory/CommandManager.h"
#include "factory/ComputeProcess.h"
#include "factory/FactoryRegistry.h"
#include "factory/FactoryStateText.h"
#include "factory/GeometryFactoryBase.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "geometry/ScriptValueObjects.h"
#include "platform/EventLoop.h"
#include "platform/TimerQueue.h"

#include <csignal>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace {

// Has to outlast the worker's own patience with the shared section, since one test keeps the
// section held until the worker gives up and reports a failure.
constexpr std::uint32_t kReplyWaitMs = 20000;

// A factory the registry does not know: the worker cannot re-create it and answers a failure.
class UnknownToWorkerFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"notinregistry")
    void ProcessObjects(GeomObjectVector&, GeomObjectVector& created) override {
        // Counts computations in this process. The worker has its own memory, so nothing it does
        // can raise the count, and 0 after update() means the work was left to the job.
        ++runsHere;
        created.emplace_back(ToIVynGeomObject(CreatePointObject({7, 8, 9})));
    }
    int runsHere = 0;
};
// The class body has no declaration of its own for this method; VYN_FACTORY_CLASS brings it, so a
// factory class added here needs a definition like this one.
void UnknownToWorkerFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnNoInputDescriptors(table, count);
}

// Replaces each point of its input one for one with a copy one unit further along x (computed here).
class NudgeFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"nudge")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override {
        std::vector<GeomObjectBase*> inputs;
        CollectFactoryInputObjects(this, inputs);
        // Inputs that are not points are passed over and leave no entry in either list. A point at
        // (0,0,0) gives one original and one created point at (1,0,0).
        for (GeomObjectBase* input : inputs)
            if (PointObject* point = AsPointObject(input)) {
                PointObject* moved = CreatePointObject(point->GetPoint() + Point3d(1, 0, 0));
                originals.emplace_back(ToIVynGeomObject(point));
                created.emplace_back(ToIVynGeomObject(moved));
                // The relation ties the old point to its successor. The history tests build on it:
                // a curve whose history names the old point is remade with the new point's id as
                // its parent.
                RelateObjects(point, moved, Relation_ReplacesOneForOne);
            }
    }
};
void NudgeFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

class AsyncUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Factories that an earlier test left live are cancelled while the document holding their
        // previews still exists; the document is replaced after that.
        CancelActiveFactories();
        GetGeometryDatabase()->BeginNewDocument();
    }
    void TearDown() override {
        if (HasFailure())
            std::cerr << core::ReadLog();
        // A test that stops at a failed ASSERT may still hold the section. It is let go before the
        // factories are cancelled and the worker is stopped, and the document is emptied last.
        ReleaseSection();
        CancelActiveFactories();
        Process().Stop();
        GetGeometryDatabase()->BeginNewDocument();
    }

    // This is the command manager's own process object, shared by the whole test program. TearDown
    // stops it, so a test's first job has to start a worker of its own.
    static ComputeProcess& Process() { return GetCommandManager()->m_factoryProcess; }

    // A live asynchronous "line" from start to end.
    ComPtr<GeometryFactoryBase> MakeLine(const Point3d& start, const Point3d& end) {
        ComPtr<IVynGeometryFactory> made;
        EXPECT_EQ(CreateFactory(u"line", nullptr, &made), S_OK);
        // Puts the line among the active factories, so that CancelActiveFactories in TearDown
        // finds it if the test ends before commit or cancel.
        AddActiveFactory(made.Get());
        ComPtr<GeometryFactoryBase> line(dynamic_cast<GeometryFactoryBase*>(made.Get()));
        // This flag sends the line's update() to the worker. It is set before the first update, so
        // nothing has been computed in this process when a test begins.
        line->asyncAllowed = true;
        SetEnd(line.Get(), 0, start);
        SetEnd(line.Get(), 1, end);
        return line;
    }
    // Index 0 is the start and index 1 the end. A failed ASSERT leaves just this helper and not
    // the test that called it, though the test is still marked as failed.
    static void SetEnd(GeometryFactoryBase* line, std::uint32_t index, const Point3d& p) {
        Variant value;
        ASSERT_EQ(PointToVariant(p, &value), S_OK);
        ASSERT_EQ(line->setInput(index, value), S_OK);
    }
    // asyncTransaction is 0 whenever no job is in flight, so this also succeeds at once if no job
    // was ever sent. Tests therefore check for a nonzero value after update() before they wait. A
    // failure reply ends the wait just as a good one does.
    static bool WaitForReply(GeometryFactoryBase* factory) {
        return WaitFor([&] { return factory->asyncTransaction == 0; }, kReplyWaitMs);
    }
    // Looks through the whole document, previews included, and skips objects that are not curves.
    // A preview left behind by a replaced job would show up here as a second curve.
    static std::vector<Curve*> DocumentCurves() {
        std::vector<Curve*> curves;
        for (const auto& object : GetGeometryDatabase()->GetObjects())
            if (Curve* curve = AsCurve(object.Get()))
                curves.push_back(curve);
        return curves;
    }
    // Gives null for no created object, for more than one, and for a single one that is not a
    // curve. Callers have to check the result before they use it.
    static Curve* OnlyCreatedCurve(GeometryFactoryBase* factory) {
        const GeomObjectVector& created = factory->GetCreatedObjectVector();
        return created.size() == 1 ? AsCurve(GetGeomObjectBaseOf(created[0].Get())) : nullptr;
    }

    // Holding the section keeps the worker's reply back (it waits for the section) until released.
    bool TryHoldSection() {
        // The section's mutex is named after the pid of the main program, which here is the test
        // itself, so this opens the same mutex that the worker waits for.
        m_mutex = platform::SharedMemoryMutex::Open(BuildSharedMemoryMutexName(getpid()));
        m_hold = std::make_unique<SharedMemoryMutexLock>(m_mutex.get());
        // Lock(0) does not wait: if the worker has the section already, the attempt fails and the
        // caller tries again with another job. Both members are then reset, so a failed attempt
        // leaves nothing half held.
        if (m_mutex && m_hold->Lock(0))
            return true;
        ReleaseSection();
        return false;
    }
    // Sends a job of the factory and holds its reply back. The worker may be quicker than the test and
    // take the section first: that job is let through and the next one held.
    void UpdateAndHoldTheReply(GeometryFactoryBase* factory) {
        // A lost race costs one complete job: its reply is awaited before the next update, which
        // therefore meets no job in flight and is not postponed. A failed ASSERT leaves just this
        // method, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        for (int attempt = 0; attempt < 50; ++attempt) {
            ASSERT_EQ(factory->update(), S_OK);
            ASSERT_NE(factory->asyncTransaction, 0u);
            if (TryHoldSection())
                return;
            ASSERT_TRUE(WaitForReply(factory));
        }
        FAIL() << "the worker always answered before the section could be held";
    }

    void ReleaseSection() {
        // The lock was built on a raw pointer to the mutex, so it has to go first. Calling this
        // with nothing held does no harm, and TearDown relies on that.
        m_hold.reset();
        m_mutex.reset();
    }

    // Timers on this clock move only when a test calls Advance, so delays can be checked to the
    // millisecond. The worker is a real process and takes real time, which is why replies are
    // awaited with WaitFor instead.
    platform::ManualClock clock{100000};
    // Built on the clock, so it must be declared after it.
    platform::EventLoop loop{clock};
    static bool CalculatingShown() { return GetCommandManager()->IsCalculatingShown(); }

private:
    // Members are destroyed in reverse order, so with this order the lock goes before the mutex it
    // points to, as in ReleaseSection.
    std::unique_ptr<platform::SharedMemoryMutex> m_mutex;
    std::unique_ptr<SharedMemoryMutexLock> m_hold;
};

TEST_F(AsyncUpdateTest, AJobIsComputedInTheWorkerAndItsCurveComesBack) {
    auto line = MakeLine({0, 0, 0}, {3, 4, 0});
    ASSERT_EQ(line->update(), S_OK);
    ASSERT_NE(line->asyncTransaction, 0u) << "the update went to the worker";
    EXPECT_EQ(GetAsyncFactory(), line.Get());
    EXPECT_TRUE(DocumentCurves().empty()) << "nothing is computed here";
    const pid_t worker = Process().GetProcessId();
    EXPECT_NE(worker, 0);
    EXPECT_NE(worker, getpid());

    ASSERT_TRUE(WaitForReply(line.Get()));
    EXPECT_EQ(GetAsyncFactory(), nullptr);
    auto curves = DocumentCurves();
    ASSERT_EQ(curves.size(), 1u);
    Curve* curve = OnlyCreatedCurve(line.Get());
    // The same object must stand in the document and in the factory's created list. Two equal
    // copies would leave one behind when the factory is cancelled.
    ASSERT_EQ(curve, curves[0]);
    EXPECT_NE(curve->GetId(), GUID_NULL);
    EXPECT_EQ(GetGeometryDatabase()->FindObjectById(curve->GetId()), curve) << "it reads back with its id";
    EXPECT_LT(PointDistance(curve->GetStartPoint(), {0, 0, 0}), 1e-12);
    EXPECT_LT(PointDistance(curve->GetEndPoint(), {3, 4, 0}), 1e-12);
    EXPECT_FALSE(curve->IsHitTestOn()) << "a preview cannot be picked";
    EXPECT_FALSE(CalculatingShown()) << "a quick job shows no sign";

    // Commit keeps the curve that the reply brought and makes it pickable. The count stays at one,
    // so nothing is added a second time.
    ASSERT_EQ(line->commit(), S_OK);
    EXPECT_EQ(line->GetState(), FactoryState_Committed);
    ASSERT_EQ(DocumentCurves().size(), 1u);
    EXPECT_TRUE(DocumentCurves()[0]->IsHitTestOn());
}

TEST_F(AsyncUpdateTest, CommitWaitsForTheJobInFlight) {
    auto line = MakeLine({1, 0, 0}, {1, 5, 0});
    ASSERT_EQ(line->update(), S_OK);
    ASSERT_NE(line->asyncTransaction, 0u);
    // No WaitForReply comes before this: commit itself must hold on until the job's curve has
    // arrived. If it returned earlier, the document would be empty at the checks below.
    ASSERT_EQ(line->commit(), S_OK);
    EXPECT_EQ(line->GetState(), FactoryState_Committed);
    auto curves = DocumentCurves();
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_LT(PointDistance(curves[0]->GetEndPoint(), {1, 5, 0}), 1e-12);
    EXPECT_TRUE(curves[0]->IsHitTestOn());
    EXPECT_FALSE(HasActiveFactories());
}

TEST_F(AsyncUpdateTest, UpdatesThatComeTooFastWaitForTheThrottle) {
    struct Case {
        std::uint32_t gap;   // ms between the job's start and the next update
        std::uint32_t delay; // ms the postponed update waits
    };
    // The wait fills up 250 ms from the job's start, but is never under 20 ms. A gap of 100 leaves
    // 150 and a gap of 0 leaves 250; a gap of 245 would leave 5, which is raised to 20.
    for (const Case c : {Case{100, 150}, Case{245, 20}, Case{0, 250}}) {
        SCOPED_TRACE(c.gap);
        auto line = MakeLine({0, 0, 0}, {1, 0, 0});
        ASSERT_NO_FATAL_FAILURE(UpdateAndHoldTheReply(line.Get()));
        const std::uint32_t first = line->asyncTransaction;
        clock.Advance(c.gap);
        SetEnd(line.Get(), 1, {2, 0, 0});
        ASSERT_EQ(line->update(), S_OK);
        EXPECT_TRUE(line->delayedUpdatePending);
        EXPECT_EQ(line->asyncTransaction, first) << "the running job is kept for now";
        // Stops one millisecond short of the delay, so a throttle that fires too early is caught
        // as surely as one that never fires.
        clock.Advance(c.delay - 1);
        loop.RunPending();
        EXPECT_TRUE(line->delayedUpdatePending) << "one ms early";
        EXPECT_EQ(line->asyncTransaction, first);
        // The postponed update sends its request through the same section, so the section must be
        // free before the last millisecond makes that update due.
        ReleaseSection();
        clock.Advance(1);
        loop.RunPending();
        EXPECT_FALSE(line->delayedUpdatePending);
        EXPECT_NE(line->asyncTransaction, first) << "the newest inputs replaced the job";
        ASSERT_TRUE(WaitForReply(line.Get()));
        Curve* curve = OnlyCreatedCurve(line.Get());
        ASSERT_TRUE(curve);
        EXPECT_LT(PointDistance(curve->GetEndPoint(), {2, 0, 0}), 1e-12);
        // Takes the preview out of the document, so that the next case starts from an empty one
        // and its own curve is the only one created.
        line->cancel();
        EXPECT_TRUE(DocumentCurves().empty());
    }
}

TEST_F(AsyncUpdateTest, TheCalculatingSignShowsAfterASecondAndGoesWithTheReply) {
    auto line = MakeLine({0, 0, 0}, {0, 0, 2});
    ASSERT_NO_FATAL_FAILURE(UpdateAndHoldTheReply(line.Get()));
    // The reply is held back, so the job is sure to outlast the delay. One millisecond short of it
    // the sign must still be missing, and the next one brings it up.
    clock.Advance(kCalculatingDelayMs - 1);
    loop.RunPending();
    EXPECT_FALSE(CalculatingShown());
    clock.Advance(1);
    loop.RunPending();
    EXPECT_TRUE(CalculatingShown());
    ReleaseSection();
    ASSERT_TRUE(WaitForReply(line.Get()));
    EXPECT_FALSE(CalculatingShown()) << "the reply hides it";
    EXPECT_EQ(DocumentCurves().size(), 1u);
}

TEST_F(AsyncUpdateTest, UpdatesDuringCommitsWaitReplaceTheJobAtOnce) {
    auto line = MakeLine({0, 0, 0}, {1, 1, 0});
    ASSERT_NO_FATAL_FAILURE(UpdateAndHoldTheReply(line.Get()));
    const std::uint32_t first = line->asyncTransaction;
    // While commit waits, the inputs change again (as a script's call served in the wait would).
    std::uint32_t replacedBy = 0;
    // A timer started with 0 still needs the queue's minimum interval to pass. The clock is moved
    // by that much before commit, but the loop is not run here, so the callback first gets its
    // turn inside commit's wait.
    CallbackTimer during;
    during.Start(0, [&] {
        // The new job's request needs the section that this test is holding, so it is released
        // before update() is called.
        ReleaseSection();
        SetEnd(line.Get(), 1, {5, 5, 0});
        line->update();
        replacedBy = line->asyncTransaction;
        // Hardly any time has passed on the clock since the first job. Outside a commit, an update
        // this early would be postponed, as the throttle test shows.
        EXPECT_FALSE(line->delayedUpdatePending) << "never postponed while commit waits";
    });
    clock.Advance(platform::TimerQueue::kMinimumIntervalMs); // due as soon as commit waits
    ASSERT_EQ(line->commit(), S_OK);
    // A nonzero value proves that the callback ran and sent a job. Being different from the first
    // number proves that the job was replaced rather than kept.
    EXPECT_NE(replacedBy, 0u);
    EXPECT_NE(replacedBy, first);
    EXPECT_EQ(line->GetState(), FactoryState_Committed);
    auto curves = DocumentCurves();
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_LT(PointDistance(curves[0]->GetEndPoint(), {5, 5, 0}), 1e-12);
}

TEST_F(AsyncUpdateTest, AnUpdateMetWhileTheRequestIsWrittenFollowsIt) {
    auto line = MakeLine({0, 0, 0}, {1, 0, 0});
    // Due as soon as the request's first chunk waits for the worker (that wait serves the loop).
    int nested = 0;
    CallbackTimer during;
    during.Start(0, [&] {
        ++nested;
        SetEnd(line.Get(), 1, {9, 0, 0});
        // This call arrives while the outer update() is still writing to the section. It must not
        // start a second request in the middle of the first, so it is kept as a postponed update.
        line->update();
    });
    clock.Advance(platform::TimerQueue::kMinimumIntervalMs);
    ASSERT_EQ(line->update(), S_OK);
    // Checked before the loop is run again, so a count of 1 shows that the callback ran inside
    // update() itself.
    ASSERT_EQ(nested, 1);
    ASSERT_NE(line->asyncTransaction, 0u) << "the request went out whole";
    EXPECT_TRUE(line->delayedUpdatePending) << "the newer inputs follow";
    clock.Advance(kAsyncShortestDelayMs);
    // Both conditions are needed. Between the first reply and the start of the postponed update no
    // job is in flight, and a wait on asyncTransaction alone could end there with the curve to
    // (1,0,0).
    ASSERT_TRUE(
        WaitFor([&] { return line->asyncTransaction == 0 && !line->delayedUpdatePending; }, kReplyWaitMs));
    Curve* curve = OnlyCreatedCurve(line.Get());
    ASSERT_TRUE(curve);
    EXPECT_LT(PointDistance(curve->GetEndPoint(), {9, 0, 0}), 1e-12);
}

TEST_F(AsyncUpdateTest, AnEmptyReplyEmptiesThePreviewAndRenewsTheWorker) {
    auto line = MakeLine({0, 0, 0}, {1, 0, 0});
    ASSERT_EQ(line->update(), S_OK);
    ASSERT_TRUE(WaitForReply(line.Get()));
    ASSERT_EQ(DocumentCurves().size(), 1u);
    const pid_t first = Process().GetProcessId();

    SetEnd(line.Get(), 1, {0, 0, 0}); // coincident ends: the worker makes nothing
    ASSERT_EQ(line->update(), S_OK);
    ASSERT_NE(line->asyncTransaction, 0u);
    // An empty reply counts as a result: it ends the job and clears the earlier preview, instead
    // of leaving the old curve in place.
    ASSERT_TRUE(WaitForReply(line.Get()));
    EXPECT_TRUE(DocumentCurves().empty());
    EXPECT_TRUE(line->GetCreatedObjectVector().empty());
    // The flag is just a request. The old worker is replaced when the next job needs one, so the
    // new pid can be seen only after the following update().
    EXPECT_TRUE(Process().restartRequested);

    SetEnd(line.Get(), 1, {0, 2, 0});
    ASSERT_EQ(line->update(), S_OK);
    EXPECT_NE(Process().GetProcessId(), first) << "the next job runs in a fresh worker";
    ASSERT_TRUE(WaitForReply(line.Get()));
    EXPECT_EQ(DocumentCurves().size(), 1u);
}

TEST_F(AsyncUpdateTest, AReplyForAnotherTransactionChangesNothing) {
    // A complete reply of a job that is not the one in flight: a curve from (9,9,9). It is taken in
    // before the job is sent and handed on once the loop runs, with the job in flight.
    CComClassPtr<Curve> stray(CreateLineObject({9, 9, 9}, {10, 9, 9}));
    ASSERT_TRUE(stray);
    // No job has been sent yet in this test, so the shared objects that a request would otherwise
    // find ready are created by hand before the sender uses them.
    ASSERT_TRUE(CreateSharedTransferObjects());
    {
        InterProcessMemorySender sender;
        ComputeProcess& process = GetConnectedFactoryProcess();
        // The test plays the worker's part. The callback tells this process that a chunk is ready,
        // so it reads its own writing, and the last argument is the transaction number the reply
        // claims to answer.
        ASSERT_TRUE(sender.Begin(
            static_cast<std::uint32_t>(getpid()),
            [&] {
                process.onChunkReady();
                return true;
            },
            0xFFFF0000u));
        sender.AddString(u"4 line V1\n0\n");
        sender.AddObjects({stray.Get()}, true, true, false);
        sender.AddObjects({}, true, false, false);
        sender.AddIds({});
        ASSERT_TRUE(sender.End());
    }
    auto line = MakeLine({0, 0, 0}, {1, 0, 0});
    ASSERT_EQ(line->update(), S_OK);
    ASSERT_NE(line->asyncTransaction, 0u);
    // If the stray reply were accepted, the wait could end with the curve from (9,9,9). The start
    // point checked below tells the two curves apart.
    ASSERT_TRUE(WaitForReply(line.Get()));
    auto curves = DocumentCurves();
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0], OnlyCreatedCurve(line.Get()));
    EXPECT_LT(PointDistance(curves[0]->GetStartPoint(), {0, 0, 0}), 1e-12);
}

TEST_F(AsyncUpdateTest, AWorkerKilledMidJobEndsCommitsWaitAndCancelsTheFactory) {
    // Stands for content that was there before the factory. After the crash it must be the one
    // object left, which shows that the cleanup removes the preview and no more.
    CComClassPtr<PointObject> existing(CreatePointObject({4, 4, 4}));
    GetGeometryDatabase()->AddObject(existing.Get());
    auto line = MakeLine({0, 0, 0}, {1, 0, 0});
    ASSERT_EQ(line->update(), S_OK);
    ASSERT_TRUE(WaitForReply(line.Get()));
    ASSERT_EQ(DocumentCurves().size(), 1u);

    SetEnd(line.Get(), 1, {3, 0, 0});
    ASSERT_NO_FATAL_FAILURE(UpdateAndHoldTheReply(line.Get())); // the worker cannot answer before it dies
    const pid_t worker = Process().GetProcessId();
    CallbackTimer killer;
    // The callback runs inside commit's wait, so the worker dies while commit depends on it.
    // SIGKILL cannot be caught, so the worker has no chance to send a last message.
    killer.Start(0, [worker] { kill(worker, SIGKILL); });
    clock.Advance(platform::TimerQueue::kMinimumIntervalMs);
    // Commit answers S_OK even though the factory ends up cancelled. A caller that needs to know
    // whether the result was kept has to look at GetState().
    ASSERT_EQ(line->commit(), S_OK);
    EXPECT_EQ(line->GetState(), FactoryState_Cancelled);
    EXPECT_EQ(line->asyncTransaction, 0u);
    EXPECT_EQ(GetAsyncFactory(), nullptr);
    EXPECT_TRUE(DocumentCurves().empty()) << "the document is as before the factory";
    EXPECT_EQ(GetGeometryDatabase()->GetObjectCount(), 1u);
    EXPECT_TRUE(GetGeometryDatabase()->Contains(existing.Get()));
}

TEST_F(AsyncUpdateTest, AJobTheWorkerCannotComputeIsComputedHere) {
    auto factory = MakeCom<UnknownToWorkerFactory>();
    factory->Initialize(nullptr);
    factory->asyncAllowed = true;
    ASSERT_EQ(factory->update(), S_OK);
    ASSERT_NE(factory->asyncTransaction, 0u);
    EXPECT_EQ(factory->runsHere, 0);
    // A failure reply clears asyncTransaction too, so this wait ends and the computation in this
    // process is finished by the time the count is checked.
    ASSERT_TRUE(WaitForReply(factory.Get()));
    EXPECT_EQ(factory->runsHere, 1) << "the failure reply led to the computation here";
    ASSERT_EQ(factory->GetCreatedObjectVector().size(), 1u);
    EXPECT_EQ(factory->commit(), S_OK);
    EXPECT_EQ(factory->GetState(), FactoryState_Committed);
    // One point from one run: the commit keeps the object computed here and does not add another
    // beside it.
    EXPECT_EQ(GetGeometryDatabase()->GetObjectCount(), 1u);
}

TEST_F(AsyncUpdateTest, AReplyTheWorkerCannotPutInTheSectionStillEndsTheJob) {
    auto line = MakeLine({0, 0, 0}, {0, 0, 4});
    // The section stays held up to TearDown, so neither the reply nor anything else can pass
    // through it. The curve below can come only from a computation in this process.
    ASSERT_NO_FATAL_FAILURE(UpdateAndHoldTheReply(line.Get()));
    // The worker gives up on the section and reports the failure over the link.
    ASSERT_TRUE(WaitForReply(line.Get()));
    EXPECT_TRUE(Process().restartRequested);
    Curve* curve = OnlyCreatedCurve(line.Get());
    ASSERT_TRUE(curve) << "computed here instead";
    EXPECT_LT(PointDistance(curve->GetEndPoint(), {0, 0, 4}), 1e-12);
}

TEST_F(AsyncUpdateTest, WithoutAWorkerTheUpdateIsComputedHere) {
    // TearDown of the test before has stopped the worker, so this update has to start one and
    // fails at that. With a worker still running the path would not matter.
    ComputeProcess::SetProgramPath(u"/nonexistent/vyncompute");
    auto line = MakeLine({0, 0, 0}, {0, 3, 0});
    ASSERT_EQ(line->update(), S_OK);
    ComputeProcess::SetProgramPath({});
    EXPECT_EQ(line->asyncTransaction, 0u);
    EXPECT_EQ(DocumentCurves().size(), 1u);
}

// A point P and a curve made by "line" whose history names P through an extra object input.
class AsyncHistoryTest : public AsyncUpdateTest {
protected:
    void SetUp() override {
        AsyncUpdateTest::SetUp();
        parent = CreatePointObject({0, 0, 0});
        // The parent joins the document before the line's state is written, because that state
        // refers to it by id and the document gives out the ids.
        GetGeometryDatabase()->AddObject(parent.Get());
        ComPtr<IVynGeometryFactory> maker;
        ASSERT_EQ(CreateFactory(u"line", nullptr, &maker), S_OK);
        // This factory is never updated or committed. It serves to produce a state text, which
        // becomes the history of a curve that is built directly.
        auto* line = dynamic_cast<GeometryFactoryBase*>(maker.Get());
        SetEnd(line, 0, {0, 0, 0});
        SetEnd(line, 1, {0, 7, 0});
        ASSERT_EQ(line->createInputType(FactoryInput_Object), S_OK);
        // The object input created just above is reached at index 3. It has no part in the line's
        // shape; it is there so that the history names the parent.
        ASSERT_EQ(line->setInput(3, Variant::Dispatch(ToIVynGeomObject(parent.Get()))), S_OK);
        child = CreateLineObject({0, 0, 0}, {0, 7, 0});
        child->SetHistoryData(FactoryStateText(line));
        child->SetFlag2(GeomObjectFlag2_UpdateWithHistory, true);
        GetGeometryDatabase()->AddObject(child.Get());
        // A precondition for the tests below: if the child did not list the parent, replacing the
        // point would leave nothing to recompute and no history job would be sent.
        ASSERT_EQ(child->GetHistoryParentIds().count(parent->GetId()), 1u);

        // asyncAllowed is not set here, so the point is moved in this process and the job that
        // goes to the worker is the recomputation of the child.
        nudge = MakeCom<NudgeFactory>();
        nudge->Initialize(nullptr);
        ComPtr<ObjectList> list = CreateObjectList();
        list->Add(ToIVynGeomObject(parent.Get()));
        nudge->SetObjectListInput(0, list.Get());
    }
    void TearDown() override {
        // The nudge factory is never put among the active ones, so it is cancelled here by hand.
        // The check covers a SetUp that stopped before it was made.
        if (nudge)
            nudge->cancel();
        AsyncUpdateTest::TearDown();
    }
    bool WaitForPass() {
        // A pass can still be active at a moment when no job is in flight, so a zero transaction
        // alone does not prove that the history objects are complete.
        return WaitFor([&] { return nudge->asyncTransaction == 0 && !nudge->historyState.active; },
                       kReplyWaitMs);
    }

    CComClassPtr<PointObject> parent;
    CComClassPtr<Curve> child;
    ComPtr<NudgeFactory> nudge;
};

TEST_F(AsyncHistoryTest, AnObjectMadeFromAReplacedOneIsRecomputedInTheWorkerAndFollowsCommitOrCancel) {
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "cancel");
        if (!commit) {
            // The second round needs the parent and the child untouched, and the commit of the
            // first has removed both. The fixture is rebuilt by hand, and the test framework's own
            // TearDown then cleans up after the second round.
            TearDown();
            SetUp();
        }
        ASSERT_EQ(nudge->update(), S_OK);
        EXPECT_TRUE(nudge->asyncJobIsHistoryPass);
        ASSERT_TRUE(WaitForPass());
        ASSERT_EQ(nudge->historyCreatedObjects.size(), 1u);
        Curve* remade = AsCurve(GetGeomObjectBaseOf(nudge->historyCreatedObjects[0].Get()));
        ASSERT_TRUE(remade);
        EXPECT_TRUE(child->IsHidden()) << "the old child is hidden while the factory is live";
        EXPECT_TRUE(GetGeometryDatabase()->Contains(remade));
        EXPECT_FALSE(remade->IsHitTestOn());
        ASSERT_EQ(nudge->GetCreatedObjectVector().size(), 1u);
        GeomObjectBase* moved = GetGeomObjectBaseOf(nudge->GetCreatedObjectVector()[0].Get());
        // The remade curve must name the moved point. If it still named the old one, its history
        // would point to an object that commit takes out of the document.
        EXPECT_EQ(remade->GetHistoryParentIds().count(moved->GetId()), 1u) << "it names the new parent";
        if (commit) {
            ASSERT_EQ(nudge->commit(), S_OK);
            EXPECT_TRUE(remade->IsHitTestOn());
            EXPECT_FALSE(GetGeometryDatabase()->Contains(child.Get()));
            EXPECT_FALSE(GetGeometryDatabase()->Contains(parent.Get()));
            EXPECT_TRUE(GetGeometryDatabase()->Contains(moved));
        } else {
            ASSERT_EQ(nudge->cancel(), S_OK);
            EXPECT_FALSE(child->IsHidden());
            EXPECT_FALSE(GetGeometryDatabase()->Contains(remade));
            EXPECT_TRUE(GetGeometryDatabase()->Contains(child.Get()));
            EXPECT_FALSE(parent->IsHidden());
        }
    }
}

TEST_F(AsyncHistoryTest, ANormalUpdateCancelsAHistoryJobWithoutWaiting) {
    ASSERT_NO_FATAL_FAILURE(UpdateAndHoldTheReply(nudge.Get()));
    ASSERT_TRUE(nudge->asyncJobIsHistoryPass);
    const std::uint32_t historyJob = nudge->asyncTransaction;
    // The first update moved the point in this process. From here on the factory's own computation
    // goes to the worker as well, so the next update is a normal job that meets a history job.
    nudge->asyncAllowed = true;
    // The section is let go for the new job; the history job's reply cannot be taken before the update.
    ReleaseSection();
    // The clock has not moved since the history job began. Between two normal jobs this gap of 0
    // would mean a wait of 250 ms; a history job is dropped at once instead.
    ASSERT_EQ(nudge->update(), S_OK);
    EXPECT_FALSE(nudge->delayedUpdatePending) << "not held back by the throttle";
    EXPECT_FALSE(nudge->asyncJobIsHistoryPass);
    EXPECT_NE(nudge->asyncTransaction, historyJob);
    // The worker does not know the factory: the update is computed here and the pass runs again.
    ASSERT_TRUE(WaitForPass());
    EXPECT_EQ(nudge->historyCreatedObjects.size(), 1u);
    EXPECT_TRUE(child->IsHidden());
}

TEST(AsyncJobObjects, FaceIdsResolveThroughTheJobsObjectsWhileTheJobRuns) {
    GetGeometryDatabase()->BeginNewDocument();
    CComClassPtr<BRep> box(CreateBoxObject(ParamPlane(), 1, 2, 3));
    ASSERT_TRUE(box);
    std::vector<GeomObjectBase*> faces;
    // The walk over sub-objects may meet other kinds than faces, so they are filtered. A box has
    // six faces, which the check below confirms.
    for (GeomObjectBase* sub = box->GetFirstSubObject(); sub; sub = box->GetNextSubObject(sub))
        if (AsFace(sub))
            faces.push_back(sub);
    ASSERT_EQ(faces.size(), 6u);
    // Ids as the objects of a request carry them (the document gave them in the main program).
    box->SetId(CreateObjectId());
    for (GeomObjectBase* face : faces)
        face->SetId(CreateObjectId());
    {
        // The box was never added to the document, so during this block its faces can be found by
        // id only through the map. The end of the block destroys the map and with it that way of
        // finding them.
        JobObjectMap map({CComClassPtr<GeomObjectBase>(box.Get())});
        for (GeomObjectBase* face : faces) {
            ASSERT_NE(face->GetId(), GUID_NULL);
            EXPECT_EQ(FindFaceObjectById(face->GetId()), face);
            EXPECT_EQ(map.GetIdMap().at(face->GetId()).object, face);
        }
        EXPECT_EQ(map.GetIdMap().at(box->GetId()).object, box.Get());
    }
    // Afterwards the (empty) document is asked again.
    EXPECT_EQ(FindFaceObjectById(faces[0]->GetId()), nullptr);
}

} // namespace
