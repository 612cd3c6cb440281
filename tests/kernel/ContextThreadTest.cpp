/*
 * Tests that kernel contexts belong to threads: a thread gets the same pair on repeated requests,
 * settings refuse calls from another thread, and nlib memory comes from the calling thread's own
 * pool. A global count of live contexts shows whether they are freed, by an explicit release or by
 * the thread ending. The last test turns this round and lets several threads read one curve and
 * one plane at once, expecting the same cached OpenCASCADE objects. Counts are compared with a
 * starting value, since contexts of the main thread may already exist.
 */
#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwPlane.h"
#include "kernel/nlib/gw_Records.h"

#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <thread>

namespace {

TEST(ContextTest, SameThreadGetsTheSameContexts) {
    IwContext& a = GetKernelContext();
    IwContext& b = GetKernelContext();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(&GetNLibContext(), &GetNLibContext());
    EXPECT_NE(&a, &GetNLibContext());
    // The two contexts differ in memory: the geometry one has no pool, while the nlib one must
    // have a pool, with an initial size of 0x100000, or 1,048,576.
    EXPECT_EQ(a.GetMemoryPool(), nullptr);
    ASSERT_NE(GetNLibContext().GetMemoryPool(), nullptr);
    EXPECT_EQ(GetNLibContext().GetMemoryPool()->GetInitialSize(), 0x100000u);
}

TEST(ContextTest, ProgramContextsHaveTheirSettings) {
    // Made directly instead of fetched for the thread, so the test owns it and deletes it.
    std::unique_ptr<IwContext> context(CreateKernelContext(nullptr));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->GetSizes().objectBlock, 1000);
    EXPECT_EQ(context->GetSizes().topologyBlock, 200);
    EXPECT_EQ(context->GetSizes().geometryBlock, 200);
    EXPECT_EQ(context->GetSizes().attributeBlock, 200);
    EXPECT_EQ(context->GetMaxTessellationPoints(), 20000);
    EXPECT_EQ(context->GetMaxSolutions(), 20000);
    EXPECT_NE(context->SetMaxSolutions(0), IW_SUCCESS);
}

TEST(ContextTest, SettingsRefuseOtherThreads) {
    std::unique_ptr<IwContext> context(CreateKernelContext(nullptr));
    IwStatus fromOther = IW_SUCCESS;
    // The join orders the thread's write before the read below, so a plain variable is enough.
    std::thread([&] { fromOther = context->SetMaxSolutions(5); }).join();
    EXPECT_EQ(fromOther, IW_ERR_WRONG_THREAD);
    // The old value shows that the refused call changed nothing.
    EXPECT_EQ(context->GetMaxSolutions(), 20000);
}

TEST(ContextTest, NLibMemoryComesFromTheCallingThreadsPool) {
    IwMemoryPool* pool = GetNLibContext().GetMemoryPool();
    size_t before = pool->GetBlocksInUse();
    void* block = nlib_alloc(100);
    ASSERT_NE(block, nullptr);
    // The pool is found from the block alone, without naming a context.
    EXPECT_EQ(IwMemoryPool::PoolOf(block), pool);
    EXPECT_EQ(pool->GetBlocksInUse(), before + 1);
    nlib_free(block);
    EXPECT_EQ(pool->GetBlocksInUse(), before);
    // Null is accepted, as with the standard free.
    nlib_free(nullptr);
}

TEST(ContextTest, BracketFreesEverythingItMade) {
    IwMemoryPool* pool = GetNLibContext().GetMemoryPool();
    size_t before = pool->GetBytesInUse();
    {
        gw_Bracket bracket;
        ASSERT_NE(bracket.AllocCurve(5, 3, 3, true), nullptr);
        ASSERT_NE(bracket.AllocSurface(4, 3, 2, 1, false), nullptr);
        // Without this check the test would also pass if the bracket took nothing from the pool.
        EXPECT_GT(pool->GetBytesInUse(), before);
    }
    EXPECT_EQ(pool->GetBytesInUse(), before);
}

