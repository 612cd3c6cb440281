/*
 * Represents the surface swept by turning an owned profile curve about an axis, and recognises
 * NURBS surfaces of that shape. One parameter is the angle and the other runs along the profile;
 * m_transposed says which is u, and the domain, periodicity and geometry code all follow it.
 * OpenCASCADE puts the angle in u, so the transposed case is wrapped in an adaptor that trades the
 * parameters. Recognition fits circles to samples, derives an axis, checks denser samples against
 * it, measures the sweep and takes the profile from an isoparametric curve.
 */
#include "kernel/geom/IwSurfOfRevolution.h"

#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/occt/IwOcctGeometry.h"

#include <Geom_SurfaceOfRevolution.hxx>
#include <Standard_Failure.hxx>
#include <gp_Ax1.hxx>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// A surface with its parameters traded: (u, v) here is (v, u) of the basis surface.
class SwappedGeomSurface : public Geom_Surface {
public:
    // Holds the basis by handle without copying it, so reversing or transforming this surface
    // changes the basis itself. Trading the parameters also turns the natural normal, du × dv, to
    // the other side.
    explicit SwappedGeomSurface(const Handle(Geom_Surface) & basis) : m_basis(basis) {}

    void UReverse() override { m_basis->VReverse(); }
    Standard_Real UReversedParameter(const Standard_Real u) const override {
        return m_basis->VReversedParameter(u);
    }
    void VReverse() override { m_basis->UReverse(); }
    Standard_Real VReversedParameter(const Standard_Real v) const override {
        return m_basis->UReversedParameter(v);
    }
    void Bounds(Standard_Real& u1, Standard_Real& u2, Standard_Real& v1, Standard_Real& v2) const override {
        // The basis reports its u range first, which is the v range here.
        m_basis->Bounds(v1, v2, u1, u2);
    }
    Standard_Boolean IsUClosed() const override { return m_basis->IsVClosed(); }
    Standard_Boolean IsVClosed() const override { return m_basis->IsUClosed(); }
    Standard_Boolean IsUPeriodic() const override { return m_basis->IsVPeriodic(); }
    Standard_Boolean IsVPeriodic() const override { return m_basis->IsUPeriodic(); }
    Standard_Real UPeriod() const override { return m_basis->VPeriod(); }
    Standard_Real VPeriod() const override { return m_basis->UPeriod(); }
    Handle(Geom_Curve) UIso(const Standard_Real u) const override { return m_basis->VIso(u); }
    Handle(Geom_Curve) VIso(const Standard_Real v) const override { return m_basis->UIso(v); }
    GeomAbs_Shape Continuity() const override { return m_basis->Continuity(); }
    Standard_Boolean IsCNu(const Standard_Integer n) const override { return m_basis->IsCNv(n); }
    Standard_Boolean IsCNv(const Standard_Integer n) const override { return m_basis->IsCNu(n); }
    void D0(const Standard_Real u, const Standard_Real v, gp_Pnt& p) const override { m_basis->D0(v, u, p); }
    void D1(const Standard_Real u, const Standard_Real v, gp_Pnt& p, gp_Vec& du, gp_Vec& dv) const override {
        m_basis->D1(v, u, p, dv, du);
    }
    void D2(const Standard_Real u, const Standard_Real v, gp_Pnt& p, gp_Vec& du, gp_Vec& dv, gp_Vec& duu,
            gp_Vec& dvv, gp_Vec& duv) const override {
        // The pure derivatives change places, while the mixed one is symmetric and stays put.
        m_basis->D2(v, u, p, dv, du, dvv, duu, duv);
    }
    void D3(const Standard_Real u, const Standard_Real v, gp_Pnt& p, gp_Vec& du, gp_Vec& dv, gp_Vec& duu,
            gp_Vec& dvv, gp_Vec& duv, gp_Vec& duuu, gp_Vec& dvvv, gp_Vec& duuv, gp_Vec& duvv) const override {
        // The mixed third derivatives trade too: twice in u and once in v here is once in u and
        // twice in v on the basis.
        m_basis->D3(v, u, p, dv, du, dvv, duu, duv, dvvv, duuu, duvv, duuv);
    }
    gp_Vec DN(const Standard_Real u, const Standard_Real v, const Standard_Integer nu,
              const Standard_Integer nv) const override {
        // The orders travel with their parameters: (nu, nv) = (2, 1) here asks the basis for (1,
        // 2).
        return m_basis->DN(v, u, nv, nu);
    }
    void Transform(const gp_Trsf& transform) override { m_basis->Transform(transform); }
    Handle(Geom_Geometry) Copy() const override {
        // Copies the basis as well, so that changing the copy leaves this surface alone.
        return new SwappedGeomSurface(Handle(Geom_Surface)::DownCast(m_basis->Copy()));
    }

private:
    Handle(Geom_Surface) m_basis;
};

} // namespace

