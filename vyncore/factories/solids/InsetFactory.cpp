#include "factories/solids/InsetFactory.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <unordered_map>

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_Curve.hxx>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "document/ObjectList.h"
#include "factories/solids/OffsetFactories.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "kernel/IwProgramAttributes.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/ops/IwEdgeEdgeBlend.h"
#include "kernel/ops/IwFilletCrossSections.h"
#include "kernel/ops/IwMerge.h"
#include "kernel/topo/IwBrep.h"
#include "platform/Text.h"

namespace {

constexpr InputDescriptor kInsetInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},   {FactoryInput_Double, u"Thickness"},
    {FactoryInput_String, u"Direction"},     {FactoryInput_Bool, u"Expand"},
    {FactoryInput_Bool, u"Separate height"}, {FactoryInput_Double, u"Height"},
    {FactoryInput_Bool, u"Grooved"},         {FactoryInput_Double, u"Groove width"},
};

constexpr double kZeroLength = 1e-12;
// The angle within which merged faces are taken as meeting, and within which a neighbouring face running
// on smoothly from a picked one belongs to the picked ones' surface rather than to their border.
constexpr double kMergeAngle = 20.0 * M_PI / 180.0;
constexpr double kTangentSectorDegrees = 3.0;
// The bridging blends: straight sections (IW_FS_LINEAR), with the blends' usual bulge.
constexpr double kBridgeBulge = 2.0;

void AddTo(GeomObjectVector& list, GeomObjectBase* object) {
    if (object)
        list.emplace_back(ToIVynGeomObject(object));
}

InsetSideAttribute* MarkerOf(const IwFace* face) {
    return face ? FindProgramAttribute<InsetSideAttribute>(face->GetSurface(), IW_ATTR_INSET_SIDE) : nullptr;
}

std::vector<IwFace*> MarkedFaces(const IwBrep* brep, bool marked) {
    std::vector<IwFace*> out;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i)
        if ((MarkerOf(brep->GetFace(i)) != nullptr) == marked)
            out.push_back(brep->GetFace(i));
    return out;
}

void SetMarkedFlags(IwBrep* brep, bool marked) {
    for (size_t i = 0; i < brep->GetFaceCount(); ++i)
        if (InsetSideAttribute* marker = MarkerOf(brep->GetFace(i)))
            marker->SetMarked(marked);
}

bool HasMarkersOfBothSides(const IwBrep* brep) {
    bool sides[2] = {false, false};
    for (size_t i = 0; i < brep->GetFaceCount(); ++i)
        if (const InsetSideAttribute* marker = MarkerOf(brep->GetFace(i)))
            sides[marker->GetSide() == 1.0 ? 1 : 0] = true;
    return sides[0] && sides[1];
}

// One merge of b into a (both stay the caller's): the new B-rep or null.
IwBrep* MergeInto(IwBrep* a, IwBrep* b, double tolerance, IwBooleanOperationType operation) {
    IwMerge merge(GetKernelContext(), a, b, tolerance, kMergeAngle);
    IwBrep* result = nullptr;
    if (merge.ManifoldBoolean(operation, result) != IW_SUCCESS) {
        delete result;
        return nullptr;
    }
    return result;
}

// The solid with its sides (the faces without a marker) moved out (d > 0) or in by |d|, its marked faces
// staying on their surfaces: the wall between the sides and their offset (a solid offset with the marked
// faces open) added or taken away. The solid stays the caller's; null on failure.
IwBrep* MoveSides(IwBrep* solid, double d, double tolerance) {
    std::unique_ptr<IwBrep> copy(CopyBrep(solid));
    if (!copy)
        return nullptr;
    const std::vector<IwFace*> open = MarkedFaces(copy.get(), true);
    std::unique_ptr<IwBrep> wall(SolidOffset(copy.release(), d, open));
    if (!wall || !wall->IsManifoldSolid())
        return nullptr;
    IwBrep* moved = MergeInto(solid, wall.get(), tolerance, d > 0 ? IW_BO_UNION : IW_BO_DIFFERENCE);
    if (moved && !moved->IsManifoldSolid()) {
        delete moved;
        return nullptr;
    }
    return moved;
}

