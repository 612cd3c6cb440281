// The curve side of the fillet and chamfer factories: the corner between two curves, the flagged corners of
// one curve, and the vertex points through which the user flags them.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "core/KernelContext.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectList.h"
#include "factories/solids/FilletFactories.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveControlPointEditing.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveSegment.h"
#include "geometry/FrameRoutines.h"
#include "geometry/List.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "input/BulkSelection.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwSolution.h"

namespace {

// Compared with the dot product of two unit tangents, where a larger value means a smaller angle.
constexpr double kCos1Degree = 0.9998476951563913;

Point3d ToPoint(const IwVector3d& v) {
    return {v.x, v.y, v.z};
}

// The point is required and the tangent optional. With a tangent requested, a vanishing derivative
// also fails the call, because it has no direction.
bool EvaluateOn(const IwCurve* curve, double t, Point3d& point, Point3d* tangent = nullptr) {
    IwVector3d d[2];
    if (!curve || curve->Evaluate(t, 1, IW_EVAL_FROM_ABOVE, d) != IW_SUCCESS)
        return false;
    point = ToPoint(d[0]);
    if (tangent) {
        if (d[1].LengthSquared() < 1e-24)
            return false;
        *tangent = ToPoint(d[1].Unit());
    }
    return true;
}

// The length of the curve between two parameters, in either order (0 when they coincide).
double LengthBetween(const IwBSplineCurve* curve, double a, double b) {
    if (a > b)
        std::swap(a, b);
    // Written as a negated comparison so that a NaN parameter also ends here with 0.
    if (!(b - a > 1e-12) || !curve)
        return 0;
    IwCurve* copy = nullptr;
    // An infinite length marks failure; as a cost in FilletTwoCurves it can never win.
    if (curve->Copy(GetKernelContext(), copy) != IW_SUCCESS || !copy)
        return HUGE_VAL;
    // Trimming changes the curve, so the length is measured on a private copy.
    std::unique_ptr<IwBSplineCurve> piece(static_cast<IwBSplineCurve*>(copy));
    TrimCurveToInterval(a, b, piece.get());
    double length = HUGE_VAL;
    ComputeCurveLength(piece.get(), 1e-6, length);
    return length;
}

// A copy of a segment joint's smoothness: the unit end tangent of the one and the start tangent of the next
// within 1 degree.
bool JointIsSmooth(const IwCurve* before, const IwCurve* after) {
    // Only the end directions are compared; the positions do not enter the test.
    Point3d p, q, ta, tb;
    return EvaluateOn(before, before->GetNaturalInterval().GetMax(), p, &ta) &&
           EvaluateOn(after, after->GetNaturalInterval().GetMin(), q, &tb) && ta.Dot(tb) > kCos1Degree;
}

// The caller owns the copy. The cast requires that the curve passed in is a B-spline.
IwBSplineCurve* CopyBSpline(const IwCurve* curve) {
    IwCurve* copy = nullptr;
    if (!curve || curve->Copy(GetKernelContext(), copy) != IW_SUCCESS)
        return nullptr;
    return static_cast<IwBSplineCurve*>(copy);
}

// An interval equal to the natural one skips the trim and gives a plain copy. The caller owns the
// result, which is null when copying fails.
IwBSplineCurve* CutCopy(const IwBSplineCurve* curve, const IwExtent1d& interval) {
    IwBSplineCurve* copy = CopyBSpline(curve);
    if (copy && (interval.GetMin() != curve->GetNaturalInterval().GetMin() ||
                 interval.GetMax() != curve->GetNaturalInterval().GetMax()))
        TrimCurveToInterval(interval.GetMin(), interval.GetMax(), copy);
    return copy;
}

} // namespace

