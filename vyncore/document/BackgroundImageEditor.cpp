/*
 * Lets the user pick, move, resize and turn background images with the mouse. Mouse events go
 * through FindBackgroundImageUnderMouse to hover flags stored on the images, and a button press
 * then reads those flags to choose the action. The drags share RunImageDrag, which runs a modal
 * point picker, feeds its points to a callback and either records the old placement for undo or
 * restores it. The callbacks compute each placement from the one saved at the start, so successive
 * picks do not add up. Handles are visible while the editor waits for events.
 */
#include "document/BackgroundImageEditor.h"

#include <cmath>
#include <limits>

#include "display/HitTestMap.h"
#include "display/ObjectFrame.h"
#include "display/ViewCamera.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "document/BackgroundImage.h"
#include "document/BackgroundImageList.h"
#include "document/BackgroundImageUndoRecord.h"
#include "document/GeometryDatabase.h"
#include "factories/curves/BackgroundImageFactories.h"
#include "geometry/ObjectSnapInfo.h"
#include "input/ObjectFrameDrags.h"
#include "input/PointPicker.h"
#include "input/PointPickerObject.h"
#include "objectmodel/DrawingAidsObject.h"
#include "platform/Text.h"

// Set by the constructor and cleared by the destructor of the same editor, so it refers to the
// latest one constructed while that one lives.
BackgroundImageEditor* g_currentBackgroundImageEditor = nullptr;

