/*
 * Offsets curves, faces and B-reps by a distance, and hollows B-reps into walls. OffsetFactory
 * groups its input curves into chains and offsets them in a plane towards a picked point,
 * optionally closing open results with caps, then sends B-reps and faces through SolidOffset.
 * ShellFactory turns its direction input into a signed thickness for ShellBRep, which subtracts
 * two offsets for a closed solid or uses the kernel's shell operation. Kernel results pass through
 * ApproximateOffsetSurfaces before they become objects. A failed piece is usually skipped while
 * the others go on.
 */
#include "factories/solids/OffsetFactories.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "document/ObjectList.h"
#include "factories/solids/BooleanOperations.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveChains.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PlaneEquation.h"
#include "geometry/ScriptValueObjects.h"
#include <GeomConvert_ApproxSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Standard_Failure.hxx>

#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCompositeCurve.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/ops/IwOffsetExecutive.h"
#include "kernel/topo/IwBrep.h"
#include "platform/Text.h"

namespace {

// The input calls below use positions in this table, from 0 for the objects to 7 for the caps, so
// the order is fixed.
constexpr InputDescriptor kOffsetInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_Double, u"Distance"},
    {FactoryInput_CoordinateFrame, u"Offset pt"},
    {FactoryInput_String, u"Corner type"},
    {FactoryInput_Bool, u"Trim"},
    {FactoryInput_Bool, u"Flip"},
    {FactoryInput_Bool, u"Both sides"},
    {FactoryInput_Bool, u"Cap ends"},
};

constexpr InputDescriptor kShellInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_Double, u"Distance"},
    {FactoryInput_String, u"Direction"},
};

// Lengths and distances up to about this size count as zero, which also keeps vectors from being
// normalised when they have no direction.
constexpr double kZeroLength = 1e-12;
// cos 89°: a cap joins ends whose connecting line stands within 1° of square to both tangents.
constexpr double kPerpendicularCosine = 0.01745240643728351;
// Offset curves of B-splines are approximated within this share of the model tolerance.
constexpr double kCurveOffsetTolerance = 0.001;

// Ignores null, so the result of a creating call can be passed in directly.
void AddTo(GeomObjectVector& list, GeomObjectBase* object) {
    if (object)
        list.emplace_back(ToIVynGeomObject(object));
}

Point3d ToPoint(const IwVector3d& v) {
    return {v.x, v.y, v.z};
}
IwVector3d ToIw(const Point3d& p) {
    return IwVector3d(p.x, p.y, p.z);
}

// The cast holds because this table is handed out by OffsetFactory alone. The value is the
// distance used for the last chain that was offset, which may have come from the offset point and
// not from the input.
HRESULT GetCurveOffsetDistance(GeometryFactoryBase* factory, Variant* result) {
    if (!result)
        return E_POINTER;
    *result = Variant::Double(static_cast<OffsetFactory*>(factory)->curveOffsetDistance);
    return S_OK;
}

HRESULT GetAnyOpenCurves(GeometryFactoryBase* factory, Variant* result) {
    if (!result)
        return E_POINTER;
    // The chains are built afresh from the current inputs at each request. With no curves there
    // are no chains and the answer is false.
    std::list<CurveChain> chains;
    static_cast<OffsetFactory*>(factory)->CollectChains(chains);
    const bool open =
        std::any_of(chains.begin(), chains.end(), [](const CurveChain& c) { return !c.closed; });
    *result = Variant::Bool(open);
    return S_OK;
}

HRESULT GetCurvePlane(GeometryFactoryBase* factory, Variant* args, std::uint32_t count, Variant* result) {
    (void)args;
    if (count != 0)
        return E_FAIL;
    if (!result)
        return E_POINTER;
    std::list<CurveChain> chains;
    static_cast<OffsetFactory*>(factory)->CollectChains(chains);
    const std::optional<ParamPlane> plane = OffsetFactory::FindCurvesPlane(chains);
    // Curves without a common plane are not an error: the script receives a null object and the
    // call succeeds.
    if (!plane) {
        *result = Variant::Dispatch(nullptr);
        return S_OK;
    }
    return CoordinateFrameToVariant(*plane, result);
}