// Makes the corner between two curves and trims both to it. The derived factory supplies the parts
// that differ: FindCornerCandidates lists possible corners, GetCornerTrimSides tells which side of
// each curve stays, and CreateCornerCurve draws the corner. In joint mode the end of a meets the
// start of b; otherwise the curves are extended to find where they cross. The output pointers may
// be null.
bool FilletFactoryBase::FilletTwoCurves(Curve* a, Curve* b, bool jointMode, GeomObjectVector* originals,
                                        GeomObjectVector* created, CComClassPtr<Curve>* trimmedFirst,
                                        CComClassPtr<Curve>* trimmedSecond, CComClassPtr<Curve>* corner) {
    if (!a || !b || !a->GetIwCurve() || !b->GetIwCurve())
        return false;
    Curve* const sources[2] = {a, b};
    double minT[2], maxT[2];
    for (int i = 0; i < 2; ++i) {
        // These limits come from the sources, not from their extensions, so the far ends stay
        // where they were.
        const IwExtent1d d = sources[i]->GetIwCurve()->GetNaturalInterval();
        minT[i] = d.GetMin();
        maxT[i] = d.GetMax();
    }
    Point3d pick[2];
    double pickT[2] = {0, 0};
    bool picked = false;
    // Picks count only when both curves have one.
    if (!jointMode)
        picked = a->GetPickPoint(pick[0], pickT[0]) && b->GetPickPoint(pick[1], pickT[1]);
    bool isArc[2];
    for (int i = 0; i < 2; ++i) {
        ParamPlane frame;
        double r = 0, sweep = 0;
        isArc[i] = sources[i]->GetArcData(frame, r, sweep);
    }
    CComClassPtr<Curve> extended[2];
    bool found = false;
    double cornerT[2] = {0, 0};
    // In joint mode the corner is known: the last parameter of the first curve and the first of
    // the second. No extension is needed.
    if (jointMode) {
        found = true;
        cornerT[0] = maxT[0];
        cornerT[1] = minT[1];
        extended[0] = CComClassPtr<Curve>(a);
        extended[1] = CComClassPtr<Curve>(b);
    } else if (!FindCurveExtensionIntersection(a, b, extended[0], extended[1], found, cornerT[0],
                                               cornerT[1]) ||
               !extended[0] || !extended[1] || !extended[0]->GetIwCurve() || !extended[1]->GetIwCurve()) {
        return false;
    }
    const IwBSplineCurve* curves[2] = {extended[0]->GetIwCurve(), extended[1]->GetIwCurve()};
    std::vector<CornerCandidate> candidates;
    // found may still be false here. The chamfer then offers no candidates, while the fillet does
    // not use the crossing at all.
    FindCornerCandidates(curves[0], curves[1], found, cornerT, candidates);

    if (candidates.empty())
        return false;

    // The candidate.
    const CornerCandidate* chosen = nullptr;
    double best = HUGE_VAL;
    // The comparison is strict, so the earlier candidate wins a tie and an infinite cost is never
    // chosen.
    const auto consider = [&](const CornerCandidate& c, double cost) {
        if (cost < best)
            best = cost, chosen = &c;
    };
    // First choice: candidates on the same side of the crossing as both picks. With the crossing
    // at 5 on both lines and candidates at 3 and 7, picks at 1 and 8 leave only the pair (3, 7).
    // Closed curves are left out, since both directions lead round to the crossing.
    if (found && picked && !extended[0]->IsClosed() && !extended[1]->IsClosed()) {
        for (const CornerCandidate& c : candidates)
            if ((pickT[0] < cornerT[0]) == (c.t0 < cornerT[0]) &&
                (pickT[1] < cornerT[1]) == (c.t1 < cornerT[1]))
                consider(c, PointDistance(pick[0], c.p0) + PointDistance(pick[1], c.p1));
    }
    // Second choice: the candidate nearest to the picks, or in joint mode nearest to the two ends
    // that meet.
    if (!chosen && (picked || jointMode)) {
        const Point3d q0 = jointMode ? a->GetEndPoint() : pick[0];
        const Point3d q1 = jointMode ? b->GetStartPoint() : pick[1];
        for (const CornerCandidate& c : candidates)
            consider(c, PointDistance(q0, c.p0) + PointDistance(q1, c.p1));
    }
    // Last choice, without picks: the candidate nearest to the middles of the two sources,
    // measured along the curves.
    if (!chosen) {
        const double mA = 0.5 * (minT[0] + maxT[0]), mB = 0.5 * (minT[1] + maxT[1]);
        for (const CornerCandidate& c : candidates)
            consider(c, LengthBetween(curves[0], mA, c.t0) + LengthBetween(curves[1], mB, c.t1));
    }
    if (!chosen)
        return false;
    // keep is 1 when the part after the touching point stays and 0 when the part before it stays.
    int keep[2] = {0, 0};
    ParamPlane arcFrame;
    if (!GetCornerTrimSides(curves[0], curves[1], found, cornerT, *chosen, keep, arcFrame))
        return false;
    const double touch[2] = {chosen->t0, chosen->t1};
    IwExtent1d kept[2];
    for (int i = 0; i < 2; ++i) {
        kept[i] = IwExtent1d(minT[i], maxT[i]);
        // Arcs outside joint mode are rebuilt from angles below, so this interval is not used for
        // them.
        if (!jointMode && isArc[i])
            continue;
        // A touching point at or beyond the far end would leave nothing of the curve, so the whole
        // corner is refused.
        if (keep[i] == 1) {
            if (touch[i] > maxT[i] - 1e-12)
                return false;
            kept[i] = IwExtent1d(touch[i], maxT[i]);
        } else {
            if (touch[i] < minT[i] + 1e-12)
                return false;
            kept[i] = IwExtent1d(minT[i], touch[i]);
        }
    }
    Curve* extendedObjects[2] = {extended[0].Get(), extended[1].Get()};
    // The corner is made before the trims, and so stands first in created.
    CComClassPtr<Curve> cornerCurve(CreateCornerCurve(arcFrame, *chosen, sources, extendedObjects, keep));
    if (cornerCurve) {
        if (created)
            created->emplace_back(ToIVynGeomObject(cornerCurve.Get()));
        if (corner)
            *corner = cornerCurve;
    }
    for (int i = 0; i < 2; ++i) {
        // A source that fails this test is neither trimmed nor listed as replaced; it contributes
        // to the corner only.
        if (!HasNoOwnerBRep(sources[i]))
            continue;
        CComClassPtr<Curve> trimmed;
        ParamPlane frame;
        double r = 0, sweep = 0;
        // Rebuilding from the frame and radius keeps a trimmed arc an arc object.
        if (!jointMode && isArc[i] && sources[i]->GetArcData(frame, r, sweep)) {
            const Point3d p = i == 0 ? chosen->p0 : chosen->p1;
            const auto angleOf = [&](const Point3d& q) {
                const Point3d d = q - frame.origin;
                return AngleOfVector2d(d.Dot(frame.xAxis), d.Dot(frame.yAxis));
            };
            // The arc starts at angle 0 of its own frame. Keeping the later part runs from the
            // touching point to the old end, and keeping the earlier part runs from 0 to the
            // touching point.
            const double at = angleOf(p);
            trimmed = CComClassPtr<Curve>(
                keep[i] == 1 ? CreateArcObject(frame, r, at, angleOf(sources[i]->GetEndPoint()), sources[i])
                             : CreateArcObject(frame, r, 0, at, sources[i]));
        } else {
            // The cut is made on the extended curve, so a source can also grow: with a source from
            // 0 to 10, a touching point at 12 and keep 0, the result runs from 0 to 12.
            trimmed = CComClassPtr<Curve>(CreateCurveObjectSplitAt(extended[i].Get(), kept[i]));
        }
        if (trimmed) {
            if (created)
                created->emplace_back(ToIVynGeomObject(trimmed.Get()));
            CComClassPtr<Curve>* out = i == 0 ? trimmedFirst : trimmedSecond;
            if (out)
                *out = trimmed;
        }
        if (originals)
            originals->emplace_back(ToIVynGeomObject(sources[i]));
    }
    // True does not promise that the corner and both trims exist; a caller that needs them must
    // test the output pointers, as FilletCurveCorners does.
    return true;
}

