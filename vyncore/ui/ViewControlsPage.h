// The view-controls page of a viewport ("vyn://ui/ViewControls.htm"): an HTML panel inside the viewport's
// window whose page reaches the viewport as the global vynViewport. The viewport places it centred over
// its bottom edge at the page's content size and shows it while the cursor is over it; a page that turns
// out empty leaves the viewport without view controls.
#pragma once

#include "display/Viewport.h"

#include <memory>
#include <string>

// The page's window for the viewport (whose window must already be on screen); null when no page can be
// shown there.
std::unique_ptr<ViewControlsWindow> CreateViewControlsPage(Viewport& viewport);

// The picture of the viewport's view-controls page at the size of its rectangle, every pixel opaque (the
// page over black), and the opacity the page asks for (its body's style property "--opacity", 0 to 255;
// kept when it gives none). False while no picture of that size has been taken: the page takes one
// whenever it changes, is placed or is shown, and has the viewport paint again when it comes.
struct TextureBitmap;
bool CaptureViewControlsPicture(Viewport* viewport, TextureBitmap& picture, int& opacity);

// The centre of the page's element with the id, in the viewport's client coordinates, where the page
// sits when shown; false without a page, a place for it or such an element.
bool ViewControlsElementCentre(Viewport* viewport, const std::string& id, int& x, int& y);
