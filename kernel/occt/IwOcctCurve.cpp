/*
 * Holds a curve in two forms, an OpenCASCADE handle and the inherited B-spline record, and decides
 * which one answers. The constructors store the handle and range and mark the record pending when
 * the range is finite; FillPendingRecord later derives the record from the handle. Queries use the
 * handle while it is set and otherwise fall back to the base class. Notify drops the handles once
 * the record is changed, unless m_bFilling or m_bKeepExact shows that the write comes from this
 * class itself.
 */
#include "kernel/occt/IwOcctCurve.h"

#include <BndLib_Add2dCurve.hxx>
#include <BndLib_Add3dCurve.hxx>
#include <Bnd_Box.hxx>
#include <Bnd_Box2d.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Geometry.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>

#include <cmath>
#include <gp_Trsf.hxx>
#include <vector>

namespace {
// Equal or reversed bounds count as no range: the default 0, 0 on a full circle gives 0 to 2 pi.
IwExtent1d RangeOf(double dFirst, double dLast, double dOwnFirst, double dOwnLast) {
    if (dFirst < dLast)
        return IwExtent1d(dFirst, dLast);
    return IwExtent1d(dOwnFirst, dOwnLast);
}

// An empty range fails too. OpenCASCADE marks unbounded parameters with huge finite numbers, so
// Precision has to make the test; a check for IEEE infinity would let an untrimmed line through.
bool IsFinite(const IwExtent1d& crRange) {
    return crRange.GetMin() < crRange.GetMax() && !Precision::IsInfinite(crRange.GetMin()) &&
           !Precision::IsInfinite(crRange.GetMax());
}

// The conic C + r1 cos(t) X + r2 sin(t) Y over [a, b] (dim 2: x and y only) in its exact NURBS form:
// rational quadratic pieces of at most 90 degrees whose ends fall on their angles.
IwStatus SetConicRecord(IwBSplineCurve& rCurve, int nDim, const double* pC, const double* pX,
                        const double* pY, double r1, double r2, double a, double b) {
    // The 1e-9 absorbs rounding, so a full turn gives 4 pieces and not 5; 100 degrees gives 2
    // pieces of 50. The minimum of 1 keeps a tiny span from dividing by zero below.
    const int nPieces = std::max(1, int(std::ceil((b - a) / (M_PI / 2) - 1e-9)));
    // The middle weight is the cosine of half the piece's angle, about 0.707 for 90 degrees. The
    // limit on the angle keeps it well above zero.
    const double dStep = (b - a) / nPieces, w = std::cos(dStep / 2);
    const int nValues = nDim + 1;
    // Neighbouring pieces share an end pole, so n pieces need 2n + 1 poles and 2n + 4 knots: 9 and
    // 12 for a full circle.
    std::vector<double> points(size_t(2 * nPieces + 1) * nValues), knots;
    knots.reserve(size_t(2 * nPieces + 4));
    // Writes pole i in homogeneous form, coordinates already multiplied by the weight and the
    // weight last. dScale pushes the pole away from the centre before weighting.
    auto put = [&](int i, double c, double s, double dWeight, double dScale) {
        double* q = &points[size_t(i) * nValues];
        for (int k = 0; k < nDim; ++k)
            q[k] = (pC[k] + dScale * (r1 * c * pX[k] + r2 * s * pY[k])) * dWeight;
        q[nDim] = dWeight;
    };
    knots.insert(knots.end(), {a, a, a});
    for (int k = 0; k < nPieces; ++k) {
        double t0 = a + k * dStep, tm = t0 + dStep / 2;
        put(2 * k, std::cos(t0), std::sin(t0), 1, 1);
        // The middle pole is where the end tangents meet, 1/w out along the middle angle. For a
        // unit quarter circle from 0 that is 1.414 at 45 degrees, the point (1, 1), stored as
        // (0.707, 0.707, 0.707).
        put(2 * k + 1, std::cos(tm), std::sin(tm), w, 1 / w);
        // The last piece ends on b itself, not on a sum of steps, so that its two knots equal the
        // closing one added after the loop.
        double t1 = k + 1 == nPieces ? b : t0 + dStep;
        knots.insert(knots.end(), {t1, t1});
    }
    put(2 * nPieces, std::cos(b), std::sin(b), 1, 1);
    knots.push_back(b);
    return rCurve.SetExpert(nDim, 2, 5, 0, long(knots.size()), knots.data(), true, nValues, points.data());
}
} // namespace

