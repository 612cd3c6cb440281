// The orientation picker: a command picks a coordinate frame. An inner point picker picks the origin while
// the frame's axes align to what lies under the point (a face's normal, a curve's tangent, or the
// construction plane); in the edit-axis stage the user drags the axis handles to turn the frame or clicks
// an axis to lock it. The frame is shown as three axis lines in the viewports and handed to bound targets
// after every change.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "factory/VynIDispatchImpl.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/ObjectSnapInfo.h"
#include "input/PointPickerObject.h"

class ImageOverlay;
struct LineOverlayData;

struct IVynOrientationPicker : IVynWaitableObject {
    static constexpr IID kIid = IID_IVynOrientationPicker;
    using InterfaceBase = IVynWaitableObject;
    virtual HRESULT setDefaultFrame(IDispatch* frame) = 0;
    virtual HRESULT put_noDefaultFrame(VARIANT_BOOL value) = 0;
    virtual HRESULT get_noDefaultFrame(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_frame(IVynCoordinateFrame** frame) = 0;
    virtual HRESULT initEditAxisStage() = 0;
    virtual HRESULT bindResultFrame(IDispatch* target) = 0;
    virtual HRESULT clearBindings() = 0;
    virtual HRESULT reset() = 0;
    virtual HRESULT get_shiftDown(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_controlDown(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_altDown(VARIANT_BOOL* value) = 0;
};

// Reads the boolean "value" of a control of the running command's page ("OrientationPickerAlignToObjects",
// "FlipAlignedZAxis"); false when the page has no such control. Installed by the command panel; unset, no
// page has any.
using CommandPageOptionReader = std::function<bool(platform::WStringView id, bool* value)>;
void SetCommandPageOptionReader(CommandPageOptionReader reader);

// Handles of the frame: the three axes and the origin.
enum OrientationHandle : int {
    OrientationHandle_None = -1,
    OrientationHandle_X = 0,
    OrientationHandle_Y = 1,
    OrientationHandle_Z = 2,
    OrientationHandle_Origin = 3,
};

// A frame at the origin whose z axis is the direction: y turned up (its world z component not negative)
// unless the direction is vertical, when the construction plane's own axes serve. False for a zero or
// non-finite direction.
bool FrameAlongDirection(const Point3d& origin, const Point3d& direction, const ParamPlane& cplane,
                         ParamPlane* frame);
// The frame at a point from its snaps: the face under it (z along its normal), else the last curve snap
// whose tangent is defined (z along the tangent, reversed in a 3D view when it points away from the
// camera frame's z); else the construction plane moved to the point. aligned tells whether an object gave
// the axes.
ParamPlane ObjectFrameAtPoint(const Point3d& point, const std::vector<ObjectSnapInfo>& snaps,
                              const ParamPlane& cplane, const Point3d* cameraZ, bool* aligned);
// The lock after a click on an axis: that axis, or none when it was the locked one.
int ToggleLockedAxis(int locked, int axis);
// Turns the frame for a drag of an axis handle towards the point: with no lock (or the locked axis
// dragged) the axis rotates about the origin onto the direction to the point, the frame turning with it;
// with another axis locked the dragged axis becomes the direction made perpendicular to the locked one and
// the third is rebuilt so the frame stays right-handed. planeZ serves as the rotation axis when the axis
// and the direction are parallel. False (frame unchanged) for a zero direction.
bool DragFrameAxis(ParamPlane& frame, int axis, int locked, const Point3d& point, const Point3d& planeZ);

class OrientationPicker final : public VynIDispatchImpl<IVynOrientationPicker> {
public:
    OrientationPicker();
    ~OrientationPicker() override;

    const ParamPlane& Frame() const { return m_frame; }
    void SetFrame(const ParamPlane& frame);
    bool IsAlignedToObject() const { return m_aligned; }
    bool IsEditAxisStage() const { return m_editAxisStage; }
    int LockedAxis() const { return m_lockedAxis; }
    int HoveredHandle() const { return m_hoveredHandle; }
    PointPickerObject* InnerPicker() const { return m_picker.Get(); }
    // The overlay of the frame's axes while it is shown (null when hidden).
    const LineOverlayData* Overlay() const { return m_overlay.get(); }
    // The marker at the end of the locked axis; null while no axis is locked or the frame is hidden.
    const ImageOverlay* LockedAxisMarker() const { return m_lockMarker.get(); }
    // A click on an axis handle (edit-axis stage): locks or unlocks it and shows the frame again.
    void ClickAxis(int axis);

    // After each update of the inner picker while the origin is picked: the frame follows the point.
    void OnOriginUpdate();
    // Each cursor move of the edit-axis stage: the handle under the cursor is hovered and snapped to.
    void OnHandleHover();
    // Each update of a handle drag.
    void OnHandleDrag();

    HRESULT waitForEvent(VARIANT_BOOL* result) override;
    HRESULT get_event(BSTR* text) override;
    HRESULT get_cancelReason(BSTR* text) override;
    HRESULT cancel() override;
    HRESULT allowNestedCancel(VARIANT_BOOL allow) override;
    HRESULT setDefaultFrame(IDispatch* frame) override;
    HRESULT put_noDefaultFrame(VARIANT_BOOL value) override;
    HRESULT get_noDefaultFrame(VARIANT_BOOL* value) override;
    HRESULT get_frame(IVynCoordinateFrame** frame) override;
    HRESULT initEditAxisStage() override;
    HRESULT bindResultFrame(IDispatch* target) override;
    HRESULT clearBindings() override;
    HRESULT reset() override;
    HRESULT get_shiftDown(VARIANT_BOOL* value) override;
    HRESULT get_controlDown(VARIANT_BOOL* value) override;
    HRESULT get_altDown(VARIANT_BOOL* value) override;

private:
    void ResetState();
    void ShowFrame();
    void HideFrame();
    void UpdateBindings();
    bool WaitEditAxisStage();
    void RunHandleDrag(int handle);

    ComPtr<PointPickerObject> m_picker;
    ComPtr<PointPickerObject> m_dragPicker;
    ComPtr<IDispatch> m_originCallback, m_hoverCallback, m_dragCallback;
    ParamPlane m_frame, m_defaultFrame, m_frameBeforeDrag;
    bool m_noDefaultFrame = false;
    std::vector<ComPtr<IDispatch>> m_bindings;
    bool m_aligned = false;
    bool m_editAxisStage = false;
    int m_hoveredHandle = OrientationHandle_None;
    int m_lockedAxis = OrientationHandle_None;
    int m_draggedHandle = OrientationHandle_None;
    bool m_shiftDown = false, m_controlDown = false, m_altDown = false;
    bool m_hasBasePoint = false;
    Point3d m_basePoint;
    std::vector<ObjectSnapInfo> m_baseSnaps;
    std::shared_ptr<LineOverlayData> m_overlay;
    std::shared_ptr<ImageOverlay> m_lockMarker;
};

// A new orientation picker (the ui object's createOrientationPicker hands it out).
ComPtr<OrientationPicker> CreateOrientationPicker();
