// The loft factory: a surface (or, capped, a solid) through section curves, interpolated across them
// (normal and straight) or with the sections as the rows of its control net (loose).
#pragma once

#include <cstdint>
#include <vector>

#include "factory/GeometryFactoryBase.h"

class Curve;
class IwBrep;
class IwBSplineCurve;
class IwBSplineSurface;
struct CurveOrientationData;

enum LoftStyle_Type { LoftStyle_Normal = 0, LoftStyle_Loose = 1, LoftStyle_Straight = 2 };

class LoftFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"loft")
    LoftFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
    // At least two sections, all closed, the first and the last planar.
    bool CanHaveCaps();
};

// "loose" 1, "straight" 2, anything else 0, in any case.
LoftStyle_Type ParseLoftStyle(platform::WStringView text);
// The lofted B-rep of the sections (one face per segment when the sections have equally many); null when
// nothing can be made.
IwBrep* BuildLoftBrep(const std::vector<Curve*>& sections,
                      const std::vector<CurveOrientationData>& orientations, LoftStyle_Type style,
                      bool closed, int synchType, int pointCount);
// The compatible curves as the rows of a control net across them; closed rings of three or more wrap
// round. Null for fewer than two curves or curves that are not compatible.
IwBSplineSurface* MakeLooseLoftSurface(const std::vector<IwBSplineCurve*>& curves, bool closed);