// hCurve must not be null, since its bounds are read here. Conversion is left for later, and only
// a finite range marks the record pending.
IwOcctCurve::IwOcctCurve(IwContext& crContext, const Handle(Geom_Curve) & hCurve, double dFirst, double dLast)
    : IwBSplineCurve(crContext), m_h3d(hCurve),
      m_sRange(RangeOf(dFirst, dLast, hCurve->FirstParameter(), hCurve->LastParameter())) {
    if (IsFinite(m_sRange))
        SetRecordPending();
}

IwOcctCurve::IwOcctCurve(IwContext& crContext, const Handle(Geom2d_Curve) & hCurve, double dFirst,
                         double dLast)
    : IwBSplineCurve(crContext), m_h2d(hCurve),
      m_sRange(RangeOf(dFirst, dLast, hCurve->FirstParameter(), hCurve->LastParameter())) {
    if (IsFinite(m_sRange))
        SetRecordPending();
}

// Copies geometry only; Copy adds the attributes. A record still pending stays pending in the
// copy, which then makes its own from the shared form.
IwOcctCurve::IwOcctCurve(IwContext& crContext, const IwOcctCurve& crFrom)
    : IwBSplineCurve(crContext), m_sRange(crFrom.m_sRange) {
    // The exact forms are shared: they are never written into (Transform makes a new one).
    m_h3d = crFrom.m_h3d;
    m_h2d = crFrom.m_h2d;
    if (crFrom.IsRecordPending())
        SetRecordPending();
    else if (!crFrom.IsEmpty())
        CopyRecordOf(crFrom);
}

// The record, made when first asked for: lines exactly (degree 1 over the range), other kinds by
// OpenCASCADE's conversion of the curve trimmed to the range. An infinite range leaves it empty. The
// setters' notifications are kept in: the curve as seen from outside does not change.
void IwOcctCurve::FillPendingRecord() {
    if (!IsFinite(m_sRange))
        return;
    const double a = m_sRange.GetMin(), b = m_sRange.GetMax();
    // Without this flag an after-change notification from a setter would make Notify clear the
    // very handles being read below.
    m_bFilling = true;
    try {
        // With these knots and two poles the record keeps the line's parameter: over [2, 6], t = 3
        // lies a quarter of the way along in both forms.
        double knots[] = {a, a, b, b};
        if (!m_h3d.IsNull()) {
            if (m_h3d->IsKind(STANDARD_TYPE(Geom_Line))) {
                gp_Pnt p = m_h3d->Value(a), q = m_h3d->Value(b);
                double points[] = {p.X(), p.Y(), p.Z(), q.X(), q.Y(), q.Z()};
                SetExpert(3, 1, 5, 0, 4, knots, false, 3, points);
            } else if (m_h3d->IsKind(STANDARD_TYPE(Geom_Circle)) ||
                       m_h3d->IsKind(STANDARD_TYPE(Geom_Ellipse))) {
                Handle(Geom_Conic) hConic = Handle(Geom_Conic)::DownCast(m_h3d);
                const gp_Ax2& ax = hConic->Position();
                double r1, r2;
                if (auto hCircle = Handle(Geom_Circle)::DownCast(m_h3d))
                    r1 = r2 = hCircle->Radius();
                else
                    r1 = Handle(Geom_Ellipse)::DownCast(m_h3d)->MajorRadius(),
                    r2 = Handle(Geom_Ellipse)::DownCast(m_h3d)->MinorRadius();
                const double c[] = {ax.Location().X(), ax.Location().Y(), ax.Location().Z()};
                const double x[] = {ax.XDirection().X(), ax.XDirection().Y(), ax.XDirection().Z()};
                const double y[] = {ax.YDirection().X(), ax.YDirection().Y(), ax.YDirection().Z()};
                SetConicRecord(*this, 3, c, x, y, r1, r2, a, b);
            } else {
                SetFromGeom(GeomConvert::CurveToBSplineCurve(new Geom_TrimmedCurve(m_h3d, a, b)), 3);
            }
        } else if (!m_h2d.IsNull()) {
            if (m_h2d->IsKind(STANDARD_TYPE(Geom2d_Line))) {
                gp_Pnt2d p = m_h2d->Value(a), q = m_h2d->Value(b);
                double points[] = {p.X(), p.Y(), q.X(), q.Y()};
                SetExpert(2, 1, 5, 0, 4, knots, false, 2, points);
            } else if (m_h2d->IsKind(STANDARD_TYPE(Geom2d_Circle)) ||
                       m_h2d->IsKind(STANDARD_TYPE(Geom2d_Ellipse))) {
                Handle(Geom2d_Conic) hConic = Handle(Geom2d_Conic)::DownCast(m_h2d);
                // A 2D conic's axes may be left-handed, so Y is read from them and not derived
                // from X; this keeps a clockwise conic running clockwise.
                const gp_Ax22d ax = hConic->Position();
                double r1, r2;
                if (auto hCircle = Handle(Geom2d_Circle)::DownCast(m_h2d))
                    r1 = r2 = hCircle->Radius();
                else
                    r1 = Handle(Geom2d_Ellipse)::DownCast(m_h2d)->MajorRadius(),
                    r2 = Handle(Geom2d_Ellipse)::DownCast(m_h2d)->MinorRadius();
                const double c[] = {ax.Location().X(), ax.Location().Y()};
                const double x[] = {ax.XDirection().X(), ax.XDirection().Y()};
                const double y[] = {ax.YDirection().X(), ax.YDirection().Y()};
                SetConicRecord(*this, 2, c, x, y, r1, r2, a, b);
            } else {
                SetFromGeom2d(Geom2dConvert::CurveToBSplineCurve(new Geom2d_TrimmedCurve(m_h2d, a, b)));
            }
        }
    } catch (const Standard_Failure&) {
    }
    // Reached after a caught Standard_Failure as well, so a refused conversion does not leave
    // Notify muted.
    m_bFilling = false;
}

