#include "ui/KeyboardRouter.h"

namespace {
KeyMessageHandler g_keyHandler;
}

void SetKeyMessageHandler(KeyMessageHandler handler) {
    g_keyHandler = std::move(handler);
}

void RouteKeyMessage(const platform::MSG& msg, bool& handled) {
    handled = false;
    if (g_keyHandler)
        g_keyHandler(msg, handled);
}
