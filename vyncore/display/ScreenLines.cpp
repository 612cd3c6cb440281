/*
 * Turns 3D lines into textured quads in two stages. The Project functions take world segments to
 * view coordinates, cut them by depth, project them and clip them to a square a little larger than
 * the view, giving segments in pixels from the window's centre with y up. The Expand functions
 * widen such pixel segments or polylines into quads, and QuadWriter scales the corners back to
 * normalised coordinates as it appends them to the caller's QuadSink. The camera must be the same
 * in both stages, because its width and height set the pixel scale each way. Output arrays belong
 * to the caller and are filled without a capacity check.
 */
#include "display/ScreenLines.h"

#include <cmath>

#include "display/DepthOccluder.h"
#include "display/ViewCamera.h"
#include "geometry/BaseLine3D.h"

namespace {

// The visible range is -1 to 1; the extra tenth puts cut ends outside the window, where their caps
// do not show.
constexpr double kSquare = 1.1;

// One bit for each side the point lies beyond, 0 inside or on the edge. ClipSegmentToViewSquare
// relies on these values in its bits table.
int SquareOutcode(const ClipPoint& p) {
    int code = 0;
    if (p.x < -kSquare)
        code |= 4;
    if (p.x > kSquare)
        code |= 8;
    if (p.y < -kSquare)
        code |= 16;
    if (p.y > kSquare)
        code |= 32;
    return code;
}

// Normalised device x and y and the depth of a point in view coordinates (z in front of the eye).
ClipPoint ProjectView(const ViewCamera& camera, const Point3d& v) {
    // The coefficients come in two pairs: 0 and 1 for perspective, 2 and 3 for parallel views. The
    // perspective branch divides by v.z, so callers must first cut the segment to lie in front of
    // the eye.
    const double* c = camera.GetDepthCoefficients();
    if (camera.IsPerspective())
        return {v.x * camera.GetScaleX() / v.z, v.y * camera.GetScaleY() / v.z, c[0] + c[1] / v.z};
    return {v.x * camera.GetScaleX(), v.y * camera.GetScaleY(), v.z * c[3] + c[2]};
}

// Appends at out[n] and advances n only when something is left after clipping, so the output stays
// packed. In a window 800 wide, x = 1.1 becomes pixel 440.
bool WriteClipped(const ViewCamera& camera, ClipPoint a, ClipPoint b, ScreenSegment* out, std::size_t& n) {
    if (!ClipSegmentToViewSquare(a, b))
        return false;
    const double hw = camera.GetWidth() / 2, hh = camera.GetHeight() / 2;
    out[n++] = {{float(a.x * hw), float(a.y * hh), float(a.z), float(b.x * hw), float(b.y * hh), float(b.z)}};
    return true;
}

Point3d Lerp(const Point3d& a, const Point3d& b, double t) {
    return a + (b - a) * t;
}

// Expansion helpers in single precision.
struct Vec2 {
    float x, y;
};
float Dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
// The right-hand side of a direction (y up), scaled.
Vec2 Perp(Vec2 d, float scale) {
    return {d.y * scale, -d.x * scale};
}

// Appends vertices and indices to the sink, whose counts are the write positions, so several
// writers can follow one another on one sink. The sink and style are held by reference and must
// outlive the writer. The scales turn pixels from the centre into normalised coordinates: 400 in a
// window 800 wide gives 1.
class QuadWriter {
public:
    QuadWriter(QuadSink& sink, const ViewCamera& camera, std::uint32_t color, const LineStyleRecord& style)
        : m_sink(sink), m_color(color), m_style(style), m_sx(float(2 / camera.GetWidth())),
          m_sy(float(2 / camera.GetHeight())) {}

