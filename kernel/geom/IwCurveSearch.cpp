/*
 * Finds the closest points, closest pairs, intersections and self-intersections of curves by
 * cutting them into Bezier pieces, discarding pieces by their boxes and finishing the rest with
 * Newton steps. IwBezierSpans supplies the pieces, and the curve pair searches put a PieceTree
 * over them. The intersections walk two trees together and hand the surviving pairs to PairSearch,
 * while the closest searches take the smallest box distance first from a queue. Where the spans
 * are not exact, answers are polished on the curves themselves, and Tidy then merges repeated
 * meetings. Pieces only point at their control points, so spans and arenas must outlive them.
 */
#include "kernel/geom/IwCurveSearch.h"

#include "kernel/IwContext.h"
#include "kernel/geom/IwBezierSpans.h"
#include "kernel/geom/IwCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Pieces whose control polygon turns less than this are treated as nearly straight.
constexpr double kFlatTurning = 0.35;
// A range halved 52 times is 2^-52 of its start, about the relative spacing of doubles, so deeper
// splits would hardly separate parameters. In a pair search the splits of both pieces count
// together.
constexpr int kMaxDepth = 52;

// Zero inside the box, otherwise the distance to its nearest face, edge or corner. With x from 0
// to 2 and p.x = 5, dx is max(-5, 0, 3) = 3. It serves as a lower bound for whatever the box
// encloses.
double BoxDistance(const IwExtent3d& box, const IwPoint3d& p) {
    const IwPoint3d& lo = box.GetMin();
    const IwPoint3d& hi = box.GetMax();
    const double dx = std::max({lo.x - p.x, 0.0, p.x - hi.x});
    const double dy = std::max({lo.y - p.y, 0.0, p.y - hi.y});
    const double dz = std::max({lo.z - p.z, 0.0, p.z - hi.z});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The tolerance widens each axis separately, so boxes that are diagonally a little further apart
// than the tolerance still pass. That costs some work but loses no meeting.
bool BoxesMeet(const IwExtent3d& a, const IwExtent3d& b, double tolerance) {
    return a.GetMin().x <= b.GetMax().x + tolerance && b.GetMin().x <= a.GetMax().x + tolerance &&
           a.GetMin().y <= b.GetMax().y + tolerance && b.GetMin().y <= a.GetMax().y + tolerance &&
           a.GetMin().z <= b.GetMax().z + tolerance && b.GetMin().z <= a.GetMax().z + tolerance;
}

// A piece of a curve under examination: its Bezier points and curve parameters.
struct Piece {
    // Borrowed, not owned: it points into the spans, an arena or the split buffers of a running
    // call, and is valid only as long as those are.
    const double* points;
    int degree;
    double t0, t1;
    // Linear, so splitting at u = 0.5 matches halving the parameter range. With t0 = 2 and t1 = 6,
    // u = 0.25 gives 3.
    double Param(double u) const { return t0 + u * (t1 - t0); }
};

// The parameter in [0, 1] of the piece closest to p near u.
double NewtonToPoint(const Piece& piece, const IwPoint3d& p, double u, double& distance) {
    // Minimises half the squared distance from the given start. The result is a local minimum, so
    // callers must start near the wanted one. The distance returned always belongs to the returned
    // parameter.
    IwPoint3d c;
    IwVector3d d1, d2;
    IwBezierEvaluate(piece.points, piece.degree, u, c, &d1, &d2);
    distance = c.DistanceBetween(p);
    for (int iteration = 0; iteration < 30; ++iteration) {
        const IwVector3d r = c - p;
        const double g = r.Dot(d1);
        // The second derivative of half the squared distance. Where it is not positive, a Newton
        // step would head for a maximum, so the tangent term alone is used, which keeps the step
        // downhill.
        double h = d1.Dot(d1) + r.Dot(d2);
        if (h <= 0)
            h = d1.Dot(d1);
        // A vanishing tangent gives no direction to move in. Written negated, the test stops on
        // NaN too.
        if (!(h > 0))
            break;
        double step = -g / h;
        double next = std::clamp(u + step, 0.0, 1.0);
        // The clamp has cancelled the step: the minimum lies at or beyond this end of the piece,
        // or the step is below rounding.
        if (next == u)
            break;
        IwPoint3d cn;
        IwVector3d n1, n2;
        double dn = kInf;
        // The full step is tried first, then shorter ones: 0.4, 0.2, 0.1 and so on, until the
        // point is no further away than before.
        for (int halving = 0; halving < 8; ++halving) {
            IwBezierEvaluate(piece.points, piece.degree, next, cn, &n1, &n2);
            dn = cn.DistanceBetween(p);
            if (dn <= distance)
                break;
            step *= 0.5;
            next = std::clamp(u + step, 0.0, 1.0);
        }
        // No trial helped, so the last accepted parameter and its distance stand.
        if (dn > distance)
            break;
        const double moved = std::abs(next - u);
        u = next, c = cn, d1 = n1, d2 = n2, distance = dn;
        if (moved < 1e-15)
            break;
    }
    return u;
}

// Closest points of two curves near (u, v): full Newton on the squared distance, kept inside [0, 1]².
template <typename EvalA, typename EvalB>
void NewtonTwoCurves(EvalA evalA, EvalB evalB, double lo0, double hi0, double lo1, double hi1, double& u,
                     double& v, double& distance) {
    // The bounds are arguments so that the same solve serves Bezier pieces on [0, 1] and whole
    // curves on their own intervals. The evaluators must give the point and the first two
    // derivatives. u and v are both the start and the result.
    IwPoint3d a, b;
    IwVector3d a1, a2, b1, b2;
    evalA(u, a, a1, a2);
    evalB(v, b, b1, b2);
    distance = a.DistanceBetween(b);
    for (int iteration = 0; iteration < 40 && distance > 0; ++iteration) {
        const IwVector3d r = a - b;
        // The slopes of half the squared distance along each curve. The second has a minus because
        // b enters the difference a - b negatively.
        const double gu = r.Dot(a1), gv = -r.Dot(b1);
        double huu = a1.Dot(a1) + r.Dot(a2), hvv = b1.Dot(b1) - r.Dot(b2), huv = -a1.Dot(b1);
        double det = huu * hvv - huv * huv;
        // The full second-order matrix is usable only when positive definite; otherwise its step
        // could lead to a saddle or a maximum.
        if (!(det > 1e-300 * std::max(1.0, huu * hvv)) || huu <= 0) {
            // Gauss-Newton form, then plain gradient steps along each curve.
            huu = a1.Dot(a1), hvv = b1.Dot(b1), huv = -a1.Dot(b1);
            det = huu * hvv - huv * huv;
        }
        double du, dv;
        // The determinant fades as the tangents become parallel, and dividing by it would throw
        // the step far away. Each parameter then takes its own one-dimensional step, or none where
        // its tangent vanishes.
        if (det > 1e-14 * std::max(1e-300, huu * hvv)) {
            du = -(hvv * gu - huv * gv) / det;
            dv = -(huu * gv - huv * gu) / det;
        } else {
            du = huu > 0 ? -gu / huu : 0;
            dv = hvv > 0 ? -gv / hvv : 0;
        }
        double nu = std::clamp(u + du, lo0, hi0), nv = std::clamp(v + dv, lo1, hi1);
        // Both parameters are held at their bounds or the step has vanished, so another round
        // would repeat this one.
        if (nu == u && nv == v)
            break;
        IwPoint3d an, bn;
        IwVector3d an1, an2, bn1, bn2;
        double dn = kInf;
        // Both steps shrink by the same factor, which keeps their direction except where the
        // bounds cut it.
        for (int halving = 0; halving < 10; ++halving) {
            evalA(nu, an, an1, an2);
            evalB(nv, bn, bn1, bn2);
            dn = an.DistanceBetween(bn);
            if (dn <= distance)
                break;
            du *= 0.5, dv *= 0.5;
            nu = std::clamp(u + du, lo0, hi0), nv = std::clamp(v + dv, lo1, hi1);
        }
        // The outputs still hold the last accepted pair, so leaving here never makes the answer
        // worse than the start.
        if (dn > distance)
            break;
        const double moved = std::abs(nu - u) + std::abs(nv - v);
        u = nu, v = nv, a = an, b = bn, a1 = an1, a2 = an2, b1 = bn1, b2 = bn2, distance = dn;
        // The limit grows with the parameters, because on whole curves they may be large and an
        // absolute 1e-15 would lie below their rounding.
        if (moved < 1e-15 * (1 + std::abs(u) + std::abs(v)))
            break;
    }
}

// Parameters of the closest points of the segments p0-p1 and q0-q1 (in [0, 1]).
void ChordGuess(const IwPoint3d& p0, const IwPoint3d& p1, const IwPoint3d& q0, const IwPoint3d& q1, double& s,
                double& t) {
    // Solves for the two lines first, then recomputes each parameter against the clamped other
    // one. For (0,0)-(4,0) and (1,-1)-(1,1): a = 16, e = 4, b = 0, c = -4, f = 2, so s = 16/64 =
    // 0.25 and t = 2/4 = 0.5, the crossing at (1,0).
    const IwVector3d d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const double a = d1.Dot(d1), e = d2.Dot(d2), f = d2.Dot(r), c = d1.Dot(r), b = d1.Dot(d2);
    const double denom = a * e - b * b;
    // Parallel or zero-length segments have no single answer here, so the middle is taken and the
    // next two lines adapt to it.
    s = denom > 1e-300 ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.5;
    t = e > 0 ? std::clamp((b * s + f) / e, 0.0, 1.0) : 0.5;
    s = a > 0 ? std::clamp((b * t - c) / a, 0.0, 1.0) : 0.5;
}

// The parameter in [0, 1] of the point of segment q0-q1 closest to p.
double SegmentParam(const IwPoint3d& p, const IwPoint3d& q0, const IwPoint3d& q1) {
    const IwVector3d d = q1 - q0;
    const double l = d.Dot(d);
    // A segment of no length gives 0.5, which avoids a division by zero.
    return l > 0 ? std::clamp((p - q0).Dot(d) / l, 0.0, 1.0) : 0.5;
}

// ---- Pair search -------------------------------------------------------------------------------------

class PairSearch {
public:
    // Meetings are appended to out, which must outlive the search. The tolerance is a distance in
    // space, while the two gaps are parameter differences on A and B that count as the same place.
    PairSearch(double tolerance, double gapA, double gapB, std::vector<IwCurveMeeting>& out)
        : m_tol(tolerance), m_gapA(gapA), m_gapB(gapB), m_out(out) {}

    // corner: the pieces are neighbours on one curve, A ending where B starts (self-intersection).
    void Run(const Piece& a, const Piece& b, bool corner) { Recurse(a, b, corner, corner, corner, 0); }

    size_t Leaves() const { return m_leaves; }

private:
    // Discards the pair, solves it as a leaf, or halves one piece and tries both halves. corner
    // stays fixed for the whole descent, while aAtCorner and bAtCorner tell whether the current
    // pieces still reach the shared end.
    void Recurse(const Piece& a, const Piece& b, bool corner, bool aAtCorner, bool bAtCorner, int depth) {
        // Once the leaf budget is spent the remaining pairs return at once, and the meetings found
        // up to then stay in the output.
        if (m_leaves > kMaxLeaves)
            return;
        const IwExtent3d boxA = IwBezierBox(a.points, a.degree), boxB = IwBezierBox(b.points, b.degree);
        if (!BoxesMeet(boxA, boxB, m_tol))
            return;
        const double turnA = IwBezierTurning(a.points, a.degree), turnB = IwBezierTurning(b.points, b.degree);
        if (corner && aAtCorner && bAtCorner) {
            // Two neighbours turning less than a half turn together meet only at their shared end.
            const IwVector3d lastA =
                IwBezierPoint(a.points, a.degree) - IwBezierPoint(a.points, a.degree - 1);
            const IwVector3d firstB = IwBezierPoint(b.points, 1) - IwBezierPoint(b.points, 0);
            const double la = lastA.Length(), lb = firstB.Length();
            // The angle between the last leg of A and the first leg of B. A leg of no length has
            // no direction, so 3.2 stands in, which is above the limit below and keeps the pair
            // from being dropped.
            const double joint =
                la > 0 && lb > 0 ? std::acos(std::clamp(lastA.Dot(firstB) / (la * lb), -1.0, 1.0)) : 3.2;
            // The limit 2.5 stays well under a half turn of about 3.14. Turns of 0.9 and 0.8 with
            // a joint of 0.1 add up to 1.8, so the pair is dropped.
            if (turnA + turnB + joint < 2.5)
                return;
        }
        const bool flatA = turnA < kFlatTurning, flatB = turnB < kFlatTurning;
        const bool atCorner = corner && aAtCorner && bAtCorner;
        // Ends the descent where the tests below never settle, such as curves that stay tangent at
        // each scale.
        if (depth >= kMaxDepth) {
            Leaf(a, b, atCorner);
            return;
        }
        if (flatA && flatB) {
            // One solve per pair finds one meeting: solve once the pair can hold no more than one. That is
            // so when no tangent of the one is parallel to one of the other, or when both pieces lie so
            // close to their chords that all their meetings are one place within tolerance.
            const double nearlyStraight = 0.25 * m_tol;
            // Either condition is enough. The cones rule out a second meeting by direction, and
            // the flatness test allows a quarter of the tolerance for each piece.
            if (IwTangentConesApart(IwBezierTangentCone(a.points, a.degree),
                                    IwBezierTangentCone(b.points, b.degree)) ||
                (IwBezierFlatness(a.points, a.degree) <= nearlyStraight &&
                 IwBezierFlatness(b.points, b.degree) <= nearlyStraight)) {
                Leaf(a, b, atCorner);
                return;
            }
            // Long parallel stretches would otherwise be split down to the depth limit, so a
            // recorded overlap ends the descent here. Neighbours still touching at their shared
            // end are left out of this test.
            if (!atCorner && MayOverlap(a, b) && Overlap(a, b))
                return;
        }
        const double sizeA = boxA.GetMax().DistanceBetween(boxA.GetMin());
        const double sizeB = boxB.GetMax().DistanceBetween(boxB.GetMin());
        // Between two flat pieces the one turning more is split, and equal turning goes by box
        // size. With one flat piece the curved one is split, and with none the one with the larger
        // box.
        const bool splitA = flatA && flatB ? (turnA != turnB ? turnA > turnB : sizeA >= sizeB)
                                           : flatB || (!flatA && sizeA >= sizeB);
        // Each level of the recursion has its own buffers. The halves passed down point into them,
        // so they must not be kept after this call returns.
        double left[4 * (IwBezierSpans::kMaxDegree + 1)], right[4 * (IwBezierSpans::kMaxDegree + 1)];
        if (splitA) {
            IwBezierSplit(a.points, a.degree, 0.5, left, right);
            const double mid = 0.5 * (a.t0 + a.t1);
            // A meets B at its end, so its left half no longer touches the corner and only the
            // right half inherits the flag.
            Recurse({left, a.degree, a.t0, mid}, b, corner, false, bAtCorner, depth + 1);
            Recurse({right, a.degree, mid, a.t1}, b, corner, aAtCorner, bAtCorner, depth + 1);
        } else {
            IwBezierSplit(b.points, b.degree, 0.5, left, right);
            const double mid = 0.5 * (b.t0 + b.t1);
            Recurse(a, {left, b.degree, b.t0, mid}, corner, aAtCorner, bAtCorner, depth + 1);
            // B starts at the corner, so here it is the right half that loses the flag.
            Recurse(a, {right, b.degree, mid, b.t1}, corner, aAtCorner, false, depth + 1);
        }
    }

    // Straight pieces within tolerance of each other overlap; curved ones only when they bend by more than
    // the tolerance: a curve within tolerance of another over a stretch where it bends less is a touch.
    bool MayOverlap(const Piece& a, const Piece& b) const {
        // With a tolerance of 0.01, two pieces flatter than 1e-5 may overlap, and so may a pair
        // where one bends by more than 0.01. Anything between is left to be solved as a touch.
        const double fa = IwBezierFlatness(a.points, a.degree), fb = IwBezierFlatness(b.points, b.degree);
        const double straight = 1e-3 * m_tol;
        return (fa <= straight && fb <= straight) || std::max(fa, fb) > m_tol;
    }

    // Nearly parallel pieces whose ends lie on each other overlap: the overlap is recorded.
    bool Overlap(const Piece& a, const Piece& b) {
        // Returns true only when an overlap has been recorded. The caller then stops searching
        // this pair, so a false true would lose meetings.
        const IwPoint3d a0 = IwBezierPoint(a.points, 0), a1 = IwBezierPoint(a.points, a.degree);
        const IwPoint3d b0 = IwBezierPoint(b.points, 0), b1 = IwBezierPoint(b.points, b.degree);
        const IwVector3d da = a1 - a0, db = b1 - b0;
        const double la = da.Length(), lb = db.Length();
        // The chords must be within about 2.6 degrees of parallel. The absolute value lets curves
        // running in opposite directions overlap too.
        if (la > 0 && lb > 0 && std::abs(da.Dot(db)) > 0.999 * la * lb) {
            struct End {
                double u, v;
            };
            // Up to four entries, one for each piece end that lies on the other piece. If A runs
            // from 0 to 10 on a line and B from 6 to 14, A's end gives u = 1, v = 0.5 and B's
            // start gives u = 0.6, v = 0, so the overlap is u from 0.6 to 1.
            std::vector<End> ends;
            double d = 0;
            for (double u : {0.0, 1.0}) {
                const IwPoint3d p = u == 0 ? a0 : a1;
                // The projection on the chord is the start for the solve, which is close because
                // the overlap test is meant for nearly straight pieces.
                const double v = NewtonToPoint(b, p, SegmentParam(p, b0, b1), d);
                if (d <= m_tol)
                    ends.push_back({u, v});
            }
            for (double v : {0.0, 1.0}) {
                const IwPoint3d q = v == 0 ? b0 : b1;
                const double u = NewtonToPoint(a, q, SegmentParam(q, a0, a1), d);
                if (d <= m_tol)
                    ends.push_back({u, v});
            }
            if (ends.size() >= 2) {
                auto [lo, hi] = std::minmax_element(ends.begin(), ends.end(),
                                                    [](const End& x, const End& y) { return x.u < y.u; });
                // Pieces that only touch end to end give two entries for the same place. Their
                // span in A's parameter is then about zero and does not count as an overlap.
                if (a.Param(hi->u) - a.Param(lo->u) > m_gapA) {
                    // The middle must lie on B too (curved pieces may touch only at their ends).
                    const double um = 0.5 * (lo->u + hi->u);
                    IwPoint3d pm;
                    IwBezierEvaluate(a.points, a.degree, um, pm);
                    double vm = 0.5 * (lo->v + hi->v), dm = 0;
                    // Only the distance matters here; the parameter found is not needed, and the
                    // mean of the two v values is just a start.
                    NewtonToPoint(b, pm, vm, dm);
                    if (dm <= m_tol) {
                        IwCurveMeeting m;
                        m.overlap = true;
                        // The ends are ordered along A. On B they keep their partners, so b0 is
                        // greater than b1 when the curves run against each other.
                        m.a0 = a.Param(lo->u), m.b0 = b.Param(lo->v);
                        m.a1 = a.Param(hi->u), m.b1 = b.Param(hi->v);
                        m_out.push_back(m);
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // Reports at most one meeting for the pair, so Recurse must come here only when one is enough
    // or the depth has run out.
    void Leaf(const Piece& a, const Piece& b, bool atCorner) {
        ++m_leaves;
        // Recurse can reach this point by the cone, flatness or depth test without having tried
        // for an overlap.
        if (!atCorner && MayOverlap(a, b) && Overlap(a, b))
            return;
        const IwPoint3d a0 = IwBezierPoint(a.points, 0), a1 = IwBezierPoint(a.points, a.degree);
        const IwPoint3d b0 = IwBezierPoint(b.points, 0), b1 = IwBezierPoint(b.points, b.degree);
        double u = 0.5, v = 0.5;
        ChordGuess(a0, a1, b0, b1, u, v);
        // For neighbours the shared end, u = 1 and v = 0, is a trivial answer at distance zero
        // that would draw the solve to it.
        if (atCorner) {
            // Start away from the shared end.
            u = std::min(u, 0.5), v = std::max(v, 0.5);
        }
        double distance = kInf;
        auto evalA = [&](double x, IwPoint3d& p, IwVector3d& d1, IwVector3d& d2) {
            IwBezierEvaluate(a.points, a.degree, x, p, &d1, &d2);
        };
        auto evalB = [&](double x, IwPoint3d& p, IwVector3d& d1, IwVector3d& d2) {
            IwBezierEvaluate(b.points, b.degree, x, p, &d1, &d2);
        };
        NewtonTwoCurves(evalA, evalB, 0.0, 1.0, 0.0, 1.0, u, v, distance);
        if (distance > m_tol)
            return;
        const double ta = a.Param(u), tb = b.Param(v);
        // The solve ended at the joint after all, which is where the curve continues and not a
        // meeting. Both parameters must be there: a curve passing through its joint again later is
        // kept.
        if (atCorner && std::abs(ta - a.t1) <= m_gapA && std::abs(tb - b.t0) <= m_gapB)
            return;
        IwCurveMeeting m;
        // A single place is stored with equal start and end parameters, so later steps can read
        // either.
        m.a0 = m.a1 = ta;
        m.b0 = m.b1 = tb;
        m.distance = distance;
        m_out.push_back(m);
    }

    // The count runs over the life of the object, so the budget is shared by the pairs given to
    // Run and not renewed for each.
    static constexpr size_t kMaxLeaves = 2000000;
    double m_tol, m_gapA, m_gapB;
    std::vector<IwCurveMeeting>& m_out;
    size_t m_leaves = 0;
};

// A binary tree of boxes over consecutive pieces.
class PieceTree {
public:
    // The tree keeps a reference to the vector, which must outlive it unchanged, and it stays
    // without nodes when there are no pieces.
    explicit PieceTree(const std::vector<Piece>& pieces) : m_pieces(pieces) {
        if (!pieces.empty()) {
            // A binary tree with n leaves has 2n - 1 nodes: 5 pieces make 9.
            m_nodes.reserve(2 * pieces.size());
            Build(0, pieces.size());
        }
    }
    struct Node {
        IwExtent3d box;
        // The node covers the pieces lo up to but not including hi. A leaf covers one piece, and
        // its children stay -1.
        size_t lo, hi;
        int left = -1, right = -1;
    };
    const Node& operator[](int i) const { return m_nodes[static_cast<size_t>(i)]; }
    bool Empty() const { return m_nodes.empty(); }

private:
    // Reserves its own slot before building the children, so the root is always node 0, where the
    // walks start. Five pieces divide into [0, 2) and [2, 5).
    int Build(size_t lo, size_t hi) {
        const int index = static_cast<int>(m_nodes.size());
        m_nodes.push_back({IwExtent3d(), lo, hi});
        IwExtent3d box;
        if (hi - lo == 1) {
            box = IwBezierBox(m_pieces[lo].points, m_pieces[lo].degree);
        } else {
            const size_t mid = lo + (hi - lo) / 2;
            const int l = Build(lo, mid), r = Build(mid, hi);
            box = m_nodes[static_cast<size_t>(l)].box;
            box.Union(m_nodes[static_cast<size_t>(r)].box);
            // Nodes are reached by index because the recursion has appended to the vector since
            // this one was added.
            m_nodes[static_cast<size_t>(index)].left = l;
            m_nodes[static_cast<size_t>(index)].right = r;
        }
        m_nodes[static_cast<size_t>(index)].box = box;
        return index;
    }

    const std::vector<Piece>& m_pieces;
    std::vector<Node> m_nodes;
};

// Calls leaf(i, j) for every pair of pieces of the two trees whose boxes come within tolerance. With the
// same tree twice (self) every unordered pair of distinct pieces is visited once.
template <typename Leaf>
void WalkMeetingPieces(const PieceTree& ta, const PieceTree& tb, bool self, double tolerance, Leaf leaf) {
    // Starts from the two roots, so neither tree may be empty. The explicit stack takes the place
    // of recursion.
    std::vector<std::pair<int, int>> stack{{0, 0}};
    while (!stack.empty()) {
        // Copied out, since the entry is gone after the pop and the pushes below may move the
        // stack's storage.
        auto [na, nb] = stack.back();
        stack.pop_back();
        const PieceTree::Node& x = ta[na];
        const PieceTree::Node& y = tb[nb];
        // A node against itself divides into left-left, right-right and one mixed pair, which is
        // why no pair comes up twice. Pieces 0, 1, 2 give (0,1), (0,2) and (1,2). A leaf against
        // itself is dropped, so the caller must supply pieces that do not cross themselves.
        if (self && na == nb) {
            if (x.left >= 0) {
                stack.push_back({x.left, x.left});
                stack.push_back({x.right, x.right});
                stack.push_back({x.left, x.right});
            }
            continue;
        }
        if (!BoxesMeet(x.box, y.box, tolerance))
            continue;
        const bool leafA = x.left < 0, leafB = y.left < 0;
        if (leafA && leafB) {
            leaf(x.lo, y.lo);
            continue;
        }
        // The node covering more pieces is divided, so both sides shrink at a similar pace and
        // their boxes stay comparable in size.
        if (!leafA && (leafB || x.hi - x.lo >= y.hi - y.lo)) {
            stack.push_back({x.right, nb});
            stack.push_back({x.left, nb});
        } else {
            stack.push_back({na, y.right});
            stack.push_back({na, y.left});
        }
    }
}

// The pieces point into the spans' storage, so the spans must be kept for as long as the pieces
// are used.
std::vector<Piece> PiecesOf(const IwBezierSpans& spans) {
    std::vector<Piece> pieces;
    pieces.reserve(spans.GetCount());
    for (size_t i = 0; i < spans.GetCount(); ++i) {
        const IwBezierView view = spans.Get(i);
        pieces.push_back({view.points, view.degree, view.t0, view.t1});
    }
    return pieces;
}

// Polishes a meeting found on converted forms on the curves themselves.
void PolishMeeting(const IwCurve& a, const IwExtent1d& ia, const IwCurve& b, const IwExtent1d& ib,
                   IwCurveMeeting& m) {
    // Adapts a curve to the evaluator form NewtonTwoCurves expects. The curve is held by reference
    // and used only during the calls below.
    auto eval = [](const IwCurve& curve) {
        return [&curve](double t, IwPoint3d& p, IwVector3d& d1, IwVector3d& d2) {
            IwVector3d r[3];
            curve.Evaluate(t, 2, IW_EVAL_FROM_ABOVE, r);
            p = r[0], d1 = r[1], d2 = r[2];
        };
    };
    double d = 0;
    // Works on the whole intervals and not on the piece, so an answer stopped at a piece's edge
    // can move across it.
    NewtonTwoCurves(eval(a), eval(b), ia.GetMin(), ia.GetMax(), ib.GetMin(), ib.GetMax(), m.a0, m.b0, d);
    // An overlap has its two ends polished separately and keeps its stored distance. A place has
    // one point, which is copied to its other end together with the new distance.
    if (m.overlap)
        NewtonTwoCurves(eval(a), eval(b), ia.GetMin(), ia.GetMax(), ib.GetMin(), ib.GetMax(), m.a1, m.b1, d);
    else
        m.a1 = m.a0, m.b1 = m.b0, m.distance = d;
}

// Sorts meetings by A, merges touching overlaps, drops places inside overlaps and repeats of one place.
void Tidy(const IwCurve& a, const IwCurve& b, double tolerance, double gapA, double gapB,
          std::vector<IwCurveMeeting>& meetings) {
    // The two kinds are handled apart: overlaps are joined first, so that places can then be
    // checked against their full extent.
    std::vector<IwCurveMeeting> overlaps, places;
    for (IwCurveMeeting& m : meetings) {
        // After this a0 is the lower end. The B parameters are swapped along with it so that each
        // end still names one place on both curves.
        if (m.overlap && m.a0 > m.a1)
            std::swap(m.a0, m.a1), std::swap(m.b0, m.b1);
        (m.overlap ? overlaps : places).push_back(m);
    }
    std::sort(overlaps.begin(), overlaps.end(),
              [](const IwCurveMeeting& x, const IwCurveMeeting& y) { return x.a0 < y.a0; });
    std::vector<IwCurveMeeting> merged;
    for (const IwCurveMeeting& m : overlaps) {
        // Subdivision cuts one overlap into several. Ranges of A from 0 to 0.4 and from 0.4 to 1
        // become 0 to 1, and b1 is taken over with a1 so the ends still match.
        if (!merged.empty() && m.a0 <= merged.back().a1 + gapA) {
            if (m.a1 > merged.back().a1)
                merged.back().a1 = m.a1, merged.back().b1 = m.b1;
            continue;
        }
        merged.push_back(m);
    }
    std::sort(places.begin(), places.end(),
              [](const IwCurveMeeting& x, const IwCurveMeeting& y) { return x.a0 < y.a0; });
    std::vector<IwCurveMeeting> kept;
    // Runs parallel to kept: entry k is the position of meeting k, and the two must change
    // together.
    std::vector<IwPoint3d> keptPoints;
    for (const IwCurveMeeting& m : places) {
        bool inside = false;
        // Both parameters are compared, because B may pass the same stretch of A a second time
        // elsewhere, and that is a separate meeting. B's range is put in order first, as it may
        // run backwards.
        for (const IwCurveMeeting& o : merged)
            inside = inside || (m.a0 >= o.a0 - gapA && m.a0 <= o.a1 + gapA &&
                                m.b0 >= std::min(o.b0, o.b1) - gapB && m.b0 <= std::max(o.b0, o.b1) + gapB);
        if (inside)
            continue;
        IwPoint3d pa, pb;
        a.EvaluatePoint(m.a0, pa);
        b.EvaluatePoint(m.b0, pb);
        const IwPoint3d p = (pa + pb) * 0.5;
        bool repeat = false;
        // Compares with the kept places and not just the last one, since sorting by A can put
        // meetings with quite different B parameters between two repeats.
        for (size_t k = 0; k < kept.size() && !repeat; ++k) {
            bool near =
                std::abs(kept[k].a0 - m.a0) <= 1e3 * gapA && std::abs(kept[k].b0 - m.b0) <= 1e3 * gapB;
            if (!near && keptPoints[k].DistanceBetween(p) <= tolerance) {
                // Two answers within tolerance of one place along both curves are one meeting (a touch, or
                // a crossing so shallow that the curves are within tolerance all the way between).
                IwPoint3d ma, mb;
                // Halfway between the two parameters on each curve. For a loop that returns to the
                // same point these midpoints lie out on the loop, so its two passes stay separate.
                a.EvaluatePoint(0.5 * (kept[k].a0 + m.a0), ma);
                b.EvaluatePoint(0.5 * (kept[k].b0 + m.b0), mb);
                near = ma.DistanceBetween(p) <= tolerance && mb.DistanceBetween(p) <= tolerance;
            }
            // Close parameters alone are not enough: the points must also agree within tolerance,
            // or the parameters within the much narrower gap.
            if (near && (keptPoints[k].DistanceBetween(p) <= tolerance ||
                         (std::abs(kept[k].a0 - m.a0) <= gapA && std::abs(kept[k].b0 - m.b0) <= gapB))) {
                repeat = true;
                // Of two repeats the one with the smaller distance stays, whichever came first.
                if (m.distance < kept[k].distance)
                    kept[k] = m, keptPoints[k] = p;
            }
        }
        if (!repeat)
            kept.push_back(m), keptPoints.push_back(p);
    }
    // The merged overlaps rejoin the places, and the second sort restores the order along A for
    // the whole list.
    kept.insert(kept.end(), merged.begin(), merged.end());
    std::sort(kept.begin(), kept.end(),
              [](const IwCurveMeeting& x, const IwCurveMeeting& y) { return x.a0 < y.a0; });
    meetings = std::move(kept);
}

// How far apart two parameters may be and still count as one: 1e-8 for an interval of length 10.
// The floor of 1e-12 keeps it above zero for an interval of no length.
double Gap(const IwExtent1d& interval) {
    return std::max(1e-12, 1e-9 * interval.GetLength());
}

} // namespace

// Best-first search: the piece whose box is nearest is examined first, and the search ends when no
// box can beat the best distance by then. Candidates within tolerance of the smallest distance are
// appended to out, which is not cleared. Returns false only when the curve gives no spans.
bool IwFindClosestParameters(const IwCurve& curve, const IwExtent1d& interval, const IwPoint3d& point,
                             double tolerance, std::vector<IwCurveCandidate>& out) {
    const IwBezierSpans spans(curve, interval);
    if (spans.IsEmpty())
        return false;
    tolerance = std::max(tolerance, 0.0);
    const int p = spans.GetDegree();
    const size_t stride = spans.Stride();
    double best = kInf;
    // The ends of a Bezier piece lie on the curve, so their distances are real upper bounds.
    // Having one before the queue is filled lets far pieces be skipped at once.
    for (size_t i = 0; i < spans.GetCount(); ++i) {
        const IwBezierView view = spans.Get(i);
        best = std::min(best, IwBezierPoint(view.points, 0).DistanceBetween(point));
        best = std::min(best, IwBezierPoint(view.points, p).DistanceBetween(point));
    }
    struct Node {
        double bound;
        // A position in the arena and not a pointer, because the arena moves as it grows.
        size_t offset;
        double t0, t1;
        int depth;
        // Reversed on purpose: std::priority_queue hands out its greatest element, and here that
        // must be the smallest bound.
        bool operator<(const Node& o) const { return bound > o.bound; }
    };
    std::vector<double> arena;
    std::priority_queue<Node> queue;
    for (size_t i = 0; i < spans.GetCount(); ++i) {
        const IwBezierView view = spans.Get(i);
        const double bound = BoxDistance(IwBezierBox(view.points, p), point);
        // The tolerance is added so that near ties survive; cutting at best alone would leave out
        // other places equally close.
        if (bound > best + tolerance)
            continue;
        const size_t offset = arena.size();
        arena.insert(arena.end(), view.points, view.points + stride);
        queue.push({bound, offset, view.t0, view.t1, 0});
    }
    std::vector<IwCurveCandidate> found;
    // The interval's ends are candidates in their own right, since the minimum may lie there with
    // no vanishing slope.
    for (double t : {interval.GetMin(), interval.GetMax()}) {
        IwPoint3d c;
        if (curve.EvaluatePoint(t, c) == IW_SUCCESS)
            found.push_back({t, c.DistanceBetween(point)});
    }
    double left[4 * (IwBezierSpans::kMaxDegree + 1)], right[4 * (IwBezierSpans::kMaxDegree + 1)];
    while (!queue.empty()) {
        const Node node = queue.top();
        queue.pop();
        // The queue is ordered by bound, so the remaining pieces are at least as far away as this
        // one and the search is finished.
        if (node.bound > best + tolerance)
            break;
        // Valid only until the arena grows. The split below reads it into separate buffers before
        // anything is inserted.
        const double* points = arena.data() + node.offset;
        if (node.depth >= kMaxDepth || IwBezierTurning(points, p) < kFlatTurning) {
            const Piece piece{points, p, node.t0, node.t1};
            double u = 0, d = kInf;
            // The nearest of the start, middle and end is the start for the solve, which could
            // otherwise settle on the wrong local minimum.
            for (double start : {0.0, 0.5, 1.0}) {
                IwPoint3d c;
                IwBezierEvaluate(points, p, start, c);
                const double ds = c.DistanceBetween(point);
                if (ds < d)
                    d = ds, u = start;
            }
            u = NewtonToPoint(piece, point, u, d);
            found.push_back({piece.Param(u), d});
            best = std::min(best, d);
            continue;
        }
        IwBezierSplit(points, p, 0.5, left, right);
        // The split point lies on the curve, so it can lower the best distance before the halves
        // are tested against it.
        best = std::min(best, IwBezierPoint(right, 0).DistanceBetween(point));
        const double mid = 0.5 * (node.t0 + node.t1);
        for (int side = 0; side < 2; ++side) {
            const double* half = side == 0 ? left : right;
            const double bound = BoxDistance(IwBezierBox(half, p), point);
            if (bound > best + tolerance)
                continue;
            const size_t offset = arena.size();
            arena.insert(arena.end(), half, half + stride);
            queue.push({bound, offset, side == 0 ? node.t0 : mid, side == 0 ? mid : node.t1, node.depth + 1});
        }
    }
    if (!spans.IsExact()) {
        // Polish on the curve itself (its parameters differ from the converted form's).
        for (IwCurveCandidate& c : found) {
            double t = c.t;
            for (int iteration = 0; iteration < 30; ++iteration) {
                IwVector3d r[3];
                if (curve.Evaluate(t, 2, IW_EVAL_FROM_ABOVE, r) != IW_SUCCESS)
                    break;
                const IwVector3d diff = r[0] - point;
                // The same fallback to the tangent term as in NewtonToPoint, but the steps are
                // taken in full without halving.
                double h = r[1].Dot(r[1]) + diff.Dot(r[2]);
                if (h <= 0)
                    h = r[1].Dot(r[1]);
                if (!(h > 0))
                    break;
                const double next = std::clamp(t - diff.Dot(r[1]) / h, interval.GetMin(), interval.GetMax());
                if (std::abs(next - t) < 1e-15 * (1 + std::abs(t))) {
                    t = next;
                    break;
                }
                t = next;
            }
            IwPoint3d q;
            curve.EvaluatePoint(t, q);
            // Steps without halving can end further away, so the result is accepted only if it is
            // no worse than before by more than the tolerance.
            if (q.DistanceBetween(point) <= c.distance + tolerance)
                c = {t, q.DistanceBetween(point)};
        }
    }
    // Taken anew from the candidates, because polishing may have changed the distances since best
    // was set.
    double smallest = kInf;
    for (const IwCurveCandidate& c : found)
        smallest = std::min(smallest, c.distance);
    // Repeats are not removed: two neighbouring pieces may both report their shared end, so
    // callers can receive one place several times.
    for (const IwCurveCandidate& c : found)
        if (c.distance <= smallest + tolerance)
            out.push_back(c);
    return true;
}

namespace {

// Zero when the boxes overlap. With x from 0 to 1 and from 3 to 4, dx is max(-4, 0, 2) = 2. No two
// points of the boxes are closer than the result, which is what lets the search discard pairs.
double BoxBoxDistance(const IwExtent3d& a, const IwExtent3d& b) {
    const double dx = std::max({a.GetMin().x - b.GetMax().x, 0.0, b.GetMin().x - a.GetMax().x});
    const double dy = std::max({a.GetMin().y - b.GetMax().y, 0.0, b.GetMin().y - a.GetMax().y});
    const double dz = std::max({a.GetMin().z - b.GetMax().z, 0.0, b.GetMin().z - a.GetMax().z});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

// The same best-first search for two curves. It descends the two trees first and then splits the
// Bezier pieces themselves, with both kinds of pair in one queue so that the nearest is always
// taken next.
bool IwFindClosestCurvePair(const IwCurve& a, const IwExtent1d& ia, const IwCurve& b, const IwExtent1d& ib,
                            double tolerance, std::vector<IwCurveMeeting>& out) {
    const IwBezierSpans spansA(a, ia), spansB(b, ib);
    if (spansA.IsEmpty() || spansB.IsEmpty())
        return false;
    tolerance = std::max(tolerance, 0.0);
    const std::vector<Piece> piecesA = PiecesOf(spansA), piecesB = PiecesOf(spansB);
    const PieceTree treeA(piecesA), treeB(piecesB);
    const int pa = spansA.GetDegree(), pb = spansB.GetDegree();
    const size_t strideA = spansA.Stride(), strideB = spansB.Stride();
    // Queue items: a pair of tree nodes, or a pair of Bezier pieces held in the arena.
    struct Item {
        double bound;
        // Tells which fields count: the arena offsets, parameters and depth when true, the node
        // indices na and nb when false.
        bool pieces;
        int na, nb;
        size_t offA, offB;
        double a0, a1, b0, b1;
        int depth;
        // Reversed so that the queue yields the smallest bound first.
        bool operator<(const Item& o) const { return bound > o.bound; }
    };
    std::vector<double> arena;
    std::priority_queue<Item> queue;
    double best = kInf;
    // Distances between the ends of the first and last pieces are real distances between the
    // curves, so they give a first upper bound.
    for (const IwBezierView& x : {spansA.Get(0), spansA.Get(spansA.GetCount() - 1)})
        for (const IwBezierView& y : {spansB.Get(0), spansB.Get(spansB.GetCount() - 1)})
            for (int i : {0, pa})
                for (int j : {0, pb})
                    best = std::min(best,
                                    IwBezierPoint(x.points, i).DistanceBetween(IwBezierPoint(y.points, j)));
    queue.push({BoxBoxDistance(treeA[0].box, treeB[0].box), false, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    std::vector<IwCurveMeeting> found;
    // At least 1, so that the cap on the loop below cannot be zero and stop the search before it
    // starts.
    const size_t limit = static_cast<size_t>(std::max(1L, a.GetContext().GetMaxSolutions()));
    double leftA[4 * (IwBezierSpans::kMaxDegree + 1)], rightA[4 * (IwBezierSpans::kMaxDegree + 1)];
    auto pushPieces = [&](const double* x, double a0, double a1, const double* y, double b0, double b1,
                          int depth) {
        const double bound = BoxBoxDistance(IwBezierBox(x, pa), IwBezierBox(y, pb));
        if (bound > best + tolerance)
            return;
        const size_t offA = arena.size();
        // x and y must not point into the arena, since this insert may move it while they are
        // being read.
        arena.insert(arena.end(), x, x + strideA);
        const size_t offB = arena.size();
        arena.insert(arena.end(), y, y + strideB);
        queue.push({bound, true, 0, 0, offA, offB, a0, a1, b0, b1, depth});
    };
    // Coincident stretches could yield leaves almost without end, so their number is capped. The
    // factor 64 leaves room for the many that name one place and are merged later.
    while (!queue.empty() && found.size() < 64 * limit) {
        const Item item = queue.top();
        queue.pop();
        if (item.bound > best + tolerance)
            break;
        if (!item.pieces) {
            const PieceTree::Node& x = treeA[item.na];
            const PieceTree::Node& y = treeB[item.nb];
            const bool leafA = x.left < 0, leafB = y.left < 0;
            if (leafA && leafB) {
                const Piece& u = piecesA[x.lo];
                const Piece& v = piecesB[y.lo];
                pushPieces(u.points, u.t0, u.t1, v.points, v.t0, v.t1, 0);
                continue;
            }
            // Divides the node covering more pieces, as WalkMeetingPieces does.
            const bool splitA = !leafA && (leafB || x.hi - x.lo >= y.hi - y.lo);
            const int children[2] = {splitA ? x.left : y.left, splitA ? x.right : y.right};
            for (int child : children) {
                const int na = splitA ? child : item.na, nb = splitA ? item.nb : child;
                const double bound = BoxBoxDistance(treeA[na].box, treeB[nb].box);
                if (bound <= best + tolerance)
                    queue.push({bound, false, na, nb, 0, 0, 0, 0, 0, 0, 0});
            }
            continue;
        }
        // Copies: the arena may grow below.
        std::vector<double> x(arena.begin() + static_cast<std::ptrdiff_t>(item.offA),
                              arena.begin() + static_cast<std::ptrdiff_t>(item.offA + strideA));
        std::vector<double> y(arena.begin() + static_cast<std::ptrdiff_t>(item.offB),
                              arena.begin() + static_cast<std::ptrdiff_t>(item.offB + strideB));
        // The ends of the shrinking pieces lie on the curves, so they keep lowering the upper
        // bound and cut the queue earlier.
        for (int i : {0, pa})
            for (int j : {0, pb})
                best = std::min(best, IwBezierPoint(x.data(), i).DistanceBetween(IwBezierPoint(y.data(), j)));
        const double turnA = IwBezierTurning(x.data(), pa), turnB = IwBezierTurning(y.data(), pb);
        // Once both pieces are flat, one solve from the closest points of their chords stands for
        // the pair. The depth limit forces the same where the turning never falls far enough.
        if ((turnA < kFlatTurning && turnB < kFlatTurning) || item.depth >= kMaxDepth) {
            const Piece u{x.data(), pa, item.a0, item.a1}, v{y.data(), pb, item.b0, item.b1};
            double s = 0.5, t = 0.5, d = kInf;
            ChordGuess(IwBezierPoint(x.data(), 0), IwBezierPoint(x.data(), pa), IwBezierPoint(y.data(), 0),
                       IwBezierPoint(y.data(), pb), s, t);
            auto evalA = [&](double w, IwPoint3d& q, IwVector3d& d1, IwVector3d& d2) {
                IwBezierEvaluate(u.points, pa, w, q, &d1, &d2);
            };
            auto evalB = [&](double w, IwPoint3d& q, IwVector3d& d1, IwVector3d& d2) {
                IwBezierEvaluate(v.points, pb, w, q, &d1, &d2);
            };
            NewtonTwoCurves(evalA, evalB, 0.0, 1.0, 0.0, 1.0, s, t, d);
            best = std::min(best, d);
            IwCurveMeeting m;
            m.a0 = m.a1 = u.Param(s);
            m.b0 = m.b1 = v.Param(t);
            m.distance = d;
            found.push_back(m);
            continue;
        }
        const IwExtent3d boxA = IwBezierBox(x.data(), pa), boxB = IwBezierBox(y.data(), pb);
        // Two flat pieces never get this far, so a flat one is left whole and the other is split.
        // With both curved, the larger box decides.
        const bool splitA = turnB < kFlatTurning ||
                            (turnA >= kFlatTurning && boxA.GetMax().DistanceBetween(boxA.GetMin()) >=
                                                          boxB.GetMax().DistanceBetween(boxB.GetMin()));
        if (splitA) {
            IwBezierSplit(x.data(), pa, 0.5, leftA, rightA);
            const double mid = 0.5 * (item.a0 + item.a1);
            pushPieces(leftA, item.a0, mid, y.data(), item.b0, item.b1, item.depth + 1);
            pushPieces(rightA, mid, item.a1, y.data(), item.b0, item.b1, item.depth + 1);
        } else {
            std::vector<double> left(strideB), right(strideB);
            IwBezierSplit(y.data(), pb, 0.5, left.data(), right.data());
            const double mid = 0.5 * (item.b0 + item.b1);
            pushPieces(x.data(), item.a0, item.a1, left.data(), item.b0, mid, item.depth + 1);
            pushPieces(x.data(), item.a0, item.a1, right.data(), mid, item.b1, item.depth + 1);
        }
    }
    if (!spansA.IsExact() || !spansB.IsExact())
        for (IwCurveMeeting& m : found)
            PolishMeeting(a, ia, b, ib, m);
    double smallest = kInf;
    for (const IwCurveMeeting& m : found)
        smallest = std::min(smallest, m.distance);
    // Leaves solved early may have been overtaken by nearer ones, so what is further than the
    // final smallest distance goes now, after polishing has settled the distances.
    std::erase_if(found, [&](const IwCurveMeeting& m) { return m.distance > smallest + tolerance; });
    // The floor of 1e-12 lets repeats of one place still be merged when the caller asks for a
    // tolerance of zero.
    Tidy(a, b, std::max(tolerance, 1e-12), Gap(ia), Gap(ib), found);
    out.insert(out.end(), found.begin(), found.end());
    return true;
}

// Appends the meetings to out, ordered by A's parameter, and returns false only when a curve gives
// no spans. Finding no meeting still returns true.
bool IwIntersectCurves(const IwCurve& a, const IwExtent1d& ia, const IwCurve& b, const IwExtent1d& ib,
                       double tolerance, std::vector<IwCurveMeeting>& out) {
    const IwBezierSpans spansA(a, ia), spansB(b, ib);
    if (spansA.IsEmpty() || spansB.IsEmpty())
        return false;
    // With a tolerance of zero, rounding alone would make true crossings fail the distance test.
    tolerance = std::max(tolerance, 1e-14);
    const std::vector<Piece> piecesA = PiecesOf(spansA), piecesB = PiecesOf(spansB);
    const PieceTree treeA(piecesA), treeB(piecesB);
    const double gapA = Gap(ia), gapB = Gap(ib);
    std::vector<IwCurveMeeting> meetings;
    // One search object serves the whole walk, so its leaf budget covers the pair of curves
    // together.
    PairSearch search(tolerance, gapA, gapB, meetings);
    WalkMeetingPieces(treeA, treeB, false, tolerance,
                      [&](size_t i, size_t j) { search.Run(piecesA[i], piecesB[j], false); });
    // An answer held at the edge of its pair of pieces (a touch, or a shallow crossing reached from a
    // neighbouring pair) moves on to the closest place of the curves themselves.
    for (IwCurveMeeting& m : meetings)
        if (!m.overlap || !spansA.IsExact() || !spansB.IsExact())
            PolishMeeting(a, ia, b, ib, m);
    Tidy(a, b, tolerance, gapA, gapB, meetings);
    out.insert(out.end(), meetings.begin(), meetings.end());
    return true;
}

// The curve is searched against itself. A bend within one piece is dealt with by splitting until
// no piece can cross itself, and the joints between neighbours by the corner flag of PairSearch.
bool IwIntersectCurveSelf(const IwCurve& curve, const IwExtent1d& interval, double tolerance,
                          std::vector<IwCurveMeeting>& out) {
    const IwBezierSpans spans(curve, interval);
    if (spans.IsEmpty())
        return false;
    tolerance = std::max(tolerance, 1e-14);
    const int p = spans.GetDegree();
    const size_t stride = spans.Stride();
    // Pieces that turn less than a half turn cannot meet themselves: halve the others until they do.
    std::vector<double> arena;
    struct Range {
        // An offset, as the arena is still growing. The pointers are made only after the last
        // insert.
        size_t offset;
        double t0, t1;
    };
    std::vector<Range> ranges;
    double left[4 * (IwBezierSpans::kMaxDegree + 1)], right[4 * (IwBezierSpans::kMaxDegree + 1)];
    for (size_t i = 0; i < spans.GetCount(); ++i) {
        const IwBezierView view = spans.Get(i);
        std::vector<std::pair<std::vector<double>, std::pair<double, double>>> todo;
        todo.push_back({std::vector<double>(view.points, view.points + stride), {view.t0, view.t1}});
        std::vector<std::pair<std::vector<double>, std::pair<double, double>>> done;
        int guard = 0;
        while (!todo.empty()) {
            auto item = std::move(todo.back());
            todo.pop_back();
            // The guard counts the splits of one span. After 64 of them, what is left is accepted
            // as it stands, so a piece whose turning never drops cannot keep the loop running.
            if (IwBezierTurning(item.first.data(), p) < 2.5 || ++guard > 64) {
                done.push_back(std::move(item));
                continue;
            }
            IwBezierSplit(item.first.data(), p, 0.5, left, right);
            const double mid = 0.5 * (item.second.first + item.second.second);
            // The right half is pushed first so that the left one comes off the stack first. The
            // pieces thus end up in parameter order, which the neighbour test below relies on.
            todo.push_back({std::vector<double>(right, right + stride), {mid, item.second.second}});
            todo.push_back({std::vector<double>(left, left + stride), {item.second.first, mid}});
        }
        for (auto& item : done) {
            ranges.push_back({arena.size(), item.second.first, item.second.second});
            arena.insert(arena.end(), item.first.begin(), item.first.end());
        }
    }
    std::vector<Piece> pieces;
    // The arena is complete here and must not grow again, or these pointers would dangle.
    for (const Range& r : ranges)
        pieces.push_back({arena.data() + r.offset, p, r.t0, r.t1});
    const PieceTree tree(pieces);
    const double gap = Gap(interval);
    std::vector<IwCurveMeeting> meetings;
    PairSearch search(tolerance, gap, gap, meetings);
    WalkMeetingPieces(tree, tree, true, tolerance, [&](size_t a, size_t b) {
        // The walk may deliver a pair in either order, but Run needs A to be the piece that ends
        // where B starts.
        const size_t i = std::min(a, b), j = std::max(a, b);
        // Only consecutive pieces are neighbours. The first and last of three or more pieces are
        // not, even on a closed curve.
        search.Run(pieces[i], pieces[j], j == i + 1);
    });
    if (!spans.IsExact())
        for (IwCurveMeeting& m : meetings)
            PolishMeeting(curve, interval, curve, interval, m);
    // Puts the lower parameter on the A side, so that one crossing found from either side has the
    // same form and Tidy can recognise the repeat.
    for (IwCurveMeeting& m : meetings)
        if (m.a0 > m.b0)
            std::swap(m.a0, m.b0), std::swap(m.a1, m.b1);
    // A meeting of a point with itself is no self-intersection.
    std::erase_if(meetings,
                  [&](const IwCurveMeeting& m) { return !m.overlap && std::abs(m.a0 - m.b0) <= gap; });
    Tidy(curve, curve, tolerance, gap, gap, meetings);
    out.insert(out.end(), meetings.begin(), meetings.end());
    return true;
}

namespace {

// Both ends are laid out as A's parameter, B's parameter, x, y, z, with the point taken on A. For
// a single place the start and end agree. The solution takes non-const pointers, hence the casts.
IwSolution MeetingSolution(const IwCurve& a, const IwCurve& b, const IwCurveMeeting& m) {
    IwPoint3d x0, x1;
    a.EvaluatePoint(m.a0, x0);
    a.EvaluatePoint(m.a1, x1);
    IwSolution solution(const_cast<IwCurve*>(&a), {m.a1, m.b1, x1.x, x1.y, x1.z}, m.distance);
    solution.m_vStart = {m.a0, m.b0, x0.x, x0.y, x0.z};
    solution.m_eType = m.overlap ? IW_ST_INTERVAL : IW_ST_POINT;
    solution.m_pObject2 = const_cast<IwCurve*>(&b);
    return solution;
}

IwStatus AddMeetings(const IwCurve& a, const IwCurve& b, const std::vector<IwCurveMeeting>& meetings,
                     IwSolutionArray& solutions) {
    for (const IwCurveMeeting& m : meetings) {
        // The limit counts what the array already held, so a caller who reuses an array gets fewer
        // new entries. Meetings over the limit are dropped and the status is still success.
        if (static_cast<long>(solutions.GetSize()) >= a.GetContext().GetMaxSolutions())
            break;
        solutions.Add(MeetingSolution(a, b, m));
    }
    return IW_SUCCESS;
}

} // namespace

IwStatus IwCurveIntersect(const IwCurve& a, const IwExtent1d& ia, const IwCurve& b, const IwExtent1d& ib,
                          double tolerance, IwSolutionArray& solutions) {
    // Negated so that an interval with a NaN end is refused along with a reversed one. An interval
    // of no length is allowed.
    if (!(ia.GetMin() <= ia.GetMax()) || !(ib.GetMin() <= ib.GetMax()))
        return IW_ERR_BAD_ARGUMENT;
    std::vector<IwCurveMeeting> meetings;
    // Meetings go into a local list first, so running out of memory during the search leaves the
    // caller's array as it was.
    try {
        if (!IwIntersectCurves(a, ia, b, ib, tolerance, meetings))
            return IW_ERR_EMPTY_OBJECT;
    } catch (const std::bad_alloc&) {
        return IW_ERR_OUT_OF_MEMORY;
    }
    return AddMeetings(a, b, meetings, solutions);
}

IwStatus IwCurveSelfIntersect(const IwCurve& curve, const IwExtent1d& interval, double tolerance,
                              IwSolutionArray& solutions) {
    if (!(interval.GetMin() <= interval.GetMax()))
        return IW_ERR_BAD_ARGUMENT;
    // As in IwCurveIntersect, the search fills a local list, and an allocation failure in it
    // becomes a status code.
    std::vector<IwCurveMeeting> meetings;
    try {
        if (!IwIntersectCurveSelf(curve, interval, tolerance, meetings))
            return IW_ERR_EMPTY_OBJECT;
    } catch (const std::bad_alloc&) {
        return IW_ERR_OUT_OF_MEMORY;
    }
    // The curve is passed as both partners, so each solution names it twice and holds the two
    // parameters at which it meets itself.
    return AddMeetings(curve, curve, meetings, solutions);
}
