// Control points of B-rep objects: one list of unique points over the faces' control nets, and new B-reps
// made from edited points.
#include <memory>
#include <unordered_map>

#include "core/KernelContext.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/BRepTransforms.h"
#include "geometry/Face.h"
#include "geometry/KernelQueries.h"
#include "geometry/NLib.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwPlane.h"
#include "kernel/geom/IwSurfOfRevolution.h"
#include "kernel/topo/IwBrep.h"

namespace {

// Both markers are negative, so a map value of 0 or more is a real index into the point list. An
// unassigned point gets its own entry once sharing with neighbours has been tried.
constexpr std::int32_t kUnassigned = -1;
// A repeated point takes its index from another point of the same net in ResolveRepeatedPoints, so
// the steps that share indices with neighbours must leave it alone.
constexpr std::int32_t kRepeated = -2;

// Net indices (j·nu + i) along a side from its start: sides 0 and 1 run along v, 2 and 3 along u.
std::vector<int> SideIndices(int side, int nu, int nv) {
    std::vector<int> indices;
    int uStart, uEnd, uStep, vStart, vEnd, vStep;
    // The end values are exclusive and the steps may run either way, which is why the loops below
    // test with != and not <. A side keeps one coordinate at its start value while the other
    // walks.
    GetSideWalk(side, false, nu, nv, uStart, uEnd, uStep, vStart, vEnd, vStep);
    if (side == 0 || side == 1)
        for (int j = vStart; j != vEnd; j += vStep)
            indices.push_back(j * nu + uStart);
    else
        for (int i = uStart; i != uEnd; i += uStep)
            indices.push_back(vStart * nu + i);
    return indices;
}

// Net index of a corner numbered as by VertexuseDomainCorner.
int CornerIndex(int corner, int nu, int nv) {
    // The corners go round the net from (first u, first v) by way of last v. With nu = 4 and nv =
    // 3 the corners 0, 1, 2 and 3 are the net indices 0, 8, 11 and 3.
    switch (corner) {
    case 0:
        return 0;
    case 1:
        return (nv - 1) * nu;
    case 2:
        return (nv - 1) * nu + nu - 1;
    default:
        return nu - 1;
    }
}

// A kernel plane's face as a bilinear B-spline over the face's own domain: the same points at the same
// parameters, so the face's trims stay valid on it. Null for other surfaces.
IwBSplineSurface* PlaneFaceAsNurbs(const IwFace* face) {
    const IwSurface* surface = face ? face->GetSurface() : nullptr;
    const IwExtent2d& domain = face ? face->GetUVDomain() : IwExtent2d();
    // Writing the length tests as !(length > 0) also turns down NaN lengths, which a plain <= 0
    // would let through.
    if (!surface || !surface->IsKindOf(IW_PLANE) || domain.IsEmpty() ||
        !(domain.GetUInterval().GetLength() > 0) || !(domain.GetVInterval().GetLength() > 0))
        return nullptr;
    // The natural domain is changed on a copy, so the face's own plane stays as it is. The copy is
    // freed on return, while the NURBS form made from it belongs to the caller.
    IwSurface* copy = nullptr;
    if (surface->Copy(surface->GetContext(), copy) != IW_SUCCESS || !copy)
        return nullptr;
    std::unique_ptr<IwSurface> plane(copy);
    if (plane->SetNaturalUVDomain(domain) != IW_SUCCESS)
        return nullptr;
    return plane->CreateNurbsForm(surface->GetContext());
}

// What a face's surface gives the control-point build.
struct FaceNet {
    const Face* face = nullptr;
    // Points either at the face's own B-spline or at standIn. For a periodic face this remains the
    // surface before opening, while nu, nv and points describe the opened net.
    const IwBSplineSurface* surface = nullptr;
    // Owns the bilinear form of a planar face and must live as long as surface is used. It stays
    // null for a face that is already a B-spline.
    std::unique_ptr<IwBSplineSurface> standIn;
    int nu = 0, nv = 0;
    bool periodic[2] = {false, false};
    std::vector<Point3d> points;
    // For each net point, in the same j·nu + i order as points, its index in the B-rep's point
    // list. It is filled only when the face has been processed, and then holds no markers.
    std::vector<std::int32_t> map;
    bool processed = false;
};

// Fills the net from a planar or B-spline face. False means the face has no usable net, and
// BuildControlPoints then gives up on the whole B-rep.
bool ReadFaceNet(const Face* face, FaceNet& net) {
    const IwFace* kernelFace = face->GetIwFace();
    const IwSurface* surface = kernelFace ? kernelFace->GetSurface() : nullptr;
    if (surface && surface->IsKindOf(IW_PLANE)) {
        net.standIn.reset(PlaneFaceAsNurbs(kernelFace));
        surface = net.standIn.get();
    }
    if (!surface || !surface->IsKindOf(IW_BSPLINE_SURFACE))
        return false;
    net.face = face;
    net.surface = static_cast<const IwBSplineSurface*>(surface);
    net.periodic[0] = face->GetSideKind(0) == 3;
    net.periodic[1] = face->GetSideKind(3) == 3;
    // A periodic surface is opened on a copy before its points are read. The last argument picks
    // the direction: 0 for u, 1 for v, 2 for both. SurfaceWithPoints has to open its copy in the
    // same way, or the stored map would not fit the net.
    if (net.periodic[0] || net.periodic[1]) {
        std::unique_ptr<IwBSplineSurface> open(CopyBSplineSurface(net.surface));
        if (!open)
            return false;
        ApplyNLibSurunc(open.get(), net.periodic[0] && net.periodic[1] ? 2 : net.periodic[0] ? 0 : 1);
        return GetSurfaceControlPoints(open.get(), net.points, net.nu, net.nv);
    }
    return GetSurfaceControlPoints(net.surface, net.points, net.nu, net.nv);
}

// The side of the net's domain a use's trim runs along, or -1.
int TrimSide(const IwEdgeuse* use, const FaceNet& net) {
    int side = -1;
    return TrimCurveDomainSide(use, side, net.surface) ? side : -1;
}

// Whether the two sides carry the same points; reversed tells the order that matched.
bool SidesMatch(const FaceNet& a, int sideA, const FaceNet& b, int sideB, bool& reversed) {
    const bool alongVA = sideA <= 1, alongVB = sideB <= 1;
    const IwSurfParamType dirA = alongVA ? IW_SP_V : IW_SP_U, dirB = alongVB ? IW_SP_V : IW_SP_U;
    // Equal points are not enough: the degree, closedness and periodicity along the two sides must
    // agree too, since otherwise one shared row of points could describe different curves on the
    // two faces.
    if (a.surface->GetDegree(dirA) != b.surface->GetDegree(dirB) ||
        IsControlNetClosed(a.surface, alongVA) != IsControlNetClosed(b.surface, alongVB) ||
        a.periodic[alongVA ? 1 : 0] != b.periodic[alongVB ? 1 : 0])
        return false;
    const std::vector<int> ia = SideIndices(sideA, a.nu, a.nv), ib = SideIndices(sideB, b.nu, b.nv);
    if (ia.size() != ib.size())
        return false;
    // The same order is tried first, then the opposite one, where with four points index 0 pairs
    // with 3 and 1 with 2. The limit is on the squared distance, so points match within 1e-6.
    for (int pass = 0; pass < 2; ++pass) {
        reversed = pass == 1;
        bool same = true;
        for (size_t k = 0; k < ia.size() && same; ++k)
            same = PointDistanceSquared(a.points[ia[k]], b.points[ib[reversed ? ib.size() - 1 - k : k]]) <=
                   1e-12;
        if (same)
            return true;
    }
    return false;
}

// The columns (direction 0) or rows (1) at the end of the net that repeat its first ones: the last one of a
// closed net, the last degree-many of a periodic one.
int RepeatedRows(const Face* face, const FaceNet& net, int direction) {
    // Side 0 answers for the u direction and side 3 for v. For a periodic cubic direction with 10
    // columns the result is 3, so columns 7, 8 and 9 repeat columns 0, 1 and 2; a merely closed
    // net repeats only its last column.
    const int kind = face->GetSideKind(direction == 0 ? 0 : 3);
    if (kind == 3)
        return static_cast<int>(net.surface->GetDegree(direction == 0 ? IW_SP_U : IW_SP_V));
    return kind == 2 ? 1 : 0;
}

// Net index of point k of row r (direction 0: column r, k along v; 1: row r, k along u).
int RowIndex(const FaceNet& net, int direction, int r, int k) {
    return direction == 0 ? k * net.nu + r : r * net.nu + k;
}

// Repeated rows of a degenerate side, a closed net and a periodic net are marked before the build.
void MarkRepeatedPoints(const Face* face, const FaceNet& net, std::vector<std::int32_t>& map) {
    // All points of a degenerate side are marked, its corners included, because the whole side
    // ends up as a single entry in the list.
    for (int side = 0; side < 4; ++side)
        if (face->GetSideKind(side) == 1)
            for (int k : SideIndices(side, net.nu, net.nv))
                map[k] = kRepeated;
    for (int d = 0; d < 2; ++d) {
        const int rows = RepeatedRows(face, net, d), total = d == 0 ? net.nu : net.nv;
        for (int r = total - rows; r < total; ++r)
            for (int k = 0; k < (d == 0 ? net.nv : net.nu); ++k)
                map[RowIndex(net, d, r, k)] = kRepeated;
    }
}

// Replaces every kRepeated marker with a real index. It has to run after the unassigned points
// have been numbered, because the repeated rows copy their indices from the first rows. Degenerate
// sides go first, as a first row may itself touch one and pass its index on.
void ResolveRepeatedPoints(const Face* face, const FaceNet& net, std::vector<std::int32_t>& map,
                           std::vector<ControlPointEntry>& list) {
    for (int side = 0; side < 4; ++side) {
        if (face->GetSideKind(side) != 1)
            continue;
        const std::vector<int> indices = SideIndices(side, net.nu, net.nv);
        // A corner already has an index here only when an adjoining degenerate side was resolved
        // earlier in this loop; both sides then collapse to that one entry. Otherwise a new entry
        // is added from the side's first point.
        std::int32_t index = map[indices.front()] >= 0 ? map[indices.front()] : map[indices.back()];
        if (index < 0) {
            index = static_cast<std::int32_t>(list.size());
            list.push_back({net.points[indices.front()], 0});
        }
        for (int k : indices)
            map[k] = index;
    }
    // A net closed both ways needs both passes in turn. In a 5 × 5 net, point (4, 4) first copies
    // (0, 4), which is still marked, and so stays marked; the second pass copies (4, 0), which the
    // first pass filled from (0, 0).
    for (int d = 0; d < 2; ++d) {
        const int rows = RepeatedRows(face, net, d), total = d == 0 ? net.nu : net.nv;
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < (d == 0 ? net.nv : net.nu); ++k) {
                std::int32_t& to = map[RowIndex(net, d, total - rows + r, k)];
                if (to == kRepeated)
                    to = map[RowIndex(net, d, r, k)];
            }
    }
}