// Takes ownership of the profile, which the destructor deletes. The axis is kept at unit length.
IwSurfOfRevolution::IwSurfOfRevolution(IwContext& context, IwCurve* profile, const IwPoint3d& axisPoint,
                                       const IwVector3d& axisDirection, double startAngle, double endAngle,
                                       bool transposed)
    : IwSurface(context), m_profile(profile), m_axisPoint(axisPoint), m_axis(axisDirection.Unit()),
      m_startAngle(startAngle), m_endAngle(endAngle), m_transposed(transposed) {}

IwSurfOfRevolution::~IwSurfOfRevolution() {
    IwDeleteCurve(m_profile);
}

IwStatus IwSurfOfRevolution::Copy(IwContext& context, IwSurface*& copy) const {
    IwCurve* profile = nullptr;
    // copy is written only on success; a missing profile and a failed profile copy give the same
    // status.
    if (!m_profile || m_profile->Copy(context, profile) != IW_SUCCESS)
        return IW_ERR_EMPTY_OBJECT;
    auto* revolution =
        new IwSurfOfRevolution(context, profile, m_axisPoint, m_axis, m_startAngle, m_endAngle, m_transposed);
    revolution->CopyAttributesFrom(*this);
    copy = revolution;
    return IW_SUCCESS;
}

IwSurfOfRevolution* IwSurfOfRevolution::CreateCanonical(IwContext& context, IwCurve* profile,
                                                        const IwPoint3d& axisStart,
                                                        const IwVector3d& direction) {
    return new IwSurfOfRevolution(context, profile, axisStart, direction, 0, 2 * M_PI);
}

