// The binding of a command page's element property to a factory input (the UI object's bindUIToInput):
// the page tells the binding each new value of the property (at once, then on every change), the binding
// hands it to the input's setValue and updates every live factory. The page's listener goes with the page.
#pragma once

#include "com/Dispatch.h"
#include "platform/Text.h"

// S_OK bound (or no command page shown: nothing to bind); E_INVALIDARG when the page has no element of
// the id or the element no such property; E_FAIL when the page cannot bind it.
HRESULT BindCommandPageElementToInput(platform::WStringView elementId, platform::WStringView property,
                                      IDispatch* input);

// Installs the above as the UI object's bindUIToInput.
void InstallInputBinding();
