/*
 * Links loose curves end to end into chains and sorts closed planar chains into nested loops.
 * BuildCurveChains grows each chain greedily at both ends, asking CurvesFoldBackAtJoint to refuse
 * a joint where one curve would run back over the other. Each finished chain gets its plane from
 * FitPlane, which JoinCurvesIntoLoops then uses to gather coplanar loops, flatten them into one
 * frame and work out which lies inside which. A chain stores objects with a reversed flag; kernel
 * curves in travel order are copied on demand by GetCurves, so the source curves are not altered.
 * SortCurveObjects stands apart and only orders a list of curves.
 */
#include "geometry/CurveChains.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveIntersections.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

using CurvePtr = std::unique_ptr<IwBSplineCurve>;

// Gives a copy that runs in the direction of travel, so the source curve is never reversed. Null
// for a null curve or one that is not a B-spline, which callers must check.
CurvePtr Oriented(const IwCurve* curve, bool reversed) {
    if (!curve || !curve->IsKindOf(IW_BSPLINE_CURVE))
        return nullptr;
    CurvePtr copy(CopyBSplineCurve(static_cast<const IwBSplineCurve*>(curve)));
    if (copy && reversed)
        copy->ReverseParameterization();
    return copy;
}

// Start in the direction of travel: a reversed curve is entered at its own end point.
Point3d StartOf(const Curve* c, bool reversed) {
    return reversed ? c->GetEndPoint() : c->GetStartPoint();
}

Point3d EndOf(const Curve* c, bool reversed) {
    return reversed ? c->GetStartPoint() : c->GetEndPoint();
}

// Null for an empty node and for one holding a single segment, so callers can use the result as
// the test for a whole curve object.
const Curve* AsCurveObject(const GeomObjectBase* o) {
    return o && o->GetKind() == GeomObject_Curve ? static_cast<const Curve*>(o) : nullptr;
}

// Greatest distance from samples of `from` over [f0, f1] to `to` over [t0, t1].
double MaxDistance(const IwCurve* from, double f0, double f1, const IwCurve* to, double t0, double t1) {
    double worst = 0;
    // Eleven samples, both ends included. The measure runs one way: a short curve lying on a long
    // one gives 0, while the long one measured against the short one does not, so callers ask in
    // both directions.
    for (int i = 0; i <= 10; ++i) {
        IwPoint3d p;
        from->EvaluatePoint(f0 + (f1 - f0) * i / 10.0, p);
        IwSolutionArray s;
        if (to->GlobalPointSolve(IwExtent1d(t0, t1), IW_SO_MINIMIZE, p, 1e-9, nullptr, nullptr, s) !=
                IW_SUCCESS ||
            s.GetSize() == 0)
            return 1e300;
        // A failed or empty solve returns 1e300 above, which no tolerance accepts, so an
        // unmeasurable pair counts as far apart.
        worst = std::max(worst, s[0].m_dDistance);
    }
    return worst;
}

} // namespace

