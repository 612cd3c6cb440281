// Recognition of planes, cylinders, cones and spheres in NURBS form, by fitting samples of the surface.
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCone.h"
#include "kernel/geom/IwCylinder.h"
#include "kernel/geom/IwPlane.h"
#include "kernel/geom/IwSphere.h"

#include <math_Gauss.hxx>
#include <math_Jacobi.hxx>
#include <math_Matrix.hxx>
#include <math_Vector.hxx>

#include <cmath>
#include <optional>
#include <vector>

namespace {

// A sampled surface point with its unit normal. A zero normal marks a degenerate place such as a
// collapsed edge, where the point is still good for distance checks but must stay out of any fit
// on normals.
struct Sample {
    IwPoint3d p;
    IwVector3d n; // zero where the surface has no normal
};

// Evaluates a regular grid of (count + 1)² parameter pairs over the natural domain, both ends
// included, so count 8 gives at most 81 samples. Points that fail to evaluate are dropped, so
// callers must check the size and cannot work out a grid position from an index.
std::vector<Sample> SampleSurface(const IwSurface& surface, int count) {
    std::vector<Sample> samples;
    IwExtent2d d = surface.GetNaturalUVDomain();
    for (int i = 0; i <= count; ++i)
        for (int j = 0; j <= count; ++j) {
            IwPoint2d uv(d.GetUInterval().Evaluate(i / double(count)),
                         d.GetVInterval().Evaluate(j / double(count)));
            Sample s;
            if (surface.EvaluatePoint(uv, s.p) != IW_SUCCESS)
                continue;
            IwVector3d r[3];
            surface.Evaluate(uv, 1, r);
            IwVector3d n = r[1].Cross(r[2]);
            // The cross product is compared with the product of the tangent lengths, so long
            // tangents that are nearly parallel also count as having no normal. The floor of 1.0
            // keeps an absolute limit when the tangents are short.
            s.n = n.LengthSquared() > 1e-24 * std::max(1.0, r[1].LengthSquared() * r[2].LengthSquared())
                      ? n.Unit()
                      : IwVector3d();
            samples.push_back(s);
        }
    return samples;
}

// The tolerance grows with the diagonal of the box of control points, so large models are not
// rejected for rounding. With factor 1 and a diagonal of 99 it is 1e-6 · 100 = 1e-4. A negative
// factor is taken as zero.
double RecognitionTolerance(const IwBSplineSurface& surface, double factor) {
    IwExtent3d box;
    for (long i = 0; i < surface.GetNumberControlPoints(IW_SP_U); ++i)
        for (long j = 0; j < surface.GetNumberControlPoints(IW_SP_V); ++j)
            box.Union(surface.GetControlPoint(i, j));
    double size = box.IsInitialized() ? box.GetMax().DistanceBetween(box.GetMin()) : 0;
    return std::max(factor, 0.0) * 1e-6 * (1 + size);
}

// Least squares solution of A x = b through the normal equations.
std::optional<std::vector<double>> SolveLeastSquares(const std::vector<std::vector<double>>& rows,
                                                     const std::vector<double>& rhs) {
    if (rows.empty())
        return std::nullopt;
    const int n = static_cast<int>(rows[0].size());
    math_Matrix ata(1, n, 1, n, 0.0);
    math_Vector atb(1, n, 0.0);
    for (size_t k = 0; k < rows.size(); ++k)
        for (int i = 0; i < n; ++i) {
            atb(i + 1) += rows[k][i] * rhs[k];
            for (int j = 0; j < n; ++j)
                ata(i + 1, j + 1) += rows[k][i] * rows[k][j];
        }
    // Gauss elimination gives up on a pivot below 1e-20, which happens when the samples do not
    // determine all the unknowns. Callers take the empty result as "not this kind of surface".
    math_Gauss gauss(ata, 1e-20);
    if (!gauss.IsDone())
        return std::nullopt;
    math_Vector x(1, n);
    gauss.Solve(atb, x);
    std::vector<double> out(n);
    for (int i = 0; i < n; ++i)
        out[i] = x(i + 1);
    return out;
}

// The unit eigenvector of the smallest eigenvalue of the symmetric matrix Σ v vᵀ over the rows.
std::optional<std::vector<double>> SmallestDirection(const std::vector<std::vector<double>>& rows) {
    if (rows.empty())
        return std::nullopt;
    const int n = static_cast<int>(rows[0].size());
    math_Matrix m(1, n, 1, n, 0.0);
    for (const auto& v : rows)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                m(i + 1, j + 1) += v[i] * v[j];
    math_Jacobi jacobi(m);
    if (!jacobi.IsDone())
        return std::nullopt;
    int best = 1;
    for (int i = 2; i <= n; ++i)
        if (jacobi.Value(i) < jacobi.Value(best))
            best = i;
    math_Vector v(1, n);
    jacobi.Vector(best, v);
    std::vector<double> out(n);
    for (int i = 0; i < n; ++i)
        out[i] = v(i + 1);
    return out;
}

// Gives some unit vector across v, which must not be zero. When v runs along z the first product
// vanishes and y takes over: for v = (0, 0, 1) the result is (1, 0, 0).
IwVector3d Perpendicular(const IwVector3d& v) {
    IwVector3d p = v.Cross({0, 0, 1});
    if (p.LengthSquared() < 1e-12)
        p = IwVector3d(0, 1, 0).Cross(v);
    return p.Unit();
}

std::vector<Sample> WithNormals(const std::vector<Sample>& samples) {
    std::vector<Sample> out;
    for (const Sample& s : samples)
        if (s.n.LengthSquared() > 0)
            out.push_back(s);
    return out;
}

// Axis direction of a surface of revolution whose normals are all perpendicular to it.
std::optional<IwVector3d> AxisFromNormals(const std::vector<Sample>& samples) {
    std::vector<std::vector<double>> rows;
    for (const Sample& s : samples)
        rows.push_back({s.n.x, s.n.y, s.n.z});
    auto a = SmallestDirection(rows);
    if (!a)
        return std::nullopt;
    IwVector3d axis((*a)[0], (*a)[1], (*a)[2]);
    return axis.LengthSquared() > 0 ? std::optional(axis.Unit()) : std::nullopt;
}

} // namespace

