// Dialogs that scripts open: the UI object's "createDialog" on the program's HTML dialogs.
#pragma once

#include "com/Dispatch.h"
#include "platform/Text.h"

// The open dialog that shows the page (after "vyn://ui/" is put before a bare name, without regard to
// case) while it is visible, activated; else a new dialog owned by the parent window (an IVynWindow) or
// the main window. E_FAIL when none could be made.
HRESULT CreateDialogForScript(platform::WStringView url, platform::WStringView options,
                              IDispatch* parentWindow, IDispatch** dialog);
// Installs it as the UI object's "createDialog".
void InstallScriptDialogs();