const FactoryPropertyEntry kOffsetMembersEntries[] = {
    {u"curveOffsetDistance", &GetCurveOffsetDistance, nullptr},
    {u"anyOpenCurves", &GetAnyOpenCurves, nullptr},
    {u"getCurvePlane", nullptr, &GetCurvePlane},
};
const FactoryPropertyTable kOffsetMembers = MakePropertyTable(kOffsetMembersEntries);

// The source objects of a chain: its curves, or the edge curves of its segments.
std::vector<GeomObjectBase*> ChainSources(const CurveChain& chain) {
    std::vector<GeomObjectBase*> out;
    for (const CurveChainNode& node : chain.nodes) {
        GeomObjectBase* object = node.object.Get();
        // A segment stands for its parent, so several segments of one parent are listed once.
        if (object && IsCurveSegmentObject(object))
            object = GetParentObject(object);
        if (object && std::find(out.begin(), out.end(), object) == out.end())
            out.push_back(object);
    }
    return out;
}

// One result per offset chain: joined, and with sharp corners collinear neighbours merged and straight
// segments made exact lines.
std::vector<CComClassPtr<Curve>> OffsetResultObjects(IwTArray<IwCurve*>& curves, bool sharp) {
    // Takes over the kernel curves: they are freed and the array is emptied before it returns.
    // Pieces that are not B-splines take no part in the join but are freed as well.
    std::vector<IwBSplineCurve*> splines;
    for (size_t i = 0; i < curves.GetSize(); ++i)
        if (auto* spline = dynamic_cast<IwBSplineCurve*>(curves[i]))
            splines.push_back(spline);
    std::vector<Curve*> joined;
    JoinKernelCurvesToObjects(splines, joined);
    for (size_t i = 0; i < curves.GetSize(); ++i)
        delete curves[i];
    curves.RemoveAll();
    std::vector<CComClassPtr<Curve>> out;
    for (Curve* curve : joined) {
        CComClassPtr<Curve> result(curve);
        if (sharp) {
            // Merging comes first, so that a straight run split into several pieces becomes one
            // exact line. If either step gives nothing, the curve from the step before is kept.
            if (result->HasCollinearLineSegments())
                if (Curve* merged = MergeCollinearLineSegments(result.Get()))
                    result = CComClassPtr<Curve>(merged);
            if (Curve* exact = CreateExactLineSegmentsCopy(result.Get()))
                result = CComClassPtr<Curve>(exact);
        }
        out.push_back(result);
    }
    return out;
}

struct CurveEnd {
    Point3d point, tangent;
};
CurveEnd EndOf(const Curve* curve, bool start) {
    CurveEnd end;
    const IwExtent1d d = curve->GetDomain();
    curve->EvaluatePointAndTangent(start ? d.GetMin() : d.GetMax(), start ? 0 : 1, end.point, end.tangent);
    return end;
}

// For lengths 2 and 3 and a dot product of 0.06 the cosine is 0.01, which passes; a dot product of
// 0.12 gives 0.02 and fails. The absolute value makes the direction of either vector irrelevant. A
// vector without length is never perpendicular.
bool Perpendicular(const Point3d& a, const Point3d& b) {
    const double la = a.Length(), lb = b.Length();
    return la > kZeroLength && lb > kZeroLength && std::abs(a.Dot(b)) / (la * lb) < kPerpendicularCosine;
}

// The lines closing the ends of the open offsets to their partners' ends: for each end the shortest line
// standing square to both ends' tangents.
std::vector<CComClassPtr<Curve>> CapLines(const std::vector<CComClassPtr<Curve>>& open,
                                          const std::vector<const Curve*>& partners) {
    std::vector<CComClassPtr<Curve>> caps;
    for (const CComClassPtr<Curve>& curve : open)
        for (bool start : {true, false}) {
            const CurveEnd e = EndOf(curve.Get(), start);
            bool found = false;
            Point3d best;
            double bestLength = 0;
            for (const Curve* partner : partners)
                for (bool partnerStart : {true, false}) {
                    const CurveEnd f = EndOf(partner, partnerStart);
                    const Point3d between = f.point - e.point;
                    const double length = between.Length();
                    // Take an offset starting at (0, 2) over a line from (0, 0) to (10, 0). The
                    // line to (0, 0) is square to both tangents and is kept; the one to (10, 0)
                    // leans far over and is dropped. This stops caps from running to the wrong
                    // end.
                    if (length <= kZeroLength || !Perpendicular(between, e.tangent) ||
                        !Perpendicular(between, f.tangent))
                        continue;
                    if (!found || length < bestLength)
                        found = true, best = f.point, bestLength = length;
                }
            // An end without a fitting partner gets no cap, and its curve stays open there.
            if (found)
                caps.emplace_back(CreateLineObject(e.point, best));
        }
    return caps;
}