    // Writes the pair Q ± n; returns the number of its first vertex (relative to the base).
    std::uint32_t Pair(Vec2 q, float z, Vec2 n, float uFirst, float uSecond) {
        const std::uint32_t index = m_sink.vertexCount;
        VertexPositionColorTex* v = m_sink.vertices + index;
        // Offsets come from Perp, so the first vertex lies right of the line's direction and the
        // second left. The dash shifts and the index order in Quad depend on this.
        v[0] = {(q.x + n.x) * m_sx, (q.y + n.y) * m_sy, z, m_color, uFirst, m_style.vTop};
        v[1] = {(q.x - n.x) * m_sx, (q.y - n.y) * m_sy, z, m_color, uSecond, m_style.vBottom};
        m_sink.vertexCount += 2;
        return index;
    }
    // The quad between a start pair and an end pair.
    void Quad(std::uint32_t start, std::uint32_t end) {
        // A hidden quad gets no indices, but its vertices remain, because the next quad may share
        // the end pair.
        if (m_sink.occluder) {
            const VertexPositionColorTex* v = m_sink.vertices;
            const VertexPositionColorTex* const corners[4] = {v + start, v + start + 1, v + end, v + end + 1};
            if (m_sink.occluder->Hides(corners))
                return;
        }
        std::uint16_t* i = m_sink.indices + m_sink.indexCount;
        // Indices are 16-bit: the base plus the vertex number must not exceed 65535, or the cast
        // wraps to a wrong vertex.
        const std::uint16_t b = m_sink.baseVertex;
        // Two triangles, (start, start + 1, end) and (start + 1, end + 1, end), wound the same way
        // and sharing the diagonal.
        i[0] = std::uint16_t(b + start);
        i[1] = std::uint16_t(b + start + 1);
        i[2] = std::uint16_t(b + end);
        i[3] = std::uint16_t(b + start + 1);
        i[4] = std::uint16_t(b + end + 1);
        i[5] = std::uint16_t(b + end);
        m_sink.indexCount += 6;
    }

private:
    QuadSink& m_sink;
    std::uint32_t m_color;
    const LineStyleRecord& m_style;
    float m_sx, m_sy;
};

// The mitre offset at a join of unit directions a (leg length la) and b (lb); false for a butt joint.
bool Mitre(Vec2 a, float la, Vec2 b, float lb, float h, Vec2* offset, float* mitreLength) {
    // For unit directions this is the cosine of the turn. At -0.99 or below, a turn beyond about
    // 172 degrees, the line nearly doubles back and the mitre would grow into a long spike.
    const float ab = Dot(a, b);
    if (ab <= -0.99f)
        return false;
    Vec2 m{a.x + b.x, a.y + b.y};
    const float m2 = Dot(m, m);
    if (m2 <= 0.0001f)
        return false;
    const float ml = std::sqrt(m2);
    m = {m.x / ml, m.y / ml};
    // The cosine of half the turn. The corner lies h / cosHalf from the join: a right-angle turn
    // with h = 4 gives 4 / 0.707, about 5.66.
    const float cosHalf = Dot(m, b);
    if (cosHalf <= 0)
        return false;
    const float length = h / cosHalf;
    // On turns of 90 degrees or more the corner must not reach past either leg. With that 5.66, a
    // leg of 5 pixels forces a butt joint; gentler turns keep the mitre whatever the leg lengths.
    if (ab <= 0 && (length >= la || length >= lb))
        return false;
    *offset = Perp(m, length);
    *mitreLength = length;
    return true;
}

// The direction is a unit vector when valid is set and zero otherwise.
struct Leg {
    Vec2 dir{0, 0};
    float length = 0;
    bool valid = false;
};

// Measures in x and y alone, so a leg that differs just in depth counts as empty. The limit is on
// the squared length: legs under 0.01 pixel are invalid, which also avoids dividing by zero.
Leg MakeLeg(const Point3d& from, const Point3d& to) {
    const Vec2 d{float(to.x - from.x), float(to.y - from.y)};
    const float l2 = Dot(d, d);
    Leg leg;
    if (l2 < 0.0001f)
        return leg;
    leg.length = std::sqrt(l2);
    leg.dir = {d.x / leg.length, d.y / leg.length};
    leg.valid = true;
    return leg;
}

// Both expansions: dashed runs u along each leg (fractional at each leg start) and never shares pairs.
void ExpandPolyline(std::size_t n, const Point3d* p, float width, std::uint32_t color,
                    const LineStyleRecord& style, const ViewCamera& camera, QuadSink& sink, bool dashed) {
    // Points are in pixels from the centre, with depth in z. At most one quad is written for each
    // leg, and the worst case of butt or dashed joints needs 4(n - 1) vertices and 6(n - 1)
    // indices in the sink.
    if (n < 2)
        return;
    QuadWriter writer(sink, camera, color, style);
    // Half the width plus 2 pixels on each side: a width of 4 gives h = 4, a quad 8 pixels across.
    const float h = width / 2 + 2;
    const float uPerPixel = dashed ? style.uPerPixel : 0;
    auto at = [&](std::size_t i) { return Vec2{float(p[i].x), float(p[i].y)}; };
    auto depth = [&](std::size_t i) { return float(p[i].z); };
    // Closed means the last point repeats the first exactly, depth included; with at least 4
    // points that is a triangle or more.
    const bool closed = n >= 4 && p[0].x == p[n - 1].x && p[0].y == p[n - 1].y && p[0].z == p[n - 1].z;

    // The loop keeps one quad half built: open names its start pair, and -1 means the next usable
    // leg must begin a new one.
    long open = -1; // first vertex of the open quad's start pair
    float u = 0;    // u at the open pair
    bool startMitred = false;
    Vec2 startOffset{0, 0};
    float startShift = 0;
    bool startCcw = false;
    long startPair = -1;

    const Leg first = MakeLeg(p[0], p[1]);
    if (first.valid) {
        Vec2 offset = Perp(first.dir, h);
        float shift = 0;
        if (closed) {
            // In a closed line the leg before point 0 is the last one, so the first pair can
            // already take the mitre that the final quad will meet.
            const Leg arriving = MakeLeg(p[n - 2], p[0]);
            float ml = 0;
            if (arriving.valid &&
                Mitre(arriving.dir, arriving.length, first.dir, first.length, h, &offset, &ml)) {
                startMitred = true;
                startOffset = offset;
                // A mitred corner lies sqrt(ml² - h²) pixels along the leg from the join. With h =
                // 4 and ml = 5.66 that is 4 pixels, converted here to u; solid lines have
                // uPerPixel 0, so their shift is 0.
                startShift = std::sqrt(std::max(0.0f, ml * ml - h * h)) * uPerPixel;
                startCcw = IsCounterClockwise2d(float(p[n - 2].x), float(p[n - 2].y), float(p[0].x),
                                                float(p[0].y), float(p[1].x), float(p[1].y));
                shift = startShift;
            } else {
                offset = Perp(first.dir, h);
            }
        }
        // On an opening pair the outer vertex runs behind.
        const float s = startMitred ? (startCcw ? -shift : shift) : 0;
        open = long(writer.Pair(at(0), depth(0), offset, s, -s));
        startPair = open;
        u = 0;
    }

    for (std::size_t i = 1; i + 1 < n; ++i) {
        const Leg a = MakeLeg(p[i - 1], p[i]);
        const Leg b = MakeLeg(p[i], p[i + 1]);
        const Vec2 q = at(i);
        const float z = depth(i);
        const float uEnd = u + (a.valid ? a.length * uPerPixel : 0);
        // The next leg is too short to have a direction: finish the current quad square and leave
        // nothing open.
        if (!b.valid) {
            if (open >= 0 && a.valid) {
                const std::uint32_t end = writer.Pair(q, z, Perp(a.dir, h), uEnd, uEnd);
                writer.Quad(std::uint32_t(open), end);
            }
            open = -1;
            continue;
        }
        // The first usable leg after a gap starts square, and its dash pattern begins again at 0.
        if (open < 0 || !a.valid) {
            open = long(writer.Pair(q, z, Perp(b.dir, h), 0, 0));
            u = 0;
            continue;
        }
        Vec2 offset;
        float ml = 0;
        if (Mitre(a.dir, a.length, b.dir, b.length, h, &offset, &ml)) {
            if (!dashed) {
                // Solid joints have the same u on both sides, so one pair ends this quad and
                // starts the next.
                const std::uint32_t pair = writer.Pair(q, z, offset, 0, 0);
                writer.Quad(std::uint32_t(open), pair);
                open = long(pair);
            } else {
                const float shift = std::sqrt(std::max(0.0f, ml * ml - h * h)) * uPerPixel;
                const bool ccw = IsCounterClockwise2d(float(p[i - 1].x), float(p[i - 1].y), q.x, q.y,
                                                      float(p[i + 1].x), float(p[i + 1].y));
                // The first vertex lies on the right: outer on a left (counter-clockwise) turn.
                const float s = ccw ? shift : -shift;
                // The outer corner lies past the join on the arriving leg and before it on the
                // leaving leg, hence +s here and -s on the next pair. The two pairs share
                // positions but differ in u, so they cannot be merged.
                const std::uint32_t end = writer.Pair(q, z, offset, uEnd + s, uEnd - s);
                writer.Quad(std::uint32_t(open), end);
                // Dropping whole repeats keeps u small on long lines without moving a repeating
                // pattern: 3.25 goes on as 0.25.
                const float next = uEnd - std::floor(uEnd);
                open = long(writer.Pair(q, z, offset, next - s, next + s));
                u = next;
            }
        } else {
            // Butt joint: each leg ends square to its own direction, so the two quads overlap on
            // the inner side of the turn.
            const std::uint32_t end = writer.Pair(q, z, Perp(a.dir, h), uEnd, uEnd);
            writer.Quad(std::uint32_t(open), end);
            const float next = uEnd - std::floor(uEnd);
            open = long(writer.Pair(q, z, Perp(b.dir, h), next, next));
            u = next;
        }
    }

    if (open < 0)
        return;
    const Leg last = MakeLeg(p[n - 2], p[n - 1]);
    if (!last.valid)
        return;
    const float uEnd = u + last.length * uPerPixel;
    if (closed && startMitred) {
        if (!dashed) {
            // The start pair already lies on this mitre, so the loop closes without new vertices.
            writer.Quad(std::uint32_t(open), std::uint32_t(startPair));
        } else {
            const float s = startCcw ? startShift : -startShift;
            // The start pair holds the u values of the line's beginning, so a dashed loop needs
            // its own end pair at the same corners.
            const std::uint32_t end = writer.Pair(at(n - 1), depth(n - 1), startOffset, uEnd + s, uEnd - s);
            writer.Quad(std::uint32_t(open), end);
        }
        return;
    }
    const std::uint32_t end = writer.Pair(at(n - 1), depth(n - 1), Perp(last.dir, h), uEnd, uEnd);
    writer.Quad(std::uint32_t(open), end);
}

} // namespace

