// The object frame (the edit frame of the settings): a rectangle around the current selection in every
// viewport with four corner grips that scale the selection and a rotation grip above the middle of the top
// edge. One frame serves the whole program; it follows the selection counter, is hidden while a command
// runs, and follows objects that other code moves or rotates. Background images being edited fill
// FrameRects of their own and share the grip geometry, hit testing and drawing.
#pragma once

#include <cstdint>

#include "display/ViewFitting.h"
#include "geometry/BaseMatrix.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/BoundingBox3d.h"
#include "geometry/CComClassPtr.h"

class Viewport;
class Curve;
struct ViewCamera;

inline constexpr int kFrameGripCount = 5;
inline constexpr int kRotationGrip = 4;

// The rectangle one viewport shows: plane origin at the lower-left corner, X along the width, Y along the
// height. Points by kind: 0 (0, 0), 1 (w, 0), 2 (0, h), 3 (w, h) (corner k faces corner 3 − k), 4 (w/2, h).
struct FrameRect {
    ParamPlane plane;
    double width = 0;
    double height = 0;
    bool highlight[kFrameGripCount] = {false, false, false, false, false};
    std::int32_t fromCorner = 0;

    // Any other kind gives the zero vector.
    Point3d PointAt(int kind) const;
    Point3d Center() const;
};

// A grip's square: plane origin at its lower-left corner, side size in model units.
struct FrameGrip {
    ParamPlane plane;
    double size = 0;
};

class ObjectFrame final : public ExtraViewGeometry {
public:
    ObjectFrame();

    // Recomputes the frame when the selection changed.
    void Update();
    // The rectangle of the viewport; false without a frame, a viewport, or (in the 3D view) a planar frame.
    bool GetFrameRect(const Viewport* viewport, FrameRect& rect) const;

    // While the selection code drags the selected objects, updates wait (unless forced).
    void SetSelectionDragging(bool dragging) { m_selectionDragging = dragging; }

    // ExtraViewGeometry: the rotation wheel's circles while it is shown.
    bool GetBoundingBox(BoundingBox3d* box) override;
    bool GetViewBoundingBox(const ViewCamera& camera, BoundingBox3d* box) override;
    bool VisitViewGeometry(ClippingGeometrySink& sink, std::vector<Point3d>& scratch) override;

    bool valid = false;
    BoundingBox3d worldBox;
    BoundingBox3d cplaneBox;
    ParamPlane cplaneAtUpdate;
    ParamPlane framePlane;
    Point3d frameSize{0, 0, 0};
    ParamPlane planarPlane;
    Point3d planarSize{0, 0, 0};
    bool hasPlanarFrame = false;
    bool framePlaneRotated = false;
    bool gripHighlight[kFrameGripCount] = {false, false, false, false, false};
    const Viewport* highlightViewport = nullptr;
    std::int32_t fromCorner = 0;
    bool dragging = false;
    Point3d dragAnchor{0, 0, 0};
    FrameRect dragRect;
    std::int32_t dragGrip = 0;
    bool dragIncludesWholeObjects = false;
    Point3d flatSnapX{0, 0, 0};
    Point3d flatSnapY{0, 0, 0};
    bool flatSnapXActive = false;
    bool flatSnapYActive = false;
    bool forceUpdateAtDragStart = false;
    bool forceUpdateAfterDrag = false;
    ParamPlane wheelPlane;
    bool wheelShown = false;
    bool wheelCentreHot = false;
    double wheelRadius = 0;
    CComClassPtr<Curve> wheelCircles[6];
    std::uint64_t lastSelectionCounter = 0;

private:
    bool m_selectionDragging = false;
};

ObjectFrame& GetObjectFrame();
bool IsEditFrameShown();

void ComputeFrameGrips(const FrameRect& rect, const ViewCamera& camera, FrameGrip grips[kFrameGripCount],
                       bool present[kFrameGripCount]);
// The model length a number of pixels covers at the plane's origin; false when it cannot be told.
bool PixelsToWorldAtFrame(double pixels, double& size, const ParamPlane& plane, const ViewCamera& camera);
// The point of a grip that hit tests measure to: (0.36 s, 0.36 s) of a corner's square, (0.5 s, 0.4 s) of
// the rotation grip's.
Point3d FrameGripHotPoint(const FrameGrip& grip, int index);
// The nearest grip to the screen point: grip −1 (as unsigned) and the largest double when none.
void HitTestFrameGrips(const ViewCamera& camera, double x, double y, const FrameRect& rect, double& best,
                       std::uint32_t& grip);
// True when a grip of the viewport's rectangle lies within 1.5 pick sizes of the cursor.
bool HitTestObjectFrame(const Viewport* viewport, int x, int y, FrameRect& rect, int& grip, double& distance);
bool SetObjectFrameHighlight(const Viewport* viewport, int grip);
bool ClearObjectFrameHighlight();
bool GetFrameGripsBox(const ViewCamera& camera, const FrameRect& rect, BoundingBox3d& box);
bool GetObjectFrameGripsBox(const Viewport* viewport, BoundingBox3d& box);
bool GetObjectFrameCPlaneBox(BoundingBox3d& box);
// Makes the next update recompute (after a new construction plane).
ObjectFrame& InvalidateObjectFrame();

// The frame follows objects other commands move or rotate.
void SaveObjectFrameForDrag();
void OffsetObjectFrame(const Point3d& translation);
void UpdateObjectFrameAfterDrag();
void RotateObjectFramePlane(const Matrix4d& matrix);

// The dragged corner k reflected across the anchor's vertical and horizontal lines, and whether each is
// usable (the rectangle is not flat that way).
void GetMirrorSnapPoints(const ParamPlane& plane, double width, double height, int grip, Point3d& acrossX,
                         Point3d& acrossY, bool& xUsable, bool& yUsable);
void GetMirrorPlane(const ParamPlane& plane, double width, double height, int grip, bool acrossY,
                    Point3d& point, Point3d& normal);

// The plane transformed by the matrix (origin as a point, axes as directions).
ParamPlane TransformParamPlane(const ParamPlane& plane, const Matrix4d& matrix);
