/*
 * Trims curves and B-reps in two phases. First GenerateFragments cuts the input objects at their
 * crossings with the cutters and at picked points, shows the pieces as the only pickable objects
 * and records them in fragments; B-rep edges are not split yet, their cut parameters wait in
 * edgeSplitParameters. Once pickingFinished is set, update passes through to the base class, and
 * ProcessObjects turns the picks and the mode into objects to replace and objects to create. The
 * results are cut afresh from the source rather than assembled from the fragments where possible,
 * so neighbouring survivors come out as one piece.
 */
#include "factories/solids/TrimFactory.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>

#include "core/KernelContext.h"
#include "core/Log.h"
#include "display/LineRelations.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectList.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveIntersections.h"
#include "geometry/CurveOrientation.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/List.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PickedPoint.h"
#include "geometry/PointObject.h"
#include "input/BulkSelection.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/topo/IwBrep.h"
#include "platform/Text.h"

namespace {

// The rest of the code reads these inputs by position: 0 objects, 1 cutters, 2 picked fragments, 3
// mode, 4 extend lines, 5 projected intersections, 6 trim points. Moving an entry means changing
// the index in the matching Get...Input call as well.
constexpr InputDescriptor kTrimInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},   {FactoryInput_ObjectList, u"Cutters"},
    {FactoryInput_ObjectList, u"Fragments"}, {FactoryInput_String, u"Mode"},
    {FactoryInput_Bool, u"Extend lines"},    {FactoryInput_Bool, u"Use proj intersections"},
    {FactoryInput_List, u"Trim pts"},
};

// Cuts closer than this to an edge's end are ignored.
constexpr double kEdgeEndGap = 0.001;
// A straight cutter line stands for its line extended by this many lengths at both ends.
constexpr double kLineExtension = 200.0;

// The cast holds because TrimFactory's own GetPropertyTable hands out the table that names this
// function. A null result pointer is refused before any fragment is made, so a failed call leaves
// the factory as it was.
HRESULT GenerateFragmentsMember(GeometryFactoryBase* factory, Variant*, std::uint32_t, Variant* result) {
    if (!result)
        return E_POINTER;
    *result = Variant::Bool(static_cast<TrimFactory*>(factory)->GenerateFragments());
    return S_OK;
}

// Only raises the flag that update() tests; nothing is trimmed here. The trim itself runs with the
// next update.
HRESULT FinishedPickingFragments(GeometryFactoryBase* factory, Variant*, std::uint32_t, Variant*) {
    static_cast<TrimFactory*>(factory)->pickingFinished = true;
    return S_OK;
}

const FactoryPropertyEntry kTrimMembersEntries[] = {
    {u"generateFragments", nullptr, &GenerateFragmentsMember},
    {u"finishedPickingFragments", nullptr, &FinishedPickingFragments},
};
const FactoryPropertyTable kTrimMembers = MakePropertyTable(kTrimMembersEntries);

// Null is skipped, which lets callers pass the result of a creation function straight in: an
// object that could not be made simply adds nothing to the list.
void AddTo(GeomObjectVector& list, GeomObjectBase* object) {
    if (object)
        list.emplace_back(ToIVynGeomObject(object));
}

bool Contains(const std::vector<GeomObjectBase*>& list, const GeomObjectBase* object) {
    return std::find(list.begin(), list.end(), object) != list.end();
}

// The extra cut parameters of the picked points, per curve. A point's snap records name the curve
// segment it snapped to; only when no record gave a parameter does a point count on every curve it lies on.
std::map<const Curve*, std::vector<double>> TrimPointParameters(List* points,
                                                                const std::vector<Curve*>& curves) {
    std::map<const Curve*, std::vector<double>> out;
    if (!points)
        return out;
    for (const Variant& item : points->Items()) {
        if (item.vt != VT_DISPATCH && item.vt != VT_UNKNOWN)
            continue;
        PickedPoint* picked = AsPickedPoint(item.vt == VT_DISPATCH ? item.pdispVal : item.punkVal);
        if (!picked)
            continue;
        bool fromSnap = false;
        // The snap is taken by value, so resolving its parameters works on a copy and not on the
        // record just read.
        for (ObjectSnapInfo snap : picked->GetSnaps()) {
            if (!snap.ResolveCurveParameters())
                continue;
            // A snap record can name two objects, each with its own parameter, so one picked point
            // may cut two curves at once. Either side is skipped when it has no object, is not a
            // curve segment or has no computed parameter.
            const std::pair<IVynGeomObject*, double> onObjects[] = {
                {snap.object.Get(), snap.parameter}, {snap.otherObject.Get(), snap.otherParameter}};
            for (const auto& [object, t] : onObjects) {
                CurveSegment* segment = object ? QueryCurveSegment(object) : nullptr;
                if (!segment || t == kSnapParameterNotComputed)
                    continue;
                // A segment's parent is compared with the curves being trimmed. A snap to some
                // other curve therefore does not set fromSnap, and the point still gets the
                // geometric test below.
                for (const Curve* curve : curves)
                    if (segment->GetParent() == curve) {
                        out[curve].push_back(t);
                        fromSnap = true;
                    }
            }
        }
        if (fromSnap)
            continue;
        Point3d p;
        if (FAILED(picked->get(&p.x, &p.y, &p.z)))
            continue;
        for (const Curve* curve : curves) {
            double t = 0;
            if (curve->GetParameterOfPoint(p, t))
                out[curve].push_back(t);
        }
    }
    return out;
}