// A copy of the face's surface with its net taken from the list through the face's map.
IwBSplineSurface* SurfaceWithPoints(const Face* face, const std::vector<Point3d>& points) {
    // Rebuilds the net by the same steps as ReadFaceNet, with the plane turned into a B-spline and
    // periodic directions opened, so that its points line up one for one with the map stored on
    // the face.
    const IwSurface* surface = face->GetIwFace() ? face->GetIwFace()->GetSurface() : nullptr;
    std::unique_ptr<IwBSplineSurface> copy;
    if (surface && surface->IsKindOf(IW_PLANE))
        copy.reset(PlaneFaceAsNurbs(face->GetIwFace()));
    else if (surface && surface->IsKindOf(IW_BSPLINE_SURFACE))
        copy.reset(CopyBSplineSurface(static_cast<const IwBSplineSurface*>(surface)));
    if (!copy)
        return nullptr;
    const bool pu = face->GetSideKind(0) == 3, pv = face->GetSideKind(3) == 3;
    if (pu || pv)
        ApplyNLibSurunc(copy.get(), pu && pv ? 2 : pu ? 0 : 1);
    const std::vector<std::int32_t>& map = face->GetControlPointIndices();
    std::vector<Point3d> net(map.size());
    for (size_t k = 0; k < map.size(); ++k) {
        // A marker left in the map or an index beyond the given points stops the build with null;
        // the half-made copy is freed by its unique_ptr.
        if (map[k] < 0 || static_cast<size_t>(map[k]) >= points.size())
            return nullptr;
        net[k] = points[map[k]];
    }
    if (!SetSurfaceControlPointsFromList(copy.get(), net))
        return nullptr;
    if ((pu || pv) && !NLibIgesCopySurface(copy.get()))
        return nullptr;
    // From here the caller owns the surface and passes it to ReplaceFaceSurface.
    return copy.release();
}

} // namespace