// Asks whether the path from the end of A into the start of B doubles back over itself. The
// tangents must oppose each other at the joint, and the shorter curve must then coincide with the
// stretch of the longer one next to the joint. False when either is not a B-spline.
bool CurvesFoldBackAtJoint(const IwCurve* aCurve, bool aReversed, const IwCurve* bCurve, bool bReversed) {
    CurvePtr a = Oriented(aCurve, aReversed), b = Oriented(bCurve, bReversed);
    if (!a || !b)
        return false;
    // A dot product of -0.9999 is about 0.8 degrees short of a full reversal; any gentler turn is
    // an ordinary corner.
    if (GetCurveEndTangent(a.get()).Dot(GetCurveStartTangent(b.get())) > -0.9999)
        return false;
    const double tol = GetGeometryTolerance();
    IwExtent1d ia = a->GetNaturalInterval(), ib = b->GetNaturalInterval();
    Point3d bEnd = GetCurveEndPoint(b.get()), aStart = GetCurveStartPoint(a.get());
    double ta = 0, tb = 0;
    if (!FindClosestCurveParameter(a.get(), bEnd, ta) || !FindClosestCurveParameter(b.get(), aStart, tb))
        return false;
    double worst = 0;
    // B is the shorter one when its end lies on A. With A running from x = 0 to 10 and B from 10
    // back to 6, ta is the parameter at x = 6 and B is compared with A from there to its end.
    if (PointDistance(FromIwPoint([&] {
                          IwPoint3d p;
                          a->EvaluatePoint(ta, p);
                          return p;
                      }()),
                      bEnd) <= tol) {
        // B's end projects onto A's own end, so there is no stretch of A to compare with.
        if (!(ia.GetMax() > ta))
            return false;
        worst = std::max(MaxDistance(b.get(), ib.GetMin(), ib.GetMax(), a.get(), ta, ia.GetMax()),
                         MaxDistance(a.get(), ta, ia.GetMax(), b.get(), ib.GetMin(), ib.GetMax()));
    } else if (PointDistance(FromIwPoint([&] {
                                 IwPoint3d p;
                                 b->EvaluatePoint(tb, p);
                                 return p;
                             }()),
                             aStart) <= tol) {
        if (!(tb > ib.GetMin()))
            return false;
        worst = std::max(MaxDistance(a.get(), ia.GetMin(), ia.GetMax(), b.get(), ib.GetMin(), tb),
                         MaxDistance(b.get(), ib.GetMin(), tb, a.get(), ia.GetMin(), ia.GetMax()));
    } else {
        return false;
    }
    return worst < tol;
}

// Nodes that hold a single segment are skipped. The pointers added carry no reference of their
// own, so the chain or another owner must keep the curves alive.
void CurveChain::CollectCurveObjects(std::vector<Curve*>& out) const {
    for (const CurveChainNode& n : nodes)
        if (const Curve* c = AsCurveObject(n.object.Get()))
            out.push_back(const_cast<Curve*>(c));
}

// Own curves come first, then those of each inner chain, recursively to any depth.
void CurveChain::CollectAllCurveObjects(std::vector<Curve*>& out) const {
    CollectCurveObjects(out);
    for (const CurveChain& inner : innerChains)
        inner.CollectAllCurveObjects(out);
}

// Lists the segment curves in travel order with their reversed flags. The curves are borrowed and
// still run their own way; Oriented must be applied before they are laid end to end.
std::vector<ChainSegmentCurve> CurveChain::GetSegmentCurves() const {
    std::vector<ChainSegmentCurve> out;
    for (const CurveChainNode& n : nodes) {
        if (const Curve* c = AsCurveObject(n.object.Get())) {
            const auto& segments = c->GetSegments();
            for (size_t k = 0; k < segments.size(); ++k) {
                // A reversed curve is walked from its last segment to its first: three segments
                // come out as 2, 1, 0.
                const CurveSegment* s = segments[n.reversed ? segments.size() - 1 - k : k].Get();
                if (!s->IsDegenerate())
                    out.push_back({s->GetIwCurve(), n.reversed});
            }
        } else if (n.object && n.object->GetKind() == GeomObject_CurveSegment) {
            const auto* s = static_cast<const CurveSegment*>(n.object.Get());
            if (!s->IsDegenerate())
                out.push_back({s->GetIwCurve(), n.reversed});
        }
    }
    return out;
}

// Appends oriented copies, which the caller must delete. Segments that are not B-splines yield no
// copy and are left out.
void CurveChain::GetCurves(std::vector<IwBSplineCurve*>& out) const {
    std::vector<IwBSplineCurve*> curves;
    for (const ChainSegmentCurve& s : GetSegmentCurves())
        if (CurvePtr copy = Oriented(s.curve, s.reversed))
            curves.push_back(copy.release());
    // Neighbouring ends are matched on the copies, since chaining accepts gaps between the source
    // curves.
    for (size_t i = 0; i + 1 < curves.size(); ++i)
        MatchCurveEnds(curves[i], curves[i + 1]);
    // A single closed curve is excluded because back and front would be the same curve.
    if (closed && curves.size() > 1)
        MatchCurveEnds(curves.back(), curves.front());
    // Lays the intervals one after another, keeping each length: [0, 2], [5, 8], [0, 1] become [0,
    // 2], [2, 5], [5, 6]. It must run forwards, as each step reads the interval already moved by
    // the one before.
    for (size_t k = 1; k < curves.size(); ++k) {
        IwExtent1d prev = curves[k - 1]->GetNaturalInterval(), own = curves[k]->GetNaturalInterval();
        curves[k]->EditParameterization(IwExtent1d(prev.GetMax(), prev.GetMax() + own.GetLength()));
    }
    out.insert(out.end(), curves.begin(), curves.end());
}