// The fragments' runs of survivors: for each run the indices of its first and last fragment.
std::vector<std::pair<std::size_t, std::size_t>> SurvivingRuns(const std::vector<bool>& survives) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < survives.size(); ++i) {
        if (!survives[i])
            continue;
        if (!runs.empty() && runs.back().second + 1 == i)
            runs.back().second = i;
        else
            runs.emplace_back(i, i);
    }
    return runs;
}

// The parameter of the point on the curve; the closest when it does not lie on it.
double ParameterOn(const Curve* curve, const Point3d& point) {
    double t = curve->GetDomain().GetMin();
    if (!curve->GetParameterOfPoint(point, t))
        curve->GetClosestParameter(point, t);
    return t;
}

// The faces of the B-rep in groups connected across the edges that were there before the cut (those
// carrying a source mark); the new cut edges bound the groups.
std::vector<std::vector<IwFace*>> FaceGroupsBetweenCuts(const IwBrep* brep) {
    std::vector<std::vector<IwFace*>> groups;
    std::vector<IwFace*> seen;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
        IwFace* start = brep->GetFace(i);
        if (std::find(seen.begin(), seen.end(), start) != seen.end())
            continue;
        std::vector<IwFace*> group{start}, stack{start};
        seen.push_back(start);
        while (!stack.empty()) {
            IwFace* face = stack.back();
            stack.pop_back();
            IwTArray<IwEdge*> edges;
            face->GetEdges(edges);
            for (size_t e = 0; e < edges.GetSize(); ++e) {
                if (!GetSourceObjectAttribute(edges[e]))
                    continue;
                IwTArray<IwFace*> neighbours;
                edges[e]->GetFaces(neighbours);
                // An edge shared by more than two faces does not connect them, so faces meeting
                // only there fall into separate groups.
                if (neighbours.GetSize() > 2)
                    continue;
                for (size_t k = 0; k < neighbours.GetSize(); ++k)
                    if (std::find(seen.begin(), seen.end(), neighbours[k]) == seen.end()) {
                        seen.push_back(neighbours[k]);
                        group.push_back(neighbours[k]);
                        stack.push_back(neighbours[k]);
                    }
            }
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// Cut curves are found to half the model tolerance; the kernel's angle argument of face crossings.
constexpr double kCutTolerance = 0.0005;
constexpr double kFaceCrossingAngle = 20.0;

// A null face counts as not splitting, so the result of a face search can be passed in unchecked.
bool IsSplitting(const std::vector<IwFace*>& splitting, const IwFace* face) {
    return face && std::find(splitting.begin(), splitting.end(), face) != splitting.end();
}

// Moves the curves lying on a face being split into cuts; deletes the others.
void KeepCurvesOnSplitFaces(IwBrep* brep, const std::vector<IwFace*>& splitting, IwTArray<IwCurve*>& curves,
                            IwTArray<IwCurve*>& cuts) {
    for (size_t i = 0; i < curves.GetSize(); ++i) {
        if (IsSplitting(splitting, FindFaceContainingCurve(curves[i], brep)))
            cuts.Add(curves[i]);
        else
            delete curves[i];
    }
    // Each pointer has by now either moved to cuts or been deleted, so the array must not keep it.
    curves.RemoveAll();
}

// Where a surviving fragment meets a discarded one: the cut edge's curve, the point in the middle of the
// edge and the binormal there pointing into the survivor.
struct BoundaryCut {
    std::unique_ptr<IwBSplineCurve> curve;
    IwPoint3d point;
    IwVector3d binormal;
};

// The cut edges of the surviving fragments (edges with no source, on faces cut from the source) whose
// twin, found through the edge tracking, lies in a discarded fragment. survives: each fragment's B-rep.
std::vector<BoundaryCut> BoundaryOfSurvivors(const std::map<const IwBrep*, bool>& survives) {
    std::vector<BoundaryCut> boundary;
    for (const auto& [fragment, kept] : survives) {
        if (!kept)
            continue;
        for (size_t f = 0; f < fragment->GetFaceCount(); ++f) {
            IwFace* face = fragment->GetFace(f);
            // Faces without a source mark were not copied from the source's faces, so their edges
            // are no cuts in it.
            if (!GetSourceObjectAttribute(face))
                continue;
            IwTArray<IwEdge*> edges;
            face->GetEdges(edges);
            for (size_t e = 0; e < edges.GetSize(); ++e) {
                IwEdge* edge = edges[e];
                const std::vector<IwObject*>* twins = GetEdgeDataAttribute(edge);
                if (GetSourceObjectAttribute(edge) || !twins)
                    continue;
                const bool facesDiscarded = std::any_of(twins->begin(), twins->end(), [&](IwObject* twin) {
                    // The edge's own entry in the tracking list is passed over, and so is a twin
                    // whose B-rep is not among the fragments in survives. What remains must belong
                    // to a fragment marked false.
                    const auto* other = twin != edge ? dynamic_cast<IwEdge*>(twin) : nullptr;
                    const auto it = other ? survives.find(other->GetBrep()) : survives.end();
                    return it != survives.end() && !it->second;
                });
                const IwEdgeuse* use = edge->GetEdgeuseOfFace(face);
                if (!facesDiscarded || !use)
                    continue;
                BoundaryCut cut;
                IwVector3d tangent, normal;
                const IwExtent1d interval = edge->GetInterval();
                IwBSplineCurve* curve = nullptr;
                // The middle of the interval is used, for example 3 for an edge running from 2 to
                // 4, because the binormal is wanted well away from the edge's ends. An edge that
                // cannot be evaluated or copied to a curve is left out of the boundary.
                if (use->EvaluateBinormal(0.5 * (interval.GetMin() + interval.GetMax()), 0, cut.point,
                                          cut.binormal, tangent, normal) != IW_SUCCESS ||
                    edge->CreateTrimmedNURBSCurve(GetKernelContext(), curve) != IW_SUCCESS || !curve)
                    continue;
                cut.curve.reset(curve);
                boundary.push_back(std::move(cut));
            }
        }
    }
    return boundary;
}

// The first edge of the B-rep with no source mark that lies on a face: one the boundary cut made.
IwEdge* FirstCutEdge(const IwBrep* brep) {
    for (size_t f = 0; f < brep->GetFaceCount(); ++f) {
        IwTArray<IwEdge*> edges;
        brep->GetFace(f)->GetEdges(edges);
        for (size_t e = 0; e < edges.GetSize(); ++e)
            if (!GetSourceObjectAttribute(edges[e]) && edges[e]->GetPrimaryEdgeuse())
                return edges[e];
    }
    return nullptr;
}

// A copy of the source cut along the boundary alone, so that survivors next to each other stay as they
// were; of its pieces those on the survivors' side of the boundary are appended to pieces.
void CutSourceAtBoundary(const IwBrep* source, const std::vector<BoundaryCut>& boundary,
                         std::vector<IwBrep*>& pieces) {
    std::unique_ptr<IwBrep> copy(CopyBrep(source));
    if (!copy)
        return;
    // The marks have to be set before the merge: edges that the merge adds then carry none, which
    // is how FaceGroupsBetweenCuts and FirstCutEdge recognise them.
    MarkBrepEdgesAsSource(copy.get());
    IwTArray<IwCurve*> curves;
    // The array only borrows the curves; boundary still owns them and frees them later, so they
    // are not deleted here.
    for (const BoundaryCut& cut : boundary)
        curves.Add(cut.curve.get());
    copy->SetEditingState(IW_BREP_EDITING);
    const bool cut = copy->MergeCurvesOnSurface(curves, 0.5 * copy->GetTolerance()) == IW_SUCCESS;
    copy->ClearEditingState();
    if (!cut)
        return;
    for (const std::vector<IwFace*>& group : FaceGroupsBetweenCuts(copy.get())) {
        IwBrep* piece = CopyFacesToNewBRep(copy.get(), group);
        if (!piece)
            continue;
        CleanBRepEdges(piece);
        // A piece is kept unless a cut edge shows that it lies on the wrong side. That covers a
        // piece that has no cut edge and one whose binormal cannot be evaluated.
        bool kept = true;
        if (const IwEdge* edge = FirstCutEdge(piece)) {
            const IwExtent1d interval = edge->GetInterval();
            IwPoint3d point;
            IwVector3d binormal, tangent, normal;
            if (edge->GetPrimaryEdgeuse()->EvaluateBinormal(0.5 * (interval.GetMin() + interval.GetMax()), 0,
                                                            point, binormal, tangent, normal) == IW_SUCCESS) {
                // The piece's cut edge is matched to the boundary cut whose middle point is
                // closest to its own.
                const BoundaryCut* nearest = &boundary.front();
                for (const BoundaryCut& b : boundary)
                    if (b.point.DistanceBetween(point) < nearest->point.DistanceBetween(point))
                        nearest = &b;
                // Both binormals point into the material on their side of the cut. If the
                // survivor's is (1, 0, 0) and the piece's is (-1, 0, 0), the product is -1: the
                // piece lies across the cut and is deleted.
                kept = binormal.Dot(nearest->binormal) > 0;
            }
        }
        if (kept)
            pieces.push_back(piece);
        else
            delete piece;
    }
}

// Without a boundary found: the surviving fragments sewn back together where they meet.
void SewSurvivors(const std::map<const IwBrep*, bool>& survives, std::vector<IwBrep*>& pieces) {
    std::vector<IwBrep*> copies;
    for (const auto& [fragment, kept] : survives)
        if (kept)
            if (IwBrep* copy = CopyBrep(fragment))
                copies.push_back(copy);
    if (IwBrep* body = MergeBRepList(copies))
        SewAndSeparateBRep(body, pieces);
}

// Where the faces being split cross the cutter faces and the faces of cutter B-reps other than this one.
void AddFaceCrossingCuts(const BRep* brep, const std::vector<IwFace*>& splitting,
                         const TrimFactory::Cutters& cutters, IwTArray<IwCurve*>& cuts) {
    std::vector<IwFace*> cutting;
    for (const Face* face : cutters.faces)
        if (face->GetIwFace())
            cutting.push_back(face->GetIwFace());
    for (const BRep* other : cutters.breps)
        if (other != brep && other->GetIwBrep())
            for (size_t i = 0; i < other->GetIwBrep()->GetFaceCount(); ++i)
                cutting.push_back(other->GetIwBrep()->GetFace(i));
    for (IwFace* face : splitting)
        for (IwFace* other : cutting) {
            // A face can be among the objects and the cutters at once; it must not be intersected
            // with itself. Other faces of the same B-rep may still cut it when they were given as
            // cutter faces.
            if (other == face)
                continue;
            IwTArray<IwCurve*> crossings;
            if (face->FaceIntersect(GetKernelContext(), other, kCutTolerance, kFaceCrossingAngle,
                                    crossings) != IW_SUCCESS)
                continue;
            for (size_t i = 0; i < crossings.GetSize(); ++i)
                cuts.Add(crossings[i]);
        }
}

// The cutter curve's cuts on the faces being split.
void AddCutterCurveCuts(BRep* brep, const std::vector<IwFace*>& splitting, const Curve* cutter,
                        IwTArray<IwCurve*>& cuts) {
    // The segments lying on a face being split cut it as they are.
    bool onFaces = false;
    for (const CComClassPtr<CurveSegment>& segment : cutter->GetSegments()) {
        if (!segment || !segment->GetIwCurve())
            continue;
        // The segment's curve is copied because the caller deletes everything in cuts, while the
        // original still belongs to the cutter.
        if (IsSplitting(splitting, FindFaceContainingCurve(segment->GetIwCurve(), brep->GetIwBrep())))
            if (IwCurve* copy = CopyCurve(segment->GetIwCurve())) {
                cuts.Add(copy);
                onFaces = true;
            }
    }
    // One segment on the faces is enough to settle the matter for the whole cutter: its other
    // segments are then not projected.
    if (onFaces)
        return;
    // Else the curve is projected: along its plane's normal, a line across the construction plane's
    // plane holding it, anything else onto the faces to its closest points.
    Point3d origin, direction;
    // Testing the length that Normalize returns rejects a zero normal, which would give the
    // projection no direction. The cutter then goes on to the line test and, failing that, to the
    // normal projection.
    bool parallel = cutter->GetControlPolygonPlane(origin, direction) && direction.Normalize() > 0;
    Line3d line;
    if (!parallel && cutter->GetLine(line)) {
        BoundingBox3d box;
        // The B-rep's bounding box helps to choose the axis. Without a box, or if no axis is
        // found, parallel stays false and the line is projected to its closest points.
        parallel = brep->GetBoundingBox(&box) && ChooseCPlaneAxisForLine(line, &direction, &box);
    }
    IwBrep* kernel = brep->GetIwBrep();
    IwTArray<IwFace*> faces;
    for (IwFace* face : splitting)
        faces.Add(face);
    for (const CComClassPtr<CurveSegment>& segment : cutter->GetSegments()) {
        if (!segment || !segment->GetIwCurve())
            continue;
        IwTArray<IwCurve*> projected;
        const IwStatus status =
            parallel
                ? kernel->CreateParallelProjectionCurves(GetKernelContext(), segment->GetIwCurve(),
                                                         IwVector3d(direction.x, direction.y, direction.z),
                                                         faces, kCutTolerance, projected)
                : kernel->CreateNormalProjectionCurves(GetKernelContext(), segment->GetIwCurve(), faces,
                                                       kCutTolerance, projected);
        // A projection can also land on faces of the B-rep that are not being split. Those curves
        // are dropped here, so the merge cuts nothing but the requested faces.
        if (status == IW_SUCCESS)
            KeepCurvesOnSplitFaces(kernel, splitting, projected, cuts);
    }
}

} // namespace

// Created objects start out as not pickable; GenerateFragments lifts that when it puts up the
// fragments, which exist to be picked.
TrimFactory::TrimFactory() {
    createdNotPickableWhilePreviewing = true;
    preserveCachedCalculations = true;
    selectCreatedAfterUpdate = false;
    asyncAllowed = false;
    noHistory = false;
}

void TrimFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kTrimInputs, table, count);
}

