/*
 * Cuts B-spline curves and surfaces into Bezier pieces and provides the arithmetic to split and
 * evaluate those pieces. Both conversions copy the kernel's control points into flat arrays of
 * four doubles per point and hand them to one dimension-independent decomposition, which serves a
 * surface by treating a whole row or column of points as a single long point. Curve segments
 * either own their points or borrow them from a buffer kept per thread, whereas patches own
 * theirs. Splitting and evaluation are repeated linear interpolation on homogeneous points, with
 * the division by the weight left to the very end.
 */
#include "mesher/BezierConversion.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "mesher/PerThreadSlot.h"

// Ownership moves with the pointer: the source is left with no points and a cleared flag, so a
// buffer is deleted by one destructor only. Its order keeps the old value and means nothing any
// more.
BezierSegment::BezierSegment(BezierSegment&& other) noexcept
    : points(other.points), order(other.order), ownsPoints(other.ownsPoints) {
    other.points = nullptr;
    other.ownsPoints = 0;
}

BezierSegment& BezierSegment::operator=(BezierSegment&& other) noexcept {
    // Without this test a self-assignment would delete the points and then keep the dangling
    // pointer.
    if (this != &other) {
        if (ownsPoints)
            delete[] points;
        points = other.points;
        order = other.order;
        ownsPoints = other.ownsPoints;
        other.points = nullptr;
        other.ownsPoints = 0;
    }
    return *this;
}

BezierSegment::~BezierSegment() {
    // Borrowed points lie inside a cache vector and must not be deleted here.
    if (ownsPoints)
        delete[] points;
}

// Leaves the points uninitialised for the caller to fill. The cast makes the product size_t, so
// large counts do not wrap in 32 bits.
BezierPatch::BezierPatch(uint32_t u, uint32_t v) : points(new double[4 * size_t(u) * v]), nu(u), nv(v) {}

BezierPatch::BezierPatch(BezierPatch&& other) noexcept : points(other.points), nu(other.nu), nv(other.nv) {
    // Deleting null does nothing, so clearing the pointer is enough to keep the moved-from patch
    // from freeing the points.
    other.points = nullptr;
}

BezierPatch& BezierPatch::operator=(BezierPatch&& other) noexcept {
    if (this != &other) {
        delete[] points;
        points = other.points;
        nu = other.nu;
        nv = other.nv;
        other.points = nullptr;
    }
    return *this;
}

BezierPatch::~BezierPatch() {
    delete[] points;
}

