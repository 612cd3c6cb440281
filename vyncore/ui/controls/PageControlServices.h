// What the pages' small controls ask of the program, reached by the behaviour runtime as the behaviour
// host's service "pageControls": fragments of the UI folder (read once, "ContentLoader" and "Template"),
// the colour dialog ("ColorButton"), the keyboard focus back to the main window ("SelectControl"), the
// view tabs of a view panel ("TabButton") and the context-area sizer and its window's height
// ("ContextAreaSizer").
#pragma once

#include "com/Dispatch.h"
#include "platform/Text.h"

IDispatch* GetPageControlServices();

// The folder fragments are read from (ending with a separator); empty, as at start: the UI folder.
void SetFragmentFolder(const platform::WString& folder);

// Registers the service with the behaviour host.
void InstallPageControlServices();
