// A NURBS curve. Its own gw_curve record is the master: degree, knots and homogeneous control points.
#pragma once

#include "kernel/geom/IwAxis2Placement.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwDoubleSpan.h"
#include "kernel/nlib/gw_Records.h"

#include <atomic>
#include <cstdint>
#include <vector>

class Geom_BSplineCurve;
class Geom2d_BSplineCurve;

class IwBSplineCurve : public IwCurve {
public:
    // An empty curve of degree 3 (no control points).
    explicit IwBSplineCurve(IwContext& context);
    // A curve set from a record; check the result with IsEmpty or use CreateFromRecord.
    IwBSplineCurve(IwContext& context, const gw_curve& record);
    ~IwBSplineCurve() override;

    // A new curve from a record, or null when the record is not a valid curve.
    static IwBSplineCurve* CreateFromRecord(IwContext& context, const gw_curve& record);

    IwKind_Type GetType() const override { return IW_BSPLINE_CURVE; }
    bool IsKindOf(IwKind_Type kind) const override {
        return kind == IW_BSPLINE_CURVE || IwCurve::IsKindOf(kind);
    }

    IwStatus Copy(IwContext& context, IwCurve*& copy) const override;
    IwBSplineCurve* CopyBSpline(IwContext& context) const;

    long GetDim() const override { return Realize(), m_record.dim; }
    long GetDegree() const override { return Realize(), m_record.degree; }
    bool IsRational() const override { return Realize(), m_record.rational != 0; }
    bool IsPeriodic() const override { return Realize(), m_record.periodic != 0; }
    IwExtent1d GetNaturalInterval() const override;
    bool IsEmpty() const { return Realize(), m_record.cpts.Count() == 0; }

    IwStatus Evaluate(double t, long derivatives, IwEvalSide_Type side, IwVector3d* results) const override;
    IwStatus Transform(const IwTransform& transform) override;
    IwExtent3d CalculateBoundingBox() const override;
    using IwCurve::CalculateBoundingBox;
    void SnapToKnots(double tolerance, double& t) const override;

    // Sets the whole curve. form and endKnotForm follow the importers: endKnotForm 0 takes the full knot
    // vector (count = points + degree + 1), 1 the vector without its first and last knot (count = points +
    // degree - 1; the ends are repeated). valuesPerPoint: 2 or 3 (x, y[, z]) or, for rational, 3 or 4 with
    // the weighted coordinates first and w last (x·w, y·w[, z·w], w). Returns IW_SUCCESS or fails leaving
    // the curve unchanged.
    IwStatus SetExpert(long dim, long degree, long form, long endKnotForm, long knotCount,
                       const double* knots, bool rational, long valuesPerPoint, const double* points);
    void SetPeriodicFlag(bool periodic);

    // The curve's own record. Callers that write into it notify the curve (3 before, 4 after); sizes may
    // not be changed through it (use SetFromGwNurbs).
    gw_curve* GetGwNurbPointer() { return IsEmpty() ? nullptr : &m_record; }
    const gw_curve* GetGwNurbPointer() const { return IsEmpty() ? nullptr : &m_record; }
    // Reloads the curve from a record (copied). Fails for an invalid record, leaving the curve unchanged.
    IwStatus SetFromGwNurbs(const gw_curve& record);
    // SetFromGwNurbs for a curve just made and not yet seen by anyone (no owner, attributes or built forms),
    // from arrays in the record convention (4 values per control point, the full knot vector), sending no
    // notifications. Fails for an invalid record, leaving the curve unchanged.
    IwStatus SetRecordOfNewCurve(int16_t dim, int16_t degree, bool rational, bool periodic,
                                 const double* points, size_t pointCount, const double* knots,
                                 size_t knotCount);

