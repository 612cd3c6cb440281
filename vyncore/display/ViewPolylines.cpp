/*
 * Turns Bezier curves into polylines fine enough for the screen, clipped to the view or to a test
 * window. LinearizeCurveForView first tests the curve's box: a curve outside gives no points, one
 * wholly inside is subdivided without clipping, and the rest goes piece by piece through
 * ClipLinearizeBezierSegment. Control points are projected once and halved in homogeneous form,
 * and are divided by w only for the flatness test and for output. The output is one point array
 * plus a run array holding the index where each run starts, so a run's index must be recorded
 * before its first point is appended.
 */
#include "display/ViewPolylines.h"

#include <algorithm>
#include <cmath>

#include "display/ViewCamera.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/ScreenRect.h"
#include "mesher/BezierConversion.h"

namespace {

// Bounds the recursion when a piece never becomes flat: depths 0 to 13 each add one midpoint per
// piece, so a segment yields at most 2^14 - 1 = 16383 points between its ends.
constexpr int kDepthLimit = 14;

Point3d Dehomogenise(const Point4d& p) {
    // A zero w gives the origin instead of a division by zero.
    const double r = p.w != 0 ? 1 / p.w : 0;
    return {p.x * r, p.y * r, p.z * r};
}

// A Bezier piece's homogeneous control points: held in place for the usual low orders, so that the
// subdivision's halves take no allocation.
class ControlPoints {
public:
    explicit ControlPoints(std::size_t count = 0) { Resize(count); }
    // m_data may point into the object's own m_inPlace, so a memberwise copy would go on using the
    // source's array.
    ControlPoints(const ControlPoints&) = delete;
    ControlPoints& operator=(const ControlPoints&) = delete;

