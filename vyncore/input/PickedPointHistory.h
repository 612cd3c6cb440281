// The points picked so far in the running command, each with the snaps that held there, the distance and
// angle typed before a picker existed, and a stack of saved states for nested waits.
#pragma once

#include <vector>

#include "geometry/ObjectSnapInfo.h"

class PickedPointHistory {
public:
    std::vector<Point3d> points;
    std::vector<std::vector<ObjectSnapInfo>> snaps;
    bool hasPendingDistance = false;
    double pendingDistance = 0;
    bool hasPendingAngle = false;
    double pendingAngle = 0; // degrees

    void Append(const Point3d& point, const std::vector<ObjectSnapInfo>& pointSnaps);
    // Empties the points and snap lists; true when any were stored.
    bool Clear();
    // A nested wait starts empty: the points, snaps and pending values go onto the stack.
    void Push();
    // Back to the state before the matching Push; picks made since are dropped.
    void Pop();
    std::size_t Depth() const { return m_stack.size(); }

private:
    struct Saved {
        std::vector<Point3d> points;
        std::vector<std::vector<ObjectSnapInfo>> snaps;
        bool hasPendingDistance, hasPendingAngle;
        double pendingDistance, pendingAngle;
    };
    std::vector<Saved> m_stack;
};

PickedPointHistory& GetPickedPointHistory();
// Clears the history and redraws the viewports when anything was stored (the command manager calls it when
// a command starts).
void ClearPickedPointsAndRedraw();
