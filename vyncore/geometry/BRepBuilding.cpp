#include "geometry/BRepBuilding.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <unordered_map>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "geometry/BRepCleanup.h"
#include "geometry/BRepTransforms.h"
#include "geometry/NLib.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwFace.h"
#include "kernel/topo/IwFaceuse.h"
#include "kernel/topo/IwRegion.h"
#include "kernel/topo/IwShell.h"

namespace {

IwRegion* RegionOf(const IwFaceuse* use) {
    return use && use->GetShell() ? use->GetShell()->GetRegion() : nullptr;
}

// The face's two sides lie in different regions and not both void.
bool BoundsSolidRegion(const IwFace* face) {
    IwRegion* a = RegionOf(face->GetFaceuse(0));
    IwRegion* b = RegionOf(face->GetFaceuse(1));
    if (!a || !b || a == b)
        return false;
    return !(a->IsVoid() && b->IsVoid());
}

size_t FindRoot(std::vector<size_t>& parent, size_t i) {
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

size_t CountNonVoidRegions(const IwBrep* brep) {
    IwTArray<IwRegion*> regions;
    brep->GetRegions(regions);
    size_t count = 0;
    for (size_t i = 0; i < regions.GetSize(); ++i)
        count += regions[i]->IsVoid() ? 0 : 1;
    return count;
}

bool HasNonManifoldEdge(const IwBrep* brep) {
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i) {
        const IwEdge* edge = brep->GetEdge(i);
        if (!edge->IsManifold() && !edge->IsLamina())
            return true;
    }
    return false;
}

} // namespace

IwBrep* MakeBRepFromSurface(IwSurface* surface) {
    if (!surface)
        return nullptr;
    if (surface->IsKindOf(IW_BSPLINE_SURFACE) &&
        !static_cast<IwBSplineSurface*>(surface)->PassesValidityCheck()) {
        delete surface;
        return nullptr;
    }
    SnapDegenerateSurfaceSides(surface);
    IwBrep* brep = new IwBrep(surface->GetContext());
    IwFace* face = nullptr;
    if (brep->CreateFaceFromSurface(surface, face) != IW_SUCCESS) {
        delete brep;
        return nullptr;
    }
    return brep;
}

IwBrep* MakeBRepFromSurfaces(const std::vector<IwSurface*>& surfaces) {
    if (surfaces.empty())
        return nullptr;
    std::unique_ptr<IwBrep> working(new IwBrep(surfaces.front()->GetContext()));
    bool failed = false;
    for (IwSurface* surface : surfaces) {
        // The B-rep takes each surface handed to it, also on failure; those after a failure are freed here.
        IwFace* face = nullptr;
        if (failed)
            delete surface;
        else if (!surface || working->CreateFaceFromSurface(surface, face) != IW_SUCCESS)
            failed = true;
    }
    if (failed)
        return nullptr;
    SewBRep(working.get(), false);
    return CopyBrep(working.get());
}

void SplitSurfaceAtParameters(const IwBSplineSurface* surface, const std::vector<double>& parameters,
                              bool vDirection, std::vector<IwBSplineSurface*>& pieces) {
    if (!surface)
        return;
    std::unique_ptr<IwBSplineSurface> rest(CopyBSplineSurface(surface));
    for (double t : parameters) {
        if (!rest)
            return;
        const IwExtent2d domain = rest->GetNaturalUVDomain();
        const IwExtent1d along = vDirection ? domain.GetVInterval() : domain.GetUInterval();
        if (!(t > along.GetMin() && t < along.GetMax()))
            continue;
        std::unique_ptr<IwBSplineSurface> before(CopyBSplineSurface(rest.get()));
        std::unique_ptr<IwBSplineSurface> after(CopyBSplineSurface(rest.get()));
        const IwExtent2d first = vDirection
                                     ? IwExtent2d(domain.GetUInterval(), IwExtent1d(along.GetMin(), t))
                                     : IwExtent2d(IwExtent1d(along.GetMin(), t), domain.GetVInterval());
        const IwExtent2d second = vDirection
                                      ? IwExtent2d(domain.GetUInterval(), IwExtent1d(t, along.GetMax()))
                                      : IwExtent2d(IwExtent1d(t, along.GetMax()), domain.GetVInterval());
        if (!before || !after || before->SetNaturalUVDomain(first) != IW_SUCCESS ||
            after->SetNaturalUVDomain(second) != IW_SUCCESS)
            continue;
        pieces.push_back(before.release());
        rest = std::move(after);
    }
    if (rest)
        pieces.push_back(rest.release());
}