    // Values are not carried over when the count crosses kInPlace, so the contents must be filled
    // in after the call.
    void Resize(std::size_t count) {
        m_count = count;
        if (count > kInPlace)
            m_heap.resize(count);
        m_data = count > kInPlace ? m_heap.data() : m_inPlace;
    }
    std::size_t size() const { return m_count; }
    Point4d* data() { return m_data; }
    const Point4d* data() const { return m_data; }
    Point4d& operator[](std::size_t i) { return m_data[i]; }
    const Point4d& operator[](std::size_t i) const { return m_data[i]; }
    const Point4d& front() const { return m_data[0]; }
    const Point4d& back() const { return m_data[m_count - 1]; }
    const Point4d* begin() const { return m_data; }
    const Point4d* end() const { return m_data + m_count; }

private:
    static constexpr std::size_t kInPlace = 8;
    std::size_t m_count = 0;
    Point4d m_inPlace[kInPlace];
    std::vector<Point4d> m_heap;
    Point4d* m_data = m_inPlace;
};

// The segment's control points projected by the camera (after the matrix when one is given).
void ProjectControlPoints(const BezierSegment& segment, const ViewCamera& camera, const Matrix4d* matrix,
                          ControlPoints& out) {
    ControlPoints in(segment.order);
    out.Resize(segment.order);
    for (std::uint32_t i = 0; i < segment.order; ++i)
        in[i] = {segment.points[4 * i], segment.points[4 * i + 1], segment.points[4 * i + 2],
                 segment.points[4 * i + 3]};
    if (matrix)
        TransformHomogeneousPoints(*matrix, in.size(), in.data(), in.data());
    // The results have x / w and y / w in pixels from the view's centre and z / w from 0 at the
    // near plane to 1 at the far plane, which is what Outcode and IsFlat count on.
    camera.TransformPointsBiased(in.data(), in.size(), out.data());
}

// Splits the control points at t = 0.5 into left and right halves.
void Halve(const ControlPoints& p, ControlPoints& left, ControlPoints& right) {
    const std::size_t m = p.size();
    ControlPoints work(m);
    for (std::size_t i = 0; i < m; ++i)
        work[i] = p[i];
    left.Resize(m);
    right.Resize(m);
    // De Casteljau's scheme: each level averages neighbours, and the first and last values still
    // live go to the left and right halves. The values 0, 4, 4 become 2, 4 and then 3, giving left
    // 0, 2, 3 and right 3, 4, 4. So right[0] is the curve's point at t = 0.5. Averaging w along
    // with the rest keeps rational curves exact.
    for (std::size_t level = 0; level < m; ++level) {
        left[level] = work[0];
        right[m - 1 - level] = work[m - 1 - level];
        for (std::size_t i = 0; i + 1 < m - level; ++i)
            work[i] = {(work[i].x + work[i + 1].x) / 2, (work[i].y + work[i + 1].y) / 2,
                       (work[i].z + work[i + 1].z) / 2, (work[i].w + work[i + 1].w) / 2};
    }
}

bool ForcedSplit(std::size_t order, int depth, std::size_t minimumOrder) {
    // A curve of high order can pass through its chord's middle and still bend on either side, so
    // the first levels are split untested. Order 8 needs 2^depth < 5, which forces depths 0, 1 and
    // 2; order 4 is never forced, as 1 < 1 fails.
    return order >= minimumOrder && double(1u << depth) < double(order) - 3;
}

// Flat when the midpoint lies within the tolerance of the chord's middle and the piece is short or its
// depth is linear enough.
bool IsFlat(const Point3d& s, const Point3d& e, const Point3d& m, double tolerance2) {
    const double cx = (s.x + e.x) / 2 - m.x, cy = (s.y + e.y) / 2 - m.y;
    if (cx * cx + cy * cy > tolerance2)
        return false;
    const double lx = e.x - s.x, ly = e.y - s.y;
    // 225 is a chord of 15 pixels squared. A longer piece may look straight on screen while its
    // depth runs unevenly, and a single line would then carry wrong depths between its ends, so
    // its middle depth must agree within 0.01.
    return lx * lx + ly * ly <= 225 || std::fabs((s.z + e.z) / 2 - m.z) <= 0.01;
}

// Adds only points between the piece's ends, which the caller adds itself. Going left half,
// midpoint, right half keeps them in curve order. The midpoint is added even when the piece is
// flat.
void SubdivideOnScreen(const ControlPoints& piece, int depth, double tolerance2, Point3dArray& points) {
    ControlPoints left, right;
    Halve(piece, left, right);
    const Point3d m = Dehomogenise(right[0]);
    bool flat = false;
    if (!ForcedSplit(piece.size(), depth, 5))
        flat = IsFlat(Dehomogenise(piece.front()), Dehomogenise(piece.back()), m, tolerance2);
    if (flat || depth + 1 >= kDepthLimit) {
        points.Append(m);
        return;
    }
    SubdivideOnScreen(left, depth + 1, tolerance2, points);
    points.Append(m);
    SubdivideOnScreen(right, depth + 1, tolerance2, points);
}

struct ClipRect {
    double xmin, xmax, ymin, ymax;
};

ClipRect MakeClipRect(const ViewCamera& camera, const WindowTest* window) {
    if (window) {
        const Point2d corners[2] = {{window->x0, window->y0}, {window->x1, window->y1}};
        Point3d c[2];
        camera.PixelsToCentered(2, corners, c);
        // The window's corners may come in any order, and the conversion may turn an axis round,
        // hence the minimum and maximum.
        return {std::min(c[0].x, c[1].x), std::max(c[0].x, c[1].x), std::min(c[0].y, c[1].y),
                std::max(c[0].y, c[1].y)};
    }
    // Ten percent wider than the view, so that cut ends fall outside what is seen: a width of 1000
    // gives -550 to 550.
    const double hw = 1.1 * camera.GetWidth() / 2, hh = 1.1 * camera.GetHeight() / 2;
    return {-hw, hw, -hh, hh};
}

// Compares against w times each limit instead of dividing, so points with zero or negative w can
// be tested too. With w = 2 and xmax = 25, x = 60 exceeds 50 and sets bit 8. A point exactly on a
// limit counts as inside.
int Outcode(const ClipRect& r, const Point4d& p) {
    int code = 0;
    if (p.z < 0)
        code |= 1;
    if (p.z > p.w)
        code |= 2;
    if (p.x < p.w * r.xmin)
        code |= 4;
    if (p.x > p.w * r.xmax)
        code |= 8;
    if (p.y < p.w * r.ymin)
        code |= 16;
    if (p.y > p.w * r.ymax)
        code |= 32;
    return code;
}

// 0 all inside, 1 all outside one side, 2 otherwise.
int ClassifyControlPoints(const ClipRect& r, const ControlPoints& points) {
    // Each curve point is a weighted mean of the control points, so a side that all of them lie
    // beyond hides the whole piece. Result 2 is only a maybe: the curve itself may still be wholly
    // inside or outside.
    int all = 63, any = 0;
    for (const Point4d& p : points) {
        const int code = Outcode(r, p);
        all &= code;
        any |= code;
    }
    return all ? 1 : any ? 2 : 0;
}

// Receives the curve's points in order and clips the edge from the previous point to each new one.
// SetPrevious must supply the start before the first AddPoint.
class ClippedPolyline {
public:
    ClippedPolyline(const ClipRect& rect, double tolerance2, Point3dArray& points, RunArray& runs)
        : m_rect(rect), m_tolerance2(tolerance2), m_points(points), m_runs(runs) {}