namespace {

constexpr double kZero = 1e-12;
// For unit vectors, the dot product of view direction and plane normal is the sine of the angle
// between the view and the plane. A value below this means the image is seen within one degree of
// edge-on.
constexpr double kSinOneDegree = 0.01745240643728351;
constexpr DISPID kUndoDispId = kFirstDynamicDispId;
constexpr DISPID kRedoDispId = kFirstDynamicDispId + 1;

// Describes the image in the form the shared frame grip and rotation wheel code takes. The grip
// numbers must match the indices of handleHovered, since the flags are copied one to one.
FrameRect ImageRect(const BackgroundImage& image) {
    FrameRect rect;
    rect.plane = image.GetFrame();
    rect.width = image.GetWidth();
    rect.height = image.GetHeight();
    for (int i = 0; i < kFrameGripCount; ++i)
        rect.highlight[i] = image.handleHovered[i];
    rect.fromCorner = GetBackgroundImageList().resizeFromOppositeCorner ? 1 : 0;
    return rect;
}

// Left squared to save the root, so callers compare it with a squared pixel radius.
double ScreenDistanceSquared(const ViewCamera& camera, const Point3d& p, double x, double y) {
    Point2d s;
    camera.ProjectPoints(1, &p, &s);
    return (s.x - x) * (s.x - x) + (s.y - y) * (s.y - y);
}

// A point behind a perspective camera can still project onto the screen, so callers reject it
// before trusting its screen distance. In a parallel view the test passes for any point.
bool InFrontOfCamera(const ViewCamera& camera, const Point3d& p) {
    return !camera.IsPerspective() || (p - camera.GetCameraPoint()).Dot(camera.GetDirection()) > 0;
}

// The point of the segment nearest to the line through origin along the unit direction.
Point3d SegmentPointNearestLine(const Point3d& a, const Point3d& b, const Point3d& origin,
                                const Point3d& direction) {
    // Minimises the distance between a + s * u and the line, which gives s = (ud * dw - uw) / (uu
    // - ud * ud); this holds only for a unit direction. For a = (0,0,0), b = (4,0,0) and a line
    // through (1,0,5) along (0,0,-1), uu = 16, ud = 0, uw = -4 and dw = 5, so s = 4 / 16 = 0.25
    // and the point is (1,0,0).
    const Point3d u = b - a, w = a - origin;
    const double uu = u.Dot(u), ud = u.Dot(direction), uw = u.Dot(w), dw = direction.Dot(w);
    const double denominator = uu - ud * ud;
    // The denominator vanishes for a segment parallel to the line or of no length; the start point
    // a then serves as the answer.
    double s = denominator > 1e-24 ? (ud * dw - uw) / denominator : 0.0;
    s = std::clamp(s, 0.0, 1.0);
    return a + u * s;
}

int PickDistance() {
    return GetSelectionPickSize();
}

// The vector turned about the unit axis by the angle (radians).
Point3d Rotated(const Point3d& v, const Point3d& axis, double angle) {
    // Rodrigues' rotation formula; it needs a unit axis, otherwise the result is also scaled.
    const double c = std::cos(angle), s = std::sin(angle);
    return v * c + CrossProduct(axis, v) * s + axis * (axis.Dot(v) * (1 - c));
}

// The first shown image that is not edited and shows hover, with its handle (-1 the body).
BackgroundImage* CurrentlyHovered(int* handle) {
    // The body flag is tested before the handle flags of the same image. Handle flags are ignored
    // while the handles are not shown, as in BackgroundImage::IsHovered.
    for (const ComPtr<BackgroundImage>& image : GetBackgroundImageList().images) {
        if (image->IsHidden() || image->beingEdited)
            continue;
        if (image->bodyHovered) {
            *handle = -1;
            return image.Get();
        }
        if (image->handlesShown)
            for (int i = 0; i < kBackgroundImageHandleCount; ++i)
                if (image->handleHovered[i]) {
                    *handle = i;
                    return image.Get();
                }
    }
    return nullptr;
}

// Clears the hover of the first hovered image.
void ClearHover() {
    int handle = -1;
    if (BackgroundImage* image = CurrentlyHovered(&handle)) {
        image->ClearHover();
        InvalidateViewports();
    }
}

// The drag's point picker: every picked point goes to apply; true when the pick finished (the image is
// then recorded as it was before), false when it was cancelled (the image is put back).
bool RunImageDrag(BackgroundImage& image, const std::function<void(PointPicker&)>& setUp,
                  const std::function<void(const Point3d&)>& apply) {
    // The picker runs its own event loop, during which the image could leave the list, so a
    // reference is held for the whole drag.
    ComPtr<BackgroundImage> keep(&image);
    const ParamPlane frame = image.GetFrame();
    const double width = image.GetWidth(), height = image.GetHeight();
    // Takes the image out of hit testing and hover while it moves under the cursor. It must be
    // reset on both ways out, which is why that happens before the result is examined.
    image.beingEdited = true;
    ComPtr<PointPickerObject> pickerObject = NewPointPicker();
    PointPicker& picker = pickerObject->Picker();
    // Escape ends the drag, not the command.
    pickerObject->SetAllowNestedCancel(true);
    picker.finishOnMouseUp = true;
    AddBackgroundImageSnapPoints(picker);
    setUp(picker);
    // The callback holds apply by reference. That works because WaitUntilFinished returns before
    // apply goes out of scope.
    picker.BindCallback([&apply](PointPicker* p) {
        if (p->HasPoint())
            apply(p->GetCurrentPoint());
    });
    const bool finished = pickerObject->WaitUntilFinished();
    image.beingEdited = false;
    if (!finished) {
        // The picks have already changed the image, so cancelling writes the saved placement back
        // and counts that as a further document change.
        image.SetPlacement(frame, width, height);
        IncrementDatabaseRevision();
        InvalidateViewports();
        return false;
    }
    // The record carries the placement from before the drag, as the image itself already has the
    // new one.
    AddBackgroundImageUndoRecord(BackgroundImageUndoRecord::MakePlacement(&image, frame, width, height));
    return true;
}

} // namespace

BackgroundImageEditor::BackgroundImageEditor() {
    g_currentBackgroundImageEditor = this;
}

BackgroundImageEditor::~BackgroundImageEditor() {
    ShowBackgroundImageHandles(false);
    ClearHover();
    // An older editor going away leaves the current one in place.
    if (g_currentBackgroundImageEditor == this)
        g_currentBackgroundImageEditor = nullptr;
}

bool BackgroundImageEditor::WaitForEvent() {
    // Repeated on each wait, so images added since the last one get their handles too. A change is
    // counted only if some image's handles were switched.
    if (ShowBackgroundImageHandles(true))
        IncrementDatabaseRevision();
    const bool waited = WaitableObject::WaitForEvent();
    const bool done = result == WaitResult_Event && platform::EqualsNoCase(eventText, u"done");
    // Handles stay up between ordinary events and go away when the wait fails or the event is
    // "done", in any letter case.
    if (!waited || done) {
        if (ShowBackgroundImageHandles(false))
            IncrementDatabaseRevision();
        ClearHover();
    }
    return waited;
}