namespace {

// Set while a proxy is made, so that the proxy (whose periodic faces are revolutions too) makes none.
thread_local bool t_makingProxy = false;

// The face's surface as a full surface of revolution when its trims bound its whole natural domain: the
// surface itself, or one recognised in its NURBS form (kept in recognised). Null otherwise.
const IwSurfOfRevolution* RevolutionOfFace(const IwFace* face,
                                           std::unique_ptr<IwSurfOfRevolution>& recognised) {
    const IwSurface* surface = face->GetSurface();
    IwExtent2d box;
    if (!surface || !GetRectangularFaceUVBox(face, box))
        return nullptr;
    const IwExtent2d natural = surface->GetNaturalUVDomain();
    auto squared = [](const IwPoint2d& a, const IwPoint2d& b) { return (a - b).Dot(a - b); };
    // Both corners of the trimmed box must lie within 1e-12 of the natural domain's corners, as
    // the limit is on the squared distance. A face that covers only part of its surface is
    // therefore not taken as a full revolution.
    if (squared(box.GetMin(), natural.GetMin()) > 1e-24 || squared(box.GetMax(), natural.GetMax()) > 1e-24)
        return nullptr;
    if (surface->IsKindOf(IW_SURF_OF_REVOLUTION))
        return static_cast<const IwSurfOfRevolution*>(surface);
    if (!surface->IsKindOf(IW_BSPLINE_SURFACE))
        return nullptr;
    IwSurfOfRevolution* revolution = nullptr;
    if (!IwSurfOfRevolution::IsNurbSurfaceSurfOfRevolution(
            GetKernelContext(), *static_cast<const IwBSplineSurface*>(surface), revolution, 1.0))
        return nullptr;
    // The returned pointer is owned by recognised in this case and by the face in the case above,
    // so the caller must keep recognised alive while using it and must not delete the result.
    recognised.reset(revolution);
    return revolution;
}

} // namespace