namespace {

// Each output component is written after the same component of both inputs has been read, so out
// may be a or b; the in-place reductions below depend on that. The weight is interpolated like the
// coordinates, which is what makes the result right for rational shapes.
inline void Lerp4(const double* a, const double* b, double t, double* out) {
    double s = 1 - t;
    out[0] = s * a[0] + t * b[0];
    out[1] = s * a[1] + t * b[1];
    out[2] = s * a[2] + t * b[2];
    out[3] = s * a[3] + t * b[3];
}

inline void Copy4(const double* a, double* out) {
    out[0] = a[0], out[1] = a[1], out[2] = a[2], out[3] = a[3];
}

// Needs a non-zero weight.
inline BasePoint3D<double> Dehomogenise(const double* p) {
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
}

// B-spline control points of dimension dim (doubles per point), decomposed into Bezier pieces by knot
// insertion: every distinct knot of the domain gets multiplicity degree.
struct Decomposition {
    std::vector<double> points; // (degree + 1) * dim doubles per piece
    std::vector<double> breaks; // pieces + 1 values
    size_t pieces = 0;
};

// Inserts t once, so knots and points both grow by one and the shape stays the same. Points up to
// k - degree are kept, those up to k - s are blended from two neighbours, and the rest move up one
// place. With degree 2, knots 0 1 2 3 4 5 and t = 2, k is 2 and s is 1: point 0 stays, new point 1
// is halfway between old points 0 and 1, and old points 1 and 2 become 2 and 3.
void InsertKnot(std::vector<double>& knots, std::vector<double>& pts, int degree, int dim, double t) {
    int m = int(knots.size());
    int k = -1;
    // Searching from the end finds the last of several equal knots. As t is at least
    // knots[degree], k is at least degree, so point 0 is copied and i - 1 below cannot become
    // negative.
    for (int i = m - 2; i >= 0; --i)
        if (knots[i] <= t && t < knots[i + 1]) {
            k = i;
            break;
        }
    if (k < 0)
        return;
    int s = 0;
    for (int i = 0; i < m; ++i)
        s += knots[i] == t;
    int n = int(pts.size()) / dim;
    std::vector<double> q(size_t(n + 1) * dim);
    for (int i = 0; i <= n; ++i) {
        double* out = &q[size_t(i) * dim];
        if (i <= k - degree) {
            std::memcpy(out, &pts[size_t(i) * dim], sizeof(double) * dim);
        } else if (i <= k - s) {
            double denom = knots[i + degree] - knots[i];
            double a = denom != 0 ? (t - knots[i]) / denom : 0;
            const double* p1 = &pts[size_t(i) * dim];
            const double* p0 = &pts[size_t(i - 1) * dim];
            for (int c = 0; c < dim; ++c)
                out[c] = a * p1[c] + (1 - a) * p0[c];
        } else {
            std::memcpy(out, &pts[size_t(i - 1) * dim], sizeof(double) * dim);
        }
    }
    // Placed behind the knots equal to t, which keeps the vector sorted.
    knots.insert(knots.begin() + k + 1, t);
    pts.swap(q);
}

// Bezier extraction of a clamped knot vector in one pass over the knots (each span's points come from the
// previous span's last ones and a few new control points).
bool DecomposeClamped(const std::vector<double>& U, const std::vector<double>& P, int p, int dim,
                      Decomposition& out) {
    int m = int(U.size()) - 1;
    size_t width = size_t(p + 1) * dim;
    std::vector<double> q(width), next(width);
    std::vector<double> alphas(size_t(p) + 1);
    auto point = [&](std::vector<double>& v, int i) { return v.data() + size_t(i) * dim; };
    std::copy(P.begin(), P.begin() + width, q.begin());
    // a is the last knot index at the left end of the current span and b moves to the last one at
    // its right end. q holds the points of this span, while next gathers those of the following
    // one.
    int a = p, b = p + 1;
    out.breaks.push_back(U[p]);
    while (b < m) {
        int i = b;
        while (b < m && U[b + 1] == U[b])
            ++b;
        // An end knot of a clamped vector occurs p + 1 times; the cap makes r 0 there, so the last
        // span is taken from q without any insertion.
        int mult = std::min(b - i + 1, p);
        int r = p - mult;
        if (r > 0) {
            double numer = U[b] - U[a];
            // With degree 2 and knots 0 0 0 1 2 2 2, the first span has mult 1 and r 1, and the
            // single ratio is (1 - 0) / (2 - 0) = 0.5. The first piece then ends halfway between
            // control points 1 and 2, and the second piece starts there.
            for (int j = p; j > mult; --j)
                alphas[j - mult - 1] = numer / (U[a + j] - U[a]);
            for (int j = 1; j <= r; ++j) {
                int save = r - j, s = mult + j;
                // Runs downwards because point k needs point k - 1 as the previous round left it.
                for (int k = p; k >= s; --k) {
                    double alpha = alphas[k - s];
                    double* qk = point(q, k);
                    const double* qk1 = point(q, k - 1);
                    for (int c = 0; c < dim; ++c)
                        qk[c] = alpha * qk[c] + (1 - alpha) * qk1[c];
                }
                // The last point after each round is also a point of the next span, filled from
                // index r - 1 down to 0; the control points copied further down supply indices r
                // to p.
                std::copy(point(q, p), point(q, p) + dim, point(next, save));
            }
        }
        // Repeated knots can leave a span of no length, which yields no piece and no break.
        if (U[b] > U[a]) {
            out.points.insert(out.points.end(), q.begin(), q.end());
            out.breaks.push_back(U[b]);
            ++out.pieces;
        }
        if (b < m) {
            for (int k = r; k <= p; ++k)
                std::copy(P.begin() + size_t(b - p + k) * dim, P.begin() + size_t(b - p + k + 1) * dim,
                          point(next, k));
            q.swap(next);
            a = b;
            ++b;
        }
    }
    // Keeps the rule that breaks is either empty or one longer than the number of pieces.
    if (out.pieces == 0)
        out.breaks.clear();
    return out.pieces > 0;
}

// Takes knots and points by value because knot insertion grows them. Clamped vectors go through
// the single pass; others have their domain knots raised one insertion at a time. Returns false
// when the counts do not match the degree or the domain is empty.
bool Decompose(std::vector<double> knots, std::vector<double> pts, int degree, int dim, Decomposition& out) {
    int n = int(pts.size()) / dim;
    if (degree >= 1 && n >= degree + 1 && int(knots.size()) == n + degree + 1) {
        bool clamped = true;
        // Clamped means that the first degree + 1 knots are equal and so are the last degree + 1.
        for (int i = 1; i <= degree; ++i)
            clamped = clamped && knots[i] == knots[0] && knots[n + degree - i] == knots[n + degree];
        if (clamped && knots[degree] < knots[n])
            return DecomposeClamped(knots, pts, degree, dim, out);
    }
    if (degree < 1 || n < degree + 1 || int(knots.size()) != n + degree + 1)
        return false;
    // The curve is defined only from knots[degree] to knots[n]; the knots outside merely shape its
    // ends.
    double a = knots[degree], b = knots[n];
    if (!(a < b))
        return false;
    std::vector<double> distinct;
    for (int i = degree; i <= n; ++i)
        if (distinct.empty() || knots[i] != distinct.back())
            distinct.push_back(knots[i]);
    // Once every domain knot occurs at least degree times, the degree + 1 points ending at index i
    // are the Bezier points of span i. With degree 2 and knots 0 1 2 3 4 5 the domain is 2 to 3;
    // inserting both ends once gives 0 1 2 2 3 3 4 5 and five points, and span 3 takes points 1 to
    // 3.
    for (double t : distinct) {
        int s = int(std::count(knots.begin(), knots.end(), t));
        for (int r = s; r < degree; ++r)
            InsertKnot(knots, pts, degree, dim, t);
    }
    n = int(pts.size()) / dim;
    size_t width = size_t(degree + 1) * dim;
    for (int i = degree; i < n; ++i) {
        // Skips the empty spans between repeated knots and the spans beyond the domain's end.
        if (!(knots[i] < knots[i + 1]) || knots[i] < a || knots[i + 1] > b)
            continue;
        out.points.insert(out.points.end(), pts.begin() + size_t(i - degree) * dim,
                          pts.begin() + size_t(i - degree) * dim + width);
        if (out.breaks.empty())
            out.breaks.push_back(knots[i]);
        out.breaks.push_back(knots[i + 1]);
        ++out.pieces;
    }
    return out.pieces > 0;
}

struct BezierConversionCache {
    // One buffer per order, indexed by the order itself, so borrowed segments outlive conversions
    // of other orders. The break list below is shared by all orders and is cleared by the next
    // call that asks for breaks.
    std::vector<double> storage[kMaxBezierOrder + 1];
    std::vector<double> breaks;
};

PerThreadSlot<BezierConversionCache> g_conversionCacheSlot;

BezierConversionCache& GetConversionCache() {
    return *g_conversionCacheSlot.Get();
}

} // namespace

