// The blend factory: a surface between two edges of B-reps, tangent or curvature continuous with their
// faces, or a curve between ends of two curves.
#pragma once

#include <cstdint>
#include <vector>

#include "factory/GeometryFactoryBase.h"

class Curve;
struct CurveOrientationData;

class BlendFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"blend")
    BlendFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

// "g1" 0, "g2" 1, "g3" 2 in any case; anything else 1.
int ParseBlendContinuity(platform::WStringView text);
// The records of two curves to blend: by the picked halves when both were picked by a click, else by the
// nearest pair of ends (start–start, start–end, end–start, end–end; the first of equals).
std::vector<CurveOrientationData> BlendCurveOrientations(const Curve* a, const Curve* b);
// The blend curve between the curves' ends chosen by the records (an end of a reversed curve, the start of
// another), appended to created; nothing for closed curves.
void BlendCurveBetweenCurves(const Curve* a, const Curve* b,
                             const std::vector<CurveOrientationData>& orientations, int continuity,
                             double bulge, GeometryFactoryBase* factory, GeomObjectVector& created);