// Makes a second B-rep in which full revolution faces carry the NURBS surfaces of
// ConvertRevolutionToNURBS, to serve as the source of the control points. Null means that no face
// qualified or that the B-rep shares curves or surfaces, and the caller then works on this B-rep
// itself.
BRep* BRep::BuildRevolutionProxy() const {
    if (!m_brep || t_makingProxy || HasSharedGeometry(m_brep))
        return nullptr;
    // The periodic forms are made from the faces of this B-rep and put on the matching faces of a copy.
    std::vector<std::unique_ptr<IwBSplineSurface>> periodic(m_brep->GetFaceCount());
    bool any = false;
    for (size_t i = 0; i < m_brep->GetFaceCount(); ++i) {
        const IwFace* face = m_brep->GetFace(i);
        // Lives for one pass of the loop only, so the conversion to NURBS has to be finished
        // within the same pass.
        std::unique_ptr<IwSurfOfRevolution> recognised;
        const IwSurfOfRevolution* revolution = RevolutionOfFace(face, recognised);
        if (!revolution)
            continue;
        std::unique_ptr<IwBSplineSurface> nurbs(ConvertRevolutionToNURBS(revolution));
        // The new surface gets the parameter range of the old one, so that the face's trims keep
        // their meaning on it. A face that fails here keeps its surface and the others carry on.
        if (!nurbs || !ReparameterizeSurface(nurbs.get(), face->GetSurface()->GetNaturalUVDomain()))
            continue;
        periodic[i] = std::move(nurbs);
        any = true;
    }
    if (!any)
        return nullptr;
    std::unique_ptr<IwBrep> copy(CopyBrep(m_brep));
    // Surfaces are matched to the copy's faces by index alone, so a different face count rules the
    // copy out.
    if (!copy || copy->GetFaceCount() != periodic.size())
        return nullptr;
    for (size_t i = 0; i < periodic.size(); ++i)
        if (periodic[i])
            ReplaceFaceSurface(copy->GetFace(i), periodic[i].release());
    // Edges and vertices are refitted only after all the surfaces are in place, since an edge may
    // lie between two replaced faces.
    RefitBRepToSurfaces(copy.get());
    t_makingProxy = true;
    BRep* proxy = nullptr;
    try {
        proxy = CreateBRepObject(copy.release(), const_cast<BRep*>(this), nullptr, true);
    } catch (...) {
        // The flag must be cleared on the way out of an exception too; left set, it would stop
        // every later proxy on this thread.
        t_makingProxy = false;
        throw;
    }
    t_makingProxy = false;
    return proxy;
}

