// The base of kernel curves: evaluation, interval, copy, transform and the OpenCASCADE form.
#pragma once

#include "kernel/IwObject.h"
#include "kernel/geom/IwExtent.h"
#include "kernel/geom/IwLazyHandle.h"
#include "kernel/geom/IwSolution.h"
#include "kernel/geom/IwTArray.h"
#include "kernel/geom/IwTransform.h"
#include "kernel/geom/IwVector.h"

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>

class IwTopology;

class IwCurve : public IwObject {
public:
    explicit IwCurve(IwContext& context);
    ~IwCurve() override;

    IwKind_Type GetType() const override { return IW_CURVE; }
    bool IsKindOf(IwKind_Type kind) const override { return kind == IW_CURVE || IwObject::IsKindOf(kind); }
    // Drops the cached OpenCASCADE forms, then passes the notification on.
    void Notify(IwNotification_Type notification, void* data = nullptr) override;
    // The edge that owns this curve (for a UV trim curve, the edge of its use), or null; a write into the
    // curve counts as an edit of the owner's B-rep. Copies have none.
    IwTopology* GetOwner() const { return m_owner; }
    void SetOwner(IwTopology* owner) { m_owner = owner; }
    // The program's object that wraps this curve, or null. Held by the curve itself rather than in an
    // attribute, since nearly every curve the program keeps has one: a copy, a piece or a curve read back
    // starts without it, and it goes with the curve.
    void* GetProgramObject() const { return m_programObject; }
    void SetProgramObject(void* object) { m_programObject = object; }

    // A copy in the given context, carrying copies of the attributes (their Copy hooks run).
    virtual IwStatus Copy(IwContext& context, IwCurve*& copy) const = 0;

    // 3, or 2 for a curve in the (u, v) plane of a surface (its z is 0).
    virtual long GetDim() const = 0;
    virtual long GetDegree() const = 0;
    virtual bool IsRational() const = 0;
    virtual bool IsPeriodic() const = 0;
    virtual IwExtent1d GetNaturalInterval() const = 0;

    // Point and derivatives at t: results[0] the point, results[k] the k-th derivative, k ≤ derivatives.
    // side picks the one-sided limit at a knot. Outside the interval the end spans are extended. Fails for
    // an empty curve.
    virtual IwStatus Evaluate(double t, long derivatives, IwEvalSide_Type side,
                              IwVector3d* results) const = 0;
    IwStatus EvaluateGeometric(double t, long derivatives, IwEvalSide_Type side, IwVector3d* results) const {
        return Evaluate(t, derivatives, side, results);
    }
    IwStatus EvaluatePoint(double t, IwPoint3d& point) const;
    // Unit tangent (zero when the first derivative vanishes).
    IwStatus EvaluateTangent(double t, IwEvalSide_Type side, IwVector3d& tangent) const;

    IwPoint3d GetStartPoint() const;
    IwPoint3d GetEndPoint() const;
    // Start and end within the tolerance.
    bool IsClosed(double tolerance = 1e-10) const;

    // Applies the transform to the curve in place (notifies 3 before and 4 after).
    virtual IwStatus Transform(const IwTransform& transform) = 0;
    // A box enclosing the curve (its control hull).
    virtual IwExtent3d CalculateBoundingBox() const = 0;

    // The tight box of the curve over the interval (within the interval's part of the curve).
    IwStatus CalculateBoundingBox(const IwExtent1d& interval, IwExtent3d& box) const;