// The camera point becomes the origin, and z is the distance in front of it along the view
// direction.
Point3d ToViewCoordinates(const ViewCamera& camera, const Point3d& p) {
    const Point3d d = p - camera.GetCameraPoint();
    return {d.Dot(camera.GetRight()), d.Dot(camera.GetUp()), d.Dot(camera.GetDirection())};
}

bool ClipSegmentToViewSquare(ClipPoint& a, ClipPoint& b) {
    const int ca = SquareOutcode(a), cb = SquareOutcode(b);
    // A shared bit means both ends lie beyond the same side. On a false return, here or below, a
    // and b are unchanged.
    if (ca & cb)
        return false;
    if ((ca | cb) == 0)
        return true;
    const double dx = b.x - a.x, dy = b.y - a.y;
    auto crossing = [](double from, double delta, double edge) {
        return delta != 0 ? (edge - from) / delta : 0;
    };
    const double tx0 = crossing(a.x, dx, -kSquare), tx1 = crossing(a.x, dx, kSquare);
    const double ty0 = crossing(a.y, dy, -kSquare), ty1 = crossing(a.y, dy, kSquare);
    double tStart = 0, tEnd = 1;
    const double parameters[4] = {tx0, tx1, ty0, ty1};
    const int bits[4] = {4, 8, 16, 32};
    for (int k = 0; k < 4; ++k) {
        // A bit set in ca is clear in cb, so the segment really crosses that side and delta is not
        // 0. From x = -3.1 to 0.9 the left side is met at t = 2 / 4 = 0.5.
        if (ca & bits[k])
            tStart = std::max(tStart, parameters[k]);
        if (cb & bits[k])
            tEnd = std::min(tEnd, parameters[k]);
    }
    // The segment passes a corner outside. From (-3, 0) to (0, 3) it enters by x at 0.63 but has
    // left by y at 0.37.
    if (!(tStart < tEnd))
        return false;
    const ClipPoint a0 = a;
    auto at = [&](double t) { return ClipPoint{a0.x + t * dx, a0.y + t * dy, a0.z + t * (b.z - a0.z)}; };
    // Both ends are computed before either is assigned, because the lambda still reads b.z.
    const ClipPoint start = at(tStart), end = at(tEnd);
    a = start;
    b = end;
    return true;
}

