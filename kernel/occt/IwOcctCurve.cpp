#include "kernel/occt/IwOcctCurve.h"

#include <BndLib_Add2dCurve.hxx>
#include <BndLib_Add3dCurve.hxx>
#include <Bnd_Box.hxx>
#include <Bnd_Box2d.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_Geometry.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <gp_Trsf.hxx>

IwOcctCurve::IwOcctCurve(IwContext& crContext, const Handle(Geom_Curve) & hCurve)
    : IwCurve(crContext), m_h3d(hCurve) {}

IwOcctCurve::IwOcctCurve(IwContext& crContext, const Handle(Geom2d_Curve) & hCurve)
    : IwCurve(crContext), m_h2d(hCurve) {}

IwStatus IwOcctCurve::Copy(IwContext& crContext, IwCurve*& rpCopy) const {
    IwOcctCurve* pCopy = m_h2d.IsNull()
                             ? new IwOcctCurve(crContext, Handle(Geom_Curve)::DownCast(m_h3d->Copy()))
                             : new IwOcctCurve(crContext, Handle(Geom2d_Curve)::DownCast(m_h2d->Copy()));
    pCopy->CopyAttributesFrom(*this);
    rpCopy = pCopy;
    return IW_SUCCESS;
}

bool IwOcctCurve::IsPeriodic() const {
    return m_h2d.IsNull() ? m_h3d->IsPeriodic() : m_h2d->IsPeriodic();
}

IwExtent1d IwOcctCurve::GetNaturalInterval() const {
    return m_h2d.IsNull() ? IwExtent1d(m_h3d->FirstParameter(), m_h3d->LastParameter())
                          : IwExtent1d(m_h2d->FirstParameter(), m_h2d->LastParameter());
}

IwStatus IwOcctCurve::Evaluate(double t, long lDerivatives, IwEvalSide_Type, IwVector3d* pResults) const {
    if (!pResults || lDerivatives < 0)
        return IW_ERR_BAD_ARGUMENT;
    try {
        for (long k = 0; k <= lDerivatives; ++k) {
            if (m_h2d.IsNull()) {
                pResults[k] = k == 0 ? IwVector3d::From(m_h3d->Value(t)) : IwVector3d::From(m_h3d->DN(t, k));
            } else {
                gp_Pnt2d p = m_h2d->Value(t);
                gp_Vec2d d = k == 0 ? gp_Vec2d(p.XY()) : m_h2d->DN(t, k);
                pResults[k].Set(d.X(), d.Y(), 0);
            }
        }
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
    return IW_SUCCESS;
}

IwStatus IwOcctCurve::Transform(const IwTransform& crTransform) {
    double dScale = 1;
    if (!crTransform.IsSimilarity(&dScale) || !m_h2d.IsNull())
        return IW_ERR_NOT_SUPPORTED;
    gp_Trsf sTrsf;
    sTrsf.SetValues(crTransform(0, 0), crTransform(0, 1), crTransform(0, 2), crTransform(0, 3),
                    crTransform(1, 0), crTransform(1, 1), crTransform(1, 2), crTransform(1, 3),
                    crTransform(2, 0), crTransform(2, 1), crTransform(2, 2), crTransform(2, 3));
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    m_h3d->Transform(sTrsf);
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

IwExtent3d IwOcctCurve::CalculateBoundingBox() const {
    IwExtent3d sBox;
    IwExtent1d sIvl = GetNaturalInterval();
    if (Precision::IsInfinite(sIvl.GetMin()) || Precision::IsInfinite(sIvl.GetMax()))
        return sBox;
    double x0, y0, z0 = 0, x1, y1, z1 = 0;
    if (m_h2d.IsNull()) {
        Bnd_Box b;
        BndLib_Add3dCurve::Add(GeomAdaptor_Curve(m_h3d), 0, b);
        b.Get(x0, y0, z0, x1, y1, z1);
    } else {
        Bnd_Box2d b;
        BndLib_Add2dCurve::Add(m_h2d, 0, b);
        b.Get(x0, y0, x1, y1);
    }
    sBox.Union(IwPoint3d(x0, y0, z0));
    sBox.Union(IwPoint3d(x1, y1, z1));
    return sBox;
}

Handle(Geom_Curve) IwOcctCurve::BuildGeomCurve() const {
    return m_h3d;
}

Handle(Geom2d_Curve) IwOcctCurve::BuildGeom2dCurve() const {
    return m_h2d;
}