IwBrep* MakeBRepFromSurfaceSplitAt(IwBSplineSurface* surface, bool vDirection,
                                   const std::vector<double>& parameters) {
    if (!surface)
        return nullptr;
    if (parameters.empty())
        return MakeBRepFromSurface(surface);
    SnapDegenerateSurfaceSides(surface);
    std::vector<IwBSplineSurface*> pieces;
    SplitSurfaceAtParameters(surface, parameters, vDirection, pieces);
    delete surface;
    return MakeBRepFromSurfaces(std::vector<IwSurface*>(pieces.begin(), pieces.end()));
}

IwBrep* CopyFacesToNewBRep(const IwBrep* source, const std::vector<IwFace*>& faces) {
    if (!source)
        return nullptr;
    std::vector<bool> keep(source->GetFaceCount(), false);
    for (size_t i = 0; i < source->GetFaceCount(); ++i)
        keep[i] = std::find(faces.begin(), faces.end(), source->GetFace(i)) != faces.end();
    IwBrep* copy = CopyBrep(source);
    if (!copy)
        return nullptr;
    if (copy->GetFaceCount() != keep.size()) {
        delete copy;
        return nullptr;
    }
    // The copy keeps the source's face order.
    std::vector<IwFace*> drop;
    for (size_t i = 0; i < keep.size(); ++i)
        if (!keep[i])
            drop.push_back(copy->GetFace(i));
    DeleteBRepFaces(copy, drop);
    return copy;
}

IwBrep* CopyFaceToNewBRep(IwFace* face) {
    if (!face || !face->GetBrep())
        return nullptr;
    return CopyFacesToNewBRep(face->GetBrep(), {face});
}

void ExtractSolidRegions(const IwBrep* brep, std::vector<IwBrep*>& pieces) {
    if (!brep)
        return;
    IwTArray<IwRegion*> regions;
    brep->GetRegions(regions);
    for (size_t i = 0; i < regions.GetSize(); ++i) {
        if (regions[i]->IsVoid())
            continue;
        IwBrep* copy = CopyBrep(brep);
        if (!copy)
            continue;
        IwTArray<IwRegion*> copied;
        copy->GetRegions(copied);
        if (copied.GetSize() != regions.GetSize() || copy->MakeManifold(copied[i]) != IW_SUCCESS) {
            delete copy;
            continue;
        }
        IwTArray<IwRegion*> after;
        copy->GetRegions(after);
        if (after.GetSize() != regions.GetSize()) {
            delete copy;
            continue;
        }
        DeleteWireEdges(copy);
        DeleteShellVertices(copy);
        CleanBRepEdges(copy);
        pieces.push_back(copy);
    }
}

void CollectConnectedFaceGroups(const IwBrep* brep, std::vector<std::vector<IwFace*>>& groups) {
    groups.clear();
    if (!brep)
        return;
    std::unordered_map<const IwFace*, size_t> index;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i)
        index[brep->GetFace(i)] = i;
    std::vector<size_t> parent(brep->GetFaceCount());
    std::iota(parent.begin(), parent.end(), size_t{0});
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i) {
        const IwEdge* edge = brep->GetEdge(i);
        if (!edge->IsManifold())
            continue;
        IwTArray<IwFace*> faces;
        edge->GetFaces(faces);
        for (size_t k = 1; k < faces.GetSize(); ++k) {
            auto a = index.find(faces[0]), b = index.find(faces[k]);
            if (a != index.end() && b != index.end())
                parent[FindRoot(parent, a->second)] = FindRoot(parent, b->second);
        }
    }
    std::unordered_map<size_t, size_t> groupOfRoot;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
        size_t root = FindRoot(parent, i);
        auto [it, added] = groupOfRoot.emplace(root, groups.size());
        if (added)
            groups.emplace_back();
        groups[it->second].push_back(brep->GetFace(i));
    }
}

