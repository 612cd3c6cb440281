/*
 * Keeps a camera's axes, clipping planes and matrices in step and converts between world points,
 * pixels and centred pixels. A change of position or direction runs UpdateFrame for the axes and
 * then UpdateMatrices; a change of size runs SetSize, which derives the scales before it rebuilds
 * the matrices. Until the first SetSize there are no matrices, so projecting needs that call
 * first. Matrices act on row vectors, and depth is measured along the view direction, positive in
 * front of the camera. The projecting methods and their inverses read this state without changing
 * it.
 */
#include "display/ViewCamera.h"

#include <cmath>
#include <limits>

namespace {

struct StandardAxes {
    Point3d direction, up;
};

// The rows are unit direction and up pairs in the axes of the construction plane, indexed by the
// view kind. GetStandardView compares against the same rows, so their order fixes the index it
// reports.
constexpr StandardAxes kStandardViews[6] = {
    {{0, 0, -1}, {0, 1, 0}}, {{0, 0, 1}, {0, -1, 0}}, {{1, 0, 0}, {0, 0, 1}},
    {{-1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}},  {{0, -1, 0}, {0, 0, 1}},
};

bool IsFinite(const Point3d& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

Point3d Normalized(Point3d v) {
    v.Normalize();
    return v;
}

// The plane through the point with the normal made unit length.
PlaneEquation UnitPlane(const Point3d& point, const Point3d& normal) {
    return PlaneEquation(point, Normalized(normal));
}

// Builds a three-bit corner index with x as 4, y as 2 and z as 1. If a set bit means the larger
// coordinate of an axis-aligned box, the first index is the corner farthest against the normal and
// the second, the opposite corner, the farthest along it. A normal of (1, −1, 0) gives 2 and 5.
ViewCamera::CornerPair CornersOf(const PlaneEquation& plane) {
    const int against = (plane.a < 0 ? 4 : 0) | (plane.b < 0 ? 2 : 0) | (plane.c < 0 ? 1 : 0);
    return {against, 7 - against};
}

Matrix4d Transposed(const Matrix4d& m) {
    Matrix4d t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t[4 * i + j] = m[4 * j + i];
    return t;
}

void ToFloats(const Matrix4d& m, float* out) {
    for (int i = 0; i < 16; ++i)
        out[i] = float(m[i]);
}

// (x, y) of the second minus the first.
Point2d Difference(const Point2d& a, const Point2d& b) {
    return {b.x - a.x, b.y - a.y};
}

} // namespace

// A kind outside 1 to 5 takes row 0, and either output may be null. For the world frame the
// table's values are passed on untouched.
void GetStandardViewAxes(const ParamPlane& cplane, int kind, Point3d* direction, Point3d* up) {
    const StandardAxes& row = kStandardViews[kind >= 1 && kind <= 5 ? kind : 0];
    Point3d d = row.direction, u = row.up;
    if (!(cplane == MakeWorldFrame())) {
        d = cplane.LocalToWorldDirection(d);
        u = cplane.LocalToWorldDirection(u);
    }
    if (direction)
        *direction = d;
    if (up)
        *up = u;
}

// Only the axes and the planes that need no window size are ready after this; the matrices wait
// for SetSize.
ViewCamera::ViewCamera() {
    UpdateFrame();
}

// Rebuilds right and up from the direction, which must already have unit length for the tests
// against 0.999 to mean an angle (about 2.6 degrees). A hint that close to the direction would
// give an unstable cross product, so z replaces it, or y when the view runs along z. Looking along
// (0, 0, −1) with hint (0, 0, 1) ends with right (1, 0, 0) and up (0, 1, 0).
void ViewCamera::UpdateFrame() {
    bool replaced = false;
    if (std::fabs(m_direction.Dot(m_upHint)) > 0.999) {
        m_upHint = {0, 0, 1};
        replaced = true;
        if (std::fabs(m_direction.Dot(m_upHint)) > 0.999)
            m_upHint = {0, 1, 0};
    }
    m_right = Normalized(CrossProduct(m_direction, m_upHint));
    // A replaced hint is stored square to the direction; a usable one is kept as given, since
    // GetStandardView compares it.
    if (replaced)
        m_upHint = Normalized(CrossProduct(m_right, m_direction));
    m_up = Normalized(CrossProduct(m_right, m_direction));
    // Plane 0 passes through the camera facing forward, so evaluating it gives a point's depth.
    // The projecting methods use it to reject points behind the eye.
    const Point3d normals[6] = {m_direction, -m_direction, -m_right, m_right, m_up, -m_up};
    for (int i = 0; i < 6; ++i)
        m_cameraPlanes[i] = PlaneEquation(m_cameraPoint, normals[i]);
    UpdateDepthPlanes();
}

// Both normals point into the visible volume. This needs no window size, so it can run before
// SetSize.
void ViewCamera::UpdateDepthPlanes() {
    m_frustumPlanes[FrustumPlane_Near] = PlaneEquation(m_cameraPoint + m_direction * m_near, m_direction);
    m_frustumPlanes[FrustumPlane_Far] = PlaneEquation(m_cameraPoint + m_direction * m_far, -m_direction);
    m_frustumCorners[FrustumPlane_Near] = CornersOf(m_frustumPlanes[FrustumPlane_Near]);
    m_frustumCorners[FrustumPlane_Far] = CornersOf(m_frustumPlanes[FrustumPlane_Far]);
}

// Derives every scale from the view size, which spans the shorter side of the window. In parallel
// projection, 800 × 600 with a view size of 30 gives a pixel size of 30 / 600 = 0.05 and a visible
// width of 40. In perspective the same quantities hold at distance 1 from the eye. Both sides must
// be above zero, as they are divisors.
void ViewCamera::SetSize(int width, int height) {
    m_width = width;
    m_height = height;
    m_centreX = m_width / 2;
    m_centreY = m_height / 2;
    m_sized = true;
    const double w = m_width, h = m_height;
    if (m_perspective) {
        m_halfSize = m_viewSize / 2;
        const double t = m_halfSize;
        if (w >= h) {
            m_scaleY = 1 / t;
            m_scaleX = (h / w) / t;
            m_pixelSize = t / (h / 2);
        } else {
            m_scaleX = 1 / t;
            m_scaleY = (w / h) / t;
            m_pixelSize = t / (w / 2);
        }
    } else {
        const double v = m_viewSize;
        if (w >= h) {
            m_scaleX = 2 * h / (w * v);
            m_scaleY = 2 / v;
            m_pixelSize = v / h;
        } else {
            m_scaleX = 2 / v;
            m_scaleY = 2 * w / (h * v);
            m_pixelSize = v / w;
        }
    }
    m_twoOverWidth = 2 / w;
    m_twoOverHeight = 2 / h;
    m_halfWidth = w / 2;
    m_halfHeight = h / 2;
    UpdateMatrices();
    CountChange();
}

// A value that is not finite and positive is ignored and the old size stays. Before the first
// SetSize the value is merely stored.
void ViewCamera::SetViewSize(double v) {
    if (!std::isfinite(v) || v <= 0)
        return;
    m_viewSize = v;
    if (m_sized)
        SetSize(int(m_width), int(m_height));
    CountChange();
}

void ViewCamera::SetNearFar(double nearDistance, double farDistance) {
    if (!std::isfinite(nearDistance) || !std::isfinite(farDistance))
        return;
    m_near = nearDistance;
    m_far = farDistance;
    UpdateDepthPlanes();
    UpdateMatrices();
}

// The view size is a world length in parallel projection but an extent at distance 1 in
// perspective, so switching resets it to the mode's default. The flag must change first, because
// SetSize chooses its formulas by it.
void ViewCamera::SetPerspective() {
    if (m_perspective)
        return;
    m_perspective = true;
    SetViewSize(kDefaultPerspectiveViewSize);
}

void ViewCamera::SetParallel() {
    if (!m_perspective)
        return;
    m_perspective = false;
    SetViewSize(kDefaultParallelViewSize);
}

// A quiet move updates everything but leaves out CountChange.
void ViewCamera::SetCameraLocation(const Point3d& point, bool quiet) {
    if (!IsFinite(point))
        return;
    m_cameraPoint = point;
    UpdateFrame();
    UpdateMatrices();
    if (!quiet)
        CountChange();
}

// The direction is used as given, without normalising, so it must be a unit vector.
void ViewCamera::SetCameraFrame(const Point3d& point, const Point3d& direction, const Point3d& upHint) {
    if (!IsFinite(point) || !IsFinite(direction) || !IsFinite(upHint))
        return;
    m_cameraPoint = point;
    m_direction = direction;
    m_upHint = upHint;
    UpdateFrame();
    UpdateMatrices();
    CountChange();
}

// Kinds 0 to 5 look along an axis of the construction plane from 50 units before its origin: kind
// 0 in the world frame puts the camera at (0, 0, 50). The 3D view ignores the plane and looks from
// (25, −50, 25) at the world origin. Without resetProjection the current projection is kept.
void ViewCamera::SetStandardView(const ParamPlane& cplane, int kind, bool resetSize, bool resetProjection) {
    if (kind != StandardView_3D) {
        m_cameraPoint = {0, 0, 0};
        if (resetProjection)
            m_perspective = false;
    }
    if (kind >= 0 && kind <= 5) {
        GetStandardViewAxes(cplane, kind, &m_direction, &m_upHint);
    } else if (kind == StandardView_3D) {
        m_cameraPoint = {25, -50, 25};
        // 3750 is the squared length of (−25, 50, −25), so the direction has unit length.
        m_direction = Point3d(-25, 50, -25) * (1 / std::sqrt(3750.0));
        m_upHint =
            Normalized(CrossProduct(Normalized(CrossProduct(m_direction, Point3d(0, 0, 1))), m_direction));
        if (resetProjection)
            m_perspective = true;
    }
    if (kind != StandardView_3D) {
        if (!(cplane == MakeWorldFrame()))
            m_cameraPoint = cplane.origin;
        m_cameraPoint = m_cameraPoint - m_direction * 50;
    }
    UpdateFrame();
    if (m_near != 0.1 || m_far != 1000)
        SetNearFar(0.1, 1000);
    double size = m_viewSize;
    if (resetSize)
        size =
            kind == StandardView_3D && m_perspective ? kDefaultPerspectiveViewSize : kDefaultParallelViewSize;
    // Must come last: it rebuilds the matrices for the new axes and projection, even when the size
    // is unchanged.
    SetViewSize(size);
}

// Perspective views never match. The comparison uses the up hint rather than the derived up
// vector, and the index is written only on success.
bool ViewCamera::GetStandardView(int* index) const {
    if (m_perspective)
        return false;
    for (int i = 0; i < 6; ++i)
        if (kStandardViews[i].direction == m_direction && kStandardViews[i].up == m_upHint) {
            if (index)
                *index = i;
            return true;
        }
    return false;
}

// Maps depth n to 0 and f to 1. With n = 1 and f = 5 in perspective, p[10] is 1.25 and p[14] is
// −1.25, so depth 5 gives (6.25 − 1.25) / 5 = 1. Equal distances use a depth of 1 to avoid
// dividing by zero.
void ViewCamera::MakeProjection(double n, double f, Matrix4d* out) const {
    Matrix4d p;
    const double depth = f - n != 0 ? f - n : 1;
    p[0] = m_scaleX;
    p[5] = m_scaleY;
    if (m_perspective) {
        p[10] = f / depth;
        p[11] = 1;
        p[14] = -n * f / depth;
        p[15] = 0;
    } else {
        p[10] = 1 / depth;
        p[14] = -n / depth;
        p[15] = 1;
    }
    *out = p;
}

void ViewCamera::UpdateMatrices() {
    if (!m_sized)
        return;
    const Point3d& R = m_right;
    const Point3d& Y = m_up;
    const Point3d& D = m_direction;
    const Point3d& P = m_cameraPoint;
    m_view =
        Matrix4d(R.x, Y.x, D.x, 0, R.y, Y.y, D.y, 0, R.z, Y.z, D.z, 0, -P.Dot(R), -P.Dot(Y), -P.Dot(D), 1);
    MakeProjection(m_near, m_far, &m_projection);
    // Turns clip space into pixels with y downwards: (−1, 1) becomes (0, 0) and (1, −1) the bottom
    // right corner.
    m_screen =
        Matrix4d(m_halfWidth, 0, 0, 0, 0, -m_halfHeight, 0, 0, 0, 0, 1, 0, m_halfWidth, m_halfHeight, 0, 1);
    Matrix4d::Multiply(m_view, m_projection, m_viewProjection);
    Matrix4d::Multiply(m_viewProjection, m_screen, m_worldToScreen);
    const Matrix4d* matrices[5] = {&m_view, &m_projection, &m_screen, &m_viewProjection, &m_worldToScreen};
    for (int i = 0; i < 5; ++i)
        ToFloats(*matrices[i], m_floatMatrices[i]);
    // Any depth bias set earlier is lost here, so it must be set again after a camera change.
    SetDepthBias(0);

    double hw, hh;
    const bool wide = m_width >= m_height;
    if (m_perspective) {
        // Half extents at distance 1; the longer side grows with the aspect ratio. At 800 × 600
        // and a half size of 0.3, hh is 0.3 and hw 0.4.
        hh = wide ? m_halfSize : m_halfSize * m_height / m_width;
        hw = wide ? m_halfSize * m_width / m_height : m_halfSize;
        // Each side plane contains the eye and its two corner rays D +- hw R +- hh Y.
        m_frustumPlanes[FrustumPlane_Left] = UnitPlane(P, D * hw + R);
        // The normal is square to the corner ray: (D·hw − R)·(D + R·hw) = hw − hw = 0. All side
        // normals point inwards.
        m_frustumPlanes[FrustumPlane_Right] = UnitPlane(P, D * hw - R);
        m_frustumPlanes[FrustumPlane_Top] = UnitPlane(P, D * hh - Y);
        m_frustumPlanes[FrustumPlane_Bottom] = UnitPlane(P, D * hh + Y);
    } else {
        hh = wide ? m_viewSize / 2 : m_viewSize / 2 * m_height / m_width;
        hw = wide ? m_viewSize / 2 * m_width / m_height : m_viewSize / 2;
        m_frustumPlanes[FrustumPlane_Left] = PlaneEquation(P - R * hw, R);
        m_frustumPlanes[FrustumPlane_Right] = PlaneEquation(P + R * hw, -R);
        m_frustumPlanes[FrustumPlane_Top] = PlaneEquation(P + Y * hh, -Y);
        m_frustumPlanes[FrustumPlane_Bottom] = PlaneEquation(P - Y * hh, Y);
    }
    for (int i = 0; i < 6; ++i)
        m_frustumCorners[i] = CornersOf(m_frustumPlanes[i]);
}

// The bias works by moving the far plane: bias 2 with far 1000 projects with 1010. With a positive
// near distance, a positive bias makes every depth in front of the eye come out smaller, so
// nearer.
void ViewCamera::SetDepthBias(double bias) {
    const double f2 = m_far + 5 * bias;
    Matrix4d projection, viewProjection;
    MakeProjection(m_near, f2, &projection);
    Matrix4d::Multiply(m_view, projection, viewProjection);
    // Scaling without an offset leaves x and y in pixels from the window's centre with y upwards,
    // the system PixelsToCentered uses.
    Matrix4d::Multiply(viewProjection, Matrix4d::Scale(m_halfWidth, m_halfHeight, 1), m_biased);
    const double depth = f2 - m_near != 0 ? f2 - m_near : 1;
    // For view depth z, the first pair gives the perspective depth as [0] + [1] / z, the second
    // the parallel depth as [2] + [3] · z.
    m_depthCoefficients[0] = f2 / depth;
    m_depthCoefficients[1] = -m_near * f2 / depth;
    m_depthCoefficients[2] = -m_near / depth;
    m_depthCoefficients[3] = 1 / depth;
    ToFloats(Transposed(m_biased), m_biasedTransposedFloat);
}

// Uses the same far shift as SetDepthBias but leaves the stored matrices alone and adds no pixel
// scale.
void ViewCamera::GetDepthBiasedMatrix(double bias, Matrix4d* out) const {
    Matrix4d projection;
    MakeProjection(m_near, m_far + 5 * bias, &projection);
    Matrix4d::Multiply(m_view, projection, *out);
}

// In perspective the points must lie in front of the eye: w is the depth, so one behind it comes
// out mirrored and one level with it divides by zero.
void ViewCamera::ProjectPoints(std::size_t count, const Point3d* points, Point2d* out) const {
    for (std::size_t i = 0; i < count; ++i) {
        const Point4d q = TransformPoint4(m_worldToScreen, points[i]);
        if (m_perspective)
            out[i] = {q.x / q.w, q.y / q.w};
        else
            out[i] = {q.x, q.y};
    }
}

bool ViewCamera::ProjectPointInFront(const Point3d& point, Point2d* out) const {
    if (m_perspective && m_cameraPlanes[0].Evaluate(point) <= 1e-12)
        return false;
    ProjectPoints(1, &point, out);
    return true;
}

void ViewCamera::ProjectPointToPixel(const Point3d& point, int* x, int* y) const {
    Point2d s;
    ProjectPoints(1, &point, &s);
    RoundToPixel(s, x, y);
}

// The small nudge settles values that rounding left just under a half: 10.4999995 becomes 11
// rather than 10.
void ViewCamera::RoundToPixel(const Point2d& point, int* x, int* y) {
    *x = int(std::lround(point.x + 0.000001));
    *y = int(std::lround(point.y + 0.000001));
}

void ViewCamera::ProjectPointsBiased(const Point3d* points, std::size_t count, Point3d* out) const {
    for (std::size_t i = 0; i < count; ++i) {
        const Point4d q = TransformPoint4(m_biased, points[i]);
        if (m_perspective)
            out[i] = {q.x / q.w, q.y / q.w, q.z / q.w};
        else
            out[i] = {q.x, q.y, q.z};
    }
}

void TransformHomogeneousPoints(const Matrix4d& m, std::size_t count, const Point4d* points, Point4d* out) {
    for (std::size_t i = 0; i < count; ++i) {
        // Copied first, so points and out may be the same array.
        const Point4d p = points[i];
        out[i] = {p.x * m[0] + p.y * m[4] + p.z * m[8] + p.w * m[12],
                  p.x * m[1] + p.y * m[5] + p.z * m[9] + p.w * m[13],
                  p.x * m[2] + p.y * m[6] + p.z * m[10] + p.w * m[14],
                  p.x * m[3] + p.y * m[7] + p.z * m[11] + p.w * m[15]};
    }
}

void ViewCamera::TransformPointsBiased(const Point4d* points, std::size_t count, Point4d* out) const {
    TransformHomogeneousPoints(m_biased, count, points, out);
}

// With the centre at (400, 300), pixel (500, 100) becomes (100, 200). CenteredToPixels undoes
// this.
void ViewCamera::PixelsToCentered(std::size_t count, const Point2d* points, Point3d* out) const {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = {points[i].x - m_centreX, -(points[i].y - m_centreY), 0};
}

void ViewCamera::CenteredToPixels(std::size_t count, const Point3d* points, Point2d* out) const {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = {points[i].x + m_centreX, m_centreY - points[i].y};
}

void ViewCamera::CenteredToPixels(std::size_t count, const Point2d* points, Point2d* out) const {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = {points[i].x + m_centreX, m_centreY - points[i].y};
}

// Writes three floats per point, so out needs room for 3 × count. At 800 × 600, pixel (600, 150)
// gives (0.5, 0.5, 0).
void ViewCamera::PixelsToNormalized(std::size_t count, const Point2d* points, float* out) const {
    for (std::size_t i = 0; i < count; ++i) {
        out[3 * i] = float((points[i].x - m_centreX) * m_twoOverWidth);
        out[3 * i + 1] = float(-(points[i].y - m_centreY) * m_twoOverHeight);
        out[3 * i + 2] = 0;
    }
}

bool ViewCamera::ProjectDirection(const Point3d& p, const Point3d& direction, Point2d* screenPoint,
                                  Point2d* screenDirection) const {
    Point3d ends[2] = {p, p + direction};
    // A direction running towards the viewer is measured from p − direction to p instead, so the
    // second point is never nearer the eye than p and the sign stays right.
    if (m_direction.Dot(direction) <= 0)
        ends[0] = p - direction, ends[1] = p;
    Point2d s[2];
    ProjectPoints(2, ends, s);
    Point2d d = Difference(s[0], s[1]);
    const double length2 = d.x * d.x + d.y * d.y;
    // Fails when the direction points along the line of sight and shrinks to a dot. Written with a
    // negation, the test also catches NaN.
    if (!(length2 >= 1e-13))
        return false;
    const double length = std::sqrt(length2);
    if (screenDirection)
        *screenDirection = {d.x / length, d.y / length};
    if (screenPoint)
        ProjectPoints(1, &p, screenPoint);
    return true;
}

// The second point lies one pixel from the first along the segment, not at the projected end. In
// perspective, when either end is level with or behind the eye, the start moves to where the
// segment meets the near plane.
bool ViewCamera::ProjectSegmentEnd(const Line3d& segment, Point2d* first, Point2d* second) const {
    Point3d start = segment.start;
    if (m_perspective &&
        (m_cameraPlanes[0].Evaluate(segment.start) <= 0 || m_cameraPlanes[0].Evaluate(segment.end) <= 0)) {
        if (!m_frustumPlanes[FrustumPlane_Near].IntersectLinePoint(segment, &start))
            return false;
    }
    Point2d s, d;
    if (!ProjectDirection(start, segment.end - start, &s, &d))
        return false;
    if (first)
        *first = s;
    if (second)
        *second = {s.x + d.x, s.y + d.y};
    return true;
}

// In perspective this steps the given pixels from p along the projected right axis, casts that
// pixel back onto the plane through p facing the viewer and measures the distance. With a pixel
// size of 0.002, 5 pixels at depth 10 give 0.1. A point level with or behind the eye gives 0.
double ViewCamera::WorldSizeOfPixels(const Point3d& p, double pixels) const {
    if (!m_perspective)
        return pixels * m_pixelSize;
    if (m_cameraPlanes[0].Evaluate(p) <= 1e-12)
        return 0;
    Point2d s, d;
    if (!ProjectDirection(p, m_right, &s, &d))
        return 0;
    const Line3d line = ScreenToWorldLine(s.x + pixels * d.x, s.y + pixels * d.y);
    Point3d hit;
    if (!PlaneEquation(p, m_direction).IntersectLinePoint(line, &hit))
        return 0;
    const double size = (hit - p).Dot(m_right);
    return std::fabs(size) > 1e100 ? 0 : size;
}

// The pixel size holds at distance 1, so in perspective the offset is added one unit ahead of the
// eye; in parallel projection it shifts the start itself. Up is subtracted because pixel y grows
// downwards.
Line3d ViewCamera::ScreenToWorldLine(double x, double y) const {
    const double a = m_pixelSize * (x - m_centreX);
    const double b = m_pixelSize * (y - m_centreY);
    const Point3d offset = m_right * a - m_up * b;
    if (m_perspective)
        return {m_cameraPoint, m_cameraPoint + m_direction + offset};
    const Point3d start = m_cameraPoint + offset;
    return {start, start + m_direction};
}

void ViewCamera::ScreenToWorldRay(double x, double y, Point3d* origin, Point3d* unitDirection) const {
    const Line3d line = ScreenToWorldLine(x, y);
    Point3d d = line.end - line.start;
    d.Normalize();
    if (origin)
        *origin = line.start;
    if (unitDirection)
        *unitDirection = d;
}

void ViewCamera::ExtendLineToFrustum(Line3d* segment) const {
    // Starting with the limits crossed lets the test below recognise that no plane was hit, which
    // leaves the segment unchanged. Hits at −2, 0.5 and 3 stretch it from parameter −2 to 3.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const PlaneEquation& plane : m_frustumPlanes) {
        double t = 0;
        if (!plane.IntersectSegment(*segment, &t))
            continue;
        lo = std::fmin(lo, t);
        hi = std::fmax(hi, t);
    }
    if (lo > hi)
        return;
    const Line3d line = *segment;
    *segment = {line.PointAt(lo), line.PointAt(hi)};
}
