/*
 * Runs a modal wait around a single result field: WaitForEvent clears it, RunModalWait pumps
 * messages until a handler running inside that nested loop sets it, and the text getters translate
 * it for scripts. The owner is referenced and the manager told before the loop starts, and both
 * are undone in reverse order after it. A wait that already has its result from the command checks
 * or the replayed events never enters the loop.
 */
#include "factory/WaitableObject.h"

#include "core/Init.h"
#include "factory/CommandManager.h"
#include "factory/EventWaitManager.h"
#include "platform/EventLoop.h"

namespace {

HRESULT TextOut(BSTR* out, platform::WStringView text) {
    *out = SysAllocString(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

const char16_t* CancelReasonText(std::uint32_t reason) {
    static const char16_t* const kTexts[] = {u"none",       u"newcommandstarting", u"escape", u"cancelbutton",
                                             u"scriptcall", u"appshutdown",        u"other"};
    return reason < std::size(kTexts) ? kTexts[reason] : nullptr;
}

// Replaces an event or finished result that is already set, but not an earlier cancel.
void WaitableObject::Cancel(std::uint32_t reason) {
    if (result == WaitResult_Cancel)
        return;
    result = WaitResult_Cancel;
    cancelReason = reason;
}

void WaitableObject::SetEventResult(platform::WStringView text) {
    result = WaitResult_Event;
    eventText = text;
}

bool WaitableObject::WaitForEvent() {
    result = WaitResult_None;
    cancelReason = CancelReason_None;
    eventText.clear();
    RunModalWait();
    return result != WaitResult_Cancel;
}

// An event or delayed result starts another round, whose reset also discards the event text.
bool WaitableObject::WaitUntilFinished() {
    do {
        if (!WaitForEvent())
            return false;
    } while (result != WaitResult_Finished);
    return true;
}

HRESULT WaitableObject::GetEventText(BSTR* text) const {
    if (!text)
        return E_POINTER;
    *text = nullptr;
    switch (result) {
    case WaitResult_None:
        return TextOut(text, u"none");
    case WaitResult_Cancel:
        return TextOut(text, u"cancel");
    case WaitResult_Event:
        return TextOut(text, eventText);
    case WaitResult_Delayed:
        return TextOut(text, u"delayed");
    case WaitResult_Finished:
        return TextOut(text, u"finished");
    default:
        return E_FAIL;
    }
}

HRESULT WaitableObject::GetCancelReasonText(BSTR* text) const {
    if (!text)
        return E_POINTER;
    *text = nullptr;
    // Finish and SetEventResult leave cancelReason as it was, so the result decides whether it
    // still counts.
    const char16_t* reason = result == WaitResult_Cancel ? CancelReasonText(cancelReason) : u"none";
    return reason ? TextOut(text, reason) : E_FAIL;
}

void WaitableObject::RunModalWait() {
    EventWaitManager& manager = *GetEventWaitManager();
    if (CommandManager* commands = FindCommandManager()) {
        if (commands->HasPendingCommand())
            Cancel(CancelReason_NewCommandStarting);
        if (commands->IsCommandRunning() && commands->IsCancelling())
            Cancel(CancelReason_CancelButton);
    }
    const WaitServices& services = GetWaitServices();
    if (services.viewportDragHoldsMouse && services.viewportDragHoldsMouse() && CanDelay() && !delayBlocked) {
        result = WaitResult_Delayed;
        return;
    }
    manager.ReplayQueuedEvents(this);
    // Returning here, before the owner is referenced, means that OnWaitStart and OnWaitEnd are not
    // called for such a wait.
    if (HasResult())
        return;

    // Handlers run by the nested loop may release the object, so it holds itself until the end.
    AddRefOwner();
    waiting = true;
    OnWaitStart();
    manager.BeginWait(this);
    if (services.releaseCapture)
        services.releaseCapture();
    // Tested again because OnWaitStart, BeginWait or the capture release may have led to a result.
    if (!HasResult() &&
        !platform::RunNested([this] { return HasResult(); },
                             [](const platform::MSG& msg) { core::DispatchMessageWithKeyRouting(msg); }))
        Cancel(CancelReason_AppShutdown); // the quit stays queued for the outer loop
    manager.EndWait(this);
    if (result == WaitResult_Cancel && !allowNestedCancel) {
        CommandManager* commands = FindCommandManager();
        if (commands && commands->IsCommandRunning())
            commands->CancelCommand(cancelReason);
    }
    waiting = false;
    OnWaitEnd();
    // Stays last, since it may drop the final reference and destroy this object.
    ReleaseOwner();
}

// WaitableObject is a second base beside the COM interfaces, so it is reached by a cross-cast.
WaitableObject* GetWaitableObject(IUnknown* object) {
    return object ? dynamic_cast<WaitableObject*>(object) : nullptr;
}

VYN_DESCRIBE_INTERFACE(IVynWaitableObject) {
    using W = IVynWaitableObject;
    b.At(1)
        .Method<&W::waitForEvent>(u"waitForEvent")
        .PropertyGet<&W::get_event>(u"event")
        .PropertyGet<&W::get_cancelReason>(u"cancelReason")
        .Method<&W::cancel>(u"cancel")
        .Method<&W::allowNestedCancel>(u"allowNestedCancel")
        .Default(0, Variant::Bool(true));
}