// Segments that borrow their points and break lists handed out on this thread point into this
// cache, so neither may be used afterwards.
void ReleaseBezierConversionCache() {
    g_conversionCacheSlot.Release();
}

void ConvertCurveToBezierSegments(const IwBSplineCurve* curve, std::vector<BezierSegment>& segments,
                                  bool copyPoints, std::vector<double>** breaks) {
    if (!curve)
        return;
    BezierConversionCache* cache = nullptr;
    // The list is emptied before anything can fail, so a curve that cannot be converted leaves the
    // caller with an empty list instead of the previous curve's breaks. Only a null curve returns
    // earlier, with the caller's pointer unchanged.
    if (breaks) {
        cache = &GetConversionCache();
        cache->breaks.clear();
        *breaks = &cache->breaks;
    }
    uint32_t order = uint32_t(curve->GetDegree() + 1);
    const gw_curve* record = curve->GetGwNurbPointer();
    // The upper limit protects the storage array indexed by order and the fixed scratch arrays
    // used in evaluation.
    if (order > kMaxBezierOrder || order < 2 || !record)
        return;
    int n = record->cpts.Count();
    std::vector<double> knots(record->knots.values, record->knots.values + record->knots.Count());
    std::vector<double> pts(size_t(n) * 4);
    bool rational = curve->IsRational();
    bool planar = curve->GetDim() == 2;
    for (int i = 0; i < n; ++i) {
        const double* p = record->cpts.Point(i);
        double* q = &pts[size_t(i) * 4];
        // The weight is read from the fourth slot for planar curves too, whose third coordinate is
        // replaced by 0. Coordinates are not multiplied by the weight here, so rational points are
        // taken as already weighted.
        q[3] = rational ? p[3] : 1.0;
        q[0] = p[0], q[1] = p[1], q[2] = planar ? 0.0 : p[2];
    }
    Decomposition d;
    if (!Decompose(std::move(knots), std::move(pts), int(order - 1), 4, d))
        return;
    size_t width = size_t(order) * 4;
    double* base = nullptr;
    if (!copyPoints) {
        if (!cache)
            cache = &GetConversionCache();
        std::vector<double>& slot = cache->storage[order];
        // Grows to twice the need and to no less than 200 segments, so that repeated conversions
        // seldom allocate: three cubic segments need 48 doubles and get 3200. Growing can move the
        // buffer, so the base address is taken only afterwards.
        if (slot.size() < d.points.size())
            slot.resize(std::max(d.points.size() * 2, width * 200));
        std::copy(d.points.begin(), d.points.end(), slot.begin());
        base = slot.data();
    }
    segments.reserve(segments.size() + d.pieces);
    for (size_t k = 0; k < d.pieces; ++k) {
        if (copyPoints) {
            double* p = new double[width];
            std::copy(d.points.begin() + k * width, d.points.begin() + (k + 1) * width, p);
            segments.emplace_back(p, order, uint8_t(1));
        } else {
            // Neighbouring segments each have their own copy of the joint between them, so a
            // caller may change one segment's points in place without disturbing the next.
            segments.emplace_back(base + k * width, order, uint8_t(0));
        }
    }
    if (cache && breaks) {
        cache->breaks.reserve(std::max<size_t>(d.pieces + 1, 300));
        cache->breaks.assign(d.breaks.begin(), d.breaks.end());
    }
}

