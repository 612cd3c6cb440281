/*
 * Keeps the program's one construction plane together with its two view flags. A new plane is
 * checked, stored and then pushed to the viewports, the object frame and the properties panel.
 * Other modules read it through the hooks installed at the end, which look at the shared state at
 * each call.
 */
#include "ui/controls/ConstructionPlane.h"

#include "display/ObjectFrame.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "display/ViewportServices.h"
#include "document/DocumentServices.h"
#include "input/PointPicker.h"
#include "ui/PropertiesPanel.h"

#include <cmath>

namespace {

bool Finite(const Point3d& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

void ApplyToViewports() {
    for (ViewPanel* panel : GetViewportManager().GetPanels())
        for (ViewportKind kind : {ViewportKind_Top, ViewportKind_Front, ViewportKind_Right, ViewportKind_3D})
            if (Viewport* viewport = panel->GetViewport(kind))
                UpdateViewportConstructionPlane(viewport);
}

} // namespace

// Allocated once and never deleted, so it stays usable while other static objects are destroyed at
// exit.
ConstructionPlaneState& GetConstructionPlaneState() {
    static ConstructionPlaneState* state = new ConstructionPlaneState();
    return *state;
}

const ParamPlane& GetConstructionPlane() {
    return GetConstructionPlaneState().plane;
}

// Reports the all-views flag, not whether the plane differs from the world frame.
bool IsConstructionPlaneSet() {
    return GetConstructionPlaneState().applyToAllViews;
}

bool GetConstructionPlaneScope() {
    return GetConstructionPlaneState().orientOrthoViews;
}

bool IsConstructionPlaneWorld() {
    return GetConstructionPlane() == MakeWorldFrame();
}

// Both tests are needed, because a reset stores the world frame with the all-views flag on.
bool IsCustomConstructionPlane() {
    return IsConstructionPlaneSet() && !IsConstructionPlaneWorld();
}

bool IsValidConstructionFrame(const ParamPlane& p) {
    // The later tests look only at the axes, so a NaN or infinite origin has to be caught here.
    if (!Finite(p.origin) || !Finite(p.xAxis) || !Finite(p.yAxis) || !Finite(p.zAxis))
        return false;
    constexpr double tol = 1e-9;
    // Compares the squared length, hence the doubled tolerance: a length of 1.001 gives 1.002001
    // and is rejected.
    const auto unit = [](const Point3d& v) { return std::fabs(v.Dot(v) - 1) <= 1e-9 * 2; };
    if (!unit(p.xAxis) || !unit(p.yAxis) || !unit(p.zAxis))
        return false;
    if (std::fabs(p.xAxis.Dot(p.yAxis)) > tol || std::fabs(p.yAxis.Dot(p.zAxis)) > tol ||
        std::fabs(p.zAxis.Dot(p.xAxis)) > tol)
        return false;
    // Requires a right-handed frame, with z within 1e-8 of x cross y. For x = (1,0,0), y = (0,1,0)
    // and z = (0,0,-1), the squared distance is 4, so the mirrored frame is refused.
    const Point3d z = CrossProduct(p.xAxis, p.yAxis);
    return (z - p.zAxis).Dot(z - p.zAxis) <= tol * tol * 100;
}

// An invalid frame changes nothing. Plane and flags are all stored before the viewports update,
// since those read them back through the hooks.
bool SetConstructionPlane(const ParamPlane& plane, bool applyToAllViews, bool orientOrthoViews) {
    if (!IsValidConstructionFrame(plane))
        return false;
    ConstructionPlaneState& state = GetConstructionPlaneState();
    state.plane = plane;
    state.applyToAllViews = applyToAllViews;
    state.orientOrthoViews = orientOrthoViews;
    ApplyToViewports();
    InvalidateObjectFrame();
    InvalidateViewports();
    InvalidatePropertiesPanel(); // its boxes are in the plane's coordinates
    return true;
}

void ResetConstructionPlane() {
    // With the world frame already in place nothing is touched, the two flags included.
    if (IsConstructionPlaneWorld())
        return;
    SetConstructionPlane(MakeWorldFrame(), true, true);
}

void InstallConstructionPlaneHooks() {
    ViewportServices& viewports = GetViewportServices();
    viewports.getConstructionPlane = [] { return GetConstructionPlane(); };
    viewports.constructionPlaneForAllViews = [] { return IsConstructionPlaneSet(); };
    viewports.constructionPlaneOrientOrthoViews = [] { return GetConstructionPlaneScope(); };
    viewports.resetConstructionPlane = [] { ResetConstructionPlane(); };
    GetDocumentServices().getConstructionPlane = [] { return GetConstructionPlane(); };
    // The caller may pass null just to ask whether a custom plane applies; on false, its plane is
    // not written.
    GetPointPickerSettings().globalConstructionPlane = [](ParamPlane* plane) {
        if (!IsCustomConstructionPlane())
            return false;
        if (plane)
            *plane = GetConstructionPlane();
        return true;
    };
}
