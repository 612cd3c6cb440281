/*
 * Carries out difference, union-like combination and intersection on curves that lie in one plane.
 * The Run functions read the object lists and have MakePlanarRegionsFromCurves fill a
 * PlanarCurveInputs: the common plane, the box, the regions and the open curves, which the later
 * steps share. Closed loops become sheet B-reps for the 2D boolean, while open chains act as slits
 * or are cut into pieces. The loops of the resulting B-rep are then turned back into curve
 * objects. New objects go to created and the inputs they replace to originals. False means the
 * inputs were rejected; true with both lists unchanged means there was nothing to do.
 */
#include "factories/solids/PlanarCurveBooleans.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <set>

#include "core/KernelContext.h"
#include "document/ObjectList.h"
#include "factories/solids/PlanarFaceBuilders.h"
#include "geometry/BRepBuilding.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveChains.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveIntersections.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PlaneEquation.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/topo/IwBrep.h"

namespace {

// Used both for fitting the plane and for testing every input curve against it, so a curve
// accepted in the fit is judged by the same measure later.
constexpr double kInPlaneTolerance = 0.0005;
constexpr int kSamplesPerSegment = 64;

// Points evenly spaced in parameter, not in length, with both domain ends included. A curve of 3
// segments gives 3 * 64 + 1 = 193 points. The count is taken as at least one segment, which keeps
// n above zero for the division.
std::vector<Point3d> SampleCurve(const Curve* curve) {
    std::vector<Point3d> points;
    const IwExtent1d domain = curve->GetDomain();
    const int n = kSamplesPerSegment * static_cast<int>(std::max<size_t>(1, curve->GetSegmentCount()));
    for (int i = 0; i <= n; ++i)
        points.push_back(curve->EvaluatePoint(domain.GetMin() + (domain.GetMax() - domain.GetMin()) * i / n));
    return points;
}

// The plane of the first curve, else of the first curve with each following one in turn.
bool CommonPlane(const std::vector<Curve*>& curves, Point3d& origin, Point3d& normal) {
    // With no curves there is no plane, and front() below needs at least one.
    if (curves.empty())
        return false;
    // The length test rejects a fit that reports success but leaves no usable unit normal; the
    // search then goes on with pairs of curves. A straight line, for example, lies in many planes
    // and cannot fix one alone.
    if (FitPlaneToPointSet(SampleCurve(curves.front()), kInPlaneTolerance, origin, normal) &&
        normal.Length() > 0.5)
        return true;
    // Each pair includes the first curve, and the first pair with a common plane decides. The
    // other curves are not looked at here, so the caller has to test all of them against the
    // plane.
    for (std::size_t i = 1; i < curves.size(); ++i)
        if (GetCommonPlaneOfTwoObjects(curves.front(), curves[i], origin, normal))
            return true;
    return false;
}

// The world-axis box around all curves. Curves that report no box are skipped; if none has one,
// the default-constructed box is returned.
BoundingBox3d UnionBox(const std::vector<Curve*>& curves) {
    BoundingBox3d box;
    bool have = false;
    for (const Curve* curve : curves) {
        BoundingBox3d b;
        if (!curve->GetBoundingBox(&b))
            continue;
        // The first box is taken as it is, so that the default value of box does not enter the
        // minimum and maximum.
        if (!have) {
            box = b;
            have = true;
            continue;
        }
        box = BoundingBox3d(
            Point3d(std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y), std::min(box.min.z, b.min.z)),
            Point3d(std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y),
                    std::max(box.max.z, b.max.z)));
    }
    return box;
}

// Appends one region per closed loop group, holding a face, and handles each open chain by
// splitOpen: its curves go to openCurves to be cut later, or the chain becomes a slit region
// without a face.
void MakeRegions(const std::vector<Curve*>& curves, bool splitOpen, PlanarRegionList& regions,
                 std::vector<Curve*>& openCurves) {
    std::list<CurveChainGroup> groups;
    std::list<CurveChain> open;
    JoinCurvesIntoLoops(curves, false, true, groups, open);
    for (const CurveChainGroup& group : groups) {
        auto region = std::make_unique<PlanarRegion>();
        region->body.reset(PlanarFaceFromLoopGroup(group));
        // A group for which no face can be built gives no region. Its curves then do not reach
        // sourceCurves, from which the callers take the objects to replace.
        if (!region->body)
            continue;
        group.CollectAllCurveObjects(region->sourceCurves);
        regions.push_back(std::move(region));
    }
    for (const CurveChain& chain : open) {
        if (splitOpen) {
            chain.CollectCurveObjects(openCurves);
            continue;
        }
        auto region = std::make_unique<PlanarRegion>();
        region->slitCurves = SlitRegionFromChain(chain);
        chain.CollectCurveObjects(region->sourceCurves);
        // An unused region is freed here with its unique_ptr, so each slit region in the list has
        // at least one curve.
        if (!region->slitCurves.empty())
            regions.push_back(std::move(region));
    }
}