// Decomposes along u first and then each u piece along v. Patches and break lists are written only
// after every decomposition has succeeded, so a surface that is turned down leaves the caller's
// vectors as they were.
void ConvertSurfaceToBezierPatches(const IwBSplineSurface* surface, std::vector<BezierPatch>& patches,
                                   std::vector<double>* uBreaks, std::vector<double>* vBreaks) {
    if (!surface)
        return;
    const gw_surface* record = surface->GetGwNurbPointer();
    if (!record)
        return;
    int du = record->udegree, dv = record->vdegree;
    if (du + 1 > int(kMaxBezierOrder) || dv + 1 > int(kMaxBezierOrder) || du < 1 || dv < 1)
        return;
    int nu = record->nu, nv = record->nv;
    bool rational = surface->IsRational();
    // Decompose along u: one "point" is a whole column of nv homogeneous points.
    std::vector<double> columns(size_t(nu) * nv * 4);
    // Points of equal i lie together, nv at a time, so that one decomposition with nv * 4 doubles
    // per point inserts the u knots into the whole net at once.
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const double* p = record->Point(i, j);
            double* q = &columns[(size_t(i) * nv + j) * 4];
            q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = rational ? p[3] : 1.0;
        }
    Decomposition du_d;
    std::vector<double> uk(record->uknots.values, record->uknots.values + record->uknots.Count());
    if (!Decompose(std::move(uk), std::move(columns), du, nv * 4, du_d))
        return;
    std::vector<double> vk(record->vknots.values, record->vknots.values + record->vknots.Count());
    // A single clamped span along v (an extrusion, a ruled surface) is one Bezier piece already: each u
    // piece is a patch as it is, its columns turned into rows.
    bool singleV = nv == dv + 1 && int(vk.size()) == nv + dv + 1 && vk[dv] < vk[nv];
    // Checks that both ends of the v knots are fully repeated; a single span with unclamped ends
    // still has to go through the decomposition.
    for (int i = 0; i < dv && singleV; ++i)
        singleV = vk[i] == vk[dv] && vk[nv + dv - i] == vk[nv];
    if (singleV) {
        patches.reserve(patches.size() + du_d.pieces);
        for (size_t iu = 0; iu < du_d.pieces; ++iu) {
            BezierPatch patch(uint32_t(du + 1), uint32_t(dv + 1));
            const double* piece = &du_d.points[iu * size_t(du + 1) * nv * 4];
            // The u piece stores its points column by column, the patch row by row. With du = 3
            // and nv = 2, the point at c = 2, j = 1 moves from index 2 * 2 + 1 = 5 to 1 * 4 + 2 =
            // 6.
            for (int j = 0; j < nv; ++j)
                for (int c = 0; c <= du; ++c)
                    std::copy(piece + (size_t(c) * nv + j) * 4, piece + (size_t(c) * nv + j) * 4 + 4,
                              patch.points + (size_t(j) * (du + 1) + c) * 4);
            patches.push_back(std::move(patch));
        }
        if (uBreaks)
            *uBreaks = du_d.breaks;
        if (vBreaks)
            *vBreaks = {vk[dv], vk[nv]};
        return;
    }
    // Along v, one "point" is a row of du + 1 homogeneous points (one per column of the u piece).
    std::vector<Decomposition> vd(du_d.pieces);
    for (size_t iu = 0; iu < du_d.pieces; ++iu) {
        std::vector<double> rows(size_t(nv) * (du + 1) * 4);
        const double* piece = &du_d.points[iu * size_t(du + 1) * nv * 4];
        for (int j = 0; j < nv; ++j)
            for (int c = 0; c <= du; ++c)
                for (int k = 0; k < 4; ++k)
                    rows[(size_t(j) * (du + 1) + c) * 4 + k] = piece[(size_t(c) * nv + j) * 4 + k];
        // The v knots are copied for each call because the next u piece needs them again. All u
        // pieces share these knots, so they split into the same number of v pieces with the same
        // breaks, and vd[0] can speak for all of them.
        if (!Decompose(vk, std::move(rows), dv, (du + 1) * 4, vd[iu]))
            return;
    }
    size_t nsv = vd.empty() ? 0 : vd[0].pieces;
    patches.reserve(patches.size() + du_d.pieces * nsv);
    // The patch for spans iu and iv lands at iv * du_d.pieces + iu after those already present:
    // with three u pieces, iu = 2 and iv = 1 give 5.
    for (size_t iv = 0; iv < nsv; ++iv)
        for (size_t iu = 0; iu < du_d.pieces; ++iu) {
            BezierPatch patch(uint32_t(du + 1), uint32_t(dv + 1));
            // Each v piece is already dv + 1 rows of du + 1 points, the patch's own layout, so it
            // is copied in one go.
            const double* src = &vd[iu].points[iv * size_t(dv + 1) * (du + 1) * 4];
            std::copy(src, src + size_t(dv + 1) * (du + 1) * 4, patch.points);
            patches.push_back(std::move(patch));
        }
    if (uBreaks)
        *uBreaks = du_d.breaks;
    if (vBreaks && !vd.empty())
        *vBreaks = vd[0].breaks;
}

