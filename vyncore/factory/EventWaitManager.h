// Routes cancels, command events and viewport mouse input to the object that waits (the innermost of the
// nested modal waits), and keeps what arrives while nobody waits: cancels and event texts until the next
// wait (or the start or end of a command), mouse input of a running or pending command for 1000 ms, so a
// click made just before a picker starts waiting still reaches it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "factory/WaitableObject.h"

class EventWaitManager {
public:
    // Recorded mouse input older than this is not replayed.
    static constexpr std::uint32_t kReplayAgeMs = 1000;
    // A list holding more than this many records is emptied before the next one is added.
    static constexpr std::size_t kMaxRecordedInput = 100;

    struct RecordedInput {
        std::uint32_t message = 0; // WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, WM_CANCELMODE, WM_MOUSELEAVE
        std::uint32_t flags = 0;
        int x = 0;
        int y = 0;
        Viewport* target = nullptr;
        std::uint32_t tick = 0;
    };
    struct QueuedEvent {
        std::uint32_t kind = 0; // 1 cancel, 2 command event
        std::uint32_t reason = 0;
        platform::WString text;
    };
    enum : std::uint32_t { QueuedCancel = 1, QueuedCommandEvent = 2 };

    // Somebody waits: "newcommandstarting" cancels every open wait, another reason only the current one;
    // true. Nobody waits: the cancel is queued; false.
    bool Cancel(std::uint32_t reason);
    // The current waiting object gets the text as its event; with nobody waiting it is queued.
    void PostCommandEvent(platform::WStringView text);
    void ClearQueuedEvents() { m_queuedEvents.clear(); }
    // More than one wait is open, or one that allows a nested cancel.
    bool CanCancelWaitOnly() const;
    // Every wait opened after the object's own is cancelled with "other", without cancelling the command.
    void CancelWaitsAfter(WaitableObject* object);

    // Viewport mouse input: passed to the current waiting object, else recorded while a command runs or is
    // pending (a move only while the left button is down).
    void OnLButtonDown(Viewport* target, std::uint32_t flags, int x, int y);
    void OnLButtonUp(Viewport* target, std::uint32_t flags, int x, int y);
    void OnMouseMove(Viewport* target, std::uint32_t flags, int x, int y);
    void OnCancelMode(Viewport* target);
    void OnMouseLeave(Viewport* target);

    // The modal wait's bracket. BeginWait makes the object current and replays the recorded input younger
    // than kReplayAgeMs into it (until it has a result); the rest is dropped.
    void BeginWait(WaitableObject* object);
    void EndWait(WaitableObject* object);
    // The queued cancels and events, oldest first, until the object has a result.
    void ReplayQueuedEvents(WaitableObject* object);

    WaitableObject* GetCurrent() const { return m_current; }
    bool IsWaiting() const { return m_current != nullptr; }
    const std::vector<WaitableObject*>& GetWaitStack() const { return m_waitStack; }
    const std::vector<RecordedInput>& GetRecordedInput() const { return m_recordedInput; }
    const std::vector<QueuedEvent>& GetQueuedEvents() const { return m_queuedEvents; }

private:
    void Record(std::uint32_t message, Viewport* target, std::uint32_t flags, int x, int y);
    static void Replay(WaitableObject* object, const RecordedInput& input);

    WaitableObject* m_current = nullptr;
    std::vector<WaitableObject*> m_waitStack;
    std::vector<RecordedInput> m_recordedInput;
    std::vector<QueuedEvent> m_queuedEvents;
};

// The process's manager, made on first use (the singleton registry destroys it at shutdown).
EventWaitManager* GetEventWaitManager();
EventWaitManager* FindEventWaitManager();

// EventWaitManager::PostCommandEvent on the singleton.
void PostCommandEvent(platform::WStringView text);
// A UI event: "cancel" (in any case) cancels the current wait when only it should end, else the running
// command, with "cancelbutton"; any other text is posted unchanged as a command event.
void RunUICommand(platform::WStringView text);
// The Enter and Escape keys: true when the command panel has an enabled "done" ("cancel") element,
// which was then pressed.
bool PressDoneButton();
bool PressCancelButton();

// What the waits ask of the viewports (installed by them; empty: no drag, nothing to release).
struct WaitServices {
    // A viewport drag holds the mouse (the capture is a viewport's that says it is dragging).
    std::function<bool()> viewportDragHoldsMouse;
    std::function<void()> releaseCapture;
};
WaitServices& GetWaitServices();

// The tick count waits and commands measure with: the calling thread's loop clock, in milliseconds.
std::uint32_t CommandTickCount();
