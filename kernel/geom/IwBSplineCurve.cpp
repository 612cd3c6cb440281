/*
 * Holds a B-spline curve in one memory block, four doubles per control point followed by the flat
 * knots, with a record whose pointers lead into that block. Rational coordinates are stored
 * multiplied by their weight. Edits prepare their data first, then replace the block through Adopt
 * or write into it, as a rule between a before and an after notification. Knot insertion, trimming
 * and degree changes work on an OpenCASCADE copy that SetFromGeom reads back. Operations on an
 * existing curve start with Realize, as its record may still be waiting for MakePendingRecord.
 */
#include "kernel/geom/IwBSplineCurve.h"

#include "kernel/IwSmallBlocks.h"

#include <Geom2d_BSplineCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <math_Gauss.hxx>
#include <math_Matrix.hxx>
#include <math_Vector.hxx>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// Curve storage: one block from the thread's small blocks (none for no values).
double* NewStorage(size_t nValues) {
    return nValues ? static_cast<double*>(IwAllocateSmallBlock(nValues * sizeof(double))) : nullptr;
}

// A block being filled, freed unless a curve adopts it (Release).
struct PendingStorage {
    double* p;
    size_t n;
    explicit PendingStorage(size_t nValues) : p(NewStorage(nValues)), n(nValues) {}
    ~PendingStorage() { IwFreeSmallBlock(p, n * sizeof(double)); }
    // Hands the block over and nulls p, so the destructor no longer holds it. The new owner must
    // free it with the same size, n doubles.
    double* Release() { return std::exchange(p, nullptr); }
};

// Arrays a curve is assembled in before they go into its block: each thread reuses two (a rare large one
// is not kept), kept in the static thread block. Only for work that makes no other curve meanwhile.
struct ScratchArrays {
    std::vector<double>& points;
    std::vector<double>& knots;
    ScratchArrays() : points(Points()), knots(Knots()) {}
    ~ScratchArrays() {
        for (std::vector<double>* v : {&points, &knots})
            if (v->capacity() > 1 << 16)
                std::vector<double>().swap(*v);
    }
    static std::vector<double>& Points() {
        [[gnu::tls_model("initial-exec")]] thread_local std::vector<double> t_values;
        return t_values;
    }
    static std::vector<double>& Knots() {
        [[gnu::tls_model("initial-exec")]] thread_local std::vector<double> t_values;
        return t_values;
    }
};

// Unique knots and multiplicities of a flat knot vector (1-based OCCT arrays).
void SplitKnots(IwKnotView flat, TColStd_Array1OfReal*& knots, TColStd_Array1OfInteger*& mults) {
    // Equal neighbours are found by exact comparison, so knots that differ by rounding stay
    // separate. The flat vector 0, 0, 0, 1, 2, 2, 2 gives the knots 0, 1, 2 with multiplicities 3,
    // 1, 3.
    std::vector<double> values;
    std::vector<int> counts;
    for (double k : flat) {
        if (!values.empty() && k == values.back())
            ++counts.back();
        else
            values.push_back(k), counts.push_back(1);
    }
    knots = new TColStd_Array1OfReal(1, static_cast<int>(values.size()));
    mults = new TColStd_Array1OfInteger(1, static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        knots->SetValue(static_cast<int>(i) + 1, values[i]);
        mults->SetValue(static_cast<int>(i) + 1, counts[i]);
    }
}

struct OcctKnots {
    TColStd_Array1OfReal* knots = nullptr;
    TColStd_Array1OfInteger* mults = nullptr;
    explicit OcctKnots(IwKnotView flat) { SplitKnots(flat, knots, mults); }
    ~OcctKnots() {
        delete knots;
        delete mults;
    }
};

} // namespace

// Starts as an empty cubic in 3D: with no points or knots Repoint sets both last indices to -1 and
// both pointers to null.
IwBSplineCurve::IwBSplineCurve(IwContext& context) : IwCurve(context) {
    m_record.degree = 3;
    m_record.order = 4;
    m_record.dim = 3;
    Repoint();
}

// The status is dropped here, so an invalid record leaves the empty cubic. CreateFromRecord checks
// the record first and returns null instead.
IwBSplineCurve::IwBSplineCurve(IwContext& context, const gw_curve& record) : IwBSplineCurve(context) {
    SetFromGwNurbs(record);
}

// Points and knots share one block that starts at the points, so a single call frees both, with
// the size of the two together.
IwBSplineCurve::~IwBSplineCurve() {
    IwFreeSmallBlock(m_points.data(), (m_points.size() + m_knots.size()) * sizeof(double));
}

void IwBSplineCurve::MakePendingRecord() const {
    // Records are made once per curve, so one lock for all is enough. It is recursive: the fill runs the
    // curve's own setters, which find the record being made and go on.
    static std::recursive_mutex s_mutex;
    // The state is read again under the lock: a thread that waited here while another made the
    // record finds it made and returns.
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    if (m_recordState.load(std::memory_order_acquire) != kRecordPending)
        return;
    m_recordState.store(kRecordFilling, std::memory_order_relaxed);
    try {
        const_cast<IwBSplineCurve*>(this)->FillPendingRecord();
    } catch (...) {
        // A failed fill also ends as made, so it is not tried again; the exception goes on to the
        // caller that asked for the record.
        m_recordState.store(kRecordMade, std::memory_order_release);
        throw;
    }
    m_recordState.store(kRecordMade, std::memory_order_release);
}

IwBSplineCurve* IwBSplineCurve::CreateFromRecord(IwContext& context, const gw_curve& record) {
    if (!gw_IsValidCurve(record))
        return nullptr;
    return new IwBSplineCurve(context, record);
}

// Must run whenever m_points, m_knots or the degree is replaced, since the record borrows the
// arrays' addresses. Last indices are counts minus one: 16 point values are 4 points and give last
// = 3.
void IwBSplineCurve::Repoint() {
    m_record.order = static_cast<int16_t>(m_record.degree + 1);
    m_record.cpts.last = static_cast<int32_t>(m_points.size() / 4) - 1;
    m_record.cpts.points = m_points.empty() ? nullptr : m_points.data();
    m_record.knots.last = static_cast<int32_t>(m_knots.size()) - 1;
    m_record.knots.values = m_knots.empty() ? nullptr : m_knots.data();
}

// The values are copied into the new block before Adopt frees the old one, so the source may lie
// in the curve's own arrays.
void IwBSplineCurve::Store(int16_t dim, int16_t degree, bool rational, bool periodic, const double* points,
                           size_t pointValues, const double* knots, size_t knotCount) {
    PendingStorage storage(pointValues + knotCount);
    if (pointValues)
        std::copy_n(points, pointValues, storage.p);
    if (knotCount)
        std::copy_n(knots, knotCount, storage.p + pointValues);
    Adopt(dim, degree, rational, periodic, storage.Release(), pointValues, knotCount);
}

// Takes ownership of storage, which must come from NewStorage and hold pointValues doubles
// followed by knotCount more. Checking the data and sending notifications are left to the callers.
// The old block is freed first, while the spans still give its address and size.
void IwBSplineCurve::Adopt(int16_t dim, int16_t degree, bool rational, bool periodic, double* storage,
                           size_t pointValues, size_t knotCount) {
    IwFreeSmallBlock(m_points.data(), (m_points.size() + m_knots.size()) * sizeof(double));
    m_points = IwDoubleSpan<double>(storage, pointValues);
    m_knots = IwDoubleSpan<double>(storage ? storage + pointValues : nullptr, knotCount);
    m_record.dim = dim;
    m_record.degree = degree;
    m_record.rational = rational ? 1 : 0;
    m_record.periodic = periodic ? 1 : 0;
    Repoint();
}

IwStatus IwBSplineCurve::Copy(IwContext& context, IwCurve*& copy) const {
    copy = CopyBSpline(context);
    return copy ? IW_SUCCESS : IW_ERR_OUT_OF_MEMORY;
}

IwBSplineCurve* IwBSplineCurve::CopyBSpline(IwContext& context) const {
    Realize();
    auto* copy = new IwBSplineCurve(context);
    copy->CopyRecordOf(*this);
    copy->CopyAttributesFrom(*this);
    return copy;
}

