// Dialogs and menus that scripts open: the UI object's "createDialog" on the program's HTML dialogs and
// its "showMenu" on the flyout window.
#pragma once

#include "com/Dispatch.h"
#include "platform/Text.h"

// The open dialog that shows the page (after "vyn://ui/" is put before a bare name, without regard to
// case) while it is visible, activated; else a new dialog owned by the parent window (an IVynWindow) or
// the main window. E_FAIL when none could be made.
HRESULT CreateDialogForScript(platform::WStringView url, platform::WStringView options,
                              IDispatch* parentWindow, IDispatch** dialog);
// The menu page in a flyout beside the page element (a script's object of a page of the program) with the
// placement code of the flyout window, owned by the top-level window of the element's page. E_INVALIDARG
// when the object is no element of such a page, E_FAIL when the flyout could not be made.
HRESULT ShowMenuForScript(platform::WStringView url, IDispatch* element, int placement, IDispatch** menu);
// Installs them as the UI object's "createDialog" and "showMenu".
void InstallScriptDialogs();
