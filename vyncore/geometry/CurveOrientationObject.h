// The script face of a section curve's orientation record, and lists of them.
#pragma once

#include <vector>

#include "factory/VynIDispatchImpl.h"
#include "geometry/CurveOrientation.h"
#include "geometry/List.h"
#include "objectmodel/CurveInterfaces.h"

class CurveOrientationObject final : public VynIDispatchImpl<IVynCurveOrientation> {
public:
    explicit CurveOrientationObject(const CurveOrientationData& data = {}) : m_data(data) {}

    const CurveOrientationData& GetData() const { return m_data; }
    void SetData(const CurveOrientationData& data) { m_data = data; }

    HRESULT get_flipped(VARIANT_BOOL* value) override;
    HRESULT put_flipped(VARIANT_BOOL value) override;
    HRESULT get_seam(double* value) override;
    // A seam that is not a finite number is refused (E_INVALIDARG).
    HRESULT put_seam(double value) override;

private:
    CurveOrientationData m_data;
};

ComPtr<CurveOrientationObject> NewCurveOrientationObject(const CurveOrientationData& data);
// The orientation interface of a dispatch or unknown value (a reference for the caller); E_FAIL for other
// values or objects without it, E_POINTER for a null out.
HRESULT GetCurveOrientationFromVariant(const Variant& value, IVynCurveOrientation** out);
// Appends one record per orientation item of the list, in order; other items are skipped; a null list adds
// nothing.
void OrientationDataFromList(IVynList* list, std::vector<CurveOrientationData>& out);
// The same under the name the factories use.
inline void ReadOrientationList(IVynList* list, std::vector<CurveOrientationData>& out) {
    OrientationDataFromList(list, out);
}
// A new list with one new orientation object per record (null when memory runs out).
ComPtr<List> MakeOrientationList(const std::vector<CurveOrientationData>& records);
// Only when the list has one item per record: record i is written into item i when that item is an
// orientation object; other items, and lists of another length, are left as they are.
void UpdateOrientationList(IVynList* list, const std::vector<CurveOrientationData>& records);
