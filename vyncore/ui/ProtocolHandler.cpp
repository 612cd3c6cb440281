#include "ui/ProtocolHandler.h"

namespace {
bool g_registered = false;
}

void RegisterProtocolHandler() {
    g_registered = true;
}
void UnregisterProtocolHandler() {
    g_registered = false;
}
bool IsProtocolHandlerRegistered() {
    return g_registered;
}