// The use of the edge on its first face that carries an inset marker, or null.
IwEdgeuse* MarkedFaceUse(const IwEdge* edge) {
    IwTArray<IwFace*> faces;
    edge->GetFaces(faces);
    for (IwFace* face : faces)
        if (MarkerOf(face))
            return edge->GetEdgeuseOfFace(face);
    return nullptr;
}

// Points of the edge at the quarters of its interval.
std::vector<gp_Pnt> EdgeSamples(const IwEdge* edge) {
    std::vector<gp_Pnt> out;
    Handle(Geom_Curve) curve = IwOcctCurve3d(edge->GetCurve());
    if (curve.IsNull())
        return out;
    for (double s : {0.0, 0.25, 0.5, 0.75, 1.0})
        out.push_back(curve->Value(edge->GetInterval().Evaluate(s)));
    return out;
}

double DistanceToEdge(const IwEdge* edge, const gp_Pnt& p) {
    Handle(Geom_Curve) curve = IwOcctCurve3d(edge->GetCurve());
    if (curve.IsNull())
        return 1e300;
    GeomAPI_ProjectPointOnCurve project(p, curve, edge->GetInterval().GetMin(), edge->GetInterval().GetMax());
    double best = project.NbPoints() > 0 ? project.LowerDistance() : 1e300;
    for (double s : {0.0, 1.0})
        best = std::min(best, p.Distance(curve->Value(edge->GetInterval().Evaluate(s))));
    return best;
}

// The offset's border edges are made from the sheet's, not copied, so they name no source: each naked
// edge of the offset takes the source of the sheet's naked edge it runs along at the offset distance (the
// one whose distance from its points is most nearly constant and smallest).
void LinkOffsetBorders(IwBrep* offset, const IwBrep* sheet) {
    std::vector<const IwEdge*> borders;
    for (size_t i = 0; i < sheet->GetEdgeCount(); ++i)
        if (sheet->GetEdge(i)->IsLamina() && !sheet->GetEdge(i)->IsDegenerate() &&
            GetSourceObjectAttribute(sheet->GetEdge(i)))
            borders.push_back(sheet->GetEdge(i));
    for (size_t i = 0; i < offset->GetEdgeCount(); ++i) {
        IwEdge* edge = offset->GetEdge(i);
        if (!edge->IsLamina() || edge->IsDegenerate())
            continue;
        const std::vector<gp_Pnt> samples = EdgeSamples(edge);
        const IwEdge* best = nullptr;
        double bestScore = 1e300;
        for (const IwEdge* border : borders) {
            double lo = 1e300, hi = 0;
            for (const gp_Pnt& p : samples) {
                const double d = DistanceToEdge(border, p);
                lo = std::min(lo, d), hi = std::max(hi, d);
            }
            if (hi + (hi - lo) < bestScore)
                bestScore = hi + (hi - lo), best = border;
        }
        if (best) {
            RemoveSourceObjectAttribute(edge);
            edge->AddAttribute(new SourceObjectAttribute(GetSourceObjectAttribute(best)));
        }
    }
}

// Whether the offset went along the normals of the face (from its middle, -d along the normal lies on the
// offset nearer than +d); the sheet the offset was made of may have been turned round first.
bool OffsetAlongNormal(const IwFace* face, IwBrep* offset, double d) {
    const IwSurface* surface = face->GetSurface();
    IwPoint3d point;
    IwVector3d normal;
    const IwPoint2d middle(face->GetUVDomain().GetUInterval().Evaluate(0.5),
                           face->GetUVDomain().GetVInterval().Evaluate(0.5));
    if (!surface || surface->EvaluatePoint(middle, point) != IW_SUCCESS ||
        surface->EvaluateNormal(middle, normal) != IW_SUCCESS)
        return true;
    const auto distance = [&](double along) {
        const IwPoint3d p = point + normal.Unit() * along;
        BRepExtrema_DistShapeShape extrema(ToTopoDS(*offset).m_sShape,
                                           BRepBuilderAPI_MakeVertex(p.ToPnt()).Vertex());
        return extrema.IsDone() ? extrema.Value() : 1e300;
    };
    return distance(d) <= distance(-d);
}

