// The plane factories (rectangular planar surfaces) and the planar surface from curves.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"
#include "geometry/PlaneEquation.h"

class PlaneFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"plane")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class PlaneCenterFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"planecenter")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class Plane3PtsFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"plane3pts")
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class PlanarSrfFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"planarsrf")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

// Plane arithmetic with the model tolerance t = 0.001.
// |value| <= t / 2.
bool IsPointOnPlane(const PlaneEquation& plane, const Point3d& point);
// Normals within 1° and the point of a nearest the origin on b within t / 2.
bool ArePlanesCoincident(const PlaneEquation& a, const PlaneEquation& b);
bool PlanesFromPointNormals(const Point3d& p1, const Point3d& n1, const Point3d& p2, const Point3d& n2);
// Newell's normal of the closed polygon (unit) and the points' centre; false for fewer than two points or
// points on one line.
bool FitPlaneToPoints(const Point3d* points, std::size_t count, Point3d& centre, Point3d& normal);
