#include "kernel/geom/IwCurve.h"

#include "kernel/geom/IwBSplineCurve.h"

#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>

IwCurve::IwCurve(IwContext& context) : IwObject(context) {}

IwCurve::~IwCurve() = default;

void IwCurve::Notify(IwNotification_Type notification, void* data) {
    m_geom.Nullify();
    m_geom2d.Nullify();
    IwObject::Notify(notification, data);
}

IwStatus IwCurve::EvaluatePoint(double t, IwPoint3d& point) const {
    return Evaluate(t, 0, IW_EVAL_FROM_ABOVE, &point);
}

IwStatus IwCurve::EvaluateTangent(double t, IwEvalSide_Type side, IwVector3d& tangent) const {
    IwVector3d results[2];
    IwStatus status = Evaluate(t, 1, side, results);
    if (status != IW_SUCCESS)
        return status;
    tangent = results[1].LengthSquared() < 1e-24 ? IwVector3d() : results[1].Unit();
    return IW_SUCCESS;
}

IwPoint3d IwCurve::GetStartPoint() const {
    IwPoint3d p;
    EvaluatePoint(GetNaturalInterval().GetMin(), p);
    return p;
}

IwPoint3d IwCurve::GetEndPoint() const {
    IwVector3d p;
    Evaluate(GetNaturalInterval().GetMax(), 0, IW_EVAL_FROM_BELOW, &p);
    return p;
}

bool IwCurve::IsClosed(double tolerance) const {
    return GetStartPoint().DistanceBetween(GetEndPoint()) <= tolerance;
}

Handle(Geom_Curve) IwCurve::GetGeomCurve() const {
    if (m_geom.IsNull())
        m_geom = BuildGeomCurve();
    return m_geom;
}

Handle(Geom2d_Curve) IwCurve::GetGeom2dCurve() const {
    if (m_geom2d.IsNull())
        m_geom2d = BuildGeom2dCurve();
    return m_geom2d;
}

IwCurve* IwCurve::CreateFromGeom(IwContext& context, const Handle(Geom_Curve) & curve, double first,
                                 double last) {
    if (curve.IsNull())
        return nullptr;
    try {
        Handle(Geom_Curve) source = curve;
        if (first < last)
            source = new Geom_TrimmedCurve(curve, first, last);
        else if (!curve->IsKind(STANDARD_TYPE(Geom_BSplineCurve)) &&
                 (Precision::IsInfinite(curve->FirstParameter()) ||
                  Precision::IsInfinite(curve->LastParameter())))
            return nullptr;
        Handle(Geom_BSplineCurve) bspline = GeomConvert::CurveToBSplineCurve(source);
        auto* result = new IwBSplineCurve(context);
        if (result->SetFromGeom(bspline, 3) != IW_SUCCESS) {
            delete result;
            return nullptr;
        }
        return result;
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

IwCurve* IwCurve::CreateFromGeom2d(IwContext& context, const Handle(Geom2d_Curve) & curve, double first,
                                   double last) {
    if (curve.IsNull())
        return nullptr;
    try {
        Handle(Geom2d_Curve) source = curve;
        if (first < last)
            source = new Geom2d_TrimmedCurve(curve, first, last);
        else if (!curve->IsKind(STANDARD_TYPE(Geom2d_BSplineCurve)) &&
                 (Precision::IsInfinite(curve->FirstParameter()) ||
                  Precision::IsInfinite(curve->LastParameter())))
            return nullptr;
        Handle(Geom2d_BSplineCurve) bspline = Geom2dConvert::CurveToBSplineCurve(source);
        auto* result = new IwBSplineCurve(context);
        if (result->SetFromGeom2d(bspline) != IW_SUCCESS) {
            delete result;
            return nullptr;
        }
        return result;
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}
