// The OpenGL 3.3 core render system. Headless it runs on a surfaceless EGL display; when the window layer
// hands over its X11 display first, the display is that display's EGL platform display, and presenting
// copies a window size's target into the window's EGL surface.
#pragma once

#include "display/RenderDevice.h"

#include <memory>

// The X11 display (a `Display*`) the viewport windows live on; set before the renderer is created. Without
// one the render system is surfaceless and presents nothing.
void SetRenderNativeDisplay(void* x11Display);

std::unique_ptr<RenderSystem> CreateGlRenderSystem();