// Ownership of the copies passes on with the list: whoever holds it must delete them.
void CurveChain::AddCurvesTo(IwTArray<IwCurve*>& out) const {
    std::vector<IwBSplineCurve*> curves;
    GetCurves(curves);
    for (IwBSplineCurve* c : curves)
        out.Add(c);
}

// Returns one new curve owned by the caller, or null when the chain yields no curves or the kernel
// cannot join them within 1e-6. The copies from GetCurves are deleted on either outcome.
IwBSplineCurve* CurveChain::CreateJoinedCurve() const {
    std::vector<IwBSplineCurve*> curves;
    GetCurves(curves);
    IwTArray<IwCurve*> all;
    for (IwBSplineCurve* c : curves)
        all.Add(c);
    IwBSplineCurve* joined = nullptr;
    if (all.GetSize() == 0 ||
        IwBSplineCurve::CreateByJoining(GetKernelContext(), all, joined, 1e-6) != IW_SUCCESS) {
        delete joined;
        joined = nullptr;
    }
    for (IwBSplineCurve* c : curves)
        delete c;
    return joined;
}

// Collects control points in travel order, not points on the curve. A B-spline lies within the
// hull of its control points, so a plane holding them holds the curve too.
std::vector<Point3d> CurveChain::GetChainPoints() const {
    std::vector<Point3d> points;
    for (const CurveChainNode& n : nodes) {
        std::vector<Point3d> p;
        if (const Curve* c = AsCurveObject(n.object.Get()))
            p = c->GetControlPolygon();
        else if (n.object && n.object->GetKind() == GeomObject_CurveSegment)
            p = static_cast<const CurveSegment*>(n.object.Get())->GetKernelControlPoints();
        if (n.reversed)
            std::reverse(p.begin(), p.end());
        // The shared point at a joint is dropped when the two agree within 1e-12 (1e-24 squared);
        // across a wider gap both points stay.
        size_t from =
            !points.empty() && !p.empty() && PointDistanceSquared(points.back(), p.front()) < 1e-24 ? 1 : 0;
        points.insert(points.end(), p.begin() + static_cast<long>(std::min(from, p.size())), p.end());
    }
    return points;
}

// Reads the nodes as they stand, so it has to be called again after they change. BuildCurveChains
// calls it once a chain is complete.
void CurveChain::FitPlane() {
    planar = FitPlaneToPointSet(GetChainPoints(), GetGeometryTolerance(), planeOrigin, planeNormal);
}