// Faces the offset left on offset surfaces get B-spline approximations over the same parameters (the
// trims stay valid); false when one cannot be had.
bool ApproximateOffsetSurfaces(IwBrep* brep, double tolerance) {
    // The B-rep is changed in place, and a false return can leave some faces already replaced.
    // Callers therefore discard it on failure.
    ReplaceImplicitOffsetSurfaces(brep);
    for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
        IwFace* face = brep->GetFace(i);
        IwSurface* surface = face->GetSurface();
        if (!surface || surface->IsKindOf(IW_BSPLINE_SURFACE))
            continue;
        Handle(Geom_Surface) geom = surface->GetGeomSurface();
        Handle(Geom_Surface) basis = geom;
        // Looks through any trimming wrappers to see whether an offset surface lies underneath.
        // The unwrapped surface serves for this test alone; the approximation starts from the
        // face's own surface.
        while (!basis.IsNull() && basis->IsKind(STANDARD_TYPE(Geom_RectangularTrimmedSurface)))
            basis = Handle(Geom_RectangularTrimmedSurface)::DownCast(basis)->BasisSurface();
        if (basis.IsNull() || !basis->IsKind(STANDARD_TYPE(Geom_OffsetSurface)))
            continue;
        try {
            // An offset surface may extend without end, while the approximation needs a bounded
            // one, so it is cut to the surface's own parameter range. Keeping that range is what
            // lets the face's trims still fit.
            const IwExtent2d d = surface->GetNaturalUVDomain();
            Handle(Geom_Surface) bounded =
                new Geom_RectangularTrimmedSurface(geom, d.GetUInterval().GetMin(), d.GetUInterval().GetMax(),
                                                   d.GetVInterval().GetMin(), d.GetVInterval().GetMax());
            // Asks for first-derivative continuity in both directions, with degrees up to 9 and at
            // most 100 segments.
            GeomConvert_ApproxSurface approx(bounded, tolerance, GeomAbs_C1, GeomAbs_C1, 9, 9, 100, 0);
            if (!approx.HasResult())
                return false;
            auto* nurbs = new IwBSplineSurface(brep->GetBrepContext());
            if (nurbs->SetFromGeom(approx.Surface()) != IW_SUCCESS) {
                delete nurbs;
                return false;
            }
            // SetSurface hands back the surface it replaces, which is freed here.
            IwDeleteSurface(face->SetSurface(nurbs));
        } catch (const Standard_Failure&) {
            return false;
        }
    }
    brep->NoteEdit();
    // A last look over the whole B-rep, which also catches offset surfaces that the loop passed
    // over.
    return !BRepHasOffsetSurfaces(brep);
}

} // namespace

double OffsetTolerance(const IwBrep* brep, double size) {
    // Limits the error to a fiftieth of the distance. With a model tolerance of 0.01, a distance
    // of 0.1 gives 0.002, while a distance of 1 would allow 0.02 and so stays at 0.01.
    return std::min(ToleranceForBrep(brep), 0.02 * std::abs(size));
}

