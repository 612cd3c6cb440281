/*
 * Turns profile curves into B-reps by two routes, a turn about an axis and a swing along a rail.
 * In both, the inputs are read, the profile is cut down to one side of the axis, copies of its
 * curves go to the kernel, and the B-rep is wrapped and linked to its source curves by
 * AppendResult. The plain turn works chain by chain in world coordinates and may close the ends of
 * a part turn; the rail route works in a local frame whose z axis is the axis and moves the result
 * back. Kernel curves and B-reps are raw pointers, so each early exit has to free what it holds.
 */
#include "factories/solids/RevolveFactories.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <vector>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "document/ObjectList.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/BRepTransforms.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveChains.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveIntersections.h"
#include "geometry/CurveOrientation.h"
#include "geometry/FrameRoutines.h"
#include "geometry/ObjectKinds.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwFace.h"

namespace {

// The position in this table is the index the Get...Input calls use: ProcessObjects reads objects
// at 0, the axis at 1 and 2, the angle at 3 and the cap at 4. Reordering rows means changing those
// numbers too.
constexpr InputDescriptor kRevolveInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_Point, u"Axis start"},
    {FactoryInput_Point, u"Axis end"},     {FactoryInput_Double, u"Angle"},
    {FactoryInput_Bool, u"Cap ends"},
};

// GetAxisFrame reads rows 0 to 3 by index and ProcessObjects reads row 4. The profile comes before
// the rail here, while BuildRailRevolveBrep takes the rail first.
constexpr InputDescriptor kRailrevolveInputs[] = {
    {FactoryInput_Object, u"Profile"}, {FactoryInput_Object, u"Rail"},   {FactoryInput_Point, u"Axis start"},
    {FactoryInput_Point, u"Axis end"}, {FactoryInput_Bool, u"Cap ends"},
};

IwPoint3d ToIw(const Point3d& p) {
    return IwPoint3d(p.x, p.y, p.z);
}

// Distance of p from the line through a along the unit direction d.
double DistanceFromLine(const Point3d& p, const Point3d& a, const Point3d& d) {
    const Point3d v = p - a;
    // Taking away the part of v along d leaves the perpendicular part, which holds only for a unit
    // d. With a at the origin, d = (0,0,1) and p = (3,4,7), the remainder is (3,4,0) and the
    // distance 5.
    return (v - d * v.Dot(d)).Length();
}

void AppendResult(GeometryFactoryBase* factory, const CComClassPtr<GeomObjectBase>& made,
                  const std::vector<Curve*>& sources, GeomObjectVector& created) {
    // A result that could not be made adds nothing to created, so callers need not test it first.
    if (!made)
        return;
    std::vector<GeomObjectBase*> bases(sources.begin(), sources.end());
    factory->RelateObjects(bases, made.Get(), Relation_MadeFrom);
    made->SetFlag2(GeomObjectFlag2_UpdateWithHistory, true);
    created.emplace_back(ToIVynGeomObject(made.Get()));
}

void DeleteCurves(IwTArray<IwBSplineCurve*>& curves) {
    for (size_t i = 0; i < curves.GetSize(); ++i)
        delete curves[i];
    // Emptying the array keeps it from holding pointers to curves that are already deleted.
    curves.RemoveAll();
}

