// What the UI gives the subsystems below it once it runs: the window system for window placement, the
// message box and the unsaved-changes question on GTK dialogs, script errors in a message box, the
// document's title, and keys from GTK into the keyboard router.
#pragma once

#include "document/FileCommands.h"

void InstallUIServices();

// The question before unsaved changes go: Save, Don't save or Cancel in a dialog over the main window.
SaveChangesAnswer_Type AskSaveChanges(GeometryDatabase& database);