// Deletes, again and again, the faces that have a naked edge: what is left are closed shells.
void DeleteDanglingFaces(IwBrep* brep) {
    for (;;) {
        std::vector<IwFace*> dangling;
        for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
            IwTArray<IwEdge*> edges;
            brep->GetFace(i)->GetEdges(edges);
            if (std::any_of(edges.begin(), edges.end(), [](IwEdge* e) { return e->IsLamina(); }))
                dangling.push_back(brep->GetFace(i));
        }
        if (dangling.empty())
            return;
        DeleteBRepFaces(brep, dangling);
    }
}

// Bridges each pair of naked edges of m that come from one edge of the source (their 10001 link) by a
// straight blend face; with anySource also pairs whose source edge is not naked.
void BridgeNakedEdges(IwBrep* m, double tolerance, bool anySource) {
    struct Pair {
        IwEdgeuse* first = nullptr;
        bool bridged = false;
    };
    std::unordered_map<const IwObject*, Pair> bySource;
    std::vector<IwSurface*> bridges;
    const IwEdgeEdgeBlend blend(IW_FS_LINEAR, tolerance, kBridgeBulge);
    for (size_t i = 0; i < m->GetEdgeCount(); ++i) {
        IwEdge* edge = m->GetEdge(i);
        const auto* source = dynamic_cast<const IwEdge*>(GetSourceObjectAttribute(edge));
        if (!source || source == edge || !(anySource || source->IsLamina()) || !edge->IsLamina())
            continue;
        IwEdgeuse* use = MarkedFaceUse(edge);
        if (!use)
            continue;
        Pair& pair = bySource[source];
        if (!pair.first) {
            pair.first = use;
            continue;
        }
        if (pair.bridged)
            continue;
        pair.bridged = true;
        IwSurface* surface = nullptr;
        if (IwBrep::CreateEdgeEdgeBlend(m, GetKernelContext(), blend, pair.first, use, surface) ==
                IW_SUCCESS &&
            surface)
            bridges.push_back(surface);
    }
    for (IwSurface* surface : bridges) {
        IwFace* face = nullptr;
        m->CreateFaceFromSurface(surface, face);
    }
}

// The picked faces in groups connected across their shared edges, in the order of their first faces.
std::vector<std::vector<IwFace*>> ConnectedMarkedGroups(const IwBrep* brep, const std::set<IwFace*>& marked) {
    std::vector<std::vector<IwFace*>> out;
    std::vector<std::vector<IwFace*>> groups;
    CollectConnectedFaceGroups(brep, groups);
    std::set<IwFace*> seen;
    for (const auto& group : groups)
        for (IwFace* start : group) {
            if (!marked.count(start) || seen.count(start))
                continue;
            std::vector<IwFace*> component{start}, stack{start};
            seen.insert(start);
            while (!stack.empty()) {
                IwFace* face = stack.back();
                stack.pop_back();
                IwTArray<IwEdge*> edges;
                face->GetEdges(edges);
                for (IwEdge* edge : edges) {
                    IwTArray<IwFace*> faces;
                    edge->GetFaces(faces);
                    for (IwFace* other : faces)
                        if (marked.count(other) && !seen.count(other)) {
                            seen.insert(other);
                            component.push_back(other);
                            stack.push_back(other);
                        }
                }
            }
            out.push_back(component);
        }
    return out;
}