const FactoryPropertyTable* TrimFactory::GetPropertyTable() const {
    return &kTrimMembers;
}

// Until finishedPickingFragments has been called, an update reports success and does nothing, so a
// change of input during picking does not run the trim and replace the fragments on show.
HRESULT TrimFactory::update() {
    if (!pickingFinished)
        return S_OK;
    return GeometryFactoryBase::update();
}

// Appends to out without clearing, sorting or removing duplicates. A curve is cut at its own
// crossings when it is the sole cutter, or when there is neither a cutter nor a picked point. In
// the other cases its self-intersections are not considered.
void TrimFactory::CurveSplitParameters(const Curve* curve, const Cutters& cutters,
                                       const std::vector<double>& extra, bool extendLines, bool projections,
                                       const ParamPlane& constructionPlane, std::vector<double>& out) {
    const bool onlyItself = cutters.curves.size() == 1 && cutters.curves.front() == curve &&
                            cutters.points.empty() && cutters.faces.empty() && cutters.breps.empty();
    // Picked points alone count as something to cut with: extra is then not empty, the branch
    // below is not taken and the curve is cut just at those points.
    const bool nothing = cutters.curves.empty() && cutters.points.empty() && cutters.faces.empty() &&
                         cutters.breps.empty() && extra.empty();
    if (onlyItself || nothing) {
        GetCurveSelfIntersectionParameters(curve, out);
        if (onlyItself)
            out.insert(out.end(), extra.begin(), extra.end());
        return;
    }
    for (const Curve* cutter : cutters.curves) {
        if (cutter == curve)
            continue;
        CComClassPtr<Curve> extended;
        Line3d line;
        if (extendLines && cutter->GetLine(line)) {
            // The step is the whole line vector times 200. A cutter from x = 0 to x = 10 gives a
            // step of 2000 and is intersected as a line from -2000 to 2010. The cutter object
            // itself is not changed.
            const Point3d step = (line.end - line.start) * kLineExtension;
            extended = CComClassPtr<Curve>(CreateLineObject(line.start - step, line.end + step));
        }
        GetCurveIntersectionParameters(curve, extended ? extended.Get() : cutter, projections,
                                       constructionPlane, out);
    }
    for (const Face* face : cutters.faces)
        GetCurveIntersectionParameters(curve, face, out);
    for (const BRep* brep : cutters.breps)
        GetCurveIntersectionParameters(curve, brep, out);
    out.insert(out.end(), extra.begin(), extra.end());
    for (const PointObject* point : cutters.points) {
        double t = 0;
        if (curve->GetParameterOfPoint(point->GetPoint(), t))
            out.push_back(t);
    }
}

