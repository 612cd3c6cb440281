// The script context that layout-file bindings compile their expressions in: one per process, made on
// first use, holding "vyn" (the object model) and nothing else of the program. Pages compile theirs in
// their own page.
#pragma once

#include "com/Dispatch.h"

// The context's global object (a new reference in the pointer); null when no script engine can be made.
// UI thread only.
ComPtr<IDispatch> GetBindingScriptObject();