// Builds the point list once, on first use. Faces are handled in order, and each takes over the
// indices of processed neighbours before adding its own points: two 2 × 2 nets with a common side
// give entries 0 to 3 for the first and only 4 and 5 for the second, six in all.
void BRep::BuildControlPoints() const {
    if (m_controlPointsBuilt)
        return;
    // Set before the work starts, so a build that gives up is not tried again and the list simply
    // stays empty.
    m_controlPointsBuilt = true;
    if (!m_isProxy) {
        // With a proxy, this object's own list and its faces' maps stay unfilled, and the other
        // methods pass their calls on to the proxy. Marking it as a proxy before its build keeps
        // it from making a proxy of its own.
        if (BRep* proxy = BuildRevolutionProxy()) {
            proxy->AddRef();
            proxy->m_isProxy = true;
            m_controlPointProxy = proxy;
            proxy->BuildControlPoints();
            return;
        }
    }
    if (!m_brep || m_faces.empty())
        return;
    // Sharing follows a single radial mate per edge-use, so an edge that is not manifold, lamina
    // or wire ends the build with no points.
    for (size_t i = 0; i < m_brep->GetEdgeCount(); ++i) {
        const IwEdge* edge = m_brep->GetEdge(i);
        if (!edge->IsManifold() && !edge->IsLamina() && !edge->IsWire())
            return;
    }
    std::vector<FaceNet> nets(m_faces.size());
    std::unordered_map<const IwFace*, size_t> netOf;
    for (size_t f = 0; f < m_faces.size(); ++f) {
        if (!ReadFaceNet(m_faces[f], nets[f]))
            return;
        netOf[m_faces[f]->GetIwFace()] = f;
    }
    std::vector<ControlPointEntry> list;
    for (size_t f = 0; f < m_faces.size(); ++f) {
        FaceNet& net = nets[f];
        const Face* face = m_faces[f];
        std::vector<std::int32_t> map(static_cast<size_t>(net.nu) * net.nv, kUnassigned);
        MarkRepeatedPoints(face, net, map);
        IwTArray<IwLoopuse*> loops;
        face->GetIwFace()->GetUpwardLoopuses(loops);
        for (size_t l = 0; l < loops.GetSize(); ++l) {
            IwTArray<IwEdgeuse*> uses;
            loops[l]->GetEdgeuses(uses);
            for (size_t u = 0; u < uses.GetSize(); ++u) {
                const IwEdgeuse* use = uses[u];
                const IwEdgeuse* radial = use->GetRadial();
                // A free edge has nobody to share with. An edge with the same face on both sides
                // is a seam, whose repeated points are handled by the marks within the net.
                if (!radial || radial == use || radial->GetFace() == use->GetFace())
                    continue;
                auto other = netOf.find(radial->GetFace());
                const int side = TrimSide(use, net);
                const int otherSide = other == netOf.end() ? -1 : TrimSide(radial, nets[other->second]);
                bool reversed = false;
                // Neighbouring faces must meet along whole sides with matching points. One edge
                // that fails this leaves the entire B-rep without control points, since moving a
                // point could otherwise pull the faces apart.
                if (other == netOf.end() || side < 0 || otherSide < 0 ||
                    !SidesMatch(net, side, nets[other->second], otherSide, reversed))
                    return;
                const FaceNet& neighbour = nets[other->second];
                // The neighbour's map is final by now, so only real indices are copied. When
                // reversed, with four points, this side's first point takes the index of the other
                // side's last. Corners are part of the side, hence the skip of the vertex search.
                if (neighbour.processed) {
                    const std::vector<int> mine = SideIndices(side, net.nu, net.nv);
                    const std::vector<int> theirs = SideIndices(otherSide, neighbour.nu, neighbour.nv);
                    for (size_t k = 0; k < mine.size(); ++k)
                        if (map[mine[k]] != kRepeated)
                            map[mine[k]] = neighbour.map[theirs[reversed ? theirs.size() - 1 - k : k]];
                    continue;
                }
                // The corners may already be shared with another processed face through a vertex.
                for (const IwVertex* vertex : {use->GetStartVertex(), use->GetEndVertex()}) {
                    if (!vertex)
                        continue;
                    IwTArray<IwVertexuse*> vertexUses;
                    vertex->GetVertexuses(vertexUses);
                    int myCorner = -1;
                    std::int32_t shared = kUnassigned;
                    for (size_t k = 0; k < vertexUses.GetSize(); ++k) {
                        const IwEdgeuse* at = vertexUses[k]->GetEdgeuse();
                        int corner = -1;
                        auto owner = at ? netOf.find(at->GetFace()) : netOf.end();
                        if (owner == netOf.end() ||
                            !VertexuseDomainCorner(vertexUses[k], corner, nets[owner->second].surface))
                            continue;
                        // The vertex's uses supply both this face's corner and, from the first
                        // processed face that has the vertex at a corner of its domain, the index
                        // to share. This joins faces that touch only at a point, or whose common
                        // neighbour comes later in the order.
                        if (owner->second == f)
                            myCorner = corner;
                        else if (nets[owner->second].processed && shared < 0)
                            shared =
                                nets[owner->second]
                                    .map[CornerIndex(corner, nets[owner->second].nu, nets[owner->second].nv)];
                    }
                    if (myCorner >= 0 && shared >= 0 &&
                        map[CornerIndex(myCorner, net.nu, net.nv)] != kRepeated)
                        map[CornerIndex(myCorner, net.nu, net.nv)] = shared;
                }
            }
        }
        // What is still unassigned belongs to this face first, and gets new entries with no flags
        // set, in net order.
        for (size_t k = 0; k < map.size(); ++k)
            if (map[k] == kUnassigned) {
                map[k] = static_cast<std::int32_t>(list.size());
                list.push_back({net.points[k], 0});
            }
        ResolveRepeatedPoints(face, net, map, list);
        net.map = map;
        net.processed = true;
    }
    // The faces and the list are written only after every face has succeeded, so an early return
    // never leaves maps that point into a missing list.
    for (size_t f = 0; f < m_faces.size(); ++f)
        m_faces[f]->SetControlPointIndices(std::move(nets[f].map));
    m_controlPoints = std::move(list);
}