void SeparateBRep(IwBrep* brep, std::vector<IwBrep*>& pieces) {
    if (!brep)
        return;
    if (brep->IsManifoldSolid() && CountNonVoidRegions(brep) == 1) {
        DeleteWireEdges(brep);
        DeleteShellVertices(brep);
        CleanBRepEdges(brep);
        pieces.push_back(brep);
        return;
    }
    ExtractSolidRegions(brep, pieces);
    std::vector<IwFace*> solidFaces;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i)
        if (BoundsSolidRegion(brep->GetFace(i)))
            solidFaces.push_back(brep->GetFace(i));
    DeleteBRepFaces(brep, solidFaces);
    DeleteWireEdges(brep);
    DeleteShellVertices(brep);
    std::vector<std::vector<IwFace*>> groups;
    CollectConnectedFaceGroups(brep, groups);
    for (const std::vector<IwFace*>& group : groups) {
        IwBrep* copy = CopyFacesToNewBRep(brep, group);
        if (!copy)
            continue;
        CleanBRepEdges(copy);
        if (!HasNonManifoldEdge(copy)) {
            pieces.push_back(copy);
            continue;
        }
        delete copy;
        for (IwFace* face : group)
            if (IwBrep* single = CopyFacesToNewBRep(brep, {face})) {
                CleanBRepEdges(single);
                pieces.push_back(single);
            }
    }
    delete brep;
}

bool IsPlanarBSplineSurface(const IwSurface* surface, IwVector3d* point, IwVector3d* normal) {
    if (!surface)
        return false;
    const bool plane = surface->IsKindOf(IW_PLANE);
    if (!plane && !surface->IsKindOf(IW_BSPLINE_SURFACE))
        return false;
    const IwExtent2d domain = surface->GetNaturalUVDomain();
    const IwPoint2d centre(domain.GetUInterval().GetMid(), domain.GetVInterval().GetMid());
    IwPoint3d p;
    IwVector3d n;
    if (surface->EvaluatePoint(centre, p) != IW_SUCCESS || surface->EvaluateNormal(centre, n) != IW_SUCCESS)
        return false;
    const double length = std::sqrt(n.Dot(n));
    if (!(length > 0))
        return false;
    n = n / length;
    if (!plane) {
        const auto* nurbs = static_cast<const IwBSplineSurface*>(surface);
        const long nu = nurbs->GetNumberControlPoints(IW_SP_U), nv = nurbs->GetNumberControlPoints(IW_SP_V);
        for (long j = 0; j < nv; ++j)
            for (long i = 0; i < nu; ++i)
                if (std::abs((nurbs->GetControlPoint(i, j) - p).Dot(n)) > 0.0005)
                    return false;
    }
    if (point)
        *point = p;
    if (normal)
        *normal = n;
    return true;
}

bool IsPlanarFace(const IwFace* face, IwVector3d* point, IwVector3d* normal) {
    return face && IsPlanarBSplineSurface(face->GetSurface(), point, normal);
}

namespace {

const IwBSplineSurface* AsBSplineSurface(const IwSurface* surface) {
    return surface && surface->IsKindOf(IW_BSPLINE_SURFACE) ? static_cast<const IwBSplineSurface*>(surface)
                                                            : nullptr;
}

// The net as homogeneous quadruples, u fastest.
bool ReadNet4D(const IwBSplineSurface* surface, std::vector<double>& net, int& nu, int& nv) {
    nu = static_cast<int>(surface->GetNumberControlPoints(IW_SP_U));
    nv = static_cast<int>(surface->GetNumberControlPoints(IW_SP_V));
    if (nu <= 0 || nv <= 0)
        return false;
    net.resize(4 * static_cast<size_t>(nu) * nv);
    return surface->GetControlPointsExpert(1, 0, nu - 1, 0, nv - 1, 4, 4L * nu, net.data()) == IW_SUCCESS;
}

// Indices (j·nu + i) of the control points along a side, from its start.
std::vector<int> SideIndices(int side, int nu, int nv) {
    std::vector<int> indices;
    if (side == 0 || side == 1)
        for (int j = 0; j < nv; ++j)
            indices.push_back(j * nu + (side == 0 ? 0 : nu - 1));
    else if (side == 2 || side == 3)
        for (int i = 0; i < nu; ++i)
            indices.push_back((side == 2 ? 0 : nv - 1) * nu + i);
    return indices;
}

} // namespace