// Rebuilds one curve with its flagged corners replaced. Segments are copied, merged into pieces
// across smooth joints, filleted pairwise with FilletTwoCurves in joint mode, then cut and put
// together again. Any failure leaves without touching originals or created, so the curve is
// replaced whole or not at all.
void FilletFactoryBase::FilletCurveCorners(Curve* curve, GeomObjectVector& originals,
                                           GeomObjectVector& created) {
    std::vector<bool> flags;
    // Flag i belongs to the start of segment i, so a list of any other length no longer fits this
    // curve.
    if (!curve || !GetBoolListInput(kCornersInputIndex, flags) || flags.size() != curve->GetSegmentCount() ||
        flags.empty())
        return;
    std::vector<std::unique_ptr<IwBSplineCurve>> copies;
    for (size_t i = 0; i < curve->GetSegmentCount(); ++i) {
        IwBSplineCurve* copy = CopyBSpline(curve->GetSegment(i)->GetIwCurve());
        if (!copy)
            return;
        copies.emplace_back(copy);
    }
    const bool closed = curve->IsClosed();
    if (closed) {
        // A closed curve is turned to begin at a flagged corner. Otherwise a smooth seam between
        // the last and first segments would stay a break, because merging starts at index 1. Flags
        // 0, 0, 1, 0 become 1, 0, 0, 0, and the copies move by the same 2 places.
        const auto first = std::find(flags.begin(), flags.end(), true);
        if (first != flags.end()) {
            const auto shift = first - flags.begin();
            std::rotate(flags.begin(), first, flags.end());
            std::rotate(copies.begin(), copies.begin() + shift, copies.end());
        }
        // After the turn the parameters no longer run on, so each copy is shifted to start where
        // the one before it ends. The joints recorded below depend on this common scale.
        for (size_t i = 1; i < copies.size(); ++i) {
            const IwExtent1d d = copies[i]->GetNaturalInterval();
            const double start = copies[i - 1]->GetNaturalInterval().GetMax();
            copies[i]->EditParameterization(IwExtent1d(start, start + d.GetLength()));
        }
    }
    // Smooth unflagged joints merge their neighbours into one piece.
    std::vector<std::unique_ptr<IwBSplineCurve>> pieces;
    std::vector<bool> pieceFlags;
    std::vector<double> joints;
    pieces.push_back(std::move(copies[0]));
    pieceFlags.push_back(flags[0]);
    for (size_t i = 1; i < copies.size(); ++i) {
        if (!flags[i] && JointIsSmooth(pieces.back().get(), copies[i].get())) {
            IwTArray<IwCurve*> pair;
            pair.Add(pieces.back().get());
            pair.Add(copies[i].get());
            IwBSplineCurve* joined = nullptr;
            if (IwBSplineCurve::CreateByJoining(GetKernelContext(), pair, joined) == IW_SUCCESS && joined) {
                // The joint is noted before the join replaces the piece, because afterwards its
                // parameter could not be read from the end.
                joints.push_back(pieces.back()->GetNaturalInterval().GetMax());
                pieces.back().reset(joined);
                continue;
            }
        }
        // Reached for flagged joints, for sharp unflagged ones and when joining fails. Only
        // flagged ones get a corner.
        pieces.push_back(std::move(copies[i]));
        pieceFlags.push_back(flags[i]);
    }
    std::unique_ptr<IwBSplineCurve> whole;
    const bool single = pieces.size() == 1;
    // FilletTwoCurves needs two curves, so a lone piece is divided at split[1] into two of equal
    // length. The flag goes to the first half, and the new joint in the middle has none.
    if (single) {
        std::vector<double> split;
        if (!DivideCurveEqualLength(pieces[0].get(), 2, split) || split.size() < 3)
            return;
        const IwExtent1d d = pieces[0]->GetNaturalInterval();
        std::unique_ptr<IwBSplineCurve> first(CutCopy(pieces[0].get(), IwExtent1d(d.GetMin(), split[1])));
        std::unique_ptr<IwBSplineCurve> second(CutCopy(pieces[0].get(), IwExtent1d(split[1], d.GetMax())));
        if (!first || !second)
            return;
        whole = std::move(pieces[0]);
        pieces.clear();
        pieces.push_back(std::move(first));
        pieces.push_back(std::move(second));
        pieceFlags = {pieceFlags[0], false};
    }
    const size_t n = pieces.size();
    // Trims are collected as intervals while the pieces stay uncut, so each corner is computed on
    // full pieces.
    std::vector<IwExtent1d> keptIntervals;
    for (const auto& piece : pieces)
        keptIntervals.push_back(piece->GetNaturalInterval());
    std::vector<CComClassPtr<Curve>> corners(n);
    for (size_t k = 0; k < n; ++k) {
        if (!pieceFlags[k])
            continue;
        // An open curve has nothing before its first segment, so a flag there is dropped.
        if (k == 0 && !closed) {
            pieceFlags[0] = false;
            continue;
        }
        // Corner k lies between piece k and the one before it; for the first piece of a closed
        // curve that is the last piece.
        const size_t p = k == 0 ? n - 1 : k - 1;
        IwBSplineCurve* copyP = CopyBSpline(pieces[p].get());
        IwBSplineCurve* copyK = CopyBSpline(pieces[k].get());
        CComClassPtr<Curve> objectP(copyP ? CreateCurveObjectFromIwCurve(copyP, nullptr, false, true)
                                          : nullptr);
        CComClassPtr<Curve> objectK(copyK ? CreateCurveObjectFromIwCurve(copyK, nullptr, false, true)
                                          : nullptr);
        CComClassPtr<Curve> trimmedP, trimmedK, cornerCurve;
        if (!objectP || !objectK ||
            !FilletTwoCurves(objectP.Get(), objectK.Get(), true, nullptr, nullptr, &trimmedP, &trimmedK,
                             &cornerCurve) ||
            !trimmedP || !trimmedK || !cornerCurve)
            return;
        // Each corner moves only the end that it touches: the upper limit of the earlier piece and
        // the lower limit of the later one. A piece between two corners is thus shortened from
        // both sides.
        keptIntervals[p] = IwExtent1d(keptIntervals[p].GetMin(), trimmedP->GetDomain().GetMax());
        keptIntervals[k] = IwExtent1d(trimmedK->GetDomain().GetMin(), keptIntervals[k].GetMax());
        corners[k] = cornerCurve;
    }
    if (single) {
        const IwExtent1d joinedKept(keptIntervals[0].GetMin(), keptIntervals[1].GetMax());
        pieces.clear();
        pieces.push_back(std::move(whole));
        keptIntervals = {joinedKept};
        pieceFlags = {pieceFlags[0]};
        corners.resize(1);
        corners[0] = CComClassPtr<Curve>();
    }
    // Assemble: corner, then the kept part of the piece broken again at its old joints.
    std::vector<IwBSplineCurve*> output;
    // output holds plain pointers until CreateCurveObjectFromVector succeeds, so each exit before
    // that has to discard them.
    const auto discard = [&]() {
        for (IwBSplineCurve* c : output)
            delete c;
    };
    for (size_t k = 0; k < pieces.size(); ++k) {
        const IwExtent1d natural = pieces[k]->GetNaturalInterval();
        const IwExtent1d& kept = keptIntervals[k];
        // Two corners that overlap on a piece leave an empty interval: cuts at 6 from the start
        // and at 4 from the end give 6 to 4, and the whole operation is dropped.
        if (!(kept.GetMax() > kept.GetMin()) || kept.GetMin() < natural.GetMin() - 1e-12 ||
            kept.GetMax() > natural.GetMax() + 1e-12 || (pieceFlags[k] && !corners[k])) {
            discard();
            return;
        }
        // Corner k comes before piece k, because it leads from the previous piece into this one.
        if (corners[k])
            for (const auto& segment : corners[k]->GetSegments())
                if (IwBSplineCurve* c = CopyBSpline(segment->GetIwCurve()))
                    output.push_back(c);
        std::unique_ptr<IwBSplineCurve> part(CutCopy(pieces[k].get(), kept));
        if (!part) {
            discard();
            return;
        }
        // Only joints strictly inside the kept interval are restored; one that a corner has
        // removed, or that falls on an end, would give an empty segment.
        IwTArray<double> breaks;
        for (double t : joints)
            if (t > kept.GetMin() && t < kept.GetMax())
                breaks.Add(t);
        IwTArray<IwCurve*> broken;
        // Without inner joints, or if breaking fails, the part goes in as one segment.
        if (breaks.GetSize() &&
            part->CreateByBreakingCurve(GetKernelContext(), breaks, broken) == IW_SUCCESS &&
            broken.GetSize()) {
            for (IwCurve* c : broken)
                output.push_back(static_cast<IwBSplineCurve*>(c));
        } else {
            output.push_back(part.release());
        }
    }
    // Neighbours must meet within 0.001, or the result would have gaps. The loop covers
    // consecutive segments, not the seam of a closed curve.
    for (size_t i = 0; i + 1 < output.size(); ++i) {
        Point3d end, start;
        if (!EvaluateOn(output[i], output[i]->GetNaturalInterval().GetMax(), end) ||
            !EvaluateOn(output[i + 1], output[i + 1]->GetNaturalInterval().GetMin(), start) ||
            PointDistance(end, start) > 0.001) {
            discard();
            return;
        }
    }
    Curve* result = CreateCurveObjectFromVector(output, curve, false, true);
    if (!result) {
        discard();
        return;
    }
    originals.emplace_back(ToIVynGeomObject(curve));
    created.emplace_back(ToIVynGeomObject(result));
    RelateObjects(curve, result, Relation_ReplacesOneForOne);
}