// Tests the control points and not samples: with positive weights the surface lies in their convex
// hull, so a flat net means a flat surface. The frame is optional and is written only after the
// flatness test has passed.
bool IwPlane::IsNurbSurfacePlane(const IwBSplineSurface& surface, double toleranceFactor,
                                 IwAxis2Placement* frame) {
    long nu = surface.GetNumberControlPoints(IW_SP_U), nv = surface.GetNumberControlPoints(IW_SP_V);
    if (nu < 2 || nv < 2)
        return false;
    const double tolerance = RecognitionTolerance(surface, toleranceFactor);
    IwPoint3d p00 = surface.GetControlPoint(0, 0), p10 = surface.GetControlPoint(nu - 1, 0);
    IwPoint3d p01 = surface.GetControlPoint(0, nv - 1), p11 = surface.GetControlPoint(nu - 1, nv - 1);
    // The cross product of the diagonals still gives a normal when one edge of the net has
    // collapsed to a point. For a unit square it is (1, 1, 0) × (-1, 1, 0) = (0, 0, 2), on the
    // same side as u × v.
    IwVector3d n = (p11 - p00).Cross(p01 - p10);
    if (n.LengthSquared() < 1e-24)
        return false;
    n = n.Unit();
    IwPoint3d centre = (p00 + p10 + p01 + p11) * 0.25;
    for (long i = 0; i < nu; ++i)
        for (long j = 0; j < nv; ++j)
            if (std::abs((surface.GetControlPoint(i, j) - centre).Dot(n)) > tolerance)
                return false;
    if (frame) {
        IwVector3d x = p10 - p00;
        // The first edge has no length when its two corners coincide, so the opposite edge gives
        // the x direction instead.
        if (x.LengthSquared() < 1e-24)
            x = p11 - p01;
        x = x - n * x.Dot(n);
        // The origin is the first corner dropped onto the fitted plane through the centre, since
        // the corner itself may be off it by up to the tolerance.
        if (!frame->SetCanonical(p00 - n * (p00 - centre).Dot(n), x, n.Cross(x)))
            return false;
    }
    return true;
}