// Passes null through, so a region without a body can be handed in and the caller tests only the
// result.
IwBrep* CopyBody(const IwBrep* body) {
    return body ? CopyBrep(body) : nullptr;
}

// Grows with the model: the floor of 1e-6 holds up to a box diagonal of 1000, and a diagonal of
// 5000 gives 5e-6.
double RegionTolerance(const PlanarCurveInputs& inputs) {
    return std::max(1e-6, 1e-9 * (inputs.box.max - inputs.box.min).Length());
}

// A copy of A cut along B's curves into the pieces they separate.
IwBrep* SplitAlongSlit(const IwBrep* a, const PlanarRegion& slit, const PlanarCurveInputs& inputs) {
    // The merge changes the B-rep it is called on, so it runs on a copy and the region's own body
    // stays usable for other operations.
    std::unique_ptr<IwBrep> body(CopyBody(a));
    if (!body)
        return nullptr;
    IwTArray<IwCurve*> curves;
    // The array only borrows the pointers; the slit region still owns the curves and deletes them
    // in its destructor.
    for (IwCurve* curve : slit.slitCurves)
        curves.Add(curve);
    if (body->MergeCurvesOnSurface(curves, RegionTolerance(inputs)) != IW_SUCCESS)
        return nullptr;
    return body.release();
}

// The areas the slit regions' curves enclose: a plane face over the whole box, cut along every curve,
// without the pieces that reach the box.
IwBrep* AreasOfSlits(const std::vector<const PlanarRegion*>& slits, const PlanarCurveInputs& inputs) {
    ParamPlane frame;
    frame.SetOriginAndNormal(inputs.origin, inputs.normal);
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    // The three bits of corner choose minimum or maximum per axis: corner 5 is max x, min y, max
    // z. All eight corners are projected because the plane may be tilted against the world axes,
    // so no two of them are sure to give the extreme u and v.
    for (int corner = 0; corner < 8; ++corner) {
        const Point3d p(corner & 1 ? inputs.box.max.x : inputs.box.min.x,
                        corner & 2 ? inputs.box.max.y : inputs.box.min.y,
                        corner & 4 ? inputs.box.max.z : inputs.box.min.z);
        const double u = (p - frame.origin).Dot(frame.xAxis), v = (p - frame.origin).Dot(frame.yAxis);
        lo[0] = corner == 0 ? u : std::min(lo[0], u), hi[0] = corner == 0 ? u : std::max(hi[0], u);
        lo[1] = corner == 0 ? v : std::min(lo[1], v), hi[1] = corner == 0 ? v : std::max(hi[1], v);
    }
    // The margin keeps the curves off the rectangle's sides, which the test for border pieces
    // relies on. Spans of 10 by 4 give a margin of 1 and a rectangle of 12 by 6; the floor of 1.0
    // keeps the margin at 0.1 or more for tiny input.
    const double margin = 0.1 * std::max({hi[0] - lo[0], hi[1] - lo[1], 1.0});
    // Moves the frame to the rectangle's lower corner. From here on u runs from 0 to w and v from
    // 0 to h, as the side test below expects.
    frame.origin = frame.origin + frame.xAxis * (lo[0] - margin) + frame.yAxis * (lo[1] - margin);
    std::unique_ptr<IwBrep> plane(
        IwPrimitiveCreation::CreateRectangle(GetKernelContext(), 0.001, hi[0] - lo[0] + 2 * margin,
                                             hi[1] - lo[1] + 2 * margin, PlaneToAxisPlacement(frame)));
    if (!plane)
        return nullptr;
    IwTArray<IwCurve*> curves;
    for (const PlanarRegion* slit : slits)
        for (IwCurve* curve : slit->slitCurves)
            curves.Add(curve);
    // All slits are merged in one call, so an area bounded by several of them together also
    // becomes a face of its own.
    if (plane->MergeCurvesOnSurface(curves, RegionTolerance(inputs)) != IW_SUCCESS)
        return nullptr;
    // The border's pieces lie on the rectangle's sides.
    IwTArray<IwFace*> faces;
    plane->GetFaces(faces);
    std::vector<IwFace*> inner;
    const double w = hi[0] - lo[0] + 2 * margin, h = hi[1] - lo[1] + 2 * margin;
    for (size_t f = 0; f < faces.GetSize(); ++f) {
        IwTArray<IwEdge*> faceEdges;
        faces[f]->GetEdges(faceEdges);
        bool touches = false;
        // One edge on a side is enough to mark the face as outside. The edge's midpoint is tested:
        // it is on a side when u is 0 or w, or v is 0 or h, within eps. For the 12 by 6 rectangle
        // eps is 1.2e-6. Edges without a curve or a computable midpoint do not count.
        for (size_t e = 0; e < faceEdges.GetSize() && !touches; ++e) {
            const IwExtent1d interval = faceEdges[e]->GetInterval();
            IwPoint3d mid;
            if (!faceEdges[e]->GetCurve() ||
                faceEdges[e]->GetCurve()->EvaluatePoint(0.5 * (interval.GetMin() + interval.GetMax()), mid) !=
                    IW_SUCCESS)
                continue;
            const Point3d q = Point3d(mid.x, mid.y, mid.z) - frame.origin;
            const double u = q.Dot(frame.xAxis), v = q.Dot(frame.yAxis), eps = 1e-7 * std::max(w, h);
            touches =
                std::abs(u) < eps || std::abs(v) < eps || std::abs(u - w) < eps || std::abs(v - h) < eps;
        }
        if (!touches)
            inner.push_back(faces[f]);
    }
    // The curves enclose nothing, for example a single open line; the caller gets null, not an
    // empty B-rep.
    if (inner.empty())
        return nullptr;
    // The faces belong to the rectangle's B-rep, which is freed on return, so they are copied into
    // a new one that the caller owns.
    return CopyFacesToNewBRep(plane.get(), inner);
}