    long GetNumberControlPoints() const { return Realize(), m_record.cpts.Count(); }
    // Dehomogenised control point (z = 0 for a 2D curve).
    IwPoint3d GetControlPoint(long i) const;
    double GetWeight(long i) const;
    // Homogeneous control point (x·w, y·w, z·w, w) with w = 1 and z = 0 where the curve has none.
    void GetHomogeneousControlPoint(long i, double out[4]) const;
    // Sets a control point keeping its weight.
    IwStatus SetControlPoint(long i, const IwPoint3d& point);
    // Sets a control point with a weight; a non-rational curve becomes rational when w ≠ 1.
    IwStatus SetHomogeneousControlPoint(long i, const double homogeneous[4]);
    IwStatus MakeRational();
    // Moves the start (atStart) or end of a clamped curve onto the point; with a tangent, the next control
    // point is put along it at its old distance. Fails for an unclamped end.
    IwStatus EditEndPoint(const IwPoint3d& point, bool atStart, const IwVector3d* tangent = nullptr);

    long GetNumberNaturalKnots() const { return Realize(), m_record.knots.Count(); }
    // The full knot vector, valid until the curve changes.
    IwKnotView GetKnots() const { return Realize(), IwKnotView(m_knots); }
    // The natural knots from index first to last (inclusive) into out; fails out of range.
    IwStatus GetKnotsExpert(long first, long last, double* out) const;

    // Edits (each notifies around the change).
    IwStatus ReverseParameterization();
    // Maps the curve linearly onto a new interval (min < max).
    IwStatus EditParameterization(const IwExtent1d& interval);
    IwStatus InsertOneKnot(double t);
    IwStatus DegreeElevate(long newDegree);
    // Restricts the curve to [t0, t1] inside its interval.
    IwStatus Trim(const IwExtent1d& interval);

    // True when the curve is a circular arc (or full circle) within tolerance, checked at the ends and at
    // samples interior points. frame: origin the centre, x towards the start, z such that the curve runs
    // counter-clockwise; radius its radius.
    bool IsArc(long samples, double tolerance, IwAxis2Placement& frame, double& radius) const;
    bool IsDegenerate(double tolerance) const override;

    // The continuity at each natural knot (one IwContinuity_Type value per entry of GetKnots; the end knots
    // count as IW_CONT_C2).
    IwStatus CalculateContinuities(std::vector<int32_t>& continuities) const;
    // Copies of the curve broken at every interior knot whose continuity is below the given one, appended
    // in order (one copy when there is none).
    IwStatus SubdivideAtDiscontinuity(IwContext& context, IwContinuity_Type continuity,
                                      IwTArray<IwBSplineCurve*>& pieces) const;

    // A non-rational clamped approximation of the arc of the placement's circle from startDegrees to
    // endDegrees: the given degree with spans uniform spans, parameterised by the angle in radians, through
    // the arc's ends and fitted to it by least squares in between. The last flag is not used.
    static IwStatus ApproximateArc(IwContext& context, long degree, long spans,
                                   const IwAxis2Placement& placement, double radius, double startDegrees,
                                   double endDegrees, long flag, IwBSplineCurve*& curve);

    // A Bezier curve from p0 leaving along the unit tangent t0 to p1 arriving along the unit tangent t1:
    // degree 3 for tangent continuity; with derivatives {k0, k1} (the curvature vectors, second derivatives
    // by arc length, at p0 and p1) degree 5 matching them too; with {k0, k1, j0, j1} (third derivatives by
    // arc length) degree 7 matching those as well. Its speed at both ends is bulge × |p1 − p0|. Fails for
    // bulge ≤ 0, coincident points, zero tangents or another count of derivatives.
    static IwStatus CreateFairBlendCurve(IwContext& context, double bulge, const IwPoint3d& p0,
                                         const IwVector3d& t0, const IwPoint3d& p1, const IwVector3d& t1,
                                         const IwTArray<IwVector3d>* derivatives, IwBSplineCurve*& curve);

    // A curve collapsed to the point: degree (at least 1) + 1 control points there, over [0, 1].
    static IwStatus CreatePointCurve(IwContext& context, const IwPoint3d& point, long degree,
                                     IwBSplineCurve*& curve);