// Shows a selectable point at each sharp corner of a single curve and returns how many were made.
// FinishedPickingVertices later turns the selection into the flags that FilletCurveCorners reads.
std::uint32_t FilletFactoryBase::GenerateVertices() {
    std::uint32_t count = 0;
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(kObjectsInputIndex, list))
        return 0;
    std::vector<Curve*> curves;
    list->CollectStandaloneCurves(curves);
    vertexPoints.clear();
    if (list->GetLength() == 1 && curves.size() == 1) {
        Curve* curve = curves[0];
        const size_t n = curve->GetSegmentCount();
        for (size_t i = 0; i < n; ++i) {
            CComClassPtr<PointObject> point;
            // The first segment of an open curve has no joint before it; the wrapped index below
            // matters only when the curve is closed.
            const bool hasPrevious = i > 0 || curve->IsClosed();
            const IwCurve* before = curve->GetSegment(i == 0 ? n - 1 : i - 1)->GetIwCurve();
            const IwCurve* after = curve->GetSegment(i)->GetIwCurve();
            if (hasPrevious && n > 1 && before && after && !JointIsSmooth(before, after)) {
                Point3d start;
                if (EvaluateOn(after, after->GetNaturalInterval().GetMin(), start))
                    point = CComClassPtr<PointObject>(CreatePointObject(start));
                if (point) {
                    createdObjects.emplace_back(ToIVynGeomObject(point.Get()));
                    ++count;
                }
            }
            // Null entries are stored too, which keeps index i tied to the start of segment i.
            vertexPoints.push_back(point);
        }
    }
    GeomObjectVector inputs(list->Items().begin(), list->Items().end());
    // The selection is saved before the next calls clear it.
    SaveOriginalObjectsSelection(inputs, true);
    ClearSelectionLockFlags();
    ClearSelectionAndHighlights();
    createdNotPickableWhilePreviewing = false;
    AddCreatedObjectsToDatabase(createdObjects);
    // The new points are already in the database, so the first loop locks them with everything
    // else and the second frees them. Only corners can then be selected.
    for (const auto& object : GetGeometryDatabase()->GetObjects())
        object->SetSelectionLocked(true);
    for (const auto& point : vertexPoints)
        if (point)
            point->SetSelectionLocked(false);
    InvalidateViewports();
    return count;
}

