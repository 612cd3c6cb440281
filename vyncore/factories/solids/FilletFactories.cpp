/*
 * Turns the picked objects into rounded or bevelled results. ProcessObjects reads the sizes, sets
 * the working scale and sorts the picks, then sends them to the B-rep, two-surface, two-curve or
 * single-curve procedure. The B-rep route groups edges by owner, works on an enlarged or plain
 * copy of each owner, and returns the separated pieces as new objects. The fillet and chamfer
 * classes supply the sizes, cross sections and solvers for it. The sizes must be read before the
 * scale is set, and the solvers multiply by that scale because they act on the scaled copy.
 */
#include "factories/solids/FilletFactories.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "core/KernelContext.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectList.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/BRepTransforms.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/NLib.h"
#include "geometry/ObjectKinds.h"
#include "kernel/ops/IwFilletCrossSections.h"
#include "kernel/ops/IwFilletExecutive.h"
#include "kernel/ops/IwFilletSolvers.h"
#include "kernel/ops/IwMakeSurfaceBlendSIH.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwEdgeuse.h"
#include "kernel/topo/IwFace.h"
#include "kernel/topo/IwFaceuse.h"
#include "kernel/topo/IwLoop.h"
#include "kernel/topo/IwLoopuse.h"
#include "kernel/topo/IwShell.h"

namespace {

// The position in the table is the input's index: Radius is read as 3, Shape as 4 and BlendScale
// as 5, so entries cannot be reordered without changing the readers.
constexpr InputDescriptor kFilletInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_Bool, u"Straight corners"},
    {FactoryInput_List, u"Corners"},       {FactoryInput_Double, u"Radius"},
    {FactoryInput_String, u"Shape"},       {FactoryInput_Double, u"BlendScale"},
};

// The first three entries match the fillet's table, because the shared base class reads them
// through the same indices. The two distances follow as 3 and 4.
constexpr InputDescriptor kChamferInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_Bool, u"Straight corners"},
    {FactoryInput_List, u"Corners"},       {FactoryInput_Double, u"Dist A"},
    {FactoryInput_Double, u"Dist B"},
};

constexpr std::uint32_t kObjectsInput = 0, kStraightCornersInput = 1, kCornersInput = 2;
// Applied at the working scale: a size enlarged to 2.5 is solved to the same 0.001 as one that was
// not enlarged.
constexpr double kSolverTolerance = 0.001;
constexpr double kDegree = std::numbers::pi / 180;
// Sizes below 50 × the model tolerance are worked at 2.5.
constexpr double kSmallSize = 50 * 0.001;

// Both factories that return the member table derive from FilletFactoryBase, which is what lets
// the script callbacks use the cast result directly.
FilletFactoryBase* AsFillet(GeometryFactoryBase* factory) {
    return dynamic_cast<FilletFactoryBase*>(factory);
}

HRESULT GetDoingEdges(GeometryFactoryBase* factory, Variant* result) {
    *result = Variant::Bool(AsFillet(factory)->DoingEdges());
    return S_OK;
}

HRESULT GetDoingCurves(GeometryFactoryBase* factory, Variant* result) {
    *result = Variant::Bool(AsFillet(factory)->DoingCurves());
    return S_OK;
}

// The count is written only when the caller supplied a result slot; the vertices are generated
// either way.
HRESULT CallGenerateVertices(GeometryFactoryBase* factory, Variant*, std::uint32_t, Variant* result) {
    const std::uint32_t count = AsFillet(factory)->GenerateVertices();
    if (result)
        *result = Variant::UInt(count);
    return S_OK;
}

HRESULT CallFinishedPickingVertices(GeometryFactoryBase* factory, Variant*, std::uint32_t, Variant*) {
    AsFillet(factory)->FinishedPickingVertices();
    return S_OK;
}

const FactoryPropertyEntry kFilletMembersEntries[] = {
    {u"doingEdges", &GetDoingEdges, nullptr},
    {u"doingCurves", &GetDoingCurves, nullptr},
    {u"generateVertices", nullptr, &CallGenerateVertices},
    {u"finishedPickingVertices", nullptr, &CallFinishedPickingVertices},
};
const FactoryPropertyTable kFilletMembers = MakePropertyTable(kFilletMembersEntries);

