/*
 * Keeps a NURBS surface as one record whose net and knot pointers refer to vectors owned by the
 * same object. Setters and edits prepare their data in local buffers, check it, and then replace
 * the members between a before and an after notification, so a failed call leaves the surface as
 * it was. Repoint must follow each such replacement, because it ties the record back to the
 * vectors. The net is homogeneous, with v running fastest. OpenCASCADE geometry is built from this
 * data, and trimming goes out to that form and returns through SetFromGeom.
 */
#include "kernel/geom/IwBSplineSurface.h"

#include <Geom_BSplineSurface.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <algorithm>

namespace {

// Turns a flat knot vector into the distinct values and multiplicities OpenCASCADE wants: {0, 0,
// 0, 1, 1, 1} becomes {0, 1} with {3, 3}. Equality is exact, so knots differing by rounding stay
// separate. The flat vector must be sorted, since a value is compared with the last one alone.
void SplitKnots(const std::vector<double>& flat, TColStd_Array1OfReal& knots,
                TColStd_Array1OfInteger& mults) {
    std::vector<double> values;
    std::vector<int> counts;
    for (double k : flat) {
        if (!values.empty() && k == values.back())
            ++counts.back();
        else
            values.push_back(k), counts.push_back(1);
    }
    // The arrays are resized without keeping their old contents, so callers may pass them in at
    // whatever size.
    knots.Resize(1, static_cast<int>(values.size()), false);
    mults.Resize(1, static_cast<int>(values.size()), false);
    for (size_t i = 0; i < values.size(); ++i) {
        knots.SetValue(static_cast<int>(i) + 1, values[i]);
        mults.SetValue(static_cast<int>(i) + 1, counts[i]);
    }
}

// Form 1 input lacks the outermost knots, so the first and last are repeated. A cubic given as 0 0
// 0 1 1 1 grows from 6 to 8 knots, which just meets the minimum 2 · (3 + 1). That minimum
// guarantees at least degree + 1 control points per direction.
bool BuildFlat(long degree, long endKnotForm, long count, const double* knots, std::vector<double>& flat) {
    if (!knots || count < 2)
        return false;
    flat.clear();
    if (endKnotForm == 1)
        flat.push_back(knots[0]);
    flat.insert(flat.end(), knots, knots + count);
    if (endKnotForm == 1)
        flat.push_back(knots[count - 1]);
    return static_cast<long>(flat.size()) >= 2 * (degree + 1);
}

} // namespace

IwBSplineSurface::IwBSplineSurface(IwContext& context) : IwSurface(context) {
    m_record.udegree = m_record.vdegree = 3;
    // With the vectors still empty this sets null pointers and a last knot index of −1.
    Repoint();
}

IwBSplineSurface::IwBSplineSurface(IwContext& context, const gw_surface& record) : IwBSplineSurface(context) {
    // The status is not passed on from here: an invalid record leaves the surface empty.
    // CreateFromRecord tests the record beforehand and returns null instead.
    SetFromGwNurbs(record);
}

IwBSplineSurface::~IwBSplineSurface() = default;

IwBSplineSurface* IwBSplineSurface::CreateFromRecord(IwContext& context, const gw_surface& record) {
    if (!gw_IsValidSurface(record))
        return nullptr;
    return new IwBSplineSurface(context, record);
}

// Points the record at the current vectors and refreshes the knot index limits, where last is the
// count minus one. It leaves the degrees, point counts and flags alone, so callers must set those
// to match the vectors.
void IwBSplineSurface::Repoint() {
    m_record.net = m_net.empty() ? nullptr : m_net.data();
    m_record.uknots.last = static_cast<int32_t>(m_uknots.size()) - 1;
    m_record.uknots.values = m_uknots.empty() ? nullptr : m_uknots.data();
    m_record.vknots.last = static_cast<int32_t>(m_vknots.size()) - 1;
    m_record.vknots.values = m_vknots.empty() ? nullptr : m_vknots.data();
}

IwStatus IwBSplineSurface::Copy(IwContext& context, IwSurface*& copy) const {
    copy = CopyBSpline(context);
    return copy ? IW_SUCCESS : IW_ERR_OUT_OF_MEMORY;
}

