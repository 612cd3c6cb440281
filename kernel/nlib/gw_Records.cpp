/*
 * Implements the operations on curve and surface records: reading points, allocation and copying
 * through a bracket, validity checks, span counting and transformation by a 4 x 4 matrix. Points
 * are stored as four doubles, with x, y and z already multiplied by the weight in rational
 * records; other records hold a marker in the weight slot, so code must look at the rational flag
 * before using it. A bracket owns the memory of the records it hands out and frees it in its
 * destructor. New records come with zero knots and pass the validity checks only after the caller
 * has filled them.
 */
#include "kernel/nlib/gw_Records.h"

#include "kernel/IwContext.h"

#include <algorithm>
#include <cstring>

// Divides by the weight to get the Cartesian point: a rational (2, 4, 6, 2) yields (1, 2, 3) with
// weight 2. The weight must not be zero, which gw_IsValidCurve ensures. A flat curve has a marker
// in its z slot, so z is given as 0.
void gw_curve::GetPoint(int32_t i, double xyz[3], double* weight) const {
    const double* p = cpts.Point(i);
    double w = rational ? p[3] : 1.0;
    xyz[0] = p[0] / w;
    xyz[1] = p[1] / w;
    xyz[2] = dim == 2 ? 0.0 : p[2] / w;
    if (weight)
        *weight = w;
}

// As for curves, but surface records have no dimension field, so z is read in every case.
void gw_surface::GetPoint(int32_t i, int32_t j, double xyz[3], double* weight) const {
    const double* p = Point(i, j);
    double w = rational ? p[3] : 1.0;
    xyz[0] = p[0] / w;
    xyz[1] = p[1] / w;
    xyz[2] = p[2] / w;
    if (weight)
        *weight = w;
}

// Ends the life of every record and array obtained from this bracket, so pointers to them must not
// be used beyond it. What has to last longer belongs in a bracket that lives longer.
gw_Bracket::~gw_Bracket() {
    for (void* block : m_blocks)
        NLibFree(block);
}

void* gw_Bracket::Alloc(size_t bytes) {
    // A request for zero bytes is raised to one, so that null can be read as failure.
    void* block = NLibAlloc(std::max<size_t>(bytes, 1));
    if (block)
        m_blocks.push_back(block);
    return block;
}

double* gw_Bracket::AllocDoubles(size_t count) {
    // Guards the multiplication below: a count too large to express in bytes would wrap round to a
    // small block.
    if (count > SIZE_MAX / sizeof(double))
        return nullptr;
    return static_cast<double*>(Alloc(count * sizeof(double)));
}

gw_curve* gw_Bracket::AllocCurve(int32_t pointCount, int16_t degree, int16_t dim, bool rational) {
    if (pointCount < 1 || degree < 1 || (dim != 2 && dim != 3))
        return nullptr;
    // The record and its arrays are separate blocks. If one of them fails, the others stay
    // registered with the bracket and are freed with it, so nothing has to be undone here.
    auto* curve = static_cast<gw_curve*>(Alloc(sizeof(gw_curve)));
    double* points = AllocDoubles(4 * static_cast<size_t>(pointCount));
    double* knots = AllocDoubles(static_cast<size_t>(pointCount) + degree + 1);
    if (!curve || !points || !knots)
        return nullptr;
    new (curve) gw_curve();
    curve->order = static_cast<int16_t>(degree + 1);
    curve->degree = degree;
    curve->dim = dim;
    curve->rational = rational ? 1 : 0;
    curve->cpts.last = pointCount - 1;
    curve->cpts.points = points;
    // last is an index, not a count: 4 points of degree 3 have pointCount + degree + 1 = 8 knots,
    // so last is 7.
    curve->knots.last = pointCount + degree;
    curve->knots.values = knots;
    for (int32_t i = 0; i < pointCount; ++i) {
        double* p = curve->cpts.Point(i);
        p[0] = p[1] = 0;
        p[2] = dim == 2 ? GW_NO_Z : 0;
        // A rational curve starts with weight 1, so its points can be read by GetPoint before they
        // are set.
        p[3] = rational ? 1.0 : GW_NO_WEIGHT;
    }
    std::fill(knots, knots + curve->knots.Count(), 0.0);
    return curve;
}

