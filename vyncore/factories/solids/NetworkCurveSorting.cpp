/*
 * Sorts the curves of a network into two crossing families and gives each family an order and
 * directions. SortNetworkCurves reads the families from inputs 0 and 1. If the second is empty it
 * splits the first, by closed against open, by a shared end point, or by which curves touch. Each
 * family is then ordered along the first curve of the other, and only after that oriented, because
 * Orient takes the first and last curve of the other family as its guides. Curves are written back
 * to inputs 0 and 1, directions to 2 and 3; a failing step returns early and leaves what was
 * written before it.
 */
#include "factories/solids/NetworkCurveSorting.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/Tolerances.h"
#include "document/ObjectList.h"
#include "factories/solids/NetworkFactory.h"
#include "factory/GeometryFactoryBase.h"
#include "geometry/Curve.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveOrientation.h"
#include "geometry/ObjectKinds.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

// present tells a missing input from a list without curves, as both give an empty vector.
std::vector<Curve*> CurvesOfInput(GeometryFactoryBase* factory, std::uint32_t index, bool& present) {
    std::vector<Curve*> curves;
    CComClassPtr<ObjectList> list;
    present = factory->GetObjectListInput(index, list) && list;
    if (present)
        list->CollectCurves(curves);
    return curves;
}

void WriteCurves(GeometryFactoryBase* factory, std::uint32_t index, const std::vector<Curve*>& curves) {
    // A fresh list replaces the one on the input, so the list read before is not edited.
    ComPtr<ObjectList> list = CreateObjectList();
    for (Curve* c : curves)
        list->Add(ToIVynGeomObject(c));
    factory->SetObjectListInput(index, list.Get());
}

// The distance between the closest points of two curves and the parameters there.
struct Approach {
    double distance = 0, ta = 0, tb = 0;
};
// ta belongs to a and tb to b, so the order of the arguments matters to callers that use a
// parameter. The result is nullopt when the search fails, which callers treat as a reason to stop.
std::optional<Approach> Closest(const Curve* a, const Curve* b) {
    Approach out;
    if (!FindClosestCurveParameters(a->GetIwCurve(), b->GetIwCurve(), out.ta, out.tb))
        return std::nullopt;
    out.distance = PointDistance(a->EvaluatePoint(out.ta), b->EvaluatePoint(out.tb));
    return out;
}

// Parameter on curve at its closest approach to other; nullopt when none.
std::optional<double> ParameterTowards(const Curve* curve, const Curve* other) {
    std::optional<Approach> a = Closest(curve, other);
    return a ? std::optional<double>(a->ta) : std::nullopt;
}

// True for an empty vector, where front is never reached.
bool AllClosedOrAllOpen(const std::vector<Curve*>& curves) {
    return std::all_of(curves.begin(), curves.end(),
                       [&](const Curve* c) { return c->IsClosed() == curves.front()->IsClosed(); });
}

// The pole set of step 4a, or empty.
std::vector<size_t> FindPoleSet(const std::vector<Curve*>& curves, double e) {
    // A curve counts as near if either of its ends lies within e of the point; its direction does
    // not matter yet.
    auto near = [&](const Point3d& p, const Curve* c) {
        return PointDistance(p, c->GetStartPoint()) <= e || PointDistance(p, c->GetEndPoint()) <= e;
    };
    for (size_t i = 0; i < curves.size(); ++i) {
        if (curves[i]->IsClosed())
            continue;
        // Both sets begin with curve i and take in only later curves. Earlier ones need no second
        // look: a set they led would have been returned in their own turn.
        std::vector<size_t> startSet{i}, endSet{i};
        for (size_t j = i + 1; j < curves.size(); ++j) {
            if (curves[j]->IsClosed())
                continue;
            if (near(curves[i]->GetStartPoint(), curves[j]))
                startSet.push_back(j);
            if (near(curves[i]->GetEndPoint(), curves[j]))
                endSet.push_back(j);
        }
        // Three or more curves meeting in one point form a pole and therefore one family.
        if (startSet.size() > 2)
            return startSet;
        if (endSet.size() > 2)
            return endSet;
        // Two curves are enough only if they share both end points. With i = 0 and curve 2
        // touching both ends, both sets are {0, 2}; if different curves touch the two ends, these
        // are ordinary corners.
        if (startSet.size() == 2 && endSet.size() == 2 && startSet == endSet)
            return startSet;
    }
    return {};
}