// Unit vector, or the vector as it is (reported) when it has no length.
IwVector3d UnitOrReport(const IwVector3d& v) {
    if (v.LengthSquared() < 1e-24) {
        iwos_ErrorMessage(IW_ERR_GENERAL, "FilletFactory", __LINE__);
        return v;
    }
    return v.Unit();
}

// A missing use, faceuse, shell or region answers false, so an incomplete topology link is treated
// as not being in the infinite region.
bool InInfiniteRegion(const IwEdgeuse* use) {
    const IwFaceuse* faceuse = use ? use->GetFaceuse() : nullptr;
    const IwShell* shell = faceuse ? faceuse->GetShell() : nullptr;
    return shell && shell->GetRegion() && shell->GetRegion() == use->GetBrep()->GetInfiniteRegion();
}

// Null when a link is missing. FindFilletEdgeuse compares two of these results, so two nulls count
// as the same region.
const IwRegion* RegionOf(const IwEdgeuse* use) {
    const IwFaceuse* faceuse = use ? use->GetFaceuse() : nullptr;
    return faceuse && faceuse->GetShell() ? faceuse->GetShell()->GetRegion() : nullptr;
}

struct BinormalFrame {
    IwPoint3d p;
    IwVector3d b, t, n;
};

// With stepOff the frame is taken 0.001 away from the edge instead of on it, which gives the two
// faces of an edge different points to compare. A failed evaluation is reported, but the frame is
// still returned. The vectors n and b are brought to unit length because callers compare their dot
// products with a cosine.
BinormalFrame EvaluateFrame(const IwEdgeuse* use, double t, bool stepOff) {
    BinormalFrame f;
    const IwStatus status = stepOff ? use->EvaluateBinormalStepOff(t, 0.001, f.p, f.b, f.t, f.n)
                                    : use->EvaluateBinormal(t, 0, f.p, f.b, f.t, f.n);
    if (status != IW_SUCCESS)
        iwos_ErrorMessage(status, "FilletFactory", __LINE__);
    f.n = UnitOrReport(f.n);
    f.b = UnitOrReport(f.b);
    return f;
}

// Every edge object of the face's B-rep that bounds the face.
void AppendEdgesOfFace(const Face* face, std::vector<Curve*>& out) {
    const BRep* owner = face->GetOwner();
    if (!owner || !face->GetIwFace())
        return;
    IwTArray<IwEdge*> edges;
    face->GetIwFace()->GetEdges(edges);
    for (Curve* edge : owner->GetEdgeCurves())
        if (edge && std::find(edges.begin(), edges.end(), edge->GetEdge()) != edges.end())
            out.push_back(edge);
}

// Keeps the order of first appearance. Duplicates are normal: two picked neighbouring faces both
// bring their common edge, which must be filleted once.
void AppendUnique(std::vector<Curve*>& set, Curve* edge) {
    if (std::find(set.begin(), set.end(), edge) == set.end())
        set.push_back(edge);
}

// The lower stamp is taken as the first of a pair, so the order of selection and not the order in
// the list decides which object is first.
std::uint32_t SelectionStamp(const GeomObjectBase* object) {
    return object->GetSelectionBlock().stamp;
}

bool IsMultiFaceBRep(const BRep* brep) {
    return brep && brep->GetIwBrep() && brep->GetIwBrep()->GetFaceCount() > 1;
}

bool ScaleBRep(IwBrep* brep, double factor) {
    return TransformIwBrep(brep, Matrix4d::UniformScale(factor));
}

} // namespace

FilletFactoryBase::FilletFactoryBase() {
    createdNotPickableWhilePreviewing = false;
    preserveCachedCalculations = false;
    asyncAllowed = true;
}

// Does nothing by default: a fillet has one radius for both faces, so it needs no knowledge of the
// sides. The chamfer overrides it.
void FilletFactoryBase::PrepareEdgeFillet(const IwBrep*, const std::vector<IwEdge*>&, const IwBrep*,
                                          const std::vector<IwEdge*>&) {}

// When states were saved but no originals are recorded, the objects to restore are taken from the
// input list instead. This happens before the base reset runs.
HRESULT FilletFactoryBase::reset() {
    if (originalObjects.empty() && !savedObjectStates.empty()) {
        CComClassPtr<ObjectList> list;
        if (GetObjectListInput(kObjectsInput, list)) {
            GeomObjectVector inputs(list->Items().begin(), list->Items().end());
            RestoreOriginalObjects(inputs);
        }
    }
    return GeometryFactoryBase::reset();
}

