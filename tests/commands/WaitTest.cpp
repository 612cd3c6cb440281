// Waits of command code: how a wait ends (events, cancels, quits, a pending or cancelling command), what
// is kept while nobody waits (cancels, events, recent clicks) and how cancels spread to the command.
#include "CommandTestSupport.h"

#include "com/BStr.h"

namespace {

// Checks the outcome of waits by blocking in them for real: a task posted beforehand runs inside
// the wait's loop and supplies the event, cancel or finish that ends it. Tests that post no task
// rely on state already in place, such as a queued cancel or a pending command, to end the wait.
// The outcome is then read back through the wait's text getters and the command manager's
// cancelling flag. Command, queue and cancel state is shared between waits, so the order of steps
// within a test matters.
std::u16string EventText(WaitableObject& w) {
    BSTR text = nullptr;
    EXPECT_EQ(w.GetEventText(&text), S_OK);
    std::u16string out(BStrView(text));
    SysFreeString(text);
    return out;
}

std::u16string ReasonText(WaitableObject& w) {
    BSTR text = nullptr;
    EXPECT_EQ(w.GetCancelReasonText(&text), S_OK);
    // The string is copied out before the BSTR is freed; the view alone would be left dangling.
    std::u16string out(BStrView(text));
    SysFreeString(text);
    return out;
}

// Fakes the command state by setting the manager's pointers directly; no command is executed, so
// "undo" and "redo" serve only as non-null commands.
class WaitTest : public CommandTest {
protected:
    // A command that is running as far as the waits can tell.
    void RunCommand() { manager().runningCommand = manager().GetBuiltInCommand(u"undo"); }
    void TearDown() override {
        manager().runningCommand = nullptr;
        manager().pendingCommand = nullptr;
        CommandTest::TearDown();
    }
};

TEST_F(WaitTest, ResultTextsAndTheirReasons) {
    struct Case {
        std::uint32_t result;
        std::uint32_t reason;
        const char16_t* event;
        const char16_t* reasonText;
    } cases[] = {
        {WaitResult_None, 0, u"none", u"none"},
        {WaitResult_Cancel, CancelReason_Escape, u"cancel", u"escape"},
        {WaitResult_Cancel, CancelReason_AppShutdown, u"cancel", u"appshutdown"},
        {WaitResult_Event, CancelReason_Escape, u"done", u"none"}, // a reason counts only for a cancel
        {WaitResult_Delayed, 0, u"delayed", u"none"},
        {WaitResult_Finished, 0, u"finished", u"none"},
    };
    // The fields are set by hand and no wait runs, so this covers just the mapping to text. Every
    // row carries "done" as its event text, yet only the WaitResult_Event row reports it; the
    // others give their fixed word.
    for (const Case& c : cases) {
        ComPtr<BasicWaitableObject> w = MakeCom<BasicWaitableObject>();
        w->result = c.result;
        w->cancelReason = c.reason;
        w->eventText = u"done";
        EXPECT_EQ(EventText(*w), c.event);
        EXPECT_EQ(ReasonText(*w), c.reasonText);
    }
    ComPtr<BasicWaitableObject> w = MakeCom<BasicWaitableObject>();
    // 9 matches none of the results in the table, so there is no text for it. A null out pointer
    // is reported first: E_POINTER comes back even though the result is still 9.
    w->result = 9;
    BSTR text = nullptr;
    EXPECT_EQ(w->GetEventText(&text), E_FAIL);
    EXPECT_EQ(w->GetEventText(nullptr), E_POINTER);
}

TEST_F(WaitTest, EventsAndFinishEndTheWaitFromInsideTheLoop) {
    ComPtr<BasicWaitableObject> w = MakeCom<BasicWaitableObject>();
    // Runs once WaitForEvent has entered its loop, which is why the wait is already marked waiting
    // and current here.
    tasks->Post([&] {
        EXPECT_TRUE(w->waiting);
        EXPECT_EQ(waits().GetCurrent(), w.Get());
        PostCommandEvent(u"Done");
    });
    EXPECT_TRUE(w->WaitForEvent());
    EXPECT_EQ(EventText(*w), u"Done");
    EXPECT_FALSE(w->waiting);
    EXPECT_EQ(waits().GetCurrent(), nullptr);

    // The same object waits again, so the earlier "Done" must be replaced by the new outcome.
    tasks->Post([&] { w->Finish(); });
    EXPECT_TRUE(w->WaitUntilFinished());
    EXPECT_EQ(EventText(*w), u"finished");
}

TEST_F(WaitTest, TheFirstCancelOfAWaitKeepsItsReason) {
    ComPtr<BasicWaitableObject> w = MakeCom<BasicWaitableObject>();
    // Only Escape counts. The two later cancels are neither applied nor queued: a queued
    // CancelButton would surface as the reason of the next wait below, which expects "scriptcall".
    tasks->Post([&] {
        waits().Cancel(CancelReason_Escape);
        waits().Cancel(CancelReason_CancelButton);
        EXPECT_EQ(w->cancel(), S_OK);
    });
    EXPECT_FALSE(w->WaitForEvent());
    EXPECT_EQ(ReasonText(*w), u"escape");

    // While nobody waits the cancels are queued; the next wait takes the first and leaves the second.
    EXPECT_FALSE(waits().Cancel(CancelReason_ScriptCall));
    EXPECT_FALSE(waits().Cancel(CancelReason_Escape));
    // No task is posted, so the queued ScriptCall cancel alone has to end this wait.
    EXPECT_FALSE(w->WaitForEvent());
    EXPECT_EQ(ReasonText(*w), u"scriptcall");
    ASSERT_EQ(waits().GetQueuedEvents().size(), 1u);
    EXPECT_EQ(waits().GetQueuedEvents()[0].reason, CancelReason_Escape);
    // The leftover Escape would otherwise cancel the next wait before it could take "undo".
    waits().ClearQueuedEvents();

    // A queued event text is taken the same way.
    waits().PostCommandEvent(u"undo");
    EXPECT_TRUE(w->WaitForEvent());
    EXPECT_EQ(EventText(*w), u"undo");
}

TEST_F(WaitTest, AWaitStartedWhileACommandIsPendingEndsAsNewCommandStarting) {
    manager().pendingCommand = manager().GetBuiltInCommand(u"redo");
    ComPtr<BasicWaitableObject> w = MakeCom<BasicWaitableObject>();
    EXPECT_FALSE(w->WaitForEvent());
    EXPECT_EQ(ReasonText(*w), u"newcommandstarting");
    EXPECT_FALSE(w->waiting); // it never entered the loop

    // Cleared so that the next wait is ended by the cancelling flag and not by the pending command
    // again.
    manager().pendingCommand = nullptr;
    RunCommand();
    manager().cancelling = true;
    EXPECT_FALSE(w->WaitForEvent());
    EXPECT_EQ(ReasonText(*w), u"cancelbutton");
}

TEST_F(WaitTest, CancelSpreadsToTheCommandUnlessNestedCancelIsAllowed) {
    // A cancel can spread only if a command is running. The permissive case goes first because the
    // second one leaves the command cancelling, and a wait started in that state ends at once.
    RunCommand();
    ComPtr<BasicWaitableObject> w = MakeCom<BasicWaitableObject>();
    ASSERT_EQ(w->allowNestedCancel(VARIANT_TRUE), S_OK);
    tasks->Post([&] { waits().Cancel(CancelReason_Escape); });
    EXPECT_FALSE(w->WaitForEvent());
    EXPECT_FALSE(manager().IsCancelling());

    w->SetAllowNestedCancel(false);
    tasks->Post([&] { waits().Cancel(CancelReason_Escape); });
    EXPECT_FALSE(w->WaitForEvent());
    EXPECT_TRUE(manager().IsCancelling());
}

TEST_F(WaitTest, UICommandsCancelOrPostTheirText) {
    RunCommand();
    ComPtr<BasicWaitableObject> w = MakeCom<BasicWaitableObject>();
    tasks->Post([] { RunUICommand(u"Done"); });
    EXPECT_TRUE(w->WaitForEvent());
    EXPECT_EQ(EventText(*w), u"Done");

    // One wait without nested cancel: "CANCEL" cancels the whole command.
    tasks->Post([] { RunUICommand(u"CANCEL"); });
    EXPECT_FALSE(w->WaitForEvent());
    EXPECT_EQ(ReasonText(*w), u"cancelbutton");
    EXPECT_TRUE(manager().IsCancelling());
    // Left set, this would end the following waits immediately as "cancelbutton", whatever the
    // buttons do.
    manager().cancelling = false;
    waits().ClearQueuedEvents(); // the command's own cancel, queued for its next wait

    // The done and cancel buttons of the command panel, when enabled.
    EXPECT_FALSE(PressDoneButton());
    // Until its entry is enabled, a button press returns false.
    ui().panelButtons[u"done"] = true;
    ui().panelButtons[u"cancel"] = true;
    tasks->Post([] { EXPECT_TRUE(PressDoneButton()); });
    EXPECT_TRUE(w->WaitForEvent());
    EXPECT_EQ(EventText(*w), u"done");
    tasks->Post([] { EXPECT_TRUE(PressCancelButton()); });
    EXPECT_FALSE(w->WaitForEvent());
    EXPECT_EQ(ReasonText(*w), u"cancelbutton");
}

TEST_F(WaitTest, NestedWaitsEndInnerFirstAndNewCommandCancelsAll) {
    ComPtr<BasicWaitableObject> outer = MakeCom<BasicWaitableObject>();
    ComPtr<BasicWaitableObject> inner = MakeCom<BasicWaitableObject>();
    bool innerEnded = false;
    // Runs in the outer wait's loop and starts the inner wait there. The task it posts is then run
    // by the inner loop, when the stack holds two waits, so a wait-only cancel becomes possible.
    tasks->Post([&] {
        EXPECT_FALSE(waits().CanCancelWaitOnly());
        tasks->Post([&] {
            EXPECT_EQ(waits().GetWaitStack().size(), 2u);
            EXPECT_TRUE(waits().CanCancelWaitOnly());
            // One cancel with this reason ends both waits: the inner call returns first, then the
            // outer one once this task unwinds.
            waits().Cancel(CancelReason_NewCommandStarting);
        });
        EXPECT_FALSE(inner->WaitForEvent());
        innerEnded = true;
        EXPECT_EQ(waits().GetCurrent(), outer.Get()); // the outer wait is current again
    });
    EXPECT_FALSE(outer->WaitForEvent());
    // Guards against the outer wait ending without the nested part having run.
    EXPECT_TRUE(innerEnded);
    EXPECT_EQ(ReasonText(*outer), u"newcommandstarting");
    EXPECT_EQ(ReasonText(*inner), u"newcommandstarting");

    // An owner cancels only the waits opened after its own, and they leave the command alone.
    RunCommand();
    tasks->Post([&] {
        tasks->Post([&] { waits().CancelWaitsAfter(outer.Get()); });
        EXPECT_FALSE(inner->WaitForEvent());
        EXPECT_EQ(ReasonText(*inner), u"other");
        // The outer wait was not touched by CancelWaitsAfter, so it needs its own end and returns
        // true.
        outer->Finish();
    });
    EXPECT_TRUE(outer->WaitForEvent());
    EXPECT_FALSE(manager().IsCancelling());
}

TEST_F(WaitTest, QuitInAWaitCancelsItAndReachesTheOuterLoop) {
    RunCommand();
    ComPtr<BasicWaitableObject> w = MakeCom<BasicWaitableObject>();
    // Posted before the wait starts, so the wait's own loop is what meets the quit.
    platform::PostQuitMessage(3);
    EXPECT_FALSE(w->WaitForEvent());
    EXPECT_EQ(ReasonText(*w), u"appshutdown");
    EXPECT_TRUE(manager().IsCancelling());
    platform::MSG msg;
    // The quit is still there after the wait, with exit code 3 intact, so an enclosing loop can
    // end too.
    ASSERT_TRUE(platform::PeekMessage(msg, true));
    EXPECT_EQ(msg.message, platform::WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(WaitTest, ClicksJustBeforeTheFirstWaitAreReplayed) {
    struct Case {
        std::uint64_t ageMs;
        bool replayed;
    } cases[] = {{0, true}, {999, true}, {1000, false}, {5000, false}};
    // Input is replayed while younger than 1000 ms: 999 is still in, 1000 is already out.
    RunCommand();
    for (const Case& c : cases) {
        waits().OnMouseMove(nullptr, 0, 1, 1); // no button: not recorded
        waits().OnMouseMove(nullptr, 0x0001, 2, 2);
        waits().OnLButtonDown(nullptr, 0x0001, 3, 4);
        clock.Advance(c.ageMs);
        ComPtr<RecordingWaiter> w = MakeCom<RecordingWaiter>();
        // Replayed input contains the press that ends the wait; with expired input nothing would,
        // so a finish is posted.
        if (!c.replayed)
            tasks->Post([&] { w->Finish(); });
        EXPECT_TRUE(w->WaitForEvent());
        if (c.replayed) {
            ASSERT_EQ(w->log.size(), 2u) << c.ageMs;
            // 0x0200 is the mouse move made with the button held and 0x0201 the left press,
            // replayed in the order they came.
            EXPECT_EQ(w->log[0].message, 0x0200u);
            EXPECT_EQ(w->log[1].message, 0x0201u);
            EXPECT_EQ(w->log[1].x, 3);
        } else {
            EXPECT_TRUE(w->log.empty()) << c.ageMs;
        }
        EXPECT_TRUE(waits().GetRecordedInput().empty()); // taken either way
    }
}

TEST_F(WaitTest, InputIsRecordedOnlyForACommandAndTheListIsBounded) {
    waits().OnLButtonDown(nullptr, 0x0001, 0, 0);
    EXPECT_TRUE(waits().GetRecordedInput().empty()); // no command runs or waits to start
    manager().pendingCommand = manager().GetBuiltInCommand(u"redo");
    // The inclusive bound records one more than the limit. The size is tested before adding and
    // only a count above the limit empties the list, so 101 entries can be held.
    for (int i = 0; i <= int(EventWaitManager::kMaxRecordedInput); ++i)
        waits().OnMouseMove(nullptr, 0x0001, i, i);
    EXPECT_EQ(waits().GetRecordedInput().size(), EventWaitManager::kMaxRecordedInput + 1);
    // The release carries no button flag and is recorded all the same; the flag matters for moves.
    waits().OnLButtonUp(nullptr, 0, 7, 7); // over 100 held: emptied first
    ASSERT_EQ(waits().GetRecordedInput().size(), 1u);
    EXPECT_EQ(waits().GetRecordedInput()[0].x, 7);
}

TEST_F(WaitTest, ADragHoldingTheMouseDelaysOnlyAScriptsWait) {
    // Makes every wait see a drag in progress.
    GetWaitServices().viewportDragHoldsMouse = [] { return true; };
    ComPtr<BasicWaitableObject> w = MakeCom<BasicWaitableObject>();
    // From program code the wait runs normally.
    tasks->Post([&] { w->Finish(); });
    EXPECT_TRUE(w->WaitForEvent());
    EXPECT_EQ(EventText(*w), u"finished");

    // Through the script interface it ends at once as delayed, unless delays are blocked.
    DISPPARAMS none{};
    Variant result;
    // No task is posted, so the call must return without entering the loop. The script still
    // receives true, and only the event text tells a delayed wait from a completed one.
    ASSERT_EQ(w->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(EventText(*w), u"delayed");
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_NE(result.boolVal, VARIANT_FALSE);

    // With delays blocked the script's wait enters the loop despite the drag, so it needs the
    // posted finish to return.
    w->delayBlocked = true;
    tasks->Post([&] { w->Finish(); });
    ASSERT_EQ(w->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(EventText(*w), u"finished");
}

} // namespace