    void SetPrevious(const Point4d& p) {
        m_previous = p;
        m_previousCode = Outcode(m_rect, p);
    }
    int PreviousCode() const { return m_previousCode; }
    bool OutsideSeen() const { return m_outsideSeen; }
    void StartRun() { m_runs.Append(m_points.GetCount()); }

    void AddPoint(const Point4d& p) {
        const int code = Outcode(m_rect, p);
        // A shared bit means both ends lie beyond the same side, so the edge cannot be seen.
        if (code & m_previousCode) {
            m_outsideSeen = true;
        } else if (code | m_previousCode) {
            ClipEdge(code, p);
            m_outsideSeen = true;
        } else {
            m_points.Append(Dehomogenise(p));
        }
        m_previous = p;
        m_previousCode = code;
    }

    void Subdivide(const ControlPoints& piece, int depth) {
        ControlPoints left, right;
        Halve(piece, left, right);
        const Point4d m = right[0];
        bool flat = false;
        if (!ForcedSplit(piece.size(), depth, 4))
            flat = IsFlat(Dehomogenise(piece.front()), Dehomogenise(piece.back()), Dehomogenise(m),
                          m_tolerance2);
        if (flat || depth + 1 >= kDepthLimit) {
            AddPoint(m);
            return;
        }
        // A half that is skipped has both its ends beyond one side. The next AddPoint receives
        // that half's end while the previous point is still its start, so the edge is dropped and
        // noted as outside without further work.
        if (ClassifyControlPoints(m_rect, left) != 1)
            Subdivide(left, depth + 1);
        AddPoint(m);
        if (ClassifyControlPoints(m_rect, right) != 1)
            Subdivide(right, depth + 1);
    }

private:
    int PlainOutcode(const Point3d& p) const { return Outcode(m_rect, {p.x, p.y, p.z, 1}); }

    void ClipEdge(int code, const Point4d& p) {
        const Point4d& q = m_previous;
        // The near plane is cut before dividing by w, which may be zero or negative behind the
        // camera. With end.z = -1 and other.z = 3, f is 1/4. The divisor is not zero, as the ends
        // never both lie before the near plane here. Setting z to exactly 0 keeps rounding from
        // putting the cut point outside again.
        auto front = [&](const Point4d& end, const Point4d& other, int endCode) {
            if (!(endCode & 1))
                return Dehomogenise(end);
            const double f = -end.z / (other.z - end.z);
            Point4d x{end.x + f * (other.x - end.x), end.y + f * (other.y - end.y), 0,
                      end.w + f * (other.w - end.w)};
            return Dehomogenise(x);
        };
        const Point3d a = front(q, p, m_previousCode), b = front(p, q, code);
        const int ca = PlainOutcode(a), cb = PlainOutcode(b);
        const Point3d d = b - a;
        auto crossing = [](double from, double delta, double edge) {
            return delta != 0 ? (edge - from) / delta : 0;
        };
        // Slot k belongs to outcode bit 1 << k; slot 0 stays unused because the near plane is
        // already dealt with.
        const double t[6] = {0,
                             d.z != 0 ? (1 - a.z) / d.z : 0,
                             crossing(a.x, d.x, m_rect.xmin),
                             crossing(a.x, d.x, m_rect.xmax),
                             crossing(a.y, d.y, m_rect.ymin),
                             crossing(a.y, d.y, m_rect.ymax)};
        double tEnter = 0, tExit = 1;
        for (int k = 1; k < 6; ++k) {
            const int bit = 1 << k;
            if ((ca & bit) && (k != 1 || t[k] > 0))
                tEnter = std::max(tEnter, t[k]);
            if ((cb & bit) && (k != 1 || t[k] < 1))
                tExit = std::min(tExit, t[k]);
        }
        // An edge with both ends outside may still cross the view: from x = -100 to 100 with
        // limits of -50 and 50, tEnter is 0.25 and tExit 0.75. One that passes a corner has tExit
        // <= tEnter and adds nothing.
        if (ca && cb) {
            if (tExit > tEnter) {
                StartRun();
                m_points.Append(a + d * tEnter);
                m_points.Append(a + d * tExit);
            }
        } else if (ca) {
            StartRun();
            m_points.Append(a + d * tEnter);
            m_points.Append(b);
        } else if (cb) {
            m_points.Append(a + d * tExit);
        } else {
            m_points.Append(b);
        }
    }

