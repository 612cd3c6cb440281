// An edge's curve as a B-spline over the edge's interval.
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>

#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/topo/IwEdge.h"

IwStatus IwEdge::CreateTrimmedNURBSCurve(IwContext& crContext, IwBSplineCurve*& rpCurve) const {
    rpCurve = nullptr;
    if (!m_pCurve)
        return IW_ERR_EMPTY_OBJECT;
    const double lo = m_sInterval.GetMin(), hi = m_sInterval.GetMax();
    // Written negated so that a NaN bound is refused along with an empty or reversed interval; lo
    // = hi = 2 fails here too.
    if (!(hi > lo))
        return IW_ERR_BAD_ARGUMENT;
    // Open CASCADE reports trouble by throwing. A throw before the assignment leaves rpCurve null,
    // and the caller gets a status instead.
    try {
        Handle(Geom_Curve) curve = m_pCurve->GetGeomCurve();
        if (curve.IsNull())
            return IW_ERR_EMPTY_OBJECT;
        rpCurve = dynamic_cast<IwBSplineCurve*>(IwCurve::CreateFromGeom(crContext, curve, lo, hi));
        return rpCurve ? IW_SUCCESS : IW_ERR_OPERATION_FAILED;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}