// The source is packed whatever s is; the stride applies to the outputs only. For three points
// with x = 0, 2, 2 and t = 0.5, the left part gets 0, 1, 1.5 and the right part 1.5, 2, 2.
void SubdivideBezier4d(double* source, uint32_t n, double t, double* left, double* right, uint32_t s) {
    // With n = 0, the n - 1 below would wrap round to a huge index.
    if (n == 0)
        return;
    for (uint32_t k = 0; k + 1 < n; ++k) {
        // The outermost remaining points belong to the two results and must be saved before the
        // interpolation overwrites them. Round k leaves n - 1 - k points at the front of source.
        Copy4(source, left + size_t(k) * s * 4);
        Copy4(source + size_t(n - 1 - k) * 4, right + size_t(n - 1 - k) * s * 4);
        for (uint32_t i = 0; i + 1 < n - k; ++i)
            Lerp4(source + i * 4, source + (i + 1) * 4, t, source + i * 4);
    }
    Copy4(source, left + size_t(n - 1) * s * 4);
    Copy4(source, right);
}

// Unlike the general split, this reads the source at stride s as well and leaves it unchanged
// unless an output overlaps it.
void SubdivideCubicBezier4d(const double* source, double t, double* left, double* right, uint32_t s) {
    const double* p0 = source;
    const double* p1 = source + size_t(s) * 4;
    const double* p2 = source + size_t(s) * 8;
    const double* p3 = source + size_t(s) * 12;
    double q1[4], q2[4], q3[4], r1[4], r2[4], m[4];
    Lerp4(p0, p1, t, q1);
    Lerp4(p1, p2, t, q2);
    Lerp4(p2, p3, t, q3);
    Lerp4(q1, q2, t, r1);
    Lerp4(q2, q3, t, r2);
    Lerp4(r1, r2, t, m);
    double p0c[4], p3c[4];
    // The end points are saved before the first write, and everything else is already in locals,
    // so left or right may be the source array itself.
    Copy4(p0, p0c);
    Copy4(p3, p3c);
    Copy4(p0c, left);
    Copy4(q1, left + size_t(s) * 4);
    Copy4(r1, left + size_t(s) * 8);
    Copy4(m, left + size_t(s) * 12);
    Copy4(m, right);
    Copy4(r2, right + size_t(s) * 4);
    Copy4(q3, right + size_t(s) * 8);
    Copy4(p3c, right + size_t(s) * 12);
}

