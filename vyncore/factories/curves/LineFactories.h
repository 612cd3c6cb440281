// The line factory (one segment, optionally centred on its start) and the polyline factory (straight
// segments through any number of points, previewed segment by segment while the user clicks and built as
// one curve on commit).
#pragma once

#include <cstdint>
#include <vector>

#include "factory/GeometryFactoryBase.h"

class LineFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"line")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class PolylineFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"polyline")
    ~PolylineFactory() override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
    // Keeps the fixed segments whose end points did not change and replaces the rubber band.
    HRESULT update() override;
    // Removes the preview and adds the whole polyline once.
    HRESULT commit() override;
    HRESULT cancel() override;

    // The preview, for the engine's neighbours and tests.
    GeomObjectBase* GetRubberBand() const { return m_rubberBand.Get(); }
    const std::vector<CComClassPtr<GeomObjectBase>>& GetFixedSegments() const { return m_fixedSegments; }

private:
    void RemoveFixedSegments();
    void RemoveRubberBand();

    CComClassPtr<GeomObjectBase> m_rubberBand;
    std::vector<Point3d> m_fixedPoints;
    std::vector<CComClassPtr<GeomObjectBase>> m_fixedSegments;
};

// The points of a polyline factory's Point inputs in order, up to the first unset one, without
// consecutive repeats; repeated is set when the last input repeated the point before it.
void GetPolylinePoints(GeometryFactoryBase* factory, std::vector<Point3d>& points, bool& repeated);
