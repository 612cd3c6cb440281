// The program's own URL scheme, "vyn://", served to the HTML engine.
#pragma once

inline constexpr const char* kVynProtocolScheme = "vyn";

// Registers and removes the scheme's handler; the HTML host asks IsProtocolHandlerRegistered before it
// serves the scheme.
void RegisterProtocolHandler();
void UnregisterProtocolHandler();
bool IsProtocolHandlerRegistered();
