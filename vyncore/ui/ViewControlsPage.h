// The view-controls page of a viewport ("vyn://ui/ViewControls.htm"): an HTML panel inside the viewport's
// window whose page reaches the viewport as the global vynViewport. The viewport places it centred over
// its bottom edge at the page's content size and shows it while the cursor is over it; a page that turns
// out empty leaves the viewport without view controls.
#pragma once

#include "display/Viewport.h"

#include <memory>

// The page's window for the viewport (whose window must already be on screen); null when no page can be
// shown there.
std::unique_ptr<ViewControlsWindow> CreateViewControlsPage(Viewport& viewport);
