// Small B-reps and measurements shared by the B-rep algorithm tests.
#pragma once

#include <gtest/gtest.h>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include <cmath>
#include <memory>

#include "core/KernelContext.h"
#include "geometry/BRepTransforms.h"
#include "geometry/BasePoint3D.h"
#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/topo/IwBrep.h"

namespace brepalg {

using BrepPtr = std::unique_ptr<IwBrep>;

// The placement takes an origin, an X axis and a Y axis, so with world X and Y passed here the
// frame's Z is world +Z and only its position varies.
inline IwAxis2Placement FrameAt(double x, double y, double z) {
    return IwAxis2Placement(IwPoint3d(x, y, z), IwVector3d(1, 0, 0), IwVector3d(0, 1, 0));
}

// The point (x, y, z) is the low corner rather than the centre: a box at x = 5 with dx = 1 spans 5
// to 6. A failed creation is recorded as a test failure, yet the B-rep is still returned, so
// callers carry on with whatever it holds.
inline BrepPtr MakeBox(double x, double y, double z, double dx, double dy, double dz) {
    BrepPtr brep(new IwBrep(GetKernelContext()));
    EXPECT_EQ(IwPrimitiveCreation(brep.get()).CreateBox(FrameAt(x, y, z), dx, dy, dz), IW_SUCCESS);
    return brep;
}

inline BrepPtr MakeSphere(double radius, const IwAxis2Placement& frame = IwAxis2Placement()) {
    BrepPtr brep(new IwBrep(GetKernelContext()));
    EXPECT_EQ(IwPrimitiveCreation(brep.get()).CreateSphere(radius, 0, 360, frame), IW_SUCCESS);
    return brep;
}

inline BrepPtr MakeCylinder(double radius, double height) {
    BrepPtr brep(new IwBrep(GetKernelContext()));
    // A cone with the same radius at both ends is a cylinder, here swept through the full turn
    // from the origin along +Z.
    EXPECT_EQ(IwPrimitiveCreation(brep.get()).CreateCone(height, radius, radius, 0, 360, FrameAt(0, 0, 0)),
              IW_SUCCESS);
    return brep;
}

// Gives the face B-spline trims and edge curves (over the edges' intervals) in place of exact forms.
inline void MakeFaceCurvesBSpline(IwFace* face) {
    IwTArray<IwLoopuse*> loops;
    face->GetUpwardLoopuses(loops);
    for (IwLoopuse* loop : loops) {
        IwTArray<IwEdgeuse*> uses;
        loop->GetEdgeuses(uses);
        for (IwEdgeuse* use : uses) {
            IwEdge* edge = use->GetEdge();
            const IwExtent1d interval = edge->GetInterval();
            // Trim and edge curve are both rebuilt over the edge's own interval, so one parameter
            // value still addresses matching places on the two.
            IwCurve* trim =
                IwCurve::CreateFromGeom2d(GetKernelContext(), use->GetUVTrimCurve()->GetGeom2dCurve(),
                                          interval.GetMin(), interval.GetMax());
            IwCurve* curve = IwCurve::CreateFromGeom(GetKernelContext(), edge->GetCurve()->GetGeomCurve(),
                                                     interval.GetMin(), interval.GetMax());
            // A fatal assertion returns from this function only, which is why it has to return
            // void. The caller goes on, with the uses visited so far already converted.
            ASSERT_TRUE(trim && trim->IsKindOf(IW_BSPLINE_CURVE) && curve &&
                        curve->IsKindOf(IW_BSPLINE_CURVE));
            use->SetUVTrimCurve(trim);
            // SetCurve hands back the curve it displaces, and that one has to be freed here.
            delete edge->SetCurve(curve);
        }
    }
}

// A rectangle [0, u1 - u0] × [0, v1 - v0] on a NURBS plane whose domain is the given one, its trims on
// that domain.
inline BrepPtr NurbsRectangleOverDomain(double u0, double u1, double v0, double v1) {
    const struct { double u0, u1, v0, v1; } c{u0, u1, v0, v1};
    BrepPtr brep(CreateRectangleBRep(BaseParamPlane<double>(), c.u1 - c.u0, c.v1 - c.v0));
    IwFace* face = brep->GetFace(0);
    // Moving the origin back by (u0, v0) cancels the domain's offset, so parameter (u, v) lands on
    // (u - u0, v - v0). For u from 2 to 5, u = 2 gives x = 0 and u = 5 gives x = 3, and the edges
    // can stay where they are in space.
    IwBSplineSurface* surface = NewPlaneSurface(GetKernelContext(), {-c.u0, -c.v0, 0}, {1, 0, 0}, {0, 1, 0},
                                                0, 0, IwExtent2d(c.u0, c.v0, c.u1, c.v1));
    EXPECT_TRUE(surface);
    if (!surface)
        return brep;
    // The rectangle's trims run over [0, width] × [0, height] of its plane.
    ReplaceFaceSurface(face, surface);
    // The trims become B-splines first and are then shifted to follow the new domain: with u0 = 2
    // and u1 = 5, a trim running over 0 to 3 moves to 2 to 5. The edge curves get no such shift.
    MakeFaceCurvesBSpline(face);
    IwTransform shift = IwTransform::Translation({c.u0, c.v0, 0});
    IwTArray<IwLoopuse*> loops;
    face->GetUpwardLoopuses(loops);
    for (IwLoopuse* loop : loops) {
        IwTArray<IwEdgeuse*> uses;
        loop->GetEdgeuses(uses);
        for (IwEdgeuse* use : uses)
            use->GetUVTrimCurve()->Transform(shift);
    }
    face->SetUVDomain(IwExtent2d(c.u0, c.v0, c.u1, c.v1));
    return brep;
}

// A bilinear patch through four corners: (u, v) = (0, 0), (1, 0), (0, 1), (1, 1).
inline IwBSplineSurface* BilinearSurface(const Point3d& p00, const Point3d& p10, const Point3d& p01,
                                         const Point3d& p11) {
    // The caller receives a raw pointer and owns the surface.
    auto* surface = new IwBSplineSurface(GetKernelContext());
    const double knots[4] = {0, 0, 1, 1};
    // The net is laid out with u running fastest: a step in u skips 3 doubles and a step in v
    // skips 6, which are the two strides passed to SetExpert. With degree 1 both ways, (0.5, 0.5)
    // evaluates to the average of the four corners.
    const double net[12] = {p00.x, p00.y, p00.z, p10.x, p10.y, p10.z,
                            p01.x, p01.y, p01.z, p11.x, p11.y, p11.z};
    EXPECT_EQ(surface->SetExpert(1, 1, 0, 0, 4, knots, 4, knots, false, 3, 6, net), IW_SUCCESS);
    return surface;
}

// The signed volume OpenCASCADE finds for the B-rep's image: negative when its faces face inwards.
inline double VolumeOf(IwBrep& brep) {
    GProp_GProps props;
    // The 1e-9 is the relative error requested of the integration; with no density set, the mass
    // is the volume.
    BRepGProp::VolumeProperties(ToTopoDS(brep).m_sShape, props, 1e-9);
    return props.Mass();
}

// The tolerance is inclusive, the first match ends the search, and a B-rep without vertices gives
// false.
inline bool HasVertexAt(const IwBrep& brep, const IwPoint3d& p, double tolerance = 1e-9) {
    for (size_t i = 0; i < brep.GetVertexCount(); ++i)
        if (brep.GetVertex(i)->GetPoint().DistanceBetween(p) <= tolerance)
            return true;
    return false;
}

// Each coordinate is checked by itself, so a failure names the axis, and the points may be up to
// √3 times the tolerance apart.
inline void ExpectNear(const Point3d& a, const Point3d& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace brepalg
