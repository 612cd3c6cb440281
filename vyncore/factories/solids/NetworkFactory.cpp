/*
 * Turns input curves into one B-spline surface and hands it to the factory as a new object.
 * ProcessObjects first offers the inputs to TryBoundaryPatch, which takes three or four open
 * curves given alone and fills them with a Coons patch. Other inputs go the network way: the
 * curves are sorted if no orientations are stored, read again, reversed where their records say
 * so, and passed to BuildNetworkSurface. Both builders work on kernel copies, so the source curves
 * keep their shape. They return null when no surface can be made, and AppendSurface then adds
 * nothing.
 */
#include "factories/solids/NetworkFactory.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <optional>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "document/ObjectList.h"
#include "factories/solids/NetworkCurveSorting.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveChains.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveOrientation.h"
#include "geometry/CurveParameterMatching.h"
#include "geometry/ObjectKinds.h"
#include "geometry/SurfaceConstruction.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"

namespace {

// The position in this table is the index used by the input calls below: 0 and 1 for the curve
// lists, 2 and 3 for their orientations. SortNetworkCurves relies on the same numbers, so the
// order must not change.
constexpr InputDescriptor kNetworkInputs[] = {
    {FactoryInput_ObjectList, u"U curves"},
    {FactoryInput_ObjectList, u"V curves"},
    {FactoryInput_List, u"U orientations"},
    {FactoryInput_List, u"V orientations"},
};

using CurvePtr = std::unique_ptr<IwBSplineCurve>;

// An empty result can mean an unreadable input or a list without curves; pass readable to tell the
// two apart. The returned pointers hold no references of their own.
std::vector<Curve*> CurvesOfInput(GeometryFactoryBase* factory, std::uint32_t index,
                                  bool* readable = nullptr) {
    std::vector<Curve*> curves;
    CComClassPtr<ObjectList> list;
    const bool ok = factory->GetObjectListInput(index, list) && list;
    if (ok)
        list->CollectCurves(curves);
    if (readable)
        *readable = ok;
    return curves;
}

std::vector<GeomObjectBase*> AsObjects(const std::vector<Curve*>& a, const std::vector<Curve*>& b = {}) {
    std::vector<GeomObjectBase*> out(a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Accepts a null surface, so a builder's result can be passed in unchecked. The sources are the
// curves the new object is recorded as made from.
void AppendSurface(GeometryFactoryBase* factory, IwBSplineSurface* surface,
                   const std::vector<Curve*>& sources, GeomObjectVector& created) {
    if (!surface)
        return;
    CComClassPtr<GeomObjectBase> made(CreateBRepObjectFromSurface(surface));
    if (!made)
        return;
    factory->RelateObjects(AsObjects(sources), made.Get(), Relation_MadeFrom);
    made->SetFlag2(GeomObjectFlag2_UpdateWithHistory, true);
    created.emplace_back(ToIVynGeomObject(made.Get()));
}

IwPoint3d PointAt(const IwCurve* curve, double t) {
    IwPoint3d p;
    curve->EvaluatePoint(t, p);
    return p;
}

// Distance between the closest points of two curves; nullopt when none is found.
std::optional<double> ClosestDistance(const IwCurve* a, const IwCurve* b, double* ta = nullptr,
                                      double* tb = nullptr) {
    // The parameters found go to ta and tb only on success; after a nullopt the caller's variables
    // are unchanged.
    double s = 0, t = 0;
    if (!FindClosestCurveParameters(a, b, s, t))
        return std::nullopt;
    if (ta)
        *ta = s;
    if (tb)
        *tb = t;
    return (PointAt(a, s) - PointAt(b, t)).Length();
}

} // namespace

// With a box diagonal of 10 and a shortest curve of 4, the hundredth gives 0.1, below the cap of
// 0.2, so 0.1 is returned. With a shortest curve of 1 the cap is 0.05 and wins. The cap comes
// last, so it can go below the starting 0.001: a curve of length 0.01 gives 0.0005.
double NetworkTolerance(const std::vector<Curve*>& uCurves, const std::vector<Curve*>& vCurves) {
    double tolerance = 0.001;
    BoundingBox3d box;
    // Negative means no usable length has been seen yet; the cap is then left out.
    double shortest = -1;
    for (const std::vector<Curve*>* list : {&uCurves, &vCurves})
        for (const Curve* curve : *list) {
            BoundingBox3d b;
            if (curve->GetBoundingBox(&b))
                box.AddBox(b);
            const double length = curve->GetLength();
            // Zero lengths are passed over. Taking one would set shortest to 0 and switch the cap
            // off for the whole network.
            if (length > 0 && (shortest < 0 || length < shortest))
                shortest = length;
        }
    if (box.valid)
        tolerance = std::max(tolerance, 0.01 * PointDistance(box.min, box.max));
    if (shortest > 0 && tolerance > 0.05 * shortest)
        tolerance = 0.05 * shortest;
    return tolerance;
}

NetworkFactory::NetworkFactory() {
    asyncAllowed = true;
}

void NetworkFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kNetworkInputs, table, count);
}

