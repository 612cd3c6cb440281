// IVynPropertiesPanel: the properties panel page's script object. It holds nothing itself; every member
// works on the process-wide PropertiesPanel.
#pragma once

#include <cstdint>

#include "factory/MarshalMonitor.h"
#include "factory/VynIDispatchImpl.h"

struct IVynBoundingBox;

struct IVynPropertiesPanel : IDispatch {
    static constexpr IID kIid = IID_IVynPropertiesPanel;
    using InterfaceBase = IDispatch;
    virtual HRESULT registerCallback(IDispatch* function) = 0;
    virtual HRESULT put_keepVisible(VARIANT_BOOL value) = 0;
    virtual HRESULT get_keepVisible(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_show(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_numSelectedObjects(std::uint32_t* value) = 0;
    virtual HRESULT get_numSelectedPoints(std::uint32_t* value) = 0;
    virtual HRESULT get_hasLength(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_hasRadius(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_showMaintainProportions(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_useDiameter(VARIANT_BOOL value) = 0;
    virtual HRESULT get_useDiameter(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_name(BSTR* value) = 0;
    virtual HRESULT get_objectType(BSTR* value) = 0;
    virtual HRESULT get_styleIndex(std::uint32_t* value) = 0;
    virtual HRESULT get_styleName(BSTR* value) = 0;
    virtual HRESULT get_styleHexColor(BSTR* value) = 0;
    virtual HRESULT get_styleVaries(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_quickBoundingBox(IVynBoundingBox** box) = 0;
    virtual HRESULT get_highAccuracyBoundingBox(IVynBoundingBox** box) = 0;
    virtual HRESULT get_length(double* value) = 0;
    virtual HRESULT get_radius(double* value) = 0;
    virtual HRESULT editName() = 0;
    virtual HRESULT editStyleIndex(std::uint32_t index) = 0;
    virtual HRESULT editParentStyleIndex(std::uint32_t index) = 0;
    virtual HRESULT editSize(BSTR which, BSTR newValue, VARIANT_BOOL uniform) = 0;
};

class PropertiesPanelObject final
    : public MarshalMonitor<VynIDispatchImpl<IVynPropertiesPanel, IExternalConnection>> {
public:
    HRESULT registerCallback(IDispatch* function) override;
    HRESULT put_keepVisible(VARIANT_BOOL value) override;
    HRESULT get_keepVisible(VARIANT_BOOL* value) override;
    HRESULT get_show(VARIANT_BOOL* value) override;
    HRESULT get_numSelectedObjects(std::uint32_t* value) override;
    HRESULT get_numSelectedPoints(std::uint32_t* value) override;
    HRESULT get_hasLength(VARIANT_BOOL* value) override;
    HRESULT get_hasRadius(VARIANT_BOOL* value) override;
    HRESULT get_showMaintainProportions(VARIANT_BOOL* value) override;
    HRESULT put_useDiameter(VARIANT_BOOL value) override;
    HRESULT get_useDiameter(VARIANT_BOOL* value) override;
    HRESULT get_name(BSTR* value) override;
    HRESULT get_objectType(BSTR* value) override;
    HRESULT get_styleIndex(std::uint32_t* value) override;
    HRESULT get_styleName(BSTR* value) override;
    HRESULT get_styleHexColor(BSTR* value) override;
    HRESULT get_styleVaries(VARIANT_BOOL* value) override;
    HRESULT get_quickBoundingBox(IVynBoundingBox** box) override;
    HRESULT get_highAccuracyBoundingBox(IVynBoundingBox** box) override;
    HRESULT get_length(double* value) override;
    HRESULT get_radius(double* value) override;
    HRESULT editName() override;
    HRESULT editStyleIndex(std::uint32_t index) override;
    HRESULT editParentStyleIndex(std::uint32_t index) override;
    HRESULT editSize(BSTR which, BSTR newValue, VARIANT_BOOL uniform) override;
};

// The object IVynUI.propertiesPanel hands out (made on first use; the pages reach it through the
// behaviour host's service "propertiesPanel" too).
IDispatch* GetPropertiesPanelObject();