bool BRep::CanShowPoints() const {
    return !GetControlPoints().empty();
}

// Indices and flags refer to the proxy's list when there is one, so callers must take their
// indices from here and not from the faces of this object.
const std::vector<ControlPointEntry>& BRep::GetControlPoints() const {
    BuildControlPoints();
    return m_controlPointProxy ? m_controlPointProxy->GetControlPoints() : m_controlPoints;
}

// Returns true only when the state really changed; an index out of range or a point already in the
// wanted state gives false.
bool BRep::SetControlPointSelected(std::size_t index, bool selected) {
    BuildControlPoints();
    if (m_controlPointProxy)
        return m_controlPointProxy->SetControlPointSelected(index, selected);
    if (index >= m_controlPoints.size())
        return false;
    ControlPointEntry& entry = m_controlPoints[index];
    const bool was = (entry.flags & kControlPointSelected) != 0;
    if (was == selected)
        return false;
    entry.flags = static_cast<std::uint8_t>(selected ? entry.flags | kControlPointSelected
                                                     : entry.flags & ~kControlPointSelected);
    return true;
}

void BRep::CreateWithControlPoints(const std::vector<Point3d>& points, CComClassPtr<GeomObjectBase>* out) {
    if (!out)
        return;
    // When no B-rep can be made, out keeps what it held before.
    if (BRep* result = CreateWithNewControlPoints(points))
        out->Assign(result);
}