void ProjectSegmentsDepthClipped(const ViewCamera& camera, std::size_t count, const Point3d* segments,
                                 ScreenSegment* out, std::size_t* outCount) {
    std::size_t n = 0;
    const double nearDistance = camera.GetNear(), farDistance = camera.GetFar();
    for (std::size_t i = 0; i < count; ++i) {
        const Point3d v0 = ToViewCoordinates(camera, segments[2 * i]);
        const Point3d v1 = ToViewCoordinates(camera, segments[2 * i + 1]);
        auto code = [&](const Point3d& v) {
            return (v.z < nearDistance ? 1 : 0) | (v.z > farDistance ? 2 : 0);
        };
        // Near is bit 1 and far bit 2; a point has at most one of them while near is less than
        // far, which planeAt relies on.
        const int c0 = code(v0), c1 = code(v1);
        if (c0 & c1)
            continue;
        Point3d a = v0, b = v1;
        const double dz = v1.z - v0.z;
        auto planeAt = [&](int bit) { return bit == 1 ? nearDistance : farDistance; };
        // Both cuts interpolate between the original v0 and v1, so cutting one end does not shift
        // the other. With near 1 and depths 3 and -1, the end moves to t = (1 - 3) / -4 = 0.5.
        if (c1 && dz != 0)
            b = Lerp(v0, v1, (planeAt(c1) - v0.z) / dz);
        if (c0 && dz != 0)
            a = Lerp(v0, v1, (planeAt(c0) - v0.z) / dz);
        // The near cut does not ensure a positive depth if the near distance is 0 or less, and
        // ProjectView would divide by it.
        if (camera.IsPerspective() && (a.z <= 0 || b.z <= 0))
            continue;
        WriteClipped(camera, ProjectView(camera, a), ProjectView(camera, b), out, n);
    }
    *outCount = n;
}