// Follows the cubic version with one round less, including the saved end points that let an output
// overlap the source.
void SubdivideQuadraticBezier4d(const double* source, double t, double* left, double* right, uint32_t s) {
    const double* p0 = source;
    const double* p1 = source + size_t(s) * 4;
    const double* p2 = source + size_t(s) * 8;
    double q1[4], q2[4], m[4], p0c[4], p2c[4];
    Lerp4(p0, p1, t, q1);
    Lerp4(p1, p2, t, q2);
    Lerp4(q1, q2, t, m);
    Copy4(p0, p0c);
    Copy4(p2, p2c);
    Copy4(p0c, left);
    Copy4(q1, left + size_t(s) * 4);
    Copy4(m, left + size_t(s) * 8);
    Copy4(m, right);
    Copy4(q2, right + size_t(s) * 4);
    Copy4(p2c, right + size_t(s) * 8);
}

// Reduces a copy of the points to one, so the segment is not altered. Here t is local to the
// segment, 0 at its first point and 1 at its last, not a parameter of the original curve.
void EvaluateBezierSegment(const BezierSegment& segment, double t, BasePoint3D<double>& point) {
    double scratch[kMaxBezierOrder * 4];
    uint32_t n = std::min(segment.order, kMaxBezierOrder);
    std::memcpy(scratch, segment.points, sizeof(double) * 4 * n);
    for (uint32_t level = n; level > 1; --level)
        for (uint32_t i = 0; i + 1 < level; ++i)
            Lerp4(scratch + i * 4, scratch + (i + 1) * 4, t, scratch + i * 4);
    point = Dehomogenise(scratch);
}

