// Callback timers on a loop with a manual clock: periods, restarts and stops from inside other ticks.
#include "factory/CallbackTimer.h"
#include "platform/EventLoop.h"

#include <gtest/gtest.h>

namespace {

TEST(CallbackTimer, ARepeatingTimerTicksEveryPeriodAndTwoStartsLeaveOneTimer) {
    platform::ManualClock clock;
    platform::EventLoop loop(clock);
    CallbackTimer timer;
    int first = 0, second = 0;
    ASSERT_TRUE(timer.StartRepeating(50, [&] { ++first; }));
    ASSERT_TRUE(timer.StartRepeating(50, [&] { ++second; }));
    for (int i = 0; i < 3; ++i) {
        clock.Advance(50);
        loop.RunPending();
    }
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 3);
    timer.Stop();
    clock.Advance(200);
    loop.RunPending();
    EXPECT_EQ(second, 3);
    EXPECT_FALSE(timer.IsRunning());
}

TEST(CallbackTimer, ATickDueTogetherWithTheOneThatStopsItCallsNothing) {
    platform::ManualClock clock;
    platform::EventLoop loop(clock);
    CallbackTimer stopper, stopped;
    int stoppedTicks = 0;
    stopper.Start(20, [&] { stopped.Stop(); });
    stopped.StartRepeating(20, [&] { ++stoppedTicks; });
    clock.Advance(20); // both are due now; the earlier one stops the other first
    loop.RunPending();
    EXPECT_EQ(stoppedTicks, 0);

    // A timer that goes away with its tick due calls nothing either.
    int gone = 0;
    {
        CallbackTimer shortLived;
        shortLived.StartRepeating(10, [&] { ++gone; });
        clock.Advance(10);
    }
    loop.RunPending();
    EXPECT_EQ(gone, 0);
}

TEST(CallbackTimer, ACallbackThatWantsOneCallStopsItsOwnTimer) {
    platform::ManualClock clock;
    platform::EventLoop loop(clock);
    CallbackTimer timer;
    int ticks = 0;
    timer.StartRepeating(30, [&] {
        ++ticks;
        timer.Stop();
    });
    for (int i = 0; i < 4; ++i) {
        clock.Advance(30);
        loop.RunPending();
    }
    EXPECT_EQ(ticks, 1);
}

} // namespace
