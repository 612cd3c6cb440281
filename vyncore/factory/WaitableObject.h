// Waiting for the user inside straight-line command code: a waitable object (a point picker, the object
// picker, a dialog, the command panel...) runs a modal message loop in WaitForEvent until something gives
// it a result: a pick finishes it, a UI or command event names the event, a cancel says why.
//
// A waitable script class derives from WaitableDispatch over its dispatch base, which gives it the
// script members of IVynWaitableObject:
//     class PointPicker : public WaitableDispatch<MarshalMonitor<VynIDispatchImpl<IVynPointPicker,
//                                                 IExternalConnection>>> {
//         bool WaitForEvent() override { ...prepare...; return WaitableObject::WaitForEvent(); }
//         void OnLButtonDown(Viewport* v, std::uint32_t flags, int x, int y) override { ... Finish(); }
//     };
// The mouse slots are fed by EventWaitManager (factory/EventWaitManager.h) while the object is the
// current waiting one.
#pragma once

#include <cstdint>

#include "com/BStr.h"
#include "factory/VynIDispatchImpl.h"
#include "platform/Text.h"

class Viewport;

enum WaitResult_Type : std::uint32_t {
    WaitResult_None = 0,
    WaitResult_Cancel = 1,
    WaitResult_Event = 2,
    WaitResult_Delayed = 3,
    WaitResult_Finished = 4,
};

enum CancelReason_Type : std::uint32_t {
    CancelReason_None = 0,
    CancelReason_NewCommandStarting = 1,
    CancelReason_Escape = 2,
    CancelReason_CancelButton = 3,
    CancelReason_ScriptCall = 4,
    CancelReason_AppShutdown = 5,
    CancelReason_Other = 6,
};

// "none", "newcommandstarting", ... "other"; null for a code that is none of them.
const char16_t* CancelReasonText(std::uint32_t reason);

// The script members shared by every waitable object (dispids 1 to 5).
struct IVynWaitableObject : IDispatch {
    static constexpr IID kIid = IID_IVynWaitableObject;
    using InterfaceBase = IDispatch;
    // True unless the wait ended cancelled.
    virtual HRESULT waitForEvent(VARIANT_BOOL* result) = 0;
    // "none", "cancel", the event text, "delayed" or "finished".
    virtual HRESULT get_event(BSTR* text) = 0;
    // The reason text while the result is "cancel", else "none".
    virtual HRESULT get_cancelReason(BSTR* text) = 0;
    // Cancels with "scriptcall" unless already cancelled; the loop sees it after its next message.
    virtual HRESULT cancel() = 0;
    virtual HRESULT allowNestedCancel(VARIANT_BOOL allow) = 0;
};

class WaitableObject {
public:
    explicit WaitableObject(std::uint32_t kind = 0) : kind(kind) {}
    virtual ~WaitableObject() = default;
    WaitableObject(const WaitableObject&) = delete;
    WaitableObject& operator=(const WaitableObject&) = delete;

    // The owning COM object, held for the length of a wait.
    virtual void AddRefOwner() {}
    virtual void ReleaseOwner() {}

    // The first cancel of a wait sets result "cancel" with its reason; later ones change nothing.
    virtual void Cancel(std::uint32_t reason);
    // Clears the result, runs the modal wait, and answers true unless it ended cancelled.
    virtual bool WaitForEvent();
    // Waits again until the result is "finished"; false as soon as a wait ends cancelled.
    virtual bool WaitUntilFinished();
    // The texts of the script members (E_POINTER for a null out; E_FAIL for a result code out of range).
    virtual HRESULT GetEventText(BSTR* text) const;
    virtual HRESULT GetCancelReasonText(BSTR* text) const;
    virtual void SetAllowNestedCancel(bool allow) { allowNestedCancel = allow; }

    // Viewport input while this object is the current waiting one (nothing in the base).
    virtual void OnLButtonDown(Viewport*, std::uint32_t /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnLButtonUp(Viewport*, std::uint32_t /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnMouseMove(Viewport*, std::uint32_t /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnCancelMode(Viewport*) {}
    virtual void OnMouseLeave(Viewport*) {}
    virtual void OnWaitStart() {}
    virtual void OnWaitEnd() {}
    // True when the wait may end as "delayed" (a script call on the owner is in progress).
    virtual bool CanDelay() const { return false; }

    // Results set by the owner: "finished", or an event text.
    void Finish() { result = WaitResult_Finished; }
    void SetEventResult(platform::WStringView text);
    bool HasResult() const { return result != WaitResult_None; }
    bool IsCancelled() const { return result == WaitResult_Cancel; }

    // The modal wait (the body of WaitForEvent): ends at once when a command is pending or cancelling, when
    // a viewport drag holds the mouse (as "delayed", see CanDelay), or with a queued event; otherwise runs
    // the main loop's dispatch until a result is set. WM_QUIT cancels with "appshutdown" and stays queued
    // for the outer loop. A cancel spreads to the running command unless allowNestedCancel.
    void RunModalWait();

    std::uint32_t kind = 0;
    std::uint32_t result = WaitResult_None;
    std::uint32_t cancelReason = CancelReason_None;
    platform::WString eventText;
    bool waiting = false;
    bool delayBlocked = false;
    bool allowNestedCancel = false;
};

// The script members over a dispatch base Base (a VynIDispatchImpl of an interface derived from
// IVynWaitableObject, possibly under MarshalMonitor).
template <class Base> class WaitableDispatch : public Base, public WaitableObject {
public:
    explicit WaitableDispatch(std::uint32_t waitableKind = 0) : WaitableObject(waitableKind) {}

    HRESULT waitForEvent(VARIANT_BOOL* out) override {
        if (!out)
            return E_POINTER;
        *out = VARIANT_FALSE;
        *out = WaitForEvent() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_event(BSTR* text) override { return GetEventText(text); }
    HRESULT get_cancelReason(BSTR* text) override { return GetCancelReasonText(text); }
    HRESULT cancel() override {
        if (result != WaitResult_Cancel) {
            result = WaitResult_Cancel;
            cancelReason = CancelReason_ScriptCall;
        }
        return S_OK;
    }
    HRESULT allowNestedCancel(VARIANT_BOOL allow) override {
        SetAllowNestedCancel(allow != VARIANT_FALSE);
        return S_OK;
    }

    void AddRefOwner() override { this->AddRef(); }
    void ReleaseOwner() override { this->Release(); }
    bool CanDelay() const override { return this->InInvoke(); }
};

// A waitable object with nothing but the shared members: what program code waits on (a factory waiting
// for its background job, tests).
class BasicWaitableObject final : public WaitableDispatch<VynIDispatchImpl<IVynWaitableObject>> {
public:
    explicit BasicWaitableObject(std::uint32_t waitableKind = 0) : WaitableDispatch(waitableKind) {}
};

// The WaitableObject of a script object, when it is one of ours; null otherwise.
WaitableObject* GetWaitableObject(IUnknown* object);