void BackgroundImageEditor::OnMouseMove(Viewport* viewport, std::uint32_t, int x, int y) {
    if (viewport)
        UpdateBackgroundImageHover(*viewport, x, y);
}

void BackgroundImageEditor::OnLButtonDown(Viewport* viewport, std::uint32_t, int x, int y) {
    if (!viewport)
        return;
    // The press may come without a preceding move, so the hover is brought up to date before it
    // decides what was hit.
    UpdateBackgroundImageHover(*viewport, x, y);
    int handle = -1;
    // Holds a reference, since the drag or wheel below can run for long.
    ComPtr<BackgroundImage> image(CurrentlyHovered(&handle));
    if (!image)
        return;
    // A result of 0 is treated as a drag and 1 as a click. A click on the body, where handle is
    // -1, does nothing.
    const int detected = viewport->DragDetect(x, y, 0, 0, false);
    if (detected == 0) {
        if (handle < 0)
            MoveBackgroundImage(*viewport, *image, x, y);
        else if (handle < kBackgroundImageTurnHandle)
            ResizeBackgroundImage(*viewport, *image, handle);
        else
            TurnBackgroundImage(*viewport, *image);
        UpdateBackgroundImageHover(*viewport, x, y);
    } else if (detected == 1 && handle >= 0) {
        if (handle < kBackgroundImageTurnHandle) {
            BackgroundImageList& list = GetBackgroundImageList();
            // The mode belongs to the list, so one click on a corner switches how every image
            // resizes, from its centre or from the opposite corner.
            list.resizeFromOppositeCorner = !list.resizeFromOppositeCorner;
            InvalidateViewports();
        } else {
            ComPtr<BackgroundImageRotateWheelFactory> factory =
                NewBackgroundImageRotateWheelFactory(image.Get());
            if (factory)
                RunRotationWheel(viewport, ImageRect(*image), factory.Get(), false, nullptr);
            ClearHover();
        }
    }
}

// Adds the names undo and redo to what scripts can call on the editor. Only a single name is
// resolved, without regard to case; for anything else handled stays false.
HRESULT BackgroundImageEditor::GetIDsOfNamesHook(bool* handled, REFIID, const OLECHAR* const* names,
                                                 std::uint32_t count, LCID, DISPID* dispids) {
    *handled = false;
    if (count != 1 || !names || !names[0] || !dispids)
        return DISP_E_UNKNOWNNAME;
    if (platform::EqualsNoCase(names[0], u"undo"))
        dispids[0] = kUndoDispId;
    else if (platform::EqualsNoCase(names[0], u"redo"))
        dispids[0] = kRedoDispId;
    else
        return DISP_E_UNKNOWNNAME;
    *handled = true;
    return S_OK;
}

HRESULT BackgroundImageEditor::InvokeHook(bool* handled, DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS*,
                                          Variant*, EXCEPINFO*, std::uint32_t*) {
    *handled = false;
    // Accepts method calls only. A property read of undo or redo is left unhandled and so does not
    // change the document.
    if ((dispid != kUndoDispId && dispid != kRedoDispId) || !(flags & DISPATCH_METHOD))
        return S_FALSE;
    *handled = true;
    if (dispid == kUndoDispId)
        m_undo.Undo();
    else
        m_undo.Redo();
    InvalidateViewports();
    return S_OK;
}

WORD BackgroundImageEditor::GetMemberKindsHook(DISPID dispid) {
    if (dispid == kUndoDispId || dispid == kRedoDispId)
        return DISPATCH_METHOD;
    return CustomDispatchBase::GetMemberKindsHook(dispid);
}

// Switches the handles of each image in the list and clears handle hover where they change, so a
// stale highlight does not return with them. The result tells callers whether to count a document
// change.
bool ShowBackgroundImageHandles(bool show) {
    bool changed = false;
    for (const ComPtr<BackgroundImage>& image : GetBackgroundImageList().images) {
        if (image->handlesShown == show)
            continue;
        image->handlesShown = show;
        for (bool& flag : image->handleHovered)
            flag = false;
        changed = true;
    }
    if (changed)
        InvalidateViewports();
    return changed;
}