IwBSplineSurface* IwBSplineSurface::CopyBSpline(IwContext& context) const {
    auto* copy = new IwBSplineSurface(context);
    // This also copies pointers into the source's vectors; they must not be used until Repoint has
    // redirected them to the copy's own.
    copy->m_record = m_record;
    copy->m_net = m_net;
    copy->m_uknots = m_uknots;
    copy->m_vknots = m_vknots;
    copy->Repoint();
    copy->CopyAttributesFrom(*this);
    return copy;
}

IwExtent2d IwBSplineSurface::GetNaturalUVDomain() const {
    if (IsEmpty())
        return IwExtent2d(0, 0, 0, 0);
    // The domain runs from knot[degree] to knot[point count]. For a cubic with 5 points and knots
    // 0 0 0 0 1 2 2 2 2 that is knot[3] = 0 to knot[5] = 2.
    return IwExtent2d(m_uknots[m_record.udegree], m_vknots[m_record.vdegree], m_uknots[m_record.nu],
                      m_vknots[m_record.nv]);
}

bool IwBSplineSurface::IsPeriodic(IwSurfParamType direction) const {
    return direction == IW_SP_U ? m_record.uperiodic != 0 : m_record.vperiodic != 0;
}

IwStatus IwBSplineSurface::SetExpert(long udegree, long vdegree, long /*form*/, long endKnotForm,
                                     long uKnotCount, const double* uKnots, long vKnotCount,
                                     const double* vKnots, bool rational, long valuesPerPoint, long rowStride,
                                     const double* net) {
    // The upper degree limit keeps the later casts to int16_t from overflowing.
    if (udegree < 1 || vdegree < 1 || udegree > 32000 || vdegree > 32000 || !net ||
        (endKnotForm != 0 && endKnotForm != 1))
        return IW_ERR_BAD_ARGUMENT;
    std::vector<double> uflat, vflat;
    if (!BuildFlat(udegree, endKnotForm, uKnotCount, uKnots, uflat) ||
        !BuildFlat(vdegree, endKnotForm, vKnotCount, vKnots, vflat))
        return IW_ERR_BAD_ARGUMENT;
    // BuildFlat has already ensured enough knots, so both counts are at least degree + 1.
    long nu = static_cast<long>(uflat.size()) - udegree - 1;
    long nv = static_cast<long>(vflat.size()) - vdegree - 1;
    if (valuesPerPoint < (rational ? 4 : 3) || rowStride < nu * valuesPerPoint)
        return IW_ERR_BAD_ARGUMENT;
    std::vector<double> stored(4 * static_cast<size_t>(nu) * nv);
    for (long i = 0; i < nu; ++i)
        for (long j = 0; j < nv; ++j) {
            // The caller's net has u running fastest, the stored one v, so the points are
            // transposed here. With nu = 4 and nv = 3, point (1, 2) is read at 2 · rowStride +
            // valuesPerPoint and written at 4 · (1 · 3 + 2) = 20.
            const double* in = net + j * rowStride + i * valuesPerPoint;
            double* out = &stored[4 * (static_cast<size_t>(i) * nv + j)];
            out[0] = in[0], out[1] = in[1], out[2] = in[2];
            // A non-rational point carries a marker in its fourth slot, not a weight of 1, so
            // readers must look at the rational flag first.
            out[3] = rational ? in[3] : GW_NO_WEIGHT;
        }
    // This trial record borrows the local vectors, which lets the validity check run before the
    // object is touched. Its periodic flags keep the defaults of gw_surface, so those of the
    // former surface do not survive the call.
    gw_surface check;
    check.udegree = static_cast<int16_t>(udegree);
    check.vdegree = static_cast<int16_t>(vdegree);
    check.rational = rational ? 1 : 0;
    check.nu = static_cast<int32_t>(nu);
    check.nv = static_cast<int32_t>(nv);
    check.net = stored.data();
    check.uknots.last = static_cast<int32_t>(uflat.size()) - 1;
    check.uknots.values = uflat.data();
    check.vknots.last = static_cast<int32_t>(vflat.size()) - 1;
    check.vknots.values = vflat.data();
    if (!gw_IsValidSurface(check))
        return IW_ERR_BAD_ARGUMENT;
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    // The copied pointers still come from the trial record; Repoint attaches them to the members
    // once the vectors have been moved in.
    m_record = check;
    m_net = std::move(stored);
    m_uknots = std::move(uflat);
    m_vknots = std::move(vflat);
    Repoint();
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

IwStatus IwBSplineSurface::GetControlPointsExpert(long form, long u0, long u1, long v0, long v1,
                                                  long valuesPerPoint, long rowStride, double* out) const {
    if (IsEmpty())
        return IW_ERR_EMPTY_OBJECT;
    // Index ranges are inclusive at both ends, and the strides count doubles, not bytes. A row
    // must have room for u1 − u0 + 1 points.
    if (!out || u0 < 0 || v0 < 0 || u1 < u0 || v1 < v0 || u1 >= m_record.nu || v1 >= m_record.nv ||
        valuesPerPoint < (form == 1 ? 4 : 3) || rowStride < (u1 - u0 + 1) * valuesPerPoint)
        return IW_ERR_BAD_ARGUMENT;
    for (long j = v0; j <= v1; ++j)
        for (long i = u0; i <= u1; ++i) {
            const double* p = m_record.Point(static_cast<int32_t>(i), static_cast<int32_t>(j));
            double* o = out + (j - v0) * rowStride + (i - u0) * valuesPerPoint;
            double w = IsRational() ? p[3] : 1.0;
            if (form == 1) {
                o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = w;
            } else {
                // Stored points are already multiplied by their weight, so plain coordinates need
                // the division. For a non-rational surface w is 1 and nothing changes.
                o[0] = p[0] / w, o[1] = p[1] / w, o[2] = p[2] / w;
            }
        }
    return IW_SUCCESS;
}

IwPoint3d IwBSplineSurface::GetControlPoint(long i, long j) const {
    // An empty surface has zero counts, so it takes this path for whatever index is given and
    // yields a default point.
    if (i < 0 || j < 0 || i >= m_record.nu || j >= m_record.nv)
        return {};
    double xyz[3];
    m_record.GetPoint(static_cast<int32_t>(i), static_cast<int32_t>(j), xyz);
    return {xyz[0], xyz[1], xyz[2]};
}

double IwBSplineSurface::GetWeight(long i, long j) const {
    // Non-rational surfaces must stop here, because their fourth slot holds the marker. An index
    // out of range also gives 1.
    if (!IsRational() || i < 0 || j < 0 || i >= m_record.nu || j >= m_record.nv)
        return 1.0;
    return m_record.Point(static_cast<int32_t>(i), static_cast<int32_t>(j))[3];
}

IwStatus IwBSplineSurface::SetFromGwNurbs(const gw_surface& record) {
    if (!gw_IsValidSurface(record))
        return IW_ERR_BAD_ARGUMENT;
    // The arrays are copied before any member changes, so the record may be this surface's own, as
    // handed out by GetGwNurbPointer. Moving the vectors in first would release the data still
    // being read.
    std::vector<double> net(record.net, record.net + 4 * static_cast<size_t>(record.nu) * record.nv);
    std::vector<double> uknots(record.uknots.values, record.uknots.values + record.uknots.Count());
    std::vector<double> vknots(record.vknots.values, record.vknots.values + record.vknots.Count());
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    m_record = record;
    m_net = std::move(net);
    m_uknots = std::move(uknots);
    m_vknots = std::move(vknots);
    Repoint();
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

// Maps the homogeneous points in a copy of the net, so a failure at a late point leaves the
// surface untouched. Degrees, knots and domain stay as they are.
IwStatus IwBSplineSurface::Transform(const IwTransform& transform) {
    if (IsEmpty())
        return IW_ERR_EMPTY_OBJECT;
    // A projective transform gives points differing weights, so a non-rational surface becomes
    // rational. A rational one stays rational under any transform.
    bool rational = IsRational() || transform.IsProjective();
    std::vector<double> net = m_net;
    for (size_t k = 0; k < net.size(); k += 4) {
        double h[4] = {net[k], net[k + 1], net[k + 2], IsRational() ? net[k + 3] : 1.0};
        transform.TransformHomogeneous(h);
        // The stored weight must stay positive, since coordinates are recovered by dividing by it;
        // the negated form rejects NaN as well.
        if (rational && !(h[3] > 0))
            return IW_ERR_OPERATION_FAILED;
        net[k] = h[0], net[k + 1] = h[1], net[k + 2] = h[2];
        net[k + 3] = rational ? h[3] : GW_NO_WEIGHT;
    }
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    m_net = std::move(net);
    m_record.rational = rational ? 1 : 0;
    Repoint();
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

Handle(Geom_BSplineSurface) IwBSplineSurface::GetGeomBSpline() const {
    // A null handle from an empty surface or a failed build passes through the cast as null.
    return Handle(Geom_BSplineSurface)::DownCast(GetGeomSurface());
}

Handle(Geom_Surface) IwBSplineSurface::BuildGeomSurface() const {
    if (IsEmpty())
        return nullptr;
    int nu = m_record.nu, nv = m_record.nv;
    TColgp_Array2OfPnt poles(1, nu, 1, nv);
    TColStd_Array2OfReal weights(1, nu, 1, nv);
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            double xyz[3], w;
            // OpenCASCADE takes true positions with separate weights, not the homogeneous values
            // of the net, and its arrays count from 1.
            m_record.GetPoint(i, j, xyz, &w);
            poles.SetValue(i + 1, j + 1, gp_Pnt(xyz[0], xyz[1], xyz[2]));
            weights.SetValue(i + 1, j + 1, w);
        }
    // One-element placeholders; SplitKnots gives them their real size.
    TColStd_Array1OfReal uk(1, 1), vk(1, 1);
    TColStd_Array1OfInteger um(1, 1), vm(1, 1);
    SplitKnots(m_uknots, uk, um);
    SplitKnots(m_vknots, vk, vm);
    try {
        // The weights are passed just for rational surfaces; otherwise the constructor without
        // them is used.
        if (IsRational())
            return new Geom_BSplineSurface(poles, weights, uk, vk, um, vm, m_record.udegree,
                                           m_record.vdegree);
        return new Geom_BSplineSurface(poles, uk, vk, um, vm, m_record.udegree, m_record.vdegree);
    } catch (const Standard_Failure&) {
        // OpenCASCADE throws when it refuses the knots, multiplicities or weights; the caller sees
        // that as a null handle.
        return nullptr;
    }
}

IwStatus IwBSplineSurface::SetFromGeom(const Handle(Geom_BSplineSurface) & surface) {
    if (surface.IsNull())
        return IW_ERR_BAD_ARGUMENT;
    Handle(Geom_BSplineSurface) source = surface;
    try {
        if (source->IsUPeriodic() || source->IsVPeriodic()) {
            // Opening a periodic direction changes the object in place, so it is done on a copy
            // and the caller's surface stays periodic.
            source = Handle(Geom_BSplineSurface)::DownCast(surface->Copy());
            if (source->IsUPeriodic())
                source->SetUNotPeriodic();
            if (source->IsVPeriodic())
                source->SetVNotPeriodic();
        }
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
    int nu = source->NbUPoles(), nv = source->NbVPoles();
    // These refer to arrays inside the geometry. The local handle source keeps it alive through
    // the notification and until the knots are copied below.
    const TColStd_Array1OfReal& useq = source->UKnotSequence();
    const TColStd_Array1OfReal& vseq = source->VKnotSequence();
    // Flat knots must number poles + degree + 1 in each direction, the relation that the record
    // and the domain lookup depend on.
    if (useq.Length() != nu + source->UDegree() + 1 || vseq.Length() != nv + source->VDegree() + 1)
        return IW_ERR_BAD_ARGUMENT;
    // The record has one flag for both directions, so weights in either make the whole net
    // rational.
    bool rational = source->IsURational() || source->IsVRational();
    std::vector<double> net(4 * static_cast<size_t>(nu) * nv);
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const gp_Pnt& p = source->Pole(i + 1, j + 1);
            double w = rational ? source->Weight(i + 1, j + 1) : 1.0;
            double* o = &net[4 * (static_cast<size_t>(i) * nv + j)];
            // Poles come as true positions and are multiplied by the weight for storage: x = 3
            // with w = 0.5 is stored as 1.5.
            o[0] = p.X() * w, o[1] = p.Y() * w, o[2] = p.Z() * w;
            o[3] = rational ? w : GW_NO_WEIGHT;
        }
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    // Starting from a fresh record drops old periodic flags, which fits because both directions
    // are open by now.
    m_record = gw_surface();
    m_record.udegree = static_cast<int16_t>(source->UDegree());
    m_record.vdegree = static_cast<int16_t>(source->VDegree());
    m_record.rational = rational ? 1 : 0;
    m_record.nu = nu;
    m_record.nv = nv;
    m_net = std::move(net);
    m_uknots.assign(useq.begin(), useq.end());
    m_vknots.assign(vseq.begin(), vseq.end());
    Repoint();
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

// Trims the surface to a part of its present domain; it cannot extend it. The work is done on an
// OpenCASCADE copy, and SetFromGeom then takes over the result and sends the notifications.
IwStatus IwBSplineSurface::SetNaturalUVDomain(const IwExtent2d& domain) {
    Handle(Geom_BSplineSurface) geom = GetGeomBSpline();
    if (geom.IsNull())
        return IW_ERR_EMPTY_OBJECT;
    IwExtent2d natural = GetNaturalUVDomain();
    const IwExtent1d& u = domain.GetUInterval();
    const IwExtent1d& v = domain.GetVInterval();
    // Bounds may overshoot the domain by 1e-12 to absorb rounding. The clamping in the Segment
    // call removes that excess again.
    if (!(u.GetMin() < u.GetMax()) || !(v.GetMin() < v.GetMax()) ||
        !natural.Contains(domain.GetMin(), 1e-12) || !natural.Contains(domain.GetMax(), 1e-12))
        return IW_ERR_BAD_ARGUMENT;
    if (domain == natural)
        return IW_SUCCESS;
    // Segment cuts in place, so the geometry obtained from this surface is copied first.
    Handle(Geom_BSplineSurface) copy = Handle(Geom_BSplineSurface)::DownCast(geom->Copy());
    try {
        copy->Segment(std::max(u.GetMin(), natural.GetUInterval().GetMin()),
                      std::min(u.GetMax(), natural.GetUInterval().GetMax()),
                      std::max(v.GetMin(), natural.GetVInterval().GetMin()),
                      std::min(v.GetMax(), natural.GetVInterval().GetMax()));
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
    return SetFromGeom(copy);
}

IwStatus IwBSplineSurface::SwapUV() {
    if (IsEmpty())
        return IW_ERR_EMPTY_OBJECT;
    const int32_t nu = m_record.nu, nv = m_record.nv;
    std::vector<double> net(m_net.size());
    for (int32_t i = 0; i < nu; ++i)
        for (int32_t j = 0; j < nv; ++j)
            std::copy_n(&m_net[4 * (static_cast<size_t>(i) * nv + j)], 4,
                        &net[4 * (static_cast<size_t>(j) * nu + i)]);
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    m_net = std::move(net);
    std::swap(m_uknots, m_vknots);
    // Degrees, counts and periodic flags must change over together with the knots, or the record
    // would no longer describe its net.
    std::swap(m_record.udegree, m_record.vdegree);
    std::swap(m_record.nu, m_record.nv);
    std::swap(m_record.uperiodic, m_record.vperiodic);
    Repoint();
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

IwStatus IwBSplineSurface::ReverseParameterization(IwSurfParamType direction) {
    if (IsEmpty())
        return IW_ERR_EMPTY_OBJECT;
    const int32_t nu = m_record.nu, nv = m_record.nv;
    std::vector<double> net(m_net.size());
    for (int32_t i = 0; i < nu; ++i)
        for (int32_t j = 0; j < nv; ++j) {
            // The index is mirrored in the chosen direction alone; the other one is copied
            // straight.
            int32_t si = direction == IW_SP_U ? nu - 1 - i : i, sj = direction == IW_SP_V ? nv - 1 - j : j;
            std::copy_n(&m_net[4 * (static_cast<size_t>(si) * nv + sj)], 4,
                        &net[4 * (static_cast<size_t>(i) * nv + j)]);
        }
    // This is a reference to the member, so the move further down replaces the surface's own knots
    // and must wait for the notification.
    std::vector<double>& knots = direction == IW_SP_U ? m_uknots : m_vknots;
    std::vector<double> reversed(knots.size());
    const double a = knots.front(), b = knots.back();
    // Each knot is mirrored about the middle of the vector, which keeps it ascending: {0, 0, 0, 1,
    // 4, 4, 4} becomes {0, 0, 0, 3, 4, 4, 4}.
    for (size_t k = 0; k < knots.size(); ++k)
        reversed[k] = a + b - knots[knots.size() - 1 - k];
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    m_net = std::move(net);
    knots = std::move(reversed);
    Repoint();
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}
