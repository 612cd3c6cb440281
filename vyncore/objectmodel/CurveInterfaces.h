// Script interfaces of curves and their segments.
#pragma once

#include "objectmodel/GeomObjectInterfaces.h"

// A segment adds nothing to the shared geometry-object members.
struct IVynCurveSegment : IVynGeomObject {
    static constexpr IID kIid = IID_IVynCurveSegment;
    using InterfaceBase = IVynGeomObject;
};

struct IVynCurve : IVynGeomObject {
    static constexpr IID kIid = IID_IVynCurve;
    using InterfaceBase = IVynGeomObject;
    virtual HRESULT get_isClosed(VARIANT_BOOL* value) = 0;
    virtual HRESULT getFacesOfEdge(IVynObjectList** list) = 0;
    virtual HRESULT getStartPt(IVynPoint** point) = 0;
    virtual HRESULT getEndPt(IVynPoint** point) = 0;
    virtual HRESULT getLength(double* length) = 0;
};

// One section curve's orientation: used backwards, and where a closed curve starts (a fraction of its
// domain).
struct IVynCurveOrientation : IDispatch {
    static constexpr IID kIid = IID_IVynCurveOrientation;
    using InterfaceBase = IDispatch;
    virtual HRESULT get_flipped(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_flipped(VARIANT_BOOL value) = 0;
    virtual HRESULT get_seam(double* value) = 0;
    virtual HRESULT put_seam(double value) = 0;
};