// Which input curve, and which of its segments, a piece of a result edge lies on.
struct PieceSource {
    Curve* curve = nullptr;
    int segment = -1;
    // Two pieces of unknown source also compare equal, which is why AddLoopCurve checks for a
    // non-null curve before it treats equal sources as one run.
    bool operator==(const PieceSource& o) const { return curve == o.curve && segment == o.segment; }
};

PieceSource FindPieceSource(const IwBSplineCurve* piece, const PlanarCurveInputs& inputs) {
    const IwExtent1d interval = piece->GetNaturalInterval();
    IwPoint3d p;
    // The midpoint is used because the ends of a piece are shared with its neighbours in the loop
    // and could be equally near to another input curve.
    if (piece->EvaluatePoint(0.5 * (interval.GetMin() + interval.GetMax()), p) != IW_SUCCESS)
        return {};
    const Point3d mid(p.x, p.y, p.z);
    PieceSource best;
    double bestDistance = 10 * 0.001;
    for (Curve* curve : inputs.allCurves) {
        double t = 0;
        if (!curve->GetClosestParameter(mid, t))
            continue;
        const double d = (curve->EvaluatePoint(t) - mid).Length();
        // Only a curve closer than 0.01 counts as the source. The strict comparison lets the
        // earlier curve win a tie, and allCurves lists the second list first, so a base wins over
        // a cutter that coincides with it.
        if (d < bestDistance) {
            bestDistance = d;
            // The segment is kept along with the curve so that pieces from different segments of
            // one input are not joined across the corner between them.
            best = {curve, curve->FindSegmentAt(t)};
        }
    }
    return best;
}

// The edge's curve over its interval as a B-spline, running along the edge-use.
IwBSplineCurve* EdgeuseCurve(const IwEdgeuse* use) {
    // The returned curve is new and owned by the caller. Null is returned when the edge has no
    // curve or its curve cannot be had as a B-spline.
    const IwEdge* edge = use->GetEdge();
    IwCurve* curve = edge ? edge->GetCurve() : nullptr;
    if (!curve)
        return nullptr;
    const IwExtent1d interval = edge->GetInterval();
    IwCurve* form = IwCurve::CreateFromGeom(curve->GetContext(), curve->GetGeomCurve(), interval.GetMin(),
                                            interval.GetMax());
    if (!form || !form->IsKindOf(IW_BSPLINE_CURVE)) {
        delete form;
        return nullptr;
    }
    auto* bspline = static_cast<IwBSplineCurve*>(form);
    RemoveSourceObjectAttribute(bspline);
    // An edge may be used against its own direction; reversing the copy makes the pieces of a loop
    // run head to tail, as joining them needs.
    if (use->IsReversed())
        bspline->ReverseParameterization();
    return bspline;
}