gw_surface* gw_Bracket::AllocSurface(int32_t nu, int32_t nv, int16_t udegree, int16_t vdegree,
                                     bool rational) {
    if (nu < 1 || nv < 1 || udegree < 1 || vdegree < 1)
        return nullptr;
    // Four blocks here, with the same handling of a partial failure as in AllocCurve.
    auto* surface = static_cast<gw_surface*>(Alloc(sizeof(gw_surface)));
    double* net = AllocDoubles(4 * static_cast<size_t>(nu) * nv);
    double* uknots = AllocDoubles(static_cast<size_t>(nu) + udegree + 1);
    double* vknots = AllocDoubles(static_cast<size_t>(nv) + vdegree + 1);
    if (!surface || !net || !uknots || !vknots)
        return nullptr;
    new (surface) gw_surface();
    surface->udegree = udegree;
    surface->vdegree = vdegree;
    surface->rational = rational ? 1 : 0;
    surface->nu = nu;
    surface->nv = nv;
    surface->net = net;
    surface->uknots.last = nu + udegree;
    surface->uknots.values = uknots;
    surface->vknots.last = nv + vdegree;
    surface->vknots.values = vknots;
    // The net holds nu * nv points of four doubles. The order of the points does not matter here
    // because all of them get the same start values.
    for (size_t k = 0; k < static_cast<size_t>(nu) * nv; ++k) {
        net[4 * k] = net[4 * k + 1] = net[4 * k + 2] = 0;
        net[4 * k + 3] = rational ? 1.0 : GW_NO_WEIGHT;
    }
    std::fill(uknots, uknots + surface->uknots.Count(), 0.0);
    std::fill(vknots, vknots + surface->vknots.Count(), 0.0);
    return surface;
}

// The matrix starts with zeros, not as an identity; a caller building a transformation has to set
// the diagonal too.
gw_rmatrix* gw_Bracket::AllocMatrix(int32_t rows, int32_t cols) {
    if (rows < 1 || cols < 1)
        return nullptr;
    auto* matrix = static_cast<gw_rmatrix*>(Alloc(sizeof(gw_rmatrix)));
    double* values = AllocDoubles(static_cast<size_t>(rows) * cols);
    if (!matrix || !values)
        return nullptr;
    new (matrix) gw_rmatrix();
    matrix->rows = rows;
    matrix->cols = cols;
    matrix->values = values;
    std::fill(values, values + static_cast<size_t>(rows) * cols, 0.0);
    return matrix;
}

// The copy has its own point and knot arrays, so changing it leaves the source alone. Null is
// returned both for a null source and for a failed allocation.
gw_curve* gw_Bracket::CopyCurve(const gw_curve* source) {
    if (!source)
        return nullptr;
    gw_curve* copy = AllocCurve(source->cpts.Count(), source->degree, source->dim, source->rational != 0);
    if (!copy || !gw_CopyCurveInto(*source, *copy))
        return nullptr;
    return copy;
}

gw_surface* gw_Bracket::CopySurface(const gw_surface* source) {
    if (!source)
        return nullptr;
    gw_surface* copy =
        AllocSurface(source->nu, source->nv, source->udegree, source->vdegree, source->rational != 0);
    if (!copy || !gw_CopySurfaceInto(*source, *copy))
        return nullptr;
    return copy;
}

bool gw_CopyCurveInto(const gw_curve& source, gw_curve& target) {
    // Only the counts are compared. In consistent records knots - points = degree + 1, so equal
    // counts also mean equal degrees. On a mismatch the target is left unchanged.
    if (source.cpts.Count() != target.cpts.Count() || source.knots.Count() != target.knots.Count())
        return false;
    target.order = source.order;
    target.degree = source.degree;
    target.dim = source.dim;
    target.rational = source.rational;
    target.periodic = source.periodic;
    // The contents go into the arrays the target already has; its pointers and their ownership do
    // not change. The markers in z and weight slots are copied along with the rest.
    std::memcpy(target.cpts.points, source.cpts.points, sizeof(double) * 4 * source.cpts.Count());
    std::memcpy(target.knots.values, source.knots.values, sizeof(double) * source.knots.Count());
    return true;
}

bool gw_CopySurfaceInto(const gw_surface& source, gw_surface& target) {
    // Both point counts and both knot counts must agree, because the target's arrays are not
    // resized.
    if (source.nu != target.nu || source.nv != target.nv || source.uknots.Count() != target.uknots.Count() ||
        source.vknots.Count() != target.vknots.Count())
        return false;
    target.udegree = source.udegree;
    target.vdegree = source.vdegree;
    target.rational = source.rational;
    target.uperiodic = source.uperiodic;
    target.vperiodic = source.vperiodic;
    std::memcpy(target.net, source.net, sizeof(double) * 4 * static_cast<size_t>(source.nu) * source.nv);
    std::memcpy(target.uknots.values, source.uknots.values, sizeof(double) * source.uknots.Count());
    std::memcpy(target.vknots.values, source.vknots.values, sizeof(double) * source.vknots.Count());
    return true;
}

// Counts the non-empty spans of the natural domain, from knots[degree] to knots[count - degree -
// 1]. Degree 2 with 0 0 0 1 1 2 2 2 looks at i = 2, 3, 4 and finds 2, since the span between the
// two ones is empty. For a valid clamped curve this is the number of pieces gw_N_toocdc delivers.
int32_t gw_N_kntnsp(const gw_knots& knots, int16_t degree) {
    int32_t count = knots.Count();
    if (degree < 0 || count < 2 * (degree + 1))
        return 0;
    int32_t spans = 0;
    for (int32_t i = degree; i < count - degree - 1; ++i)
        if (knots.values[i + 1] > knots.values[i])
            ++spans;
    return spans;
}