// Takes ownership of brep and frees it on every path, including failure, so callers pass a copy.
// The open faces must belong to this same B-rep. The result is a new B-rep owned by the caller, or
// null.
IwBrep* SolidOffset(IwBrep* brep, double d, const std::vector<IwFace*>& openFaces, bool sharpJoins) {
    std::unique_ptr<IwBrep> owned(brep);
    if (!brep || std::abs(d) <= kZeroLength)
        return nullptr;
    // The sign of d picks a side of the faces, so the faces of a sheet are oriented before it is
    // used.
    if (!brep->IsManifoldSolid())
        OrientSheetFaces(brep);
    IwBrep* result = nullptr;
    const double tolerance = OffsetTolerance(brep, d);
    IwStatus status;
    if (openFaces.empty()) {
        status = IwOffsetExecutive::DoSolidOffset(GetKernelContext(), brep, d, tolerance, result, sharpJoins);
    } else {
        IwTArray<IwFace*> open;
        for (IwFace* face : openFaces)
            open.Add(face);
        status =
            IwOffsetExecutive::ShellBrep(GetKernelContext(), brep, d, open, tolerance, result, sharpJoins);
    }
    // A failed call may still have left a result behind, so it is deleted in either case.
    if (status != IW_SUCCESS || !result) {
        delete result;
        return nullptr;
    }
    // The approximation gets a tenth of the tolerance, so it adds little to the error of the
    // offset itself.
    if (!ApproximateOffsetSurfaces(result, 0.1 * tolerance)) {
        delete result;
        return nullptr;
    }
    return result;
}

namespace {

// A closed solid hollowed: the walls are what lies between two offsets (or the solid itself and one).
IwBrep* HollowSolid(const IwBrep* source, double t, bool centerline) {
    // A zero offset is a plain copy, since SolidOffset refuses a distance of zero. The copy is
    // handed over to SolidOffset, which frees it.
    const auto offset = [&](double d) -> IwBrep* {
        IwBrep* copy = CopyBrep(source);
        return d == 0 ? copy : copy ? SolidOffset(copy, d, {}, true) : nullptr;
    };
    // For t = -2 the outer body is the solid itself and the inner one its offset by -2, so the
    // wall lies inside. For t = 2 they are the offset by 2 and the solid, so it lies outside. With
    // centerline the offsets are 1 and -1 for either sign.
    const double outerBy = centerline ? std::abs(t) / 2 : std::max(t, 0.0);
    const double innerBy = centerline ? -std::abs(t) / 2 : std::min(t, 0.0);
    std::unique_ptr<IwBrep> outer(offset(outerBy)), inner(offset(innerBy));
    if (!outer || !inner)
        return nullptr;
    return SubtractBReps(outer.get(), {inner.get()});
}

} // namespace

// Leaves the source unchanged and returns a new B-rep or null. The open faces belong to the source
// and are matched to each working copy anew.
IwBrep* ShellBRep(const IwBrep* source, const std::vector<IwFace*>& openFaces, double t, bool centerline) {
    if (!source || std::abs(t) <= kZeroLength)
        return nullptr;
    // If the subtraction gives nothing, the solid still goes through the kernel's shell operation
    // below.
    if (openFaces.empty() && source->IsManifoldSolid())
        if (IwBrep* hollow = HollowSolid(source, t, centerline))
            return hollow;
    // Two attempts are made, the second on a copy whose geometry has been shrunk. Any failure in
    // the first goes on to the second, and both start from a fresh copy of the source.
    for (bool shrink : {false, true}) {
        std::unique_ptr<IwBrep> copy(CopyBrep(source));
        if (!copy)
            return nullptr;
        if (shrink && copy->ShrinkGeometry() != IW_SUCCESS)
            continue;
        std::vector<IwFace*> open;
        // The kernel needs the copy's own faces, so the source's open faces are translated first.
        // If they cannot be matched, the attempt is dropped.
        if (!MatchBRepFaces(source, copy.get(), openFaces, open))
            continue;
        double thickness = t;
        if (centerline) {
            // Grow by half the wall away from where it goes, then wall that back in: the wall straddles the
            // source's faces. The open faces are found again by their source links.
            MarkBrepFacesAsSource(copy.get());
            // Kept for comparing addresses only. SolidOffset takes over the copy and frees it, so
            // these faces must not be read afterwards.
            std::vector<IwFace*> marked = open;
            // For t = -2 the body grows by 1 and the wall then goes back by 2, ending 1 on the
            // other side of the source's faces.
            IwBrep* grown = SolidOffset(copy.release(), -t / 2, {}, true);
            if (!grown)
                continue;
            copy.reset(grown);
            open.clear();
            for (size_t i = 0; i < copy->GetFaceCount(); ++i) {
                IwObject* from = GetSourceObjectAttribute(copy->GetFace(i));
                if (from && std::find(marked.begin(), marked.end(), from) != marked.end())
                    open.push_back(copy->GetFace(i));
            }
            // With fewer faces than were marked, an opening has been lost and would come out
            // walled over, so the attempt is given up.
            if (open.size() < marked.size())
                continue;
        }
        const bool openBRep = !copy->IsManifoldSolid();
        // With centerline, SolidOffset has already oriented the sheet before growing it.
        if (openBRep && !centerline)
            OrientSheetFaces(copy.get());
        IwTArray<IwFace*> openArray;
        for (IwFace* face : open)
            openArray.Add(face);
        IwBrep* result = nullptr;
        const IwStatus status =
            IwOffsetExecutive::ShellBrep(GetKernelContext(), copy.get(), thickness, openArray,
                                         OffsetTolerance(copy.get(), thickness), result, true);
        if (status != IW_SUCCESS || !result) {
            delete result;
            continue;
        }
        if (!ApproximateOffsetSurfaces(result, 0.1 * OffsetTolerance(copy.get(), thickness))) {
            delete result;
            continue;
        }
        return result;
    }
    return nullptr;
}

