// The views a file stores and the four viewports: opening a file gives the viewports its views, saving
// takes the main view panel's four cameras as the file's views. Installed as the document's services.
#pragma once

#include <vector>

#include "document/DocumentServices.h"

// The 3D view is the first perspective view, else the first view looking along neither its own plane's
// normal nor a world axis; each parallel view looking along its plane's normal sets the top, front or
// right viewport whose standard direction and up it has (the first such view for each). A maximised view
// shows its viewport alone. Viewports no view set are reset.
void ApplyFileViews(const std::vector<FileView>& views);
// The four viewports of the main view panel in the order 3D, top, front, right; none without a panel.
std::vector<FileView> CollectFileViews();
void InstallFileViewServices();