void AddLoopCurve(IwLoop* loop, const PlanarCurveInputs& inputs, std::set<const IwEdge*>& output,
                  GeomObjectVector& created) {
    IwTArray<IwEdgeuse*> uses;
    loop->GetUpwardLoopuse()->GetEdgeuses(uses);
    std::vector<std::unique_ptr<IwBSplineCurve>> pieces;
    std::vector<PieceSource> sources;
    for (size_t i = 0; i < uses.GetSize(); ++i) {
        // Recorded before the curve is fetched, so an edge without a usable curve also counts as
        // written when AddPlanarBooleanResult checks the inner loops.
        output.insert(uses[i]->GetEdge());
        IwBSplineCurve* piece = EdgeuseCurve(uses[i]);
        if (!piece)
            continue;
        // Pushed only together with a valid piece, so sources[i] and pieces[i] belong to each
        // other throughout.
        sources.push_back(FindPieceSource(piece, inputs));
        pieces.emplace_back(piece);
    }
    if (pieces.empty())
        return;
    // Start at a change of source so that a run across the loop's start is joined as well.
    std::size_t start = 0;
    const std::size_t n = pieces.size();
    // With sources A A B A the loop below stops at start = 2, and the order becomes B, A, A, A:
    // two runs in place of three. If all pieces have one source, start reaches n and is set back
    // to 0, and the whole loop is one run.
    if (n > 1 && sources.front().curve && sources.front() == sources.back()) {
        while (start < n && sources[start] == sources.front())
            ++start;
        if (start == n)
            start = 0;
    }
    std::vector<IwBSplineCurve*> joined;
    // k counts the pieces already handled, while i is the real index after wrapping. Stopping a
    // run at k + m < n keeps a piece from being used twice.
    for (std::size_t k = 0; k < n;) {
        const std::size_t i = (start + k) % n;
        IwTArray<IwCurve*> run;
        run.Add(pieces[i].get());
        std::size_t m = 1;
        // A piece without a known source has no curve here and so forms a run by itself.
        while (k + m < n && sources[i].curve && sources[(start + k + m) % n] == sources[i]) {
            run.Add(pieces[(start + k + m) % n].get());
            ++m;
        }
        IwBSplineCurve* result = nullptr;
        if (run.GetSize() > 1 &&
            IwBSplineCurve::CreateByJoining(GetKernelContext(), run, result, 1e-6) == IW_SUCCESS && result) {
            joined.push_back(result);
        } else {
            // Reached for a run of one piece and for a failed join. Copies are added because
            // pieces keeps its own curves, while everything in joined is deleted further down.
            delete result;
            for (size_t r = 0; r < run.GetSize(); ++r)
                joined.push_back(CopyBSplineCurve(static_cast<IwBSplineCurve*>(run[r])));
        }
        k += m;
    }
    std::vector<GeomObjectBase*> found;
    for (const PieceSource& s : sources)
        if (s.curve)
            found.push_back(s.curve);
    Curve* curve = CreateCurveObjectFromVector(joined, nullptr, false, false);
    // The joined curves still belong to this function after the object is built, so they are freed
    // before the early return on failure.
    for (IwBSplineCurve* left : joined)
        delete left;
    if (!curve)
        return;
    // The new curve takes its properties from the source with the smallest stamp: among stamps 7,
    // 3 and 5 it is the one with 3. On equal stamps the one met first along the loop stays.
    if (!found.empty()) {
        GeomObjectBase* winner = found.front();
        for (GeomObjectBase* candidate : found)
            if (candidate->GetSelectionBlock().stamp < winner->GetSelectionBlock().stamp)
                winner = candidate;
        GeomObjectBase::CopyObjectProperties(winner, curve);
    }
    created.emplace_back(ToIVynGeomObject(curve));
}

