// The open and save dialogs for image files (through the file-dialog runner of the UI). Each dialog
// remembers the filter the user last chose while the program runs.
#pragma once

#include "platform/Text.h"

// The save dialog with PNG, TIFF, JPEG and BMP, starting from the path; true with the chosen path.
bool GetSaveImageFileName(platform::WString& path);
// The open dialog with all image files, then PNG, TIFF, JPEG, GIF and BMP; true with the chosen path.
bool GetOpenImageFileName(platform::WString& path);