// Null entries are skipped and a curve that is closed by itself becomes a chain of its own. The
// rest are linked greedily, so the result can depend on the order of the input.
void BuildCurveChains(const std::vector<Curve*>& curves, std::list<CurveChain>& out) {
    if (curves.empty())
        return;
    std::vector<GeomObjectBase*> objects(curves.begin(), curves.end());
    const double tolObjs = ToleranceForObjectList(objects, false);
    std::list<Curve*> work;
    for (Curve* c : curves) {
        if (!c)
            continue;
        if (c->IsClosed()) {
            CurveChain chain;
            chain.nodes.push_back({CComClassPtr<GeomObjectBase>(c), false});
            chain.closed = true;
            chain.FitPlane();
            out.push_back(std::move(chain));
        } else {
            work.push_back(c);
        }
    }
    // Gaps to try, tight ones first. A curve that meets the chain exactly is thus taken before one
    // that is merely near, and after every link the search starts again from the tightest gap.
    const double passes[5] = {1e-12, std::min(tolObjs, GetGeometryTolerance()) * 0.5, tolObjs, 2 * tolObjs,
                              5 * tolObjs};
    while (!work.empty()) {
        CurveChain chain;
        Curve* first = work.front();
        work.pop_front();
        chain.nodes.push_back({CComClassPtr<GeomObjectBase>(first), false});
        // s and e are the free ends of the whole chain in travel order; each link below moves one
        // of them.
        Point3d s = first->GetStartPoint(), e = first->GetEndPoint();
        bool extending = true;
        while (extending && !work.empty()) {
            extending = false;
            for (double g : passes) {
                const double g2 = g * g;
                const Curve* head = AsCurveObject(chain.nodes.front().object.Get());
                const Curve* tail = AsCurveObject(chain.nodes.back().object.Get());
                bool headRev = chain.nodes.front().reversed, tailRev = chain.nodes.back().reversed;
                for (auto it = work.begin(); it != work.end(); ++it) {
                    Curve* w = *it;
                    Point3d ws = w->GetStartPoint(), we = w->GetEndPoint();
                    // How w attaches: 1 its start meets the chain's start, 2 its end meets the
                    // chain's start, 3 its start meets the chain's end, 4 its end meets the
                    // chain's end. A touching end refused for folding back falls through to the
                    // next case.
                    int how = 0;
                    if (PointDistanceSquared(ws, s) < g2 &&
                        !CurvesFoldBackAtJoint(w->GetIwCurve(), true, head->GetIwCurve(), headRev))
                        how = 1;
                    else if (PointDistanceSquared(we, s) < g2 &&
                             !CurvesFoldBackAtJoint(w->GetIwCurve(), false, head->GetIwCurve(), headRev))
                        how = 2;
                    else if (PointDistanceSquared(ws, e) < g2 &&
                             !CurvesFoldBackAtJoint(tail->GetIwCurve(), tailRev, w->GetIwCurve(), false))
                        how = 3;
                    else if (PointDistanceSquared(we, e) < g2 &&
                             !CurvesFoldBackAtJoint(tail->GetIwCurve(), tailRev, w->GetIwCurve(), true))
                        how = 4;
                    if (how == 0)
                        continue;
                    // In cases 1 and 4 like ends meet, so w must be reversed to keep one direction
                    // of travel through the chain.
                    CurveChainNode node{CComClassPtr<GeomObjectBase>(w), how == 1 || how == 4};
                    if (how <= 2) {
                        chain.nodes.insert(chain.nodes.begin(), node);
                        s = StartOf(w, node.reversed);
                    } else {
                        chain.nodes.push_back(node);
                        e = EndOf(w, node.reversed);
                    }
                    // Erasing invalidates the iterator, so the loop over the remaining curves has
                    // to be left at once.
                    work.erase(it);
                    extending = true;
                    break;
                }
                if (extending) {
                    // Closure is tested with the gap that made the latest link. Once closed, the
                    // chain takes no more curves, even if others touch the joint.
                    if (PointDistanceSquared(s, e) < g2) {
                        chain.closed = true;
                        extending = false;
                    }
                    break;
                }
            }
        }
        // Ends that stayed apart at the tighter gap still close the chain here. This waits until
        // no curve can be added, so a small opening is offered to the remaining curves first.
        if (!chain.closed && PointDistance(s, e) < 5 * tolObjs)
            chain.closed = true;
        chain.FitPlane();
        out.push_back(std::move(chain));
    }
}

