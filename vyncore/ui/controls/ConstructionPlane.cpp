#include "ui/controls/ConstructionPlane.h"

#include "display/ViewportManager.h"
#include "display/ViewportServices.h"
#include "document/DocumentServices.h"
#include "input/PointPicker.h"
#include "ui/PropertiesPanel.h"

#include <cmath>

namespace {

ParamPlane WorldFrame() {
    return ParamPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
}

bool Finite(const Point3d& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

ConstructionPlaneState& GetConstructionPlaneState() {
    static ConstructionPlaneState* state = new ConstructionPlaneState();
    return *state;
}

const ParamPlane& GetConstructionPlane() {
    return GetConstructionPlaneState().plane;
}

bool IsValidConstructionFrame(const ParamPlane& p) {
    if (!Finite(p.origin) || !Finite(p.xAxis) || !Finite(p.yAxis) || !Finite(p.zAxis))
        return false;
    constexpr double tol = 1e-9;
    const auto unit = [](const Point3d& v) { return std::fabs(v.Dot(v) - 1) <= 1e-9 * 2; };
    if (!unit(p.xAxis) || !unit(p.yAxis) || !unit(p.zAxis))
        return false;
    if (std::fabs(p.xAxis.Dot(p.yAxis)) > tol || std::fabs(p.yAxis.Dot(p.zAxis)) > tol ||
        std::fabs(p.zAxis.Dot(p.xAxis)) > tol)
        return false;
    const Point3d z = CrossProduct(p.xAxis, p.yAxis);
    return (z - p.zAxis).Dot(z - p.zAxis) <= tol * tol * 100;
}

bool SetConstructionPlane(const ParamPlane& plane) {
    if (!IsValidConstructionFrame(plane))
        return false;
    GetConstructionPlaneState().plane = plane;
    InvalidateViewports();
    InvalidatePropertiesPanel(); // its boxes are in the plane's coordinates
    return true;
}

void ResetConstructionPlane() {
    ConstructionPlaneState& state = GetConstructionPlaneState();
    const bool changed = !(state.plane == WorldFrame());
    state = ConstructionPlaneState();
    if (changed) {
        InvalidateViewports();
        InvalidatePropertiesPanel();
    }
}

bool IsCustomConstructionPlane() {
    return !(GetConstructionPlane() == WorldFrame());
}

void InstallConstructionPlaneHooks() {
    ViewportServices& viewports = GetViewportServices();
    viewports.getConstructionPlane = [] { return GetConstructionPlane(); };
    viewports.constructionPlaneForAllViews = [] { return GetConstructionPlaneState().applyToAllViews; };
    GetDocumentServices().getConstructionPlane = [] { return GetConstructionPlane(); };
    GetPointPickerSettings().globalConstructionPlane = [](ParamPlane* plane) {
        if (!IsCustomConstructionPlane())
            return false;
        if (plane)
            *plane = GetConstructionPlane();
        return true;
    };
}
