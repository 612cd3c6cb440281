/*
 * Answers script queries about a picked point from the values stored at its creation, and builds a
 * script object for a snap record only when that index is asked for.
 */
#include "geometry/PickedPoint.h"

#include "geometry/ScriptOsnap.h"

HRESULT PickedPoint::get_numOsnaps(std::int32_t* count) {
    if (!count)
        return E_POINTER;
    *count = static_cast<std::int32_t>(m_snaps.size());
    return S_OK;
}

HRESULT PickedPoint::osnap(std::int32_t index, IVynOsnap** snap) {
    if (!snap)
        return E_POINTER;
    *snap = nullptr;
    // Indexes start at 0: with 2 snaps, 0 and 1 pass, while 2 gives E_INVALIDARG with the output
    // already null.
    if (index < 0 || static_cast<std::size_t>(index) >= m_snaps.size())
        return E_INVALIDARG;
    return CreateScriptOsnap(m_snaps[static_cast<std::size_t>(index)], snap);
}

HRESULT PickedPoint::get_screenX(double* value) {
    if (!value)
        return E_POINTER;
    *value = m_screenX;
    return S_OK;
}

HRESULT PickedPoint::get_screenY(double* value) {
    if (!value)
        return E_POINTER;
    *value = m_screenY;
    return S_OK;
}

HRESULT PickedPoint::get_viewport(IVynViewport** viewport) {
    if (!viewport)
        return E_POINTER;
    return m_viewport.CopyTo(viewport);
}

ComPtr<PickedPoint> NewPickedPoint(const Point3d& point, double screenX, double screenY,
                                   const std::vector<ObjectSnapInfo>& snaps, IVynViewport* viewport) {
    return MakeCom<PickedPoint>(point, screenX, screenY, snaps, viewport);
}

PickedPoint* AsPickedPoint(IUnknown* object) {
    if (!object)
        return nullptr;
    IVynPickedPoint* picked = nullptr;
    if (FAILED(object->QueryInterface(IID_IVynPickedPoint, reinterpret_cast<void**>(&picked))) || !picked)
        return nullptr;
    auto* result = dynamic_cast<PickedPoint*>(picked);
    // Gives back the reference QueryInterface took, so the result is borrowed and lasts only while
    // the caller keeps the object alive.
    picked->Release();
    return result;
}