// A part turn of an open profile whose two ends lie on the axis leaves two flat openings, each bounded by
// the profile and the stretch of axis between its ends; the cap of holes fills only openings that are
// planar as a whole, and these two meet at the axis as one. Each is closed by a planar face of the profile
// and that stretch of axis (turned by the angle for the far end) and the whole sewn into one solid.
// Gives the closed B-rep in place of the open one (which is deleted), or the open one unchanged.
IwBrep* CloseTurnEnds(IwBrep* brep, const Curve* profile, const Point3d& start, const Point3d& axis,
                      double angle) {
    if (!brep || !profile || profile->IsClosed())
        return brep;
    const Point3d first = profile->GetStartPoint(), last = profile->GetEndPoint();
    // The ends must lie a hundred times closer to the axis than the general tolerance: with a
    // tolerance of 0.001, within 0.00001. Ends that coincide are turned away as well, as the
    // closing line between them would have no length.
    const double near = 0.01 * GetGeometryTolerance();
    if (DistanceFromLine(first, start, axis) > near || DistanceFromLine(last, start, axis) > near ||
        (first - last).Length() <= GetGeometryTolerance())
        return brep;
    // Runs from the last point back to the first, so that added after the profile's segments it
    // completes the loop head to tail.
    CComClassPtr<Curve> closing(CreateLineObject(last, first));
    if (!closing || !closing->GetSegment(0))
        return brep;
    IwTArray<IwCurve*> loop;
    // Holds the copies for deletion once the planar face is made; loop carries the same pointers
    // and the profile keeps its own curves.
    std::vector<IwCurve*> owned;
    for (size_t i = 0; i < profile->GetSegmentCount(); ++i)
        if (IwBSplineCurve* copy = CopyBSplineCurve(profile->GetSegment(i)->GetIwCurve()))
            owned.push_back(copy);
    if (IwBSplineCurve* copy = CopyBSplineCurve(closing->GetSegment(0)->GetIwCurve()))
        owned.push_back(copy);
    for (IwCurve* curve : owned)
        loop.Add(curve);
    IwBrep* nearEnd = IwPrimitiveCreation::CreatePlanarFaces(GetKernelContext(), loop, brep->GetTolerance());
    for (IwCurve* curve : owned)
        delete curve;
    if (!nearEnd)
        return brep;
    IwBrep* farEnd = CopyBrep(nearEnd);
    // The sewing works on a copy, so the open B-rep is still intact to hand back when the result
    // is not one solid.
    IwBrep* body = CopyBrep(brep);
    // The angle is in degrees throughout this code and is turned into radians here: 90 becomes
    // about 1.571. The near end stays at the profile's starting position.
    if (!farEnd || !body ||
        !TransformIwBrep(farEnd, RotationMatrixAboutAxis(start, axis, angle * M_PI / 180))) {
        delete nearEnd;
        delete farEnd;
        delete body;
        return brep;
    }
    IwBrep* whole = MergeBRepList({body, nearEnd, farEnd});
    std::vector<IwBrep*> pieces;
    SewAndSeparateBRep(whole, pieces);
    // Anything but a single closed solid counts as failure: the pieces are deleted and the open
    // B-rep is returned.
    if (pieces.size() == 1 && pieces[0]->IsManifoldSolid()) {
        // The passed pointer is dead from here on, so the caller must go on with the returned one.
        delete brep;
        pieces[0]->SetTolerance(ToleranceForBrep(pieces[0]));
        return pieces[0];
    }
    for (IwBrep* piece : pieces)
        delete piece;
    return brep;
}

} // namespace

bool IsSegmentOnAxis(const Point3d& axisStart, const CurveSegment* segment, const Point3d& axisEnd) {
    if (!segment || !segment->IsLine())
        return false;
    Point3d axis = axisEnd - axisStart;
    if (axis.Normalize() <= 0)
        return false;
    // A dot product of practically zero means the line stands at right angles to the axis, so a
    // full turn sweeps a flat disc or ring. A slightly sloping line would sweep a cone and is
    // refused.
    if (std::abs(segment->GetStartTangent().Dot(axis)) > 1e-12)
        return false;
    const double near = 0.01 * GetGeometryTolerance();
    // Either end may be the one on the axis, since a profile's first line starts there and its
    // last line ends there.
    return DistanceFromLine(segment->GetStartPoint(), axisStart, axis) <= near ||
           DistanceFromLine(segment->GetEndPoint(), axisStart, axis) <= near;
}

void RemoveRuledSeamEdges(IwBrep* brep) {
    if (!brep)
        return;
    // The editing state found on entry is put back at the end, so the caller's state survives the
    // deletions.
    const IwBrepEditing_Type state = brep->GetEditingState();
    brep->SetEditingState(IW_BREP_EDITING);
    IwTArray<IwEdge*> edges;
    brep->GetEdges(edges);
    for (size_t i = 0; i < edges.GetSize(); ++i) {
        IwEdge* edge = edges[i];
        IwTArray<IwFace*> faces;
        edge->GetFaces(faces);
        // Passes over edges between different faces and open boundary edges; what remains is an
        // edge along which one face meets itself.
        if (faces.GetSize() != 1 || edge->GetEdgeuseCount() != 4)
            continue;
        const auto* surface = dynamic_cast<const IwBSplineSurface*>(faces[0]->GetSurface());
        // Degree 1 with two control points in both directions is a single bilinear patch. Seams on
        // curved faces, such as a cylinder's, are left in place.
        if (!surface || surface->GetDegree(IW_SP_U) != 1 || surface->GetDegree(IW_SP_V) != 1 ||
            surface->GetNumberControlPoints(IW_SP_U) != 2 || surface->GetNumberControlPoints(IW_SP_V) != 2)
            continue;
        bool deleted = false;
        IwTArray<IwVertex*> vertices;
        brep->DeleteEdgeIfTopological(edge, deleted, vertices);
    }
    brep->SetEditingState(state);
}