void ProjectSegmentsAtDepth(const ViewCamera& camera, int mode, std::size_t count, const Point3d* segments,
                            ScreenSegment* out, std::size_t* outCount) {
    std::size_t n = 0;
    // Mode 1 puts the segments at the far end of the depth range, other values at the near end.
    // The camera's near and far distances do not cut anything here.
    const double depth = mode == 1 ? 1.0 : 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        Point3d a = ToViewCoordinates(camera, segments[2 * i]);
        Point3d b = ToViewCoordinates(camera, segments[2 * i + 1]);
        if (camera.IsPerspective()) {
            // Perspective ends must lie just in front of the eye, since ProjectView divides by z;
            // parallel views need no such cut.
            constexpr double kFront = 1e-6;
            if (a.z < kFront && b.z < kFront)
                continue;
            const Point3d a0 = a, b0 = b;
            if (a0.z < kFront)
                a = Lerp(a0, b0, (kFront - a0.z) / (b0.z - a0.z));
            if (b0.z < kFront)
                b = Lerp(a0, b0, (kFront - a0.z) / (b0.z - a0.z));
        }
        ClipPoint pa = ProjectView(camera, a), pb = ProjectView(camera, b);
        // Set before clipping, so the clipped ends keep this constant depth as well.
        pa.z = pb.z = depth;
        WriteClipped(camera, pa, pb, out, n);
    }
    *outCount = n;
}