// Writes one flag per segment. With no point selected, each existing point counts as chosen: a
// square with four sharp corners gives four true flags. Segments without a point stay false.
void FilletFactoryBase::FinishedPickingVertices() {
    bool anySelected = false;
    for (const auto& point : vertexPoints)
        anySelected = anySelected || (point && point->IsSelected());
    ComPtr<List> corners = CreateScriptList();
    if (corners) {
        for (const auto& point : vertexPoints)
            corners->add(Variant::Bool(point && (point->IsSelected() || !anySelected)));
        SetListInput(kCornersInputIndex, corners.Get());
    }
    // The points are erased only after their selection has been read.
    EraseCreatedObjects(createdObjects);
    createdObjects.clear();
    vertexPoints.clear();
}

// The fillet's corner: circles of the radius touching both curves.

void FilletFactory::FindCornerCandidates(const IwCurve* first, const IwCurve* second, bool, const double*,
                                         std::vector<CornerCandidate>& out) {
    IwSolutionArray solutions;
    // The solver searches both curves over their full intervals for circles of the given radius.
    if (first->GlobalCurveSolve(first->GetNaturalInterval(), *second, second->GetNaturalInterval(),
                                IW_SO_TOUCHING_CIRCLES, 1e-6, &radius, nullptr, 1, solutions) != IW_SUCCESS)
        return;
    for (const IwSolution& s : solutions) {
        // A solution holds five numbers in order: the parameter on the first curve, the parameter
        // on the second, and the three coordinates of the centre.
        if (s.m_vEnd.size() < 5)
            continue;
        CornerCandidate c;
        c.t0 = s.m_vEnd[0];
        c.t1 = s.m_vEnd[1];
        c.x = {s.m_vEnd[2], s.m_vEnd[3], s.m_vEnd[4]};
        // Touching points that coincide span no arc and are skipped.
        if (!EvaluateOn(first, c.t0, c.p0) || !EvaluateOn(second, c.t1, c.p1) ||
            PointDistanceSquared(c.p0, c.p1) < 1e-24)
            continue;
        out.push_back(c);
    }
}

