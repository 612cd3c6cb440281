/*
 * Gives scripts control of a native window and tells bound pages when its state changes. The
 * methods that size or close it only ask the window; the stored state follows through UpdateState
 * and OnWindowDestroyed. A modal run pumps messages in a nested loop until endDialog marks the
 * object ended or the window disappears, and then hands back the stored value. Once the window is
 * gone, such requests do nothing and still succeed.
 */
#include "ui/ScriptWindow.h"

#include "com/TypeLib.h"
#include "core/Init.h"
#include "core/RegisteredNames.h"
#include "core/WindowsUtilities.h"
#include "platform/EventLoop.h"

VYN_DESCRIBE_INTERFACE(IVynWindow) {
    // The first four entries must stay in the order of WindowState_Type, because FireStateChanged
    // passes the state number as the dispid: WindowState_Maximized is 1, so isMaximized must be 1.
    b.At(1)
        .PropertyGet<&IVynWindow::get_isMaximized>(u"isMaximized")
        .PropertyGet<&IVynWindow::get_isMinimized>(u"isMinimized")
        .PropertyGet<&IVynWindow::get_isRestored>(u"isRestored")
        .PropertyGet<&IVynWindow::get_isClosed>(u"isClosed")
        .Method<&IVynWindow::maximize>(u"maximize")
        .Method<&IVynWindow::minimize>(u"minimize")
        .Method<&IVynWindow::restore>(u"restore")
        .Method<&IVynWindow::close>(u"close")
        .Method<&IVynWindow::endDialog>(u"endDialog")
        .PropertyGet<&IVynWindow::get_dialogReturnValue>(u"dialogReturnValue")
        .Method<&IVynWindow::doModal>(u"doModal")
        .Method<&IVynWindow::contentChanged>(u"contentChanged")
        .Method<&IVynWindow::canChangeMaximizedSize>(u"canChangeMaximizedSize")
        .Property<&IVynWindow::get_viewPanel, &IVynWindow::put_viewPanel>(u"viewPanel");
}

ScriptWindow::~ScriptWindow() {
    // Released here, the panel and the value go while the sinks and handlers still exist; plain
    // member destruction would take those first.
    m_viewPanel = nullptr;
    m_dialogReturnValue.Clear();
}

HRESULT ScriptWindow::GetStateFlag(int state, VARIANT_BOOL* value) {
    if (!value)
        return E_POINTER;
    *value = ToVariantBool(m_state == state);
    return S_OK;
}

void ScriptWindow::FireStateChanged(int state) {
    if (state >= WindowState_Maximized && state <= WindowState_Closed)
        m_sinks.FireOnChanged(state);
}

void ScriptWindow::UpdateState() {
    int state = WindowState_Restored;
    if (!platform::IsWindow(m_hwnd))
        state = WindowState_Closed;
    else if (platform::IsIconic(m_hwnd))
        state = WindowState_Minimized;
    else if (platform::IsZoomed(m_hwnd))
        state = WindowState_Maximized;
    if (state == m_state)
        return;
    const int old = m_state;
    // Stored before the notices, so a page that reads a flag back gets the new state. Going from
    // restored to maximized fires 3 and then 1, as both flags have changed.
    m_state = state;
    FireStateChanged(old);
    FireStateChanged(state);
}

void ScriptWindow::OnWindowDestroyed() {
    const int old = m_state;
    m_state = WindowState_Closed;
    FireStateChanged(old);
    FireStateChanged(WindowState_Closed);
    // Cleared last, so the handle can still be read during the notices.
    m_hwnd = nullptr;
}

HRESULT ScriptWindow::maximize() {
    if (platform::IsWindow(m_hwnd))
        platform::ShowWindow(m_hwnd, platform::SW_SHOWMAXIMIZED);
    return S_OK;
}

HRESULT ScriptWindow::minimize() {
    if (platform::IsWindow(m_hwnd))
        platform::ShowWindow(m_hwnd, platform::SW_MINIMIZE);
    return S_OK;
}

HRESULT ScriptWindow::restore() {
    if (platform::IsWindow(m_hwnd))
        platform::ShowWindow(m_hwnd, platform::SW_SHOWNORMAL);
    return S_OK;
}

HRESULT ScriptWindow::close() {
    // Posted, not sent: the script's call returns without waiting for the window to handle the
    // request.
    if (platform::IsWindow(m_hwnd))
        platform::PostMessage(m_hwnd, platform::WM_CLOSE, 0, 0);
    return S_OK;
}

HRESULT ScriptWindow::endDialog(const Variant& value) {
    if (m_ended)
        return S_OK;
    m_dialogReturnValue = value;
    // Set before the handler runs, so a nested endDialog returns at once and the first value
    // stands.
    m_ended = true;
    if (m_onEndDialog)
        m_onEndDialog();
    return S_OK;
}

HRESULT ScriptWindow::get_dialogReturnValue(Variant* value) {
    if (!value)
        return E_POINTER;
    *value = m_dialogReturnValue;
    return S_OK;
}

HRESULT ScriptWindow::doModal(Variant* result) {
    if (!result)
        return E_POINTER;
    if (!platform::IsWindow(m_hwnd) || m_ended) {
        *result = m_dialogReturnValue;
        return S_OK;
    }
    // The nested loop can run code that drops the last outside reference; this one keeps the
    // members valid for the lines after the loop.
    ComPtr<ScriptWindow> keep(this);
    m_inModalLoop = true;
    if (m_onModalStart && platform::IsWindowVisible(m_hwnd))
        m_onModalStart();
    const bool ended =
        platform::RunNested([this] { return !platform::IsWindow(m_hwnd) || m_ended; },
                            [](const platform::MSG& msg) { core::DispatchMessageWithKeyRouting(msg); });
    *result = m_dialogReturnValue;
    m_inModalLoop = false;
    return ended ? S_OK : E_FAIL;
}

HRESULT ScriptWindow::contentChanged() {
    if (platform::IsWindow(m_hwnd))
        platform::SendMessage(m_hwnd, core::g_msgWindowContentChanged, 0, 0);
    return S_OK;
}

HRESULT ScriptWindow::canChangeMaximizedSize(VARIANT_BOOL* result) {
    if (!result)
        return E_POINTER;
    *result = ToVariantBool(platform::IsWindow(m_hwnd) && core::WorkAreaDiffersFromMonitor(m_hwnd));
    return S_OK;
}

HRESULT ScriptWindow::put_viewPanel(IDispatch* panel) {
    if (!panel)
        return E_INVALIDARG;
    if (m_viewPanel)
        return E_FAIL;
    m_viewPanel = panel;
    return S_OK;
}

HRESULT ScriptWindow::get_viewPanel(IDispatch** panel) {
    if (!panel)
        return E_POINTER;
    return m_viewPanel.CopyTo(panel);
}