    ClipRect m_rect;
    double m_tolerance2;
    Point3dArray& m_points;
    RunArray& m_runs;
    bool m_outsideSeen = false;
    Point4d m_previous{0, 0, 0, 1};
    int m_previousCode = 0;
};

} // namespace

void LinearizeBezierSegmentOnScreen(const BezierSegment& segment, const ViewCamera& camera, double tolerance,
                                    Point3dArray& points, bool addStart, const Matrix4d* matrix) {
    if (segment.order == 0)
        return;
    ControlPoints p;
    ProjectControlPoints(segment, camera, matrix, p);
    if (addStart)
        points.Append(Dehomogenise(p.front()));
    // Orders 1 and 2 have nothing to subdivide, so their end points are enough.
    if (segment.order > 2)
        SubdivideOnScreen(p, 0, tolerance * tolerance, points);
    points.Append(Dehomogenise(p.back()));
}

void ClipLinearizeBezierSegment(const BezierSegment& segment, const ViewCamera& camera, double tolerance,
                                Point3dArray& points, RunArray& runs, bool addStart, bool* startInside,
                                bool* endInside, WindowTest* window, const Matrix4d* matrix) {
    *startInside = *endInside = false;
    if (segment.order == 0)
        return;
    ControlPoints p;
    ProjectControlPoints(segment, camera, matrix, p);
    const ClipRect rect = MakeClipRect(camera, window);
    const int kind = ClassifyControlPoints(rect, p);
    if (kind == 0) {
        // Without addStart the piece continues the run that the previous piece left open, so
        // neither a run nor a start point is added.
        if (addStart)
            runs.Append(points.GetCount());
        if (addStart)
            points.Append(Dehomogenise(p.front()));
        if (segment.order > 2)
            SubdivideOnScreen(p, 0, tolerance * tolerance, points);
        points.Append(Dehomogenise(p.back()));
        *startInside = *endInside = true;
        return;
    }
    if (kind == 1) {
        if (window)
            window->outside = true;
        return;
    }
    ClippedPolyline clip(rect, tolerance * tolerance, points, runs);
    clip.SetPrevious(p.front());
    if (clip.PreviousCode() == 0) {
        *startInside = true;
        if (addStart) {
            clip.StartRun();
            points.Append(Dehomogenise(p.front()));
        }
    }
    if (segment.order > 2)
        clip.Subdivide(p, 0);
    clip.AddPoint(p.back());
    *endInside = clip.PreviousCode() == 0;
    // Control points beyond the window do not prove that the curve leaves it, so only clipped or
    // dropped edges set the flag. It is never cleared here; LinearizeCurveForView does that.
    if (window && clip.OutsideSeen())
        window->outside = true;
}