// Searches in three passes, each used only when the one before found nothing: handles, then
// bodies, then edges. Handles therefore win over a body in front of them, and edges catch images
// that are just missed. Bodies and edges both report handle -1. The image returned carries no
// added reference.
bool FindBackgroundImageUnderMouse(const Viewport& viewport, double x, double y, BackgroundImage** out,
                                   int* handle) {
    *out = nullptr;
    *handle = -1;
    const ViewCamera& camera = viewport.GetCamera();
    const bool parallel = !camera.IsPerspective();
    const double pick = PickDistance();
    const auto& images = GetBackgroundImageList().images;
    // Handles first.
    double best = std::numeric_limits<double>::max();
    for (const ComPtr<BackgroundImage>& image : images) {
        if (image->IsHidden() || !image->handlesShown || image->beingEdited)
            continue;
        // Handles are skipped only when the plane is exactly edge-on, a much tighter limit than
        // the one degree used for bodies and edges.
        if (parallel && std::fabs(camera.GetDirection().Dot(image->GetFrame().zAxis)) < kZero)
            continue;
        double distance = 0;
        std::uint32_t grip = std::uint32_t(-1);
        HitTestFrameGrips(camera, x, y, ImageRect(*image), distance, grip);
        // The strict comparison lets the earlier image in the list win a tie. The pick distance is
        // applied once, after the nearest grip is known.
        if (grip != std::uint32_t(-1) && distance < best) {
            best = distance;
            *out = image.Get();
            *handle = int(grip);
        }
    }
    if (*out && best <= pick * pick)
        return true;
    *out = nullptr;
    *handle = -1;
    // Then the bodies, the nearest along the view.
    Point3d origin, direction;
    camera.ScreenToWorldRay(x, y, &origin, &direction);
    double nearest = std::numeric_limits<double>::max();
    for (const ComPtr<BackgroundImage>& image : images) {
        if (image->IsHidden() || image->beingEdited)
            continue;
        const ParamPlane& frame = image->GetFrame();
        if (parallel && std::fabs(camera.GetDirection().Dot(frame.zAxis)) < kSinOneDegree)
            continue;
        // Also covers perspective views, where the angle differs from ray to ray. A ray nearly
        // parallel to the plane would make the division below blow up.
        const double along = frame.zAxis.Dot(direction);
        if (std::fabs(along) < 1e-6)
            continue;
        // Intersects the ray with the image plane. With the plane at z = 0, normal (0,0,1), and a
        // ray from z = 10 along (0,0,-1), along is -1 and the dot product is -10, so the hit lies
        // 10 along the ray at z = 0.
        const Point3d hit = origin + direction * (frame.zAxis.Dot(frame.origin - origin) / along);
        const double u = frame.LocalX(hit), v = frame.LocalY(hit);
        if (u < 0 || u > image->GetWidth() || v < 0 || v > image->GetHeight() ||
            !InFrontOfCamera(camera, hit))
            continue;
        // Depth is measured along the camera direction rather than along the ray, so of
        // overlapping images the one in front is chosen.
        const double depth = (hit - camera.GetCameraPoint()).Dot(camera.GetDirection());
        if (depth < nearest) {
            nearest = depth;
            *out = image.Get();
        }
    }
    if (*out)
        return true;
    // Then the edges, within the pick distance on screen.
    best = pick * pick;
    for (const ComPtr<BackgroundImage>& image : images) {
        if (image->IsHidden() || image->beingEdited)
            continue;
        if (parallel && std::fabs(camera.GetDirection().Dot(image->GetFrame().zAxis)) < kSinOneDegree)
            continue;
        const double w = image->GetWidth(), h = image->GetHeight();
        // The first corner is repeated at the end so that the loop over k gets the closing edge
        // without a special case.
        const Point3d corners[5] = {image->PointAt(0, 0), image->PointAt(w, 0), image->PointAt(w, h),
                                    image->PointAt(0, h), image->PointAt(0, 0)};
        for (int k = 0; k < 4; ++k) {
            const Point3d p = SegmentPointNearestLine(corners[k], corners[k + 1], origin, direction);
            if (!InFrontOfCamera(camera, p))
                continue;
            const double distance = ScreenDistanceSquared(camera, p, x, y);
            if (distance <= best) {
                best = distance;
                *out = image.Get();
            }
        }
    }
    return *out != nullptr;
}

