// The desktop's file and colour choosers, run modally over a window while the program's loop goes on.
#pragma once

#include "platform/Text.h"
#include "platform/Window.h"

#include <cstdint>
#include <vector>

namespace platform::gtk {

struct FileChooserFilter {
    WString description;           // "IGES files"
    std::vector<WString> patterns; // "*.igs", "*.iges" (matched without regard to case)
    WString defaultExtension;      // ".igs"
};

struct FileChooserRequest {
    HWND owner = nullptr;
    bool save = false;
    WString title;
    // In: the proposed file (its folder opens; a save proposes its name). Out: the chosen file. A saved
    // name without extension gets the chosen filter's default extension.
    WString path;
    std::vector<FileChooserFilter> filters;
    int filterIndex = 0; // in/out
    // An open dialog offers "Open as read-only"; readOnly tells whether it was ticked.
    bool wantReadOnly = false;
    bool readOnly = false;
};

// False when the user cancelled (or there is no display).
bool RunFileChooser(FileChooserRequest& request);

// The colour chooser with the custom colours offered beside the standard ones; true when the user
// confirmed. Colours are 0xRRGGBB, 0 in the custom list is an empty slot. A confirmed colour that is not
// among the custom ones goes to their front.
bool RunColorChooser(HWND owner, std::uint32_t& color, std::uint32_t customColors[16]);

} // namespace platform::gtk