OffsetFactory::OffsetFactory() {
    asyncAllowed = true;
}

void OffsetFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kOffsetInputs, table, count);
}

const FactoryPropertyTable* OffsetFactory::GetPropertyTable() const {
    return &kOffsetMembers;
}

// Shared by the script members and ProcessObjects, so both see the same chains. The list is left
// as it was when there is nothing to read.
void OffsetFactory::CollectChains(std::list<CurveChain>& chains) {
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(0, list) || !list)
        return;
    std::vector<Curve*> curves;
    if (list->CollectCurves(curves))
        BuildCurveChains(curves, chains);
}

std::optional<ParamPlane> OffsetFactory::FindCurvesPlane(const std::list<CurveChain>& chains) {
    const CurveChain* first = nullptr;
    for (const CurveChain& chain : chains)
        if (chain.planar && chain.planeNormal.Length() > 0.5) {
            first = &chain;
            break;
        }
    if (!first)
        return std::nullopt;
    const PlaneEquation plane(first->planeOrigin, first->planeNormal);
    // Every curve of every chain is checked against that plane, those of non-planar chains too. A
    // single curve outside it means there is no common plane.
    for (const CurveChain& chain : chains) {
        std::vector<Curve*> curves;
        chain.CollectAllCurveObjects(curves);
        for (const Curve* curve : curves)
            if (!curve->IsInPlane(plane))
                return std::nullopt;
    }
    ParamPlane frame;
    frame.SetOriginAndNormal(first->planeOrigin, first->planeNormal);
    return frame;
}