void LinearizeCurveForView(const BoundingBox3d& box, const CurveSegment* const* segments, std::size_t count,
                           bool closed, Point3dArray& points, RunArray& runs, double tolerance,
                           const ViewCamera& camera, WindowTest* window, const Matrix4d* matrix) {
    points.Empty();
    runs.Empty();
    if (window)
        window->outside = false;
    BoundingBox3d bounds = box;
    if (matrix)
        bounds.Transform(*matrix);
    bounds.UpdateCorners();
    const int frustum = bounds.ClassifyAgainstFrustum(camera);
    if (frustum == FrustumClass_Outside) {
        if (window)
            window->outside = true;
        return;
    }
    bool contained = frustum == FrustumClass_Inside;
    if (contained && window) {
        ScreenRect rect;
        rect.AddBox(camera, bounds);
        contained = rect.ContainedIn({std::min(window->x0, window->x1), std::min(window->y0, window->y1)},
                                     {std::max(window->x0, window->x1), std::max(window->y0, window->y1)});
    }
    // Nothing needs clipping, so the pieces form a single run. Only the first adds its start,
    // which relies on each segment beginning where the one before ended. A closed curve's last
    // point is overwritten by the first, so that rounding leaves no gap.
    if (contained) {
        bool first = true;
        for (std::size_t s = 0; s < count; ++s)
            for (const BezierSegment& bezier : segments[s]->GetBezierSegments()) {
                LinearizeBezierSegmentOnScreen(bezier, camera, tolerance, points, first, matrix);
                first = false;
            }
        if (points.GetCount() > 0) {
            if (closed)
                points[points.GetCount() - 1] = points[0];
            runs.Append(0);
        }
        return;
    }
    bool first = true, firstStartInside = false, lastEndInside = false;
    for (std::size_t s = 0; s < count; ++s)
        for (const BezierSegment& bezier : segments[s]->GetBezierSegments()) {
            bool startInside = false, endInside = false;
            ClipLinearizeBezierSegment(bezier, camera, tolerance, points, runs, first, &startInside,
                                       &endInside, window, matrix);
            if (first)
                firstStartInside = startInside;
            lastEndInside = endInside;
            first = false;
        }
    // The ends are joined only when the closing point itself is visible; otherwise clipping has
    // already parted the runs there.
    if (!closed || !firstStartInside || !lastEndInside || points.GetCount() == 0 || runs.GetCount() == 0)
        return;
    if (runs.GetCount() == 1) {
        points[points.GetCount() - 1] = points[0];
        return;
    }
    // The last run goes on into the first: its points after the first are appended and the first run's
    // start is dropped.
    const std::uint32_t firstEnd = runs[1];
    // With runs 0, 3, 7 and ten points, points 1 and 2 are appended and the runs become 3, 7, the
    // last now covering 7 to 11. Points 0 to 2 stay in the array but belong to no run, so the
    // points must be read through the runs.
    for (std::uint32_t i = 1; i < firstEnd; ++i)
        points.Append(points[i]);
    RunArray rest;
    for (std::uint32_t i = 1; i < runs.GetCount(); ++i)
        rest.Append(runs[i]);
    runs.Empty();
    for (std::uint32_t i = 0; i < rest.GetCount(); ++i)
        runs.Append(rest[i]);
}

void LinearizeCurveObjectForView(const Curve& curve, Point3dArray& points, RunArray& runs, double tolerance,
                                 const ViewCamera& camera, WindowTest* window, const Matrix4d* matrix) {
    BoundingBox3d box;
    curve.GetBoundingBox(&box);
    std::vector<const CurveSegment*> segments;
    for (const auto& segment : curve.GetSegments())
        segments.push_back(segment.Get());
    LinearizeCurveForView(box, segments.data(), segments.size(), curve.IsClosed(), points, runs, tolerance,
                          camera, window, matrix);
}

void LinearizeCurveSegmentObjectForView(const CurveSegment& segment, Point3dArray& points, RunArray& runs,
                                        double tolerance, const ViewCamera& camera, WindowTest* window) {
    BoundingBox3d box;
    segment.GetBoundingBox(&box);
    const Curve* parent = segment.GetParent();
    // A segment closes on itself only when it is the sole segment of a closed curve; one of
    // several has its ends apart and must not be joined.
    const bool closed = parent && parent->IsClosed() && parent->GetSegmentCount() == 1;
    const CurveSegment* one = &segment;
    LinearizeCurveForView(box, &one, 1, closed, points, runs, tolerance, camera, window, nullptr);
}
