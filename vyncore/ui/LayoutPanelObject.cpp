/*
 * Reads and writes a panel's dock as text, with m_panel->dock as the only stored state, so layout
 * code and scripts see the same value.
 */
#include "ui/LayoutPanelObject.h"

#include "core/RegisteredNames.h"
#include "ui/PanelWindowBase.h"

VYN_DESCRIBE_INTERFACE(IVynLayoutPanel) {
    using L = IVynLayoutPanel;
    // The number 1 is also what put_dock passes to FireOnChanged, so the two must change together.
    b.At(1).Property<&L::get_dock, &L::put_dock>(u"dock").Bindable();
}

HRESULT LayoutPanelObject::put_dock(BSTR dock) {
    const int value = ParseDockValue(BStrView(dock));
    if (value == Dock_None)
        return E_INVALIDARG;
    // Setting the current dock again, or a detached object, succeeds without a new layout or a
    // notification.
    if (!m_panel || m_panel->dock == value)
        return S_OK;
    m_panel->dock = value;
    if (const platform::HWND hwnd = m_panel->GetWindow())
        platform::SendMessage(platform::GetRootWindow(hwnd), core::g_msgWindowContentChanged, 0, 0);
    m_sinks.FireOnChanged(1);
    return S_OK;
}

HRESULT LayoutPanelObject::get_dock(BSTR* dock) {
    if (!dock)
        return E_POINTER;
    *dock = nullptr;
    if (!m_panel || m_panel->dock == Dock_None)
        return S_OK;
    const platform::WString name = DockName(m_panel->dock);
    *dock = SysAllocStringLen(name.data(), std::uint32_t(name.size()));
    return *dock ? S_OK : E_OUTOFMEMORY;
}

ComPtr<LayoutPanelObject> GetLayoutPanelObject(PanelWindowBase& panel) {
    if (!panel.scriptObject)
        panel.scriptObject = MakeCom<LayoutPanelObject>(&panel).Detach();
    return ComPtr<LayoutPanelObject>(panel.scriptObject);
}
