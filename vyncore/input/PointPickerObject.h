// The script face of the point picker (IVynPointPicker after the waitable members) and of the point-stream
// picker (IVynPointStreamPicker). Both wait through the waitable base; while one waits, the event-wait
// manager hands it the viewports' mouse input.
#pragma once

#include "factory/WaitableObject.h"
#include "input/PointPicker.h"
#include "input/PointStreamPicker.h"
#include "objectmodel/GeomObjectInterfaces.h"
#include "objectmodel/ScriptValueInterfaces.h"

// Declaration order fixes the order of the virtual slots, so inserting or moving a member changes
// the layout for code compiled against the old one. The description in the source file lists the
// members in the same order, and a new member has to be added there and in PointPickerObject too.
struct IVynPointPicker : IVynWaitableObject {
    // The identifier under which the interface is asked for. InterfaceBase below must name the
    // same parent as the struct itself.
    static constexpr IID kIid = IID_IVynPointPicker;
    using InterfaceBase = IVynWaitableObject;
    virtual HRESULT get_pt(IVynPickedPoint** point) = 0;
    // The three frame getters read different frames of the picker: the working frame, the point
    // frame and the oriented point frame.
    virtual HRESULT get_cplane(IVynCoordinateFrame** frame) = 0;
    virtual HRESULT get_ptframe(IVynCoordinateFrame** frame) = 0;
    virtual HRESULT get_orientedptframe(IVynCoordinateFrame** frame) = 0;
    virtual HRESULT get_param(double* value) = 0;
    // Having no base point is not an error: the call returns S_OK with a null point, so callers
    // must test the pointer and not just the result.
    virtual HRESULT get_basept(IVynPickedPoint** point) = 0;
    // Bindings add up until clearBindings. A null target is ignored with S_OK, here and in the
    // bind methods that follow.
    virtual HRESULT bindFunc(IDispatch* target, BSTR funcName) = 0;
    virtual HRESULT bindFuncPostUpdate(IDispatch* target, BSTR funcName) = 0;
    virtual HRESULT bindResultPt(IDispatch* target) = 0;
    virtual HRESULT bindResultCPlane(IDispatch* target) = 0;
    virtual HRESULT bindResultFrame(IDispatch* target) = 0;
    virtual HRESULT bindResultOrientation(IDispatch* target) = 0;
    virtual HRESULT bindBasePt(IDispatch* target) = 0;
    virtual HRESULT clearBindings() = 0;
    // Scripts may leave projectAll out in the restrictions that take it, and it then counts as
    // false.
    virtual HRESULT restrictToPlaneThroughPt(IVynPoint* point, VARIANT_BOOL projectAll) = 0;
    virtual HRESULT restrictToPlane(IVynCoordinateFrame* frame, VARIANT_BOOL projectAll) = 0;
    virtual HRESULT restrictToLinePtDir(IVynPoint* base, IVynPoint* direction, VARIANT_BOOL projectAll) = 0;
    virtual HRESULT restrictToLinePtPt(IVynPoint* start, IVynPoint* end, VARIANT_BOOL projectAll) = 0;
    // The only restriction that accepts null; the others refuse a null argument with E_INVALIDARG.
    virtual HRESULT restrictToObject(IVynGeomObject* object) = 0;
    virtual HRESULT reset() = 0;
    virtual HRESULT clearCurrentSnaps() = 0;
    // In each read-write pair the setter is declared before the getter, which is the slot order
    // implementers and callers share.
    virtual HRESULT put_disableStraightSnap(VARIANT_BOOL value) = 0;
    virtual HRESULT get_disableStraightSnap(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_disableVerticalStraightSnap(VARIANT_BOOL value) = 0;
    virtual HRESULT get_disableVerticalStraightSnap(VARIANT_BOOL* value) = 0;
    // Angles disabled here are not brought back by clearStraightSnapAngles, which deals with the
    // added ones.
    virtual HRESULT disableStraightSnapAngle(double angleInDegrees) = 0;
    virtual HRESULT addStraightSnapAngle(double angleInDegrees, BSTR label) = 0;
    virtual HRESULT clearStraightSnapAngles() = 0;
    virtual HRESULT addSnapPoint(IVynPoint* point, BSTR textLabel) = 0;
    virtual HRESULT clearSnapPoints() = 0;
    virtual HRESULT put_disableObjectSnap(VARIANT_BOOL value) = 0;
    virtual HRESULT get_disableObjectSnap(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_enableOnObjectSnap(VARIANT_BOOL value) = 0;
    virtual HRESULT get_enableOnObjectSnap(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_allowMidObjectSnap(VARIANT_BOOL value) = 0;
    virtual HRESULT get_allowMidObjectSnap(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_disableTanPerpObjectSnap(VARIANT_BOOL value) = 0;
    virtual HRESULT get_disableTanPerpObjectSnap(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_finishOnMouseDown(VARIANT_BOOL value) = 0;
    virtual HRESULT get_finishOnMouseDown(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_finishOnMouseUp(VARIANT_BOOL value) = 0;
    virtual HRESULT get_finishOnMouseUp(VARIANT_BOOL* value) = 0;
    virtual HRESULT addSnapFunc(IDispatch* func, BSTR funcName) = 0;
    virtual HRESULT addSnapPostFunc(IDispatch* func, BSTR funcName) = 0;
    virtual HRESULT clearSnapFuncs() = 0;
    virtual HRESULT setSnapFuncPoint(IVynPoint* point, BSTR textLabel) = 0;
    virtual HRESULT clearSnapFuncPoint() = 0;
    virtual HRESULT put_onlyUseSnapFunc(VARIANT_BOOL value) = 0;
    virtual HRESULT get_onlyUseSnapFunc(VARIANT_BOOL* value) = 0;
    // Returns S_OK even when the point is null, unreadable or not finite, so a caller cannot tell
    // from the result whether it was taken.
    virtual HRESULT setPt(IVynPoint* point) = 0;
    virtual HRESULT setX(double value) = 0;
    virtual HRESULT setY(double value) = 0;
    virtual HRESULT setZ(double value) = 0;
    // Null is refused with E_INVALIDARG; clearBasePt is the way to remove the base point.
    virtual HRESULT setBasePt(IVynPoint* point) = 0;
    virtual HRESULT clearBasePt() = 0;
    virtual HRESULT put_disableBasePt(VARIANT_BOOL value) = 0;
    virtual HRESULT get_disableBasePt(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_disableSnapToBasePt(VARIANT_BOOL value) = 0;
    virtual HRESULT get_disableSnapToBasePt(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_resetOnMouseLeave(VARIANT_BOOL value) = 0;
    virtual HRESULT get_resetOnMouseLeave(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_hasRelocatedBasePt(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_relocatedBasePt(IVynPoint** point) = 0;
    // The five state members from here to get_inMouseUp have no setters. They report what the
    // picker holds at the time of the call.
    virtual HRESULT get_shiftDown(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_controlDown(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_altDown(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_inMouseDown(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_inMouseUp(VARIANT_BOOL* value) = 0;
    // A distance that is not above zero reaches the picker as 0.
    virtual HRESULT setDistanceConstraint(double distance) = 0;
    virtual HRESULT setAngleConstraint(double angleDegrees) = 0;
    // Both arguments are needed; if either is null or unreadable the call does nothing and still
    // returns S_OK.
    virtual HRESULT setRadialIntersection(IVynCoordinateFrame* frame, IVynPoint* point) = 0;
    // The mode travels as a name in both directions. An unknown name is ignored with S_OK, so
    // reading the property back is how a caller learns whether it was accepted.
    virtual HRESULT put_stickToSurfacesMode(BSTR mode) = 0;
    virtual HRESULT get_stickToSurfacesMode(BSTR* mode) = 0;
};

// The slot order rule of IVynPointPicker holds here too. Points are fetched one at a time by
// index, with get_numPoints giving the limit.
struct IVynPointStreamPicker : IVynWaitableObject {
    static constexpr IID kIid = IID_IVynPointStreamPicker;
    using InterfaceBase = IVynWaitableObject;
    virtual HRESULT get_numPoints(std::uint32_t* count) = 0;
    // getPoint and getPoint2D take the same index, one reading the list of points and the other
    // the list of screen positions.
    virtual HRESULT getPoint(std::uint32_t whichPoint, IVynPoint** point) = 0;
    virtual HRESULT getPoint2D(std::uint32_t whichPoint, IVynPoint2D** point) = 0;
    virtual HRESULT bind(IDispatch* target) = 0;
    virtual HRESULT clearBindings() = 0;
};

// Each constructor passes its own value to the waitable base. The two must stay different if the
// kinds of waiting object are to be told apart.
inline constexpr std::uint32_t kPointPickerWaitableKind = 1;
inline constexpr std::uint32_t kPointStreamPickerWaitableKind = 2;

// Adapts a PointPicker to scripts and to the wait machinery, holding no picking state beyond that
// member. It does not override OnCancelMode, so a cancelled mouse mode gets whatever the base
// class does.
class PointPickerObject final : public WaitableDispatch<VynIDispatchImpl<IVynPointPicker>> {
public:
    PointPickerObject();
    ~PointPickerObject() override;

    // Gives C++ callers the picker itself, past the argument checks of the script methods. The
    // reference is good only while this object lives.
    PointPicker& Picker() { return m_picker; }

    // Returns the base wait's result unchanged, after the previously active picker has been put
    // back.
    bool WaitForEvent() override;
    void OnLButtonDown(Viewport* viewport, std::uint32_t flags, int x, int y) override;
    void OnLButtonUp(Viewport* viewport, std::uint32_t flags, int x, int y) override;
    void OnMouseMove(Viewport* viewport, std::uint32_t flags, int x, int y) override;
    void OnMouseLeave(Viewport* viewport) override;

    HRESULT get_pt(IVynPickedPoint** point) override;
    HRESULT get_cplane(IVynCoordinateFrame** frame) override;
    HRESULT get_ptframe(IVynCoordinateFrame** frame) override;
    HRESULT get_orientedptframe(IVynCoordinateFrame** frame) override;
    HRESULT get_param(double* value) override;
    HRESULT get_basept(IVynPickedPoint** point) override;
    HRESULT bindFunc(IDispatch* target, BSTR funcName) override;
    HRESULT bindFuncPostUpdate(IDispatch* target, BSTR funcName) override;
    HRESULT bindResultPt(IDispatch* target) override;
    HRESULT bindResultCPlane(IDispatch* target) override;
    HRESULT bindResultFrame(IDispatch* target) override;
    HRESULT bindResultOrientation(IDispatch* target) override;
    HRESULT bindBasePt(IDispatch* target) override;
    HRESULT clearBindings() override;
    HRESULT restrictToPlaneThroughPt(IVynPoint* point, VARIANT_BOOL projectAll) override;
    HRESULT restrictToPlane(IVynCoordinateFrame* frame, VARIANT_BOOL projectAll) override;
    HRESULT restrictToLinePtDir(IVynPoint* base, IVynPoint* direction, VARIANT_BOOL projectAll) override;
    HRESULT restrictToLinePtPt(IVynPoint* start, IVynPoint* end, VARIANT_BOOL projectAll) override;
    HRESULT restrictToObject(IVynGeomObject* object) override;
    HRESULT reset() override;
    HRESULT clearCurrentSnaps() override;
    HRESULT put_disableStraightSnap(VARIANT_BOOL value) override;
    HRESULT get_disableStraightSnap(VARIANT_BOOL* value) override;
    HRESULT put_disableVerticalStraightSnap(VARIANT_BOOL value) override;
    HRESULT get_disableVerticalStraightSnap(VARIANT_BOOL* value) override;
    HRESULT disableStraightSnapAngle(double angleInDegrees) override;
    HRESULT addStraightSnapAngle(double angleInDegrees, BSTR label) override;
    HRESULT clearStraightSnapAngles() override;
    HRESULT addSnapPoint(IVynPoint* point, BSTR textLabel) override;
    HRESULT clearSnapPoints() override;
    HRESULT put_disableObjectSnap(VARIANT_BOOL value) override;
    HRESULT get_disableObjectSnap(VARIANT_BOOL* value) override;
    HRESULT put_enableOnObjectSnap(VARIANT_BOOL value) override;
    HRESULT get_enableOnObjectSnap(VARIANT_BOOL* value) override;
    HRESULT put_allowMidObjectSnap(VARIANT_BOOL value) override;
    HRESULT get_allowMidObjectSnap(VARIANT_BOOL* value) override;
    HRESULT put_disableTanPerpObjectSnap(VARIANT_BOOL value) override;
    HRESULT get_disableTanPerpObjectSnap(VARIANT_BOOL* value) override;
    HRESULT put_finishOnMouseDown(VARIANT_BOOL value) override;
    HRESULT get_finishOnMouseDown(VARIANT_BOOL* value) override;
    HRESULT put_finishOnMouseUp(VARIANT_BOOL value) override;
    HRESULT get_finishOnMouseUp(VARIANT_BOOL* value) override;
    HRESULT addSnapFunc(IDispatch* func, BSTR funcName) override;
    HRESULT addSnapPostFunc(IDispatch* func, BSTR funcName) override;
    HRESULT clearSnapFuncs() override;
    HRESULT setSnapFuncPoint(IVynPoint* point, BSTR textLabel) override;
    HRESULT clearSnapFuncPoint() override;
    HRESULT put_onlyUseSnapFunc(VARIANT_BOOL value) override;
    HRESULT get_onlyUseSnapFunc(VARIANT_BOOL* value) override;
    HRESULT setPt(IVynPoint* point) override;
    HRESULT setX(double value) override;
    HRESULT setY(double value) override;
    HRESULT setZ(double value) override;
    HRESULT setBasePt(IVynPoint* point) override;
    HRESULT clearBasePt() override;
    HRESULT put_disableBasePt(VARIANT_BOOL value) override;
    HRESULT get_disableBasePt(VARIANT_BOOL* value) override;
    HRESULT put_disableSnapToBasePt(VARIANT_BOOL value) override;
    HRESULT get_disableSnapToBasePt(VARIANT_BOOL* value) override;
    HRESULT put_resetOnMouseLeave(VARIANT_BOOL value) override;
    HRESULT get_resetOnMouseLeave(VARIANT_BOOL* value) override;
    HRESULT get_hasRelocatedBasePt(VARIANT_BOOL* value) override;
    HRESULT get_relocatedBasePt(IVynPoint** point) override;
    HRESULT get_shiftDown(VARIANT_BOOL* value) override;
    HRESULT get_controlDown(VARIANT_BOOL* value) override;
    HRESULT get_altDown(VARIANT_BOOL* value) override;
    HRESULT get_inMouseDown(VARIANT_BOOL* value) override;
    HRESULT get_inMouseUp(VARIANT_BOOL* value) override;
    HRESULT setDistanceConstraint(double distance) override;
    HRESULT setAngleConstraint(double angleDegrees) override;
    HRESULT setRadialIntersection(IVynCoordinateFrame* frame, IVynPoint* point) override;
    HRESULT put_stickToSurfacesMode(BSTR mode) override;
    HRESULT get_stickToSurfacesMode(BSTR* mode) override;

private:
    // Held by value and given a callback that captures this object's address, so a copied or moved
    // picker object would need its owner set again.
    PointPicker m_picker;
};

// Adapts a PointStreamPicker in the same way. It differs in handling mouse capture, which is why
// it overrides Cancel, OnCancelMode and OnWaitEnd.
class PointStreamPickerObject final : public WaitableDispatch<VynIDispatchImpl<IVynPointStreamPicker>> {
public:
    PointStreamPickerObject();

    // Direct access for C++ callers, under the same lifetime limit as PointPickerObject::Picker.
    PointStreamPicker& Stream() { return m_stream; }

    bool WaitForEvent() override;
    // Releases the mouse capture and then passes the reason unchanged to the base.
    void Cancel(std::uint32_t reason) override;
    void OnLButtonDown(Viewport* viewport, std::uint32_t flags, int x, int y) override;
    void OnLButtonUp(Viewport* viewport, std::uint32_t flags, int x, int y) override;
    void OnMouseMove(Viewport* viewport, std::uint32_t flags, int x, int y) override;
    void OnCancelMode(Viewport* viewport) override;
    // Last chance to give the mouse back; a capture kept beyond the wait would hold mouse input
    // away from other windows.
    void OnWaitEnd() override;

    HRESULT get_numPoints(std::uint32_t* count) override;
    HRESULT getPoint(std::uint32_t whichPoint, IVynPoint** point) override;
    HRESULT getPoint2D(std::uint32_t whichPoint, IVynPoint2D** point) override;
    HRESULT bind(IDispatch* target) override;
    HRESULT clearBindings() override;

private:
    // Owns the collected points and the bound targets, so both go away with this object.
    PointStreamPicker m_stream;
};

// New pickers with no reference taken by anyone yet (the ui object's createPointPicker and
// createPointStreamPicker hand them out).
ComPtr<PointPickerObject> NewPointPicker();
ComPtr<PointStreamPickerObject> NewPointStreamPicker();
// The point picker that is picking now (its wait is the current one and still running), else null.
PointPickerObject* GetActivePointPicker();