// The group's work set: its faces and every unpicked face touching one of them at a vertex, except faces
// running on tangentially from a picked one.
std::vector<IwFace*> WorkSet(const IwBrep* brep, const std::vector<IwFace*>& group,
                             const std::set<IwFace*>& marked) {
    std::set<IwVertex*> vertices;
    for (IwFace* face : group) {
        IwTArray<IwVertex*> vs;
        face->GetVertices(vs);
        vertices.insert(vs.begin(), vs.end());
    }
    std::vector<IwFace*> work = group;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
        IwFace* face = brep->GetFace(i);
        if (marked.count(face))
            continue;
        IwTArray<IwVertex*> vs;
        face->GetVertices(vs);
        if (std::none_of(vs.begin(), vs.end(), [&](IwVertex* v) { return vertices.count(v) > 0; }))
            continue;
        bool tangent = false;
        IwTArray<IwEdge*> edges;
        face->GetEdges(edges);
        for (IwEdge* edge : edges) {
            IwEdgeuse* use = edge->GetEdgeuseOfFace(face);
            const IwEdgeuse* radial = use ? use->GetRadial() : nullptr;
            if (radial && radial->GetFace() && marked.count(radial->GetFace()) &&
                use->IsTangentSector(kTangentSectorDegrees))
                tangent = true;
        }
        if (!tangent)
            work.push_back(face);
    }
    return work;
}

} // namespace

void RemoveMarkedSideFaces(IwBrep* brep, double side) {
    if (!brep)
        return;
    std::vector<IwFace*> doomed;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
        IwFace* face = brep->GetFace(i);
        const InsetSideAttribute* marker = MarkerOf(face);
        if (!marker || marker->GetSide() != side)
            continue;
        IwTArray<IwEdge*> edges;
        face->GetEdges(edges);
        if (std::none_of(edges.begin(), edges.end(), [](IwEdge* e) { return e->IsManifold(); }))
            doomed.push_back(face);
    }
    DeleteBRepFaces(brep, doomed);
}

IwBrep* InsetFaceGroup(const IwBrep* work, double thickness, double height, bool expand, int attempt) {
    if (!work || std::abs(height) <= kZeroLength || attempt < 0 || attempt > 2)
        return nullptr;
    // 1. R keeps the work set as it came; U are its unpicked faces.
    std::unique_ptr<IwBrep> q(CopyBrep(work)), r(CopyBrep(work));
    if (!q || !r)
        return nullptr;
    std::vector<IwFace*> unpicked = MarkedFaces(q.get(), false);
    // 2. The last attempt splits and bridges against the picked faces alone.
    if (attempt == 2) {
        DeleteBRepFaces(q.get(), unpicked);
        unpicked.clear();
        if (q->GetFaceCount() == 0)
            return nullptr;
        RebuildBRepShells(q.get());
        r.reset(CopyBrep(q.get()));
    }
    // 3. The offset of the picked faces; the offsets' markers take side 1 through the marked flag. The
    // unpicked faces are left out, so the offset is a sheet whose border the neighbours or bridges close.
    SetMarkedFlags(q.get(), true);
    SetBRepTolerance(q.get(), ToleranceForBrep(q.get()), true);
    if (!unpicked.empty())
        DeleteBRepFaces(q.get(), unpicked);
    std::unique_ptr<IwBrep> sheet(CopyBrep(q.get()));
    std::unique_ptr<IwBrep> offset(SolidOffset(q.release(), -height, {}));
    // A lone sheet is oriented by its shell before it is offset: then it goes the other way.
    if (offset && sheet && sheet->GetFaceCount() > 0 &&
        !OffsetAlongNormal(sheet->GetFace(0), offset.get(), -height))
        offset.reset(SolidOffset(CopyBrep(sheet.get()), height, {}));
    if (!offset)
        return nullptr;
    SetMarkedFlags(offset.get(), false);
    if (sheet)
        LinkOffsetBorders(offset.get(), sheet.get());
    // 4. The two split against each other, every piece kept.
    const double tolerance = OffsetTolerance(r.get(), std::min(std::abs(thickness), std::abs(height)));
    std::unique_ptr<IwBrep> m(MergeInto(r.get(), offset.get(), tolerance, IW_BO_MERGE));
    if (!m)
        return nullptr;
    // 5. Open borders bridged to their offsets, then sewn.
    BridgeNakedEdges(m.get(), tolerance, attempt >= 1);
    SewBRep(m.get(), true);
    // Pieces of neighbours beyond the offset hang on by naked edges.
    DeleteDanglingFaces(m.get());
    if (m->GetFaceCount() == 0)
        return nullptr;
    // 6. The solids between the picked faces and their offsets (the closed shells made solids), their
    // sides moved by the thickness.
    std::vector<IwBrep*> solids;
    SewAndSeparateBRep(m.release(), solids);
    std::vector<IwBrep*> moved;
    for (IwBrep* solid : solids) {
        std::unique_ptr<IwBrep> owned(solid);
        if (!solid->IsManifoldSolid() || !HasMarkersOfBothSides(solid))
            continue;
        IwBrep* result =
            std::abs(thickness) <= kZeroLength
                ? owned.release()
                : MoveSides(solid, expand ? std::abs(thickness) : -std::abs(thickness), tolerance);
        if (result)
            moved.push_back(result);
    }
    if (moved.empty())
        return nullptr;
    if (moved.size() == 1)
        return moved.front();
    return MergeBRepList(moved);
}