namespace {

struct LoopInfo {
    CurveChain chain;
    CurvePtr planar; // the chain's curve in the group frame, z = 0
    // Direction of the planar curve in the group frame; PointInside needs it to know which side is
    // the interior.
    bool counterClockwise = true;
    BoundingBox3d box;
    bool intersecting = false;
};

// The closest-point side test has no answer for a point equidistant from two sides (the corner of a square
// inside another square); a point that gets none is decided by crossings of the linearised curve.
bool PointInside(const LoopInfo& loop, const Point3d& p) {
    // The interior is on the opposite side for a clockwise loop, so the side asked for follows the
    // direction. A negative answer is not final and goes on to the crossing count.
    if (IsPointOnSideOfCurve2d(loop.planar.get(), loop.counterClockwise ? 1 : 0, p))
        return true;
    LinearizedCurve line;
    LinearizeCurveForDisplay(loop.planar.get(), line);
    bool inside = false;
    const std::vector<Point3d>& q = line.points;
    if (q.size() < 3)
        return false;
    // Each edge crossed to the right of p flips the answer. For the square (0,0) to (4,4) and p =
    // (1, 2), the side at x = 4 counts and the one at x = 0 does not: one flip, inside. Comparing
    // with > on both ends skips horizontal edges, so the division never meets a zero height.
    for (size_t i = 0, j = q.size() - 1; i < q.size(); j = i++) {
        if ((q[i].y > p.y) != (q[j].y > p.y) &&
            p.x < (q[j].x - q[i].x) * (p.y - q[i].y) / (q[j].y - q[i].y) + q[i].x)
            inside = !inside;
    }
    return inside;
}

// 0 none, 1 intersecting, 2 b inside a, 3 a inside b.
int ClosedCurveRelation(const LoopInfo& a, const LoopInfo& b) {
    // Also covers loops without a valid box; disjoint boxes rule out both crossing and nesting
    // before the costly intersection.
    if (!a.box.valid || !b.box.valid || a.box.IsDisjoint(b.box))
        return 0;
    std::vector<double> t;
    FindCurveCurveIntersectionParameters(a.planar.get(), b.planar.get(), t);
    if (!t.empty())
        return 1;
    // Without intersections a loop is wholly inside or wholly outside the other, so one point
    // decides for all of it.
    if (PointInside(a, GetCurveStartPoint(b.planar.get())))
        return 2;
    if (PointInside(b, GetCurveStartPoint(a.planar.get())))
        return 3;
    return 0;
}

// Keeps an outer loop with its holes and turns whatever lies inside a hole into a group of its
// own. For A around B around C around D, A keeps B, and C leaves as a new group with D. An island
// is flattened before it is moved, so it arrives with holes alone.
void FlattenNestedGroups(CurveChain& outer, std::list<CurveChainGroup>& groups) {
    for (CurveChain& hole : outer.innerChains) {
        for (CurveChain& island : hole.innerChains) {
            FlattenNestedGroups(island, groups);
            groups.push_back(std::move(island));
        }
        hole.innerChains.clear();
    }
}

} // namespace

