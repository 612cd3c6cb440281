/*
 * Checks when a document change leads to a scene browser rebuild, using a clock that moves only
 * when a test moves it. IncrementDatabaseRevision records a change, RunFor advances the clock and
 * runs the loop, and the callback installed in SetUp stores the clock's time in rebuilds, so the
 * tests can count and date the notices. Subset mode, the factories' callback and the shutdown flag
 * are each tried as a reason to hold the notice back.
 */
#include "DocumentTestSupport.h"
#include "core/Globals.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"

namespace {

// The change notice on a loop whose clock the test steps.
class ChangeNoticeTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        Db()->SetCurrentFile(u"/models/part.3dm", CurrentFile_Normal);
        GetDocumentServices().updateSceneBrowser = [this] { rebuilds.push_back(clock.NowMs()); };
    }
    void TearDown() override {
        // The timer is stopped here, before the fixture's loop and clock members are destroyed.
        Db()->GetChangeTimer().Stop();
        Db()->SetSubsetModeActive(false);
        Db()->SetCurrentFile(u"", CurrentFile_Normal);
        DocumentTest::TearDown();
    }
    // Steps the clock in 5 ms steps, running what is due after each.
    void RunFor(std::uint64_t ms) {
        // The length is rounded up to a multiple of 5: RunFor(12) takes three steps and moves the
        // clock 15 ms.
        for (std::uint64_t t = 0; t < ms; t += 5) {
            clock.Advance(5);
            loop.RunPending();
        }
    }

    platform::ManualClock clock{100000};
    platform::EventLoop loop{clock};
    std::vector<std::uint64_t> rebuilds;
};

TEST_F(ChangeNoticeTest, BurstOfChangesGivesOneNoticeAfterTheQuietPeriod) {
    // 100 changes within 50 ms.
    std::uint64_t last = 0;
    for (int i = 0; i < 100; ++i) {
        IncrementDatabaseRevision();
        last = clock.NowMs();
        if (i % 2)
            clock.Advance(1);
        loop.RunPending();
    }
    EXPECT_TRUE(rebuilds.empty());
    EXPECT_FALSE(Db()->IsCurrentFileChanged()) << "published only by the notice";
    RunFor(1000);
    ASSERT_EQ(rebuilds.size(), 1u);
    // The last change falls at 100049, after 49 single steps, so a notice is accepted from 100299
    // to 100424.
    EXPECT_GE(rebuilds[0], last + 250);
    EXPECT_LE(rebuilds[0], last + 250 + 125);
    EXPECT_TRUE(Db()->IsCurrentFileChanged());
    EXPECT_FALSE(Db()->GetChangeTimer().IsRunning());

    // A later change gives a second notice; a quiet period without changes gives none.
    RunFor(1000);
    EXPECT_EQ(rebuilds.size(), 1u);
    IncrementDatabaseRevision();
    RunFor(1000);
    EXPECT_EQ(rebuilds.size(), 2u);
}

TEST_F(ChangeNoticeTest, SubsetModeHoldsTheNotice) {
    Db()->SetSubsetModeActive(true);
    IncrementDatabaseRevision();
    RunFor(2000);
    EXPECT_TRUE(rebuilds.empty());
    EXPECT_TRUE(Db()->GetChangeTimer().IsRunning());
    Db()->SetSubsetModeActive(false);
    // The quiet period ran out during the hold, so 200 ms, less than the 250 of a fresh wait, must
    // be enough.
    RunFor(200);
    EXPECT_EQ(rebuilds.size(), 1u);
}

TEST_F(ChangeNoticeTest, FactoriesHoldTheNoticeWhileTheySaySo) {
    bool hold = true;
    GetDocumentServices().factoriesHoldChangeNotice = [&] { return hold; };
    IncrementDatabaseRevision();
    RunFor(1000);
    EXPECT_TRUE(rebuilds.empty());
    hold = false;
    RunFor(200);
    EXPECT_EQ(rebuilds.size(), 1u);
}

// A change made on another loop moves the timer there; the old loop's timer stops without a notice.
TEST_F(ChangeNoticeTest, TimerFollowsTheLoopOfTheLastChange) {
    IncrementDatabaseRevision();
    {
        platform::ManualClock otherClock{5000};
        platform::EventLoop other{otherClock};
        IncrementDatabaseRevision();
        EXPECT_TRUE(Db()->GetChangeTimer().IsRunning());
        for (int i = 0; i < 100; ++i) {
            // Only otherClock moves in this block, by 500 ms in all. The callback still reads the
            // fixture's clock, so just the number of entries is checked, not their times.
            otherClock.Advance(5);
            other.RunPending();
        }
        EXPECT_EQ(rebuilds.size(), 1u) << "the notice came on the other loop";
        EXPECT_FALSE(Db()->GetChangeTimer().IsRunning());
    }
    RunFor(1000);
    EXPECT_EQ(rebuilds.size(), 1u) << "the first loop's timer gave no second notice";
    EXPECT_TRUE(loop.GetQueue().GetTimers().IsEmpty()) << "and it is gone";
}

TEST_F(ChangeNoticeTest, ShutdownStartsNoTimer) {
    Db()->GetChangeTimer().Stop();
    g_ShuttingDown = true;
    IncrementDatabaseRevision();
    // The flag is global, so it is cleared before teardown and later tests run.
    g_ShuttingDown = false;
    EXPECT_FALSE(Db()->GetChangeTimer().IsRunning());
}

} // namespace