// Returning true ends the run even if no surface came out; returning false sends the same curves
// on to the network route. All the tests therefore come before anything is created.
bool NetworkFactory::TryBoundaryPatch(GeomObjectVector& created) {
    std::vector<CurveOrientationData> orientations;
    // Stored orientations, such as the sort writes, mark the inputs as a network, so the patch
    // leaves them alone.
    if (GetOrientationListInput(2, orientations) && !orientations.empty())
        return false;
    if (!CurvesOfInput(this, 1).empty())
        return false;
    bool readable = false;
    const std::vector<Curve*> curves = CurvesOfInput(this, 0, &readable);
    if (!readable || curves.size() < 3 || curves.size() > 4)
        return false;
    // A closed curve has no two ends to meet its neighbours at, so it cannot be one side of the
    // patch.
    for (const Curve* c : curves)
        if (c->IsClosed())
            return false;
    const double tol = ToleranceForObjectList(AsObjects(curves), true);
    for (size_t i = 0; i < curves.size(); ++i)
        for (size_t j = i + 1; j < curves.size(); ++j) {
            const Point3d a0 = curves[i]->GetStartPoint(), a1 = curves[i]->GetEndPoint();
            const Point3d b0 = curves[j]->GetStartPoint(), b1 = curves[j]->GetEndPoint();
            // Two curves with both ends in common already enclose a region between themselves, so
            // they cannot be separate sides of a larger loop. Both pairings are tested because the
            // curves may run in opposite directions.
            if ((PointDistance(a0, b0) <= tol && PointDistance(a1, b1) <= tol) ||
                (PointDistance(a0, b1) <= tol && PointDistance(a1, b0) <= tol))
                return false;
        }
    // Four curves are also refused when any three of them close a triangle, since the fourth would
    // then be left over. Leaving out one curve at a time covers all four triples.
    if (curves.size() == 4)
        for (size_t skip = 0; skip < 4; ++skip) {
            std::vector<Curve*> three;
            for (size_t k = 0; k < 4; ++k)
                if (k != skip)
                    three.push_back(curves[k]);
            std::list<CurveChain> chains;
            BuildCurveChains(three, chains);
            if (chains.size() == 1 && chains.front().closed && chains.front().nodes.size() == 3)
                return false;
        }
    AppendSurface(this, BuildBoundaryPatch(curves), curves, created);
    return true;
}

