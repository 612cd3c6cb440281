/*
 * Stores a NURBS curve as flat knot and control-point arrays, reads and writes its record, and
 * evaluates points and first derivatives. The array sizes follow from dimension, rational flag,
 * order and control-point count, and IsValid checks that they agree before the arrays are used.
 * PointAt and DerivativeAt both go through Evaluate, which picks a knot span, runs de Boor's
 * algorithm on that span's control points and divides out the weight of rational curves.
 */
#include "file3dm/ON_NurbsCurve.h"

#include "file3dm/ON_BinaryArchive.h"

#include <algorithm>

ON_NurbsCurve::ON_NurbsCurve(int dimension, bool is_rational, int order, int cv_count)
    : m_dim(dimension), m_is_rat(is_rational ? 1 : 0), m_order(order), m_cv_count(cv_count) {
    // Sizes that make no curve leave both arrays empty, so IsValid fails instead of the arrays
    // getting a meaningless length.
    if (order >= 2 && cv_count >= order && dimension >= 1) {
        m_knot.assign(size_t(KnotCount()), 0.0);
        m_cv.assign(size_t(cv_count) * CVSize(), 0.0);
    }
}

ON_UUID ON_NurbsCurve::ClassUuid() const {
    static const ON_UUID id = ON_UUID::Parse("4ED7D4DD-E947-11d3-BFE5-0010830122F0");
    return id;
}

ON_Interval ON_NurbsCurve::Domain() const {
    if (!IsValid())
        return {};
    // The curve is defined between these two knots, not over the whole knot vector: order 4 with 5
    // control points has 7 knots, and the domain runs from knot 2 to knot 4.
    return {m_knot[size_t(m_order - 2)], m_knot[size_t(m_cv_count - 1)]};
}

bool ON_NurbsCurve::IsValid() const {
    return m_dim >= 1 && m_order >= 2 && m_cv_count >= m_order && m_knot.size() == size_t(KnotCount()) &&
           m_cv.size() == size_t(m_cv_count) * CVSize();
}

bool ON_NurbsCurve::Read(ON_BinaryArchive& archive) {
    *this = ON_NurbsCurve();
    int major = 0, minor = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1)
        return false;
    int32_t dim = 0, is_rat = 0, order = 0, cv_count = 0, reserved[2] = {};
    ON_BoundingBox bbox;
    if (!archive.ReadInt(&dim) || !archive.ReadInt(&is_rat) || !archive.ReadInt(&order) ||
        !archive.ReadInt(&cv_count) || !archive.ReadInt(2, reserved) || !archive.ReadBoundingBox(bbox))
        return false;
    if (dim < 1 || dim > g_onMaxDimension || order < 2 || order > g_onMaxOrder || cv_count < order ||
        (is_rat != 0 && is_rat != 1)) {
        archive.ReportError("NURBS curve with invalid dimension, order or control-point count");
        return false;
    }
    // The sizes are stored before the arrays are read because KnotCount() and CVSize() work from
    // them.
    m_dim = dim;
    m_is_rat = is_rat;
    m_order = order;
    m_cv_count = cv_count;
    int32_t count = 0;
    if (!archive.ReadInt(&count))
        return false;
    if (count != KnotCount()) {
        archive.ReportError("NURBS curve with a wrong knot count");
        return false;
    }
    // The count is compared with the bytes left in the chunk before the resize, so a damaged count
    // does not lead to a huge allocation. The control points below are treated the same way.
    if (uint64_t(count) * 8 > archive.RemainingInChunk())
        return archive.ReadDouble(size_t(count), nullptr);
    m_knot.resize(size_t(count));
    if (!archive.ReadDouble(m_knot.size(), m_knot.data()))
        return false;
    if (!archive.ReadInt(&count))
        return false;
    if (count != cv_count) {
        archive.ReportError("NURBS curve with a wrong control-point count");
        return false;
    }
    const uint64_t values = uint64_t(count) * uint64_t(CVSize());
    if (values * 8 > archive.RemainingInChunk())
        return archive.ReadDouble(size_t(values), nullptr);
    m_cv.resize(size_t(values));
    return archive.ReadDouble(m_cv.size(), m_cv.data());
}

bool ON_NurbsCurve::Write(ON_BinaryArchive& archive) const {
    const int32_t reserved[2] = {0, 0};
    // An invalid curve is written with both counts at 0 and no arrays, so its data pointers are
    // not read for sizes they may not have. Read rejects such a record.
    const bool valid = IsValid();
    bool ok = archive.Write3dmChunkVersion(1, 0) && archive.WriteInt(int32_t(m_dim)) &&
              archive.WriteInt(int32_t(m_is_rat)) && archive.WriteInt(int32_t(m_order)) &&
              archive.WriteInt(int32_t(m_cv_count)) && archive.WriteInt(2, reserved) &&
              archive.WriteBoundingBox(ON_BoundingBox());
    ok = ok && archive.WriteInt(int32_t(valid ? m_knot.size() : 0)) &&
         (!valid || archive.WriteDouble(m_knot.size(), m_knot.data()));
    ok = ok && archive.WriteInt(int32_t(valid ? m_cv_count : 0)) &&
         (!valid || archive.WriteDouble(m_cv.size(), m_cv.data()));
    return ok;
}

bool ON_NurbsCurve::GetNurbForm(ON_NurbsCurve& nurbs) const {
    if (!IsValid())
        return false;
    nurbs = *this;
    return true;
}