IwExtent1d IwBSplineCurve::GetNaturalInterval() const {
    Realize();
    if (IsEmpty())
        return IwExtent1d(0, 0);
    int n = GetNumberControlPoints();
    // With p the degree and n the number of points, the curve is defined from knot p to knot n. A
    // cubic with 4 points has 8 knots and runs from knot 3 to knot 4.
    return IwExtent1d(m_knots[m_record.degree], m_knots[n]);
}

// An endKnotForm of 0 means the full flat vector, 1 means one without its first and last knot.
// Points are valuesPerPoint doubles apart, and values beyond the coordinates and the weight are
// skipped. Rational coordinates must already be multiplied by the weight, since they are stored as
// given.
IwStatus IwBSplineCurve::SetExpert(long dim, long degree, long /*form*/, long endKnotForm, long knotCount,
                                   const double* knots, bool rational, long valuesPerPoint,
                                   const double* points) {
    Realize();
    if ((dim != 2 && dim != 3) || degree < 1 || degree > 32000 || !knots || !points)
        return IW_ERR_BAD_ARGUMENT;
    if (endKnotForm != 0 && endKnotForm != 1)
        return IW_ERR_BAD_ARGUMENT;
    // For a cubic with 4 points form 0 brings 8 knots (8 - 3 - 1 = 4) and form 1 brings 6 (6 - 3 +
    // 1 = 4).
    long pointCount = endKnotForm == 0 ? knotCount - degree - 1 : knotCount - degree + 1;
    long expected = dim + (rational ? 1 : 0);
    if (pointCount < degree + 1 || valuesPerPoint < expected)
        return IW_ERR_BAD_ARGUMENT;
    const size_t nKnots = size_t(pointCount + degree + 1), nPointValues = 4 * size_t(pointCount);
    PendingStorage storage(nPointValues + nKnots);
    double* flat = storage.p + nPointValues;
    const size_t offset = endKnotForm == 1 ? 1 : 0;
    for (long i = 0; i < knotCount; ++i)
        flat[offset + i] = knots[i];
    // Form 1 is completed by repeating its end values: 0, 0, 0, 1, 1, 1 lands in slots 1 to 6,
    // then slot 0 gets 0 and slot 7 gets 1.
    if (offset) {
        flat[0] = knots[0];
        flat[nKnots - 1] = knots[knotCount - 1];
    }
    for (long i = 0; i < pointCount; ++i) {
        const double* in = points + i * valuesPerPoint;
        double* out = storage.p + 4 * i;
        out[0] = in[0];
        out[1] = in[1];
        out[2] = dim == 3 ? in[2] : GW_NO_Z;
        out[3] = rational ? in[dim] : GW_NO_WEIGHT;
    }
    // A temporary record over the new block lets the validity test run before the curve changes.
    // On failure storage frees the block, the curve keeps its old data and no notification is
    // sent.
    gw_curve check;
    check.degree = static_cast<int16_t>(degree);
    check.order = static_cast<int16_t>(degree + 1);
    check.dim = static_cast<int16_t>(dim);
    check.rational = rational ? 1 : 0;
    check.cpts.last = static_cast<int32_t>(pointCount - 1);
    check.cpts.points = storage.p;
    check.knots.last = static_cast<int32_t>(nKnots - 1);
    check.knots.values = flat;
    if (!gw_IsValidCurve(check))
        return IW_ERR_BAD_ARGUMENT;
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    Adopt(static_cast<int16_t>(dim), static_cast<int16_t>(degree), rational, false, storage.Release(),
          nPointValues, nKnots);
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

void IwBSplineCurve::SetPeriodicFlag(bool periodic) {
    Realize();
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    m_record.periodic = periodic ? 1 : 0;
    Notify(IW_NOTIFY_AFTER_CHANGE);
}

IwStatus IwBSplineCurve::SetFromGwNurbs(const gw_curve& record) {
    Realize();
    if (!gw_IsValidCurve(record))
        return IW_ERR_BAD_ARGUMENT;
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    Store(record.dim, record.degree, record.rational != 0, record.periodic != 0, record.cpts.points,
          4 * size_t(record.cpts.Count()), record.knots.values, size_t(record.knots.Count()));
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

// Sends no notifications, unlike SetFromGwNurbs. Note the units: pointCount counts points of four
// doubles, while knotCount counts single values.
IwStatus IwBSplineCurve::SetRecordOfNewCurve(int16_t dim, int16_t degree, bool rational, bool periodic,
                                             const double* points, size_t pointCount, const double* knots,
                                             size_t knotCount) {
    Realize();
    // Tested before the casts below, because a larger count would not fit the record's 32-bit last
    // index.
    if (pointCount > size_t(INT32_MAX) || knotCount > size_t(INT32_MAX))
        return IW_ERR_BAD_ARGUMENT;
    gw_curve check;
    check.dim = dim;
    check.degree = degree;
    check.order = static_cast<int16_t>(degree + 1);
    check.rational = rational ? 1 : 0;
    check.periodic = periodic ? 1 : 0;
    check.cpts.last = static_cast<int32_t>(pointCount) - 1;
    check.cpts.points = pointCount ? const_cast<double*>(points) : nullptr; // only read
    check.knots.last = static_cast<int32_t>(knotCount) - 1;
    check.knots.values = knotCount ? const_cast<double*>(knots) : nullptr;
    if (!gw_IsValidCurve(check))
        return IW_ERR_BAD_ARGUMENT;
    Store(dim, degree, rational, periodic, points, 4 * pointCount, knots, knotCount);
    return IW_SUCCESS;
}

IwPoint3d IwBSplineCurve::GetControlPoint(long i) const {
    Realize();
    if (i < 0 || i >= GetNumberControlPoints())
        return {};
    double xyz[3];
    m_record.GetPoint(static_cast<int32_t>(i), xyz);
    return {xyz[0], xyz[1], xyz[2]};
}

double IwBSplineCurve::GetWeight(long i) const {
    Realize();
    if (i < 0 || i >= GetNumberControlPoints() || !IsRational())
        return 1.0;
    return m_points[4 * i + 3];
}

// Gives the coordinates still multiplied by the weight, with markers replaced by usable numbers: z
// is 0 in 2D and the weight is 1 when not rational. An index out of range gives 0, 0, 0, 1.
void IwBSplineCurve::GetHomogeneousControlPoint(long i, double out[4]) const {
    Realize();
    out[0] = out[1] = out[2] = 0, out[3] = 1;
    if (i < 0 || i >= GetNumberControlPoints())
        return;
    const double* p = &m_points[4 * i];
    double w = IsRational() ? p[3] : 1.0;
    out[0] = p[0];
    out[1] = p[1];
    out[2] = GetDim() == 2 ? 0.0 : p[2];
    out[3] = w;
}

// Moves the point and keeps its weight. With weight 2 the point (3, 1, 0) is stored as 6, 2, 0, 2.
// In 2D the z slot is left alone and point.z is ignored.
IwStatus IwBSplineCurve::SetControlPoint(long i, const IwPoint3d& point) {
    Realize();
    if (i < 0 || i >= GetNumberControlPoints())
        return IW_ERR_OUT_OF_RANGE;
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    double* p = &m_points[4 * i];
    double w = IsRational() ? p[3] : 1.0;
    p[0] = point.x * w;
    p[1] = point.y * w;
    if (GetDim() == 3)
        p[2] = point.z * w;
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

// Weights of 1 leave the shape as it is, so the coordinates need no change.
IwStatus IwBSplineCurve::MakeRational() {
    Realize();
    if (IsEmpty())
        return IW_ERR_EMPTY_OBJECT;
    if (IsRational())
        return IW_SUCCESS;
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    for (size_t k = 0; k < m_points.size(); k += 4)
        m_points[k + 3] = 1.0;
    m_record.rational = 1;
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

IwStatus IwBSplineCurve::SetHomogeneousControlPoint(long i, const double homogeneous[4]) {
    Realize();
    if (i < 0 || i >= GetNumberControlPoints())
        return IW_ERR_OUT_OF_RANGE;
    if (!(homogeneous[3] > 0))
        return IW_ERR_BAD_ARGUMENT;
    // A weight other than 1 forces the rational form, in which the other points get weight 1.
    // MakeRational sends its own pair of notifications before the pair below.
    if (!IsRational() && homogeneous[3] != 1.0)
        MakeRational();
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    double* p = &m_points[4 * i];
    p[0] = homogeneous[0];
    p[1] = homogeneous[1];
    if (GetDim() == 3)
        p[2] = homogeneous[2];
    if (IsRational())
        p[3] = homogeneous[3];
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

// Both first and last are included, so out needs room for last - first + 1 doubles.
IwStatus IwBSplineCurve::GetKnotsExpert(long first, long last, double* out) const {
    Realize();
    if (first < 0 || last < first || last >= GetNumberNaturalKnots() || !out)
        return IW_ERR_OUT_OF_RANGE;
    std::copy(m_knots.begin() + first, m_knots.begin() + last + 1, out);
    return IW_SUCCESS;
}

Handle(Geom_BSplineCurve) IwBSplineCurve::GetGeomBSpline() const {
    Realize();
    return Handle(Geom_BSplineCurve)::DownCast(GetGeomCurve());
}

Handle(Geom2d_BSplineCurve) IwBSplineCurve::GetGeom2dBSpline() const {
    Realize();
    return Handle(Geom2d_BSplineCurve)::DownCast(GetGeom2dCurve());
}

// Hands OpenCASCADE poles, separate weights and distinct knots with multiplicities in place of the
// flat vector. The handle is null for an empty curve and when the constructor throws, for example
// on a degree above OpenCASCADE's limit.
Handle(Geom_Curve) IwBSplineCurve::BuildGeomCurve() const {
    Realize();
    if (IsEmpty())
        return nullptr;
    int n = GetNumberControlPoints();
    TColgp_Array1OfPnt poles(1, n);
    TColStd_Array1OfReal weights(1, n);
    for (int i = 0; i < n; ++i) {
        double xyz[3], w;
        m_record.GetPoint(i, xyz, &w);
        poles.SetValue(i + 1, gp_Pnt(xyz[0], xyz[1], xyz[2]));
        weights.SetValue(i + 1, w);
    }
    OcctKnots k(m_knots);
    try {
        if (IsRational())
            return new Geom_BSplineCurve(poles, weights, *k.knots, *k.mults, m_record.degree, false);
        return new Geom_BSplineCurve(poles, *k.knots, *k.mults, m_record.degree, false);
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

Handle(Geom2d_Curve) IwBSplineCurve::BuildGeom2dCurve() const {
    Realize();
    if (IsEmpty())
        return nullptr;
    int n = GetNumberControlPoints();
    TColgp_Array1OfPnt2d poles(1, n);
    TColStd_Array1OfReal weights(1, n);
    for (int i = 0; i < n; ++i) {
        double xyz[3], w;
        m_record.GetPoint(i, xyz, &w);
        poles.SetValue(i + 1, gp_Pnt2d(xyz[0], xyz[1]));
        weights.SetValue(i + 1, w);
    }
    OcctKnots k(m_knots);
    try {
        if (IsRational())
            return new Geom2d_BSplineCurve(poles, weights, *k.knots, *k.mults, m_record.degree, false);
        return new Geom2d_BSplineCurve(poles, *k.knots, *k.mults, m_record.degree, false);
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

namespace {

// Flat knots, poles and weights of an OpenCASCADE B-spline in our record convention.
template <class Curve, class PointOf>
bool ReadOcct(const Curve& curve, long dim, PointOf pointOf, std::vector<double>& points,
              std::vector<double>& flat, bool& rational) {
    int n = curve.NbPoles();
    const TColStd_Array1OfReal& seq = curve.KnotSequence();
    // A non-periodic curve has n + degree + 1 flat knots. A periodic one has a different count, so
    // the callers convert it before coming here.
    if (seq.Length() != n + curve.Degree() + 1)
        return false;
    flat.assign(seq.begin(), seq.end());
    rational = curve.IsRational();
    points.resize(4 * n);
    for (int i = 0; i < n; ++i) {
        // OpenCASCADE keeps poles and weights apart, the record wants them multiplied: the pole
        // (3, 1, 0) with weight 2 becomes 6, 2, 0, 2.
        double w = rational ? curve.Weight(i + 1) : 1.0;
        double xyz[3];
        pointOf(curve, i + 1, xyz);
        points[4 * i] = xyz[0] * w;
        points[4 * i + 1] = xyz[1] * w;
        points[4 * i + 2] = dim == 2 ? GW_NO_Z : xyz[2] * w;
        points[4 * i + 3] = rational ? w : GW_NO_WEIGHT;
    }
    return true;
}

} // namespace

// The conversion is finished before the first notification, so an error return leaves the curve as
// it was. A dim of 2 drops the z of the poles.
IwStatus IwBSplineCurve::SetFromGeom(const Handle(Geom_BSplineCurve) & curve, long dim) {
    Realize();
    if (curve.IsNull() || (dim != 2 && dim != 3))
        return IW_ERR_BAD_ARGUMENT;
    Handle(Geom_BSplineCurve) source = curve;
    try {
        // SetNotPeriodic rewrites a curve in place, so it runs on a copy and the caller's curve
        // stays periodic.
        if (source->IsPeriodic()) {
            source = Handle(Geom_BSplineCurve)::DownCast(curve->Copy());
            source->SetNotPeriodic();
        }
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
    ScratchArrays scratch;
    bool rational = false;
    auto pointOf = [](const Geom_BSplineCurve& c, int i, double xyz[3]) {
        const gp_Pnt& p = c.Pole(i);
        xyz[0] = p.X(), xyz[1] = p.Y(), xyz[2] = p.Z();
    };
    if (!ReadOcct(*source, dim, pointOf, scratch.points, scratch.knots, rational))
        return IW_ERR_BAD_ARGUMENT;
    PendingStorage storage(scratch.points.size() + scratch.knots.size());
    std::copy(scratch.points.begin(), scratch.points.end(), storage.p);
    std::copy(scratch.knots.begin(), scratch.knots.end(), storage.p + scratch.points.size());
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    Adopt(static_cast<int16_t>(dim), static_cast<int16_t>(source->Degree()), rational, false,
          storage.Release(), scratch.points.size(), scratch.knots.size());
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

IwStatus IwBSplineCurve::SetFromGeom2d(const Handle(Geom2d_BSplineCurve) & curve) {
    Realize();
    if (curve.IsNull())
        return IW_ERR_BAD_ARGUMENT;
    Handle(Geom2d_BSplineCurve) source = curve;
    try {
        if (source->IsPeriodic()) {
            source = Handle(Geom2d_BSplineCurve)::DownCast(curve->Copy());
            source->SetNotPeriodic();
        }
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
    ScratchArrays scratch;
    bool rational = false;
    auto pointOf = [](const Geom2d_BSplineCurve& c, int i, double xyz[3]) {
        const gp_Pnt2d& p = c.Pole(i);
        xyz[0] = p.X(), xyz[1] = p.Y(), xyz[2] = 0;
    };
    if (!ReadOcct(*source, 2, pointOf, scratch.points, scratch.knots, rational))
        return IW_ERR_BAD_ARGUMENT;
    PendingStorage storage(scratch.points.size() + scratch.knots.size());
    std::copy(scratch.points.begin(), scratch.points.end(), storage.p);
    std::copy(scratch.knots.begin(), scratch.knots.end(), storage.p + scratch.points.size());
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    Adopt(2, static_cast<int16_t>(source->Degree()), rational, false, storage.Release(),
          scratch.points.size(), scratch.knots.size());
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

namespace {

// The point of a record at t inside its natural interval, by de Boor's algorithm on the homogeneous
// points; false when the degree is beyond the stack's room.
bool EvaluateRecordPoint(const gw_curve& record, IwKnotView knots, double t, IwVector3d& point) {
    // Leaves room for degree 15; with a higher degree Evaluate goes on to the OpenCASCADE curve.
    constexpr int kMaxOrder = 16;
    const int p = record.degree;
    const int n = record.cpts.Count();
    if (p < 1 || p + 1 > kMaxOrder || n <= p || static_cast<int>(knots.size()) != n + p + 1)
        return false;
    // The span [knots[k], knots[k + 1]) holding t, within [p, n - 1].
    int k = static_cast<int>(std::upper_bound(knots.begin() + p, knots.begin() + n, t) - knots.begin()) - 1;
    // Take the knots 0, 0, 0, 0, 1, 2, 2, 2, 2 with p = 3 and n = 5. At t = 1 k is 4, the span
    // above the knot; the end t = 2 also gives 4, since the search stops before index n.
    k = std::clamp(k, p, n - 1);
    double d[kMaxOrder][4];
    for (int j = 0; j <= p; ++j) {
        const double* q = record.cpts.Point(k - p + j);
        d[j][0] = q[0], d[j][1] = q[1], d[j][2] = record.dim == 2 ? 0.0 : q[2];
        d[j][3] = record.rational ? q[3] : 1.0;
    }
    for (int r = 1; r <= p; ++r) {
        // Runs downwards because d is updated in place: d[j] needs d[j - 1] from the round before.
        for (int j = p; j >= r; --j) {
            const double lo = knots[k - p + j], hi = knots[k + 1 + j - r];
            const double a = hi > lo ? (t - lo) / (hi - lo) : 0.0;
            for (int c = 0; c < 4; ++c)
                d[j][c] = (1 - a) * d[j - 1][c] + a * d[j][c];
        }
    }
    // The weights were blended along with the coordinates, so this division turns the homogeneous
    // result into a point.
    const double w = d[p][3];
    if (!(w != 0))
        return false;
    point = IwVector3d(d[p][0] / w, d[p][1] / w, d[p][2] / w);
    return true;
}

} // namespace

// The caller gives room for derivatives + 1 vectors: the point, then the derivatives in rising
// order. Derivatives, parameters outside the natural interval and high degrees take the
// OpenCASCADE route; side has an effect just there, when t is a knot.
IwStatus IwBSplineCurve::Evaluate(double t, long derivatives, IwEvalSide_Type side,
                                  IwVector3d* results) const {
    Realize();
    if (!results || derivatives < 0)
        return IW_ERR_BAD_ARGUMENT;
    // Points inside the interval come straight from the record, without building the OpenCASCADE form.
    if (derivatives == 0 && !IsEmpty() && t >= m_knots[m_record.degree] &&
        t <= m_knots[GetNumberControlPoints()] && EvaluateRecordPoint(m_record, m_knots, t, results[0]))
        return IW_SUCCESS;
    Handle(Geom_BSplineCurve) curve = GetGeomBSpline();
    if (curve.IsNull())
        return IW_ERR_EMPTY_OBJECT;
    try {
        // At an interior knot pick the span on the requested side.
        int i1 = 0, i2 = 0;
        curve->LocateU(t, 0.0, i1, i2, false);
        int from = 0, to = 0;
        // OpenCASCADE numbers knots from 1, so from = 0 means that no side was picked. The first
        // knot has no span below it and the last none above, and the plain calls then serve.
        if (i1 == i2) {
            if (side == IW_EVAL_FROM_BELOW && i1 > curve->FirstUKnotIndex())
                from = i1 - 1, to = i1;
            else if (side == IW_EVAL_FROM_ABOVE && i1 < curve->LastUKnotIndex())
                from = i1, to = i1 + 1;
        }
        gp_Pnt p;
        gp_Vec d1, d2, d3;
        if (from) {
            if (derivatives == 0)
                curve->LocalD0(t, from, to, p);
            else if (derivatives == 1)
                curve->LocalD1(t, from, to, p, d1);
            else if (derivatives == 2)
                curve->LocalD2(t, from, to, p, d1, d2);
            else
                curve->LocalD3(t, from, to, p, d1, d2, d3);
        } else {
            if (derivatives == 0)
                curve->D0(t, p);
            else if (derivatives == 1)
                curve->D1(t, p, d1);
            else if (derivatives == 2)
                curve->D2(t, p, d1, d2);
            else
                curve->D3(t, p, d1, d2, d3);
        }
        results[0] = IwVector3d::From(p);
        const gp_Vec* d[3] = {&d1, &d2, &d3};
        // The calls above supply at most three derivatives; from the fourth on each order is asked
        // for by itself.
        for (long k = 1; k <= derivatives; ++k) {
            if (k <= 3)
                results[k] = IwVector3d::From(*d[k - 1]);
            else
                results[k] = IwVector3d::From(from ? curve->LocalDN(t, from, to, static_cast<int>(k))
                                                   : curve->DN(t, static_cast<int>(k)));
        }
        return IW_SUCCESS;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}

IwStatus IwBSplineCurve::Transform(const IwTransform& transform) {
    Realize();
    if (IsEmpty())
        return IW_ERR_EMPTY_OBJECT;
    if (transform.IsProjective() && !IsRational())
        MakeRational();
    // Results gather in a copy, so a failure at a later control point leaves the stored points
    // untouched.
    std::vector<double> points(m_points.begin(), m_points.end());
    int n = GetNumberControlPoints();
    for (int i = 0; i < n; ++i) {
        double h[4];
        GetHomogeneousControlPoint(i, h);
        transform.TransformHomogeneous(h);
        if (IsRational() && !(h[3] > 0))
            return IW_ERR_OPERATION_FAILED; // the transform sends a control point to or past infinity
        double* p = &points[4 * i];
        p[0] = h[0];
        p[1] = h[1];
        if (GetDim() == 3)
            p[2] = h[2];
        if (IsRational())
            p[3] = h[3];
    }
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    // Writing into the existing block keeps the record's pointers valid, so no Repoint is needed.
    std::copy(points.begin(), points.end(), m_points.begin());
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

// Bounds the control points, not the curve itself. With positive weights the curve lies in their
// convex hull, so the box contains it but may be larger.
IwExtent3d IwBSplineCurve::CalculateBoundingBox() const {
    Realize();
    IwExtent3d box;
    for (long i = 0; i < GetNumberControlPoints(); ++i)
        box.Union(GetControlPoint(i));
    return box;
}

IwStatus IwBSplineCurve::ReverseParameterization() {
    Realize();
    if (IsEmpty())
        return IW_ERR_EMPTY_OBJECT;
    int n = GetNumberControlPoints();
    std::vector<double> points(m_points.size());
    for (int i = 0; i < n; ++i)
        std::copy_n(&m_points[4 * (n - 1 - i)], 4, &points[4 * i]);
    // The knots are mirrored about the middle of the vector: 0, 0, 1, 3, 3 becomes 0, 0, 2, 3, 3.
    // Reading backwards while subtracting keeps them rising.
    double a = m_knots.front(), b = m_knots.back();
    std::vector<double> knots(m_knots.size());
    for (size_t i = 0; i < knots.size(); ++i)
        knots[i] = a + b - m_knots[knots.size() - 1 - i];
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    Store(m_record.dim, m_record.degree, IsRational(), IsPeriodic(), points, knots);
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

IwStatus IwBSplineCurve::EditParameterization(const IwExtent1d& interval) {
    Realize();
    if (IsEmpty())
        return IW_ERR_EMPTY_OBJECT;
    if (!(interval.GetMin() < interval.GetMax()))
        return IW_ERR_BAD_ARGUMENT;
    IwExtent1d old = GetNaturalInterval();
    // Going from [0, 2] to [10, 14] gives scale 2, so a knot at 1 moves to 10 + 1 * 2 = 12.
    double scale = interval.GetLength() / old.GetLength();
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    // Knots at the old ends land exactly on the new ones, so clamped ends stay equal; rounding elsewhere may
    // not make the vector fall.
    for (double& k : m_knots)
        k = k == old.GetMin()   ? interval.GetMin()
            : k == old.GetMax() ? interval.GetMax()
                                : interval.GetMin() + (k - old.GetMin()) * scale;
    // These two knots define the natural interval, so they are set outright and not left to
    // rounding.
    m_knots[m_record.degree] = interval.GetMin();
    m_knots[GetNumberControlPoints()] = interval.GetMax();
    // A running maximum: a knot that rounding put below its predecessor is raised to it.
    for (size_t i = 1; i < m_knots.size(); ++i)
        m_knots[i] = std::max(m_knots[i], m_knots[i - 1]);
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

namespace {

// Runs edit on a copy of the OpenCASCADE form and reads the result back through SetFromGeom. The
// callback returns false for a bad argument and may throw Standard_Failure; in both cases the
// curve is unchanged. On success the curve comes back non-periodic.
template <class Edit> IwStatus EditThroughOcct(IwBSplineCurve& curve, Edit edit) {
    Handle(Geom_BSplineCurve) geom = curve.GetGeomBSpline();
    if (geom.IsNull())
        return IW_ERR_EMPTY_OBJECT;
    Handle(Geom_BSplineCurve) copy = Handle(Geom_BSplineCurve)::DownCast(geom->Copy());
    try {
        if (!edit(*copy))
            return IW_ERR_BAD_ARGUMENT;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
    return curve.SetFromGeom(copy, curve.GetDim());
}

} // namespace

IwStatus IwBSplineCurve::InsertOneKnot(double t) {
    Realize();
    IwExtent1d interval = GetNaturalInterval();
    return EditThroughOcct(*this, [&](Geom_BSplineCurve& c) {
        if (!(t > interval.GetMin() && t < interval.GetMax()))
            return false;
        // The last argument makes the multiplicity additive, so inserting at an existing knot
        // raises it by one.
        c.InsertKnot(t, 1, 0.0, true);
        return true;
    });
}

IwStatus IwBSplineCurve::DegreeElevate(long newDegree) {
    Realize();
    return EditThroughOcct(*this, [&](Geom_BSplineCurve& c) {
        if (newDegree < c.Degree() || newDegree > Geom_BSplineCurve::MaxDegree())
            return false;
        c.IncreaseDegree(static_cast<int>(newDegree));
        return true;
    });
}

IwStatus IwBSplineCurve::Trim(const IwExtent1d& interval) {
    Realize();
    IwExtent1d natural = GetNaturalInterval();
    return EditThroughOcct(*this, [&](Geom_BSplineCurve& c) {
        if (!(interval.GetMin() < interval.GetMax()) || !natural.Contains(interval.GetMin(), 1e-12) ||
            !natural.Contains(interval.GetMax(), 1e-12))
            return false;
        // Ends up to 1e-12 outside the natural interval passed the test above and are pulled back
        // onto it here. Segment keeps the parameter values, so the curve afterwards runs over the
        // requested interval and not from 0.
        c.Segment(std::max(interval.GetMin(), natural.GetMin()),
                  std::min(interval.GetMax(), natural.GetMax()));
        return true;
    });
}

void IwBSplineCurve::SnapToKnots(double tolerance, double& t) const {
    Realize();
    double best = t, bestDistance = tolerance;
    bool found = false;
    for (double k : m_knots) {
        double d = std::abs(t - k);
        // A distance equal to the tolerance still counts for the first hit, while later ones must
        // be strictly nearer. With t = 1.5, tolerance 0.5 and knots 1 and 2 the result is 1.
        if (d < bestDistance || (!found && d <= bestDistance)) {
            best = k, bestDistance = d, found = true;
        }
    }
    if (found)
        t = best;
    else
        IwCurve::SnapToKnots(tolerance, t);
}

namespace {

// The polyline's vertices that can go: a vertex is dropped when the chord of its kept neighbours passes
// within the tolerance of every dropped vertex at that vertex's own parameter. Both curves are linear
// between their knots, so the distance at the vertices bounds it everywhere. Null when none can go.
Handle(Geom_BSplineCurve) LightenPolyline(const Geom_BSplineCurve& curve, double tolerance) {
    const int n = curve.NbPoles();
    std::vector<gp_Pnt> poles(n);
    std::vector<double> params(n);
    for (int i = 0; i < n; ++i)
        poles[i] = curve.Pole(i + 1);
    // A clamped curve of degree 1 has one knot per pole, the ends doubled in the flat sequence.
    int k = 0;
    for (int i = 1; i <= curve.NbKnots(); ++i)
        for (int m = 0; m < (i == 1 || i == curve.NbKnots() ? 1 : curve.Multiplicity(i)); ++m)
            if (k < n)
                params[k++] = curve.Knot(i);
    if (k != n)
        return nullptr;
    // Tells whether the straight chord from vertex a to vertex b may replace what lies between.
    // For (0, 0), (1, 0.01), (2, 0) at parameters 0, 1, 2 the middle vertex has f = 0.5, the chord
    // is at (1, 0) there, and the distance 0.01 passes a tolerance of 0.1.
    auto within = [&](int a, int b) {
        const double span = params[b] - params[a];
        if (!(span > 0))
            return false;
        for (int i = a + 1; i < b; ++i) {
            const double f = (params[i] - params[a]) / span;
            const gp_Pnt on(poles[a].XYZ() + (poles[b].XYZ() - poles[a].XYZ()) * f);
            if (on.Distance(poles[i]) > tolerance)
                return false;
        }
        return true;
    };
    std::vector<int> kept{0};
    // From vertex a the chord is stretched until one more vertex would break the tolerance; then b
    // is kept and becomes the new start. Neighbours are joined without a test, so the walk moves
    // on and ends at n - 1.
    for (int a = 0; a < n - 1;) {
        int b = a + 1;
        while (b + 1 < n && within(a, b + 1))
            ++b;
        kept.push_back(b);
        a = b;
    }
    if (int(kept.size()) == n)
        return nullptr;
    const int m = int(kept.size());
    TColgp_Array1OfPnt newPoles(1, m);
    TColStd_Array1OfReal knots(1, m);
    TColStd_Array1OfInteger mults(1, m);
    for (int i = 0; i < m; ++i) {
        newPoles(i + 1) = poles[kept[i]];
        knots(i + 1) = params[kept[i]];
        // End multiplicity 2 clamps a curve of degree 1: m + 2 flat knots for m poles.
        mults(i + 1) = i == 0 || i == m - 1 ? 2 : 1;
    }
    return new Geom_BSplineCurve(newPoles, knots, mults, 1);
}

} // namespace

// Plain polylines go through LightenPolyline, other curves have their knots taken out by
// OpenCASCADE. When nothing can go the curve is left alone and the status is still IW_SUCCESS.
IwStatus IwBSplineCurve::RemoveExtraKnots(double tolerance) {
    Realize();
    Handle(Geom_BSplineCurve) geom = GetGeomBSpline();
    if (geom.IsNull())
        return IW_ERR_EMPTY_OBJECT;
    // Polylines (an intersection of faces may come as thousands of them) in one pass: removing their knots
    // one by one costs the square of their count.
    if (geom->Degree() == 1 && !geom->IsRational() && !geom->IsPeriodic() && geom->NbPoles() > 2) {
        try {
            Handle(Geom_BSplineCurve) lighter = LightenPolyline(*geom, tolerance);
            return lighter.IsNull() ? IW_SUCCESS : SetFromGeom(lighter, GetDim());
        } catch (const Standard_Failure&) {
            return IW_ERR_OPERATION_FAILED;
        }
    }
    // The errors of single removals add up, so the lightened curve is checked against the curve as it was
    // (at the middle and the ends of every span) and made again with a tighter step tolerance when it
    // strayed; the curve stays as it is when no lighter one keeps within the tolerance.
    std::vector<std::pair<double, gp_Pnt>> samples;
    // Taken once, before the attempts, so that errors are measured against the starting curve and
    // not against a step in between. A span from 0 to 4 is sampled at 0, 1, 2 and 3.
    for (int i = geom->FirstUKnotIndex(); i < geom->LastUKnotIndex(); ++i) {
        const double a = geom->Knot(i), b = geom->Knot(i + 1);
        for (double f : {0.0, 0.25, 0.5, 0.75})
            samples.emplace_back(a + (b - a) * f, geom->Value(a + (b - a) * f));
    }
    Handle(Geom_BSplineCurve) copy;
    bool removed = false;
    try {
        double step = tolerance;
        // With tolerance 1 the steps are 1, 0.25, 0.0625 and 0.015625, and an attempt starts from
        // a fresh copy.
        for (int attempt = 0; attempt < 4; ++attempt, step /= 4) {
            copy = Handle(Geom_BSplineCurve)::DownCast(geom->Copy());
            removed = false;
            // Works from the last inner knot down, because removing a knot shifts the indices
            // above it and not those still to come.
            for (int i = copy->LastUKnotIndex() - 1; i > copy->FirstUKnotIndex(); --i) {
                // Lower the multiplicity one step at a time while the curve stays within tolerance.
                for (int m = copy->Multiplicity(i) - 1; m >= 0; --m) {
                    // RemoveKnot returns false when going down to multiplicity m would exceed
                    // step, and lower values are then not tried. At m = 0 the knot is gone and
                    // index i belongs to another one.
                    if (!copy->RemoveKnot(i, m, step))
                        break;
                    removed = true;
                    if (m == 0)
                        break;
                }
            }
            if (!removed)
                return IW_SUCCESS;
            bool within = true;
            for (const auto& [t, p] : samples)
                if (copy->Value(t).Distance(p) > tolerance) {
                    within = false;
                    break;
                }
            if (within)
                break;
            // Discards this attempt, so that if the last one strays too the test after the loop
            // leaves the curve alone.
            removed = false;
        }
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
    if (!removed)
        return IW_SUCCESS;
    bool periodic = IsPeriodic();
    IwStatus status = SetFromGeom(copy, GetDim());
    if (status == IW_SUCCESS && periodic)
        m_record.periodic = 0; // knot removal leaves the clamped form
    return status;
}

IwStatus IwBSplineCurve::FixupKnotVector(double tolerance) {
    Realize();
    if (IsEmpty())
        return IW_ERR_EMPTY_OBJECT;
    std::vector<double> knots(m_knots.begin(), m_knots.end());
    // The comparison is with the already adjusted predecessor, so a group is measured from its
    // first knot. With tolerance 1 the knots 0, 0.6, 1.2 become 0, 0, 1.2, because the last is 1.2
    // away from 0.
    for (size_t i = 1; i < knots.size(); ++i)
        if (knots[i] - knots[i - 1] < tolerance)
            knots[i] = knots[i - 1];
    if (m_knots == knots)
        return IW_SUCCESS;
    // Merging raises multiplicities, so the new knots are tried on a copy of the record before the
    // curve is touched.
    gw_curve check = m_record;
    check.knots.values = knots.data();
    if (!gw_IsValidCurve(check))
        return IW_ERR_OPERATION_FAILED;
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    std::copy(knots.begin(), knots.end(), m_knots.begin());
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

namespace {

// A clamped B-spline copy of any curve over its natural interval, or null.
IwBSplineCurve* ClampedCopy(IwContext& context, const IwCurve& curve) {
    IwBSplineCurve* copy = nullptr;
    if (auto* bspline = dynamic_cast<const IwBSplineCurve*>(&curve)) {
        copy = bspline->CopyBSpline(context);
        const std::vector<double>& k = copy->GetKnots();
        long p = copy->GetDegree();
        // In a rising vector, equal values at 0 and p mean that those between are equal too, so
        // two comparisons settle it. Trimming an unclamped copy to its own interval gives it
        // clamped ends.
        bool clamped = !copy->IsEmpty() && k[0] == k[p] && k[k.size() - 1] == k[k.size() - 1 - p];
        if (!clamped && copy->Trim(copy->GetNaturalInterval()) != IW_SUCCESS) {
            delete copy;
            return nullptr;
        }
    } else {
        IwExtent1d interval = curve.GetNaturalInterval();
        IwCurve* made = curve.GetDim() == 2 ? IwCurve::CreateFromGeom2d(context, curve.GetGeom2dCurve(),
                                                                        interval.GetMin(), interval.GetMax())
                                            : IwCurve::CreateFromGeom(context, curve.GetGeomCurve(),
                                                                      interval.GetMin(), interval.GetMax());
        copy = dynamic_cast<IwBSplineCurve*>(made);
        if (!copy)
            delete made;
    }
    if (copy && copy->IsEmpty()) {
        delete copy;
        return nullptr;
    }
    return copy;
}

} // namespace

// Chains the curves in the given order into one clamped B-spline. The first loop makes clamped
// copies and finds the highest degree and whether weights are needed; the last one puts points and
// knots together. The inputs are not changed, and the caller owns joined, which is null on
// failure.
IwStatus IwBSplineCurve::CreateByJoining(IwContext& context, const IwTArray<IwCurve*>& curves,
                                         IwBSplineCurve*& joined, double tolerance) {
    joined = nullptr;
    if (curves.IsEmpty())
        return IW_ERR_BAD_ARGUMENT;
    std::vector<std::unique_ptr<IwBSplineCurve>> parts;
    long dim = 0, degree = 1;
    bool rational = false;
    for (IwCurve* curve : curves) {
        if (!curve)
            return IW_ERR_BAD_ARGUMENT;
        std::unique_ptr<IwBSplineCurve> part(ClampedCopy(context, *curve));
        if (!part)
            return IW_ERR_OPERATION_FAILED;
        if (dim && part->GetDim() != dim)
            return IW_ERR_BAD_ARGUMENT;
        dim = part->GetDim();
        degree = std::max(degree, part->GetDegree());
        rational = rational || part->IsRational();
        parts.push_back(std::move(part));
    }
    // Neighbours must meet within the tolerance. The joint then takes the end point of the earlier
    // part, since the first point of the later one is left out.
    for (size_t i = 1; i < parts.size(); ++i)
        if (parts[i - 1]->GetEndPoint().DistanceBetween(parts[i]->GetStartPoint()) > tolerance)
            return IW_ERR_OPERATION_FAILED;
    std::vector<double> points, knots;
    double shift = 0;
    double lastWeight = 1;
    for (size_t i = 0; i < parts.size(); ++i) {
        IwBSplineCurve& part = *parts[i];
        if (part.GetDegree() < degree && part.DegreeElevate(degree) != IW_SUCCESS)
            return IW_ERR_OPERATION_FAILED;
        const long n = part.GetNumberControlPoints();
        const std::vector<double>& k = part.GetKnots();
        // Weights are scaled so the joint weights agree (the curve does not change).
        double first[4];
        part.GetHomogeneousControlPoint(0, first);
        // If the previous part ended with weight 2 and this one starts with 4, the scale is 0.5.
        // The last weight is recorded after scaling, so the next joint matches the adjusted
        // values.
        const double scale = i == 0 ? 1.0 : lastWeight / first[3];
        if (i > 0)
            shift = knots.back() - k.front();
        for (long j = i == 0 ? 0 : 1; j < n; ++j) {
            double h[4];
            part.GetHomogeneousControlPoint(j, h);
            for (double& v : h)
                v *= scale;
            points.insert(points.end(), {h[0], h[1]});
            if (dim == 3)
                points.push_back(h[2]);
            if (rational)
                points.push_back(h[3]);
            lastWeight = h[3];
        }
        // Two cubic parts on [0, 1]: the first gives 0, 0, 0, 0, 1, 1, 1 and the second, shifted
        // by 1, gives 2, 2, 2 and the closing 2. That makes 11 knots for 4 + 3 = 7 points, with
        // the joint at multiplicity 3, the degree.
        if (i == 0) {
            knots.assign(k.begin(), k.end() - 1);
        } else {
            for (size_t j = degree + 1; j + 1 < k.size(); ++j)
                knots.push_back(k[j] + shift);
        }
        if (i + 1 == parts.size())
            knots.push_back(k.back() + shift);
    }
    auto result = std::make_unique<IwBSplineCurve>(context);
    IwStatus status = result->SetExpert(dim, degree, 5, 0, static_cast<long>(knots.size()), knots.data(),
                                        rational, dim + (rational ? 1 : 0), points.data());
    if (status != IW_SUCCESS)
        return status;
    joined = result.release();
    return IW_SUCCESS;
}

IwStatus IwBSplineCurve::CreateByJoiningTwoCurves(IwContext& context, const IwCurve& first,
                                                  const IwCurve& second, IwBSplineCurve*& joined,
                                                  double tolerance) {
    IwTArray<IwCurve*> curves;
    // The list holds non-const pointers, but CreateByJoining copies the curves through const
    // references, so the inputs stay unchanged.
    curves.Add(const_cast<IwCurve*>(&first));
    curves.Add(const_cast<IwCurve*>(&second));
    return CreateByJoining(context, curves, joined, tolerance);
}

// Moves the seam of a closed curve to t by joining the part after t with the part before it. On
// [0, 1] with t = 0.25 the result runs over [0.25, 1.25] and the old seam sits at 1. The caller
// owns the result.
IwStatus IwBSplineCurve::CreateBySplitAndJoinClosed(IwContext& context, double t,
                                                    IwBSplineCurve*& result) const {
    Realize();
    result = nullptr;
    if (IsEmpty())
        return IW_ERR_EMPTY_OBJECT;
    IwExtent1d interval = GetNaturalInterval();
    IwExtent3d box = CalculateBoundingBox();
    if (!interval.Contains(t) || !IsClosed(1e-6 * (1 + box.GetMax().DistanceBetween(box.GetMin()))))
        return IW_ERR_BAD_ARGUMENT;
    const double gap = 1e-12 * std::max(1.0, interval.GetLength());
    // At either end the seam is already in place, and one of the trims below would get an almost
    // empty interval.
    if (t <= interval.GetMin() + gap || t >= interval.GetMax() - gap) {
        result = CopyBSpline(context);
        return IW_SUCCESS;
    }
    std::unique_ptr<IwBSplineCurve> head(CopyBSpline(context)), tail(CopyBSpline(context));
    if (head->Trim({interval.GetMin(), t}) != IW_SUCCESS || tail->Trim({t, interval.GetMax()}) != IW_SUCCESS)
        return IW_ERR_OPERATION_FAILED;
    // The tail comes first, so its start at t becomes the start of the result. IsClosed has
    // already checked the gap at the old seam, hence a joint tolerance far beyond it.
    IwStatus status = CreateByJoiningTwoCurves(context, *tail, *head, result, 1e300);
    if (status == IW_SUCCESS)
        result->CopyAttributesFrom(*this);
    return status;
}

// Looking at the control points is enough: with positive weights the curve lies in their convex
// hull, hence also within the tolerance of the first one.
bool IwBSplineCurve::IsDegenerate(double tolerance) const {
    Realize();
    if (IsEmpty())
        return true;
    IwPoint3d first = GetControlPoint(0);
    for (long i = 1; i < GetNumberControlPoints(); ++i)
        if (GetControlPoint(i).DistanceBetween(first) > tolerance)
            return false;
    return true;
}

bool IwBSplineCurve::IsArc(long samples, double tolerance, IwAxis2Placement& frame, double& radius) const {
    Realize();
    if (IsEmpty() || IsDegenerate(tolerance))
        return false;
    IwExtent1d interval = GetNaturalInterval();
    auto at = [&](double s) {
        IwPoint3d p;
        EvaluatePoint(interval.Evaluate(s), p);
        return p;
    };
    const bool closed = IsClosed(tolerance);
    // A closed curve has the same point at 0 and 1, which would leave no triangle, so it is
    // sampled at the thirds.
    const IwPoint3d a = at(0), b = closed ? at(1.0 / 3) : at(0.5), c = closed ? at(2.0 / 3) : at(1);
    // The circle through a, b, c.
    const IwVector3d ab = b - a, ac = c - a, n = ab.Cross(ac);
    const double n2 = n.LengthSquared();
    if (n2 < 1e-24 * std::max(1.0, ab.LengthSquared() * ac.LengthSquared()))
        return false;
    // For a = (1, 0, 0), b = (0, 1, 0), c = (-1, 0, 0) the normal n is (0, 0, 2) and the offset is
    // (-8, 0, 0) / 8, which puts the centre at the origin.
    const IwPoint3d centre =
        a + (n.Cross(ab) * ac.LengthSquared() + ac.Cross(n) * ab.LengthSquared()) / (2 * n2);
    const double r = centre.DistanceBetween(a);
    const IwVector3d z = n.Unit();
    const long count = std::max(samples, 4L);
    // Tests count + 2 points, both ends included, so at least 6. Distance from the centre and
    // height over the plane are checked separately.
    for (long k = 0; k <= count + 1; ++k) {
        IwPoint3d p = at(k / double(count + 1));
        if (std::abs(p.DistanceBetween(centre) - r) > tolerance || std::abs((p - centre).Dot(z)) > tolerance)
            return false;
    }
    // The x axis points at the start of the curve, so the arc begins at angle 0; z follows the
    // turn from a over b to c, so the angle grows along the curve.
    if (!frame.SetCanonical(centre, a - centre, z.Cross(a - centre)))
        return false;
    radius = r;
    return true;
}

IwStatus IwBSplineCurve::CalculateContinuities(std::vector<int32_t>& continuities) const {
    Realize();
    if (IsEmpty())
        return IW_ERR_EMPTY_OBJECT;
    const long p = GetDegree(), n = GetNumberControlPoints();
    // One entry per flat knot. C2 is the highest grade given and stays in place for the end knots,
    // which the loop skips.
    continuities.assign(m_knots.size(), IW_CONT_C2);
    for (long i = p + 1; i < n; ++i) {
        const double v = m_knots[i];
        const long m = static_cast<long>(std::count(m_knots.begin(), m_knots.end(), v));
        // A knot of multiplicity m leaves p - m continuous derivatives: a double knot in a cubic
        // gives k = 1, so C1 is certain. At k = 0 or less the knots do not settle it and both
        // sides are measured.
        const long k = p - m;
        if (k >= 2)
            continue;
        if (k == 1) {
            continuities[i] = IW_CONT_C1;
            continue;
        }
        IwVector3d below[2], above[2];
        Evaluate(v, 1, IW_EVAL_FROM_BELOW, below);
        Evaluate(v, 1, IW_EVAL_FROM_ABOVE, above);
        // The order matters: equal derivatives also have equal directions, so C1 must be tried
        // before G1. The C1 limit grows with the derivative's length once that exceeds 1.
        if (below[0].DistanceBetween(above[0]) > 1e-10)
            continuities[i] = IW_CONT_NONE;
        else if (below[1].DistanceBetween(above[1]) <= 1e-10 * std::max(1.0, below[1].Length()))
            continuities[i] = IW_CONT_C1;
        else if (below[1].Unit().Dot(above[1].Unit()) > 1 - 1e-12)
            continuities[i] = IW_CONT_G1;
        else
            continuities[i] = IW_CONT_G0;
    }
    return IW_SUCCESS;
}

IwStatus IwBSplineCurve::SubdivideAtDiscontinuity(IwContext& context, IwContinuity_Type continuity,
                                                  IwTArray<IwBSplineCurve*>& pieces) const {
    Realize();
    std::vector<int32_t> values;
    IwStatus status = CalculateContinuities(values);
    if (status != IW_SUCCESS)
        return status;
    IwTArray<double> cuts;
    // Repeated knots carry the same value in neighbouring slots, so comparing with the last cut
    // gives one cut per place. The test against continuity relies on the enumerators rising from
    // none to C2.
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] < continuity && (cuts.IsEmpty() || cuts[cuts.GetSize() - 1] != m_knots[i]))
            cuts.Add(m_knots[i]);
    IwTArray<IwCurve*> made;
    status = CreateByBreakingCurve(context, cuts, made);
    if (status != IW_SUCCESS)
        return status;
    // Appends to pieces without clearing it; what was there before stays.
    for (IwCurve* curve : made)
        pieces.Add(static_cast<IwBSplineCurve*>(curve));
    return IW_SUCCESS;
}

namespace {

// The degree + 1 non-zero basis functions at t in the span [knots[span], knots[span + 1]).
void BasisFunctions(const std::vector<double>& knots, long span, long degree, double t,
                    std::vector<double>& n) {
    // Raises the degree step by step from the constant 1. The span must not be empty, or a
    // division meets 0. For degree 1, knots 0, 0, 1, 1, span 1 and t = 0.25 the result is 0.75 and
    // 0.25; the values sum to 1.
    n.assign(degree + 1, 0.0);
    std::vector<double> left(degree + 1), right(degree + 1);
    n[0] = 1;
    for (long j = 1; j <= degree; ++j) {
        left[j] = t - knots[span + 1 - j];
        right[j] = knots[span + j] - t;
        double saved = 0;
        for (long r = 0; r < j; ++r) {
            double temp = n[r] / (right[r + 1] + left[j - r]);
            n[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        n[j] = saved;
    }
}

} // namespace

// Fits a non-rational 3D curve whose parameter is the angle in radians. The end poles are put on
// the arc and the inner ones come from least squares, so more spans or a higher degree bring it
// closer to the circle. The caller owns curve.
IwStatus IwBSplineCurve::ApproximateArc(IwContext& context, long degree, long spans,
                                        const IwAxis2Placement& placement, double radius, double startDegrees,
                                        double endDegrees, long, IwBSplineCurve*& curve) {
    curve = nullptr;
    if (degree < 2 || degree > 25 || spans < 1 || spans > 1000 || !(radius > 0) ||
        !(endDegrees > startDegrees) || endDegrees - startDegrees > 360 + 1e-9)
        return IW_ERR_BAD_ARGUMENT;
    const double a0 = startDegrees * M_PI / 180, a1 = endDegrees * M_PI / 180;
    // Degree 3 with 2 spans from 0 to 90 degrees gives 5 poles and 9 knots: four times 0, once
    // pi/4 and four times pi/2.
    const long p = degree, n = spans + p;
    std::vector<double> knots;
    for (long i = 0; i <= p; ++i)
        knots.push_back(a0);
    for (long i = 1; i < spans; ++i)
        knots.push_back(a0 + (a1 - a0) * i / spans);
    for (long i = 0; i <= p; ++i)
        knots.push_back(a1);
    auto point = [&](double a) {
        return placement.LocalToGlobal({radius * std::cos(a), radius * std::sin(a), 0});
    };
    std::vector<IwPoint3d> poles(n);
    std::vector<bool> fixed(n, false);
    // A clamped curve passes through its first and last pole, so these two make the ends exact and
    // are no unknowns.
    poles[0] = point(a0), poles[n - 1] = point(a1);
    fixed[0] = fixed[n - 1] = true;
    std::vector<long> free;
    for (long i = 0; i < n; ++i)
        if (!fixed[i])
            free.push_back(i);
    if (!free.empty()) {
        // Least squares on samples of the arc for the free poles.
        const long m = static_cast<long>(free.size());
        math_Matrix ata(1, m, 1, m, 0.0);
        math_Vector bx(1, m, 0.0), by(1, m, 0.0), bz(1, m, 0.0);
        std::vector<long> index(n, -1);
        for (long k = 0; k < m; ++k)
            index[free[k]] = k;
        const long count = 24 * spans + 8;
        std::vector<double> basis;
        for (long s = 1; s < count; ++s) {
            double a = a0 + (a1 - a0) * s / count;
            // With 2 spans a sample at three quarters gives 0.75 * 2 = 1.5, cut to 1, hence span p
            // + 1. The minimum keeps rounding near the end inside the last span.
            long span = std::min(p + spans - 1, p + static_cast<long>((a - a0) / (a1 - a0) * spans));
            BasisFunctions(knots, span, p, a, basis);
            IwPoint3d target = point(a);
            for (long j = 0; j <= p; ++j) {
                long pole = span - p + j;
                if (index[pole] >= 0)
                    continue;
                // The share of the poles already known moves to the right-hand side, so the
                // unknowns have just the rest to match.
                target -= poles[pole] * basis[j];
            }
            for (long j = 0; j <= p; ++j) {
                long row = index[span - p + j];
                if (row < 0)
                    continue;
                // Adds this sample to the normal equations: basis value times target on the right,
                // products of two basis values in the matrix. The end poles have index -1 and get
                // neither row nor column.
                bx(row + 1) += basis[j] * target.x;
                by(row + 1) += basis[j] * target.y;
                bz(row + 1) += basis[j] * target.z;
                for (long l = 0; l <= p; ++l) {
                    long col = index[span - p + l];
                    if (col >= 0)
                        ata(row + 1, col + 1) += basis[j] * basis[l];
                }
            }
        }
        // The three coordinates share one matrix, so a single factorisation serves all three
        // solves.
        math_Gauss gauss(ata, 1e-20);
        if (!gauss.IsDone())
            return IW_ERR_OPERATION_FAILED;
        math_Vector x(1, m), y(1, m), z(1, m);
        gauss.Solve(bx, x);
        gauss.Solve(by, y);
        gauss.Solve(bz, z);
        for (long k = 0; k < m; ++k)
            poles[free[k]] = IwPoint3d(x(k + 1), y(k + 1), z(k + 1));
    }
    std::vector<double> values;
    for (const IwPoint3d& q : poles)
        values.insert(values.end(), {q.x, q.y, q.z});
    auto result = std::make_unique<IwBSplineCurve>(context);
    IwStatus status =
        result->SetExpert(3, p, 5, 0, static_cast<long>(knots.size()), knots.data(), false, 3, values.data());
    if (status != IW_SUCCESS)
        return status;
    curve = result.release();
    return IW_SUCCESS;
}

// Moves one end and, given a tangent, also the neighbouring control point, so that the curve has
// that direction there. Only with clamped knots does the end control point lie on the curve, so an
// unclamped end is refused before anything changes.
IwStatus IwBSplineCurve::EditEndPoint(const IwPoint3d& point, bool atStart, const IwVector3d* tangent) {
    Realize();
    if (IsEmpty())
        return IW_ERR_EMPTY_OBJECT;
    const long n = GetNumberControlPoints(), p = GetDegree();
    const size_t last = m_knots.size() - 1;
    bool clamped = true;
    for (long i = 1; i <= p; ++i)
        clamped = clamped && (atStart ? m_knots[i] == m_knots[0] : m_knots[last - i] == m_knots[last]);
    if (!clamped)
        return IW_ERR_NOT_SUPPORTED;
    const long end = atStart ? 0 : n - 1, next = atStart ? 1 : n - 2;
    IwPoint3d target = point;
    IwPoint3d neighbour = GetControlPoint(next);
    if (tangent && n > 1) {
        IwVector3d t = tangent->Unit();
        if (t.LengthSquared() == 0)
            return IW_ERR_BAD_ARGUMENT;
        // Read before anything moves, so the neighbour keeps its old distance from the end. With
        // the new end at (5, 0, 0), a tangent along x and distance 2 it goes to (3, 0, 0); at the
        // start it would go to (7, 0, 0).
        double reach = GetControlPoint(next).DistanceBetween(GetControlPoint(end));
        neighbour = atStart ? target + t * reach : target - t * reach;
    }
    IwStatus status = SetControlPoint(end, target);
    if (status == IW_SUCCESS && tangent && n > 1)
        status = SetControlPoint(next, neighbour);
    return status;
}

// Makes a curve that stays on one point over [0, 1]. Degree 3 gives four equal control points and
// the knots 0, 0, 0, 0, 1, 1, 1, 1; a degree below 1 is raised to 1. The caller owns curve, which
// is null on failure.
IwStatus IwBSplineCurve::CreatePointCurve(IwContext& context, const IwPoint3d& point, long degree,
                                          IwBSplineCurve*& curve) {
    curve = nullptr;
    degree = std::max(1L, degree);
    std::vector<double> knots(degree + 1, 0.0);
    knots.insert(knots.end(), degree + 1, 1.0);
    std::vector<double> points;
    for (long i = 0; i <= degree; ++i)
        points.insert(points.end(), {point.x, point.y, point.z});
    auto* made = new IwBSplineCurve(context);
    if (made->SetExpert(3, degree, 0, 0, static_cast<long>(knots.size()), knots.data(), false, 3,
                        points.data()) != IW_SUCCESS) {
        delete made;
        return IW_ERR_BAD_ARGUMENT;
    }
    curve = made;
    return IW_SUCCESS;
}