// Four threads each make their contexts, use them, and clear them as the thread's cleanup does.
TEST(ContextTest, EachThreadGetsItsOwnContextsAndClearingFreesThem) {
    constexpr int kThreads = 4;
    const long liveBefore = IwContext::GetLiveContextCount();
    std::array<IwContext*, kThreads> geometry{}, nlib{};
    std::array<IwMemoryPool*, kThreads> pools{};
    // Threads write only their own elements, so no lock is needed. This relies on
    // std::array<bool>, since std::vector<bool> packs neighbours into shared bytes.
    std::array<bool, kThreads> hadAfterClear{};
    std::array<bool, kThreads> curveOk{};
    long liveWhileAllHold = 0;
    // The completion step runs once, when the fourth thread arrives and before any is let go, so
    // it counts while all eight contexts exist. The standard requires it to be noexcept.
    std::barrier allMade(kThreads, [&]() noexcept { liveWhileAllHold = IwContext::GetLiveContextCount(); });
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            geometry[i] = &GetKernelContext();
            nlib[i] = &GetNLibContext();
            pools[i] = nlib[i]->GetMemoryPool();
            {
                // The inner block ends the curve before the release below frees the context it
                // lives in.
                IwBSplineCurve curve(GetKernelContext());
                double knots[] = {0, 0, 1, 1};
                double points[] = {0, 0, 0, double(i), 1, 1};
                curveOk[i] = curve.SetExpert(3, 1, 5, 0, 4, knots, false, 3, points) == IW_SUCCESS &&
                             &curve.GetContext() == geometry[i] && geometry[i]->GetObjectCount() == 1;
                void* block = nlib_alloc(64);
                curveOk[i] = curveOk[i] && IwMemoryPool::PoolOf(block) == pools[i];
                nlib_free(block);
            }
            allMade.arrive_and_wait();
            ReleaseThreadKernelContexts();
            hadAfterClear[i] = HasThreadKernelContexts();
        });
    for (auto& t : threads)
        t.join();

    // Two contexts for each of four threads add 8 to the starting count.
    EXPECT_EQ(liveWhileAllHold, liveBefore + 2 * kThreads);
    EXPECT_EQ(IwContext::GetLiveContextCount(), liveBefore) << "clearing freed every thread's contexts";
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_TRUE(curveOk[i]) << i;
        EXPECT_FALSE(hadAfterClear[i]) << i;
        EXPECT_NE(geometry[i], nlib[i]);
        for (int j = 0; j < i; ++j) {
            // The pointers are stale by now and only their addresses are compared. The contexts
            // were all alive together at the barrier, so no address can have been reused between
            // threads.
            EXPECT_NE(geometry[i], geometry[j]);
            EXPECT_NE(nlib[i], nlib[j]);
            EXPECT_NE(pools[i], pools[j]);
        }
    }
}

TEST(ContextTest, ClearingTwiceIsHarmlessAndNextUseMakesNewContexts) {
    // A thread of its own keeps the releases away from the main thread's contexts, which other
    // tests share.
    std::thread([] {
        GetKernelContext();
        ReleaseThreadKernelContexts();
        ReleaseThreadKernelContexts();
        EXPECT_FALSE(HasThreadKernelContexts());
        IwContext& again = GetKernelContext();
        EXPECT_TRUE(again.IsSameThread());
        ReleaseThreadKernelContexts();
    }).join();
}

TEST(ContextTest, ThreadEndingWithoutClearingStillFreesItsContexts) {
    const long before = IwContext::GetLiveContextCount();
    // Nothing is released by hand, so ending the thread has to free both contexts; the count is
    // read after the join.
    std::thread([] {
        GetKernelContext();
        GetNLibContext();
    }).join();
    EXPECT_EQ(IwContext::GetLiveContextCount(), before);
}

// Threads that read one curve and one surface at once build their OpenCASCADE forms on first use; all of
// them must get the one form that stays cached (run under ThreadSanitizer to see the race).
TEST(ContextTest, ThreadsReadingOneGeometryShareItsOcctForm) {
    constexpr int kThreads = 4;
    IwBSplineCurve curve(GetKernelContext());
    double knots[] = {0, 0, 1, 1};
    double points[] = {0, 0, 0, 1, 2, 3};
    ASSERT_EQ(curve.SetExpert(3, 1, 5, 0, 4, knots, false, 3, points), IW_SUCCESS);
    IwPlane plane(GetKernelContext(), IwAxis2Placement(), IwExtent2d(0, 0, 1, 1));
    for (int round = 0; round < 20; ++round) {
        // Announces a change without making one, so the cached form is dropped and each round
        // races the first use again. Otherwise later rounds would only read what the first one
        // built.
        curve.Notify(IW_NOTIFY_BEFORE_CHANGE);
        curve.Notify(IW_NOTIFY_AFTER_CHANGE);
        plane.Notify(IW_NOTIFY_BEFORE_CHANGE);
        plane.Notify(IW_NOTIFY_AFTER_CHANGE);
        std::array<const Geom_Curve*, kThreads> curves{};
        std::array<const Geom_Surface*, kThreads> surfaces{};
        std::barrier start(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                // Holds the threads until all four are ready, so that their reads overlap.
                start.arrive_and_wait();
                curves[i] = curve.GetGeomCurve().get();
                surfaces[i] = plane.GetGeomSurface().get();
            });
        for (auto& t : threads)
            t.join();
        for (int i = 0; i < kThreads; ++i) {
            ASSERT_NE(curves[i], nullptr);
            // A thread that got a form of its own, built but not kept, shows up as an address
            // different from the cached one.
            EXPECT_EQ(curves[i], curve.GetGeomCurve().get()) << "round " << round << " thread " << i;
            EXPECT_EQ(surfaces[i], plane.GetGeomSurface().get()) << "round " << round << " thread " << i;
        }
    }
}

} // namespace
