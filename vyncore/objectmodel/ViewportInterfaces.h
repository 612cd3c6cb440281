// The script interfaces of a viewport (IVynViewport) and of a view panel (IVynViewPanel).
#pragma once

#include <cstdint>

#include "objectmodel/ScriptValueInterfaces.h"

// Defines how scripts steer a single viewport and the panel that contains it. The two refer to
// each other: a panel hands out a viewport by name and a viewport hands back its panel, which is
// why the panel is declared ahead of its definition. Both are pure COM interfaces, so method order
// is binding and returned objects must be released by the caller.
struct IVynViewPanel;

struct IVynViewport : IDispatch {
    static constexpr IID kIid = IID_IVynViewport;
    using InterfaceBase = IDispatch;
    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT get_viewPanel(IVynViewPanel** panel) = 0;
    virtual HRESULT interactiveViewChange(BSTR type) = 0;
    virtual HRESULT get_is3DView(VARIANT_BOOL* value) = 0;
    virtual HRESULT reset() = 0;
    virtual HRESULT rotate(BSTR direction, double angleDegrees) = 0;
    virtual HRESULT pan(double rightLeft, double upDown, double backwardsForwards) = 0;
    virtual HRESULT zoom(double factor) = 0;
    virtual HRESULT wheelZoom(VARIANT_BOOL forward, VARIANT_BOOL smallStep) = 0;
    // Passes all three angles in one call, where three separate puts would go through intermediate
    // orientations.
    virtual HRESULT setAngles(double upDown, double leftRight, double tilt) = 0;
    virtual HRESULT get_upDownAngle(double* value) = 0;
    virtual HRESULT put_upDownAngle(double value) = 0;
    virtual HRESULT get_leftRightAngle(double* value) = 0;
    virtual HRESULT put_leftRightAngle(double value) = 0;
    virtual HRESULT get_tiltAngle(double* value) = 0;
    virtual HRESULT put_tiltAngle(double value) = 0;
    virtual HRESULT get_projection(BSTR* value) = 0;
    virtual HRESULT put_projection(BSTR value) = 0;
    virtual HRESULT get_fieldOfViewAngle(double* value) = 0;
    virtual HRESULT put_fieldOfViewAngle(double value) = 0;
    virtual HRESULT get_cameraPt(IVynPoint** point) = 0;
    virtual HRESULT put_cameraPt(IVynPoint* point) = 0;
    virtual HRESULT get_targetPt(IVynPoint** point) = 0;
    virtual HRESULT put_targetPt(IVynPoint* point) = 0;
    virtual HRESULT get_cameraFrame(IVynCoordinateFrame** frame) = 0;
    virtual HRESULT get_targetFrame(IVynCoordinateFrame** frame) = 0;
    // Moves both points in one call; with two puts the new camera would for a moment be paired
    // with the old target.
    virtual HRESULT setCameraAndTarget(IVynPoint* camera, IVynPoint* target) = 0;
    virtual HRESULT get_cplane(IVynCoordinateFrame** frame) = 0;
    virtual HRESULT put_cplane(IVynCoordinateFrame* frame) = 0;
    // The sizes are signed, so zero and negative values can arrive here.
    virtual HRESULT renderToClipboard(std::int32_t width, std::int32_t height) = 0;
};

struct IVynViewPanel : IDispatch {
    static constexpr IID kIid = IID_IVynViewPanel;
    using InterfaceBase = IDispatch;
    virtual HRESULT get_mode(BSTR* mode) = 0;
    virtual HRESULT put_mode(BSTR mode) = 0;
    virtual HRESULT reverseView(BSTR name) = 0;
    virtual HRESULT get_hideViewControls(VARIANT_BOOL* hide) = 0;
    virtual HRESULT put_hideViewControls(VARIANT_BOOL hide) = 0;
    // Unsigned, unlike renderToClipboard: the bits of -1 would read as 4294967295.
    virtual HRESULT setSize(std::uint32_t width, std::uint32_t height) = 0;
    virtual HRESULT getViewport(BSTR name, IVynViewport** viewport) = 0;
};