IwStatus IwSurfOfRevolution::SwapUV() {
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    // The points stay the same; only the roles of u and v change, and with them the side of du ×
    // dv.
    m_transposed = !m_transposed;
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

IwExtent2d IwSurfOfRevolution::GetNaturalUVDomain() const {
    const IwExtent1d angles(m_startAngle, m_endAngle);
    // Without a profile its interval is empty, which makes the whole domain empty.
    const IwExtent1d profile = m_profile ? m_profile->GetNaturalInterval() : IwExtent1d();
    return m_transposed ? IwExtent2d(profile, angles) : IwExtent2d(angles, profile);
}

IwStatus IwSurfOfRevolution::SetNaturalUVDomain(const IwExtent2d& domain) {
    if (!m_profile || domain.IsEmpty())
        return IW_ERR_BAD_ARGUMENT;
    const IwExtent1d angles = m_transposed ? domain.GetVInterval() : domain.GetUInterval();
    const IwExtent1d profile = m_transposed ? domain.GetUInterval() : domain.GetVInterval();
    const IwExtent1d own = m_profile->GetNaturalInterval();
    // Only the angles can be changed here. The profile's interval must match the curve's own
    // within 1e-12, and the angles must cover more than nothing and at most one turn.
    if (!(angles.GetLength() > 0) || angles.GetLength() > 2 * M_PI + 1e-12 ||
        std::abs(profile.GetMin() - own.GetMin()) > 1e-12 ||
        std::abs(profile.GetMax() - own.GetMax()) > 1e-12)
        return IW_ERR_BAD_ARGUMENT;
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    m_startAngle = angles.GetMin();
    m_endAngle = angles.GetMax();
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

bool IwSurfOfRevolution::IsPeriodic(IwSurfParamType direction) const {
    // Only the angular direction can be periodic, and only over a full turn. A closed profile is
    // not reported.
    return direction == (m_transposed ? IW_SP_V : IW_SP_U) &&
           std::abs(m_endAngle - m_startAngle - 2 * M_PI) < 1e-12;
}

IwStatus IwSurfOfRevolution::Transform(const IwTransform& transform) {
    if (!m_profile)
        return IW_ERR_EMPTY_OBJECT;
    if (!transform.IsSimilarity())
        return IW_ERR_NOT_SUPPORTED;
    // The transformed profile is prepared on a copy, so a failure up to here leaves the surface
    // untouched.
    IwCurve* profile = nullptr;
    if (m_profile->Copy(GetContext(), profile) != IW_SUCCESS)
        return IW_ERR_OPERATION_FAILED;
    if (profile->Transform(transform) != IW_SUCCESS) {
        IwDeleteCurve(profile);
        return IW_ERR_OPERATION_FAILED;
    }
    IwVector3d axis = transform.TransformVector(m_axis).Unit();
    // A reflection reverses the sense of turning, and negating the axis restores it so the angles
    // keep their meaning. Mirroring in the plane z = 0 sends the axis z to -z, and the negation
    // gives z back, as it should for turns the mirror leaves alone.
    if (transform.Determinant3() < 0)
        axis = -axis;
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    IwDeleteCurve(m_profile);
    m_profile = profile;
    m_axisPoint = transform.TransformPoint(m_axisPoint);
    m_axis = axis;
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

Handle(Geom_Surface) IwSurfOfRevolution::BuildGeomSurface() const {
    Handle(Geom_Curve) profile = m_profile ? m_profile->GetGeomCurve() : Handle(Geom_Curve)();
    if (profile.IsNull() || !(m_axis.LengthSquared() > 0))
        return nullptr;
    try {
        // The result makes the full turn whatever the start and end angles are; those limit only
        // the natural domain.
        Handle(Geom_Surface) revolution =
            new Geom_SurfaceOfRevolution(profile, gp_Ax1(m_axisPoint.ToPnt(), gp_Dir(m_axis.ToVec())));
        if (!m_transposed)
            return revolution;
        return new SwappedGeomSurface(revolution);
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

namespace {

double RecognitionTolerance(const IwBSplineSurface& surface, double factor) {
    IwExtent3d box;
    for (long i = 0; i < surface.GetNumberControlPoints(IW_SP_U); ++i)
        for (long j = 0; j < surface.GetNumberControlPoints(IW_SP_V); ++j)
            box.Union(surface.GetControlPoint(i, j));
    const double size = box.IsInitialized() ? box.GetMax().DistanceBetween(box.GetMin()) : 0;
    // The 1 keeps a floor of 1e-6 for tiny surfaces: with factor 1, a box diagonal of 99 gives
    // 1e-4. A negative factor counts as 0.
    return std::max(factor, 0.0) * 1e-6 * (1 + size);
}

struct Circle {
    IwPoint3d centre;
    IwVector3d normal;
};

// The least-squares circle through points that span a plane (Newell normal, then the centre in that plane);
// none for points on a line.
std::optional<Circle> FitCircle(const std::vector<IwPoint3d>& points) {
    IwPoint3d origin;
    for (const IwPoint3d& p : points)
        origin += p;
    // The centroid divides by the number of points, so the list must not be empty.
    origin = origin / static_cast<double>(points.size());
    IwVector3d normal;
    double spread = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        // The sum of cross products around the loop has twice the enclosed area as its length; a
        // unit square gives 2. The modulo closes an open arc with its chord, and the order of the
        // points decides the sign.
        normal += (points[i] - origin).Cross(points[(i + 1) % points.size()] - origin);
        spread = std::max(spread, (points[i] - origin).LengthSquared());
    }
    // Both sides grow with the square of the size, so the flatness test does not depend on scale.
    // The negated form also refuses NaN.
    if (!(normal.Length() > 1e-9 * spread) || !normal.Unitize())
        return std::nullopt;
    // Crosses the normal with a coordinate axis it is not nearly parallel to, which avoids a
    // vanishing product. For the normal (0, 0, 1) this gives ex = (0, -1, 0) and ey = (1, 0, 0).
    const IwVector3d ex =
        (std::abs(normal.x) < 0.9 ? IwVector3d(1, 0, 0) : IwVector3d(0, 1, 0)).Cross(normal).Unit();
    const IwVector3d ey = normal.Cross(ex);
    // x² + y² = 2 a x + 2 b y + c, by the normal equations.
    double m[3][4] = {};
    // Sums the equations for a, b and c over all points, with the right-hand sides in the fourth
    // column.
    for (const IwPoint3d& p : points) {
        const double x = (p - origin).Dot(ex), y = (p - origin).Dot(ey);
        const double row[3] = {2 * x, 2 * y, 1}, rhs = x * x + y * y;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += row[r] * row[c];
            m[r][3] += row[r] * rhs;
        }
    }
    // Gauss-Jordan elimination with row pivoting clears each column above and below its pivot, so
    // every unknown can be read from its own row.
    for (int k = 0; k < 3; ++k) {
        int pivot = k;
        for (int r = k + 1; r < 3; ++r)
            if (std::abs(m[r][k]) > std::abs(m[pivot][k]))
                pivot = r;
        if (!(std::abs(m[pivot][k]) > 1e-300))
            return std::nullopt;
        std::swap(m[k], m[pivot]);
        for (int r = 0; r < 3; ++r)
            if (r != k) {
                const double f = m[r][k] / m[k][k];
                for (int c = k; c < 4; ++c)
                    m[r][c] -= f * m[k][c];
            }
    }
    // c, which equals r² - a² - b², is not needed because only the centre is returned.
    const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1];
    return Circle{origin + ex * a + ey * b, normal};
}

// Distance from the axis and height along it.
void AxisCoordinates(const IwPoint3d& p, const IwPoint3d& axisPoint, const IwVector3d& axis, double& radius,
                     double& height) {
    // The axis must have unit length. For the z axis through the origin, (3, 4, 7) gives height 7
    // and radius 5.
    const IwVector3d d = p - axisPoint;
    height = d.Dot(axis);
    radius = (d - axis * height).Length();
}

} // namespace

bool IwSurfOfRevolution::IsNurbSurfaceSurfOfRevolution(IwContext& context, const IwBSplineSurface& surface,
                                                       IwSurfOfRevolution*& revolution,
                                                       double toleranceFactor) {
    revolution = nullptr;
    if (surface.IsEmpty())
        return false;
    const double tol = RecognitionTolerance(surface, toleranceFactor);
    const IwExtent2d domain = surface.GetNaturalUVDomain();
    constexpr int kAcross = 8, kAlong = 24;
    // Tries circles along u first, then along v. Any failed test moves on to the next direction.
    for (bool transposed : {false, true}) {
        const IwExtent1d along = transposed ? domain.GetVInterval() : domain.GetUInterval();
        const IwExtent1d across = transposed ? domain.GetUInterval() : domain.GetVInterval();
        // point(i, k): i steps along the circles (halves included for the checks), k across them.
        auto point = [&](double i, double k, IwPoint3d& p) {
            // i and k are doubles so that these divisions keep fractions: i = 12 gives the middle,
            // 0.5.
            const double t = along.Evaluate(i / kAlong), s = across.Evaluate(k / kAcross);
            return surface.EvaluatePoint(transposed ? IwPoint2d(s, t) : IwPoint2d(t, s), p) == IW_SUCCESS;
        };
        // Circles through the samples of each curve along the direction; curves shrunk to a point lie on
        // the axis.
        std::vector<Circle> circles;
        bool sampled = true;
        for (int k = 0; k <= kAcross && sampled; ++k) {
            std::vector<IwPoint3d> points(kAlong + 1);
            for (int i = 0; i <= kAlong && sampled; ++i)
                sampled = point(i, k, points[i]);
            double spread = 0;
            for (const IwPoint3d& p : points)
                spread = std::max(spread, p.DistanceBetween(points[0]));
            if (!sampled || spread <= tol)
                continue;
            // A full turn repeats its first point at the end; fit to the distinct ones.
            if (points.back().DistanceBetween(points.front()) <= tol)
                points.pop_back();
            // A straight row of points has no circle and rules out this direction, as when a
            // cylinder is sampled along its height.
            std::optional<Circle> circle = FitCircle(points);
            if (!circle) {
                sampled = false;
                break;
            }
            circles.push_back(*circle);
        }
        if (!sampled || circles.empty())
            continue;
        IwVector3d axis;
        // Normals are turned to agree with the first one, since circles traversed in opposite
        // senses would otherwise cancel in the sum.
        for (const Circle& c : circles)
            axis += c.normal.Dot(circles[0].normal) < 0 ? -c.normal : c.normal;
        if (!axis.Unitize())
            continue;
        // The other centres need no separate comparison: a circle off this axis would change its
        // radius in the check below.
        const IwPoint3d axisPoint = circles[0].centre;
        // Every sample keeps the radius and height of the first sample of its curve.
        bool onRevolution = true;
        // Half steps also test points between those used for the fit: k2 = 3 lies midway between
        // curves 1 and 2.
        for (int k2 = 0; k2 <= 2 * kAcross && onRevolution; ++k2) {
            IwPoint3d first;
            onRevolution = point(0, k2 / 2.0, first);
            double r0 = 0, h0 = 0;
            AxisCoordinates(first, axisPoint, axis, r0, h0);
            for (int i2 = 1; i2 <= 2 * kAlong && onRevolution; ++i2) {
                IwPoint3d p;
                double r = 0, h = 0;
                onRevolution = point(i2 / 2.0, k2 / 2.0, p);
                AxisCoordinates(p, axisPoint, axis, r, h);
                onRevolution = onRevolution && std::abs(r - r0) <= tol && std::abs(h - h0) <= tol;
            }
        }
        if (!onRevolution)
            continue;
        // The sweep, measured on the curve farthest from the axis, turning one way throughout.
        int widest = 0;
        // Starts below any possible radius so that the first curve is accepted; ties keep the
        // earlier curve.
        double widestRadius = -1;
        for (int k = 0; k <= kAcross; ++k) {
            IwPoint3d p;
            double r = 0, h = 0;
            if (point(0, k, p))
                AxisCoordinates(p, axisPoint, axis, r, h);
            if (r > widestRadius)
                widestRadius = r, widest = k;
        }
        IwPoint3d p0;
        point(0, widest, p0);
        // Points from the axis to the start of the curve, so the start has angle 0, which is also
        // the initial value of previous.
        const IwVector3d ex = ((p0 - axisPoint) - axis * (p0 - axisPoint).Dot(axis)).Unit();
        const IwVector3d ey = axis.Cross(ex);
        double sweep = 0, previous = 0;
        bool monotonic = true;
        int sense = 0;
        for (int i2 = 1; i2 <= 4 * kAlong && monotonic; ++i2) {
            IwPoint3d p;
            point(i2 / 4.0, widest, p);
            const double angle = std::atan2((p - axisPoint).Dot(ey), (p - axisPoint).Dot(ex));
            double step = angle - previous;
            // Brings the step to within half a turn: from 3.1 to -3.1 the raw step is -6.2, which
            // becomes about 0.083. Quarter steps keep the true turn between samples small enough
            // for this.
            step -= 2 * M_PI * std::round(step / (2 * M_PI));
            const int s = step > 0 ? 1 : -1;
            // A stalled step or a change of direction fails; sense is 0 only before the first
            // step.
            monotonic = std::abs(step) > 1e-9 && (sense == 0 || s == sense);
            sense = s;
            sweep += step;
            previous = angle;
        }
        if (!monotonic)
            continue;
        // Turning about the opposite axis makes the sweep positive, so the angles can run from 0
        // up to it.
        if (sweep < 0) {
            axis = -axis;
            sweep = -sweep;
        }
        if (sweep > 2 * M_PI + 1e-6)
            continue;
        // A surface that closes on itself makes exactly one turn.
        bool closed = true;
        for (int k = 0; k <= kAcross && closed; ++k) {
            IwPoint3d a, b;
            closed = point(0, k, a) && point(kAlong, k, b) && a.DistanceBetween(b) <= tol;
        }
        // Snapping to exactly 2 pi matters because IsPeriodic allows an error of only 1e-12.
        if (closed)
            sweep = 2 * M_PI;
        IwCurve* profile = nullptr;
        // The profile is taken at the start of the sweep, which is angle 0 of the new surface.
        if (surface.CreateIsoParametricCurve(context, transposed ? IW_SP_V : IW_SP_U, along.GetMin(), tol,
                                             profile) != IW_SUCCESS ||
            !profile)
            continue;
        // The new surface owns the profile, and the caller receives the surface. Its angles start
        // at 0 and need not match the source's parameter values.
        revolution = new IwSurfOfRevolution(context, profile, axisPoint, axis, 0, sweep, transposed);
        return true;
    }
    return false;
}