// Finds the axis from the normals, then the radius and position from a circle fitted across that
// axis, and finally checks a finer grid against the result. The output is nulled first and set
// only at the end, so every false return leaves it null.
bool IwCylinder::IsNurbSurfaceCylinder(IwContext& context, const IwBSplineSurface& surface,
                                       IwCylinder*& cylinder, double toleranceFactor) {
    cylinder = nullptr;
    if (surface.IsEmpty())
        return false;
    const double tolerance = RecognitionTolerance(surface, toleranceFactor);
    std::vector<Sample> coarse = WithNormals(SampleSurface(surface, 8));
    if (coarse.size() < 6)
        return false;
    auto axis = AxisFromNormals(coarse);
    if (!axis)
        return false;
    // x and y span the plane across the axis, so a point's dot products with them are its
    // coordinates in the circle fit.
    const IwVector3d a = *axis, x = Perpendicular(a), y = a.Cross(x);
    // Circle fit in the plane across the axis: u² + v² = 2 cu u + 2 cv v + k.
    std::vector<std::vector<double>> rows;
    std::vector<double> rhs;
    for (const Sample& s : coarse) {
        double u = s.p.Dot(x), v = s.p.Dot(y);
        rows.push_back({2 * u, 2 * v, 1});
        rhs.push_back(u * u + v * v);
    }
    auto fit = SolveLeastSquares(rows, rhs);
    if (!fit)
        return false;
    const double cu = (*fit)[0], cv = (*fit)[1];
    // Recovers the radius from k = r² - cu² - cv². For a centre at (3, 0) and radius 2, k is -5
    // and r² = -5 + 9 = 4. Written as a negated comparison, the next test also rejects a NaN from
    // a poor fit.
    const double r2 = (*fit)[2] + cu * cu + cv * cv;
    if (!(r2 > tolerance * tolerance))
        return false;
    const double radius = std::sqrt(r2);
    // This point lies on the axis and has no component along it, so the heights below are measured
    // from the plane through the world origin.
    const IwPoint3d onAxis = x * cu + y * cv;
    double hmin = 1e300, hmax = -1e300;
    // The 16-step grid has points between those of the fit, which catches a surface that bends
    // away between the coarse samples. Samples without a normal are included, since only their
    // distance from the axis matters.
    for (const Sample& s : SampleSurface(surface, 16)) {
        IwVector3d d = s.p - onAxis;
        double h = d.Dot(a);
        if (std::abs((d - a * h).Length() - radius) > tolerance)
            return false;
        hmin = std::min(hmin, h), hmax = std::max(hmax, h);
    }
    if (!(hmax - hmin > tolerance))
        return false;
    // u starts at the first corner of the surface.
    IwPoint3d corner;
    IwExtent2d d = surface.GetNaturalUVDomain();
    surface.EvaluatePoint(d.GetMin(), corner);
    IwVector3d toCorner = corner - onAxis;
    toCorner = toCorner - a * toCorner.Dot(a);
    IwAxis2Placement frame;
    if (!frame.SetCanonical(onAxis + a * hmin, toCorner, a.Cross(toCorner)))
        return false;
    // The u range is a full turn whatever arc the surface covers; only the height follows the
    // samples. The frame already starts at hmin, so v runs from 0.
    cylinder = new IwCylinder(context, frame, radius, IwExtent2d(0, 0, 2 * M_PI, hmax - hmin));
    return true;
}

