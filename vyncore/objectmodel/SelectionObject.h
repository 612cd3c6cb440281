// The component "selection" of the root object (IVynSelection): the click-selection filter scripts set,
// and the pick radius click selection and the orientation picker's handle hover read. Nothing is stored.
#pragma once

#include <cstdint>

#include "factory/MarshalMonitor.h"
#include "factory/VynIDispatchImpl.h"
#include "objectmodel/SettingsValues.h"

struct IVynSelection : IDispatch {
    static constexpr IID kIid = IID_IVynSelection;
    using InterfaceBase = IDispatch;
    virtual HRESULT put_filter(BSTR value) = 0;
    virtual HRESULT get_filter(BSTR* value) = 0;
};

enum SelectionFilter_Type : std::int32_t {
    SelectionFilter_Auto = 0,
    SelectionFilter_Face = 1,
    SelectionFilter_Edge = 2,
    SelectionFilter_Curve = 3,
};

// The pick radius in pixels.
inline constexpr std::uint32_t kSelectionPickRadius = 12;

class SelectionObject final : public MarshalMonitor<VynIDispatchImpl<IVynSelection, IExternalConnection>>,
                              public SettingsNotifier {
public:
    std::int32_t GetFilter() const { return m_filter; }
    std::uint32_t GetPickRadius() const { return m_pickRadius; }

    // Null, empty or an unknown name (compared without regard to case): E_INVALIDARG.
    HRESULT put_filter(BSTR value) override;
    HRESULT get_filter(BSTR* value) override;

private:
    std::int32_t m_filter = SelectionFilter_Auto;
    std::uint32_t m_pickRadius = kSelectionPickRadius;
};

// The process's selection component (made on first use; the root object hands out the same one).
SelectionObject* GetSelectionObject();
