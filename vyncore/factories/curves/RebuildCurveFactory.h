// The rebuild-curve factory: each picked curve replaced by one refitted within a tolerance or rebuilt as a
// cubic through a number of points spread evenly along it, its corners kept on request. While it runs the
// inputs are deselected with their control points hidden; commit and cancel give that display back.
#pragma once

#include <cstdint>
#include <map>

#include "factory/GeometryFactoryBase.h"

class IwBSplineCurve;

class RebuildCurveFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"rebuildcurve")
    RebuildCurveFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
    HRESULT commit() override;
    HRESULT cancel() override;

private:
    // The inputs' selection and control-point display as they were before the factory first saw them.
    void RestoreInputDisplay();
    // Each input's control-point display when the factory first saw it.
    std::map<ComPtr<IVynGeomObject>, bool, ComPtrAddressLess> m_savedShowPoints;
};

// The piece rebuilt through count points (at least 2): a line through evenly spaced points on it, any
// other piece through points at equal lengths along it (periodic when closed); null when that fails.
IwBSplineCurve* RebuildWithPointCount(int count, const IwBSplineCurve* piece, bool closed);
// The piece refitted within the tolerance, on the piece's own parameter interval; null when that fails.
IwBSplineCurve* RefitToTolerance(const IwBSplineCurve* piece, double tolerance);
