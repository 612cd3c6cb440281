// One record per edge of a B-rep: the edge's samples, made once at one curve angle for every face that uses
// the edge, and per face use the vertex numbers that the face's mesh gave them.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "geometry/BasePoint3D.h"
#include "kernel/geom/IwVector.h"

class IwBrep;
class IwEdge;
class IwEdgeuse;
class IwFace;

// The samples of one edge in edge order: parameters on the edge's curve and the 3D points there. The first
// and last points are the exact points of the edge's vertices.
struct EdgeSamples {
    std::vector<double> parameters;
    std::vector<BasePoint3D<double>> points;
    bool degenerate = false; // the edge has no curve (a pole); every point is the vertex
};

struct EdgeSamplingRecord {
    std::atomic<int32_t> useCounter{0};
    IwFace* faces[2] = {nullptr, nullptr};
    uint8_t reversed[2] = {0, 0};
    IwEdgeuse* edgeUses[2] = {nullptr, nullptr};
    std::vector<double> crossingParameters[2];
    std::vector<double> sampleParameters[2];
    std::vector<int32_t> vertexNumbers[2];
    EdgeSamples samples;
    bool sampled = false;

    // Records one face's side of the edge: its samples' parameters, vertex numbers and crossings.
    // False when both sides are taken already.
    bool DepositSide(IwFace* face, bool reversedSide, IwEdgeuse* edgeUse,
                     const std::vector<double>& parameters, const std::vector<int32_t>& numbers,
                     const std::vector<double>& crossings);
};

class EdgeSamplingMap {
public:
    EdgeSamplingMap() = default;
    EdgeSamplingMap(const EdgeSamplingMap&) = delete;
    EdgeSamplingMap& operator=(const EdgeSamplingMap&) = delete;

    EdgeSamplingRecord* Find(const IwEdge* edge);
    EdgeSamplingRecord& Insert(IwEdge* edge);
    size_t GetCount() const { return m_records.size(); }
    void Clear() { m_records.clear(); }
    double GetCurveAngle() const { return m_curveAngle; }
    void SetCurveAngle(double degrees) { m_curveAngle = degrees; }

private:
    std::map<const IwEdge*, EdgeSamplingRecord> m_records;
    double m_curveAngle = 10.0;
};

// Samples an edge's curve over the edge's interval so that consecutive samples turn by at most the angle.
// Deterministic: every caller gets the same samples for the same edge and angle. False when the curve cannot
// be evaluated.
bool SampleEdge(const IwEdge* edge, double curveAngleDegrees, EdgeSamples& samples);

// One record per edge of the B-rep, each sampled at the curve angle of the mesh settings (floored at 1
// degree), so that all faces of an edge get the same vertices along it. Also prepares the kernel objects of
// the faces so that they can then be meshed on several threads at once.
void BuildEdgeSamplingMap(IwBrep* brep, EdgeSamplingMap* map);
// The same for the edges of the given faces of a B-rep alone (the faces to be meshed). Given a test of
// whether an edge is another moved (and by how much), an edge that is a moved copy of one sampled before
// in this call (a curved one of the same kind, among the latest few) takes that edge's samples moved: the
// same parameters, its own vertices at the ends.
using MovedEdgeTest = bool (*)(const IwEdge* model, const IwEdge* edge, IwVector3d& offset);
void BuildEdgeSamplingMap(const std::vector<IwFace*>& faces, EdgeSamplingMap* map,
                          MovedEdgeTest movedCopy = nullptr);