void ProjectInfiniteLines(const ViewCamera& camera, std::size_t count, const Point3d* lines,
                          ScreenSegment* out, std::size_t* outCount) {
    std::size_t n = 0;
    const Point3d& D = camera.GetDirection();
    const Point3d& P = camera.GetCameraPoint();
    // Lengthens the line to three times what the camera returns, one length more at each end,
    // before it goes to clipping.
    auto extend = [&](Point3d x, Point3d y, Point3d* segment) {
        Line3d line(x, y);
        camera.ExtendLineToFrustum(&line);
        const Point3d d = line.end - line.start;
        segment[0] = line.start - d;
        segment[1] = line.end + d;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const Point3d& p0 = lines[2 * i];
        const Point3d& p1 = lines[2 * i + 1];
        Point3d segment[2];
        if (camera.IsPerspective()) {
            // The change in depth from p0 to p1; near 0 the line runs parallel to the view plane
            // and would not meet the two planes used below.
            const double f = D.Dot(p1 - p0);
            if (std::fabs(f) >= 1e-6) {
                const PlaneEquation cameraPlane(P, D);
                const PlaneEquation farPlane(P + D * camera.GetFar(), D);
                const double t0 = -cameraPlane.Evaluate(p0) / f;
                const double t1 = -farPlane.Evaluate(p0) / f;
                Point3d x = p0 + (p1 - p0) * t0, y = p0 + (p1 - p0) * t1;
                cameraPlane.SnapToAxisPlane(x);
                farPlane.SnapToAxisPlane(y);
                segment[0] = x;
                // From the camera plane through the far plane and on to about a million times the
                // far distance, so the end comes very close to the vanishing point. The start has
                // depth 0, and ProjectSegmentsAtDepth moves it just in front of the eye.
                segment[1] = y + (y - x) * 1e6;
            } else {
                if (ToViewCoordinates(camera, p0).z < 1e-6 || ToViewCoordinates(camera, p1).z < 1e-6)
                    continue;
                extend(p0, p1, segment);
            }
        } else {
            const PlaneEquation middle(P + D * ((camera.GetNear() + camera.GetFar()) / 2), D);
            const Point3d a = middle.ProjectPoint(p0), b = middle.ProjectPoint(p1);
            // The line runs along the view direction and would show as a point, with no direction
            // to extend.
            if ((b - a).Dot(b - a) < 1e-6)
                continue;
            extend(a, b, segment);
        }
        std::size_t written = 0;
        // One segment goes in, so written is 0 or 1 and n moves on by that much.
        ProjectSegmentsAtDepth(camera, 1, 1, segment, out + n, &written);
        n += written;
    }
    *outCount = n;
}

void ExpandSegmentsToQuads(std::size_t count, const ScreenSegment* segments, float width, std::uint32_t color,
                           const LineStyleRecord& style, const ViewCamera& camera, QuadSink& sink) {
    QuadWriter writer(sink, camera, color, style);
    const float h = width / 2 + 2;
    for (std::size_t i = 0; i < count; ++i) {
        const float* s = segments[i].p;
        // A segment holds x, y, z of its start, then of its end. Those under 0.01 pixel on screen
        // are skipped, having no direction to widen.
        const Vec2 d{s[3] - s[0], s[4] - s[1]};
        const float l2 = Dot(d, d);
        if (l2 < 0.0001f)
            continue;
        const float length = std::sqrt(l2);
        const Vec2 n = Perp({d.x / length, d.y / length}, h);
        // The pattern starts again at 0 on each segment: 50 pixels at 0.1 per pixel run u from 0
        // to 5. The choice of dashes comes from the style here, while the polyline functions fix
        // it themselves.
        const float u = style.dashed ? length * style.uPerPixel : 0;
        const std::uint32_t start = writer.Pair({s[0], s[1]}, s[2], n, 0, 0);
        const std::uint32_t end = writer.Pair({s[3], s[4]}, s[5], n, u, u);
        writer.Quad(start, end);
    }
}

void ExpandPolylineSolid(std::size_t count, const Point3d* points, float width, std::uint32_t color,
                         const LineStyleRecord& style, const ViewCamera& camera, QuadSink& sink) {
    ExpandPolyline(count, points, width, color, style, camera, sink, false);
}

void ExpandPolylineDashed(std::size_t count, const Point3d* points, float width, std::uint32_t color,
                          const LineStyleRecord& style, const ViewCamera& camera, QuadSink& sink) {
    ExpandPolyline(count, points, width, color, style, camera, sink, true);
}

void ExpandDegenerateSegment(const Point3d& a, const Point3d& b, float width, std::uint32_t color,
                             const LineStyleRecord& style, const ViewCamera& camera, QuadSink& sink) {
    // For parallel views, where a line seen end-on shrinks to a point that the expansions drop.
    if (camera.IsPerspective() || std::fabs(b.x - a.x) > 0.01 || std::fabs(b.y - a.y) > 0.01)
        return;
    const Point3d m = MidPoint(a, b);
    // A horizontal stub 2 pixels long around the midpoint gives MakeLeg a direction, so a dot of 2
    // by width + 4 pixels is drawn.
    const Point3d stub[2] = {{m.x - 1, m.y, m.z}, {m.x + 1, m.y, m.z}};
    ExpandPolylineSolid(2, stub, width, color, style, camera, sink);
}

// Sign of the cross product of ab and ac with y up: (0, 0), (1, 0), (1, 1) gives 1, a left turn.
// Points in a straight line return false.
bool IsCounterClockwise2d(float ax, float ay, float bx, float by, float cx, float cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax) > 0;
}
