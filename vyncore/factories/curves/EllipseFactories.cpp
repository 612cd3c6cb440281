/*
 * Builds ellipse curves from a centre with axis points, from a diameter with a third point, or
 * from two opposite corners of the enclosing rectangle. Each ProcessObjects reads its inputs by
 * their position in the matching descriptor table, derives a frame centred on the ellipse and two
 * radii, and appends the resulting curve to created. The first two factories produce a straight
 * line along the first axis while the second axis point is missing. Points or sizes that span no
 * area add nothing.
 */
#include "factories/curves/EllipseFactories.h"

#include <cmath>

#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/ObjectKinds.h"

namespace {

constexpr InputDescriptor kEllipseInputs[] = {
    {FactoryInput_Point, u"Center pt"},      {FactoryInput_Point, u"First axis pt"},
    {FactoryInput_Point, u"Second axis pt"}, {FactoryInput_Double, u"Width"},
    {FactoryInput_Double, u"Height"},
};

constexpr InputDescriptor kEllipsediameterInputs[] = {
    {FactoryInput_Point, u"First axis start"},
    {FactoryInput_Point, u"First axis end"},
    {FactoryInput_Point, u"Second axis pt"},
};

constexpr InputDescriptor kEllipsecornerInputs[] = {
    {FactoryInput_CoordinateFrame, u"Base corner"},
    {FactoryInput_Point, u"Other corner"},
    {FactoryInput_Double, u"Width"},
    {FactoryInput_Double, u"Height"},
};

// The cast is unchecked, so this getter belongs only in the table that EllipseFactory itself
// returns.
HRESULT GetLastCalculatedWidth(GeometryFactoryBase* factory, Variant* result) {
    *result = Variant::Double(static_cast<EllipseFactory*>(factory)->lastCalculatedWidth);
    return S_OK;
}

HRESULT GetLastCalculatedHeight(GeometryFactoryBase* factory, Variant* result) {
    *result = Variant::Double(static_cast<EllipseFactory*>(factory)->lastCalculatedHeight);
    return S_OK;
}

const FactoryPropertyEntry kEllipseMembersEntries[] = {
    {u"lastCalculatedWidth", &GetLastCalculatedWidth, nullptr},
    {u"lastCalculatedHeight", &GetLastCalculatedHeight, nullptr},
};
const FactoryPropertyTable kEllipseMembers = MakePropertyTable(kEllipseMembersEntries);

// Typed sizes at or below this count as not given in EllipseFactory; the corner factory compares
// magnitudes with it, since its sizes may be negative.
constexpr double kSizeZero = 1e-12;

void Append(Curve* curve, GeomObjectVector& created) {
    if (curve)
        created.emplace_back(ToIVynGeomObject(curve));
}

// The ellipse frame at the centre with x along the first axis and y towards the second axis point, and
// the second radius (the point's distance from the first axis). False when the three points are collinear
// or two of them coincide.
bool SecondAxisFrame(const Point3d& centre, const Point3d& axisBase, const Point3d& first,
                     const Point3d& second, ParamPlane& frame, double& secondRadius) {
    Point3d x = first - axisBase, v = second - axisBase;
    if (IsZeroVector(x) || IsZeroVector(v))
        return false;
    x.Normalize();
    v.Normalize();
    // The cross product of two unit vectors vanishes when they are parallel, so this catches a
    // second point lying on the first axis line.
    Point3d n = CrossProduct(x, v);
    if (IsZeroVector(n))
        return false;
    n.Normalize();
    Point3d y = CrossProduct(x, n);
    if (IsZeroVector(y))
        return false;
    y.Normalize();
    // y is x × (x × v), which points away from the second point, so the dot product is negative
    // and abs makes it a length. With x = (1,0,0) and the second point at (0,3,0) from the base, y
    // is (0,-1,0), the product is -3 and the radius is 3.
    secondRadius = std::abs(y.Dot(second - axisBase));
    frame.Set(centre, x, y, CrossProduct(x, y));
    return true;
}

} // namespace

void EllipseFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kEllipseInputs, table, count);
}

void EllipseDiameterFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kEllipsediameterInputs, table, count);
}

void EllipseCornerFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kEllipsecornerInputs, table, count);
}

const FactoryPropertyTable* EllipseFactory::GetPropertyTable() const {
    return &kEllipseMembers;
}

void EllipseFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    Point3d c, f, s;
    if (!GetPointInput(0, c) || !GetPointInput(1, f))
        return;
    double width = 0, height = 0;
    const bool hasWidth = GetDoubleInput(3, width) && width > kSizeZero;
    const bool hasHeight = GetDoubleInput(4, height) && height > kSizeZero;
    if (GetPointInput(2, s)) {
        ParamPlane frame;
        double r2 = 0;
        // The second point is needed for the plane even when a height is typed, so a collinear
        // point yields nothing.
        if (!SecondAxisFrame(c, c, f, s, frame, r2))
            return;
        // A typed width is a full axis length and overrides the distance to the first point: with
        // width 10 and that point 3 away, the radius is 5. The point then only gives the
        // direction.
        const double r1 = hasWidth ? width / 2 : PointDistance(f, c);
        if (hasHeight)
            r2 = height / 2;
        lastCalculatedWidth = 2 * r1;
        lastCalculatedHeight = 2 * r2;
        Append(CreateEllipseObject(frame, r1, r2), created);
        return;
    }
    Point3d axis = f - c;
    if (IsZeroVector(axis))
        return;
    // The line previews the first semi-axis, so a typed width moves its end to half that width
    // from the centre.
    if (hasWidth) {
        axis.Normalize();
        f = c + axis * (width / 2);
    }
    lastCalculatedWidth = 2 * PointDistance(f, c);
    Append(CreateLineObject(c, f), created);
}

void EllipseDiameterFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    Point3d a, b, s;
    if (!GetPointInput(0, a) || !GetPointInput(1, b))
        return;
    if (!GetPointInput(2, s)) {
        if (!IsZeroVector(b - a))
            Append(CreateLineObject(a, b), created);
        return;
    }
    ParamPlane frame;
    double r2 = 0;
    // The radius is the distance of s from the diameter, so s need not lie on the ellipse. With a
    // = (0,0,0), b = (6,0,0) and s = (1,2,0), the centre is (3,0,0) and the radii are 3 and 2.
    if (SecondAxisFrame(MidPoint(a, b), a, b, s, frame, r2))
        Append(CreateEllipseObject(frame, PointDistance(a, b) / 2, r2), created);
}

void EllipseCornerFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    ParamPlane frame;
    if (!GetCoordinateFrameInput(0, frame))
        return;
    double w = 0, h = 0;
    if (!GetDoubleInput(2, w))
        w = 0;
    if (!GetDoubleInput(3, h))
        h = 0;
    Point3d corner;
    // Zero stands for a size not given, and only such a size is taken from the corner point; a
    // typed one wins. The local coordinates keep their sign, which tells on which side of the base
    // corner the ellipse lies.
    if ((w == 0 || h == 0) && GetPointInput(1, corner)) {
        if (w == 0)
            w = frame.LocalX(corner);
        if (h == 0)
            h = frame.LocalY(corner);
    }
    if (std::abs(w) <= kSizeZero || std::abs(h) <= kSizeZero)
        return;
    // The sizes must be measured before this line, because it moves the origin from the base
    // corner to the centre. With w = -4 and h = 2 the centre lies at local (-2, 1), and the radii
    // below become 2 and 1.
    frame.origin = frame.PointAtUV(w / 2, h / 2);
    Append(CreateEllipseObject(frame, std::abs(w / 2), std::abs(h / 2)), created);
}
