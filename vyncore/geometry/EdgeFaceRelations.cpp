/*
 * Relates points and edges to a face through the kernel's nearest points, normals and trim curves.
 * The point test looks only at the untrimmed surface, the binormal uses the trimmed face to choose
 * its sign, and the iso-line test works in the surface's parameter space. The functions keep no
 * state and leave their outputs unwritten when they return false.
 */
#include "geometry/EdgeFaceRelations.h"

#include <algorithm>

#include "core/Tolerances.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/KernelQueries.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/topo/IwEdgeuse.h"
#include "kernel/topo/IwFace.h"

bool IsPointOnFaceSurface(const Face* face, const Point3d& point, double tolerance, double* u, double* v) {
    const IwFace* kernelFace = face ? face->GetIwFace() : nullptr;
    if (!kernelFace || !kernelFace->GetSurface())
        return false;
    IwPoint2d uv;
    Point3d closest;
    if (!ClosestPointOnSurface(kernelFace->GetSurface(), point, uv, &closest))
        return false;
    if (PointDistance(closest, point) > tolerance)
        return false;
    if (u)
        *u = uv.x;
    if (v)
        *v = uv.y;
    return true;
}

bool EdgeBinormalIntoFace(const Curve* edge, const Face* face, Point3d* binormal) {
    if (!edge || !face || (edge->GetFace1() != face && edge->GetFace2() != face))
        return false;
    const Point3d start = edge->GetStartPoint();
    Point3d tangent = edge->GetStartTangent();
    IwPoint2d uv;
    // A start point ten tolerances or more away from the trimmed face takes its uv from the
    // untrimmed surface instead.
    if (!face->IsPointOnFace(start, 10 * GetGeometryTolerance(), &uv) &&
        !ClosestPointOnSurface(face->GetIwFace()->GetSurface(), start, uv))
        return false;
    const Point3d normal = face->GetNormalAt(uv.x, uv.y);
    Point3d b = CrossProduct(normal, tangent);
    if (VectorLengthSquared(b) < kZeroLengthSquared)
        return false;
    b.Normalize();
    // Which side is the face's: a small step across the edge lands on it.
    const double step = std::max(10 * GetGeometryTolerance(), 1e-3 * edge->GetLength());
    // With tolerance 0.001 and length 50 the step is max(0.01, 0.05) = 0.05 and this limit is
    // 0.002. The step is at least five times the limit, so a probe beside the face does not pass
    // merely for being near the edge. If both probes hit or both miss, b stays normal x tangent.
    const double onFace = 2 * GetGeometryTolerance();
    if (!face->IsPointOnFace(start + b * step, onFace, nullptr) &&
        face->IsPointOnFace(start - b * step, onFace, nullptr))
        b = -b;
    *binormal = b;
    return true;
}

bool FindEdgeIsoBoundary(const IwEdgeuse* use, int& direction, bool& increasing) {
    const IwCurve* trim = use ? use->GetUVTrimCurve() : nullptr;
    const IwFace* face = use ? use->GetFace() : nullptr;
    if (!trim || !face || !face->GetSurface())
        return false;
    const IwExtent2d domain = face->GetUVDomain();
    IwExtent3d box;
    if (trim->CalculateBoundingBox(trim->GetNaturalInterval(), box) != IW_SUCCESS)
        return false;
    const IwPoint3d start = trim->GetStartPoint(), end = trim->GetEndPoint();
    const double width = domain.GetMax().x - domain.GetMin().x,
                 height = domain.GetMax().y - domain.GetMin().y;
    // In a trim curve x is u and y is v. For a u domain from 0 to 10 the limit is 1e-5, so a trim
    // from (10, 0) to (10, 4) gives direction 0 with increasing true.
    if (box.GetMax().x - box.GetMin().x < 1e-6 * width) {
        direction = 0;
        increasing = end.y > start.y;
        return true;
    }
    if (box.GetMax().y - box.GetMin().y < 1e-6 * height) {
        direction = 1;
        increasing = end.x > start.x;
        return true;
    }
    return false;
}