// Step 4b: groups by touching, started from the two curves farthest apart; false when distances fail.
bool TwoColour(const std::vector<Curve*>& curves, double s, std::vector<Curve*>& first,
               std::vector<Curve*>& second) {
    const size_t n = curves.size();
    // Symmetric table of closest distances, used both to find the starting pair and to assign the
    // leftovers. The starting pair 0, 1 needs at least two curves, and the caller makes sure of
    // three.
    std::vector<std::vector<double>> d(n, std::vector<double>(n, 0));
    size_t fa = 0, fb = 1;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            std::optional<Approach> a = Closest(curves[i], curves[j]);
            if (!a)
                return false;
            d[i][j] = d[j][i] = a->distance;
            if (d[i][j] > d[fa][fb])
                fa = i, fb = j;
        }
    // 0 means not assigned yet. The two curves farthest apart are taken to run alongside each
    // other, so both start in group 1.
    std::vector<int> group(n, 0);
    std::vector<size_t> order1{fa, fb}, order2;
    group[fa] = group[fb] = 1;
    // Spreads membership through contacts until a round adds nothing: whatever touches a curve of
    // one group crosses it and goes to the other.
    for (bool added = true; added;) {
        added = false;
        for (int g = 1; g <= 2; ++g) {
            std::vector<size_t>& members = g == 1 ? order1 : order2;
            std::vector<size_t>& others = g == 1 ? order2 : order1;
            const std::vector<size_t> current = members;
            for (size_t k = 0; k < n; ++k) {
                if (group[k] != 0)
                    continue;
                for (size_t m : current)
                    if (d[k][m] <= s) {
                        // 3 - g switches sides: a contact with group 1 puts the curve in 2, a
                        // contact with group 2 in 1.
                        group[k] = 3 - g;
                        others.push_back(k);
                        added = true;
                        break;
                    }
            }
        }
    }
    // The rest, farthest pairs first, join the group of the curve farthest from them.
    for (;;) {
        // n marks that no pair has been found. Each pass assigns one curve, and the loop ends when
        // none is left without a group.
        size_t bestK = n, bestM = n;
        for (size_t k = 0; k < n; ++k)
            if (group[k] == 0)
                for (size_t m = 0; m < n; ++m)
                    if (group[m] != 0 && (bestK == n || d[k][m] > d[bestK][bestM]))
                        bestK = k, bestM = m;
        if (bestK == n)
            break;
        // Large distance speaks for the same family here, since curves of opposite families should
        // come close to each other.
        group[bestK] = group[bestM];
        (group[bestK] == 1 ? order1 : order2).push_back(bestK);
    }
    for (size_t k : order1)
        first.push_back(curves[k]);
    for (size_t k : order2)
        second.push_back(curves[k]);
    return true;
}

// Stable order of the curves by their parameter on the reference at their closest approach.
bool OrderAlong(std::vector<Curve*>& curves, const Curve* reference) {
    // The curves are rearranged only after all keys are known, so a failed search leaves their
    // order as it was.
    std::vector<std::pair<double, Curve*>> keyed;
    for (Curve* c : curves) {
        std::optional<Approach> a = Closest(reference, c);
        if (!a)
            return false;
        keyed.emplace_back(a->ta, c);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (size_t i = 0; i < curves.size(); ++i)
        curves[i] = keyed[i].second;
    return true;
}

// Step 6b: the directions of R against Q; false stops the work.
bool Orient(const std::vector<Curve*>& r, const std::vector<Curve*>& q, double e,
            std::vector<CurveOrientationData>& out) {
    // One record for each curve of r, in the same order; a curve that needs no turning keeps its
    // default record.
    out.assign(r.size(), CurveOrientationData());
    if (r.empty())
        return false;
    // The first curve speaks for all, because the caller has checked that the family is all closed
    // or all open.
    if (!r.front()->IsClosed()) {
        if (q.size() < 2) {
            // All meet in one point: an end of the first curve at an end of the last.
            if (r.size() < 2)
                return false;
            const Curve* first = r.front();
            const Curve* last = r.back();
            auto atEnd = [&](const Point3d& p, const Curve* c) {
                return PointDistance(p, c->GetStartPoint()) <= e || PointDistance(p, c->GetEndPoint()) <= e;
            };
            // The first curve is never turned; it decides whether the common point is to be at the
            // start or the end of every curve.
            bool commonAtStart;
            if (atEnd(first->GetStartPoint(), last))
                commonAtStart = true;
            else if (atEnd(first->GetEndPoint(), last))
                commonAtStart = false;
            else
                return false;
            const Point3d common = commonAtStart ? first->GetStartPoint() : first->GetEndPoint();
            for (size_t i = 1; i < r.size(); ++i) {
                const Point3d should = commonAtStart ? r[i]->GetStartPoint() : r[i]->GetEndPoint();
                const Point3d other = commonAtStart ? r[i]->GetEndPoint() : r[i]->GetStartPoint();
                // A curve with the right end at the common point stays, one with the other end
                // there is flipped, and one with neither there ends the attempt.
                if (PointDistance(should, common) <= e)
                    continue;
                if (PointDistance(other, common) > e)
                    return false;
                out[i].flipped = true;
            }
            return true;
        }
        for (size_t i = 0; i < r.size(); ++i) {
            std::optional<double> toFirst = ParameterTowards(r[i], q.front());
            std::optional<double> toLast = ParameterTowards(r[i], q.back());
            if (!toFirst || !toLast)
                return false;
            // Each curve should run from the first curve of q to the last. If it meets the first
            // at 0.8 and the last at 0.2 it runs backwards and is flipped.
            out[i].flipped = *toLast < *toFirst;
        }
        return true;
    }
    // A single closed curve has no other to agree with.
    if (r.size() == 1)
        return true;
    if (q.size() > 2) {
        for (size_t i = 0; i < r.size(); ++i) {
            std::optional<double> t = ParameterTowards(r[i], q[0]);
            if (!t)
                return false;
            // On a closed curve parameters can be compared only from a common start, so a
            // temporary copy gets its seam near the meeting with q[0]. Only that copy is changed;
            // r[i] keeps its seam.
            CComClassPtr<Curve> reseamed(CreateCurveWithSeamNear(r[i], *t, false));
            if (!reseamed)
                return false;
            std::optional<double> t1 = ParameterTowards(reseamed.Get(), q[1]);
            std::optional<double> t2 = ParameterTowards(reseamed.Get(), q[2]);
            if (!t1 || !t2)
                return false;
            // From the seam at q[0] the curve should reach q[1] before q[2]. Meetings at 0.3 and
            // 0.6 leave it as it is; 0.7 and 0.4 flip it.
            out[i].flipped = *t2 < *t1;
        }
        return true;
    }
    // One or two guides cannot show a sense of rotation, so it is taken from the geometry. The
    // cross product of the two tangents is compared with the direction to the middle of the curve;
    // reversing r[i] negates its tangent and with it the sign, so flipping the negative ones makes
    // all turn alike.
    for (size_t i = 0; i < r.size(); ++i) {
        std::optional<Approach> a = Closest(r[i], q[0]);
        if (!a)
            return false;
        const Point3d d1 = r[i]->EvaluateTangent(a->ta, 0), d2 = q[0]->EvaluateTangent(a->tb, 0);
        const Point3d n = CrossProduct(d1, d2);
        const Point3d c = r[i]->GetControlPolygonCentroid() - r[i]->EvaluatePoint(a->ta);
        // Parallel tangents or a centroid on the meeting point give no sign to go by.
        if (IsZeroVector(n) || IsZeroVector(c))
            return false;
        out[i].flipped = n.Dot(c) < 0;
    }
    return true;
}

} // namespace

