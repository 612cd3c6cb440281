// Conversion between the geometry records of 3DM archives and kernel geometry, and from 3DM model
// objects to document objects (points, curves, B-reps) with their attributes and the program's user data.
//
// Conversions from the archive never change their input. Every conversion that cannot make its result
// says so (null, or a result with the reason), so that a reader can count and report what it left out.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "com/Guid.h"
#include "file3dm/ON_Base.h"
#include "geometry/CComClassPtr.h"
#include "kernel/geom/IwExtent.h"
#include "kernel/geom/IwVector.h"
#include "platform/Text.h"

class GeomObjectBase;
class IwBrep;
class IwBSplineCurve;
class IwBSplineSurface;
class IwCurve;
class IwSurface;
class ON_3dmObjectAttributes;
class ON_Brep;
class ON_Curve;
class ON_NurbsCurve;
class ON_NurbsSurface;
class ON_Object;
class ON_Surface;

// Highest degree the conversion accepts.
inline constexpr int kMax3dmConversionDegree = 28;

// How a surface's 3DM parameters map onto the kernel surface's: per direction either the identity or the
// angle map of a circular direction that the kernel holds as rational quadratic spans.
struct SurfaceParameterMap {
    struct Direction {
        bool arc = false;
        double t0 = 0.0, t1 = 1.0;
        int spans = 1;
        double halfSpanTan = 1.0; // tan of a quarter of a span's angle
        double Map(double t) const;
    };
    Direction u, v;
    bool IsIdentity() const { return !u.arc && !v.arc; }
};

// A kernel B-spline curve of the record's shape, in the calling thread's kernel context. Lines keep their
// domain; arcs and circles are exact rational curves; everything else keeps its parameterisation (clamped
// when the record is not). `dimension` 2 or 3 forces that dimension (0 keeps the record's). Null when the
// degree is above kMax3dmConversionDegree or the record is not a valid curve.
IwBSplineCurve* CurveFromOnNurbsCurve(const ON_Curve& curve, int dimension = 0);
// A kernel B-spline surface of the record's shape. `map` receives how the record's parameters reach the
// surface's (identity for NURBS, plane, sum surfaces; the angle map for surfaces of revolution).
IwBSplineSurface* SurfaceFromOnSurface(const ON_Surface& surface, SurfaceParameterMap* map = nullptr);
// A kernel B-rep of the record's topology and geometry; null with the reason when it cannot be built.
// Faces, edges and vertices keep the record's order.
IwBrep* BrepFromOnBrep(const ON_Brep& brep, std::string* why = nullptr);

// The reverse conversions, for saving.
// With an interval, the part of the curve over it (curves of unbounded kinds, such as lines, need one).
std::unique_ptr<ON_NurbsCurve> OnNurbsCurveFromKernelCurve(const IwCurve* curve,
                                                           const IwExtent1d* interval = nullptr);
// With a domain inside the surface's, the part of the surface over it.
std::unique_ptr<ON_NurbsSurface> OnNurbsSurfaceFromKernelSurface(const IwSurface* surface,
                                                                 const IwExtent2d* domain = nullptr);
std::unique_ptr<ON_Brep> OnBrepFromKernelBrep(const IwBrep* brep, std::string* why = nullptr);

// The unit tangent of the kernel curve through the archive's NURBS evaluation, from below (fromBelow) or
// above at a knot; the zero vector when the curve cannot be converted or the derivative vanishes.
IwVector3d CurveUnitTangentAt(const IwBSplineCurve* curve, double t, bool fromBelow);

// Ids between the archive and the document.
GUID GuidFromOnUuid(const ON_UUID& id);
ON_UUID OnUuidFromGuid(const GUID& id);

// What the reader hands to each conversion.
struct ModelObjectTarget {
    std::vector<CComClassPtr<GeomObjectBase>>* objects = nullptr;
    const ON_3dmObjectAttributes* attributes = nullptr;
    bool foreignFile = true;
};

// A solid written as an outer shell plus cavity B-reps, collected during one read.
struct PendingSolid {
    IwBrep* outer = nullptr;
    bool hidden = false, locked = false, selected = false, history = false;
    std::int32_t expectedCavities = 0;
    platform::WString historyText;
    std::vector<std::uint8_t> stateBytes;
    std::vector<IwBrep*> cavities;
    const ON_3dmObjectAttributes* attributes = nullptr;
};
using PendingSolidMap = std::map<ON_UUID, PendingSolid>;

enum ModelObjectConversion_Type {
    // One or more document objects were made.
    ModelObjectConversion_Converted = 0,
    // A kind the document does not represent (meshes, annotations, ...).
    ModelObjectConversion_Unsupported = 1,
    // A kind the document represents whose geometry could not be converted.
    ModelObjectConversion_Failed = 2,
    // Held for a solid whose other shells have not been read yet.
    ModelObjectConversion_Pending = 3,
};

struct ModelObjectConversion {
    ModelObjectConversion_Type result = ModelObjectConversion_Unsupported;
    // Objects appended to the target's list.
    int made = 0;
    std::string why;
};

// Converts one model object into document objects appended to the target's list (not added to the
// document). hidden, locked and selected come from the reader; scale is applied to the geometry.
ModelObjectConversion ModelObjectToGeomObject(const ON_Object& object,
                                              const ON_3dmObjectAttributes& attributes, bool hidden,
                                              bool locked, bool selected, double scale,
                                              PendingSolidMap& pendingSolids,
                                              const ModelObjectTarget& target);
// Adds every solid still waiting for its cavities as separate B-reps; the map is emptied.
int AddIncompleteSolids(PendingSolidMap& pendingSolids, const ModelObjectTarget& target);
// Frees the kernel B-reps of a map that is given up.
void ClearPendingSolids(PendingSolidMap& pendingSolids);