// Closed planar chains end up in groups, all other chains in others; both lists are appended to.
// Each pass of the main loop takes one seed loop, gathers those in its plane and resolves their
// nesting in the seed's frame.
void JoinCurvesIntoLoops(const std::vector<Curve*>& curves, bool keepNesting, bool splitIntersecting,
                         std::list<CurveChainGroup>& groups, std::list<CurveChain>& others) {
    std::list<CurveChain> chains;
    BuildCurveChains(curves, chains);
    std::list<CurveChain> loops;
    for (CurveChain& c : chains)
        (c.closed && c.planar ? loops : others).push_back(std::move(c));
    // Normals may differ by up to half a degree; the absolute value below also accepts opposite
    // normals, as a loop's direction does not matter here.
    const double cosHalf = std::cos(0.5 * kPi / 180);
    while (!loops.empty()) {
        CurveChain seed = std::move(loops.front());
        loops.pop_front();
        ParamPlane frame;
        frame.SetOriginAndNormal(seed.planeOrigin, seed.planeNormal);
        PlaneEquation plane(seed.planeOrigin, seed.planeNormal);
        std::vector<LoopInfo> group;
        group.push_back({std::move(seed), nullptr, true, {}, false});
        // Every candidate is compared with the seed's plane and not with the last loop added, so a
        // group cannot drift away from its plane.
        for (auto it = loops.begin(); it != loops.end();) {
            // The same tolerance as the planarity test of each chain.
            if (std::abs(plane.Evaluate(it->planeOrigin)) <= GetGeometryTolerance() &&
                std::abs(it->planeNormal.Dot(frame.zAxis)) > cosHalf) {
                group.push_back({std::move(*it), nullptr, true, {}, false});
                it = loops.erase(it);
            } else {
                ++it;
            }
        }
        for (LoopInfo& l : group) {
            // A loop that cannot be joined stays in the group without a planar curve. It takes no
            // part in the relations below and comes out as a group without inner chains.
            l.planar.reset(l.chain.CreateJoinedCurve());
            if (l.planar) {
                TransformCurveToFrame(l.planar.get(), frame);
                // Loops within the tolerance of the plane lie in it (z = 0 in the frame).
                for (long k = 0; k < l.planar->GetNumberControlPoints(); ++k) {
                    IwPoint3d q = l.planar->GetControlPoint(k);
                    q.z = 0;
                    l.planar->SetControlPoint(k, q);
                }
                std::vector<Point3d> polygon = GetCurveControlPoints(l.planar.get());
                l.counterClockwise = IsPolygonCounterClockwise2d(polygon);
                l.box = ComputeObjectBoundingBox(l.planar.get());
            }
        }
        const size_t n = group.size();
        // contains[i][j]: chain j lies inside chain i.
        std::vector<std::vector<bool>> contains(n, std::vector<bool>(n, false));
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j) {
                if (!group[i].planar || !group[j].planar)
                    continue;
                // Loops already known to intersect leave as separate groups when splitting, so
                // further relations for them are not needed.
                if (splitIntersecting && (group[i].intersecting || group[j].intersecting))
                    continue;
                int r = ClosedCurveRelation(group[i], group[j]);
                if (r == 1)
                    group[i].intersecting = group[j].intersecting = true;
                else if (r == 2)
                    contains[i][j] = true;
                else if (r == 3)
                    contains[j][i] = true;
            }
        // Loops still to be placed. Containments recorded for a loop before it was found to
        // intersect lose their effect once it is inactive.
        std::vector<bool> active(n, true);
        if (splitIntersecting)
            for (size_t i = 0; i < n; ++i)
                if (group[i].intersecting) {
                    active[i] = false;
                    groups.push_back(std::move(group[i].chain));
                }
        std::vector<CurveChain*> home(n, nullptr);
        // Places loops from the inside out. For A around B around C, C moves into B, B into A, and
        // A into groups. Moving a chain takes its inner chains along, so a loop must have received
        // its own before it is moved.
        for (size_t left = std::count(active.begin(), active.end(), true); left > 0; --left) {
            size_t pick = n;
            for (size_t i = 0; i < n && pick == n; ++i) {
                if (!active[i])
                    continue;
                bool containsOther = false;
                for (size_t j = 0; j < n; ++j)
                    containsOther = containsOther || (active[j] && j != i && contains[i][j]);
                if (!containsOther)
                    pick = i;
            }
            if (pick == n)
                break;
            active[pick] = false;
            size_t parent = n;
            // The parent is the container that holds no other active container of the picked loop:
            // for C above, A is rejected because it contains B.
            for (size_t c = 0; c < n; ++c) {
                if (!active[c] || !contains[c][pick])
                    continue;
                bool innermost = true;
                for (size_t d = 0; d < n; ++d)
                    innermost = innermost && !(d != c && active[d] && contains[d][pick] && contains[c][d]);
                if (innermost)
                    parent = c;
            }
            if (parent < n)
                group[parent].chain.innerChains.push_back(std::move(group[pick].chain));
            else
                groups.push_back(std::move(group[pick].chain));
        }
    }
    if (!keepNesting)
        for (auto it = groups.begin(); it != groups.end(); ++it)
            FlattenNestedGroups(*it, groups);
}

// Adds at most one object per chain; a chain whose pieces give no joined object is left out.
void JoinCurvesToObjects(const std::vector<Curve*>& curves, std::vector<Curve*>& out) {
    std::list<CurveChain> chains;
    BuildCurveChains(curves, chains);
    for (const CurveChain& chain : chains) {
        std::vector<IwBSplineCurve*> pieces;
        chain.GetCurves(pieces);
        if (Curve* joined = JoinCurvesToObject(pieces))
            out.push_back(joined);
    }
}