namespace {

// de Boor on the knot vector K (with the superfluous end knots) for span s of degree p; pts holds the
// p + 1 control points of the span, `size` values each. The result lands in the last point.
void DeBoor(int p, const double* K, int s, int size, std::vector<double>& pts, double t) {
    for (int r = 1; r <= p; ++r) {
        // Runs downwards because each point is blended with its lower neighbour, which must still
        // hold the value of the previous round.
        for (int j = p; j >= r; --j) {
            const int i = s - p + j;
            const double span = K[i + p + 1 - r] - K[i];
            // Repeated knots can make the span zero; alpha 0 then takes the lower point instead of
            // dividing by zero.
            const double alpha = span != 0.0 ? (t - K[i]) / span : 0.0;
            for (int k = 0; k < size; ++k)
                pts[size_t(j * size + k)] =
                    (1.0 - alpha) * pts[size_t((j - 1) * size + k)] + alpha * pts[size_t(j * size + k)];
        }
    }
}

} // namespace

// Writes m_dim point coordinates to v, followed by m_dim derivative values if der_count is 1, so v
// needs room for m_dim * (der_count + 1) doubles. A negative side evaluates from the left at a
// knot. Returns false for an invalid curve, a higher derivative or a zero weight.
bool ON_NurbsCurve::Evaluate(double t, int der_count, int side, double* v) const {
    if (!IsValid() || der_count < 0 || der_count > 1)
        return false;
    const int p = Degree();
    const int n = m_cv_count;
    const int size = CVSize();
    // The stored knots lack the outermost one at each end. A cubic with 5 control points has 7,
    // and K gets 5 + 3 + 1 = 9. The two added values only line up the indices; the blends do not
    // use them.
    std::vector<double> K(size_t(n + p + 1));
    K.front() = m_knot.front();
    K.back() = m_knot.back();
    std::copy(m_knot.begin(), m_knot.end(), K.begin() + 1);
    // Finds the last span starting at or before t, or strictly before t for a negative side. With
    // p = 1, n = 3 and K = 0, 0, 1, 2, 2, t = 1 gives s = 2, or s = 1 from the left. Stopping at n
    // - 1 keeps the domain's end in the last span, and a t outside the domain extrapolates from
    // the first or last one.
    int s = p;
    for (int i = p; i <= n - 1; ++i)
        if (side < 0 ? K[size_t(i)] < t : K[size_t(i)] <= t)
            s = i;
    std::vector<double> pts(size_t((p + 1) * size));
    for (int j = 0; j <= p; ++j)
        for (int k = 0; k < size; ++k)
            pts[size_t(j * size + k)] = CV(s - p + j)[k];
    // DeBoor overwrites its points, and the derivative below still needs the original ones, so it
    // works on a copy.
    std::vector<double> point = pts;
    DeBoor(p, K.data(), s, size, point, t);
    std::vector<double> h(point.end() - size, point.end());
    std::vector<double> dh(size_t(size), 0.0);
    if (der_count == 1 && p >= 1) {
        // The derivative is itself a curve of degree p - 1, whose control points are scaled
        // differences of neighbouring ones. A zero knot span contributes 0.
        std::vector<double> q(size_t(p * size));
        for (int j = 0; j < p; ++j) {
            const int i = s - p + j;
            const double span = K[size_t(i + p + 1)] - K[size_t(i + 1)];
            for (int k = 0; k < size; ++k)
                q[size_t(j * size + k)] =
                    span != 0.0 ? p * (pts[size_t((j + 1) * size + k)] - pts[size_t(j * size + k)]) / span
                                : 0.0;
        }
        // The derivative curve drops the first knot, so K starts one further on and the same span
        // has index s - 1.
        DeBoor(p - 1, K.data() + 1, s - 1, size, q, t);
        dh.assign(q.end() - size, q.end());
    }
    const double w = m_is_rat ? h[size_t(m_dim)] : 1.0;
    const double dw = m_is_rat ? dh[size_t(m_dim)] : 0.0;
    if (w == 0.0)
        return false;
    for (int k = 0; k < m_dim; ++k) {
        const double x = h[size_t(k)] / w;
        v[k] = x;
        // Quotient rule, since h and dh still carry the weight. With h = 6, w = 2, dh = 5 and dw =
        // 1, x is 3 and the derivative is (5 - 1 * 3) / 2 = 1.
        if (der_count == 1)
            v[m_dim + k] = (dh[size_t(k)] - dw * x) / w;
    }
    return true;
}

ON_3dPoint ON_NurbsCurve::PointAt(double t) const {
    double v[g_onMaxDimension] = {};
    ON_3dPoint p;
    // The constructor sets no upper limit on the dimension, so it is tested before Evaluate fills
    // the fixed buffer. On failure the default point is returned, with no other sign of the error.
    if (m_dim <= g_onMaxDimension && Evaluate(t, 0, 0, v))
        p = {v[0], m_dim > 1 ? v[1] : 0.0, m_dim > 2 ? v[2] : 0.0};
    return p;
}

ON_3dVector ON_NurbsCurve::DerivativeAt(double t, int side) const {
    double v[2 * g_onMaxDimension] = {};
    ON_3dVector d;
    // The derivative starts at v[m_dim], behind the point, hence the doubled buffer. Missing y and
    // z components become 0.
    if (m_dim <= g_onMaxDimension && Evaluate(t, 1, side, v))
        d = {v[m_dim], m_dim > 1 ? v[m_dim + 1] : 0.0, m_dim > 2 ? v[m_dim + 2] : 0.0};
    return d;
}
