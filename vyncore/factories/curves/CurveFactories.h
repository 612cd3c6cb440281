// The factories that make one curve from picked points: control points ("curve"), points to pass through
// ("interpcurve") and a freehand stroke ("sketchcurve"). Their scripts append the inputs: per point a
// Point input, for the first two optionally followed by a Bool input that flags the point a corner.
#pragma once

#include <cstdint>
#include <vector>

#include "factory/GeometryFactoryBase.h"

class CurveFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"curve")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class InterpCurveFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"interpcurve")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class SketchCurveFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"sketchcurve")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

struct CurvePointRecord {
    double x = 0, y = 0, z = 0;
    unsigned char corner = 0;
};

// The points from which one curve segment is made; periodic only for the whole closed sequence with a
// smooth seam.
struct CurvePointRun {
    std::vector<Point3d> points;
    bool periodic = false;
};

// The point sequence from the input at first on: each Point input, with the Bool input after it as its
// corner flag; a point repeating the last kept one is dropped with its flag. Stops at the first input that
// is not a point.
bool ReadCurvePointInputs(std::uint32_t first, GeometryFactoryBase* factory,
                          std::vector<CurvePointRecord>& records);
// The runs from corner to corner (a smooth seam of a closed sequence joins the last and first run); false
// for fewer than 2 records. periodic: the sequence is one periodic run.
bool SplitCurvePointRuns(const std::vector<CurvePointRecord>& records, std::vector<CurvePointRun>& runs,
                         bool& periodic);
// The screen positions of the picked points of all inputs; false when an input is not a picked point.
bool ReadPickedScreenPoints(GeometryFactoryBase* factory, std::vector<Point3d>& samples);
// The points of the inputs from first on, consecutive repeats dropped; false when one is not a point.
bool ReadPointInputs(std::vector<Point3d>& points, GeometryFactoryBase* factory, std::uint32_t first);
// Whether a stroke of these screen samples comes back to close on itself.
bool IsSketchStrokeClosed(const std::vector<Point3d>& samples);