void JoinKernelCurvesToObjects(const std::vector<IwBSplineCurve*>& curves, std::vector<Curve*>& out) {
    // Holds a reference to every temporary object until the joining is done, because the list
    // passed on has bare pointers.
    std::vector<CComClassPtr<Curve>> wrappers;
    std::vector<Curve*> objects;
    for (IwBSplineCurve* curve : curves) {
        if (!curve)
            continue;
        CComClassPtr<Curve> wrapper(CreateCurveObjectFromIwCurve(curve, nullptr, true, true));
        if (!wrapper)
            continue;
        objects.push_back(wrapper.Get());
        wrappers.push_back(std::move(wrapper));
    }
    JoinCurvesToObjects(objects, out);
}

// Orders the list in place. Planar curves with parallel planes are sorted by height along the
// common normal; anything else, including a list with a null entry, is ordered by linking nearest
// centroids.
void SortCurveObjects(std::vector<Curve*>& curves) {
    if (curves.size() < 2)
        return;
    const double cosTenth = std::cos(0.1 * kPi / 180);
    std::vector<Point3d> normals;
    bool stacked = true;
    for (Curve* c : curves) {
        Point3d o, n;
        if (!c || !c->GetControlPolygonPlane(o, n)) {
            stacked = false;
            break;
        }
        normals.push_back(n);
        // Allows 0.1 degrees between planes, with either sign of the normal. Heights are all
        // measured along the first normal, so a flipped one does not upset the order.
        if (std::abs(n.Dot(normals.front())) < cosTenth) {
            stacked = false;
            break;
        }
    }
    if (stacked) {
        const Point3d n = normals.front();
        std::stable_sort(curves.begin(), curves.end(), [&](const Curve* a, const Curve* b) {
            return a->GetStartPoint().Dot(n) < b->GetStartPoint().Dot(n);
        });
        return;
    }
    // Partial paths, repeatedly linking the two whose ends are closest.
    std::vector<Point3d> centroids;
    // A null curve gets a placeholder point, which keeps the centroid indices equal to those of
    // the curves.
    for (Curve* c : curves)
        centroids.push_back(c ? c->GetControlPolygonCentroid() : Point3d());
    std::vector<std::vector<size_t>> paths;
    for (size_t i = 0; i < curves.size(); ++i)
        paths.push_back({i});
    // Each pass merges two paths, so n curves take n - 1 passes. Every pass compares all pairs
    // again, making the work grow with the cube of n.
    while (paths.size() > 1) {
        double best = 1e300;
        size_t bi = 0, bj = 1;
        int how = 0;
        for (size_t i = 0; i < paths.size(); ++i)
            for (size_t j = i + 1; j < paths.size(); ++j) {
                const Point3d ends[4][2] = {{centroids[paths[i].back()], centroids[paths[j].front()]},
                                            {centroids[paths[i].back()], centroids[paths[j].back()]},
                                            {centroids[paths[i].front()], centroids[paths[j].front()]},
                                            {centroids[paths[i].front()], centroids[paths[j].back()]}};
                for (int k = 0; k < 4; ++k) {
                    double d = PointDistanceSquared(ends[k][0], ends[k][1]);
                    if (d < best)
                        best = d, bi = i, bj = j, how = k;
                }
            }
        std::vector<size_t> a = paths[bi], b = paths[bj];
        // Turns the paths so that the two closest ends become neighbours. With a = {0, 1}, b = {2,
        // 3} and how = 2, curves 0 and 2 are closest and the result is {1, 0, 2, 3}; with how = 3
        // it is {1, 0, 3, 2}.
        if (how == 1 || how == 3)
            std::reverse(b.begin(), b.end());
        if (how == 2 || how == 3)
            std::reverse(a.begin(), a.end());
        a.insert(a.end(), b.begin(), b.end());
        // bj is always greater than bi, so removing it leaves the index bi valid for the merged
        // path.
        paths.erase(paths.begin() + static_cast<long>(bj));
        paths[bi] = a;
    }
    std::vector<Curve*> sorted;
    for (size_t i : paths.front())
        sorted.push_back(curves[i]);
    curves = sorted;
}
