// Results of solves (closest points, intersections): what was hit and the parameters there.
#pragma once

#include "kernel/IwObject.h"
#include "kernel/geom/IwTArray.h"

#include <vector>

// The parameters at one end of a solution; a point solution has equal start and end.
using IwSolutionEnd = std::vector<double>;

enum IwSolutionType_Type : int32_t {
    IW_ST_POINT = 0,    // an isolated solution
    IW_ST_INTERVAL = 1, // a run of solutions from m_vStart to m_vEnd (overlaps)
};

class IwSolution {
public:
    IwSolution() = default;
    IwSolution(IwObject* object, IwSolutionEnd end, double distance)
        : m_pObject(object), m_vStart(end), m_vEnd(std::move(end)), m_dDistance(distance) {}

    // The object the solution lies on (a face, edge or vertex for topology solves; the curve or surface
    // for geometry solves) and, for two-object solves, the second one.
    IwObject* m_pObject = nullptr;
    IwObject* m_pObject2 = nullptr;
    IwSolutionType_Type m_eType = IW_ST_POINT;
    // Parameters: curve t in [0]; surface (u, v) in [0], [1]; two-curve solves (t0, t1) then the point.
    IwSolutionEnd m_vStart;
    IwSolutionEnd m_vEnd;
    // Distance between the solved objects at the solution (0 for intersections).
    double m_dDistance = 0;
};

using IwSolutionArray = IwTArray<IwSolution>;

// Solve operations.
enum IwSolveOperation_Type : long {
    IW_SO_INTERSECT = 2,         // a place where two curves meet (local solves)
    IW_SO_MINIMIZE = 3,          // closest points (global minimum distance)
    IW_SO_MAXIMIZE = 4,          // farthest points
    IW_SO_MINIMIZE_TO_LINE = 13, // closest points to the line through the point along a direction
    IW_SO_EXTREMA = 20,          // every local extremum of the distance
    IW_SO_TANGENT_CIRCLE = 30,   // the circle of a given radius touching two curves (local solves)
    // The solves that take a parameter (the overloads with one); there 20 means touching circles:
    IW_SO_AT_DISTANCE = 6,       // points of a curve at the distance from a point
    IW_SO_TOUCHING_CIRCLES = 20, // every circle of the radius touching two curves (global curve solves)
};