// The points must be as many as GetControlPoints returns and in the same order, because each face
// picks its net from them by index. This object is not changed; the new surfaces go onto a copy.
BRep* BRep::CreateWithNewControlPoints(const std::vector<Point3d>& points) const {
    BuildControlPoints();
    if (m_controlPointProxy) {
        BRep* result = m_controlPointProxy->CreateWithNewControlPoints(points);
        // The result was made from the proxy, so the properties are copied over from this object,
        // which the user knows.
        if (result)
            CopyObjectProperties(const_cast<BRep*>(this), result);
        return result;
    }
    if (!m_brep || m_controlPoints.empty() || points.size() != m_controlPoints.size())
        return nullptr;
    std::unique_ptr<IwBrep> copy(CopyBrep(m_brep));
    if (!copy || copy->GetFaceCount() != m_faces.size())
        return nullptr;
    // Gives edges curves of their own before the refit below, so that fitting one edge does not
    // depend on a curve that another edge also uses.
    UnshareEdgeCurves(copy.get());
    for (size_t f = 0; f < m_faces.size(); ++f) {
        IwBSplineSurface* surface = SurfaceWithPoints(m_faces[f], points);
        if (!surface)
            return nullptr;
        ReplaceFaceSurface(copy->GetFace(f), surface);
    }
    // Refitting waits until every face has its new surface, because the vertices and edges between
    // faces depend on more than one of them.
    RefitVerticesToSurfaces(copy.get());
    RefitEdgeCurvesToSurfaces(copy.get());
    return CreateBRepObject(copy.release(), const_cast<BRep*>(this), nullptr, false);
}

// Points that are not selected are passed on unchanged, so the count still fits the list. With
// nothing selected the result is a new B-rep with the same points; with no control points at all
// it is null.
BRep* BRep::MoveSelectedControlPoints(const Matrix4d& matrix) const {
    const std::vector<ControlPointEntry>& entries = GetControlPoints();
    std::vector<Point3d> points;
    points.reserve(entries.size());
    for (const ControlPointEntry& entry : entries)
        points.push_back((entry.flags & kControlPointSelected) ? matrix.TransformPoint(entry.point)
                                                               : entry.point);
    return CreateWithNewControlPoints(points);
}