// Returns true only when the curve fell into at least two pieces; otherwise shown, hidden and
// fragments are left as they were. On success the pieces are stored in the order of the split, and
// TrimCurvesByFragments relies on this: it treats neighbouring indices as neighbouring pieces.
bool TrimFactory::SplitCurveIntoFragments(Curve* curve, const Cutters& cutters,
                                          const std::vector<double>& extra, bool extendLines,
                                          bool projections, const ParamPlane& plane, GeomObjectVector& shown,
                                          GeomObjectVector& hidden) {
    std::vector<double> parameters;
    CurveSplitParameters(curve, cutters, extra, extendLines, projections, plane, parameters);
    if (parameters.empty())
        return false;
    std::vector<Curve*> pieces;
    SplitCurveObjectAtParameters(curve, parameters, pieces);
    if (pieces.size() < 2) {
        // Fewer than two pieces means the curve was not really divided, for instance by a cut at
        // its very end. Each piece is handed to a smart pointer that dies at once, so it is
        // released.
        for (Curve* piece : pieces)
            CComClassPtr<Curve> release(piece);
        return false;
    }
    FragmentEntry entry{CComClassPtr<GeomObjectBase>(curve), {}};
    for (Curve* piece : pieces) {
        piece->SetSelected(false);
        AddTo(shown, piece);
        entry.pieces.emplace_back(piece);
    }
    AddTo(hidden, curve);
    fragments.push_back(std::move(entry));
    // Marker points show where the cuts are. Each piece gives its start, and an open curve needs
    // its far end too: three pieces of an open curve give four points, three pieces of a closed
    // one give three, as its last end is its first start.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        CComClassPtr<PointObject> start(CreatePointObject(pieces[i]->GetStartPoint()));
        AddUIObject(ToIVynGeomObject(start.Get()), true);
    }
    if (!curve->IsClosed()) {
        CComClassPtr<PointObject> end(CreatePointObject(pieces.back()->GetEndPoint()));
        AddUIObject(ToIVynGeomObject(end.Get()), true);
    }
    return true;
}