namespace {

// Splits each row or column of the net as a curve of its own. Both outputs must already be
// allocated with the same nu and nv as p. For a v split of a patch with nu = 4 and nv = 3, the
// stride is 4 and polygon 1 consists of points 1, 5 and 9.
void SplitRows(const BezierPatch& p, double t, BezierPatch& left, BezierPatch& right, bool alongU) {
    uint32_t count = alongU ? p.nu : p.nv; // points per split polygon
    uint32_t lines = alongU ? p.nv : p.nu; // number of polygons
    uint32_t stride = alongU ? 1 : p.nu;   // between points of one polygon
    uint32_t lineStep = alongU ? p.nu : 1; // between polygons
    double scratch[kMaxBezierOrder * 4];
    for (uint32_t l = 0; l < lines; ++l) {
        const double* src = p.points + size_t(l) * lineStep * 4;
        double* lo = left.points + size_t(l) * lineStep * 4;
        double* hi = right.points + size_t(l) * lineStep * 4;
        if (count == 4) {
            SubdivideCubicBezier4d(src, t, lo, hi, stride);
        } else if (count == 3) {
            SubdivideQuadraticBezier4d(src, t, lo, hi, stride);
        } else if (count == 2) {
            double m[4], a[4], b[4];
            Copy4(src, a);
            Copy4(src + size_t(stride) * 4, b);
            Lerp4(a, b, t, m);
            Copy4(a, lo);
            Copy4(m, lo + size_t(stride) * 4);
            Copy4(m, hi);
            Copy4(b, hi + size_t(stride) * 4);
        } else {
            // The general split wants packed points and destroys them, so each polygon is gathered
            // into scratch first.
            for (uint32_t i = 0; i < count; ++i)
                Copy4(src + size_t(i) * stride * 4, scratch + i * 4);
            SubdivideBezier4d(scratch, count, t, lo, hi, stride);
        }
    }
}

} // namespace

// left receives the part from u = 0 to t and right the part from t to 1, each over the full range
// of v.
void BezierPatch::SplitU(double t, BezierPatch& left, BezierPatch& right) const {
    SplitRows(*this, t, left, right, true);
}

// Here left is the part with the lower v and right the one with the higher v.
void BezierPatch::SplitV(double t, BezierPatch& left, BezierPatch& right) const {
    SplitRows(*this, t, left, right, false);
}