    // Removes interior knots whose removal moves the curve by at most tolerance.
    IwStatus RemoveExtraKnots(double tolerance);
    // Merges interior knots closer than tolerance to each other (or to the ends) into one.
    IwStatus FixupKnotVector(double tolerance);

    // One curve through the curves in order, each starting where the previous ends (within tolerance; the
    // joint takes the previous end), at the highest degree among them, parameterised one after the other
    // from the first curve's start. Fails for an empty list, mixed dimensions or a gap.
    static IwStatus CreateByJoining(IwContext& context, const IwTArray<IwCurve*>& curves,
                                    IwBSplineCurve*& joined, double tolerance = 1e-6);
    static IwStatus CreateByJoiningTwoCurves(IwContext& context, const IwCurve& first, const IwCurve& second,
                                             IwBSplineCurve*& joined, double tolerance = 1e-6);
    // A closed curve split at t and rejoined so that it starts (and ends) there, keeping its direction.
    IwStatus CreateBySplitAndJoinClosed(IwContext& context, double t, IwBSplineCurve*& result) const;

    // The OpenCASCADE B-spline form (3D; a 2D curve at z = 0) and its (u, v) form.
    Handle(Geom_BSplineCurve) GetGeomBSpline() const;
    Handle(Geom2d_BSplineCurve) GetGeom2dBSpline() const;
    // Sets the curve from OpenCASCADE B-splines (a periodic one is opened into its clamped form).
    IwStatus SetFromGeom(const Handle(Geom_BSplineCurve) & curve, long dim = 3);
    IwStatus SetFromGeom2d(const Handle(Geom2d_BSplineCurve) & curve);

protected:
    // Takes a copy of other's record as it stands, without checks or notifications: for a curve being made
    // as a copy.
    void CopyRecordOf(const IwBSplineCurve& other) {
        other.Realize();
        Store(other.m_record.dim, other.m_record.degree, other.m_record.rational != 0,
              other.m_record.periodic != 0, other.m_points.data(), other.m_points.size(),
              other.m_knots.data(), other.m_knots.size());
    }
    Handle(Geom_Curve) BuildGeomCurve() const override;
    Handle(Geom2d_Curve) BuildGeom2dCurve() const override;

    // A subclass that can make its record from another form marks it pending (before the curve is shared
    // with other threads); the first read or write of the record then has FillPendingRecord make it, once,
    // while other threads wait. The fill must send no notifications.
    void SetRecordPending() { m_recordState.store(kRecordPending, std::memory_order_release); }
    bool IsRecordPending() const { return m_recordState.load(std::memory_order_acquire) == kRecordPending; }
    virtual void FillPendingRecord() {}

private:
    enum : uint8_t { kRecordMade, kRecordPending, kRecordFilling };
    void Realize() const {
        if (m_recordState.load(std::memory_order_acquire) != kRecordMade)
            MakePendingRecord();
    }
    void MakePendingRecord() const;

    mutable std::atomic<uint8_t> m_recordState{kRecordMade};
    // Replaces the storage with a copy of the values (which may be the curve's own) and repoints the
    // record; no notification.
    void Store(int16_t dim, int16_t degree, bool rational, bool periodic, const double* points,
               size_t pointValues, const double* knots, size_t knotCount);
    void Store(int16_t dim, int16_t degree, bool rational, bool periodic, const std::vector<double>& points,
               const std::vector<double>& knots) {
        Store(dim, degree, rational, periodic, points.data(), points.size(), knots.data(), knots.size());
    }
    // Takes a block of pointValues + knotCount doubles from NewStorage (control points, then knots) as the
    // storage, frees the old one and repoints the record; no notification.
    void Adopt(int16_t dim, int16_t degree, bool rational, bool periodic, double* storage, size_t pointValues,
               size_t knotCount);
    void Repoint();

    gw_curve m_record;
    // One block holds the control points (4 values each, record convention) and then the knots: it starts
    // where the points do.
    IwDoubleSpan<double> m_points;
    IwDoubleSpan<double> m_knots;
};
