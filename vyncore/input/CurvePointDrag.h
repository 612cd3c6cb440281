// Dragging a point of a curve that shows its control points: the curve point under the cursor follows
// the mouse and the control points around it move so that the curve passes through the new position.
// The drag runs through DragPointOnCurveFactory ("dragpointoncurve"), made directly by the selection code
// (it is not in the registry of named factories).
#pragma once

#include <memory>

#include "factory/GeometryFactoryBase.h"
#include "geometry/CComClassPtr.h"

class Curve;
class CurveSegment;
class GeomObjectState;
class Viewport;

class DragPointOnCurveFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"dragpointoncurve")
    DragPointOnCurveFactory();
    ~DragPointOnCurveFactory() override;
    // The reshaped copy of the source curve for the target point of input 0 ("Offset pt").
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;

    // The pressed curve, its working copy, the copy's segment that holds the pressed point and the
    // point's parameter, and the source's state given to the result.
    void SetDragSource(Curve* source, Curve* copy, std::size_t segment, double parameter);
    const GeomObjectState& GetSavedState() const { return *m_savedState; }

private:
    CComClassPtr<Curve> m_source;
    CComClassPtr<Curve> m_copy;
    std::size_t m_segment = 0;
    double m_parameter = 0;
    std::unique_ptr<GeomObjectState> m_savedState;
};

// Starts and runs the drag of the curve's point under (x, y); the caller holds the undo record.
void StartCurvePointDrag(Viewport* viewport, int x, int y, GeomObjectBase* curve);