// While filling, nothing passes, not even to the base class. Otherwise the handles are cleared
// before the base class is told, so whatever it does next already sees the record as the curve.
void IwOcctCurve::Notify(IwNotification_Type eNotification, void* pData) {
    if (m_bFilling)
        return;
    if (eNotification == IW_NOTIFY_AFTER_CHANGE && !m_bKeepExact) {
        m_h3d.Nullify();
        m_h2d.Nullify();
    }
    IwBSplineCurve::Notify(eNotification, pData);
}

IwStatus IwOcctCurve::Copy(IwContext& crContext, IwCurve*& rpCopy) const {
    IwOcctCurve* pCopy = new IwOcctCurve(crContext, *this);
    pCopy->CopyAttributesFrom(*this);
    rpCopy = pCopy;
    return IW_SUCCESS;
}

// The handle is asked first, so the dimension is known even when an infinite range leaves the
// record empty.
long IwOcctCurve::GetDim() const {
    if (!m_h2d.IsNull())
        return 2;
    if (!m_h3d.IsNull())
        return 3;
    return IwBSplineCurve::GetDim();
}

IwExtent1d IwOcctCurve::GetNaturalInterval() const {
    if (!HasExactForm())
        return IwBSplineCurve::GetNaturalInterval();
    return m_sRange;
}