// The loop of the face with the largest box is its outer one.
IwLoop* OuterLoop(const IwTArray<IwLoop*>& loops) {
    IwLoop* outer = nullptr;
    // Starting below zero lets even a loop without curves, whose size is 0, be chosen, so the
    // result is null only for an empty list. Of loops with the same diagonal the first wins.
    double best = -1;
    for (size_t i = 0; i < loops.GetSize(); ++i) {
        IwTArray<IwEdgeuse*> uses;
        loops[i]->GetUpwardLoopuse()->GetEdgeuses(uses);
        IwExtent3d box;
        bool have = false;
        for (size_t u = 0; u < uses.GetSize(); ++u) {
            IwCurve* curve = uses[u]->GetEdge() ? uses[u]->GetEdge()->GetCurve() : nullptr;
            if (!curve)
                continue;
            IwExtent3d b = curve->CalculateBoundingBox();
            box = have ? IwExtent3d(IwPoint3d(std::min(box.GetMin().x, b.GetMin().x),
                                              std::min(box.GetMin().y, b.GetMin().y),
                                              std::min(box.GetMin().z, b.GetMin().z)),
                                    IwPoint3d(std::max(box.GetMax().x, b.GetMax().x),
                                              std::max(box.GetMax().y, b.GetMax().y),
                                              std::max(box.GetMax().z, b.GetMax().z)))
                       : b;
            have = true;
        }
        const double size = have ? (box.GetMax() - box.GetMin()).Length() : 0;
        if (size > best)
            best = size, outer = loops[i];
    }
    return outer;
}

void AppendCurves(const std::vector<Curve*>& curves, GeomObjectVector& originals) {
    for (Curve* curve : curves)
        originals.emplace_back(ToIVynGeomObject(curve));
}

void AppendRegionSources(const PlanarRegionList& regions, GeomObjectVector& originals) {
    for (const auto& region : regions)
        AppendCurves(region->sourceCurves, originals);
}

// Each base region folded with every region of the first list in turn; the boundaries of each result
// are added and the base's curves recorded as done.
void FoldEachBase(const PlanarCurveInputs& inputs, Iw2DBooleanOperationType operation,
                  GeomObjectVector& created, std::vector<Curve*>& done) {
    for (const auto& base : inputs.second) {
        // A slit region has no body, so such a base is passed over. With an empty first list the
        // base's copy goes through unchanged and its boundary is still written.
        std::unique_ptr<IwBrep> body(base->body ? CopyBrep(base->body.get()) : nullptr);
        for (const auto& other : inputs.first) {
            // An empty or failed step leaves body null. The fold stops, and the base is neither
            // written nor recorded as done.
            if (!body)
                break;
            // The running region takes over the intermediate body and frees it at the end of the
            // pass, after the boolean has made a new one.
            PlanarRegion running;
            running.body = std::move(body);
            body.reset(Boolean2DRegions(running, *other, operation, inputs));
        }
        if (!body)
            continue;
        AddPlanarBooleanResult(body.get(), inputs, created);
        done.insert(done.end(), base->sourceCurves.begin(), base->sourceCurves.end());
    }
}

// Input 0 is the list of bases and goes to second; input 1, the other operands, goes to first and
// is read only when twoLists is set. Otherwise first stays unset.
bool ReadLists(GeometryFactoryBase* factory, bool twoLists, CComClassPtr<ObjectList>& first,
               CComClassPtr<ObjectList>& second) {
    if (twoLists) {
        if (!factory->GetObjectListInput(0, second) || !factory->GetObjectListInput(1, first))
            return false;
    } else if (!factory->GetObjectListInput(0, second)) {
        return false;
    }
    return true;
}

} // namespace

// The slit curves are held as raw pointers and belong to the region, so any array they are lent to
// must not free them.
PlanarRegion::~PlanarRegion() {
    for (IwCurve* curve : slitCurves)
        delete curve;
}

bool MakePlanarRegionsFromCurves(ObjectList* first, ObjectList* second, bool splitOpenBases,
                                 PlanarCurveInputs& out) {
    // Rejects the whole input when any object is not a standalone curve: the count of such curves
    // must equal the list's length. The second list must not be empty, while the first may be null
    // or empty.
    if (!second || second->GetLength() == 0 ||
        second->CountStandaloneCurves() != static_cast<std::int32_t>(second->GetLength()))
        return false;
    if (first && first->CountStandaloneCurves() != static_cast<std::int32_t>(first->GetLength()))
        return false;
    std::vector<Curve*> secondCurves, firstCurves;
    second->CollectStandaloneCurves(secondCurves);
    if (first)
        first->CollectStandaloneCurves(firstCurves);
    // The second list comes first, so the plane is sought from the first base curve, and bases win
    // ties in FindPieceSource.
    std::vector<Curve*> all = secondCurves;
    all.insert(all.end(), firstCurves.begin(), firstCurves.end());
    if (!CommonPlane(all, out.origin, out.normal))
        return false;
    out.normal.Normalize();
    const PlaneEquation plane(out.origin, out.normal);
    // Needed because the plane comes from at most two curves. One curve out of plane rejects the
    // input before any region is built.
    for (const Curve* curve : all)
        if (!PointsLieInPlane(SampleCurve(curve), plane, kInPlaneTolerance))
            return false;
    out.box = UnionBox(all);
    out.allCurves = all;
    MakeRegions(secondCurves, splitOpenBases, out.second, out.openCurves);
    std::vector<Curve*> unused;
    // Open chains of the first list become slits whatever splitOpenBases says, so the vector
    // passed for open curves stays empty.
    if (!firstCurves.empty())
        MakeRegions(firstCurves, false, out.first, unused);
    return true;
}

