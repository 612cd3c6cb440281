#include "input/PickedPointHistory.h"

#include "display/ViewportManager.h"

void PickedPointHistory::Append(const Point3d& point, const std::vector<ObjectSnapInfo>& pointSnaps) {
    points.push_back(point);
    snaps.push_back(pointSnaps);
}

bool PickedPointHistory::Clear() {
    const bool any = !points.empty() || !snaps.empty();
    points.clear();
    snaps.clear();
    return any;
}

void PickedPointHistory::Push() {
    m_stack.push_back({std::move(points), std::move(snaps), hasPendingDistance, hasPendingAngle,
                       pendingDistance, pendingAngle});
    points.clear();
    snaps.clear();
    hasPendingDistance = hasPendingAngle = false;
}

void PickedPointHistory::Pop() {
    hasPendingDistance = hasPendingAngle = false;
    points.clear();
    snaps.clear();
    if (m_stack.empty())
        return;
    Saved& saved = m_stack.back();
    points = std::move(saved.points);
    snaps = std::move(saved.snaps);
    hasPendingDistance = saved.hasPendingDistance;
    hasPendingAngle = saved.hasPendingAngle;
    pendingDistance = saved.pendingDistance;
    pendingAngle = saved.pendingAngle;
    m_stack.pop_back();
}

// Never destroyed: its snaps hold curve segments and the B-reps they lie on, whose kernel objects must not
// be let go at exit, after the threads' kernel contexts have gone.
PickedPointHistory& GetPickedPointHistory() {
    static PickedPointHistory* const history = new PickedPointHistory;
    return *history;
}

void ClearPickedPointsAndRedraw() {
    if (GetPickedPointHistory().Clear())
        InvalidateViewports();
}