// pResults needs room for lDerivatives + 1 vectors: the point first, then derivative k at index k.
// With the exact form, t is not clamped to the range, and a failure part way leaves the earlier
// entries written.
IwStatus IwOcctCurve::Evaluate(double t, long lDerivatives, IwEvalSide_Type eSide,
                               IwVector3d* pResults) const {
    if (!HasExactForm())
        return IwBSplineCurve::Evaluate(t, lDerivatives, eSide, pResults);
    if (!pResults || lDerivatives < 0)
        return IW_ERR_BAD_ARGUMENT;
    try {
        for (long k = 0; k <= lDerivatives; ++k) {
            if (m_h2d.IsNull()) {
                pResults[k] = k == 0 ? IwVector3d::From(m_h3d->Value(t)) : IwVector3d::From(m_h3d->DN(t, k));
            } else {
                gp_Pnt2d p = m_h2d->Value(t);
                // DN accepts orders from 1 up, so order 0 takes the point itself as a vector.
                gp_Vec2d d = k == 0 ? gp_Vec2d(p.XY()) : m_h2d->DN(t, k);
                pResults[k].Set(d.X(), d.Y(), 0);
            }
        }
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
    return IW_SUCCESS;
}

// Moves both forms together when the exact one can follow with its parameter unchanged, which is
// why m_sRange stays as it is. In the other cases the base class transforms the record alone.
IwStatus IwOcctCurve::Transform(const IwTransform& crTransform) {
    double dScale = 1;
    if (m_h3d.IsNull() || !crTransform.IsSimilarity(&dScale)) {
        // Only the record can follow: it becomes the curve.
        if (IsEmpty())
            return IW_ERR_NOT_SUPPORTED;
        return IwBSplineCurve::Transform(crTransform);
    }
    gp_Trsf sTrsf;
    try {
        // gp_Trsf can hold only similarities, hence the test above.
        sTrsf.SetValues(crTransform(0, 0), crTransform(0, 1), crTransform(0, 2), crTransform(0, 3),
                        crTransform(1, 0), crTransform(1, 1), crTransform(1, 2), crTransform(1, 3),
                        crTransform(2, 0), crTransform(2, 1), crTransform(2, 2), crTransform(2, 3));
    } catch (const Standard_Failure&) {
        return IW_ERR_BAD_ARGUMENT;
    }
    // A move that would change the curve's parameter (a line scaled) leaves the exact form: the record
    // keeps the parameter its edge's interval and UV curves follow.
    if (std::abs(m_h3d->ParametricTransformation(sTrsf) - 1.0) > 1e-12) {
        // A line scaled by 2 has a factor of 2 and ends here; a scaled circle has a factor of 1,
        // its parameter being an angle, and goes on with its exact form.
        if (IsEmpty())
            return IW_ERR_NOT_SUPPORTED;
        return IwBSplineCurve::Transform(crTransform);
    }
    // A new exact form: the old one may be shared with copies.
    Handle(Geom_Curve) hMoved = Handle(Geom_Curve)::DownCast(m_h3d->Transformed(sTrsf));
    // Keeps Notify from clearing m_h3d while the base class changes the record. If that fails,
    // m_h3d still holds the unmoved curve.
    m_bKeepExact = true;
    IwStatus eStatus = IsEmpty() ? IW_SUCCESS : IwBSplineCurve::Transform(crTransform);
    m_bKeepExact = false;
    if (eStatus != IW_SUCCESS)
        return eStatus;
    Notify(IW_NOTIFY_BEFORE_CHANGE); // drops the cached form of the old exact one
    m_h3d = hMoved;
    // The base class must hear of the change, but the handle just stored has to survive the
    // notification.
    m_bKeepExact = true;
    Notify(IW_NOTIFY_AFTER_CHANGE);
    m_bKeepExact = false;
    return IW_SUCCESS;
}

IwExtent3d IwOcctCurve::CalculateBoundingBox() const {
    if (!HasExactForm())
        return IwBSplineCurve::CalculateBoundingBox();
    IwExtent3d sBox;
    // An unbounded curve gives the box as constructed, with no point joined to it.
    if (!IsFinite(m_sRange))
        return sBox;
    double x0, y0, z0 = 0, x1, y1, z1 = 0;
    if (m_h2d.IsNull()) {
        Bnd_Box b;
        BndLib_Add3dCurve::Add(GeomAdaptor_Curve(m_h3d, m_sRange.GetMin(), m_sRange.GetMax()), 0, b);
        b.Get(x0, y0, z0, x1, y1, z1);
    } else {
        Bnd_Box2d b;
        BndLib_Add2dCurve::Add(m_h2d, m_sRange.GetMin(), m_sRange.GetMax(), 0, b);
        b.Get(x0, y0, x1, y1);
    }
    sBox.Union(IwPoint3d(x0, y0, z0));
    sBox.Union(IwPoint3d(x1, y1, z1));
    return sBox;
}

// Returns the shared handle itself, not trimmed to m_sRange. Copies of this curve may hold the
// same object, so it must not be modified in place.
Handle(Geom_Curve) IwOcctCurve::BuildGeomCurve() const {
    if (!m_h3d.IsNull())
        return m_h3d;
    return IwBSplineCurve::BuildGeomCurve();
}

Handle(Geom2d_Curve) IwOcctCurve::BuildGeom2dCurve() const {
    if (!m_h2d.IsNull())
        return m_h2d;
    return IwBSplineCurve::BuildGeom2dCurve();
}
