// The point-stream picker: while the left button is held over a viewport, every cursor position at least
// 5 pixels from the last kept one adds a point of the construction plane (grid-snapped), and each kept
// point becomes a new point input of every bound factory, which updates. The release finishes the wait.
//
// This class holds the stream and the mouse handling; its script face (PointStreamPickerObject) adds the
// wait and the IVynPointStreamPicker members.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "com/Dispatch.h"
#include "com/Unknown.h"
#include "geometry/BasePoint3D.h"

class Viewport;

class PointStreamPicker {
public:
    PointStreamPicker() {
        m_screenPoints.reserve(1000);
        m_points.reserve(1000);
    }

    // What the picker asks of its owner: ending the wait with "finished", and cancelling it with the reason
    // "other" (unless it is cancelled already).
    void SetOwner(std::function<void()> finish, std::function<void()> cancelOther) {
        m_finish = std::move(finish);
        m_cancelOther = std::move(cancelOther);
    }

    // Both lists are emptied at the start of every wait.
    void BeginWait();
    void AddStreamPoint(Viewport* viewport, int x, int y, const Point3d& point);

    void OnLButtonDown(Viewport* viewport, int x, int y);
    void OnMouseMove(Viewport* viewport, int x, int y);
    void OnLButtonUp(Viewport* viewport, int x, int y);
    void OnCancelMode();
    // Before an ordinary cancel and at the end of a wait.
    void ReleaseCapture();

    std::size_t NumPoints() const { return m_points.size(); }
    const std::vector<Point3d>& GetPoints() const { return m_points; }
    const std::vector<std::pair<std::int32_t, std::int32_t>>& GetScreenPoints() const {
        return m_screenPoints;
    }
    bool IsCapturing() const { return m_capturing; }

    std::vector<ComPtr<IDispatch>> targets;

private:
    std::vector<std::pair<std::int32_t, std::int32_t>> m_screenPoints;
    std::vector<Point3d> m_points;
    bool m_capturing = false;
    std::function<void()> m_finish, m_cancelOther;
};
