// The script face of a panel in a window's layout (IVynLayoutPanel): its dock as text. A change re-lays
// the panel's window out and tells the property-change sinks; the object outlives its panel quietly.
#pragma once

#include "com/PropertyNotify.h"
#include "factory/VynIDispatchImpl.h"
#include "objectmodel/TypeLibrary.h"

class PanelWindowBase;

struct IVynLayoutPanel : IDispatch {
    static constexpr IID kIid = IID_IVynLayoutPanel;
    using InterfaceBase = IDispatch;
    virtual HRESULT put_dock(BSTR dock) = 0;
    virtual HRESULT get_dock(BSTR* dock) = 0;
};

class LayoutPanelObject final : public VynIDispatchImpl<IVynLayoutPanel> {
public:
    explicit LayoutPanelObject(PanelWindowBase* panel) : m_panel(panel) {}
    void Detach() { m_panel = nullptr; }
    PropertyNotifySinks& GetPropertyNotifySinks() { return m_sinks; }
    HRESULT put_dock(BSTR dock) override;
    HRESULT get_dock(BSTR* dock) override;

private:
    PanelWindowBase* m_panel;
    PropertyNotifySinks m_sinks;
};

// The panel's script object, made on first use and kept while the panel lives.
ComPtr<LayoutPanelObject> GetLayoutPanelObject(PanelWindowBase& panel);