IwBrep* Boolean2DRegions(const PlanarRegion& a, const PlanarRegion& b, Iw2DBooleanOperationType operation,
                         const PlanarCurveInputs& inputs) {
    // An open first operand has no area to work on, so the result is null for every operation.
    if (a.HasStrutEdges())
        return nullptr;
    // A slit has no area to remove or keep, so these three operations all just divide a along it.
    // Other operations have no result.
    if (b.HasStrutEdges())
        return operation == IW_2D_DIFFERENCE || operation == IW_2D_INTERSECTION || operation == IW_2D_MERGE
                   ? SplitAlongSlit(a.body.get(), b, inputs)
                   : nullptr;
    // The boolean gets copies of both bodies, as the regions may be operands again in a later
    // step.
    std::unique_ptr<IwBrep> copyA(CopyBody(a.body.get())), copyB(CopyBody(b.body.get()));
    IwBrep* result = nullptr;
    if (!copyA || !copyB ||
        IwPrimitiveCreation::Boolean2D(GetKernelContext(), copyA.get(), copyB.get(), operation,
                                       RegionTolerance(inputs), result) != IW_SUCCESS) {
        delete result;
        return nullptr;
    }
    // A result without edges counts as none, for example the intersection of two separate circles,
    // so callers need only test for null.
    if (result->GetEdgeCount() == 0) {
        delete result;
        return nullptr;
    }
    return result;
}

IwBrep* UnionPlanarRegionList(const PlanarRegionList& regions, Iw2DBooleanOperationType operation,
                              const PlanarCurveInputs& inputs) {
    std::vector<const PlanarRegion*> slits, plain;
    for (const auto& region : regions)
        (region->HasStrutEdges() ? slits : plain).push_back(region.get());
    // The areas enclosed by all slits together form the starting body, to which the plain regions
    // are then added. If they enclose nothing, the first plain region starts instead.
    std::unique_ptr<IwBrep> body;
    if (!slits.empty())
        body.reset(AreasOfSlits(slits, inputs));
    auto diagonal = [](const PlanarRegion* r) {
        IwExtent3d box;
        return r->body->CalculateBoundingBox(box) == IW_SUCCESS ? (box.GetMax() - box.GetMin()).Length()
                                                                : 0.0;
    };
    // Only a union is reordered, from the largest box diagonal to the smallest; other operations
    // keep the given order. The sort is stable, so regions of equal size also stay in input order.
    if (operation == IW_2D_UNION)
        std::stable_sort(plain.begin(), plain.end(), [&](const PlanarRegion* x, const PlanarRegion* y) {
            return diagonal(x) > diagonal(y);
        });
    for (const PlanarRegion* region : plain) {
        if (!body) {
            body.reset(CopyBody(region->body.get()));
            continue;
        }
        PlanarRegion running;
        running.body = std::move(body);
        body.reset(Boolean2DRegions(running, *region, operation, inputs));
        // One failed step gives up the whole list, so the caller does not get a partial result.
        if (!body)
            return nullptr;
    }
    return body.release();
}