IwBrep* InsetCore(IwBrep* copy, const std::vector<IwFace*>& faces, double thickness, double height,
                  bool expand, bool grooved, double grooveWidth, std::vector<IwBrep*>& extra) {
    std::unique_ptr<IwBrep> b(copy);
    if (!b || faces.empty() || std::abs(height) <= kZeroLength)
        return nullptr;
    // 1.
    if (height < 0 && grooveWidth == 0)
        grooved = false;
    // 2. The picked faces marked as the source side.
    RemoveAttributeFromFaceSurfaces(b.get(), IW_ATTR_INSET_SIDE);
    const std::set<IwFace*> marked(faces.begin(), faces.end());
    // The offsets go along the picked faces' outward normals: faces whose surface normal points into
    // the material are turned round first (their uses keep their sides), then marked.
    const std::unordered_map<const IwFace*, bool> reversed = CollectTwoSidedFaces(b.get());
    for (IwFace* face : marked)
        if (const auto it = reversed.find(face);
            it != reversed.end() && it->second && face->SwapUV() != IW_SUCCESS)
            return nullptr;
    for (IwFace* face : marked)
        if (face->GetSurface())
            face->GetSurface()->AddAttribute(new InsetSideAttribute(0.0));
    MarkBrepEdgesAsSource(b.get());
    // 3. Each connected group inset on its own.
    std::vector<std::unique_ptr<IwBrep>> results;
    for (const auto& group : ConnectedMarkedGroups(b.get(), marked)) {
        std::unique_ptr<IwBrep> work(CopyFacesToNewBRep(b.get(), WorkSet(b.get(), group, marked)));
        if (!work)
            continue;
        for (int attempt = 0; attempt < 3; ++attempt)
            if (IwBrep* result = InsetFaceGroup(work.get(), thickness, height, expand, attempt)) {
                results.emplace_back(result);
                break;
            }
    }
    if (results.empty())
        return nullptr;
    // 4. Each result merged in: taken away when sinking into a solid, added when raising, split with an
    // open B-rep (whose picked faces inside the border then go).
    const bool solid = b->IsManifoldSolid();
    const double tolerance = OffsetTolerance(b.get(), std::min(std::abs(thickness), std::abs(height)));
    std::vector<std::unique_ptr<IwBrep>> kept;
    if (grooved)
        for (const auto& result : results)
            kept.emplace_back(CopyBrep(result.get()));
    const auto mergeAll =
        [&](std::unique_ptr<IwBrep> current, const std::vector<std::unique_ptr<IwBrep>>& parts,
            IwBooleanOperationType solidOperation, double openSide) -> std::unique_ptr<IwBrep> {
        for (const auto& part : parts) {
            SetBRepTolerance(current.get(), 0, false);
            SetBRepTolerance(part.get(), 0, false);
            std::unique_ptr<IwBrep> next(
                MergeInto(current.get(), part.get(), tolerance, solid ? solidOperation : IW_BO_MERGE));
            if (!next)
                return nullptr;
            if (!solid) {
                // The inset piece's region opened up with the picked region gone: sewn again, the
                // surface and the piece become one open body.
                RemoveMarkedSideFaces(next.get(), openSide);
                SewBRep(next.get(), true);
            }
            current = std::move(next);
        }
        return current;
    };
    std::unique_ptr<IwBrep> current =
        mergeAll(std::move(b), results, height > 0 ? IW_BO_DIFFERENCE : IW_BO_UNION, 0.0);
    if (!current)
        return nullptr;
    // 5. The groove: each inset piece drawn in by the groove width and put back (sinking) or taken away
    // (raising), leaving a border of that width; with no width the pieces go out as pieces of their own.
    if (grooved && grooveWidth != 0) {
        std::vector<std::unique_ptr<IwBrep>> inner;
        for (const auto& piece : kept) {
            SetBRepTolerance(piece.get(), ToleranceForBrep(piece.get()), false);
            IwBrep* drawn = MoveSides(piece.get(), -std::abs(grooveWidth), tolerance);
            if (!drawn)
                return nullptr;
            inner.emplace_back(drawn);
        }
        current = mergeAll(std::move(current), inner, height > 0 ? IW_BO_UNION : IW_BO_DIFFERENCE, 1.0);
        if (!current)
            return nullptr;
    } else if (grooved) {
        for (auto& piece : kept)
            extra.push_back(piece.release());
    }
    return current.release();
}