// May be called again while picking goes on: it adds to the fragments already there and skips
// sources that have been split. The result says whether any fragments exist, from this call or an
// earlier one; edge parameters do not count towards it.
bool TrimFactory::GenerateFragments() {
    const std::size_t fragmentsBefore = fragments.size();
    const std::size_t edgesBefore = edgeSplitParameters.size();
    try {
        CComClassPtr<ObjectList> objects, cutterList;
        if (!GetObjectListInput(0, objects) || !GetObjectListInput(1, cutterList) || !objects ||
            !cutterList || objects->GetLength() == 0 || cutterList->GetLength() == 0)
            return !fragments.empty();
        std::vector<Curve*> standalone, edges;
        objects->CollectStandaloneCurves(standalone);
        objects->CollectEdges(edges);
        Cutters cutters;
        cutterList->CollectPointObjects(cutters.points);
        cutterList->CollectCurves(cutters.curves);
        cutterList->CollectFaces(cutters.faces, false);
        cutterList->CollectBReps(cutters.breps);

        std::vector<Curve*> receivers = standalone;
        // Edges are included so that a picked point can cut a B-rep edge as well as a standalone
        // curve.
        receivers.insert(receivers.end(), edges.begin(), edges.end());
        CComClassPtr<List> trimPoints;
        GetListInput(6, trimPoints);
        const auto extra = TrimPointParameters(trimPoints.Get(), receivers);
        const auto extraOf = [&](const Curve* curve) {
            static const std::vector<double> none;
            auto it = extra.find(curve);
            return it == extra.end() ? none : it->second;
        };
        bool extendLines = true, projections = true;
        GetBoolInput(4, extendLines);
        GetBoolInput(5, projections);
        const ParamPlane plane = GetActiveConstructionPlane();

        // The new lists are built as copies that begin with the earlier fragments and hidden
        // originals. The members are replaced only after the splitting is done, so running out of
        // memory during it leaves them unchanged.
        GeomObjectVector shown = createdObjects, hidden = originalObjects;
        for (Curve* curve : standalone) {
            if (std::any_of(fragments.begin(), fragments.end(),
                            [&](const FragmentEntry& e) { return e.source.Get() == curve; }))
                continue;
            SplitCurveIntoFragments(curve, cutters, extraOf(curve), extendLines, projections, plane, shown,
                                    hidden);
        }
        // Edges get no fragments of their own to pick from. Their parameters are collected per
        // edge, further calls adding to the same entry, and SplitBRepEdgesAtParameters uses them
        // at the end whatever is picked.
        for (Curve* edge : edges) {
            std::vector<double> parameters;
            CurveSplitParameters(edge, cutters, extraOf(edge), extendLines, projections, plane, parameters);
            if (parameters.empty())
                continue;
            auto it = std::find_if(edgeSplitParameters.begin(), edgeSplitParameters.end(),
                                   [&](const auto& e) { return e.first.Get() == edge; });
            if (it == edgeSplitParameters.end())
                it = edgeSplitParameters.insert(edgeSplitParameters.end(), {CComClassPtr<Curve>(edge), {}});
            it->second.insert(it->second.end(), parameters.begin(), parameters.end());
        }

        std::vector<Face*> faces;
        objects->CollectFaces(faces, false);
        FaceGroups faceGroups;
        GroupFacesByOwnerBRep(faces, faceGroups);
        std::vector<BRep*> breps;
        objects->CollectBReps(breps);
        const auto alreadySplit = [&](const GeomObjectBase* source) {
            return std::any_of(fragments.begin(), fragments.end(),
                               [&](const FragmentEntry& e) { return e.source.Get() == source; });
        };
        // Single faces come before whole B-reps. If a B-rep is given both ways and its faces
        // split, it is in fragments by the time the second loop reaches it, and alreadySplit keeps
        // it from being cut twice.
        for (const auto& [owner, ownerFaces] : faceGroups)
            if (owner && !alreadySplit(owner))
                SplitFacesIntoFragments(owner, ownerFaces, cutters, shown, hidden);
        for (BRep* brep : breps)
            if (!alreadySplit(brep))
                SplitFacesIntoFragments(brep, brep->GetFaces(), cutters, shown, hidden);

        // Show the fragments as the only pickable objects.
        createdNotPickableWhilePreviewing = false;
        // The old objects are erased first because shown contains them too, and the whole list is
        // then added to the database again.
        EraseCreatedObjects(createdObjects);
        createdObjects = shown;
        AddCreatedObjectsToDatabase(createdObjects);
        originalObjects = hidden;
        HideOriginalObjects(originalObjects);
        ClearSelectionLockFlags();
        ClearSelectionAndHighlights();
        // This locks everything in the database, including the fragments just added, so the loop
        // that unlocks the fragments has to come after it. Subobjects are handled as well, since a
        // segment or face can be picked in place of its parent.
        for (const CComClassPtr<GeomObjectBase>& object : GetGeometryDatabase()->GetObjects()) {
            object->SetSelectionLocked(true);
            for (GeomObjectBase* sub = object->GetFirstSubObject(); sub; sub = object->GetNextSubObject(sub))
                sub->SetSelectionLocked(true);
        }
        for (const FragmentEntry& entry : fragments)
            for (const CComClassPtr<GeomObjectBase>& piece : entry.pieces) {
                piece->SetSelectionLocked(false);
                for (GeomObjectBase* sub = piece->GetFirstSubObject(); sub;
                     sub = piece->GetNextSubObject(sub))
                    sub->SetSelectionLocked(false);
            }
        InvalidateViewports();
        return !fragments.empty();
    } catch (const std::bad_alloc&) {
        // Entries appended by this call are dropped again, so a source whose fragments never
        // reached the display is not taken for already split next time.
        fragments.resize(fragmentsBefore);
        edgeSplitParameters.resize(edgesBefore);
        VYN_LOG("Out of memory while making the fragments of a trim");
        return false;
    }
}