    // Closest (IW_SO_MINIMIZE), farthest (IW_SO_MAXIMIZE) or all extremal (IW_SO_EXTREMA) points of the
    // curve over the interval to the point. Minimise and maximise report every solution within tolerance
    // of the best distance (distinct parameters), so a unique answer gives exactly one.
    // IW_SO_MINIMIZE_TO_LINE takes the direction: the closest points to the line through the point along it.
    // Solutions carry t in m_vEnd[0]; they are appended. guesses are not used.
    IwStatus GlobalPointSolve(const IwExtent1d& interval, long operation, const IwPoint3d& point,
                              double tolerance, const IwTArray<double>* guesses, const IwVector3d* direction,
                              IwSolutionArray& solutions) const;
    // The closest point (IW_SO_MINIMIZE only) of the curve to the point near the parameter start: a damped
    // Newton descent of the distance, kept within the interval, stopping once a step is negligible or no
    // longer lowers the distance. Appends that one solution (t in m_vEnd[0]); none when the curve cannot be
    // evaluated.
    IwStatus LocalPointSolve(const IwExtent1d& interval, long operation, const IwPoint3d& point, double start,
                             IwSolutionArray& solutions) const;
    // Extrema of the distance between this curve and another (each over its interval): operation as above.
    // Solutions carry (t0, t1, x, y, z) in m_vEnd, the point being on this curve.
    IwStatus GlobalCurveSolve(const IwExtent1d& interval, const IwCurve& other,
                              const IwExtent1d& otherInterval, long operation, double tolerance,
                              IwSolutionArray& solutions) const;

    // The same solves with a parameter, a direction (may be null) and a flag word that is not used:
    // IW_SO_TOUCHING_CIRCLES with the radius gives every circle of that radius touching both curves, in the
    // plane through them (normal to the direction when one is given), found by local solves from seeds
    // spread over both intervals; solutions carry (t0, t1, centre). Other operations ignore the parameter.
    IwStatus GlobalCurveSolve(const IwExtent1d& interval, const IwCurve& other,
                              const IwExtent1d& otherInterval, long operation, double tolerance,
                              const double* parameter, const IwVector3d* direction, long flags,
                              IwSolutionArray& solutions) const;
    // IW_SO_AT_DISTANCE with the distance: every point of the curve over the interval at that distance from
    // the point (t in m_vEnd[0], in increasing t). Other operations go to the solve above.
    IwStatus GlobalPointSolve(const IwExtent1d& interval, long operation, const IwPoint3d& point,
                              double tolerance, const double* parameter, const IwVector3d* direction,
                              long flags, IwSolutionArray& solutions) const;
    // The parameter of the curve point closest to the point over the natural interval (the first of equally
    // close ones); tolerance is the solve's. Fails for an empty curve.
    IwStatus DropPoint(const IwPoint3d& point, double tolerance, double& t) const;

    // A local solve of this curve against another from the seeds (startThis on this curve, startOther on
    // the other), each parameter kept within its interval, in at most maxIterations steps (100 when 0 or
    // less). Appends at most one solution carrying (t0, t1, x, y, z); the status fails only for bad
    // arguments or an empty curve, so "nothing found" is success with no solution.
    // - IW_SO_MINIMIZE: the local minimum of the distance reached by a damped Newton descent from the
    //   seeds; the point is on this curve. Found whenever both curves evaluate.
    // - IW_SO_INTERSECT: the same descent, found only when the curves come within tolerance there.
    // - IW_SO_TANGENT_CIRCLE: the circle of the radius, in the plane through the curves with the normal
    //   (null: the cross product of the tangents at the seeds), touching both curves: its centre lies at
    //   the radius from each curve along the curve's normal in the plane, on the sides where the seeds'
    //   centres come nearest each other. Found when the two centres meet within tolerance; the point is the
    //   centre.
    IwStatus LocalCurveSolve(const IwExtent1d& interval, const IwCurve& other,
                             const IwExtent1d& otherInterval, long operation, double tolerance,
                             double startThis, double startOther, long maxIterations, double radius,
                             const IwVector3d* normal, IwSolutionArray& solutions) const;

    // The largest distance from this curve over the interval to the other curve over [otherStart,
    // otherEnd] (each point of this curve measured to its closest point on the other), sampled at the
    // interval's ends, at its knots and densely between them (at least 16 points per knot span, 128 in all),
    // each local peak climbed between its neighbouring samples. flags is not used.
    // Fails for an empty curve, a reversed interval or a point that cannot be evaluated.
    IwStatus CurveMaxDistanceBetween(const IwExtent1d& interval, const IwCurve& other, double otherStart,
                                     double otherEnd, long flags, double tolerance,
                                     double& maxDistance) const;