// The steps turn the curves into four boundaries in the order the Coons call takes them: two
// opposite sides, then the other two. Curves need not meet exactly at their ends, because
// neighbours are found by closest approach and overhanging parts are cut away.
IwBSplineSurface* BuildBoundaryPatch(const std::vector<Curve*>& sources) {
    if (sources.size() < 3 || sources.size() > 4)
        return nullptr;
    std::vector<CurvePtr> remaining;
    for (const Curve* c : sources) {
        IwBSplineCurve* copy = CopyBSplineCurve(c->GetIwCurve());
        if (!copy)
            return nullptr;
        remaining.emplace_back(copy);
    }
    // 1. The loop, each next curve the one coming closest to the last.
    std::vector<CurvePtr> loop;
    // The first source starts the loop and the order grows greedily from there. Distances are
    // taken between whole curves, not ends, so sides that overshoot their corners are still
    // placed.
    loop.push_back(std::move(remaining.front()));
    remaining.erase(remaining.begin());
    while (!remaining.empty()) {
        size_t best = remaining.size();
        double bestDistance = 0;
        for (size_t k = 0; k < remaining.size(); ++k)
            if (std::optional<double> d = ClosestDistance(loop.back().get(), remaining[k].get());
                d && (best == remaining.size() || *d < bestDistance))
                best = k, bestDistance = *d;
        // No remaining curve gave a closest point to the last one, so the loop cannot be
        // continued.
        if (best == remaining.size())
            return nullptr;
        loop.push_back(std::move(remaining[best]));
        remaining.erase(remaining.begin() + static_cast<long>(best));
    }
    // 2. Each curve trimmed between its neighbours and turned to run from the previous to the next.
    const size_t n = loop.size();
    // For each curve, the parameter nearest the previous curve and then the one nearest the next.
    // The index wraps: with four curves, curve 0 has curve 3 before it.
    std::vector<std::pair<double, double>> ends(n);
    for (size_t i = 0; i < n; ++i) {
        double toPrevious = 0, toNext = 0, other = 0;
        if (!FindClosestCurveParameters(loop[i].get(), loop[(i + n - 1) % n].get(), toPrevious, other) ||
            !FindClosestCurveParameters(loop[i].get(), loop[(i + 1) % n].get(), toNext, other))
            return nullptr;
        ends[i] = {toPrevious, toNext};
    }
    // Cutting starts only after every parameter has been found. Trimming and reversing change the
    // very curves that the neighbours were measured against.
    for (size_t i = 0; i < n; ++i) {
        const double a = std::min(ends[i].first, ends[i].second), b = std::max(ends[i].first, ends[i].second);
        // Both neighbours meet the curve at the same parameter, which would leave a side without
        // length.
        if (b - a <= 1e-12)
            return nullptr;
        const IwExtent1d iv = loop[i]->GetNaturalInterval();
        if (a > iv.GetMin() + 1e-12 || b < iv.GetMax() - 1e-12)
            if (loop[i]->Trim(IwExtent1d(a, b)) != IW_SUCCESS)
                return nullptr;
        // For ends (0.9, 0.1) the curve was cut to 0.1 to 0.9, but the previous curve lies at the
        // high end. Reversing makes it run from previous to next.
        if (ends[i].first > ends[i].second)
            ReverseCurveParameterization(loop[i].get());
    }
    // 3. A triangle's fourth side between the end of the second curve and the start of the third.
    if (n == 3) {
        const IwPoint3d a = loop[1]->GetEndPoint(), b = loop[2]->GetStartPoint();
        IwBSplineCurve* side = nullptr;
        // When the two ends already meet, the side shrinks to a point halfway between them, so the
        // patch still has four boundaries.
        if ((a - b).Length() <= 1e-12)
            IwBSplineCurve::CreatePointCurve(GetKernelContext(), (a + b) * 0.5, 2, side);
        else
            side = CreateLineSegmentCurve(FromIwPoint(a), FromIwPoint(b), 3);
        if (!side)
            return nullptr;
        // The new side goes in at index 2 and the third curve moves to 3. From here on a triangle
        // has the same layout as a loop of four.
        loop.insert(loop.begin() + 2, CurvePtr(side));
    }
    // 4. Opposite sides running the same way: (0, 1) and (2, 3).
    ReverseCurveParameterization(loop[0].get());
    ReverseCurveParameterization(loop[3].get());
    std::swap(loop[1], loop[2]);
    // 5. Pairs with kinks are refitted compatibly.
    const double tol = ToleranceForObjectList(AsObjects(sources), true);
    for (size_t pair = 0; pair < 4; pair += 2) {
        if (!CurveHasC0Knot(loop[pair].get()) && !CurveHasC0Knot(loop[pair + 1].get()))
            continue;
        std::vector<IwBSplineCurve*> matched;
        // If matching fails, the pair goes on as it was. On success the reset calls free the old
        // curves and take over the new ones.
        if (MatchCurveParameterizations({loop[pair].get(), loop[pair + 1].get()}, tol, 1, matched) &&
            matched.size() == 2) {
            loop[pair].reset(matched[0]);
            loop[pair + 1].reset(matched[1]);
        }
    }
    // These arrays hold bare pointers that loop still owns, so loop has to outlive the call below.
    // The inner array stays empty, as the patch has no curves inside its boundary.
    IwTArray<IwBSplineCurve*> boundaries, inner;
    for (const CurvePtr& c : loop)
        boundaries.Add(c.get());
    IwBSplineSurface* surface = nullptr;
    if (IwBSplineSurface::CreateCoonsPatch(GetKernelContext(), std::max(tol, 1e-6), 1, boundaries, inner,
                                           surface) != IW_SUCCESS)
        return nullptr;
    return surface;
}