// Cuts a copy, since the source's kernel B-rep is needed uncut later, when TrimBRepsByFragments
// cuts it along the final boundary. Until at least two piece objects exist, hidden and fragments
// are not touched, and false means that nothing was split.
bool TrimFactory::SplitFacesIntoFragments(BRep* brep, const std::vector<Face*>& faces, const Cutters& cutters,
                                          GeomObjectVector& shown, GeomObjectVector& hidden) {
    IwBrep* kernel = brep->GetIwBrep();
    if (!kernel || faces.empty())
        return false;
    std::vector<IwFace*> splitting;
    for (const Face* face : faces)
        if (face->GetIwFace())
            splitting.push_back(face->GetIwFace());
    IwTArray<IwCurve*> cuts;
    AddFaceCrossingCuts(brep, splitting, cutters, cuts);
    for (const Curve* cutter : cutters.curves)
        AddCutterCurveCuts(brep, splitting, cutter, cuts);
    if (cuts.GetSize() == 0)
        return false;
    // The pieces' faces name the faces they were cut from, and each cut edge's tracking lists its copies,
    // so that a fragment finds its neighbours across the cut.
    MarkBrepFacesAsSource(kernel);
    std::unique_ptr<IwBrep> copy(CopyBrep(kernel));
    bool cut = false;
    if (copy) {
        MarkBrepEdgesAsSource(copy.get());
        copy->SetEditingState(IW_BREP_EDITING);
        cut = copy->MergeCurvesOnSurface(cuts, 0.5 * copy->GetTolerance()) == IW_SUCCESS;
        copy->ClearEditingState();
    }
    // The curves are freed whether the merge worked or not; this function owns whatever the two
    // collecting functions put into cuts.
    for (size_t i = 0; i < cuts.GetSize(); ++i)
        delete cuts[i];
    if (!cut)
        return false;
    const std::vector<std::vector<IwFace*>> groups = FaceGroupsBetweenCuts(copy.get());
    // A cut that does not go all the way across, such as a slit ending inside a face, leaves the
    // faces in one group and yields no fragments.
    if (groups.size() < 2)
        return false;
    // This has to stand between the merge, which makes the cut edges, and the copying of the
    // groups, whose edges the tracking is meant to list.
    AddEdgeDataAttributes(copy.get());
    FragmentEntry entry{CComClassPtr<GeomObjectBase>(brep), {}};
    for (const std::vector<IwFace*>& group : groups) {
        IwBrep* piece = CopyFacesToNewBRep(copy.get(), group);
        if (!piece)
            continue;
        CleanBRepEdges(piece);
        BRep* object = CreateBRepObject(piece, brep, nullptr, false);
        if (!object)
            continue;
        object->SetSelected(false);
        AddTo(shown, object);
        entry.pieces.emplace_back(object);
    }
    // Pieces that could not be made may leave fewer than two. Those already put into shown are
    // taken out again, or they would be displayed with no entry in fragments behind them.
    if (entry.pieces.size() < 2) {
        for (const CComClassPtr<GeomObjectBase>& piece : entry.pieces)
            shown.erase(std::remove_if(shown.begin(), shown.end(),
                                       [&](const ComPtr<IVynGeomObject>& o) {
                                           return GetGeomObjectBaseOf(o.Get()) == piece.Get();
                                       }),
                        shown.end());
        return false;
    }
    AddTo(hidden, brep);
    fragments.push_back(std::move(entry));
    return true;
}