void TrimProfileAtAxis(const Point3d& axisStart, const Point3d& axisEnd, CComClassPtr<Curve>& profile) {
    if (!profile)
        return;
    const double tolerance = GetGeometryTolerance();
    Point3d axis = axisEnd - axisStart;
    if (axis.Normalize() <= 0)
        return;
    // 1. A planar profile just off the axis's plane is moved into it.
    Point3d planePoint, planeNormal;
    if (profile->GetControlPolygonPlane(planePoint, planeNormal) && planeNormal.Normalize() > 0) {
        const Point3d mid = (axisStart + axisEnd) * 0.5;
        const double d = (mid - planePoint).Dot(planeNormal);
        // The signed distance d from the profile's plane to the middle of the axis decides the
        // move. With a tolerance of 0.001, an offset of 0.0015 is shifted away, while 0.002 or
        // more is taken as intended and left.
        if (std::abs(d) > 1e-12 && std::abs(d) < 2 * tolerance)
            if (Curve* moved =
                    CreateTransformedCurveObject(profile.Get(), Matrix4d::Translation(planeNormal * d)))
                profile = moved;
    }
    // 2. The plane X through the axis, perpendicular to the plane holding profile and axis.
    CComClassPtr<Curve> axisLine(CreateLineObject(axisStart, axisEnd));
    Point3d o, n;
    // Without a common plane for profile and axis there is no side to choose, so the profile is
    // left uncut.
    if (!axisLine || !GetCommonPlaneOfTwoObjects(profile.Get(), axisLine.Get(), o, n) || n.Normalize() <= 0)
        return;
    // The common plane's normal may point either way. Turning (0,0,-1) into (0,0,1) fixes the
    // sign, on which the negative side in step 7 depends.
    if (n.Dot(Point3d(1, 1, 1) * (1 / std::sqrt(3.0))) < 1e-12)
        n = n * -1;
    // Lies in the common plane, square to the axis, so the sign of X tells the two sides apart.
    // For an axis (0,0,1) and n = (0,1,0), s is (-1,0,0) and the negative side is the one with
    // positive x.
    Point3d s = CrossProduct(axis, n);
    if (s.Normalize() <= 0)
        return;
    const PlaneEquation X(axisStart, s);
    auto crossings = [&](const Curve* curve) {
        std::vector<double> t;
        GetCurvePlaneIntersectionParameters(curve, X, t);
        // Sorting has to come first, because unique compares neighbours only. Crossings within
        // 1e-9 of each other then count as one, which avoids sliver pieces.
        std::sort(t.begin(), t.end());
        t.erase(std::unique(t.begin(), t.end(), [](double a, double b) { return b - a <= 1e-9; }), t.end());
        return t;
    };
    // 3. Crossings.
    std::vector<double> params = crossings(profile.Get());
    if (params.empty())
        return;
    IwExtent1d domain = profile->GetDomain();
    double a = domain.GetMin(), b = domain.GetMax();
    CComClassPtr<Curve> working = profile;
    // 4. A closed profile starts at its first crossing.
    if (profile->IsClosed()) {
        // A closed profile with one crossing merely touches the axis there and is not cut into
        // sides.
        if (params.size() < 2)
            return;
        // Without this the piece running over the old seam would be cut in two. With a domain of 0
        // to 10 and crossings at 3 and 7, the stretch from 7 through the seam to 3 stays one
        // piece.
        Curve* reseamed = CreateCurveWithSeamNear(profile.Get(), params.front(), false);
        if (!reseamed)
            return;
        working = reseamed;
        domain = working->GetDomain();
        a = domain.GetMin(), b = domain.GetMax();
        // The reseamed curve has its own parameters, so the crossings found before no longer
        // apply.
        params = crossings(working.Get());
        if (params.empty())
            return;
    } else if (params.size() == 2 && std::abs(params[0] - a) <= 1e-12 && std::abs(params[1] - b) <= 1e-12) {
        // An open profile that meets the axis at its two ends and nowhere between is already on
        // one side.
        return;
    }
    // 5. The domain ends bound the first and last piece.
    if (params.front() - a > 1e-12)
        params.insert(params.begin(), a);
    // A domain of 0 to 10 with one crossing at 4 gives 0, 4, 10 and so two pieces. An end that is
    // itself a crossing is not added twice.
    if (b - params.back() > 1e-12)
        params.push_back(b);
    // 6. The pieces between consecutive parameters; the longest (the first of equals).
    std::vector<CComClassPtr<Curve>> pieces;
    std::vector<double> lengths;
    for (size_t i = 0; i + 1 < params.size(); ++i) {
        if (params[i + 1] - params[i] <= 1e-12)
            continue;
        CComClassPtr<Curve> piece(
            CreateCurveObjectSplitAt(working.Get(), IwExtent1d(params[i], params[i + 1])));
        if (!piece)
            continue;
        // Pieces and lengths grow together, so one index serves both even when a split was
        // skipped.
        pieces.push_back(piece);
        lengths.push_back(piece->GetLength());
    }
    if (pieces.empty())
        return;
    size_t longest = 0;
    for (size_t i = 1; i < pieces.size(); ++i)
        if (lengths[i] > lengths[longest])
            longest = i;
    // 7. Of two pieces, the one on the negative side when it is nearly as long.
    if (pieces.size() == 2) {
        const size_t other = 1 - longest;
        const IwExtent1d iv = pieces[other]->GetDomain();
        const Point3d middle = pieces[other]->EvaluatePoint(0.5 * (iv.GetMin() + iv.GetMax()));
        // The midpoint tells the side, as a piece does not cross the plane between its ends. With
        // lengths 10 and 8.5 the shorter piece wins if it is on the negative side, since 8.5 is at
        // least 8; at 7.9 the longer one stays.
        if (X.Evaluate(middle) < 0 && lengths[other] >= 0.8 * lengths[longest]) {
            profile = pieces[other];
            return;
        }
    }
    profile = pieces[longest];
}