bool FilletFactory::GetCornerTrimSides(const IwCurve* first, const IwCurve* second, bool, const double*,
                                       const CornerCandidate& c, int keep[2], ParamPlane& frame) {
    Point3d u0 = c.p0 - c.x, u1 = c.p1 - c.x;
    if (VectorLengthSquared(u0) < 1e-24 || VectorLengthSquared(u1) < 1e-24)
        return false;
    u0.Normalize();
    u1.Normalize();
    // The two radii span the plane of the arc. If they are parallel there is no such plane, so a
    // corner of exactly half a circle is refused.
    Point3d n = CrossProduct(u0, u1);
    if (VectorLengthSquared(n) < 1e-24)
        return false;
    n.Normalize();
    frame.origin = c.x;
    frame.xAxis = u0;
    frame.zAxis = n;
    frame.yAxis = CrossProduct(n, u0);
    frame.yAxis.Normalize();
    // Both directions point from a touching point along the arc, towards the other one. The curve
    // must leave the opposite way, so a tangent against the direction means that the later part
    // stays. With centre (1, 1), radius 1 and touching point (1, 0) on the x axis, the direction
    // is (-1, 0); a tangent of (1, 0) gives -1 and keep 1.
    Point3d d[2] = {CrossProduct(n, u0), CrossProduct(n, u1) * -1.0};
    const IwCurve* curves[2] = {first, second};
    const double t[2] = {c.t0, c.t1};
    for (int i = 0; i < 2; ++i) {
        Point3d p, tangent;
        if (!EvaluateOn(curves[i], t[i], p, &tangent))
            return false;
        d[i].Normalize();
        keep[i] = tangent.Dot(d[i]) <= -1e-12 ? 1 : 0;
    }
    return true;
}