// True as soon as one pick can lead to a crease: an edge with faces on both sides, or a face or
// B-rep belonging to a body of several faces. Naked edges do not count.
bool FilletFactoryBase::DoingEdges() {
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(kObjectsInput, list))
        return false;
    for (const auto& item : list->Items()) {
        GeomObjectBase* object = GetGeomObjectBaseOf(item.Get());
        if (Curve* curve = AsCurve(object)) {
            if (curve->GetOwnerBRep() && curve->GetEdge() && !curve->GetEdge()->IsLamina())
                return true;
        } else if (Face* face = AsFace(object)) {
            if (IsMultiFaceBRep(face->GetOwner()))
                return true;
        } else if (IsMultiFaceBRep(AsBRep(object))) {
            return true;
        }
    }
    return false;
}

// Needs one or two picks, all of them curves. Edge curves pass as well, so this and DoingEdges can
// both be true for the same selection.
bool FilletFactoryBase::DoingCurves() {
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(kObjectsInput, list) || list->GetLength() < 1 || list->GetLength() > 2)
        return false;
    for (const auto& item : list->Items())
        if (!AsCurve(GetGeomObjectBaseOf(item.Get())))
            return false;
    return true;
}

void FilletFactoryBase::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(kObjectsInput, list) || !ReadFilletInputs())
        return;
    // Set afresh on each run, so an enlargement from an earlier small size does not carry over.
    scale = 1.0;
    const double r = GetFilletSize();
    // A size of 0.01 gives 0.05 / (0.01 * 0.02) = 250, and 0.01 * 250 = 2.5. A size of 0.05 or
    // more keeps the factor 1, and the lower bound keeps the division away from zero.
    if (r > 1e-12 && r < kSmallSize)
        scale = kSmallSize / (r * 0.02);

    std::vector<Curve*> creases, naked;
    std::vector<Face*> faceItems;
    std::vector<Curve*> curves;
    for (const auto& item : list->Items()) {
        GeomObjectBase* object = GetGeomObjectBaseOf(item.Get());
        Face* face = AsFace(object);
        BRep* brep = AsBRep(object);
        if (Curve* curve = AsCurve(object)) {
            if (!curve->GetOwnerBRep()) {
                curves.push_back(curve);
            } else if (curve->GetEdge()) {
                // A naked edge has one face and no crease to round, so it is kept apart and later
                // treated like a free curve.
                AppendUnique(curve->GetEdge()->IsLamina() ? naked : creases, curve);
            }
            continue;
        }
        // A B-rep with a single face is handled as that face, so picking the sheet or its face
        // leads to the same branch.
        if (brep && brep->GetIwBrep() && brep->GetIwBrep()->GetFaceCount() == 1)
            face = GetFirstFace(brep);
        if (face) {
            faceItems.push_back(face);
            if (IsMultiFaceBRep(face->GetOwner())) {
                std::vector<Curve*> edges;
                AppendEdgesOfFace(face, edges);
                for (Curve* edge : edges)
                    AppendUnique(creases, edge);
            }
        } else if (IsMultiFaceBRep(brep)) {
            for (Curve* edge : brep->GetEdgeCurves())
                if (edge)
                    AppendUnique(creases, edge);
        }
    }

    // Creases take precedence: once one is found, loose curves and separate surfaces in the same
    // selection are left alone.
    if (!creases.empty()) {
        bool straight = false;
        if (!GetBoolInput(kStraightCornersInput, straight))
            straight = false;
        FilletBRepEdgeGroups(creases, straight, originals, created);
        return;
    }
    // Applies to exactly two picks, each a surface of its own. Any third object in the list rules
    // this branch out.
    if (faceItems.size() == 2 && list->GetLength() == 2 && !IsMultiFaceBRep(faceItems[0]->GetOwner()) &&
        !IsMultiFaceBRep(faceItems[1]->GetOwner())) {
        Face* first = faceItems[0];
        Face* second = faceItems[1];
        if (SelectionStamp(second) < SelectionStamp(first) ||
            (second->GetOwner() && first->GetOwner() &&
             SelectionStamp(second->GetOwner()) < SelectionStamp(first->GetOwner())))
            std::swap(first, second);
        FilletSurfaces(first, second, originals, created);
        return;
    }
    // The count is taken before the naked edges are appended, so curves[0] is still the free curve
    // in the single-curve case. One free curve and one naked edge make a pair; one free curve and
    // two naked edges fall through to the corners of the free curve; a lone naked edge does
    // nothing.
    const size_t standalone = curves.size();
    curves.insert(curves.end(), naked.begin(), naked.end());
    if (curves.size() == 2) {
        if (SelectionStamp(curves[1]) < SelectionStamp(curves[0]))
            std::swap(curves[0], curves[1]);
        FilletTwoCurves(curves[0], curves[1], false, &originals, &created, nullptr, nullptr, nullptr);
    } else if (standalone == 1) {
        FilletCurveCorners(curves[0], originals, created);
    }
}

