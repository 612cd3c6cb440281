// An object-snap hit as scripts see it: a copy of one ObjectSnapInfo record, whose curve parameters are
// computed on the first read.
#pragma once

#include "factory/VynIDispatchImpl.h"
#include "geometry/ObjectSnapInfo.h"
#include "objectmodel/ScriptValueInterfaces.h"

class ScriptOsnap final : public VynIDispatchImpl<IVynOsnap> {
public:
    explicit ScriptOsnap(const ObjectSnapInfo& info) : m_info(info) {}

    HRESULT get_object(IVynGeomObject** object) override;
    HRESULT get_parameter(double* value) override;
    HRESULT get_otherObject(IVynGeomObject** object) override;
    HRESULT get_otherParameter(double* value) override;
    HRESULT get_Type(std::int32_t* type) override;
    HRESULT get_typeString(BSTR* text) override;
    HRESULT get_pt(IVynPoint** point) override;
    HRESULT get_screenDist(double* value) override;
    HRESULT get_isOnCurve(VARIANT_BOOL* value) override;

    const ObjectSnapInfo& Info() const { return m_info; }

private:
    HRESULT Parameter(bool other, double* value);

    ObjectSnapInfo m_info;
};

ComPtr<ScriptOsnap> NewScriptOsnap(const ObjectSnapInfo& info);
HRESULT CreateScriptOsnap(const ObjectSnapInfo& info, IVynOsnap** out);