// Works in stages that each need the one before: axis from normals, apex from tangent planes, axis
// orientation, mean half angle, then a distance check of the fine samples. The output stays null
// on every false return.
bool IwCone::IsNurbSurfaceCone(IwContext& context, const IwBSplineSurface& surface, IwCone*& cone,
                               double toleranceFactor) {
    cone = nullptr;
    if (surface.IsEmpty())
        return false;
    const double tolerance = RecognitionTolerance(surface, toleranceFactor);
    std::vector<Sample> coarse = WithNormals(SampleSurface(surface, 8));
    if (coarse.size() < 6)
        return false;
    // Normals of a cone make one angle with its axis: n · a = c for every sample.
    std::vector<std::vector<double>> rows;
    // The unknowns are (a, c), and each row states n · a - c = 0, so the smallest direction fits
    // the axis and the constant together.
    for (const Sample& s : coarse)
        rows.push_back({s.n.x, s.n.y, s.n.z, -1});
    auto solution = SmallestDirection(rows);
    if (!solution)
        return false;
    IwVector3d a((*solution)[0], (*solution)[1], (*solution)[2]);
    if (a.LengthSquared() < 1e-24)
        return false;
    // The solution has unit length in four dimensions, so the axis part is shorter than one and c
    // must be rescaled along with it. A half angle of 30° gives |c| = sin 30° = 0.5.
    const double c = (*solution)[3] / a.Length();
    a = a.Unit();
    if (std::abs(c) < 1e-6 || std::abs(c) > 1 - 1e-6)
        return false; // a cylinder or a plane
    // The apex lies on every tangent plane: n · X = n · p.
    std::vector<std::vector<double>> planeRows;
    std::vector<double> rhs;
    for (const Sample& s : coarse) {
        planeRows.push_back({s.n.x, s.n.y, s.n.z});
        rhs.push_back(s.n.Dot(s.p));
    }
    auto apexFit = SolveLeastSquares(planeRows, rhs);
    if (!apexFit)
        return false;
    const IwPoint3d apex((*apexFit)[0], (*apexFit)[1], (*apexFit)[2]);
    // Point the axis from the apex into the surface.
    if ((coarse[coarse.size() / 2].p - apex).Dot(a) < 0)
        a = -a;
    std::vector<Sample> fine = SampleSurface(surface, 16);
    // Samples at the apex (a full cone's collapsed row of poles) have no angle of their own.
    double angleSum = 0, hmin = 1e300, hmax = -1e300;
    size_t nAngles = 0;
    for (const Sample& s : fine) {
        IwVector3d d = s.p - apex;
        double h = d.Dot(a), rho = (d - a * h).Length();
        if (d.Length() > tolerance)
            angleSum += std::atan2(rho, h), ++nAngles;
        hmin = std::min(hmin, h), hmax = std::max(hmax, h);
    }
    if (nAngles == 0)
        return false;
    const double angle = angleSum / nAngles;
    // Heights below the apex by more than the tolerance mean that the surface reaches into the
    // opposite half of the double cone, so it is refused.
    if (!(angle > 1e-6 && angle < M_PI / 2 - 1e-6) || !(hmin > -tolerance) || !(hmax - hmin > tolerance))
        return false;
    for (const Sample& s : fine) {
        IwVector3d d = s.p - apex;
        double h = d.Dot(a), rho = (d - a * h).Length();
        // This is the distance from the sample to the cone's straight generator, not a difference
        // of radii. At 45° with h = 1 and rho = 1.1 it is 0.1 · 0.707 = 0.07.
        if (std::abs(rho * std::cos(angle) - h * std::sin(angle)) > tolerance)
            return false;
    }
    IwPoint3d corner;
    surface.EvaluatePoint(surface.GetNaturalUVDomain().GetMin(), corner);
    IwVector3d toCorner = corner - apex;
    toCorner = toCorner - a * toCorner.Dot(a);
    // A first corner at the apex gives no direction across the axis, so an arbitrary one starts u.
    if (toCorner.LengthSquared() < 1e-24)
        toCorner = Perpendicular(a);
    IwAxis2Placement frame;
    // Rounding can put the lowest sample slightly below the apex, which would make the base radius
    // negative.
    hmin = std::max(hmin, 0.0);
    if (!frame.SetCanonical(apex + a * hmin, toCorner, a.Cross(toCorner)))
        return false;
    // The v range is the length along the slant, not the height. At 60° with heights 1 to 2 the
    // base radius is 1.73 and the slant length 1 / cos 60° = 2.
    cone = new IwCone(context, frame, hmin * std::tan(angle), angle,
                      IwExtent2d(0, 0, 2 * M_PI, (hmax - hmin) / std::cos(angle)));
    return true;
}