void FilletFactoryBase::FilletBRepEdgeGroups(const std::vector<Curve*>& edges, bool straightCorners,
                                             GeomObjectVector& originals, GeomObjectVector& created) {
    // Each owner is worked on separately, so a failure in one body leaves the results of the
    // others intact.
    EdgeGroups groups;
    GroupEdgesByOwnerBRep(edges, groups);
    for (const auto& [owner, group] : groups) {
        const IwBrep* source = owner ? owner->GetIwBrep() : nullptr;
        // A size below the B-rep's own tolerance cannot be told from the edge; scaling it up would only
        // blow noise up with it.
        if (!source || GetFilletSize() < std::max(source->GetTolerance(), 1e-12))
            continue;
        std::vector<IwEdge*> sourceEdges;
        for (Curve* edge : group)
            if (edge->GetEdge())
                sourceEdges.push_back(edge->GetEdge());
        // All kernel work is done on a copy. When a later step fails, the copy is freed and the
        // owner is neither changed nor listed as an original.
        std::unique_ptr<IwBrep> copy(CopyBrep(source));
        if (!copy)
            continue;
        if (scale != 1.0 && !ScaleBRep(copy.get(), scale))
            continue;
        // Set after the scaling, so the enlarged copy is worked at the model tolerance.
        SetBRepTolerance(copy.get(), GetGeometryTolerance(), false);
        std::vector<IwEdge*> copyEdges;
        // The picked edges belong to the source, while the solvers need those of the copy, so they
        // are matched first. If matching or filleting fails, the whole group is skipped.
        if (!MatchBRepEdges(source, copy.get(), sourceEdges, copyEdges) ||
            !FilletBRepEdges(source, sourceEdges, copy.get(), copyEdges, straightCorners))
            continue;
        // Undoes the enlargement before objects are made: a factor of 250 is followed by 0.004.
        if (scale != 1.0 && !ScaleBRep(copy.get(), 1.0 / scale))
            continue;
        std::vector<IwBrep*> pieces;
        // Ownership of the copy passes on here. Filleting may leave several separate bodies, and
        // each becomes an object of its own.
        SeparateBRep(copy.release(), pieces);
        bool made = false;
        for (IwBrep* piece : pieces)
            if (BRep* object = CreateBRepObject(piece, owner, nullptr, false)) {
                created.emplace_back(ToIVynGeomObject(object));
                made = true;
            }
        // The owner is listed only when at least one piece became an object, so a body is not
        // replaced by nothing.
        if (made)
            originals.emplace_back(ToIVynGeomObject(owner));
    }
}

