// The keyboard router: key messages (WM_KEYFIRST..WM_KEYLAST) reach it before they are dispatched.
#pragma once

#include "platform/Message.h"

#include <functional>

// The router's handler, installed by the UI; it sets handled when it consumed the key.
using KeyMessageHandler = std::function<void(const platform::MSG& msg, bool& handled)>;
void SetKeyMessageHandler(KeyMessageHandler handler);

// Offers the key message to the router; handled is set when it consumed it (never without a handler).
void RouteKeyMessage(const platform::MSG& msg, bool& handled);
