// Showing a viewport's frame in its window through the device layer: the window's client size selects the
// colour target, which is drawn and then presented into the window's native window. Until the painter
// draws the scene, a viewport window shows the view background.
#pragma once

#include <cstdint>
#include <functional>

class Viewport;
class RenderDevice;

// The colour of an empty view (A8R8G8B8).
inline constexpr std::uint32_t kViewBackgroundColor = 0xFFBEBEBEu;

// Selects the viewport's target, runs draw on the device and presents the target into the viewport's
// native window. False when the viewport has no native window or no size, or the device layer failed.
bool PresentViewportFrame(Viewport* viewport, const std::function<void(RenderDevice&)>& draw);
// The background alone.
void PresentViewportBackground(Viewport* viewport);
