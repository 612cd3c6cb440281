/*
 * Exposes one copied snap record to scripts through COM getters. Each getter checks its out
 * pointer, directly or through the helper it calls, and returns an HRESULT. The two parameter
 * getters share Parameter, which has the record resolve its curve parameters before reading them.
 */
#include "geometry/ScriptOsnap.h"

#include <cmath>

#include "geometry/ScriptValueObjects.h"

HRESULT ScriptOsnap::get_object(IVynGeomObject** object) {
    if (!object)
        return E_POINTER;
    return m_info.object.CopyTo(object);
}

HRESULT ScriptOsnap::get_otherObject(IVynGeomObject** object) {
    if (!object)
        return E_POINTER;
    return m_info.otherObject.CopyTo(object);
}

// Success with 0 also covers a missing object, a failed resolve and a parameter left uncomputed,
// so a script cannot tell these from a real 0.
HRESULT ScriptOsnap::Parameter(bool other, double* value) {
    if (!value)
        return E_POINTER;
    *value = 0;
    // The object is tested first, so nothing is resolved for an absent one. Resolving must precede
    // the read of t below.
    if (!(other ? m_info.otherObject : m_info.object) || !m_info.ResolveCurveParameters())
        return S_OK;
    double t = other ? m_info.otherParameter : m_info.parameter;
    // A producer that left the parameter of a non-curve object open: there is none to report.
    if (t != kSnapParameterNotComputed)
        *value = t;
    return S_OK;
}

HRESULT ScriptOsnap::get_parameter(double* value) {
    return Parameter(false, value);
}

HRESULT ScriptOsnap::get_otherParameter(double* value) {
    return Parameter(true, value);
}

HRESULT ScriptOsnap::get_Type(std::int32_t* type) {
    if (!type)
        return E_POINTER;
    *type = m_info.type;
    return S_OK;
}

HRESULT ScriptOsnap::get_typeString(BSTR* text) {
    if (!text)
        return E_POINTER;
    *text = nullptr;
    platform::WString name = SnapKindName(m_info.type);
    // A kind without a name succeeds with a null BSTR, which COM treats as an empty string.
    if (name.empty())
        return S_OK;
    *text = SysAllocString(name);
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT ScriptOsnap::get_pt(IVynPoint** point) {
    // CreateScriptPoint rejects a null pointer itself.
    return CreateScriptPoint(m_info.point, point);
}

// The record keeps the distance squared, so a stored 25 is reported as 5.
HRESULT ScriptOsnap::get_screenDist(double* value) {
    if (!value)
        return E_POINTER;
    *value = std::sqrt(m_info.screenDist);
    return S_OK;
}

HRESULT ScriptOsnap::get_isOnCurve(VARIANT_BOOL* value) {
    if (!value)
        return E_POINTER;
    *value = IsSnapKindOnCurve(m_info.type) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

ComPtr<ScriptOsnap> NewScriptOsnap(const ObjectSnapInfo& info) {
    return MakeCom<ScriptOsnap>(info);
}

HRESULT CreateScriptOsnap(const ObjectSnapInfo& info, IVynOsnap** out) {
    if (!out)
        return E_POINTER;
    *out = NewScriptOsnap(info).Detach();
    return *out ? S_OK : E_OUTOFMEMORY;
}
