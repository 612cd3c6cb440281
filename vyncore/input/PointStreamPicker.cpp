/*
 * Turns a left-button drag into a stream of points and feeds each kept point to the bound
 * factories as it arrives. A press takes the mouse capture and sets m_capturing; moves then go
 * through AddStreamPoint, which filters them against the last kept point. The drag ends in
 * ReleaseCapture, followed by the finish callback on button up, or the cancel callback on a second
 * press or a cancel-mode notice. BeginWait must run before a new stream, since nothing else here
 * empties the lists.
 */
#include "input/PointStreamPicker.h"

#include "display/Viewport.h"
#include "factory/ActiveFactories.h"
#include "geometry/PickedPoint.h"
#include "input/PointPicker.h"
#include "objectmodel/FactoryInterfaces.h"

void PointStreamPicker::BeginWait() {
    m_screenPoints.clear();
    m_points.clear();
}

void PointStreamPicker::AddStreamPoint(Viewport* viewport, int x, int y, const Point3d& point) {
    if (!m_screenPoints.empty()) {
        const double dx = double(x) - m_screenPoints.back().first,
                     dy = double(y) - m_screenPoints.back().second;
        if (dx * dx + dy * dy < 25)
            return;
    }
    // Different pixels can land on the same grid-snapped point, so a point within 1e-12 of the
    // last one is dropped too.
    if (!m_points.empty() && PointDistanceSquared(m_points.back(), point) < 1e-24)
        return;
    // Both lists grow together, so an index names the same sample in each.
    m_screenPoints.emplace_back(x, y);
    m_points.push_back(point);
    if (targets.empty())
        return;
    (void)viewport; // the viewport's script face is not handed out yet
    ComPtr<PickedPoint> picked = NewPickedPoint(point, double(x), double(y), {}, nullptr);
    const Variant value = Variant::Dispatch(static_cast<IVynPoint*>(picked.Get()));
    bool any = false;
    // The loop walks a copy, so a factory call that changes targets cannot upset the iteration.
    const std::vector<ComPtr<IDispatch>> bound = targets;
    for (const ComPtr<IDispatch>& target : bound) {
        ComPtr<IVynGeometryFactory> factory = QueryAs<IVynGeometryFactory>(target.Get());
        if (!factory)
            continue;
        std::uint32_t n = 0;
        // The count read before the new input is made is that input's index: with 3 inputs, n is
        // 3.
        if (FAILED(factory->get_numInputs(&n)) || FAILED(factory->createInputType(FactoryInput_Point)) ||
            FAILED(factory->setInput(n, value)))
            continue;
        any = true;
    }
    if (any)
        UpdateActiveFactories();
}

void PointStreamPicker::OnLButtonDown(Viewport* viewport, int x, int y) {
    if (m_capturing) {
        ReleaseCapture();
        if (m_cancelOther)
            m_cancelOther();
        return;
    }
    if (!viewport)
        return;
    ViewportSetCapture(viewport->GetHwnd());
    // The drag counts as running even if the pick below finds no point.
    m_capturing = true;
    Point3d point;
    if (viewport->PickCPlanePoint(x, y, &point))
        AddStreamPoint(viewport, x, y, point);
}

void PointStreamPicker::OnMouseMove(Viewport* viewport, int x, int y) {
    const PointPickerSettings& settings = GetPointPickerSettings();
    Point3d point;
    if (!viewport || !viewport->PickCPlanePoint(x, y, &point)) {
        if (settings.clearPointTextFields)
            settings.clearPointTextFields();
        return;
    }
    if (settings.setPointTextFields)
        settings.setPointTextFields(point, nullptr, nullptr);
    if (m_capturing) {
        AddStreamPoint(viewport, x, y, point);
        viewport->InvalidateIfDocumentChanged();
        viewport->Update();
    }
}

void PointStreamPicker::OnLButtonUp(Viewport*, int, int) {
    if (!m_capturing)
        return;
    ReleaseCapture();
    if (m_finish)
        m_finish();
}

void PointStreamPicker::OnCancelMode() {
    if (!m_capturing)
        return;
    ReleaseCapture();
    if (m_cancelOther)
        m_cancelOther();
}

void PointStreamPicker::ReleaseCapture() {
    if (m_capturing) {
        // Cleared before the system call, so a cancel notice raised by the release finds no drag
        // to end.
        m_capturing = false;
        ViewportReleaseCapture();
    }
}