namespace {

bool IsValidKnots(const gw_knots& knots, int32_t points, int16_t degree) {
    if (degree < 1 || points < degree + 1 || knots.Count() != points + degree + 1 || !knots.values)
        return false;
    // The negated comparison also rejects a NaN, for which every ordered comparison is false.
    for (int32_t i = 0; i + 1 < knots.Count(); ++i)
        if (!(knots.values[i + 1] >= knots.values[i]))
            return false;
    // No knot may repeat more than degree + 1 times, and the domain must not be empty.
    for (int32_t i = 0; i + degree + 1 < knots.Count(); ++i)
        if (knots.values[i + degree + 1] <= knots.values[i])
            return false;
    // points is the index of the domain's end knot, as the knot count is points + degree + 1.
    return knots.values[points] > knots.values[degree];
}

} // namespace

bool gw_IsValidCurve(const gw_curve& curve) {
    if ((curve.dim != 2 && curve.dim != 3) || curve.order != curve.degree + 1 || !curve.cpts.points)
        return false;
    if (!IsValidKnots(curve.knots, curve.cpts.Count(), curve.degree))
        return false;
    for (int32_t i = 0; i < curve.cpts.Count(); ++i) {
        const double* p = curve.cpts.Point(i);
        // Positive weights keep the divisions in GetPoint defined. The weight slot of a
        // non-rational curve holds a marker and is not examined.
        if (curve.rational && !(p[3] > 0))
            return false;
    }
    return true;
}

bool gw_IsValidSurface(const gw_surface& surface) {
    if (!surface.net || !IsValidKnots(surface.uknots, surface.nu, surface.udegree) ||
        !IsValidKnots(surface.vknots, surface.nv, surface.vdegree))
        return false;
    // k runs over the whole net as one flat array, as the order of the points is irrelevant to
    // this test.
    if (surface.rational)
        for (size_t k = 0; k < static_cast<size_t>(surface.nu) * surface.nv; ++k)
            if (!(surface.net[4 * k + 3] > 0))
                return false;
    return true;
}

namespace {

// Transforms count homogeneous points (record convention) in place, all or none.
int16_t TransformPoints(double* points, size_t count, bool rational, bool flat, const gw_rmatrix& m) {
    if (m.rows != 4 || m.cols != 4 || !m.values)
        return GW_FAILURE;
    // A bottom row other than 0 0 0 1 alters the weights, which a non-rational record cannot
    // store, so it is refused there. The comparison is exact, so rounding noise in that row counts
    // as projective.
    const bool projective = m.At(3, 0) != 0 || m.At(3, 1) != 0 || m.At(3, 2) != 0 || m.At(3, 3) != 1;
    if (projective && !rational)
        return GW_FAILURE;
    // Results are gathered here first, because a weight may fail at a late point when earlier ones
    // would already have been overwritten.
    std::vector<double> out(4 * count);
    for (size_t k = 0; k < count; ++k) {
        const double* p = points + 4 * k;
        const double h[4] = {p[0], p[1], flat ? 0.0 : p[2], rational ? p[3] : 1.0};
        // The translation column is multiplied by the weight, as the stored coordinates are.
        // Moving (2, 4, 6, 2) by 5 in x gives 2 + 5 * 2 = 12, which reads as 6, that is 1 + 5.
        for (int r = 0; r < 4; ++r)
            out[4 * k + r] = m.At(r, 0) * h[0] + m.At(r, 1) * h[1] + m.At(r, 2) * h[2] + m.At(r, 3) * h[3];
        if (rational && !(out[4 * k + 3] > 0))
            return GW_FAILURE;
    }
    for (size_t k = 0; k < count; ++k) {
        double* p = points + 4 * k;
        p[0] = out[4 * k];
        p[1] = out[4 * k + 1];
        // A flat curve stays flat: whatever z the matrix produced is dropped and the marker is
        // written back.
        p[2] = flat ? GW_NO_Z : out[4 * k + 2];
        p[3] = rational ? out[4 * k + 3] : GW_NO_WEIGHT;
    }
    return GW_SUCCESS;
}

} // namespace

// Only control points change; knots and degree are kept, since mapping the control points maps the
// whole curve at the same parameters.
int16_t gw_N_curtra(gw_curve& curve, const gw_rmatrix& matrix) {
    if (!curve.cpts.points || curve.cpts.Count() < 1)
        return GW_FAILURE;
    return TransformPoints(curve.cpts.points, curve.cpts.Count(), curve.rational != 0, curve.dim == 2,
                           matrix);
}

// Passes flat as false because surface points carry a real z.
int16_t gw_N_surtra(gw_surface& surface, const gw_rmatrix& matrix) {
    if (!surface.net || surface.nu < 1 || surface.nv < 1)
        return GW_FAILURE;
    return TransformPoints(surface.net, static_cast<size_t>(surface.nu) * surface.nv, surface.rational != 0,
                           false, matrix);
}
