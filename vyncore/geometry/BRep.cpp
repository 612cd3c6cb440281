/*
 * Wraps a kernel B-rep in a scene object with curve objects for its edges and face objects for its
 * faces, and derives their styles, display meshes and bounding box. MakeBRepObject fixes the
 * order: repair the topology, attach it, create the edge objects, then the face objects that link
 * to them, then styles, then meshes or box. Ids, states and property records stored on kernel
 * objects move into the scene objects on the way in, and StoreHistoryAttributes writes records
 * back. The sub-objects are handed m_holder, which owns the kernel B-rep. Copies and transforms go
 * through the same construction with a copied B-rep and, where possible, copied meshes.
 */
#include "geometry/BRep.h"

#include <cmath>
#include <cstring>
#include <new>
#include <set>
#include <utility>

#include "core/KernelContext.h"
#include "core/ObjectStream.h"
#include "core/Tolerances.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectList.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/BRepTransforms.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/KernelQueries.h"
#include "geometry/ObjectKinds.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwFace.h"
#include "mesher/EdgeSamplingMap.h"
#include "mesher/FaceTessellator.h"

namespace {

constexpr uint32_t kStateSelected = 1;
constexpr uint32_t kStateHidden = 2;
constexpr uint32_t kStateLocked = 8;

// Moves the stored id (10004) of the kernel object into the geometry object.
void TakeStoredId(IwObject* kernelObject, GeomObjectBase* object) {
    std::array<uint32_t, 4> words{};
    // Without a stored id the object keeps the one it already has.
    if (!GetVectorAttribute(kernelObject, words))
        return;
    GUID id;
    static_assert(sizeof(id) == sizeof(words));
    std::memcpy(static_cast<void*>(&id), words.data(), sizeof(id));
    object->SetId(id);
    // Once moved, the id is taken off, so building objects over the same B-rep again does not find
    // it.
    RemoveVectorAttribute(kernelObject);
}

// Moves the stored state flags (10005): hidden and locked, or selected when neither.
void TakeStoredState(IwObject* kernelObject, GeomObjectBase* object) {
    bool hidden = TestAttributeFlags(kernelObject, kStateHidden);
    bool locked = TestAttributeFlags(kernelObject, kStateLocked);
    if (hidden)
        object->SetFlag(GeomObjectFlag_Hidden, true);
    if (locked)
        object->SetFlag(GeomObjectFlag_Locked, true);
    if (!hidden && !locked && TestAttributeFlags(kernelObject, kStateSelected))
        object->SetSelected(true);
    RemoveFlagsAttribute(kernelObject);
}

// Attribute 10007 holds a property record as its byte count followed by the bytes, four to a word.
std::vector<uint32_t> PackRecord(const std::vector<std::uint8_t>& bytes) {
    // One word for the count plus the bytes rounded up to whole words. Five bytes take 1 + (5 + 3)
    // / 4 = 3 words, and the fifth byte (i = 4) lands in the lowest bits of words[2].
    std::vector<uint32_t> words(1 + (bytes.size() + 3) / 4, 0);
    words[0] = static_cast<uint32_t>(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        words[1 + i / 4] |= uint32_t(bytes[i]) << (8 * (i % 4));
    return words;
}

bool UnpackRecord(const std::vector<uint32_t>& words, std::vector<std::uint8_t>& bytes) {
    // The count must fit the words that follow it: three words hold at most 8 bytes, so a count of
    // 9 is refused. Testing for an empty vector first keeps size() - 1 from wrapping around.
    if (words.empty() || words[0] > 4 * (words.size() - 1))
        return false;
    bytes.resize(words[0]);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(words[1 + i / 4] >> (8 * (i % 4)));
    return true;
}

// The flag tells the record of a whole object (1) from that of an edge or face (0), which
// TakeStoredRecord needs for skipTopLevel. Nothing is stored when there is no kernel object or the
// object has nothing to serialize.
void StoreRecord(IwObject* kernelObject, GeomObjectBase* object, uint8_t flag) {
    std::vector<std::uint8_t> bytes;
    if (kernelObject && SerializeHistoryStored(object, bytes))
        SetObjectListAttribute(kernelObject, PackRecord(bytes), flag);
}

// Applies and removes the stored property record (10007); a record of a top-level object is only removed
// when skipTopLevel is set.
void TakeStoredRecord(IwObject* kernelObject, GeomObjectBase* object, bool skipTopLevel) {
    const std::vector<uint32_t>* words = nullptr;
    uint8_t flag = 0;
    if (!GetFaceuseAttribute(kernelObject, &words, &flag))
        return;
    std::vector<std::uint8_t> bytes;
    // A record that does not unpack leaves the object unchanged, and is still removed below.
    if (!(skipTopLevel && flag == 1) && UnpackRecord(*words, bytes))
        DeserializeHistory(object, bytes, false);
    RemoveFaceuseAttribute(kernelObject);
}

FaceObjectLookup g_faceObjectLookup = nullptr;

// The object's position in the items: the hint when it holds there (the index an edge curve or face keeps),
// else found by a search.
template <class T> int IndexOf(const std::vector<T*>& items, const GeomObjectBase* object, int hint = -1) {
    if (hint >= 0 && static_cast<size_t>(hint) < items.size() &&
        static_cast<const GeomObjectBase*>(items[hint]) == object)
        return hint;
    for (size_t i = 0; i < items.size(); ++i)
        if (static_cast<const GeomObjectBase*>(items[i]) == object)
            return static_cast<int>(i);
    return -1;
}

// The frame moved back along each axis whose size is negative; the sizes made positive.
IwAxis2Placement CornerFrame(const BaseParamPlane<double>& frame, double* sizes, int count) {
    BaseParamPlane<double> moved = frame;
    const Point3d* axes[3] = {&frame.xAxis, &frame.yAxis, &frame.zAxis};
    for (int i = 0; i < count; ++i)
        if (sizes[i] < 0) {
            // A size of -5 along x with the origin at 0 becomes an origin at -5 with size 5, which
            // covers the same span. The caller's array is changed too, so it must pass the array
            // on and not its original sizes.
            moved.origin = moved.origin + *axes[i] * sizes[i];
            sizes[i] = -sizes[i];
        }
    return PlaneToAxisPlacement(moved);
}

// Takes over the B-rep: a failed one is deleted here, a good one belongs to the new object.
BRep* FinishPrimitive(IwBrep* brep, IwStatus status) {
    if (status != IW_SUCCESS) {
        delete brep;
        return nullptr;
    }
    return CreateBRepObject(brep, nullptr, nullptr, false);
}

} // namespace

BRep::BRep() : GeomObjectImpl(GeomObject_BRep) {}

// Faces and edge curves can outlive this object through references held elsewhere, so their links
// back to it are cut before its own references are released. The curves keep their edge, which
// belongs to the kernel B-rep, and are therefore given the holder again with it.
BRep::~BRep() {
    for (Face* face : m_faces)
        face->ClearOwner();
    for (Curve* curve : m_edgeCurves)
        curve->SetEdgeData(nullptr, m_holder, curve->GetEdgeIndex(), nullptr, nullptr, curve->GetEdge());
    if (m_controlPointProxy)
        m_controlPointProxy->Release();
    ReleaseFaces();
    ReleaseEdgeCurves();
    // The B-rep is still alive here, because m_holder is destroyed after this body has run.
    if (m_brep)
        DetachKernelObject(m_brep);
}

void BRep::ReleaseEdgeCurves() {
    for (Curve* curve : m_edgeCurves)
        curve->Release();
    m_edgeCurves.clear();
}

void BRep::ReleaseFaces() {
    for (Face* face : m_faces)
        face->Release();
    m_faces.clear();
}

void BRep::AttachBrep(IwBrep* brep) {
    m_brep = brep;
    // Ownership sits in the holder and m_brep is a plain view of it. The deleter restores the
    // type, which a shared_ptr<void> does not know by itself.
    m_holder = std::shared_ptr<void>(brep, [](void* p) { delete static_cast<IwBrep*>(p); });
    AttachKernelObject(brep);
}

void BRep::CreateEdgeObjects() {
    ReleaseEdgeCurves();
    m_edgeCurves.reserve(m_brep->GetEdgeCount());
    for (size_t i = 0; i < m_brep->GetEdgeCount(); ++i) {
        IwEdge* edge = m_brep->GetEdge(i);
        IwCurve* kernelCurve = edge->GetCurve();
        // An edge without a curve gets no object, so positions in m_edgeCurves can differ from the
        // kernel's edge numbers.
        if (!kernelCurve)
            continue;
        Curve* curve = nullptr;
        if (kernelCurve->IsKindOf(IW_BSPLINE_CURVE)) {
            auto* bspline = static_cast<IwBSplineCurve*>(kernelCurve);
            // The fourth argument is true for a curve that stays the edge's own, and false below
            // for a form the curve object takes over.
            curve = CreateCurveObject(&bspline, 1, nullptr, true, true);
        } else {
            // An exact curve (a line, a circle) is shown through its B-spline form over the edge's
            // interval, owned by the curve object; the edge keeps its own curve.
            const IwExtent1d& interval = edge->GetInterval();
            IwCurve* form = IwCurve::CreateFromGeom(kernelCurve->GetContext(), kernelCurve->GetGeomCurve(),
                                                    interval.GetMin(), interval.GetMax());
            if (form && form->IsKindOf(IW_BSPLINE_CURVE)) {
                auto* bspline = static_cast<IwBSplineCurve*>(form);
                curve = CreateCurveObject(&bspline, 1, nullptr, false, true);
            } else {
                // No curve object took the form, so it is deleted here; a null form does no harm.
                delete form;
            }
        }
        if (!curve)
            continue;
        curve->AddRef();
        // The attributes are read from the edge's own curve even where the object shows a B-spline
        // form, as StoreHistoryAttributes writes them there. A record made for a whole object is
        // dropped instead of being applied to a mere edge.
        TakeStoredRecord(kernelCurve, curve, true);
        TakeStoredId(kernelCurve, curve);
        TakeStoredState(kernelCurve, curve);
        // The index is the position in m_edgeCurves, not i, since edges may have been skipped. The
        // faces are filled in later by CreateFaceObjects.
        curve->SetEdgeData(this, m_holder, static_cast<int>(m_edgeCurves.size()), nullptr, nullptr, edge);
        m_edgeCurves.push_back(curve);
    }
}

void BRep::CreateFaceObjects() {
    // A stored reversed flag that the shells no longer give means the shells were turned: rebuild them.
    for (size_t i = 0; i < m_brep->GetFaceCount(); ++i) {
        IwFace* kernelFace = m_brep->GetFace(i);
        if (!kernelFace->FindAttribute(IW_ATTR_REVERSED))
            continue;
        const IwFaceuse* up = kernelFace->GetUpwardFaceuse();
        // The comparison is made only where both sides of the face lie in the same shell.
        if (up && up->GetOtherFaceuse() && up->GetShell() == up->GetOtherFaceuse()->GetShell()) {
            auto reversed = CollectTwoSidedFaces(m_brep);
            auto found = reversed.find(kernelFace);
            // A face missing from the map counts as not reversed.
            const bool now = found != reversed.end() && found->second;
            if (now != GetBoolAttribute(kernelFace))
                RebuildBRepShells(m_brep);
        }
        // The first face carrying the flag speaks for the whole B-rep, so the search ends with it
        // whether or not the shells were rebuilt.
        break;
    }
    // The flags are used up by now; StoreHistoryAttributes writes them anew from the face objects.
    ClearFaceBoolAttributes(m_brep);
    ReleaseFaces();
    m_faces.reserve(m_brep->GetFaceCount());
    for (size_t i = 0; i < m_brep->GetFaceCount(); ++i) {
        IwFace* kernelFace = m_brep->GetFace(i);
        // Unlike edges, kernel faces are not skipped, so a face's index is also its number in the
        // kernel B-rep.
        Face* face = new Face(this, m_holder, kernelFace, static_cast<int>(i));
        face->AddRef();
        TakeStoredId(kernelFace, face);
        // The id is kept on the kernel face, but the state and the property record on its surface.
        if (IwSurface* surface = kernelFace->GetSurface()) {
            TakeStoredState(surface, face);
            TakeStoredRecord(surface, face, false);
        }
        m_faces.push_back(face);
        NormalizeFaceParameterization(kernelFace);
        FixTrimCurveGaps(kernelFace);
        IwTArray<IwEdge*> edges;
        kernelFace->GetEdges(edges);
        face->ReserveEdgeCurves(edges.GetSize());
        for (size_t j = 0; j < edges.GetSize(); ++j)
            for (Curve* curve : m_edgeCurves) {
                if (curve->GetEdge() != edges[j])
                    continue;
                face->AddEdgeCurve(curve);
                // The first face that lists the edge takes the first slot and a different one the
                // second. A face met again, as along a seam, does not fill both slots, and a third
                // face on the same edge gets the curve in its list but finds no free slot.
                if (!curve->GetFace1())
                    curve->SetEdgeData(this, m_holder, curve->GetEdgeIndex(), face, nullptr,
                                       curve->GetEdge());
                else if (!curve->GetFace2() && curve->GetFace1() != face)
                    curve->SetEdgeData(this, m_holder, curve->GetEdgeIndex(), curve->GetFace1(), face,
                                       curve->GetEdge());
                // A kernel edge has at most one curve object, so the search can stop.
                break;
            }
    }
}

// Fills in the style of sub-objects that have none (-1). Faces first take one from their
// neighbours, those left take the B-rep's own, and the edges come last because they look at the
// final styles of their faces.
void BRep::InheritSubObjectStyles() {
    std::vector<Face*> open;
    bool anyStyled = false, allStyledHidden = true;
    for (Face* face : m_faces) {
        if (face->GetStyleIndex() == -1) {
            open.push_back(face);
        } else {
            anyStyled = true;
            allStyledHidden = allStyledHidden && face->IsHidden();
        }
    }
    // If the styled faces are all hidden, the unstyled ones are hidden with them. anyStyled is
    // needed because allStyledHidden is still true when no styled face was seen.
    if (!open.empty() && anyStyled && allStyledHidden)
        for (Face* face : open)
            face->SetFlag(GeomObjectFlag_Hidden, true);
    // Each pass assigns at its end; it goes on while the collection shrinks. Faces take styles only from
    // styled neighbours, so with none styled there is nothing to pass on.
    while (anyStyled && !open.empty()) {
        std::vector<std::pair<Face*, std::int32_t>> assigned;
        std::vector<Face*> next;
        for (Face* face : open) {
            // Sets, because two faces may share several edges and a neighbour must count once.
            std::set<const GeomObjectBase*> neighbours, styled;
            std::set<std::int32_t> styles;
            for (Curve* curve : face->GetEdgeCurves()) {
                const GeomObjectBase* other =
                    curve->GetFace1() == face ? curve->GetFace2() : curve->GetFace1();
                if (!other || other == face)
                    continue;
                neighbours.insert(other);
                if (other->GetStyleIndex() != -1) {
                    styled.insert(other);
                    styles.insert(other->GetStyleIndex());
                }
            }
            // Neighbours disagree: the face leaves the collection without a style and gets the
            // B-rep's own at the end.
            if (styles.size() > 1)
                continue;
            // A style is taken when two styled neighbours agree on it or when the face has a
            // single neighbour. A face with three neighbours of which one is styled waits for a
            // later pass, when another of them may have got a style.
            if (styles.size() == 1 && (styled.size() >= 2 || neighbours.size() == 1)) {
                assigned.emplace_back(face, *styles.begin());
                continue;
            }
            next.push_back(face);
        }
        // Assigning after the pass keeps the outcome independent of the order of the faces within
        // it.
        for (auto& [face, style] : assigned)
            face->SetStyleIndex(style, false);
        // If no face was assigned or dropped, another pass would meet the same styles, and the
        // loop would not end.
        bool shrank = next.size() < open.size();
        open = std::move(next);
        if (!shrank)
            break;
    }
    const std::int32_t own = GetStyleIndex();
    for (Face* face : m_faces)
        if (face->GetStyleIndex() == -1)
            face->SetStyleIndex(own, false);
    // Without a style of its own the B-rep leaves its edges as they are, even if faces have
    // styles.
    if (own == -1)
        return;
    // Gathered before any edge is assigned, so styles given in the loop below do not count as
    // existing ones.
    std::set<std::int32_t> edgeStyles;
    for (Curve* curve : m_edgeCurves)
        if (curve->GetStyleIndex() != -1)
            edgeStyles.insert(curve->GetStyleIndex());
    for (Curve* curve : m_edgeCurves) {
        if (curve->GetStyleIndex() != -1)
            continue;
        const GeomObjectBase* a = curve->GetFace1();
        const GeomObjectBase* b = curve->GetFace2();
        // If the styled edges agree on one style, it goes to the others too. Otherwise an edge
        // follows its faces: between two faces of style 3 it gets 3, on the border of a single
        // face that face's style, and between styles 3 and 5 the B-rep's own.
        std::int32_t style = own;
        if (edgeStyles.size() == 1)
            style = *edgeStyles.begin();
        else if (a && b && a->GetStyleIndex() == b->GetStyleIndex())
            style = a->GetStyleIndex();
        else if (a && !b)
            style = a->GetStyleIndex();
        curve->SetStyleIndex(style, false);
    }
}

void BRep::BuildDisplayMeshes(std::vector<DisplayMeshList>* lists) {
    // Given meshes are matched to faces by position, so they are used only when the counts agree.
    // The repair in MakeBRepObject can split faces, and then a source's lists no longer fit and
    // all faces are planned afresh.
    if (lists && lists->size() == m_faces.size()) {
        for (size_t i = 0; i < m_faces.size(); ++i)
            m_faces[i]->SetDisplayMeshes((*lists)[i]);
    } else {
        if (lists)
            lists->clear();
        // A face unchanged from its source (same surface, trims and side) shows the source's mesh. A moved
        // copy of a face meshed here (a hole of a row of holes: the same surface, trims and side, its edges
        // the other's edges moved) takes that face's mesh moved; its edges sample as the other's do, so
        // that it meets its neighbours as its own mesh would. The others are meshed, over the samples of
        // their own edges.
        struct Plan {
            int model = -1; // the face whose mesh a moved copy takes, -1 when meshed itself
            IwVector3d offset;
        };
        // A face's model is -1 when it is meshed itself, its own index when it shares its source's
        // mesh, and another face's index when it is a moved copy of that face.
        std::vector<Plan> plans(m_faces.size());
        std::vector<IwFace*> meshedFaces;
        std::vector<size_t> models;
        for (size_t i = 0; i < m_faces.size(); ++i) {
            Face* face = m_faces[i];
            const Face* source = FindFaceObjectById(face->GetSourceId());
            if (source && source != face && source->HasDisplayMeshes() &&
                source->IsReversed() == face->IsReversed() &&
                FacesAreIdentical(source->GetIwFace(), face->GetIwFace())) {
                face->ShareDisplayMeshes(*source);
                plans[i].model = int(i);
                continue;
            }
            // The latest few models of the kind: a row of copies has one, other faces are told apart soon.
            // B-spline faces are not compared.
            const IwSurface* surface = face->GetIwFace()->GetSurface();
            const bool analytic = surface && !surface->IsKindOf(IW_BSPLINE_SURFACE);
            // Goes back from the newest model. Models of another surface type are passed over
            // without counting, so the limit of 16 applies to the calls of FaceIsMovedCopy.
            for (size_t m = models.size(), tried = 0; m-- > 0 && tried < 16 && analytic;) {
                const Face* model = m_faces[models[m]];
                if (model->GetIwFace()->GetSurface()->GetType() != surface->GetType())
                    continue;
                ++tried;
                if (model->IsReversed() == face->IsReversed() &&
                    FaceIsMovedCopy(model->GetIwFace(), face->GetIwFace(), plans[i].offset)) {
                    plans[i].model = int(models[m]);
                    break;
                }
            }
            // Just the faces meshed here become models. A copy therefore never refers to another
            // copy, and its model always has a lower index, so the model's mesh exists by the time
            // the copy needs it.
            if (plans[i].model < 0) {
                models.push_back(i);
                meshedFaces.push_back(face->GetIwFace());
            }
        }
        // Only the meshes that copies take are kept until the copies have them.
        std::vector<bool> copied(m_faces.size(), false);
        for (size_t i = 0; i < m_faces.size(); ++i)
            if (plans[i].model >= 0 && plans[i].model != int(i))
                copied[size_t(plans[i].model)] = true;
        // Covers the faces to be meshed before the first of them is, so that two faces sharing an
        // edge work from the same samples and their meshes meet there.
        EdgeSamplingMap map;
        BuildEdgeSamplingMap(meshedFaces, &map, &EdgeIsMovedCopy);
        std::vector<FaceMesh> meshes(m_faces.size());
        std::vector<double> moved;
        for (size_t i = 0; i < m_faces.size(); ++i) {
            Face* face = m_faces[i];
            if (plans[i].model == int(i))
                continue; // shares its source's
            DisplayMeshList chunks;
            FaceMesh& mesh = meshes[i];
            if (plans[i].model < 0) {
                MeshFace(face->GetIwFace(), face->IsReversed(), &map, &mesh);
                // An empty mesh gives no chunks, and the face is then set to an empty list.
                if (mesh.vertexCount > 0 && mesh.triangleCount > 0)
                    BuildDisplayMeshChunks(mesh.vertexCount, mesh.triangleCount, mesh.points, mesh.normals,
                                           mesh.uvs, mesh.triangles, true, chunks);
                if (!copied[i])
                    mesh.Clear();
            } else {
                // Filled in an earlier round of this loop and kept because copied is set for it.
                const FaceMesh& model = meshes[size_t(plans[i].model)];
                const IwVector3d& offset = plans[i].offset;
                // A copy differs by a shift alone, so the points are moved while normals,
                // parameters and triangles are used as they are. The model's own points must stay
                // put, since further copies may start from them.
                moved.assign(model.points, model.points + 3 * size_t(model.vertexCount));
                for (size_t k = 0; k < moved.size(); k += 3)
                    moved[k] += offset.x, moved[k + 1] += offset.y, moved[k + 2] += offset.z;
                if (model.vertexCount > 0 && model.triangleCount > 0)
                    BuildDisplayMeshChunks(model.vertexCount, model.triangleCount, moved.data(),
                                           model.normals, model.uvs, model.triangles, true, chunks);
            }
            face->SetDisplayMeshes(chunks);
        }
    }
    for (Face* face : m_faces)
        face->BuildLoopCentreSnaps();
    // Comes after the meshes are set, because a meshed face is boxed by its mesh.
    UpdateBoundingBox();
}

bool BRep::EnsureDisplayMeshes() {
    // One face without meshes is enough to have the meshes of all faces built again; with none
    // missing, nothing is done.
    for (Face* face : m_faces)
        if (!face->HasDisplayMeshes()) {
            // Taken before meshing, as the box may have to be restored when measuring fails as
            // well.
            const BoundingBox3d before = m_box;
            try {
                BuildDisplayMeshes(nullptr);
            } catch (const std::bad_alloc&) {
                // No half-built meshes stay behind; the faces are drawn without shading, in the box they
                // had when there is no memory to measure them again.
                ClearFaceDisplayMeshes();
                try {
                    UpdateBoundingBox();
                } catch (const std::bad_alloc&) {
                    m_box = before;
                }
                return false;
            }
            return true;
        }
    return true;
}

// Gives one list per face, in face order, as BuildDisplayMeshes expects them. The chunks are
// copies, so a caller can transform them without touching what is on display. Running out of
// memory is thrown on, so an incomplete set is not mistaken for a whole one.
std::vector<DisplayMeshList> BRep::CollectFaceMeshLists() {
    if (!EnsureDisplayMeshes())
        throw std::bad_alloc();
    std::vector<DisplayMeshList> lists(m_faces.size());
    for (size_t i = 0; i < m_faces.size(); ++i)
        if (const auto& meshes = m_faces[i]->GetDisplayMeshes())
            for (const DisplayMeshChunk& chunk : *meshes)
                CopyChunk(chunk, lists[i].emplace_back());
    return lists;
}

void BRep::UpdateBoundingBox() {
    m_box = BoundingBox3d();
    BoundingBox3d part;
    // The first valid part replaces the empty box and later ones extend it, so the starting values
    // of an invalid box never enter the sum.
    auto add = [&](bool found) {
        if (found && part.valid) {
            if (m_box.valid)
                m_box.AddBox(part);
            else
                m_box = part;
        }
    };
    for (Curve* curve : m_edgeCurves)
        add(curve->GetBoundingBox(&part));
    // A meshed face gives the box of its mesh; one not meshed (yet) that of its kernel face, so that a
    // B-rep read without meshes is not boxed by its edges alone. A plane face lies within the hull of its
    // edges, whose boxes are in already.
    auto withinEdges = [](Face* face) {
        IwFace* kernelFace = face->GetIwFace();
        if (!kernelFace->GetSurface() || !kernelFace->GetSurface()->IsKindOf(IW_PLANE))
            return false;
        try { // the box is also made again while running out of memory
            IwTArray<IwEdge*> edges;
            kernelFace->GetEdges(edges);
            // An edge that got no curve object is missing from the boxes summed above. With four
            // edges and three curve objects the plane face must therefore be measured itself.
            return edges.GetSize() > 0 && edges.GetSize() == face->GetEdgeCurves().size();
        } catch (const std::bad_alloc&) {
            return false;
        }
    };
    for (Face* face : m_faces)
        if (face->HasDisplayMeshes())
            add(face->GetBoundingBox(&part));
        else if (face->GetIwFace() && !withinEdges(face))
            add(GetFaceBoundingBox(face->GetIwFace(), part));
    if (m_box.valid) {
        // Corners are derived once, when the box has its final extent.
        m_box.UpdateCorners();
    } else {
        // With nothing to measure the box stays invalid, but its limits are set to the origin for
        // whoever reads them regardless.
        m_box = BoundingBox3d();
        m_box.min = m_box.max = Point3d(0, 0, 0);
    }
}

bool BRep::HasSelectedSubObjects() const {
    for (Curve* curve : m_edgeCurves)
        if (curve->IsSelected())
            return true;
    for (Face* face : m_faces)
        if (face->IsSelected())
            return true;
    return false;
}

// Answers whether anything was selected, so a caller can tell if there was a change.
bool BRep::DeselectSubObjects() {
    bool any = false;
    for (Curve* curve : m_edgeCurves)
        if (curve->IsSelected()) {
            curve->SetFlag(GeomObjectFlag_Selected, false);
            any = true;
        }
    for (Face* face : m_faces)
        if (face->IsSelected()) {
            face->SetFlag(GeomObjectFlag_Selected, false);
            any = true;
        }
    return any;
}

bool BRep::GetBoundingBoxInFrame(BoundingBox3d* box, const ParamPlane& frame) const {
    return m_brep && m_frameBoxes.Get(m_brep, nullptr, box, frame);
}

bool BRep::IsManifoldSolid() const {
    // The kernel is asked once: a negative value means not yet known, and 0 or 1 is then kept. A
    // later change to the B-rep is not noticed unless the value is made negative again.
    if (m_manifoldSolid < 0)
        m_manifoldSolid = m_brep && m_brep->IsManifoldSolid() ? 1 : 0;
    return m_manifoldSolid == 1;
}

double BRep::GetSizeTolerance() const {
    return m_box.valid ? m_box.GetTolerance(false) : 0;
}

void BRep::ClearFaceDisplayMeshes() {
    for (Face* face : m_faces)
        face->ClearDisplayMeshes();
}

namespace {
template <class T> bool AnySelected(const std::vector<T*>& objects) {
    for (const T* object : objects)
        if (object->IsSelected())
            return true;
    return false;
}
template <class T> bool DeselectAll(const std::vector<T*>& objects) {
    bool any = false;
    for (T* object : objects)
        if (object->IsSelected()) {
            object->SetFlag(GeomObjectFlag_Selected, false);
            any = true;
        }
    return any;
}
} // namespace

bool BRep::HasSelectedEdges() const {
    return AnySelected(m_edgeCurves);
}
bool BRep::HasSelectedFaces() const {
    return AnySelected(m_faces);
}
bool BRep::DeselectEdges() {
    return DeselectAll(m_edgeCurves);
}
bool BRep::DeselectFaces() {
    return DeselectAll(m_faces);
}

void BRep::FlagEdges(bool on) {
    for (Curve* curve : m_edgeCurves)
        curve->SetFlag(GeomObjectFlag_Edge, on);
}

// Gives 0 when there are faces and none is hidden, whatever the edges are; 2 when all faces are
// hidden but some edge still shows; and 1 otherwise. Two hidden faces of six give 1, and so does a
// wholly hidden B-rep, which whollyHidden tells apart.
int BRep::GetHiddenState(bool* whollyHidden) const {
    size_t hiddenFaces = 0, hiddenEdges = 0;
    for (const Face* face : m_faces)
        hiddenFaces += face->IsHidden() ? 1 : 0;
    for (const Curve* curve : m_edgeCurves)
        hiddenEdges += curve->IsHidden() ? 1 : 0;
    // With no faces, 0 of 0 counts as all hidden, so a B-rep of edges alone is judged by its
    // edges.
    const bool allFaces = hiddenFaces == m_faces.size();
    const bool allEdges = hiddenEdges == m_edgeCurves.size();
    if (whollyHidden)
        *whollyHidden = allFaces && allEdges;
    if (!m_faces.empty() && hiddenFaces == 0)
        return 0;
    if (!allFaces)
        return 1;
    return allEdges ? 1 : 2;
}

// Finds the face nearest to the point. The kernel may name a face, an edge or a vertex as the
// closest element; a face's point and parameters are used directly, while the others are first led
// to an adjoining face. The three outputs are optional.
bool BRep::PickSubObject(const Point3d& point, Point3d* closest, IwPoint2d* uv, Face** face) const {
    IwTopology* topology = nullptr;
    Point3d found;
    IwPoint2d at;
    bool onFace = false;
    if (!m_brep || !ClosestPointOnBRep(m_brep, point, &found, &at, &onFace, &topology) || !topology)
        return false;
    Face* hit = nullptr;
    if (topology->IsKindOf(IW_FACE)) {
        hit = AsFace(GetGeomObjectOfKernelObject(topology));
        if (!hit)
            return false;
        if (closest)
            *closest = found;
        if (uv)
            *uv = at;
        if (face)
            *face = hit;
        return true;
    }
    IwTArray<IwFace*> faces;
    if (IwEdge* edge = AsIwEdge(topology))
        edge->GetFaces(faces);
    else if (IwVertex* vertex = AsIwVertex(topology)) {
        IwTArray<IwEdge*> edges;
        vertex->GetEdges(edges);
        // Stops at the first edge that has a face, since one face is all that is needed.
        for (size_t i = 0; i < edges.GetSize() && faces.IsEmpty(); ++i)
            edges[i]->GetFaces(faces);
    }
    // The first adjoining face stands for the edge or vertex; if it has no face object, the pick
    // fails.
    if (faces.IsEmpty() || !(hit = AsFace(GetGeomObjectOfKernelObject(faces[0]))))
        return false;
    // The parameters found so far need not belong to this face, so the point is projected again
    // onto it.
    if (!hit->ClosestPoint(point, closest, uv, nullptr))
        return false;
    if (face)
        *face = hit;
    return true;
}

GeomObjectBase* BRep::GetFirstSubObject() const {
    if (!m_edgeCurves.empty())
        return m_edgeCurves.front();
    return m_faces.empty() ? nullptr : m_faces.front();
}

// Continues the walk begun by GetFirstSubObject: an edge curve, its segments, the next curve, and
// after the last curve the faces in order. Null ends the walk, and is also the answer for an
// object that is not part of this B-rep.
GeomObjectBase* BRep::GetNextSubObject(const GeomObjectBase* previous) const {
    if (!previous)
        return nullptr;
    const GeomObjectBase* curve = previous;
    GeomObjectBase* next = nullptr;
    if (previous->GetKind() == GeomObject_CurveSegment) {
        // After the last segment the walk goes on from the curve that owns it, so that curve is
        // what is looked up below.
        curve = previous->GetOwnerObject();
        next = curve ? curve->GetNextSubObject(previous) : nullptr;
    } else if (previous->GetKind() == GeomObject_Curve) {
        next = previous->GetFirstSubObject();
    } else if (previous->GetKind() == GeomObject_Face) {
        // The stored index is a hint that IndexOf checks before trusting it.
        int index = IndexOf(m_faces, previous, static_cast<const Face*>(previous)->GetFaceIndex());
        return index >= 0 && index + 1 < static_cast<int>(m_faces.size()) ? m_faces[index + 1] : nullptr;
    }
    if (next)
        return next;
    const int hint =
        curve->GetKind() == GeomObject_Curve ? static_cast<const Curve*>(curve)->GetEdgeIndex() : -1;
    int index = IndexOf(m_edgeCurves, curve, hint);
    if (index < 0)
        return nullptr;
    if (index + 1 < static_cast<int>(m_edgeCurves.size()))
        return m_edgeCurves[index + 1];
    return m_faces.empty() ? nullptr : m_faces.front();
}

void BRep::SetDatabaseState(ObjectDatabaseState_Type state) {
    GeomObjectBase::SetDatabaseState(state);
    for (Curve* curve : m_edgeCurves)
        curve->SetDatabaseState(state);
}

bool BRep::GetBoundingBox(BoundingBox3d* box) const {
    if (!box)
        return false;
    // An object finished without a box has none yet. It is measured from the kernel B-rep here and
    // kept in m_box, so later calls find it ready.
    if (!m_box.valid && !(m_brep && GetBRepBoundingBox(m_brep, m_box)))
        return false;
    *box = m_box;
    return true;
}

bool BRep::VisitDisplayGeometry(DisplayGeometryVisitor& visitor) const {
    for (Face* face : m_faces)
        if (!face->VisitDisplayGeometry(visitor))
            return false;
    return true;
}

// Leaves out untouched when there is nothing to copy or a step fails. The copied B-rep is owned
// here until CreateBRepObject takes it, so the earlier exits delete it.
void BRep::CreateTransformedCopy(const Matrix4d& pointMatrix, const Matrix4d& normalMatrix,
                                 CComClassPtr<GeomObjectBase>* out) {
    if (!out || !m_brep)
        return;
    // With some of the control points selected, those alone are moved and the rest of the shape
    // stays, so the B-rep is not transformed as a whole.
    if (HasPartialControlPointSelection(this)) {
        if (BRep* result = MoveSelectedControlPoints(pointMatrix))
            *out = CComClassPtr<GeomObjectBase>(result);
        return;
    }
    PrepareTransformSource(m_brep, pointMatrix);
    IwBrep* copy = CopyBrep(m_brep);
    if (!copy)
        return;
    if (!TransformIwBrep(copy, pointMatrix)) {
        delete copy;
        return;
    }
    std::vector<DisplayMeshList> lists;
    std::vector<DisplayMeshList>* reuse = nullptr;
    // A flattening matrix leaves no usable normals, so in that case no meshes are passed on and
    // the new object is meshed afresh.
    if (!normalMatrix.IsFlattening()) {
        try {
            lists = CollectFaceMeshLists();
        } catch (const std::bad_alloc&) {
            delete copy;
            return;
        }
        for (DisplayMeshList& list : lists) {
            for (DisplayMeshChunk& chunk : list) {
                TransformChunk(chunk, pointMatrix.m, normalMatrix.m);
                // A negative determinant means a mirror, such as a scale of -1 along x. It turns
                // the winding of the triangles around, and flipping them makes it agree with the
                // transformed normals again.
                if (pointMatrix.Determinant() < 0)
                    FlipChunkTriangles(chunk);
            }
        }
        reuse = &lists;
    }
    if (BRep* result = CreateBRepObject(copy, this, reuse, false))
        *out = CComClassPtr<GeomObjectBase>(result);
}

HRESULT BRep::getEdges(IVynObjectList** list) {
    return EdgeCurveList(m_edgeCurves, EdgeFilter_All, list);
}
HRESULT BRep::getJoinedEdges(IVynObjectList** list) {
    return EdgeCurveList(m_edgeCurves, EdgeFilter_Joined, list);
}
HRESULT BRep::getNakedEdges(IVynObjectList** list) {
    return EdgeCurveList(m_edgeCurves, EdgeFilter_Naked, list);
}
HRESULT BRep::getSeamEdges(IVynObjectList** list) {
    return EdgeCurveList(m_edgeCurves, EdgeFilter_Seam, list);
}

HRESULT BRep::getFaces(IVynObjectList** list) {
    if (!list)
        return E_POINTER;
    *list = nullptr;
    ComPtr<ObjectList> result =
        CreateObjectListFromVector(std::vector<GeomObjectBase*>(m_faces.begin(), m_faces.end()));
    if (!result)
        return E_OUTOFMEMORY;
    *list = result.Detach();
    return S_OK;
}

HRESULT BRep::clone(IVynGeomObject** copy) {
    if (!copy)
        return E_POINTER;
    *copy = nullptr;
    if (!m_brep)
        return E_FAIL;
    IwBrep* kernelCopy = nullptr;
    try {
        kernelCopy = CopyBrep(m_brep);
        if (!kernelCopy)
            return E_OUTOFMEMORY;
        // Passing the meshes along spares the copy from being meshed again.
        std::vector<DisplayMeshList> lists = CollectFaceMeshLists();
        // Cleared before the call because CreateBRepObject takes the B-rep over, even when it
        // throws; the handler below would otherwise delete it a second time.
        IwBrep* taken = std::exchange(kernelCopy, nullptr);
        return HandOutNew(CreateBRepObject(taken, this, &lists, false), copy);
    } catch (const std::bad_alloc&) {
        delete kernelCopy;
        return E_OUTOFMEMORY;
    }
}

// The counterpart of the TakeStored functions: writes the property records and the faces' reversed
// flags onto kernel objects, from which CreateEdgeObjects, CreateFaceObjects and MakeBRepObject
// read them back.
void BRep::StoreHistoryAttributes() {
    if (!m_brep)
        return;
    // On the edge's own curve, which travels with the kernel B-rep also where the curve object holds a
    // B-spline form of it.
    for (Curve* curve : m_edgeCurves) {
        IwObject* kernelCurve =
            curve->GetEdge() ? static_cast<IwObject*>(curve->GetEdge()->GetCurve()) : nullptr;
        // Where the edge offers no curve, the curve of the object's first segment carries the
        // record.
        if (!kernelCurve)
            if (CurveSegment* segment = curve->GetSegment(0))
                kernelCurve = segment->GetIwCurve();
        StoreRecord(kernelCurve, curve, 0);
    }
    for (Face* face : m_faces)
        if (IwFace* kernelFace = face->GetIwFace()) {
            StoreRecord(kernelFace->GetSurface(), face, 0);
            // CreateFaceObjects compares this flag with the shells to notice that they were turned
            // in the meantime.
            SetBoolAttribute(kernelFace, face->IsReversed());
        }
    // The flag 1 marks the record of the whole object.
    StoreRecord(m_brep, this, 1);
}

void SetFaceObjectLookup(FaceObjectLookup lookup) {
    g_faceObjectLookup = lookup;
}

Face* FindFaceObjectById(const GUID& id) {
    if (id == GUID_NULL)
        return nullptr;
    // A lookup that is set replaces the database: if it finds nothing, the database is not asked
    // as well.
    if (g_faceObjectLookup)
        return g_faceObjectLookup(id);
    return AsFace(GetGeometryDatabase()->FindObjectById(id));
}

void CollectFacesOfEdgeCurve(const Curve* curve, std::vector<Face*>& faces) {
    // Faces are appended and the list is not cleared first. A curve that is no edge of a B-rep, or
    // that does not have exactly one sub-object, adds nothing.
    if (!curve || !curve->GetOwnerBRep() || !curve->GetEdge() || curve->CountSubObjects() != 1)
        return;
    IwTArray<IwFace*> kernelFaces;
    curve->GetEdge()->GetFaces(kernelFaces);
    for (size_t i = 0; i < kernelFaces.GetSize(); ++i)
        if (Face* face = AsFace(GetGeomObjectOfKernelObject(kernelFaces[i])))
            faces.push_back(face);
}

namespace {

// What a new object gets beyond its sub-objects: display meshes (which box it), only its box, or neither
// (an object made only to be handed on, which meshes and boxes whatever it keeps).
enum class ObjectFinish { Meshes, Box, Nothing };

// The path by which the creation functions here turn a kernel B-rep into an object. It takes over
// the B-rep, and gives null for a null one.
BRep* MakeBRepObject(IwBrep* brep, GeomObjectBase* propertySource, std::vector<DisplayMeshList>* meshLists,
                     ObjectFinish finish) {
    if (!brep)
        return nullptr;
    BRep* object = new BRep();
    // Faces split at kinks may kink again along the new edges: a few rounds until the count settles.
    for (int round = 0; round < 10; ++round) {
        // A round that splits faces, say from 6 to 8, is followed by another; an unchanged count
        // ends the loop, and ten rounds are the limit.
        const size_t faces = brep->GetFaceCount();
        if (!FixAllFaceDiscontinuities(brep) || brep->GetFaceCount() == faces)
            break;
    }
    // Follows the splitting, so that the edges and trims made by it are covered too.
    TrimEdgeCurvesToEdges(brep);
    CreateUVTrimCurves(brep);
    brep->ClearEditingState();
    object->AttachBrep(brep);
    TakeStoredRecord(brep, object, false);
    object->CreateEdgeObjects();
    object->CreateFaceObjects();
    object->InheritSubObjectStyles();
    if (finish == ObjectFinish::Meshes) {
        try {
            object->BuildDisplayMeshes(meshLists);
        } catch (const std::bad_alloc&) {
            // The caller is told: no object with half-built meshes is handed out.
            CComClassPtr<GeomObjectBase> discard(object);
            // On the way out discard releases the object, and the kernel B-rep goes with it, so a
            // caller must not delete the B-rep after catching this.
            throw;
        }
    } else if (finish == ObjectFinish::Box) {
        object->UpdateBoundingBox();
    }
    // Comes after the stored record was applied, so what is copied from the source takes
    // precedence.
    if (propertySource)
        GeomObjectBase::CopyObjectProperties(propertySource, object);
    return object;
}

} // namespace

BRep* CreateBRepObject(IwBrep* brep, GeomObjectBase* propertySource, std::vector<DisplayMeshList>* meshLists,
                       bool skipMeshing) {
    return MakeBRepObject(brep, propertySource, meshLists,
                          skipMeshing ? ObjectFinish::Box : ObjectFinish::Meshes);
}

namespace {
PlanarHoleCapper g_planarHoleCapper = nullptr;
}

void SetPlanarHoleCapper(PlanarHoleCapper capper) {
    g_planarHoleCapper = capper;
}

void CreateBRepObjectRef(CComClassPtr<GeomObjectBase>* out, IwBrep* brep, bool cap) {
    if (!out)
        return;
    // An object to be capped is not measured: the capped one takes its place, or it is meshed (and so
    // boxed) below. Measuring trimmed freeform faces exactly costs more than meshing them.
    CComClassPtr<BRep> object(
        MakeBRepObject(brep, nullptr, nullptr, cap ? ObjectFinish::Nothing : ObjectFinish::Meshes));
    *out = CComClassPtr<GeomObjectBase>(object.Get());
    if (!cap || !object)
        return;
    // A lone planar face is left alone, since a cap over its outline would lie on the face itself.
    if (!(object->GetFaces().size() == 1 && object->GetFaces()[0]->IsPlanar()) && g_planarHoleCapper)
        if (BRep* capped = g_planarHoleCapper(object.Get())) {
            *out = CComClassPtr<GeomObjectBase>(capped);
            return;
        }
    // Reached when no capper is set, when it makes nothing, or when the face is planar and alone;
    // the object was created without meshes and gets them now.
    object->BuildDisplayMeshes(nullptr);
}

BRep* CreateBRepObjectFromSurface(IwBSplineSurface* surface) {
    IwBrep* brep = MakeBRepFromSurface(surface);
    return brep ? CreateBRepObject(brep, nullptr, nullptr, false) : nullptr;
}

BRep* CreatePlaneObject(const BaseParamPlane<double>& frame, double width, double height) {
    double sizes[2] = {width, height};
    // Makes the entries of sizes positive and shifts the corner to match, so the kernel is given
    // sizes and not the signed arguments.
    IwAxis2Placement corner = CornerFrame(frame, sizes, 2);
    double tolerance = ToleranceFromBoundingBox(BoundingBox3d(Point3d(0, 0, 0), Point3d(width, height, 0)));
    IwBrep* brep =
        IwPrimitiveCreation::CreateRectangle(GetKernelContext(), tolerance, sizes[0], sizes[1], corner);
    return brep ? CreateBRepObject(brep, nullptr, nullptr, false) : nullptr;
}

BRep* CreateBoxObject(const BaseParamPlane<double>& frame, double sizeX, double sizeY, double sizeZ) {
    double sizes[3] = {sizeX, sizeY, sizeZ};
    // As for a plane, negative sizes are allowed and extend the box to the other side of the
    // frame's origin.
    IwAxis2Placement corner = CornerFrame(frame, sizes, 3);
    double tolerance =
        ToleranceFromBoundingBox(BoundingBox3d(Point3d(0, 0, 0), Point3d(sizeX, sizeY, sizeZ)));
    IwBrep* brep = new IwBrep(GetKernelContext(), tolerance);
    IwStatus status = IwPrimitiveCreation(brep).CreateBox(corner, sizes[0], sizes[1], sizes[2]);
    return FinishPrimitive(brep, status);
}

BRep* CreateSphereObject(const BaseParamPlane<double>& frame, double radius) {
    // Written as a negated comparison so that a NaN radius is refused along with tiny and negative
    // ones.
    if (!(radius >= 1e-12))
        return nullptr;
    // A provisional tolerance to build with: a radius of 10 gives 0.0001. After success it is
    // replaced by one derived from the finished B-rep.
    IwBrep* brep = new IwBrep(GetKernelContext(), radius * 1e-5);
    IwStatus status = IwPrimitiveCreation(brep).CreateSphere(radius, 0, 360, PlaneToAxisPlacement(frame));
    if (status == IW_SUCCESS)
        brep->SetTolerance(ToleranceForBrep(brep));
    return FinishPrimitive(brep, status);
}

namespace {
BRep* CreateConeLike(const BaseParamPlane<double>& frame, double radius, double height, double topRadius) {
    if (!(radius >= 1e-12) || !(height >= 1e-12))
        return nullptr;
    // The smaller dimension sets the provisional tolerance, so a radius of 2 with a height of 50
    // gives 0.00002 and a thin shape is not built too coarsely.
    IwBrep* brep = new IwBrep(GetKernelContext(), std::min(radius, height) * 1e-5);
    IwStatus status =
        IwPrimitiveCreation(brep).CreateCone(height, radius, topRadius, 0, 360, PlaneToAxisPlacement(frame));
    if (status == IW_SUCCESS)
        brep->SetTolerance(ToleranceForBrep(brep));
    return FinishPrimitive(brep, status);
}
} // namespace

BRep* CreateCylinderObject(const BaseParamPlane<double>& frame, double radius, double height) {
    // Equal radii at both ends make the cone a cylinder.
    return CreateConeLike(frame, radius, height, radius);
}

BRep* CreateConeObject(const BaseParamPlane<double>& frame, double radius, double height) {
    // A top radius of 0 brings the cone to a point.
    return CreateConeLike(frame, radius, height, 0);
}
