// The script faces of a viewport (IVynViewport) and of a view panel (IVynViewPanel). Each window keeps one
// script object for its life; a script object that outlives its window answers E_FAIL. Bindable
// properties announce their changes through the object's property-notify sinks.
#pragma once

#include <cstdint>
#include <functional>

#include "com/PropertyNotify.h"
#include "factory/VynIDispatchImpl.h"
#include "objectmodel/ViewportInterfaces.h"

class Viewport;
class ViewPanel;

class ViewportScript final : public VynIDispatchImpl<IVynViewport> {
public:
    explicit ViewportScript(Viewport* viewport) : m_viewport(viewport) {}
    void Detach() { m_viewport = nullptr; }
    PropertyNotifySinks& GetPropertyNotifySinks() { return m_sinks; }

    HRESULT get_name(BSTR* name) override;
    HRESULT get_viewPanel(IVynViewPanel** panel) override;
    HRESULT interactiveViewChange(BSTR type) override;
    HRESULT get_is3DView(VARIANT_BOOL* value) override;
    HRESULT reset() override;
    HRESULT rotate(BSTR direction, double angleDegrees) override;
    HRESULT pan(double rightLeft, double upDown, double backwardsForwards) override;
    HRESULT zoom(double factor) override;
    HRESULT wheelZoom(VARIANT_BOOL forward, VARIANT_BOOL smallStep) override;
    HRESULT setAngles(double upDown, double leftRight, double tilt) override;
    HRESULT get_upDownAngle(double* value) override;
    HRESULT put_upDownAngle(double value) override;
    HRESULT get_leftRightAngle(double* value) override;
    HRESULT put_leftRightAngle(double value) override;
    HRESULT get_tiltAngle(double* value) override;
    HRESULT put_tiltAngle(double value) override;
    HRESULT get_projection(BSTR* value) override;
    HRESULT put_projection(BSTR value) override;
    HRESULT get_fieldOfViewAngle(double* value) override;
    HRESULT put_fieldOfViewAngle(double value) override;
    HRESULT get_cameraPt(IVynPoint** point) override;
    HRESULT put_cameraPt(IVynPoint* point) override;
    HRESULT get_targetPt(IVynPoint** point) override;
    HRESULT put_targetPt(IVynPoint* point) override;
    HRESULT get_cameraFrame(IVynCoordinateFrame** frame) override;
    HRESULT get_targetFrame(IVynCoordinateFrame** frame) override;
    HRESULT setCameraAndTarget(IVynPoint* camera, IVynPoint* target) override;
    HRESULT get_cplane(IVynCoordinateFrame** frame) override;
    HRESULT put_cplane(IVynCoordinateFrame* frame) override;
    HRESULT renderToClipboard(std::int32_t width, std::int32_t height) override;

private:
    HRESULT PutAngle(int which, double degrees);
    Viewport* m_viewport;
    PropertyNotifySinks m_sinks;
};

class ViewPanelScript final : public VynIDispatchImpl<IVynViewPanel> {
public:
    explicit ViewPanelScript(ViewPanel* panel) : m_panel(panel) {}
    void Detach() { m_panel = nullptr; }
    ViewPanel* GetPanel() const { return m_panel; }
    PropertyNotifySinks& GetPropertyNotifySinks() { return m_sinks; }

    HRESULT get_mode(BSTR* mode) override;
    HRESULT put_mode(BSTR mode) override;
    HRESULT reverseView(BSTR name) override;
    HRESULT get_hideViewControls(VARIANT_BOOL* hide) override;
    HRESULT put_hideViewControls(VARIANT_BOOL hide) override;
    HRESULT setSize(std::uint32_t width, std::uint32_t height) override;
    HRESULT getViewport(BSTR name, IVynViewport** viewport) override;

private:
    ViewPanel* m_panel;
    PropertyNotifySinks m_sinks;
};

// The script object of a viewport or panel (made on first use, kept while the window lives); a counted
// reference.
ComPtr<ViewportScript> GetViewportScript(Viewport* viewport);
ComPtr<ViewPanelScript> GetViewPanelScript(ViewPanel* panel);
// Cuts a script object off its window (later calls answer E_FAIL) and drops the window's reference.
void ReleaseViewportScript(ViewportScript* script);
void ReleaseViewPanelScript(ViewPanelScript* script);
// Renders a viewport into the clipboard; installed by the painter. Empty: E_NOTIMPL.
void SetRenderToClipboardHook(std::function<HRESULT(Viewport*, int width, int height)> hook);