    // Parameters (and points) of a polyline within chordTolerance of the curve whose consecutive tangents
    // turn by at most angleDegrees and whose segments are at most maxLength long (0 switches a test off);
    // both ends included, always in increasing order. At most the context's tessellation limit of points.
    IwStatus TessellateByBisection(const IwExtent1d& interval, double chordTolerance, double angleDegrees,
                                   double maxLength, IwTArray<double>* parameters,
                                   IwTArray<IwPoint3d>* points) const;

    // True when the curve lies within tolerance of the straight segment between its ends (its control points
    // do, in order along it); start and end get the ends. samples: how many interior points are checked as
    // well.
    bool IsLine(long samples, double tolerance, IwPoint3d* start = nullptr, IwPoint3d* end = nullptr) const;
    // True when every control point lies within tolerance of the first: the curve collapses to a point.
    virtual bool IsDegenerate(double tolerance) const;

    // Moves t onto the nearest knot (or interval end) within tolerance; otherwise leaves it.
    virtual void SnapToKnots(double tolerance, double& t) const;

    // The curve projected along the normal onto the plane through the point (a new B-spline the caller owns,
    // parameters kept); null for a zero normal.
    IwCurve* CreatePlaneProjection(IwContext& context, const IwPoint3d& planePoint,
                                   const IwVector3d& normal) const;
    // Arc length of the curve over the interval, to dTolerance.
    double GetLength(const IwExtent1d& interval, double dTolerance = 1e-7) const;
    // The parameter at arc length dLength after dStart along the curve; the end of the natural interval
    // when the rest of the curve is shorter. Fails for a negative length, a start outside the interval or
    // an empty curve.
    IwStatus FindEndParameterByLength(double dStart, double dLength, double& rdEnd,
                                      double dTolerance = 1e-7) const;

    // Copies of the curve cut at the parameters (those strictly inside the interval, sorted), appended to
    // pieces in order; the caller owns them.
    IwStatus CreateByBreakingCurve(IwContext& context, const IwTArray<double>& parameters,
                                   IwTArray<IwCurve*>& pieces) const;
    // The two copies of the curve before and after t, which must lie strictly inside the interval; both
    // null unless IW_SUCCESS. The caller owns them.
    IwStatus CreateBySplitCurve(IwContext& context, double t, IwCurve*& first, IwCurve*& second) const;

    // The OpenCASCADE form, built on first use (safely from several threads) and kept until the next change;
    // null for an empty curve.
    // GetGeomCurve gives the 3D form (a 2D curve lies at z = 0); GetGeom2dCurve the (u, v) form.
    Handle(Geom_Curve) GetGeomCurve() const;
    Handle(Geom2d_Curve) GetGeom2dCurve() const;
    // An exact copy of crFrom takes over the forms crFrom has built (no one writes into them), so shapes
    // made from crFrom show the copy as well.
    void ShareGeomForms(const IwCurve& crFrom) const {
        m_geom.ShareFrom(crFrom.m_geom);
        m_geom2d.ShareFrom(crFrom.m_geom2d);
    }

    // A kernel curve from an OpenCASCADE one (any kind, converted to its B-spline form), restricted to
    // [first, last] when first < last; null when it cannot be converted.
    static IwCurve* CreateFromGeom(IwContext& context, const Handle(Geom_Curve) & curve, double first = 0,
                                   double last = 0);
    static IwCurve* CreateFromGeom2d(IwContext& context, const Handle(Geom2d_Curve) & curve, double first = 0,
                                     double last = 0);

protected:
    virtual Handle(Geom_Curve) BuildGeomCurve() const = 0;
    virtual Handle(Geom2d_Curve) BuildGeom2dCurve() const = 0;

private:
    IwLazyHandle<Geom_Curve> m_geom;
    IwLazyHandle<Geom2d_Curve> m_geom2d;
    IwTopology* m_owner = nullptr;
    void* m_programObject = nullptr;
};