// Cuts each curve where it meets a region and adds the pieces to created: those inside when
// keepMode is 1, otherwise those outside. Curves that were cut are listed in split for the caller
// to replace. Returns whether any was cut.
bool SplitOpenCurvesByRegions(const std::vector<Curve*>& curves, const PlanarRegionList& regions,
                              int keepMode, GeomObjectVector& created, std::vector<Curve*>& split) {
    bool examined = false;
    bool anyPlain = false;
    // If all regions are slits there is no inside or outside, and every piece is kept.
    for (const auto& region : regions)
        anyPlain = anyPlain || !region->HasStrutEdges();
    for (Curve* curve : curves) {
        const IwCurve* kernel = curve->GetIwCurve();
        if (!kernel)
            continue;
        std::vector<double> t;
        for (const auto& region : regions) {
            if (region->HasStrutEdges()) {
                for (IwCurve* other : region->slitCurves)
                    FindCurveCurveIntersectionParameters(kernel, other, t);
                continue;
            }
            IwTArray<IwEdge*> edges;
            region->body->GetEdges(edges);
            for (size_t e = 0; e < edges.GetSize(); ++e)
                if (edges[e]->GetCurve())
                    FindCurveCurveIntersectionParameters(kernel, edges[e]->GetCurve(), t);
        }
        const IwExtent1d domain = curve->GetDomain();
        std::sort(t.begin(), t.end());
        std::vector<double> cuts;
        // Drops hits at the domain's ends and hits less than 1e-8 after the last cut kept. On a
        // domain of 0 to 10, the hits 0, 4, 4.000000005 and 10 leave the single cut 4 and so the
        // pieces 0 to 4 and 4 to 10. It needs the sorted order.
        for (double v : t)
            if (v > domain.GetMin() + 1e-8 && v < domain.GetMax() - 1e-8 &&
                (cuts.empty() || v - cuts.back() >= 1e-8))
                cuts.push_back(v);
        // A curve that meets no boundary is left as it is, even if it lies wholly inside or
        // outside the regions.
        if (cuts.empty())
            continue;
        examined = true;
        cuts.insert(cuts.begin(), domain.GetMin());
        cuts.push_back(domain.GetMax());
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            const double c = cuts[i], d = cuts[i + 1];
            if (d - c < 1e-8)
                continue;
            if (anyPlain) {
                // Between two cuts the piece does not cross a boundary, so its midpoint stands for
                // all of it. Lying in any face of any plain region counts as inside.
                const Point3d p = curve->EvaluatePoint(0.5 * (c + d));
                bool inside = false;
                for (const auto& region : regions) {
                    if (region->HasStrutEdges() || region->body->GetFaceCount() == 0)
                        continue;
                    for (size_t f = 0; f < region->body->GetFaceCount() && !inside; ++f) {
                        int pointClass = 0;
                        inside = region->body->GetFace(f)->Point3DClassify(
                                     IwPoint3d(p.x, p.y, p.z), 2 * 0.001, pointClass) == IW_SUCCESS &&
                                 pointClass == 102;
                    }
                }
                if ((keepMode == 1) != inside)
                    continue;
            }
            if (Curve* piece = CreateCurveObjectSplitAt(curve, IwExtent1d(c, d)))
                created.emplace_back(ToIVynGeomObject(piece));
        }
        // Recorded even when none of the pieces was kept, so the caller still removes the original
        // curve.
        split.push_back(curve);
    }
    return examined;
}

void AddPlanarBooleanResult(const IwBrep* body, const PlanarCurveInputs& inputs, GeomObjectVector& created) {
    if (!body)
        return;
    std::set<const IwEdge*> output;
    IwTArray<IwFace*> faces;
    body->GetFaces(faces);
    // Inner loops are held back until the outer loops of all faces are written, since only then
    // does output hold every outer edge.
    std::vector<std::vector<IwLoop*>> inner(faces.GetSize());
    for (size_t f = 0; f < faces.GetSize(); ++f) {
        IwTArray<IwLoop*> loops;
        faces[f]->GetLoops(loops);
        IwLoop* outer = OuterLoop(loops);
        if (outer)
            AddLoopCurve(outer, inputs, output, created);
        for (size_t l = 0; l < loops.GetSize(); ++l)
            if (loops[l] != outer)
                inner[f].push_back(loops[l]);
    }
    for (const std::vector<IwLoop*>& loops : inner)
        for (IwLoop* loop : loops) {
            IwTArray<IwEdgeuse*> uses;
            loop->GetUpwardLoopuse()->GetEdgeuses(uses);
            // A face that fills another's hole has the hole's edges in its outer loop, so writing
            // the hole too would give the same curve twice. The loop is written if at least one of
            // its edges is new.
            bool allOut = true;
            for (size_t u = 0; u < uses.GetSize() && allOut; ++u)
                allOut = output.count(uses[u]->GetEdge()) > 0;
            if (!allOut)
                AddLoopCurve(loop, inputs, output, created);
        }
}