// Clears one old flag and sets one new flag, then redraws. An unchanged target returns early,
// which keeps plain mouse moves from redrawing the viewports.
bool UpdateBackgroundImageHover(const Viewport& viewport, double x, double y) {
    BackgroundImage* found = nullptr;
    int foundHandle = -1;
    FindBackgroundImageUnderMouse(viewport, x, y, &found, &foundHandle);
    int oldHandle = -1;
    BackgroundImage* old = CurrentlyHovered(&oldHandle);
    if (old == found && oldHandle == foundHandle)
        return false;
    if (old)
        (oldHandle < 0 ? old->bodyHovered : old->handleHovered[oldHandle]) = false;
    if (found)
        (foundHandle < 0 ? found->bodyHovered : found->handleHovered[foundHandle]) = true;
    InvalidateViewports();
    return true;
}

bool MoveBackgroundImage(Viewport& viewport, BackgroundImage& image, int x, int y) {
    const ViewCamera& camera = viewport.GetCamera();
    Point3d points[9];
    int kinds[9];
    GetBackgroundImageSnapPoints(image, points, kinds);
    // One and a half times the snap radius, in whole pixels: a radius of 9 gives 27 / 2 = 13, so
    // points up to 13 pixels from the press qualify.
    const std::int64_t radius = std::int64_t(PickerDrawingAids().objectSnapRadius) * 3 / 2;
    double best = double(radius * radius);
    int chosen = -1;
    for (int i = 0; i < 9; ++i) {
        if (!InFrontOfCamera(camera, points[i]))
            continue;
        const double distance = ScreenDistanceSquared(camera, points[i], x, y);
        if (distance <= best) {
            best = distance;
            chosen = i;
        }
    }
    // The drag starts from the nearest snap point of the image, so that exactly this point lands
    // on the picked position. Without one in reach it starts from the construction plane under the
    // cursor, and there is no drag if that cannot be hit.
    Point3d start;
    if (chosen >= 0)
        start = points[chosen];
    else if (!viewport.PickCPlanePoint(x, y, &start))
        return false;
    const Point3d origin = image.GetFrame().origin;
    return RunImageDrag(
        image,
        [&](PointPicker& picker) {
            if (chosen >= 0) {
                // Passes the kind of snap along with the base point, so the picker knows which
                // sort of point the drag began on.
                const std::vector<ObjectSnapInfo> snaps{
                    ObjectSnapInfo(ObjectSnap_Type(kinds[chosen]), start)};
                picker.SetBasePoint(start, &snaps);
            } else {
                picker.SetBasePoint(start);
            }
        },
        [&](const Point3d& p) {
            ParamPlane frame = image.GetFrame();
            // Offsets the origin saved before the drag. With origin (0,0), start (1,1) and a pick
            // at (4,1), the new origin is (3,0), however many picks came before.
            frame.origin = origin + (p - start);
            image.SetFrame(frame);
            IncrementDatabaseRevision();
        });
}

bool ApplyBackgroundImageResize(BackgroundImage& image, const ParamPlane& saved, double W, double H, int c,
                                bool fromOppositeCorner, const Point3d& picked) {
    // Measures the pick in the frame from before the drag, not the image's current one, so the
    // result depends on this pick alone.
    const double x = saved.LocalX(picked), y = saved.LocalY(picked);
    // Corner numbers count right as 1 and top as 2: 0 is bottom left, 1 bottom right, 2 top left
    // and 3 top right. This differs from the order in which the edge search walks the corners.
    const bool right = c == 1 || c == 3, top = c == 2 || c == 3;
    double width, height;
    Point3d oldAnchor;
    if (fromOppositeCorner) {
        width = right ? x : W - x;
        height = top ? y : H - y;
        oldAnchor = saved.PointAtUV(right ? 0 : W, top ? 0 : H);
    } else {
        // The centre stays put, so the pick gives half the size. For W = 4 and corner 3, a pick at
        // x = 6 gives 2 * (6 - 2) = 8.
        width = 2 * (x - W / 2) * (right ? 1 : -1);
        height = 2 * (y - H / 2) * (top ? 1 : -1);
        oldAnchor = saved.PointAtUV(W / 2, H / 2);
    }
    width = std::fabs(width) < kZero ? 0 : width;
    height = std::fabs(height) < kZero ? 0 : height;
    if (width == 0 && height == 0)
        return false;
    ParamPlane frame = saved;
    // A pick beyond the anchor gives a negative size. Reversing the axis mirrors the image to that
    // side and keeps the stored size positive.
    if (width < 0) {
        frame.xAxis = -frame.xAxis;
        width = -width;
    }
    if (height < 0) {
        frame.yAxis = -frame.yAxis;
        height = -height;
    }
    // Reversing one axis alone would leave a left-handed frame, so the normal is derived again
    // from the two axes.
    frame.zAxis = CrossProduct(frame.xAxis, frame.yAxis);
    frame.zAxis.Normalize();
    // Without a picture the pixel sizes are 0 and the fit below would divide by them.
    if (!image.IsPictureLoaded())
        return false;
    FitBackgroundImageSize(width, height, image.GetPixelWidth(), image.GetPixelHeight());
    const Point3d newAnchor = fromOppositeCorner ? frame.PointAtUV(right ? 0 : width, top ? 0 : height)
                                                 : frame.PointAtUV(width / 2, height / 2);
    // Fitting may have enlarged a side, so the origin is shifted until the anchor is back in
    // place. A 4 × 2 image of 200 × 100 pixels, with corner 3 picked at (6,2) and the opposite
    // corner fixed, becomes 6 × 2, is fitted to 6 × 3 and keeps its corner at (0,0).
    frame.origin = frame.origin + (oldAnchor - newAnchor);
    image.SetPlacement(frame, width, height);
    IncrementDatabaseRevision();
    return true;
}

