/*
 * Wraps one orientation record as a COM object for scripts and converts between script lists and
 * plain record vectors. Both list readers reach their items through GetCurveOrientationFromVariant
 * and release the reference it hands out once the item is done. MakeOrientationList creates new
 * objects holding copies of the records, while UpdateOrientationList writes into the objects
 * already in the list.
 */
#include "geometry/CurveOrientationObject.h"

#include <cmath>

HRESULT CurveOrientationObject::get_flipped(VARIANT_BOOL* value) {
    if (!value)
        return E_POINTER;
    *value = ToVariantBool(m_data.flipped);
    return S_OK;
}

HRESULT CurveOrientationObject::put_flipped(VARIANT_BOOL value) {
    // Any value other than VARIANT_FALSE counts as true, so a script passing 1 instead of the
    // usual -1 still flips.
    m_data.flipped = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT CurveOrientationObject::get_seam(double* value) {
    if (!value)
        return E_POINTER;
    *value = m_data.seam;
    return S_OK;
}

HRESULT CurveOrientationObject::put_seam(double value) {
    // A refused NaN or infinity leaves the earlier seam in place.
    if (!std::isfinite(value))
        return E_INVALIDARG;
    m_data.seam = value;
    return S_OK;
}

ComPtr<CurveOrientationObject> NewCurveOrientationObject(const CurveOrientationData& data) {
    return MakeCom<CurveOrientationObject>(data);
}

HRESULT GetCurveOrientationFromVariant(const Variant& value, IVynCurveOrientation** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // This pointer is only borrowed from the variant; the reference the caller must release comes
    // from QueryInterface.
    IUnknown* object = nullptr;
    if (value.vt == VT_DISPATCH)
        object = value.pdispVal;
    else if (value.vt == VT_UNKNOWN)
        object = value.punkVal;
    if (!object)
        return E_FAIL;
    return object->QueryInterface(IVynCurveOrientation::kIid, reinterpret_cast<void**>(out)) == S_OK ? S_OK
                                                                                                     : E_FAIL;
}

void OrientationDataFromList(IVynList* list, std::vector<CurveOrientationData>& out) {
    if (!list)
        return;
    std::int32_t count = 0;
    if (FAILED(list->get_length(&count)))
        return;
    for (std::int32_t i = 0; i < count; ++i) {
        Variant v;
        IVynCurveOrientation* orientation = nullptr;
        if (FAILED(list->item(i, &v)) || GetCurveOrientationFromVariant(v, &orientation) != S_OK)
            continue;
        CurveOrientationData record;
        VARIANT_BOOL flipped = VARIANT_FALSE;
        double seam = 0;
        // Both reads must succeed before a record is appended. A skipped item leaves no gap: three
        // items with an unusable second one give two records, the third item's at index 1.
        if (SUCCEEDED(orientation->get_flipped(&flipped)) && SUCCEEDED(orientation->get_seam(&seam))) {
            record.flipped = flipped != VARIANT_FALSE;
            record.seam = seam;
            out.push_back(record);
        }
        orientation->Release();
    }
}

ComPtr<List> MakeOrientationList(const std::vector<CurveOrientationData>& records) {
    ComPtr<List> list = CreateScriptList();
    if (!list)
        return nullptr;
    for (const CurveOrientationData& record : records) {
        ComPtr<CurveOrientationObject> item = NewCurveOrientationObject(record);
        // A partly filled list is dropped rather than returned, so the caller gets all records or
        // null.
        if (!item)
            return nullptr;
        list->add(Variant::Dispatch(item.Get()));
    }
    return list;
}

void UpdateOrientationList(IVynList* list, const std::vector<CurveOrientationData>& records) {
    std::int32_t count = 0;
    // The sign is tested before the cast, because a negative count would turn into a huge unsigned
    // one.
    if (!list || FAILED(list->get_length(&count)) || count < 0 ||
        static_cast<std::size_t>(count) != records.size())
        return;
    for (std::int32_t i = 0; i < count; ++i) {
        Variant v;
        IVynCurveOrientation* orientation = nullptr;
        if (FAILED(list->item(i, &v)) || GetCurveOrientationFromVariant(v, &orientation) != S_OK)
            continue;
        const CurveOrientationData& record = records[static_cast<std::size_t>(i)];
        // The item is changed in place, so a script that already holds it sees the new values.
        orientation->put_flipped(record.flipped ? VARIANT_TRUE : VARIANT_FALSE);
        orientation->put_seam(record.seam);
        orientation->Release();
    }
}
