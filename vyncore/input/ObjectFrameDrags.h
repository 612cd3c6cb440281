// Grip drags of the object frame and the rotation wheel: a corner drag scales the framed objects through
// "objectframescale", a drag of the rotation grip rotates them through "objectframerotate", a click on a
// corner switches between scaling about the centre and from the opposite corner, and a click on the
// rotation grip opens the wheel, whose circles rotate the objects through "objectframerotatewheel". Each
// interaction is one undo record. The wheel is also run by background images with a factory of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "com/Unknown.h"
#include "display/ObjectFrame.h"
#include "geometry/BaseLine3D.h"
#include "geometry/BaseMatrix.h"
#include "geometry/ObjectSnapInfo.h"

class ObjectList;
class Viewport;
struct IVynGeometryFactory;

inline constexpr const char16_t* kCornerDragRecordName = u"Drag corner frame grip";
inline constexpr const char16_t* kRotationDragRecordName = u"Drag rotation frame grip";
inline constexpr const char16_t* kRotationWheelRecordName = u"Drag rotation wheel";

// What the drags ask of the panels and the command manager (empty: nothing).
struct ObjectFrameDragServices {
    std::function<void(bool)> updatePropertiesPanel; // after every point of a corner drag
    std::function<void()> resetCommandDisplay;       // when the wheel closes
};
ObjectFrameDragServices& GetObjectFrameDragServices();

// The frame follows the objects the selection drag moves and the object-frame rotation turns.
void InstallObjectFrameFollowing();

// The selection code's entry: the left button went down on the viewport while a frame grip is highlighted.
void OnObjectFrameMouseDown(Viewport* viewport, int x, int y);
void OnCornerGripMouseDown(int x, int y, Viewport* viewport, const FrameRect& rect, int grip);
void OnRotationGripMouseDown(int x, int y, Viewport* viewport, const FrameRect& rect);
// One drag of a grip through the named factory.
void RunFrameGripDrag(Viewport* viewport, int x, int y, const char16_t* factoryName, bool ctrlDown,
                      const FrameRect& rect, int grip);
// The objects a frame transform works on: not hidden, and selected or with a selected control point.
ComPtr<ObjectList> CollectFrameObjects(bool* wholeObjects);

// The whole wheel interaction; the accumulated rotation is handed out when asked for.
void RunRotationWheel(Viewport* viewport, const FrameRect& rect, IVynGeometryFactory* factory,
                      bool copiesAllowed, Matrix4d* accumulated);
// Half the rectangle's diagonal; for a rectangle of no size in a parallel view a sixth of the view's size.
double ComputeWheelRadius(const Viewport* viewport, const FrameRect& rect);
// The six circles of the wheel radius about the wheel centre; the planes are kept.
void BuildWheelCircles(ParamPlane planes[6]);
void SetWheelCenter(const Point3d& centre);
// The circles a viewport offers: [0, 1), [1, 2), [2, 3) for top, front and right, [3, 6) otherwise.
void WheelCirclesForViewport(const Viewport* viewport, int* first, int* end);

// The factory's "Frame" from the matrix (origin the translation row, axes the first three rows), then update.
void SetFrameInputFromMatrix(const Matrix4d& matrix, IVynGeometryFactory* factory);
bool MatricesEqual(const Matrix4d& a, const Matrix4d& b);
struct PixelPoint {
    int x = 0, y = 0;
};
PixelPoint ToPixelPoint(double x, double y);