bool FilletFactoryBase::FilletBRepEdges(const IwBrep* source, const std::vector<IwEdge*>& sourceEdges,
                                        IwBrep* copy, const std::vector<IwEdge*>& copyEdges,
                                        bool straightCorners) {
    // Must come before the solvers are created: the chamfer decides here which faces take which
    // distance, and CreateFilletSolver reads that result.
    PrepareEdgeFillet(source, sourceEdges, copy, copyEdges);
    copy->SetEditingState(IW_BREP_EDITING);
    std::unique_ptr<IwFilletCrossSectionGenerator> generator(CreateCrossSectionGenerator());
    IwMakeSurfaceBlendSIH handler(1.0);
    // Declared after the generator and the handler, so it is destroyed before them. It and its
    // solvers hold plain pointers to both.
    std::unique_ptr<IwFilletExecutive> executive(CreateFilletExecutive(copy, false));
    if (!generator || !executive) {
        copy->ClearEditingState();
        return false;
    }
    executive->SetSurfaceHandler(&handler);
    for (IwEdge* edge : copyEdges) {
        IwEdgeuse* use = FindFilletEdgeuse(edge);
        // Unsuitable edges, such as naked or nearly tangent ones, are passed over without failing
        // the rest of the group.
        if (!use)
            continue;
        if (IwFilletSolver* solver = CreateFilletSolver(use)) {
            solver->SetCrossSectionGenerator(generator.get());
            executive->LoadFilletSolver(solver);
        }
    }
    // Corners are set up before the filleting itself, and a failure there stops the second call.
    const bool ok = executive->CreateFilletCorners(straightCorners) == IW_SUCCESS &&
                    executive->DoFilleting() == IW_SUCCESS;
    // Only open results have anything to sew; sewing a closed one would lose its solid region.
    if (ok && BRepHasNakedEdges(copy))
        SewBRep(copy, false);
    // The editing state is ended on failure too, as in the early return above.
    copy->ClearEditingState();
    return ok;
}

IwEdgeuse* FilletFactoryBase::FindFilletEdgeuse(IwEdge* edge) {
    if (!edge || edge->IsLamina())
        return nullptr;
    IwEdgeuse* u = edge->GetPrimaryEdgeuse();
    if (!u || !u->GetMate())
        return nullptr;
    // Different regions on the two sides of the face mean that it bounds a volume; the same region
    // means an open sheet, where the region cannot tell which side to work on.
    const bool sameRegion = RegionOf(u) == RegionOf(u->GetMate());
    if (sameRegion) {
        if (u->IsReversed())
            u = u->GetMate();
        if (!u)
            return nullptr;
    } else {
        // For a volume, the use on the finite side is wanted. If that one is reversed, its partner
        // across the edge is tried, and the edge is rejected when this still gives a reversed use
        // or one in the infinite region.
        if (InInfiniteRegion(u))
            u = u->GetMate();
        if (u && u->IsReversed())
            u = u->GetRadial();
        if (!u || InInfiniteRegion(u) || u->IsReversed())
            return nullptr;
    }
    // A use that is its own radial partner has no second face to blend with.
    IwEdgeuse* r = u->GetRadial();
    if (!r || r == u)
        return nullptr;
    const IwExtent1d& interval = edge->GetInterval();
    // The faces are compared at one parameter, 34% along the edge: an interval from 0 to 10 is
    // sampled at 3.4.
    const double t = interval.GetMin() + 0.34 * (interval.GetMax() - interval.GetMin());
    BinormalFrame fu = EvaluateFrame(u, t, false), fr = EvaluateFrame(r, t, false);
    // About 0.087, which is also the sine of 5°. Magnitudes are compared, so convex and concave
    // edges are treated alike: a product of 0.05 rejects the edge, while one of -0.7 passes.
    const double cos85 = std::cos(85 * kDegree);
    if (std::fabs(fr.b.Dot(fu.n)) < cos85 || std::fabs(fu.b.Dot(fr.n)) < cos85)
        return nullptr;
    if (sameRegion) {
        // On an open sheet the side is found from geometry. The points stepped off on the two
        // faces are joined by d; when n of each face points away from the other face's point, the
        // opposite side of the sheet is taken, again through a use that is not reversed.
        fu = EvaluateFrame(u, t, true);
        fr = EvaluateFrame(r, t, true);
        const IwVector3d d = UnitOrReport(fr.p - fu.p);
        if (d.Dot(fu.n) < 0 && (d * -1.0).Dot(fr.n) < 0) {
            u = u->GetMate();
            if (u && u->IsReversed())
                u = u->GetRadial();
        }
    }
    return u;
}

void FilletFactoryBase::FilletSurfaces(Face*, Face*, GeomObjectVector&, GeomObjectVector&) {
    // Two separate surfaces need the kernel's surface-to-surface fillet, which this kernel does not have
    // yet: nothing is made and the surfaces stay as they are.
}

// The fillet.

void FilletFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kFilletInputs, table, count);
}

const FactoryPropertyTable* FilletFactory::GetPropertyTable() const {
    return &kFilletMembers;
}