bool GetSurfaceControlPoints(const IwSurface* surface, std::vector<Point3d>& points, int& nu, int& nv,
                             bool reuse) {
    std::vector<double> net;
    const IwBSplineSurface* nurbs = AsBSplineSurface(surface);
    if (!nurbs || !ReadNet4D(nurbs, net, nu, nv))
        return false;
    const size_t count = static_cast<size_t>(nu) * nv;
    if (!reuse)
        points.resize(count);
    else if (points.size() < count)
        points.resize(std::max<size_t>(2 * count, 500));
    for (size_t k = 0; k < count; ++k) {
        const double* p = &net[4 * k];
        const double w = p[3] != 0 ? p[3] : 1.0;
        points[k] = Point3d(p[0] / w, p[1] / w, p[2] / w);
    }
    return true;
}

bool GetSurfaceControlPoints4D(const IwSurface* surface, std::vector<double>& points, int& nu, int& nv) {
    const IwBSplineSurface* nurbs = AsBSplineSurface(surface);
    return nurbs && ReadNet4D(nurbs, points, nu, nv);
}

bool IsSurfaceSideDegenerate(const IwSurface* surface, int side, double distance) {
    std::vector<Point3d> points;
    int nu = 0, nv = 0;
    if (side < 0 || side > 3 || !GetSurfaceControlPoints(surface, points, nu, nv))
        return false;
    const std::vector<int> indices = SideIndices(side, nu, nv);
    const Point3d first = points[indices.front()];
    for (int k : indices)
        if (PointDistanceSquared(points[k], first) > distance * distance)
            return false;
    return true;
}

bool SnapDegenerateSurfaceSides(IwSurface* surface) {
    const IwBSplineSurface* nurbs = AsBSplineSurface(surface);
    std::vector<double> net;
    int nu = 0, nv = 0;
    if (!nurbs || !ReadNet4D(nurbs, net, nu, nv))
        return false;
    IwExtent3d box;
    const double tolerance = GetGeometryTolerance();
    if (surface->CalculateBoundingBox(surface->GetNaturalUVDomain(), box) != IW_SUCCESS ||
        !(box.GetMin().DistanceBetween(box.GetMax()) > 10 * tolerance))
        return false;
    auto point = [&](int k) {
        const double* p = &net[4 * k];
        const double w = p[3] != 0 ? p[3] : 1.0;
        return Point3d(p[0] / w, p[1] / w, p[2] / w);
    };
    bool changed = false;
    for (int side = 0; side < 4; ++side) {
        const std::vector<int> indices = SideIndices(side, nu, nv);
        const Point3d first = point(indices.front());
        bool within = true, exact = true;
        for (int k : indices) {
            const double d2 = PointDistanceSquared(point(k), first);
            within = within && d2 <= tolerance * tolerance;
            exact = exact && d2 == 0;
        }
        if (!within || exact)
            continue;
        for (int k : indices) {
            double* p = &net[4 * k];
            p[0] = first.x * p[3], p[1] = first.y * p[3], p[2] = first.z * p[3];
        }
        changed = true;
    }
    if (changed)
        SetSurfaceControlPointsHomogeneous(static_cast<IwBSplineSurface*>(surface), net.data(),
                                           static_cast<size_t>(nu) * nv);
    return changed;
}

bool IsControlNetClosed(const IwSurface* surface, bool vDirection) {
    const IwBSplineSurface* nurbs = AsBSplineSurface(surface);
    std::vector<double> net;
    int nu = 0, nv = 0;
    if (!nurbs || !ReadNet4D(nurbs, net, nu, nv))
        return false;
    const std::vector<int> first = SideIndices(vDirection ? 2 : 0, nu, nv);
    const std::vector<int> last = SideIndices(vDirection ? 3 : 1, nu, nv);
    for (size_t k = 0; k < first.size(); ++k)
        for (int c = 0; c < 4; ++c)
            if (std::abs(net[4 * first[k] + c] - net[4 * last[k] + c]) > 1e-12)
                return false;
    return true;
}