InsetFactory::InsetFactory() {
    asyncAllowed = true;
}

void InsetFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kInsetInputs, table, count);
}

void InsetFactory::InsetBRep(BRep* source, const std::vector<Face*>& faces, double thickness, double height,
                             bool expand, bool grooved, double grooveWidth, GeomObjectVector& originals,
                             GeomObjectVector& created) {
    IwBrep* kernel = source ? source->GetIwBrep() : nullptr;
    if (!kernel)
        return;
    std::vector<IwFace*> picked, matched;
    for (Face* face : faces)
        if (face->GetIwFace())
            picked.push_back(face->GetIwFace());
    IwBrep* copy = CopyBrep(kernel);
    if (!copy || !MatchBRepFaces(kernel, copy, picked, matched)) {
        delete copy;
        return;
    }
    std::vector<IwBrep*> extra;
    IwBrep* result = InsetCore(copy, matched, thickness, height, expand, grooved, grooveWidth, extra);
    if (!result)
        return;
    std::vector<IwBrep*> pieces;
    SeparateBRep(result, pieces);
    for (IwBrep* piece : extra)
        SeparateBRep(piece, pieces);
    for (IwBrep* piece : pieces) {
        RemoveAttributeFromFaceSurfaces(piece, IW_ATTR_INSET_SIDE);
        AddTo(created, CreateBRepObject(piece, source, nullptr, false));
    }
    AddTo(originals, source);
}

void InsetFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    double thickness = 0;
    if (!GetObjectListInput(0, list) || !list || !GetDoubleInput(1, thickness) || !std::isfinite(thickness))
        return;
    platform::WString direction;
    GetStringInput(2, direction);
    const bool outwards = platform::EqualsNoCase(direction, u"Outwards");
    bool expand = false, separate = false, grooved = false;
    GetBoolInput(3, expand);
    expand = expand && outwards;
    double height = thickness;
    if (GetBoolInput(4, separate) && separate && !GetDoubleInput(5, height))
        return;
    if (outwards)
        height = -height;
    GetBoolInput(6, grooved);
    double grooveWidth = 0;
    if (grooved && !GetDoubleInput(7, grooveWidth))
        grooveWidth = 0;
    if (!std::isfinite(height) || !std::isfinite(grooveWidth))
        return;
    std::vector<Face*> faces;
    list->CollectFaces(faces, false);
    FaceGroups groups;
    GroupFacesByOwnerBRep(faces, groups);
    for (const auto& [owner, picked] : groups)
        if (owner && owner->GetIwBrep() && owner->GetIwBrep()->GetFaceCount() > 1)
            InsetBRep(owner, picked, thickness, height, expand, grooved, grooveWidth, originals, created);
}
