// One object-snap hit: which kind of snap, on which object (or pair of objects), at which curve
// parameter and how far from the cursor on screen. Copies share the two objects (counted references).
#pragma once

#include <cfloat>
#include <cstdint>

#include "com/Unknown.h"
#include "geometry/BasePoint3D.h"
#include "objectmodel/GeomObjectInterfaces.h"
#include "platform/Text.h"

// A parameter not computed yet.
inline constexpr double kSnapParameterNotComputed = DBL_MAX;

struct ObjectSnapInfo {
    double screenDist = 0; // squared pixel distance to the cursor; 0 when not measured
    ComPtr<IVynGeomObject> object;
    ComPtr<IVynGeomObject> otherObject; // the second object of a two-object snap
    double parameter = kSnapParameterNotComputed;
    double otherParameter = kSnapParameterNotComputed;
    std::int32_t type = ObjectSnap_None; // an ObjectSnap_Type
    Point3d point;

    ObjectSnapInfo() = default;
    // A snap of a kind at a point, on no object.
    ObjectSnapInfo(ObjectSnap_Type kind, const Point3d& at) : type(kind), point(at) {}
    // A snap on one object at a known parameter.
    ObjectSnapInfo(double squaredScreenDist, IVynGeomObject* on, double t, ObjectSnap_Type kind,
                   const Point3d& at)
        : screenDist(squaredScreenDist), object(on), parameter(t), otherParameter(0), type(kind), point(at) {}

    // False for the kinds that carry no curve parameter (None, Cen, Pt). Otherwise computes each missing
    // parameter of a curve-segment object from the point and tells whether that worked; parameters of
    // other objects stay as the producer stored them.
    bool ResolveCurveParameters();
};

// Finds the parameter of a point on a curve segment's curve (closest point within 1e-5). By default the
// segment's own kernel curve answers; tests put their own finder in its place, and null finds nothing.
using CurveParameterFinder = bool (*)(IVynGeomObject* segment, const Point3d& point, double* parameter);
void SetCurveParameterFinder(CurveParameterFinder finder);
CurveParameterFinder GetCurveParameterFinder();

// False for None, Origin, Cen, Pt and OnSrf, which do not lie on a curve.
bool IsSnapKindOnCurve(std::int32_t type);
// The display name of a snap kind in the current language; empty for kinds without a name.
platform::WString SnapKindName(std::int32_t type);