Curve* FilletFactory::CreateCornerCurve(const ParamPlane& frame, const CornerCandidate& c, Curve* const*,
                                        Curve* const extended[2], const int keep[2]) {
    bool blend = false;
    int continuity = 2;
    double bulge = 1.0;
    GetShapeSettings(blend, continuity, bulge);
    // A blend replaces the arc: it joins the same touching points and is told which side of each
    // curve stays.
    if (blend) {
        IwBSplineCurve* curve =
            CreateBlendCurveBetween(extended[0]->GetIwCurve(), c.t0, keep[0] == 1, extended[1]->GetIwCurve(),
                                    c.t1, keep[1] == 1, continuity, bulge);
        return curve ? CreateCurveObjectFromIwCurve(curve, nullptr, false, true) : nullptr;
    }
    Point3d u0 = c.p0 - c.x, u1 = c.p1 - c.x;
    u0.Normalize();
    u1.Normalize();
    // The frame has its x axis through the first touching point and its normal along the cross
    // product of the radii, so the arc runs from 0 to a positive angle in degrees. Perpendicular
    // radii give 90. The clamp stops rounding from pushing the cosine outside the range of acos.
    const double angle = std::acos(std::clamp(u0.Dot(u1), -1.0, 1.0)) * 180 / std::numbers::pi;
    return CreateArcObject(frame, radius, 0, angle, nullptr);
}