bool ResizeBackgroundImage(Viewport& viewport, BackgroundImage& image, int corner) {
    if (corner < 0 || corner > 3)
        return false;
    const ParamPlane saved = image.GetFrame();
    const double W = image.GetWidth(), H = image.GetHeight();
    const bool fromOpposite = GetBackgroundImageList().resizeFromOppositeCorner;
    const ViewCamera& camera = viewport.GetCamera();
    return RunImageDrag(
        image,
        [&](PointPicker& picker) {
            ParamPlane plane = saved;
            // When the image lies square to the screen within a degree, in either sense of its
            // axes, the picking plane takes its origin from the construction plane's origin. The
            // resize itself still measures in the saved frame.
            if (std::fabs(saved.xAxis.Dot(camera.GetRight())) > kCosOneDegree &&
                std::fabs(saved.yAxis.Dot(camera.GetUp())) > kCosOneDegree)
                plane.origin = saved.ProjectPoint(viewport.GetConstructionPlane().origin);
            picker.RestrictToPlane(plane, true);
        },
        [&](const Point3d& p) { ApplyBackgroundImageResize(image, saved, W, H, corner, fromOpposite, p); });
}

bool TurnBackgroundImage(Viewport& viewport, BackgroundImage& image) {
    (void)viewport;
    const ParamPlane saved = image.GetFrame();
    const double w = image.GetWidth(), h = image.GetHeight();
    const Point3d centre = image.PointAt(w / 2, h / 2);
    const Point3d grip = image.PointAt(w / 2, h);
    // The x axis points from the centre to the turn handle, so the handle's starting direction is
    // the plane's zero direction. Using y and -x keeps the same normal as x and y.
    const ParamPlane turning(centre, saved.yAxis, -saved.xAxis);
    const Point3d axis = turning.zAxis;
    return RunImageDrag(
        image,
        [&](PointPicker& picker) {
            picker.RestrictToPlane(turning, true);
            picker.SetBasePoint(centre);
        },
        [&](const Point3d& p) {
            // Both directions are projected into the image plane, so the turn stays in that plane.
            // A pick on the centre has no direction and is ignored.
            Point3d from = turning.ProjectPoint(grip) - centre, to = turning.ProjectPoint(p) - centre;
            if (from.Length() <= kZero || to.Length() <= kZero)
                return;
            // Gives a signed angle over the full circle, which an arccosine would not. From (0,1)
            // to (-1,0) the cross product along the axis is 1 and the dot product 0, so the angle
            // is a quarter turn counter-clockwise.
            const double angle = std::atan2(CrossProduct(from, to).Dot(axis), from.Dot(to));
            if (angle == 0)
                return;
            ParamPlane frame;
            // The origin is a corner, so it has to travel around the centre along with the axes;
            // turning the axes alone would swing the image about that corner.
            frame.Set(centre + Rotated(saved.origin - centre, axis, angle), Rotated(saved.xAxis, axis, angle),
                      Rotated(saved.yAxis, axis, angle), Rotated(saved.zAxis, axis, angle));
            image.SetFrame(frame);
            IncrementDatabaseRevision();
        });
}