// Works on one chain: builds a composite curve, finds the side and distance from the offset point,
// makes one or two sides, and then either hands them out or closes them with caps. It returns
// without a result when the side or distance cannot be settled.
void OffsetFactory::OffsetCurveChain(const CurveChain& chain, const ParamPlane& frame, bool distanceRead,
                                     double distance, GeomObjectVector& originals,
                                     GeomObjectVector& created) {
    IwContext& context = GetKernelContext();
    Point3d n = frame.zAxis;
    if (n.Length() <= kZeroLength)
        return;
    n.Normalize();
    const Point3d origin = frame.origin;
    // The chain's curves, moved onto the offset plane when they are not in it.
    std::vector<IwBSplineCurve*> pieces;
    chain.GetCurves(pieces);
    bool inPlane = true;
    for (const Point3d& p : chain.GetChainPoints())
        inPlane = inPlane && std::abs((p - origin).Dot(n)) <= 1e-9;
    IwTArray<IwCurve*> curves;
    // The reference lets a projected curve take the place of its piece, so the clean-up below
    // frees the right one. A piece whose projection fails is used as it is.
    for (IwBSplineCurve*& piece : pieces) {
        if (!inPlane)
            if (IwCurve* flat = piece->CreatePlaneProjection(context, ToIw(origin), ToIw(n))) {
                delete piece;
                piece = static_cast<IwBSplineCurve*>(flat);
            }
        curves.Add(piece);
    }
    IwCompositeCurve* composite = nullptr;
    IwCompositeCurve::CreateComposite(context, 3, curves, chain.closed, nullptr, nullptr, composite,
                                      kCurveOffsetTolerance);
    // The pieces are owned by this method and are freed whether or not the composite could be
    // made.
    for (IwBSplineCurve* piece : pieces)
        delete piece;
    std::unique_ptr<IwCompositeCurve> owned(composite);
    if (!composite)
        return;
    // The chain's point nearest the offset point: it must be the only one.
    IwSolutionArray solutions;
    composite->GlobalPointSolve(composite->GetNaturalInterval(), IW_SO_MINIMIZE, ToIw(origin), 1e-12, nullptr,
                                nullptr, solutions);
    // With more than one nearest point, as from the centre of a circle, there would be no single
    // side to offset towards.
    if (solutions.GetSize() != 1)
        return;
    IwVector3d pd[2];
    // pd[0] receives the point and pd[1] the first derivative. A vanishing derivative gives no
    // tangent, and without one no side can be told.
    if (composite->Evaluate(solutions[0].m_vEnd[0], 1, IW_EVAL_FROM_ABOVE, pd) != IW_SUCCESS ||
        pd[1].LengthSquared() < 1e-24)
        return;
    const Point3d P = ToPoint(pd[0]);
    Point3d T = ToPoint(pd[1]);
    T.Normalize();
    Point3d towards = origin - P;
    if (!distanceRead) {
        Point3d unit = towards;
        if (unit.Length() > kZeroLength)
            unit.Normalize();
        // Beyond the end of an open chain the way to the point is not square to the curve. For a
        // line ending at (10, 0) and a point at (13, 4), the part along the tangent is removed
        // from (3, 4), leaving (0, 4) and a distance of 4 instead of 5.
        if (std::abs(T.Dot(unit)) > 1e-12)
            towards = towards - T * T.Dot(towards);
        distance = towards.Length();
    }
    if (distance <= kZeroLength)
        return;
    // S points to the right of the curve seen against the normal. With T along x and n along z, S
    // is (0, -1, 0); a point above the line gives a negative product and so the left side.
    Point3d S = CrossProduct(T, n);
    S.Normalize();
    const bool leftSide = towards.Dot(S) <= -1e-12;

    platform::WString corner;
    GetStringInput(3, corner);
    // Letter case does not matter, and any text other than "round" gives sharp corners.
    const bool round = platform::EqualsNoCase(corner, u"round");
    bool trim = true, both = false, caps = false;
    GetBoolInput(4, trim);
    GetBoolInput(6, both);
    GetBoolInput(7, caps);

    const std::vector<GeomObjectBase*> sources = ChainSources(chain);
    std::vector<CComClassPtr<Curve>> sides[2];
    // Its normal lies in the offset plane, so an offset within that plane would not carry the
    // chain sideways as a whole. It is shifted rigidly instead.
    if (chain.planar && std::abs(chain.planeNormal.Dot(n)) < 1e-12) {
        // A chain standing square to the offset plane moves along its own normal.
        Point3d m = chain.planeNormal;
        m.Normalize();
        const double sign = (origin - P).Dot(m) < 0 ? -1 : 1;
        std::vector<Curve*> members;
        chain.CollectAllCurveObjects(members);
        for (int side = 0; side < (both ? 2 : 1); ++side) {
            // The first side goes towards the offset point and the second the opposite way. With
            // distance 3 and sign -1 the shifts are -3 and 3.
            Matrix4d move = Matrix4d::Translation(m * (distance * (side == 0 ? sign : -sign)));
            for (const Curve* member : members)
                if (Curve* moved = CreateTransformedCurveObject(member, move))
                    sides[side].emplace_back(moved);
        }
    } else {
        // Side 0 is the one with the offset point, side 1 its mirror. If one fails, the other is
        // still kept.
        for (int side = 0; side < (both ? 2 : 1); ++side) {
            IwTArray<IwCurve*> results;
            if (composite->CreateTrimmedOffsets(context, distance, ToIw(n), round ? 1 : 0,
                                                side == 0 ? leftSide : !leftSide, trim, kCurveOffsetTolerance,
                                                results) != IW_SUCCESS)
                continue;
            sides[side] = OffsetResultObjects(results, !round);
        }
    }
    // Kept for the script member of the same name; each chain overwrites the value of the one
    // before.
    curveOffsetDistance = distance;

    std::vector<CComClassPtr<Curve>> openResults[2];
    for (int side = 0; side < 2; ++side)
        for (const CComClassPtr<Curve>& result : sides[side]) {
            // Open results wait when caps are wanted, because they become part of a joined
            // outline. Closed ones need no caps and go out at once.
            if (caps && !result->IsClosed()) {
                openResults[side].push_back(result);
                continue;
            }
            RelateObjects(sources, result.Get(), Relation_MadeFrom);
            AddTo(created, result.Get());
        }
    if (!caps)
        return;
    std::vector<const Curve*> partners;
    std::vector<Curve*> sourceCurves;
    for (GeomObjectBase* source : sources)
        if (Curve* curve = AsCurve(source))
            sourceCurves.push_back(curve);
    // Caps lead from the first side to the second when both are made, and otherwise back to the
    // source curves.
    if (both)
        for (const CComClassPtr<Curve>& other : openResults[1])
            partners.push_back(other.Get());
    else
        partners.assign(sourceCurves.begin(), sourceCurves.end());
    std::vector<CComClassPtr<Curve>> capLines = CapLines(openResults[0], partners);
    std::vector<Curve*> outline;
    for (const std::vector<CComClassPtr<Curve>>* list : {&openResults[0], &openResults[1], &capLines})
        for (const CComClassPtr<Curve>& curve : *list)
            outline.push_back(curve.Get());
    // A one-sided outline includes the source curves as its other edge. With both sides the source
    // lies between them and stays out.
    if (!both)
        outline.insert(outline.end(), sourceCurves.begin(), sourceCurves.end());
    if (outline.empty())
        return;
    std::vector<Curve*> joined;
    JoinCurvesToObjects(outline, joined);
    const bool allTopLevel = std::all_of(sources.begin(), sources.end(),
                                         [](GeomObjectBase* s) { return IsTopLevelGeomObject(s); });
    // The outline replaces its sources only if it is one-sided and all of them are top-level
    // objects. In other cases the sources remain and the outline is merely made from them.
    const Relation_Type relation = both || !allTopLevel ? Relation_MadeFrom : Relation_ReplacesOneForOne;
    for (Curve* curve : joined) {
        RelateObjects(sources, curve, relation);
        AddTo(created, curve);
    }
    if (!both)
        for (GeomObjectBase* source : sources)
            if (HasNoOwnerBRep(source))
                AddTo(originals, source);
}

void OffsetFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(0, list) || !list)
        return;
    double distance = 0;
    // Curves can do without this input, since the offset point can supply the distance. B-reps and
    // faces cannot, and are skipped further down.
    const bool distanceRead = GetDoubleInput(1, distance);
    // A distance that is given must be positive; the side comes from the offset point or from the
    // flip input, not from the sign.
    if (distanceRead && distance < kZeroLength)
        return;
    std::list<CurveChain> chains;
    CollectChains(chains);
    ParamPlane offsetPoint;
    if (!chains.empty() && GetCoordinateFrameInput(2, offsetPoint)) {
        ParamPlane frame = offsetPoint;
        if (const std::optional<ParamPlane> plane = FindCurvesPlane(chains)) {
            frame = *plane;
            Point3d n = frame.zAxis;
            n.Normalize();
            // Drops the offset point square onto the curves' plane. For the plane z = 0 and a
            // point at (2, 3, 5), the height 5 is taken off and the origin becomes (2, 3, 0).
            frame.origin = offsetPoint.origin - n * (offsetPoint.origin - plane->origin).Dot(n);
        }
        for (const CurveChain& chain : chains)
            OffsetCurveChain(chain, frame, distanceRead, distance, originals, created);
    }
    // B-reps and faces are offset in the same run as curves.
    if (!distanceRead)
        return;
    bool flip = false;
    GetBoolInput(5, flip);
    const double d = flip ? -distance : distance;
    std::vector<BRep*> breps;
    list->CollectBReps(breps);
    for (BRep* brep : breps) {
        IwBrep* copy = brep->GetIwBrep() ? CopyBrep(brep->GetIwBrep()) : nullptr;
        // The copy belongs to SolidOffset from here on, so it is not freed here even when the
        // offset fails.
        IwBrep* offset = copy ? SolidOffset(copy, d, {}) : nullptr;
        if (!offset)
            continue;
        // An offset can fall into separate parts, and each one becomes an object of its own.
        std::vector<IwBrep*> pieces;
        SeparateBRep(offset, pieces);
        for (IwBrep* piece : pieces)
            if (BRep* object = CreateBRepObject(piece, nullptr, nullptr, false)) {
                RelateObjects(brep, object, Relation_MadeFrom);
                AddTo(created, object);
            }
    }
    std::vector<Face*> faces;
    list->CollectFaces(faces, false);
    std::vector<IwBrep*> faceBReps;
    // Each picked face becomes its own small B-rep and is offset as a sheet, apart from its
    // neighbours. SolidOffset frees these pieces as it goes.
    CopyFacesToSeparateBReps(faces, faceBReps);
    for (IwBrep* piece : faceBReps) {
        IwBrep* offset = SolidOffset(piece, d, {});
        if (!offset)
            continue;
        std::vector<IwBrep*> parts;
        SeparateBRep(offset, parts);
        for (IwBrep* part : parts)
            AddTo(created, CreateBRepObject(part, nullptr, nullptr, false));
    }
}