// A missing radius, or one below 1e-12 including negative values, ends the run before any object
// is touched.
bool FilletFactory::ReadFilletInputs() {
    return GetDoubleInput(3, radius) && !(radius < 1e-12);
}

void FilletFactory::GetShapeSettings(bool& blend, int& continuity, double& bulge) {
    blend = false;
    continuity = 2;
    bulge = 1.0;
    platform::WString shape;
    if (!GetStringInput(4, shape))
        return;
    // Tries "g1", "g2" and "g3" without regard to case, so "G3" gives continuity 3 with a blend.
    // Other names keep the defaults set above.
    for (int c = 1; c <= 3; ++c) {
        const char16_t name[] = {u'g', static_cast<char16_t>(u'0' + c), 0};
        if (platform::EqualsNoCase(shape, name)) {
            continuity = c;
            blend = true;
        }
    }
    // Read for any given shape, but without a shape the function has already returned and the
    // bulge stays 1.
    double value = 0;
    if (GetDoubleInput(5, value))
        bulge = value;
}

// This name is not one of the blend names, so such a fillet keeps the circular cross section and
// differs in its solver.
bool FilletFactory::IsConstantDistanceShape() {
    platform::WString shape;
    return GetStringInput(4, shape) && platform::EqualsNoCase(shape, u"constantdistance");
}

IwFilletCrossSectionGenerator* FilletFactory::CreateCrossSectionGenerator() {
    bool blend = false;
    int continuity = 2;
    double bulge = 1.0;
    GetShapeSettings(blend, continuity, bulge);
    if (blend)
        return new IwBlendCurveCrossSectionFSG(continuity, bulge);
    return new IwCircularCrossSectionFSG(false, 0.05, false, false);
}

// The radius is multiplied by the scale because the edgeuse belongs to the scaled copy: 0.01 at
// factor 250 is solved as 2.5.
IwFilletSolver* FilletFactory::CreateFilletSolver(IwEdgeuse* edgeuse) {
    IwContext& context = GetKernelContext();
    if (IsConstantDistanceShape())
        return new IwConstantDistanceFS(context, kSolverTolerance, 30 * kDegree, 2 * kDegree, radius * scale,
                                        edgeuse, nullptr);
    return new IwConstantRadiusFS(context, kSolverTolerance, 30 * kDegree, 2 * kDegree, radius * scale,
                                  edgeuse, nullptr);
}

bool FilletFactory::GetSurfaceFilletParameters(std::vector<double>& list1, std::vector<double>& list2,
                                               int& u1, int& u2, int& u4, double& d2) {
    list1.clear();
    list2 = {radius * scale};
    bool blend = false;
    int continuity = 2;
    double bulge = 1.0;
    GetShapeSettings(blend, continuity, bulge);
    u1 = 0;
    u2 = IsConstantDistanceShape() ? 1 : 0;
    d2 = bulge;
    // Continuities 1 to 3 become 3 to 5, and 0 stands for no blend.
    u4 = blend ? continuity + 2 : 0;
    return true;
}

// The chamfer.

void ChamferFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kChamferInputs, table, count);
}

const FactoryPropertyTable* ChamferFactory::GetPropertyTable() const {
    return &kFilletMembers;
}

// The smaller distance decides the scale, so both are large enough to work with: 0.01 and 1 become
// 2.5 and 250. A zero distance is passed over in favour of the other.
double ChamferFactory::GetFilletSize() const {
    if (distanceA != 0 && distanceB != 0)
        return std::min(distanceA, distanceB);
    return distanceA != 0 ? distanceA : distanceB;
}

// Both distances are required and must reach 1e-12; one alone does not make a chamfer.
bool ChamferFactory::ReadFilletInputs() {
    return GetDoubleInput(3, distanceA) && GetDoubleInput(4, distanceB) && !(distanceA < 1e-12) &&
           !(distanceB < 1e-12);
}

