/*
 * Checks the window, size and device layer, obtains a device and a colour target for that size,
 * runs the caller's drawing and presents the result.
 */
#include "display/ViewportPresent.h"

#include "display/Direct3D.h"
#include "display/Viewport.h"

bool PresentViewportFrame(Viewport* viewport, const std::function<void(RenderDevice&)>& draw) {
    if (!viewport)
        return false;
    const std::uintptr_t native = ViewportNativeWindow(viewport->GetHwnd());
    const int width = viewport->GetClientWidth(), height = viewport->GetClientHeight();
    Direct3D* d3d = GetDirect3D();
    if (!native || width <= 0 || height <= 0 || !d3d->IsCreated())
        return false;
    DeviceRecord* record = nullptr;
    RenderDevice* device = nullptr;
    std::shared_ptr<DeviceSurface> target;
    const RenderWindow window{0, width, height, {native}};
    if (d3d->GetDeviceForWindow(window, record, device, target) != S_OK || !device)
        return false;
    // An empty draw is allowed; the target is then presented with nothing new drawn.
    if (draw)
        draw(*device);
    return device->Present(target, window.present) == S_OK;
}

// The result is dropped, so callers are not told of a failed present.
void PresentViewportBackground(Viewport* viewport) {
    PresentViewportFrame(viewport, [](RenderDevice& device) { device.Clear(kViewBackgroundColor, 1.0f); });
}