ShellFactory::ShellFactory() {
    asyncAllowed = true;
}

void ShellFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kShellInputs, table, count);
}

void ShellFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    double distance = 0;
    // All conditions must hold before any work starts: readable objects, and a distance that is
    // given and positive.
    if (!GetObjectListInput(0, list) || !list || !GetDoubleInput(1, distance) || distance < kZeroLength)
        return;
    platform::WString direction;
    GetStringInput(2, direction);
    // For a distance of 2, "flip" gives t = 2 and walls a solid on the outside; any other text
    // gives -2 and walls it on the inside. "centerline" also arrives with a negative sign, but its
    // wall lies half on each side.
    const double t = platform::EqualsNoCase(direction, u"flip") ? distance : -distance;
    const bool centerline = platform::EqualsNoCase(direction, u"centerline");
    const auto add = [&](BRep* source, IwBrep* result) {
        if (!result)
            return;
        std::vector<IwBrep*> pieces;
        SeparateBRep(result, pieces);
        bool any = false;
        for (IwBrep* piece : pieces)
            if (BRep* object = CreateBRepObject(piece, source, nullptr, false)) {
                AddTo(created, object);
                any = true;
            }
        // The source is reported as an original only once at least one piece has become an object,
        // so a failed shell does not affect it.
        if (any)
            AddTo(originals, source);
    };
    std::vector<BRep*> breps;
    list->CollectBReps(breps);
    // A B-rep selected as a whole is walled without openings.
    for (BRep* brep : breps)
        add(brep, ShellBRep(brep->GetIwBrep(), {}, t, centerline));
    std::vector<Face*> faces;
    list->CollectFaces(faces, false);
    FaceGroups groups;
    // Faces are grouped so that all those picked on one B-rep are opened in a single shell, not in
    // one shell per face.
    GroupFacesByOwnerBRep(faces, groups);
    for (const auto& [owner, picked] : groups) {
        // A B-rep also selected as a whole has been dealt with above, so faces picked on it are
        // ignored and it is not shelled twice.
        if (!owner || std::find(breps.begin(), breps.end(), owner) != breps.end())
            continue;
        std::vector<IwFace*> open;
        for (Face* face : picked)
            if (face->GetIwFace())
                open.push_back(face->GetIwFace());
        add(owner, ShellBRep(owner->GetIwBrep(), open, t, centerline));
    }
}