RevolveFactory::RevolveFactory() {
    asyncAllowed = true;
}

void RevolveFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kRevolveInputs, table, count);
}

// Each chain is handled on its own and gives at most one object. One that cannot be read or swept
// is skipped without stopping the others.
void RevolveFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    Point3d start, end;
    if (!GetObjectListInput(0, list) || !GetPointInput(1, start) || !GetPointInput(2, end))
        return;
    // Tested before the axis is normalized, because coinciding points give no direction.
    if (PointDistanceSquared(start, end) <= kZeroLengthSquared)
        return;
    Point3d axis = end - start;
    axis.Normalize();
    double angle = 360;
    GetDoubleInput(3, angle);
    // Beyond a full turn either way the surface would overlap itself: one full turn.
    if (std::abs(angle) >= 360)
        angle = 360;
    bool cap = false;
    GetBoolInput(4, cap);
    std::vector<Curve*> curves;
    list->CollectCurves(curves);
    std::list<CurveChain> chains;
    BuildCurveChains(curves, chains);
    for (const CurveChain& chain : chains) {
        std::vector<IwBSplineCurve*> kernelCurves;
        chain.GetCurves(kernelCurves);
        if (kernelCurves.empty())
            continue;
        CComClassPtr<Curve> profile(CreateCurveObjectFromVector(kernelCurves, nullptr, false, true));
        if (!profile)
            continue;
        TrimProfileAtAxis(start, end, profile);
        // A flat end line running to the axis is not turned when the cap closes the solid.
        const size_t count = profile->GetSegmentCount();
        // The exact comparison works because angles of a full turn or more were set to 360 itself.
        // For a profile (0,0), (5,0), (5,10), (0,10) about the vertical axis, the two horizontal
        // lines are dropped, the side is swept and the cap fills both discs.
        const bool dropEnds = angle == 360 && cap && !profile->IsClosed() && count >= 2;
        IwTArray<IwBSplineCurve*> copies;
        for (size_t i = 0; i < count; ++i) {
            const CurveSegment* segment = profile->GetSegment(i);
            if (dropEnds && (i == 0 || i + 1 == count) && IsSegmentOnAxis(start, segment, end))
                continue;
            if (IwBSplineCurve* copy = CopyBSplineCurve(segment->GetIwCurve()))
                copies.Add(copy);
        }
        // Also reached when a profile consists of two end lines and both were dropped.
        if (copies.GetSize() == 0)
            continue;
        // Two lists of the same pointers, one for the tolerance and one for the sweep; copies
        // alone owns the curves.
        std::vector<IwCurve*> asCurves;
        IwTArray<IwCurve*> sweepCurves;
        for (size_t i = 0; i < copies.GetSize(); ++i) {
            asCurves.push_back(copies[i]);
            sweepCurves.Add(copies[i]);
        }
        auto* brep = new IwBrep(GetKernelContext(), ToleranceForCurves(asCurves, true));
        IwPrimitiveCreation creation(brep);
        const IwStatus status =
            creation.CreateRotationalSweep(sweepCurves, ToIw(start), ToIw(axis), angle, 1, 0);
        // Freed before the status is looked at, so success and failure both release the copies.
        DeleteCurves(copies);
        if (status != IW_SUCCESS) {
            delete brep;
            continue;
        }
        brep->SetTolerance(ToleranceForBrep(brep));
        RemoveRuledSeamEdges(brep);
        // No end line is dropped in a part turn, so the swept edges still match the whole profile
        // from which the planar ends are built.
        if (cap && angle != 360)
            brep = CloseTurnEnds(brep, profile.Get(), start, axis, angle);
        CComClassPtr<GeomObjectBase> made;
        // The cap flag is passed on even after CloseTurnEnds, which may have handed back the open
        // B-rep.
        CreateBRepObjectRef(&made, brep, cap);
        // The result is related to the chain's own curve objects, not to the joined and trimmed
        // profile, which is temporary.
        std::vector<Curve*> sources;
        chain.CollectCurveObjects(sources);
        AppendResult(this, made, sources, created);
    }
}