// A B-rep with no discarded fragment is left alone, and one with no survivor is replaced by
// nothing. Otherwise the source is cut again along the border between survivors and discards only,
// so with A and B kept and C discarded no edge remains between A and B.
void TrimFactory::TrimBRepsByFragments(const std::vector<GeomObjectBase*>& picked, bool keep,
                                       GeomObjectVector& originals, GeomObjectVector& created) {
    for (const FragmentEntry& entry : fragments) {
        BRep* source = AsBRep(entry.source.Get());
        if (!source || !source->GetIwBrep() || entry.pieces.empty())
            continue;
        std::map<const IwBrep*, bool> survives;
        bool anyDiscarded = false, anySurvives = false;
        for (const CComClassPtr<GeomObjectBase>& piece : entry.pieces) {
            BRep* fragment = AsBRep(piece.Get());
            // A fragment survives if being picked agrees with the mode. With keep, the picked ones
            // stay; without it, the picked ones go and the rest stay. A piece without a usable
            // B-rep counts as discarded.
            const bool kept = fragment && fragment->GetIwBrep() && Contains(picked, piece.Get()) == keep;
            if (fragment && fragment->GetIwBrep())
                survives[fragment->GetIwBrep()] = kept;
            (kept ? anySurvives : anyDiscarded) = true;
        }
        if (!anyDiscarded)
            continue;
        AddTo(originals, source);
        if (!anySurvives)
            continue;
        std::vector<BoundaryCut> boundary = BoundaryOfSurvivors(survives);
        std::vector<IwBrep*> pieces;
        if (!boundary.empty())
            CutSourceAtBoundary(source->GetIwBrep(), boundary, pieces);
        else
            SewSurvivors(survives, pieces);
        for (IwBrep* piece : pieces)
            AddTo(created, CreateBRepObject(piece, source, nullptr, false));
    }
}

// Each owner B-rep is copied once and all its edges are cut in that copy, so several cut edges of
// one body end up in a single new object.
void TrimFactory::SplitBRepEdgesAtParameters(GeomObjectVector& originals, GeomObjectVector& created) {
    std::vector<Curve*> edges;
    for (const auto& [edge, parameters] : edgeSplitParameters)
        if (!parameters.empty())
            edges.push_back(edge.Get());
    EdgeGroups groups;
    GroupEdgesByOwnerBRep(edges, groups);
    for (const auto& group : groups) {
        std::map<IwEdge*, IwEdge*> edgeMap;
        IwBrep* copy = CopyOwnerBRepMappingEdges(group, edgeMap);
        if (!copy)
            continue;
        copy->SetEditingState(IW_BREP_EDITING);
        for (Curve* edgeCurve : group.second) {
            auto found = edgeMap.find(edgeCurve->GetEdge());
            if (found == edgeMap.end())
                continue;
            IwEdge* edge = found->second;
            // The search finds its entry because the groups were built from this same list.
            auto it = std::find_if(edgeSplitParameters.begin(), edgeSplitParameters.end(),
                                   [&](const auto& e) { return e.first.Get() == edgeCurve; });
            std::vector<double> parameters = it->second;
            // Ascending order is needed because the loop goes on with the remaining upper part
            // after each cut; a smaller parameter coming later would lie on a part already left
            // behind.
            std::sort(parameters.begin(), parameters.end());
            for (double t : parameters) {
                // The cut point, found again on the kernel edge's curve.
                const Point3d p = edgeCurve->EvaluatePoint(t);
                double te = 0;
                if (!edge->GetCurve() || !FindCurveParameterAtPoint(edge->GetCurve(), p, te))
                    continue;
                IwPoint3d start, end;
                edge->GetEndPoint(true, start);
                edge->GetEndPoint(false, end);
                const IwPoint3d q(p.x, p.y, p.z);
                // This also takes care of duplicates. With cuts at 3, 3 and 7 on an edge of length
                // 10, the first leaves the part from 3 to 10, the second lies at its start, within
                // 0.001, and is skipped, and 7 is cut as usual.
                if (q.DistanceBetween(start) < kEdgeEndGap || q.DistanceBetween(end) < kEdgeEndGap)
                    continue;
                IwVertex* vertex = nullptr;
                IwEdge* rest = nullptr;
                if (copy->MakeVertexSplitEdge(edge, te, vertex, rest) != IW_SUCCESS)
                    continue;
                vertex->SetTolerance(kEdgeEndGap);
                // Go on with the part that runs on to the larger parameters.
                if (rest && rest->GetInterval().GetMax() >= edge->GetInterval().GetMax())
                    edge = rest;
            }
        }
        copy->ClearEditingState();
        BRep* result = CreateBRepObject(copy, group.first, nullptr, false);
        if (!result)
            continue;
        AddTo(originals, group.first);
        AddTo(created, result);
    }
}