// net must hold nu * nv * 4 doubles and is overwritten. The net is reduced to its last 2 by 2
// points, which give both the surface point and the chords, so nu and nv must be at least 2. The
// chords have the direction of the tangents but not the length of the derivatives.
void BezierPatch::EvaluateWithChords(double* net, double u, double v, BasePoint3D<double>& point,
                                     BasePoint3D<double>* uChord, BasePoint3D<double>* vChord) const {
    std::memcpy(net, points, sizeof(double) * 4 * nu * nv);
    uint32_t rows = nv, cols = nu;
    // Rows and columns are reduced in turn until two of each remain. The distance between rows
    // stays nu even as cols shrinks, because the points are not moved together.
    while (rows > 2 || cols > 2) {
        if (rows > 2) {
            for (uint32_t j = 0; j + 1 < rows; ++j)
                for (uint32_t i = 0; i < cols; ++i)
                    Lerp4(net + (size_t(j) * nu + i) * 4, net + (size_t(j + 1) * nu + i) * 4, v,
                          net + (size_t(j) * nu + i) * 4);
            --rows;
        }
        if (cols > 2) {
            for (uint32_t j = 0; j < rows; ++j)
                for (uint32_t i = 0; i + 1 < cols; ++i)
                    Lerp4(net + (size_t(j) * nu + i) * 4, net + (size_t(j) * nu + i + 1) * 4, u,
                          net + (size_t(j) * nu + i) * 4);
            --cols;
        }
    }
    const double* q00 = net;
    const double* q01 = net + 4;
    const double* q10 = net + size_t(nu) * 4;
    const double* q11 = net + size_t(nu) * 4 + 4;
    double r0[4], r1[4], c0[4], c1[4], pt[4];
    // r0 and r1 are fixed in u and differ in v, so their difference is the v chord; c0 and c1 give
    // the u chord in the same way.
    Lerp4(q00, q01, u, r0);
    Lerp4(q10, q11, u, r1);
    Lerp4(q00, q10, v, c0);
    Lerp4(q01, q11, v, c1);
    Lerp4(r0, r1, v, pt);
    point = Dehomogenise(pt);
    if (vChord)
        *vChord = Dehomogenise(r1) - Dehomogenise(r0);
    if (uChord)
        *uChord = Dehomogenise(c1) - Dehomogenise(c0);
}

bool BezierPatch::EvaluatePoint(double u, double v, BasePoint3D<double>& point) const {
    // Nets of up to 6 by 6 points fit on the stack, which spares an allocation per evaluation.
    if (nu <= 6 && nv <= 6) {
        double net[36 * 4];
        EvaluateWithChords(net, u, v, point, nullptr, nullptr);
    } else {
        std::unique_ptr<double[]> net(new double[size_t(nu) * nv * 4]);
        EvaluateWithChords(net.get(), u, v, point, nullptr, nullptr);
    }
    return true;
}

// Returns false when no normal can be found; point has been set by then, but normal is left
// untouched.
bool BezierPatch::EvaluatePointAndNormal(double u, double v, BasePoint3D<double>& point,
                                         BasePoint3D<double>& normal) const {
    double small[36 * 4];
    std::unique_ptr<double[]> large;
    double* net = small;
    if (nu > 6 || nv > 6) {
        large.reset(new double[size_t(nu) * nv * 4]);
        net = large.get();
    }
    BasePoint3D<double> du, dv, p2;
    EvaluateWithChords(net, u, v, point, &du, &dv);
    bool badU = VectorLengthSquared(du) < 1e-16;
    bool badV = VectorLengthSquared(dv) < 1e-16;
    // The v chord vanishes where a whole v line shrinks to a point, such as the tip of a cone. The
    // chord is then taken a little further inside the patch, at u = 0.01 for u = 0 and at 0.99 for
    // u = 1, while point keeps its first value. The second evaluation can reuse net because it
    // copies the control points afresh.
    if (badV) {
        BasePoint3D<double> d2;
        EvaluateWithChords(net, u < 0.5 ? u + 0.01 : u - 0.01, v, p2, nullptr, &d2);
        // The retry accepts chords down to a length of 1e-12, against 1e-8 for the first attempt,
        // since close to such a point they are naturally short.
        if (VectorLengthSquared(d2) < 1e-24)
            return false;
        dv = d2;
    }
    if (badU) {
        BasePoint3D<double> d2;
        EvaluateWithChords(net, u, v < 0.5 ? v + 0.01 : v - 0.01, p2, &d2, nullptr);
        if (VectorLengthSquared(d2) < 1e-24)
            return false;
        du = d2;
    }
    BasePoint3D<double> n = CrossProduct(du, dv);
    double l2 = VectorLengthSquared(n);
    // Parallel chords span no plane and so give no normal.
    if (l2 < 1e-24)
        return false;
    // The unit normal points along u cross v, so its side depends on the directions of the
    // parameters.
    normal = n * (1 / std::sqrt(l2));
    return true;
}