RailRevolveFactory::RailRevolveFactory() {
    asyncAllowed = true;
}

void RailRevolveFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kRailrevolveInputs, table, count);
}

bool RailRevolveFactory::GetAxisFrame(ParamPlane& frame, CComClassPtr<Curve>& rail,
                                      CComClassPtr<Curve>& profile) {
    Point3d a, b;
    if (!GetPointInput(2, a) || !GetPointInput(3, b) || PointDistanceSquared(a, b) < kZeroLengthSquared)
        return false;
    Point3d d = b - a;
    d.Normalize();
    if (!GetCurveInput(0, profile) || !GetCurveInput(1, rail) || !profile || !rail)
        return false;
    TrimProfileAtAxis(a, b, profile);
    // The signed distance along the axis from a to the level of the rail's start. With a at the
    // origin, d = (0,0,1) and a rail starting at (5,0,3), e is 3 and the origin (0,0,3).
    const double e = (rail->GetStartPoint() - a).Dot(d);
    const Point3d origin = a + d * e;
    const CurveSegment* first = profile->GetSegment(0);
    if (!first)
        return false;
    const IwExtent1d iv = first->GetIwCurve()->GetNaturalInterval();
    IwPoint3d m;
    // The middle of the first segment gives the x direction, since its start may lie on the axis,
    // where there is no direction outwards.
    if (first->GetIwCurve()->EvaluatePoint(0.5 * (iv.GetMin() + iv.GetMax()), m) != IW_SUCCESS)
        return false;
    Point3d x = FromIwPoint(m) - origin;
    if (x.Normalize() <= 0)
        return false;
    Point3d y = CrossProduct(d, x);
    if (y.Normalize() <= 0)
        return false;
    // The first x may lean along the axis, so it is rebuilt square to y and d. With d = (0,0,1)
    // and x = (0.6,0,0.8), y becomes (0,1,0) and x becomes (1,0,0).
    x = CrossProduct(y, d);
    x.Normalize();
    frame.Set(origin, x, y, d);
    return true;
}