void SortNetworkCurves(GeometryFactoryBase* factory) {
    bool uPresent = false, vPresent = false;
    std::vector<Curve*> u = CurvesOfInput(factory, 0, uPresent);
    std::vector<Curve*> v = CurvesOfInput(factory, 1, vPresent);
    if (u.empty())
        return;
    if (!vPresent)
        WriteCurves(factory, 1, {});
    // e decides whether end points coincide, s whether two curves touch when a single list is
    // split.
    const double e = NetworkTolerance(u, v);
    std::vector<GeomObjectBase*> all(u.begin(), u.end());
    all.insert(all.end(), v.begin(), v.end());
    const double s = ToleranceForObjectList(all, true);
    if (v.empty()) {
        // Split the single list.
        if (u.size() < 3)
            return;
        // Kept aside, as u and v are now refilled as the two families.
        const std::vector<Curve*> curves = u;
        u.clear();
        v.clear();
        WriteCurves(factory, 0, {});
        WriteCurves(factory, 1, {});
        if (AllClosedOrAllOpen(curves)) {
            const std::vector<size_t> poles = FindPoleSet(curves, e);
            if (!poles.empty()) {
                // The curves through the pole become the first family, all others the second.
                for (size_t k = 0; k < curves.size(); ++k)
                    (std::find(poles.begin(), poles.end(), k) != poles.end() ? u : v).push_back(curves[k]);
            } else if (!TwoColour(curves, s, u, v)) {
                return;
            }
        } else {
            // In a mixed list closedness alone decides: closed curves go to the first family, open
            // ones to the second.
            for (Curve* c : curves)
                (c->IsClosed() ? u : v).push_back(c);
        }
        WriteCurves(factory, 0, u);
        WriteCurves(factory, 1, v);
    }
    // Order and orient.
    if (u.empty() || v.empty() || !AllClosedOrAllOpen(u) || !AllClosedOrAllOpen(v))
        return;
    // The second call already sees u in its new order, so v is sorted along the curve that is now
    // first in u.
    if (!OrderAlong(u, v.front()) || !OrderAlong(v, u.front()))
        return;
    WriteCurves(factory, 0, u);
    WriteCurves(factory, 1, v);
    std::vector<CurveOrientationData> uRecords, vRecords;
    // Both families must succeed before either set of records is written, so inputs 2 and 3 are
    // updated together.
    if (!Orient(u, v, e, uRecords) || !Orient(v, u, e, vRecords))
        return;
    factory->SetOrientationListInput(2, uRecords);
    factory->SetOrientationListInput(3, vRecords);
}
