#include "ui/ScreenDpi.h"

namespace {
int g_dpiX = 96;
int g_dpiY = 96;
} // namespace

void ReadScreenDpi() {
    // Headless until the UI binds to a display: the logical inch is 96 pixels.
    g_dpiX = 96;
    g_dpiY = 96;
}

int GetScreenDpiX() {
    return g_dpiX;
}
int GetScreenDpiY() {
    return g_dpiY;
}