// Crossings are kept in two grids of nu rows and nv columns: up[i * nv + j] is the parameter on u
// curve i where v curve j crosses it, and vp at the same place is the parameter on v curve j. The
// steps first complete both curve lists, then fill and correct the grids, and then trim the curves
// to match.
IwBSplineSurface* BuildNetworkSurface(const std::vector<Curve*>& uSources,
                                      const std::vector<Curve*>& vSources, double tolerance) {
    if (uSources.empty() || vSources.empty())
        return nullptr;
    // Open and closed curves cannot be mixed within one direction, since the surface is closed or
    // open there as a whole. Reading list[0] relies on the empty check above.
    auto uniform = [](const std::vector<Curve*>& list) {
        return std::all_of(list.begin(), list.end(),
                           [&](const Curve* c) { return c->IsClosed() == list[0]->IsClosed(); });
    };
    if (!uniform(uSources) || !uniform(vSources))
        return nullptr;
    const bool uClosed = uSources[0]->IsClosed(), vClosed = vSources[0]->IsClosed();
    // 2. Closed curves start where they come closest to the other direction's first curve.
    std::vector<CComClassPtr<Curve>> uObjects(uSources.begin(), uSources.end());
    std::vector<CComClassPtr<Curve>> vObjects(vSources.begin(), vSources.end());
    // Moving the seam to the first crossing lets step 10 put that crossing at the start of the
    // interval and its repeat at the end. A curve whose closest point or new seam cannot be had
    // keeps its old start.
    auto reseam = [](std::vector<CComClassPtr<Curve>>& list, const Curve* other) {
        for (CComClassPtr<Curve>& c : list) {
            double t = 0, s = 0;
            if (!FindClosestCurveParameters(c->GetIwCurve(), other->GetIwCurve(), t, s))
                continue;
            if (Curve* moved = CreateCurveWithSeamNear(c.Get(), t, false))
                c = moved;
        }
    };
    if (uClosed)
        reseam(uObjects, vSources[0]);
    if (vClosed)
        reseam(vObjects, uSources[0]);
    // 3. Kernel copies.
    const double s = ToleranceForObjectList(AsObjects(uSources, vSources), true);
    std::vector<CurvePtr> u, v;
    for (const CComClassPtr<Curve>& c : uObjects)
        if (IwBSplineCurve* copy = CopyBSplineCurve(c->GetIwCurve()))
            u.emplace_back(copy);
        else
            return nullptr;
    for (const CComClassPtr<Curve>& c : vObjects)
        if (IwBSplineCurve* copy = CopyBSplineCurve(c->GetIwCurve()))
            v.emplace_back(copy);
        else
            return nullptr;
    // 4. Poles: an end where every curve of a list meets the first one's.
    auto pole = [&](const std::vector<CurvePtr>& list, bool atStart) {
        // A single curve trivially meets itself, so it takes two to make a pole.
        if (list.size() < 2)
            return false;
        const IwPoint3d p = atStart ? list[0]->GetStartPoint() : list[0]->GetEndPoint();
        for (const CurvePtr& c : list)
            if (((atStart ? c->GetStartPoint() : c->GetEndPoint()) - p).Length() > tolerance)
                return false;
        return true;
    };
    // Poles are looked for before step 5 adds repeats. A lone curve and its own copy would meet at
    // both ends and pass for two poles.
    bool uStartPole = pole(u, true), uEndPole = pole(u, false);
    bool vStartPole = pole(v, true), vEndPole = pole(v, false);
    // 5. Closed directions repeat the other direction's first curve.
    if (uClosed) {
        uStartPole = uEndPole = false;
        v.emplace_back(CopyBSplineCurve(v.front().get()));
    }
    if (vClosed) {
        vStartPole = vEndPole = false;
        u.emplace_back(CopyBSplineCurve(u.front().get()));
    }
    // 6. Each pole a collapsed curve of the other direction.
    auto addPole = [](std::vector<CurvePtr>& list, bool atStart, const IwPoint3d& p) {
        CurvePtr copy(CopyBSplineCurve((atStart ? list.front() : list.back()).get()));
        SetCurveControlPoints(
            copy.get(),
            std::vector<Point3d>(static_cast<size_t>(copy->GetNumberControlPoints()), FromIwPoint(p)));
        if (atStart)
            list.insert(list.begin(), std::move(copy));
        else
            list.push_back(std::move(copy));
    };
    // All four ends are read before the first pole is added, because addPole changes which curve
    // is at the front or back of a list.
    const IwPoint3d uStart = u.front()->GetStartPoint(), uEnd = u.front()->GetEndPoint();
    const IwPoint3d vStart = v.front()->GetStartPoint(), vEnd = v.front()->GetEndPoint();
    if (uStartPole)
        addPole(v, true, uStart);
    if (uEndPole)
        addPole(v, false, uEnd);
    if (vStartPole)
        addPole(u, true, vStart);
    if (vEndPole)
        addPole(u, false, vEnd);
    // 7.
    const size_t nu = u.size(), nv = v.size();
    // Counted after repeats and poles, so one source curve can be enough: a single u curve
    // crossing closed v curves has become two by now.
    if (nu < 2 || nv < 2)
        return nullptr;
    // 8. Crossing parameters (NaN where a collapsed curve has none).
    const double undefined = std::nan("");
    std::vector<double> up(nu * nv, undefined), vp(nu * nv, undefined);
    std::vector<bool> uDegenerate(nu), vDegenerate(nv);
    for (size_t i = 0; i < nu; ++i)
        uDegenerate[i] = u[i]->IsDegenerate(1e-12);
    for (size_t j = 0; j < nv; ++j)
        vDegenerate[j] = v[j]->IsDegenerate(1e-12);
    for (size_t i = 0; i < nu; ++i)
        for (size_t j = 0; j < nv; ++j) {
            double a = 0, b = 0;
            // Two collapsed curves crossing have no parameter on either one, so such a corner
            // cannot be filled in.
            if (uDegenerate[i] && vDegenerate[j])
                return nullptr;
            // Only the v curve has a real parameter here, found by dropping the pole's point onto
            // it. The matching place in up stays NaN until the neighbour's value is copied in. The
            // next branch mirrors this.
            if (uDegenerate[i]) {
                if (v[j]->DropPoint(u[i]->GetStartPoint(), 1e-6, b) != IW_SUCCESS)
                    return nullptr;
                vp[i * nv + j] = b;
            } else if (vDegenerate[j]) {
                if (u[i]->DropPoint(v[j]->GetStartPoint(), 1e-6, a) != IW_SUCCESS)
                    return nullptr;
                up[i * nv + j] = a;
            } else {
                if (!FindClosestCurveParameters(u[i].get(), v[j].get(), a, b))
                    return nullptr;
                up[i * nv + j] = a;
                vp[i * nv + j] = b;
            }
        }
    // 9. Crossings next to a knot, or at a kink within the size tolerance of it, go onto the knot.
    auto snap = [&](const IwBSplineCurve* c, double& t) {
        if (std::isnan(t))
            return;
        const IwExtent1d iv = c->GetNaturalInterval();
        // The first snap works in parameters: on an interval from 0 to 10 it reaches 1e-6.
        c->SnapToKnots((iv.GetMax() - iv.GetMin()) * 1e-7, t);
        const std::vector<double>& knots = c->GetKnots();
        const long degree = c->GetDegree();
        // Walks over runs of equal knots. A run at least as long as the degree, such as three
        // equal knots in a cubic, allows a kink. There the distance is measured in space, because
        // a small gap in space can be a large one in parameter.
        for (size_t k = 0; k < knots.size();) {
            size_t m = k;
            while (m < knots.size() && knots[m] == knots[k])
                ++m;
            if (static_cast<long>(m - k) >= degree && (PointAt(c, t) - PointAt(c, knots[k])).Length() <= s)
                t = knots[k];
            k = m;
        }
    };
    for (size_t i = 0; i < nu; ++i)
        for (size_t j = 0; j < nv; ++j) {
            if (!uDegenerate[i])
                snap(u[i].get(), up[i * nv + j]);
            if (!vDegenerate[j])
                snap(v[j].get(), vp[i * nv + j]);
        }
    // 10. Ends of closed curves and at poles are the interval ends.
    for (size_t i = 0; i < nu; ++i) {
        if (uDegenerate[i])
            continue;
        const IwExtent1d iv = u[i]->GetNaturalInterval();
        // On a closed curve the first and last crossings are the same point, and a closest-point
        // search may give either end for both. Fixing them to the interval's minimum and maximum
        // keeps them apart. At a pole whose crossing curve tests as degenerate, the value from
        // step 8 stands.
        if (uClosed || (uStartPole && !vDegenerate[0]))
            up[i * nv] = iv.GetMin();
        if (uClosed || (uEndPole && !vDegenerate[nv - 1]))
            up[i * nv + nv - 1] = iv.GetMax();
    }
    for (size_t j = 0; j < nv; ++j) {
        if (vDegenerate[j])
            continue;
        const IwExtent1d iv = v[j]->GetNaturalInterval();
        // The same for the v curves, whose first and last crossings are in the first and last
        // rows. With nu 3 and nv 4 the last row starts at index 8.
        if (vClosed || (vStartPole && !uDegenerate[0]))
            vp[j] = iv.GetMin();
        if (vClosed || (vEndPole && !uDegenerate[nu - 1]))
            vp[(nu - 1) * nv + j] = iv.GetMax();
    }
    // A collapsed curve's own parameters come from its neighbour, which it copies.
    for (size_t i = 0; i < nu; ++i)
        if (uDegenerate[i]) {
            // The first curve looks to the one after it, any other to the one before. At least two
            // curves exist, so the index is in range.
            const size_t from = i == 0 ? 1 : i - 1;
            for (size_t j = 0; j < nv; ++j)
                up[i * nv + j] = up[from * nv + j];
        }
    for (size_t j = 0; j < nv; ++j)
        if (vDegenerate[j]) {
            const size_t from = j == 0 ? 1 : j - 1;
            for (size_t i = 0; i < nu; ++i)
                vp[i * nv + j] = vp[i * nv + from];
        }
    // A place still undefined, for example next to a neighbour that is collapsed too, ends the
    // build here rather than reaching the surface construction.
    for (double t : up)
        if (std::isnan(t))
            return nullptr;
    for (double t : vp)
        if (std::isnan(t))
            return nullptr;
    // 11. Open curves cut to their first and last crossing.
    if (!uClosed)
        for (size_t i = 0; i < nu; ++i) {
            const double a = up[i * nv], b = up[i * nv + nv - 1];
            const IwExtent1d iv = u[i]->GetNaturalInterval();
            if (!uDegenerate[i] && a < b && (a > iv.GetMin() + 1e-12 || b < iv.GetMax() - 1e-12))
                u[i]->Trim(IwExtent1d(a, b));
        }
    if (!vClosed)
        for (size_t j = 0; j < nv; ++j) {
            const double a = vp[j], b = vp[(nu - 1) * nv + j];
            const IwExtent1d iv = v[j]->GetNaturalInterval();
            if (!vDegenerate[j] && a < b && (a > iv.GetMin() + 1e-12 || b < iv.GetMax() - 1e-12))
                v[j]->Trim(IwExtent1d(a, b));
        }
    // 12.
    std::vector<IwBSplineCurve*> uc, vc;
    for (const CurvePtr& c : u)
        uc.push_back(c.get());
    for (const CurvePtr& c : v)
        vc.push_back(c.get());
    return CreateGordonSurface(uc, vc, up, vp, uClosed, vClosed);
}

void NetworkFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    if (TryBoundaryPatch(created))
        return;
    std::vector<CurveOrientationData> uOrientations, vOrientations;
    // The sort runs only when no U orientations are stored, so an order settled earlier is kept.
    if (!GetOrientationListInput(2, uOrientations) || uOrientations.empty())
        SortNetworkCurves(this);
    // The curves must be read after the sort, which rewrites both lists; pointers taken earlier
    // could be in the old order.
    const std::vector<Curve*> uCurves = CurvesOfInput(this, 0), vCurves = CurvesOfInput(this, 1);
    if (uCurves.empty() || vCurves.empty())
        return;
    uOrientations.clear();
    // Records and curves are paired by index, so the counts must agree. A network that could not
    // be oriented has no records and stops here.
    if (!GetOrientationListInput(2, uOrientations) || !GetOrientationListInput(3, vOrientations) ||
        uOrientations.size() != uCurves.size() || vOrientations.size() != vCurves.size())
        return;
    // Flipped curves are replaced by reversed copies. These references keep the copies alive while
    // the bare pointer lists below are in use.
    auto working = [](const std::vector<Curve*>& curves, const std::vector<CurveOrientationData>& records) {
        std::vector<CComClassPtr<Curve>> out;
        for (size_t i = 0; i < curves.size(); ++i)
            out.emplace_back(records[i].flipped ? CreateReversedCurveObject(curves[i]) : curves[i]);
        return out;
    };
    const std::vector<CComClassPtr<Curve>> u = working(uCurves, uOrientations),
                                           v = working(vCurves, vOrientations);
    std::vector<Curve*> uList, vList;
    for (const auto& c : u)
        if (!c)
            return;
        else
            uList.push_back(c.Get());
    for (const auto& c : v)
        if (!c)
            return;
        else
            vList.push_back(c.Get());
    // The surface is related to the input curves themselves, not to the reversed copies, which
    // exist only for this run.
    std::vector<Curve*> sources = uCurves;
    sources.insert(sources.end(), vCurves.begin(), vCurves.end());
    AppendSurface(this, BuildNetworkSurface(uList, vList, NetworkTolerance(uCurves, vCurves)), sources,
                  created);
}
