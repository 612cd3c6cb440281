// Checks of surface results against OpenCASCADE: distances of sampled points from a B-rep's faces.
#pragma once

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>

#include <algorithm>
#include <cmath>

#include "SolidTestSupport.h"
#include "geometry/Curve.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwFace.h"

// Distance of a point from the B-rep's shape.
inline double DistanceToShape(BRep* brep, const IwPoint3d& p) {
    BRepExtrema_DistShapeShape dist(ShapeOf(brep), BRepBuilderAPI_MakeVertex(gp_Pnt(p.x, p.y, p.z)).Vertex());
    return dist.IsDone() ? dist.Value() : 1e300;
}

// The largest distance from the B-rep of n + 1 points spread over the kernel curve's interval.
inline double CurveDeviationFromShape(BRep* brep, const IwCurve* curve, int n) {
    const IwExtent1d iv = curve->GetNaturalInterval();
    double worst = 0;
    for (int k = 0; k <= n; ++k) {
        IwPoint3d p;
        curve->EvaluatePoint(iv.GetMin() + (iv.GetMax() - iv.GetMin()) * k / n, p);
        worst = std::max(worst, DistanceToShape(brep, p));
    }
    return worst;
}

// The same for every segment of a curve object.
inline double CurveDeviationFromShape(BRep* brep, const Curve* curve, int n) {
    double worst = 0;
    for (size_t i = 0; i < curve->GetSegmentCount(); ++i)
        worst = std::max(worst, CurveDeviationFromShape(brep, curve->GetSegment(i)->GetIwCurve(), n));
    return worst;
}

// Every face that is not planar (planar faces are caps, trimmed within their plane) sampled on an (n + 1)²
// grid of its domain; f gets each point.
template <class F> void SampleFaces(BRep* brep, int n, F f) {
    IwBrep* kernel = brep->GetIwBrep();
    for (size_t k = 0; k < kernel->GetFaceCount(); ++k) {
        IwFace* face = kernel->GetFace(k);
        if (face->GetSurface()->IsKindOf(IW_PLANE))
            continue;
        const IwExtent2d d = face->GetUVDomain();
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j) {
                const double u = d.GetMin().x + (d.GetMax().x - d.GetMin().x) * i / n;
                const double v = d.GetMin().y + (d.GetMax().y - d.GetMin().y) * j / n;
                IwPoint3d p;
                if (face->GetSurface()->EvaluatePoint(IwPoint2d(u, v), p) == IW_SUCCESS)
                    f(p);
                else
                    ADD_FAILURE() << "no point at " << u << ", " << v;
            }
    }
}