bool IsSurfacePeriodic(const IwSurface* surface, bool vDirection) {
    const IwBSplineSurface* nurbs = AsBSplineSurface(surface);
    if (!nurbs)
        return false;
    const IwSurfParamType direction = vDirection ? IW_SP_V : IW_SP_U;
    const int degree = static_cast<int>(nurbs->GetDegree(direction));
    const int count = static_cast<int>(nurbs->GetNumberControlPoints(direction));
    if (degree <= 1 || count - degree <= 2)
        return false;
    const IwExtent2d domain = nurbs->GetNaturalUVDomain();
    const IwExtent1d along = vDirection ? domain.GetVInterval() : domain.GetUInterval();
    const IwExtent1d across = vDirection ? domain.GetUInterval() : domain.GetVInterval();
    for (int k = 1; k <= 5; ++k) {
        const double c = across.Evaluate(k / 6.0);
        IwVector3d a[6], b[6];
        const IwPoint2d start = vDirection ? IwPoint2d(c, along.GetMin()) : IwPoint2d(along.GetMin(), c);
        const IwPoint2d end = vDirection ? IwPoint2d(c, along.GetMax()) : IwPoint2d(along.GetMax(), c);
        if (nurbs->Evaluate(start, 2, a) != IW_SUCCESS || nurbs->Evaluate(end, 2, b) != IW_SUCCESS)
            return false;
        const int picks[3] = {0, vDirection ? 2 : 1, vDirection ? 5 : 3};
        for (int pick : picks) {
            const IwVector3d d = a[pick] - b[pick];
            if (std::abs(d.x) > 1e-5 || std::abs(d.y) > 1e-5 || std::abs(d.z) > 1e-5)
                return false;
        }
    }
    std::unique_ptr<IwBSplineSurface> open(CopyBSplineSurface(nurbs));
    if (!open)
        return false;
    ApplyNLibSurunc(open.get(), vDirection ? 1 : 0);
    std::vector<double> net;
    int nu = 0, nv = 0;
    if (!ReadNet4D(open.get(), net, nu, nv))
        return false;
    const int rows = vDirection ? nv : nu, width = vDirection ? nu : nv;
    auto at = [&](int row, int k) -> const double* {
        return vDirection ? &net[4 * (static_cast<size_t>(row) * nu + k)]
                          : &net[4 * (static_cast<size_t>(k) * nu + row)];
    };
    for (int r = 0; r < degree; ++r)
        for (int k = 0; k < width; ++k)
            for (int c = 0; c < 4; ++c)
                if (std::abs(at(r, k)[c] - at(rows - degree + r, k)[c]) > 1e-5)
                    return false;
    // Interior knots of the natural run: the first 2·degree − 2 intervals repeat at the end.
    const std::vector<double>& knots = open->GetKnots(direction);
    if (knots.size() < 4)
        return false;
    std::vector<double> inner(knots.begin() + 1, knots.end() - 1);
    const int intervals = 2 * degree - 2;
    const int n = static_cast<int>(inner.size()) - 1;
    if (n < intervals)
        return false;
    for (int i = 0; i < intervals; ++i) {
        const double first = inner[i + 1] - inner[i];
        const double last = inner[n - intervals + i + 1] - inner[n - intervals + i];
        if (std::abs(first - last) > 1e-5)
            return false;
    }
    return true;
}

std::unordered_map<const IwFace*, bool> CollectTwoSidedFaces(const IwBrep* brep) {
    std::unordered_map<const IwFace*, bool> reversed;
    if (!brep)
        return reversed;
    std::vector<const IwFace*> twoSided;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
        const IwFace* face = brep->GetFace(i);
        const IwFaceuse* up = face->GetUpwardFaceuse();
        const IwFaceuse* down = up ? up->GetOtherFaceuse() : nullptr;
        const IwRegion* upRegion = RegionOf(up);
        const IwRegion* downRegion = RegionOf(down);
        if (!upRegion || !downRegion)
            continue;
        // A face-use faces out of the region of its shell.
        if (upRegion->IsVoid() != downRegion->IsVoid())
            reversed[face] = upRegion->IsVoid();
        else
            twoSided.push_back(face);
    }
    for (const IwFace* face : twoSided) {
        if (reversed.count(face))
            continue;
        const IwShell* shell = face->GetUpwardFaceuse()->GetShell();
        IwFaceuse* first = shell ? shell->GetFirstFaceuse() : nullptr;
        if (!first)
            continue;
        IwFaceuse* start = first->GetFace() ? first->GetFace()->GetUpwardFaceuse() : first;
        std::vector<IwFaceuse*> connected;
        CollectConnectedFaceuses(start, connected);
        std::unordered_map<const IwFaceuse*, bool> gathered;
        for (const IwFaceuse* use : connected)
            gathered[use] = true;
        for (const IwFaceuse* use : connected) {
            const IwFace* other = use->GetFace();
            if (other && !reversed.count(other))
                reversed[other] = !gathered.count(other->GetUpwardFaceuse());
        }
        if (!reversed.count(face))
            reversed[face] = false;
    }
    return reversed;
}
