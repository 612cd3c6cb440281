// A curve projected onto a plane along its normal.
#include <GeomProjLib.hxx>
#include <Geom_Plane.hxx>
#include <Standard_Failure.hxx>

#include "kernel/geom/IwCurve.h"

IwCurve* IwCurve::CreatePlaneProjection(IwContext& context, const IwPoint3d& planePoint,
                                        const IwVector3d& normal) const {
    // The limit is on the squared length, so normals shorter than 1e-12 are refused before gp_Dir,
    // which raises an exception on a zero vector.
    if (normal.LengthSquared() < 1e-24)
        return nullptr;
    try {
        Handle(Geom_Curve) curve = GetGeomCurve();
        if (curve.IsNull())
            return nullptr;
        const gp_Dir direction(normal.x, normal.y, normal.z);
        Handle(Geom_Plane) plane =
            new Geom_Plane(gp_Pnt(planePoint.x, planePoint.y, planePoint.z), direction);
        // The plane's own normal is the projection direction. Standard_True keeps the curve's
        // parametrization, which is why the natural interval of this curve can bound the projected
        // one below.
        Handle(Geom_Curve) projected = GeomProjLib::ProjectOnPlane(curve, plane, direction, Standard_True);
        const IwExtent1d interval = GetNaturalInterval();
        return CreateFromGeom(context, projected, interval.GetMin(), interval.GetMax());
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}
