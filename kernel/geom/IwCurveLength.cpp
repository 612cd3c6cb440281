// Arc lengths along curves and the parameter at a given length.
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Standard_Failure.hxx>

#include "kernel/geom/IwCurve.h"

// A missing curve, an empty or reversed interval, a NaN end and a failed integration come back as
// 0, so a caller cannot tell failure from a length of zero.
double IwCurve::GetLength(const IwExtent1d& interval, double dTolerance) const {
    Handle(Geom_Curve) h = GetGeomCurve();
    if (h.IsNull() || !(interval.GetMin() < interval.GetMax()))
        return 0;
    try {
        GeomAdaptor_Curve adaptor(h, interval.GetMin(), interval.GetMax());
        return GCPnts_AbscissaPoint::Length(adaptor, std::max(dTolerance, 1e-12));
    } catch (const Standard_Failure&) {
        return 0;
    }
}

IwStatus IwCurve::FindEndParameterByLength(double dStart, double dLength, double& rdEnd,
                                           double dTolerance) const {
    Handle(Geom_Curve) h = GetGeomCurve();
    const IwExtent1d d = GetNaturalInterval();
    if (h.IsNull())
        return IW_ERR_EMPTY_OBJECT;
    // The negated test also refuses a NaN length. The start may overrun the natural interval by
    // 1e-12 to absorb rounding.
    if (!(dLength >= 0) || dStart < d.GetMin() - 1e-12 || dStart > d.GetMax() + 1e-12)
        return IW_ERR_BAD_ARGUMENT;
    try {
        GeomAdaptor_Curve adaptor(h, d.GetMin(), d.GetMax());
        const double tol = std::max(dTolerance, 1e-12);
        // Asking for more than is left is no error: with 10 left after dStart and 12 asked, rdEnd
        // becomes the end of the natural interval. The point search below then runs only when its
        // answer lies inside.
        if (GCPnts_AbscissaPoint::Length(adaptor, dStart, d.GetMax(), tol) <= dLength) {
            rdEnd = d.GetMax();
            return IW_SUCCESS;
        }
        GCPnts_AbscissaPoint point(tol, adaptor, dLength, dStart);
        if (!point.IsDone())
            return IW_ERR_OPERATION_FAILED;
        rdEnd = std::min(point.Parameter(), d.GetMax());
        return IW_SUCCESS;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}
