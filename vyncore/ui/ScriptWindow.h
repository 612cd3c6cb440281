// The script object of a top-level window (IVynWindow): its state with change notices for bound pages,
// modal runs ended by endDialog with a value, and content-change requests.
#pragma once

#include "com/Dispatch.h"
#include "com/PropertyNotify.h"
#include "factory/VynIDispatchImpl.h"
#include "objectmodel/TypeLibrary.h"
#include "platform/Window.h"

#include <functional>

struct IVynWindow : IDispatch {
    static constexpr IID kIid = IID_IVynWindow;
    using InterfaceBase = IDispatch;
    virtual HRESULT get_isMaximized(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_isMinimized(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_isRestored(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_isClosed(VARIANT_BOOL* value) = 0;
    virtual HRESULT maximize() = 0;
    virtual HRESULT minimize() = 0;
    virtual HRESULT restore() = 0;
    virtual HRESULT close() = 0;
    virtual HRESULT endDialog(const Variant& value) = 0;
    virtual HRESULT get_dialogReturnValue(Variant* value) = 0;
    virtual HRESULT doModal(Variant* result) = 0;
    virtual HRESULT contentChanged() = 0;
    virtual HRESULT canChangeMaximizedSize(VARIANT_BOOL* result) = 0;
    virtual HRESULT put_viewPanel(IDispatch* panel) = 0;
    virtual HRESULT get_viewPanel(IDispatch** panel) = 0;
};

enum WindowState_Type : int {
    WindowState_Maximized = 1,
    WindowState_Minimized = 2,
    WindowState_Restored = 3,
    WindowState_Closed = 4,
};

// Bound pages hear of changes through IPropertyNotifySink (the dispid of the state that was left, then of
// the new one): advise them on GetPropertyNotifySinks.
class ScriptWindow final : public VynIDispatchImpl<IVynWindow> {
public:
    ScriptWindow() = default;
    ~ScriptWindow() override;

    void SetHwnd(platform::HWND hwnd) { m_hwnd = hwnd; }
    platform::HWND GetHwnd() const { return m_hwnd; }
    int GetState() const { return m_state; }
    PropertyNotifySinks& GetPropertyNotifySinks() { return m_sinks; }
    // The window's own dialog-ending step (a popup hides and closes itself); none for the main window.
    void SetEndDialogHandler(std::function<void()> handler) { m_onEndDialog = std::move(handler); }
    // The window's step when a modal run starts while it is shown (a popup activates itself and disables
    // its owner); none for the main window.
    void SetModalStartHandler(std::function<void()> handler) { m_onModalStart = std::move(handler); }
    bool IsInModalLoop() const { return m_inModalLoop; }
    bool IsEnded() const { return m_ended; }

    // The owning window moved or changed size: state from the window, notices when it changed.
    void UpdateState();
    void OnWindowDestroyed();
    void FireStateChanged(int state);

    HRESULT get_isMaximized(VARIANT_BOOL* value) override {
        return GetStateFlag(WindowState_Maximized, value);
    }
    HRESULT get_isMinimized(VARIANT_BOOL* value) override {
        return GetStateFlag(WindowState_Minimized, value);
    }
    HRESULT get_isRestored(VARIANT_BOOL* value) override { return GetStateFlag(WindowState_Restored, value); }
    HRESULT get_isClosed(VARIANT_BOOL* value) override { return GetStateFlag(WindowState_Closed, value); }
    HRESULT maximize() override;
    HRESULT minimize() override;
    HRESULT restore() override;
    HRESULT close() override;
    HRESULT endDialog(const Variant& value) override;
    HRESULT get_dialogReturnValue(Variant* value) override;
    HRESULT doModal(Variant* result) override;
    HRESULT contentChanged() override;
    HRESULT canChangeMaximizedSize(VARIANT_BOOL* result) override;
    HRESULT put_viewPanel(IDispatch* panel) override;
    HRESULT get_viewPanel(IDispatch** panel) override;

private:
    HRESULT GetStateFlag(int state, VARIANT_BOOL* value);

    platform::HWND m_hwnd = nullptr;
    int m_state = WindowState_Restored;
    Variant m_dialogReturnValue;
    bool m_ended = false;
    bool m_inModalLoop = false;
    ComPtr<IDispatch> m_viewPanel;
    PropertyNotifySinks m_sinks;
    std::function<void()> m_onEndDialog;
    std::function<void()> m_onModalStart;
};