void ChamferFactory::PrepareEdgeFillet(const IwBrep* source, const std::vector<IwEdge*>&, const IwBrep* copy,
                                       const std::vector<IwEdge*>&) {
    // Runs once for each body, and the faces of the previous body's copy must not stay in the set.
    sideAFaces.clear();
    std::vector<IwFace*> pickedFaces;
    std::vector<IwEdge*> pickedEdges;
    CComClassPtr<ObjectList> list;
    if (GetObjectListInput(kObjectsInput, list)) {
        std::vector<Face*> faces;
        list->CollectFaces(faces, true);
        for (Face* face : faces)
            if (face->GetIwFace())
                pickedFaces.push_back(face->GetIwFace());
        std::vector<Curve*> edges;
        list->CollectEdges(edges);
        for (Curve* edge : edges)
            if (edge->GetEdge())
                pickedEdges.push_back(edge->GetEdge());
    }
    const auto picked = [&](IwEdge* edge) {
        return std::find(pickedEdges.begin(), pickedEdges.end(), edge) != pickedEdges.end();
    };
    IwTArray<IwFace*> faces;
    source->GetFaces(faces);
    std::vector<IwFace*> sideA;
    // The strongest signs come first: a face picked itself, or one with a loop whose edges are all
    // picked. With the four top edges of a box picked, the top face qualifies, while each side
    // face has one picked edge out of four and does not.
    for (IwFace* face : faces) {
        if (std::find(pickedFaces.begin(), pickedFaces.end(), face) != pickedFaces.end()) {
            sideA.push_back(face);
            continue;
        }
        IwTArray<IwLoop*> loops;
        face->GetLoops(loops);
        for (IwLoop* loop : loops) {
            IwLoopuse* use = loop->GetUpwardLoopuse();
            bool all = true;
            for (size_t i = 0; use && i < use->GetEdgeuseCount(); ++i)
                all = all && picked(use->GetEdgeuse(i)->GetEdge());
            if (all) {
                sideA.push_back(face);
                break;
            }
        }
    }
    // Next come faces with at least two picked edges: two adjacent top edges of a box select the
    // top, since the two side faces have one each.
    if (sideA.empty())
        for (IwFace* face : faces) {
            IwTArray<IwEdge*> edges;
            face->GetEdges(edges);
            if (std::count_if(edges.begin(), edges.end(), picked) > 1)
                sideA.push_back(face);
        }
    // For single edges the first face the kernel lists for each edge takes "Dist A".
    if (sideA.empty())
        for (IwEdge* edge : pickedEdges) {
            IwTArray<IwFace*> edgeFaces;
            edge->GetFaces(edgeFaces);
            if (!edgeFaces.IsEmpty())
                sideA.push_back(edgeFaces[0]);
        }
    // With nothing to go by, all faces count as side A, and "Dist A" applies on both sides of each
    // edge.
    if (sideA.empty())
        sideA.assign(faces.begin(), faces.end());
    std::vector<IwFace*> matched;
    // The choice was made on the source, but the solvers see faces of the copy, so it is carried
    // over. If the matching fails, the set stays empty and "Dist B" is used throughout.
    if (MatchBRepFaces(source, copy, sideA, matched))
        sideAFaces.insert(matched.begin(), matched.end());
}

IwFilletCrossSectionGenerator* ChamferFactory::CreateCrossSectionGenerator() {
    return new IwLinearCrossSectionFSG();
}

IwFilletSolver* ChamferFactory::CreateFilletSolver(IwEdgeuse* edgeuse) {
    // Each distance follows the face its edgeuse lies on, in scaled units. With "Dist A" 1, "Dist
    // B" 2, no scaling and only the edgeuse's own face in the set, d2 is 1 and d1 is 2. Two faces
    // on the same side get equal distances.
    const auto distanceOf = [&](const IwEdgeuse* use) {
        return (use && sideAFaces.count(use->GetFace()) ? distanceA : distanceB) * scale;
    };
    const double d1 = distanceOf(edgeuse->GetRadial());
    const double d2 = distanceOf(edgeuse);
    return new IwConstantRadiusFS(GetKernelContext(), kSolverTolerance, 30 * kDegree, 2 * kDegree, d1,
                                  edgeuse, &d2);
}

bool ChamferFactory::GetSurfaceFilletParameters(std::vector<double>& list1, std::vector<double>& list2,
                                                int& u1, int& u2, int& u4, double& d2) {
    list1.clear();
    // Two entries instead of the fillet's one, "Dist B" before "Dist A", both at the working
    // scale.
    list2 = {distanceB * scale, distanceA * scale};
    u1 = 0;
    u2 = 0;
    d2 = 1.0;
    u4 = 2;
    return true;
}
