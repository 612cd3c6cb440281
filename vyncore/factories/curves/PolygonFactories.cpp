/*
 * Turns picked points and a side count into regular polygon and star curves. The centre-based
 * polygon and the star share ReadPolygonFrame, which checks the inputs and yields an aligned frame
 * and a radius, while the edge variant works its centre out from one side. Each ProcessObjects
 * hands its frame and sizes to a curve builder and adds the result to created; missing or
 * degenerate input leaves created as it was.
 */
#include "factories/curves/PolygonFactories.h"

#include <cmath>

#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/ObjectKinds.h"

namespace {

// An entry's position is the index passed to the input getters, so order here and in the readers
// must change together. ReadPolygonFrame reads indexes 0 to 2 for this table and the star's, which
// must keep the same kinds there.
constexpr InputDescriptor kPolygonInputs[] = {
    {FactoryInput_CoordinateFrame, u"Center"},
    {FactoryInput_Point, u"Radius"},
    {FactoryInput_Int, u"Num sides"},
    {FactoryInput_Bool, u"Circumscribed"},
};

constexpr InputDescriptor kPolygonedgeInputs[] = {
    {FactoryInput_CoordinateFrame, u"Pt A"},
    {FactoryInput_Point, u"Pt B"},
    {FactoryInput_Int, u"Num sides"},
    {FactoryInput_Bool, u"Flip"},
};

constexpr InputDescriptor kPolygonstarInputs[] = {
    {FactoryInput_CoordinateFrame, u"Center"},
    {FactoryInput_Point, u"Radius"},
    {FactoryInput_Int, u"Num sides"},
    {FactoryInput_Point, u"Second radius"},
};

constexpr double kLengthZero = 1e-12;

// A null curve is skipped, so a builder that fails adds nothing.
void Append(Curve* curve, GeomObjectVector& created) {
    if (curve)
        created.emplace_back(ToIVynGeomObject(curve));
}

} // namespace

// On false the output arguments may be partly filled, so callers must drop them.
bool ReadPolygonFrame(int& sides, ParamPlane& frame, GeometryFactoryBase* factory, double& radius) {
    std::int32_t count = 0;
    Point3d point;
    if (!factory->GetIntInput(2, count) || count < 3 || !factory->GetCoordinateFrameInput(0, frame) ||
        !factory->GetPointInput(1, point))
        return false;
    const Point3d projected = frame.ProjectPoint(point);
    radius = PointDistance(projected, frame.origin);
    if (radius <= kLengthZero)
        return false;
    // With world axes at the origin and a radius point of (3, 4, 7), the projection is (3, 4, 0):
    // radius is 5, x is (0.6, 0.8, 0) and y, z cross x, is (-0.8, 0.6, 0).
    Point3d x = projected - frame.origin;
    x.Normalize();
    Point3d y = CrossProduct(frame.zAxis, x);
    y.Normalize();
    frame.Set(frame.origin, x, y, frame.zAxis);
    sides = count;
    return true;
}

void PolygonFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kPolygonInputs, table, count);
}

void PolygonEdgeFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kPolygonedgeInputs, table, count);
}

void PolygonStarFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kPolygonstarInputs, table, count);
}

void PolygonFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    int sides = 0;
    ParamPlane frame;
    double radius = 0;
    if (!ReadPolygonFrame(sides, frame, this, radius))
        return;
    bool circumscribed = false;
    GetBoolInput(3, circumscribed);
    Append(CreateRegularPolygonObject(frame, radius, sides, circumscribed), created);
}

void PolygonEdgeFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    std::int32_t sides = 0;
    ParamPlane frame;
    Point3d b;
    if (!GetIntInput(2, sides) || sides < 3 || !GetCoordinateFrameInput(0, frame) || !GetPointInput(1, b))
        return;
    const Point3d a = frame.origin;
    const double length = PointDistance(frame.ProjectPoint(b), a);
    if (length <= kLengthZero)
        return;
    // Half a side, the apothem and the circumradius form a right triangle with the angle pi /
    // sides at the centre. For 4 sides and an edge from (0, 0) to (2, 0), half is 1, the
    // circumradius about 1.414 and the apothem 1, so the centre is (1, 1), or (1, -1) when
    // flipped.
    const double half = length / 2;
    const double circumradius = half / std::sin(M_PI / sides);
    const double apothem = std::sqrt(std::max(0.0, circumradius * circumradius - half * half));
    Point3d along = b - a;
    along.Normalize();
    Point3d side = CrossProduct(frame.zAxis, along);
    if (IsZeroVector(side))
        return;
    side.Normalize();
    bool flip = false;
    GetBoolInput(3, flip);
    const Point3d centre = MidPoint(a, b) + side * (flip ? -apothem : apothem);
    // The x axis runs from the centre to Pt A, which lines the polygon up with the picked edge.
    Point3d x = a - centre;
    if (IsZeroVector(x))
        return;
    x.Normalize();
    Point3d y = CrossProduct(frame.zAxis, x);
    y.Normalize();
    ParamPlane polygon;
    polygon.Set(centre, x, y, frame.zAxis);
    Append(CreateRegularPolygonObject(polygon, circumradius, sides, false), created);
}

void PolygonStarFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    int sides = 0;
    ParamPlane frame;
    double radius = 0;
    if (!ReadPolygonFrame(sides, frame, this, radius))
        return;
    double inner = StarPolygonInnerRadius(radius, sides);
    Point3d second;
    // Only the distance of this point from the centre counts, not its direction. Without a usable
    // point the computed inner radius stays.
    if (GetPointInput(3, second)) {
        const double distance = PointDistance(frame.ProjectPoint(second), frame.origin);
        if (distance > kLengthZero)
            inner = distance;
    }
    Append(CreateStarPolygonObject(frame, radius, inner, sides), created);
}