// The chamfer's corner: the points at the distances from the corner, joined by a line.

void ChamferFactory::FindCornerCandidates(const IwCurve* first, const IwCurve* second, bool cornerFound,
                                          const double cornerT[2], std::vector<CornerCandidate>& out) {
    // The distances are measured from the crossing, so without one a chamfer has no candidates.
    if (!cornerFound)
        return;
    const IwCurve* curves[2] = {first, second};
    const double distances[2] = {distanceA, distanceB};
    std::vector<double> found[2];
    for (int i = 0; i < 2; ++i) {
        IwPoint3d v;
        if (curves[i]->EvaluatePoint(cornerT[i], v) != IW_SUCCESS)
            return;
        IwSolutionArray solutions;
        // distanceA belongs to the first curve and distanceB to the second, so swapping the curves
        // changes an uneven chamfer.
        if (curves[i]->GlobalPointSolve(curves[i]->GetNaturalInterval(), IW_SO_AT_DISTANCE, v, 1e-6,
                                        &distances[i], nullptr, 1, solutions) != IW_SUCCESS)
            return;
        for (const IwSolution& s : solutions)
            if (!s.m_vEnd.empty())
                found[i].push_back(s.m_vEnd[0]);
        if (found[i].empty())
            return;
    }
    // Each point on one curve is paired with each on the other: two crossing lines with two points
    // each give four candidates, from which FilletTwoCurves chooses.
    for (double t0 : found[0])
        for (double t1 : found[1]) {
            CornerCandidate c;
            c.t0 = t0;
            c.t1 = t1;
            if (!EvaluateOn(first, t0, c.p0) || !EvaluateOn(second, t1, c.p1) ||
                PointDistanceSquared(c.p0, c.p1) < 1e-24)
                continue;
            // A chamfer has no centre; the middle of its line fills the field.
            c.x = (c.p0 + c.p1) * 0.5;
            out.push_back(c);
        }
}

bool ChamferFactory::GetCornerTrimSides(const IwCurve*, const IwCurve*, bool cornerFound,
                                        const double cornerT[2], const CornerCandidate& c, int keep[2],
                                        ParamPlane&) {
    if (!cornerFound)
        return false;
    // The part that lies beyond the chamfer point, seen from the corner, stays. In joint mode the
    // corner is the end of the first curve and the start of the second, so points inside the
    // curves give 0 and 1.
    keep[0] = c.t0 >= cornerT[0] ? 1 : 0;
    keep[1] = c.t1 >= cornerT[1] ? 1 : 0;
    return true;
}

Curve* ChamferFactory::CreateCornerCurve(const ParamPlane&, const CornerCandidate& c, Curve* const*,
                                         Curve* const*, const int*) {
    return CreateLineObject(c.p0, c.p1);
}
