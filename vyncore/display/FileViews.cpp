/*
 * Carries camera settings between the file's view records and the viewports. Applying runs in two
 * passes: the 3D view is chosen first because its plane is the reference for the parallel views,
 * which the second pass matches against the six standard directions. The slots filled on the way
 * decide which viewports are reset at the end. Collecting reads the main panel's cameras back into
 * records, and the install function hands both directions to the document services.
 */
#include "display/FileViews.h"

#include "display/ViewPanel.h"
#include "display/ViewportManager.h"

namespace {

bool IsWorldFrame(const ParamPlane& p) {
    return p.origin == Point3d(0, 0, 0) && p.xAxis == Point3d(1, 0, 0) && p.yAxis == Point3d(0, 1, 0) &&
           p.zAxis == Point3d(0, 0, 1);
}

bool ParallelToAnyAxis(const Point3d& v, const ParamPlane& p) {
    return VectorsParallel(v, p.xAxis) || VectorsParallel(v, p.yAxis) || VectorsParallel(v, p.zAxis);
}

using OrthoViewSetter = void (*)(const ParamPlane&, const Point3d&, const Point3d&, const Point3d&, double,
                                 bool);
// Indexed by slot, like kModes and the keep flags in ApplyFileViews: 0 top, 1 front, 2 right. The
// three must stay in the same order.
constexpr OrthoViewSetter kSetters[3] = {SetViewTop, SetViewFront, SetViewRight};
constexpr int kModes[3] = {ViewPanelMode_Top, ViewPanelMode_Front, ViewPanelMode_Right};

// Works on its own copy, so the view record keeps the vector as stored.
Point3d Unit(Point3d v) {
    v.Normalize();
    return v;
}

} // namespace

void ApplyFileViews(const std::vector<FileView>& views) {
    const ParamPlane world = MakeWorldFrame();
    ParamPlane plane = world;
    bool keep3D = false;
    bool keep[3] = {false, false, false}; // top, front, right
    const FileView* view3d = nullptr;
    for (const FileView& view : views)
        if (view.perspective) {
            view3d = &view;
            break;
        }
    // Runs when no view is a perspective one; the first view oblique to both its own plane and the
    // world axes then counts as the 3D view.
    if (!view3d)
        for (const FileView& view : views) {
            const Point3d d = Unit(view.direction);
            if (IsZeroVector(d) || VectorsParallel(d, view.cplane.zAxis) || ParallelToAnyAxis(d, world))
                continue;
            view3d = &view;
            break;
        }
    if (view3d) {
        // Without a 3D view the plane stays the world frame, and the parallel views are matched
        // against that.
        plane = view3d->cplane;
        SetView3D(plane, view3d->location, Unit(view3d->direction), Unit(view3d->up),
                  view3d->hasTarget ? &view3d->target : nullptr, view3d->size, view3d->perspective);
        keep3D = true;
        if (view3d->maximized)
            SetMainViewPanelMode(ViewPanelMode_3D);
    }
    // The parallel views follow the 3D view's plane while every one of them lies in it.
    bool follow = true;
    for (const FileView& view : views) {
        if (view.perspective)
            continue;
        const Point3d d = Unit(view.direction), up = Unit(view.up);
        // A view without a direction or an up vector, or one not looking along its plane's normal,
        // belongs to no parallel viewport.
        if (IsZeroVector(d) || IsZeroVector(up) || !VectorsParallel(view.cplane.zAxis, d))
            continue;
        // Once cleared, follow stays false: this view and the later ones use the world frame,
        // while viewports set earlier keep the planes they were given.
        if (!ParallelToAnyAxis(view.cplane.xAxis, plane) || !ParallelToAnyAxis(view.cplane.yAxis, plane) ||
            !(view.cplane.origin == plane.origin))
            follow = false;
        const ParamPlane& base = follow ? plane : world;
        for (int kind : {StandardView_Top, StandardView_Bottom, StandardView_Front, StandardView_Back,
                         StandardView_Right, StandardView_Left}) {
            Point3d sd, su;
            GetStandardViewAxes(base, kind, &sd, &su);
            // Direction and up must both agree in sense, so a top view rotated about its normal
            // matches none of the six kinds and sets nothing.
            if (!VectorsCodirectional(sd, d) || !VectorsCodirectional(su, up))
                continue;
            // Opposite kinds share a viewport. A bottom view, for example, goes to slot 0, the top
            // viewport, with reversed true.
            const bool reversed =
                kind == StandardView_Bottom || kind == StandardView_Back || kind == StandardView_Left;
            // Top, front or right: its plane (in the 3D view's plane while the views follow it).
            const int slot = kind == StandardView_Top || kind == StandardView_Bottom   ? 0
                             : kind == StandardView_Front || kind == StandardView_Back ? 1
                                                                                       : 2;
            // The front plane is spanned by the x and z axes, the right plane by the y and z axes,
            // of the 3D view's plane or of the world.
            const ParamPlane planes[3] = {base,
                                          follow ? ParamPlane(plane.origin, plane.xAxis, plane.zAxis)
                                                 : ParamPlane({}, {1, 0, 0}, {0, 0, 1}),
                                          follow ? ParamPlane(plane.origin, plane.yAxis, plane.zAxis)
                                                 : ParamPlane({}, {0, 1, 0}, {0, 0, 1})};
            // The first match sets the camera; a later view for the same slot can still make its
            // viewport the maximised one.
            if (!keep[slot])
                kSetters[slot](planes[slot], view.location, d, up, view.size, reversed);
            keep[slot] = true;
            if (view.maximized)
                SetMainViewPanelMode(kModes[slot]);
            break;
        }
    }
    // Also true when no 3D view was found, because the plane then still is the world frame. The
    // service is optional and is tested before the call.
    if (IsWorldFrame(plane))
        if (const auto& reset = GetViewportServices().resetConstructionPlane)
            reset();
    ResetViewportsExcept(keep[0], keep[1], keep[2], keep3D);
    InvalidateViewports();
}

std::vector<FileView> CollectFileViews() {
    std::vector<FileView> views;
    ViewPanel* panel = GetMainViewPanel();
    if (!panel)
        return views;
    for (Viewport* v : panel->GetViewports()) {
        const ViewCamera& camera = v->GetCamera();
        FileView view;
        view.kind = v->GetKind();
        view.cplane = v->GetConstructionPlane();
        view.location = camera.GetCameraPoint();
        view.direction = camera.GetDirection();
        view.up = camera.GetUp();
        view.target = v->GetTarget();
        // A viewport has a target in any case, so a collected view is marked as having one.
        view.hasTarget = true;
        view.perspective = camera.IsPerspective();
        view.size = camera.GetViewSize();
        view.maximized = panel->GetShownViewport() == v;
        view.reversed = v->IsReversed();
        view.width = v->GetClientWidth();
        view.height = v->GetClientHeight();
        views.push_back(view);
    }
    return views;
}

void InstallFileViewServices() {
    DocumentServices& services = GetDocumentServices();
    services.applyFileViews = ApplyFileViews;
    services.collectFileViews = CollectFileViews;
    services.resetViewports = ResetViewports;
}