// Goes through every curve that has fragments, not just those with a pick. With keep, a curve none
// of whose pieces is picked loses them all and is removed; without keep, such a curve keeps them
// all and stays as it is.
void TrimFactory::TrimCurvesByFragments(const std::vector<GeomObjectBase*>& picked, bool keep,
                                        GeomObjectVector& originals, GeomObjectVector& created) {
    for (const FragmentEntry& entry : fragments) {
        Curve* curve = AsCurve(entry.source.Get());
        if (!curve || entry.pieces.empty())
            continue;
        std::vector<bool> survives;
        for (const CComClassPtr<GeomObjectBase>& piece : entry.pieces)
            survives.push_back(Contains(picked, piece.Get()) == keep);
        if (std::all_of(survives.begin(), survives.end(), [](bool s) { return s; }))
            continue;
        AddTo(originals, curve);
        const auto runs = SurvivingRuns(survives);
        if (runs.empty())
            continue;
        const auto pieceAt = [&](std::size_t i) { return AsCurve(entry.pieces[i].Get()); };
        if (!curve->IsClosed()) {
            for (const auto& [first, last] : runs) {
                // The pieces of an open curve keep the parameters of their source, so a run is a
                // plain interval on it. With pieces [0, 2], [2, 5] and [5, 9] and the first
                // discarded, the run (1, 2) gives one curve over [2, 9], without a break at 5.
                const double lo = pieceAt(first)->GetDomain().GetMin();
                const double hi = pieceAt(last)->GetDomain().GetMax();
                AddTo(created, CreateCurveObjectSplitAt(curve, IwExtent1d(lo, hi)));
            }
            continue;
        }
        // A closed curve was split from its first cut: cut the runs from a copy whose seam lies there.
        CComClassPtr<Curve> seamed(
            CreateCurveWithSeamNear(curve, ParameterOn(curve, pieceAt(0)->GetStartPoint()), false));
        if (!seamed)
            continue;
        // Moving the seam changes the parameters, so the pieces' own domains no longer apply.
        // Their end points are looked up on the new curve instead.
        const auto startOn = [&](const Curve* on, std::size_t i) {
            return ParameterOn(on, pieceAt(i)->GetStartPoint());
        };
        const auto endOn = [&](const Curve* on, std::size_t i) {
            // The last piece ends on the seam, a point that belongs to both ends of the domain.
            // Looking it up could give the minimum and turn the run around, so the maximum is used
            // directly.
            return i + 1 == entry.pieces.size() ? on->GetDomain().GetMax()
                                                : ParameterOn(on, pieceAt(i)->GetEndPoint());
        };
        std::size_t from = 0, to = runs.size();
        const bool acrossSeam = runs.size() >= 2 && survives.front() && survives.back();
        if (acrossSeam) {
            // The last run and the first one are one piece across the seam.
            CComClassPtr<Curve> around(CreateCurveWithSeamNear(
                curve, ParameterOn(curve, pieceAt(runs.front().second)->GetEndPoint()), false));
            if (around) {
                const double lo = ParameterOn(around.Get(), pieceAt(runs.back().first)->GetStartPoint());
                AddTo(created,
                      CreateCurveObjectSplitAt(around.Get(), IwExtent1d(lo, around->GetDomain().GetMax())));
            }
            // The first and last runs have been dealt with together, so only those between them
            // are left for the loop. With two runs that is none.
            from = 1, to = runs.size() - 1;
        }
        for (std::size_t r = from; r < to; ++r) {
            // A run that begins with piece 0 starts on the seam, where a lookup could give the
            // maximum, so the domain's minimum is used.
            const double lo = r == 0 && runs[r].first == 0 ? seamed->GetDomain().GetMin()
                                                           : startOn(seamed.Get(), runs[r].first);
            const double hi = endOn(seamed.Get(), runs[r].second);
            if (Curve* piece = CreateCurveObjectSplitAt(seamed.Get(), IwExtent1d(lo, hi))) {
                GeomObjectBase::CopyObjectProperties(curve, piece);
                AddTo(created, piece);
            }
        }
    }
}

// Edge splits are applied first and do not depend on the picks. If there is no list of picks, they
// are the whole result.
void TrimFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    SplitBRepEdgesAtParameters(originals, created);
    CComClassPtr<ObjectList> pickedList;
    if (!GetObjectListInput(2, pickedList) || !pickedList)
        return;
    std::vector<GeomObjectBase*> picked;
    pickedList->CollectObjects(picked);
    // A pick on a fragment's segment or face picks the fragment.
    for (std::size_t i = 0, n = picked.size(); i < n; ++i)
        if (GeomObjectBase* top = GetTopLevelObject(picked[i]); top && top != picked[i])
            picked.push_back(top);
    // With nothing picked nothing is discarded: the operation becomes a plain split, in which all
    // the fragments replace their sources. The edge tracking is cleared as the fragments now
    // become lasting objects.
    if (picked.empty()) {
        for (const FragmentEntry& entry : fragments) {
            AddTo(originals, entry.source.Get());
            for (const CComClassPtr<GeomObjectBase>& piece : entry.pieces) {
                if (BRep* fragment = AsBRep(piece.Get()); fragment && fragment->GetIwBrep())
                    ClearEdgeDataAttributes(fragment->GetIwBrep());
                AddTo(created, piece.Get());
            }
        }
        return;
    }
    platform::WString mode;
    GetStringInput(3, mode);
    // Any mode other than "keep", in whatever case it is written, means that the picked fragments
    // are the ones to remove.
    const bool keep = platform::EqualsNoCase(mode, u"keep");
    const bool anyCurves =
        std::any_of(picked.begin(), picked.end(), [](GeomObjectBase* o) { return IsCurveObject(o); });
    // Curves and B-reps are trimmed only if something of their kind was picked. With keep and
    // picks on curves alone, the B-reps therefore stay whole instead of losing all their
    // fragments.
    if (anyCurves)
        TrimCurvesByFragments(picked, keep, originals, created);
    const bool anyBReps =
        std::any_of(picked.begin(), picked.end(), [](GeomObjectBase* o) { return IsBRepObject(o); });
    if (anyBReps)
        TrimBRepsByFragments(picked, keep, originals, created);
}