IwBrep* BuildRailRevolveBrep(const IwTArray<IwBSplineCurve*>& rail,
                             const IwTArray<IwBSplineCurve*>& profile) {
    if (rail.GetSize() == 0 || profile.GetSize() == 0)
        return nullptr;
    IwContext& context = GetKernelContext();
    auto join = [&](const IwTArray<IwBSplineCurve*>& curves) {
        IwTArray<IwCurve*> list;
        for (size_t i = 0; i < curves.GetSize(); ++i)
            list.Add(curves[i]);
        IwBSplineCurve* joined = nullptr;
        if (IwBSplineCurve::CreateByJoining(context, list, joined) != IW_SUCCESS)
            joined = nullptr;
        return std::unique_ptr<IwBSplineCurve>(joined);
    };
    // The joined curves serve to find the radius r; the surfaces below are made from the separate
    // segments.
    std::unique_ptr<IwBSplineCurve> joinedRail = join(rail), joinedProfile = join(profile);
    if (!joinedRail || !joinedProfile)
        return nullptr;
    // The radius where the rail meets the profile.
    double r = 0;
    IwSolutionArray solutions;
    // Looks for the closest approach of rail and profile. The first solution counts as a meeting
    // point if the gap is within tolerance; otherwise r stays 0 and the fallback applies.
    if (joinedRail->GlobalCurveSolve(joinedRail->GetNaturalInterval(), *joinedProfile,
                                     joinedProfile->GetNaturalInterval(), IW_SO_MINIMIZE, 1e-12,
                                     solutions) == IW_SUCCESS &&
        solutions.GetSize() > 0) {
        IwPoint3d p, q;
        if (joinedRail->EvaluatePoint(solutions[0].m_vEnd[0], p) == IW_SUCCESS &&
            joinedProfile->EvaluatePoint(solutions[0].m_vEnd[1], q) == IW_SUCCESS &&
            (p - q).Length() <= GetGeometryTolerance()) {
            // The curves are in the local frame, so the distance from the z axis is the distance
            // from the axis: (3,4,2) gives 5.
            const double rr = std::sqrt(p.x * p.x + p.y * p.y);
            if (rr > 1e-12)
                r = rr;
        }
    }
    // Otherwise the profile's largest distance from the axis.
    if (r <= 1e-12)
        for (size_t i = 0; i < profile.GetSize(); ++i) {
            LinearizedCurve polyline;
            LinearizeCurveForDisplay(profile[i], polyline);
            for (const Point3d& p : polyline.points)
                r = std::max(r, std::sqrt(p.x * p.x + p.y * p.y));
        }
    // With everything on the axis there is no radius, and 1 / r below would divide by zero.
    if (r <= 1e-12)
        return nullptr;
    auto* brep = new IwBrep(context);
    for (size_t i = 0; i < rail.GetSize(); ++i)
        for (size_t j = 0; j < profile.GetSize(); ++j) {
            IwBSplineSurface* surface = nullptr;
            // Swinging multiplies the profile's radius by the rail's, and 1 / r brings the product
            // back to size. With r = 5, a profile point at radius 5 follows a rail radius of 8
            // exactly, and one at radius 2 lands at 2 · 8 / 5 = 3.2.
            if (IwBSplineSurface::CreateSwungSurface(context, *profile[j], *rail[i], 1 / r, surface) !=
                    IW_SUCCESS ||
                !surface)
                continue;
            // The B-rep takes the surface, also when it refuses it.
            IwFace* face = nullptr;
            brep->CreateFaceFromSurface(surface, face);
        }
    if (brep->GetFaceCount() == 0) {
        delete brep;
        return nullptr;
    }
    // One face is made for each pair of rail and profile segments, up to six for three by two, and
    // sewing joins them along their shared edges.
    SewBRep(brep, false);
    return brep;
}

void RailRevolveFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    bool cap = false;
    GetBoolInput(4, cap);
    ParamPlane frame;
    CComClassPtr<Curve> rail, profile;
    if (!GetAxisFrame(frame, rail, profile))
        return;
    IwTArray<IwBSplineCurve*> railCurves, profileCurves;
    // Copies are taken because the move into the frame changes the curves in place.
    profile->CopySegmentCurves(profileCurves);
    rail->CopySegmentCurves(railCurves);
    for (size_t i = 0; i < profileCurves.GetSize(); ++i)
        TransformCurveToFrame(profileCurves[i], frame);
    for (size_t i = 0; i < railCurves.GetSize(); ++i)
        TransformCurveToFrame(railCurves[i], frame);
    IwBrep* brep = BuildRailRevolveBrep(railCurves, profileCurves);
    DeleteCurves(railCurves);
    DeleteCurves(profileCurves);
    if (!brep)
        return;
    // Carries the finished B-rep from the local frame back to world coordinates, undoing the move
    // made on the curves.
    if (!TransformIwBrep(brep, frame.ToMatrix())) {
        delete brep;
        return;
    }
    CComClassPtr<GeomObjectBase> made;
    CreateBRepObjectRef(&made, brep, cap);
    CComClassPtr<Curve> railSource, profileSource;
    // The inputs are read again because GetAxisFrame may have replaced the profile with a trimmed
    // curve, and the relation should name the input objects.
    GetCurveInput(1, railSource);
    GetCurveInput(0, profileSource);
    AppendResult(this, made, {railSource.Get(), profileSource.Get()}, created);
}