IwSphere* IwSphere::CreateCanonical(IwContext& context, const IwAxis2Placement& frame, double radius) {
    // Refuses zero, negative and NaN radii by returning null, so the caller must check the result.
    if (!(radius > 0))
        return nullptr;
    return new IwSphere(context, frame, radius);
}

bool IwSphere::IsNurbSurfaceSphere(IwContext& context, const IwBSplineSurface& surface, IwSphere*& sphere,
                                   double toleranceFactor) {
    sphere = nullptr;
    if (surface.IsEmpty())
        return false;
    const double tolerance = RecognitionTolerance(surface, toleranceFactor);
    // Samples without a normal are kept here, because the sphere is fitted to positions alone and
    // collapsed poles are still valid points.
    std::vector<Sample> coarse = SampleSurface(surface, 8);
    // |p|² = 2 c · p + k.
    std::vector<std::vector<double>> rows;
    std::vector<double> rhs;
    for (const Sample& s : coarse) {
        rows.push_back({2 * s.p.x, 2 * s.p.y, 2 * s.p.z, 1});
        rhs.push_back(s.p.LengthSquared());
    }
    auto fit = SolveLeastSquares(rows, rhs);
    if (!fit)
        return false;
    const IwPoint3d centre((*fit)[0], (*fit)[1], (*fit)[2]);
    // As k = r² - |c|², adding back the squared length of the centre leaves r².
    const double r2 = (*fit)[3] + centre.LengthSquared();
    if (!(r2 > tolerance * tolerance))
        return false;
    const double radius = std::sqrt(r2);
    for (const Sample& s : SampleSurface(surface, 16))
        if (std::abs(s.p.DistanceBetween(centre) - radius) > tolerance)
            return false;
    // The z axis runs through the poles: the ends of the v direction when they collapse.
    IwExtent2d d = surface.GetNaturalUVDomain();
    IwPoint3d south, north, south2, corner;
    surface.EvaluatePoint({d.GetUInterval().GetMin(), d.GetVInterval().GetMin()}, south);
    surface.EvaluatePoint({d.GetUInterval().GetMax(), d.GetVInterval().GetMin()}, south2);
    surface.EvaluatePoint({d.GetUInterval().GetMid(), d.GetVInterval().GetMax()}, north);
    surface.EvaluatePoint({d.GetUInterval().GetMin(), d.GetVInterval().GetMid()}, corner);
    IwVector3d z = south.DistanceBetween(south2) <= tolerance ? (north - south) : IwVector3d(0, 0, 1);
    if (z.LengthSquared() < 1e-24)
        z = IwVector3d(0, 0, 1);
    z = z.Unit();
    IwVector3d x = corner - centre;
    // Taking out the part along z leaves x pointing from the axis towards the surface's first u
    // line at mid v, which is where u starts on the sphere.
    x = x - z * x.Dot(z);
    if (x.LengthSquared() < 1e-24)
        x = Perpendicular(z);
    IwAxis2Placement frame;
    if (!frame.SetCanonical(centre, x, z.Cross(x)))
        return false;
    sphere = new IwSphere(context, frame, radius);
    return true;
}