bool RunPlanarCurveDifference(GeometryFactoryBase* factory, GeomObjectVector& originals,
                              GeomObjectVector& created) {
    CComClassPtr<ObjectList> cutters, bases;
    if (!ReadLists(factory, true, cutters, bases))
        return false;
    PlanarCurveInputs inputs;
    if (!MakePlanarRegionsFromCurves(cutters.Get(), bases.Get(), true, inputs))
        return false;
    std::vector<Curve*> split;
    // Mode 2 keeps the pieces of open bases that lie outside the cutters.
    SplitOpenCurvesByRegions(inputs.openCurves, inputs.first, 2, created, split);
    // Starts with the split curves, so any growth beyond split.size() shows that a closed base
    // gave a result. With 2 split curves and done at 5, three curves came from closed bases and
    // the cutters may go.
    std::vector<Curve*> done = split;
    FoldEachBase(inputs, IW_2D_DIFFERENCE, created, done);
    if (done.empty())
        return true;
    // Only the bases that gave a result are replaced; the cutters go unless kept, but not when only open
    // curves were split.
    AppendCurves(done, originals);
    bool keep = false;
    factory->GetBoolInput(2, keep);
    if (!keep && done.size() > split.size())
        AppendRegionSources(inputs.first, originals);
    return true;
}

bool RunPlanarCurveCombination(GeometryFactoryBase* factory, Iw2DBooleanOperationType operation,
                               GeomObjectVector& originals, GeomObjectVector& created) {
    CComClassPtr<ObjectList> none, objects;
    if (!ReadLists(factory, false, none, objects))
        return false;
    PlanarCurveInputs inputs;
    // Open chains are not split here but become slit regions, so that lines crossing each other
    // can enclose areas together.
    if (!MakePlanarRegionsFromCurves(nullptr, objects.Get(), false, inputs))
        return false;
    // One region has nothing to be combined with. This is reported as success, and the inputs stay
    // unchanged.
    if (inputs.second.size() < 2)
        return true;
    std::unique_ptr<IwBrep> body(UnionPlanarRegionList(inputs.second, operation, inputs));
    if (!body)
        return true;
    AddPlanarBooleanResult(body.get(), inputs, created);
    AppendRegionSources(inputs.second, originals);
    return true;
}

bool RunPlanarCurveIntersection(GeometryFactoryBase* factory, GeomObjectVector& originals,
                                GeomObjectVector& created) {
    CComClassPtr<ObjectList> others, bases;
    if (!ReadLists(factory, true, others, bases))
        return false;
    PlanarCurveInputs inputs;
    if (!MakePlanarRegionsFromCurves(others.Get(), bases.Get(), true, inputs))
        return false;
    std::vector<Curve*> split;
    // Mode 1 keeps the pieces of open bases that lie inside the other regions.
    SplitOpenCurvesByRegions(inputs.openCurves, inputs.first, 1, created, split);
    std::vector<Curve*> done = split;
    bool anySlit = false;
    for (const auto& region : inputs.first)
        anySlit = anySlit || region->HasStrutEdges();
    if (!inputs.second.empty() && !inputs.first.empty()) {
        // Without slits each list is united first and the two unions are intersected once, so a
        // base keeps what lies in any of the others. FoldEachBase in the other branch applies them
        // one after another, as a slit has to cut each base separately.
        if (!anySlit) {
            std::unique_ptr<IwBrep> a(UnionPlanarRegionList(inputs.second, IW_2D_UNION, inputs));
            std::unique_ptr<IwBrep> b(UnionPlanarRegionList(inputs.first, IW_2D_UNION, inputs));
            if (a && b) {
                PlanarRegion ra, rb;
                ra.body = std::move(a);
                rb.body = std::move(b);
                std::unique_ptr<IwBrep> body(Boolean2DRegions(ra, rb, IW_2D_INTERSECTION, inputs));
                if (body) {
                    AddPlanarBooleanResult(body.get(), inputs, created);
                    for (const auto& base : inputs.second)
                        done.insert(done.end(), base->sourceCurves.begin(), base->sourceCurves.end());
                }
            }
        } else {
            FoldEachBase(inputs, IW_2D_INTERSECTION, created, done);
        }
    }
    if (done.empty())
        return true;
    AppendCurves(done, originals);
    // The other operands are replaced only when a closed base gave a result; if only open curves
    // were split, they stay.
    if (done.size() > split.size())
        AppendRegionSources(inputs.first, originals);
    return true;
}
