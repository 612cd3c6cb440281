#include "ui/ScreenDpi.h"

#include "platform/gtk/GtkWindows.h"

namespace {
int g_dpiX = 96;
int g_dpiY = 96;
} // namespace

void ReadScreenDpi() {
    // The display's resolution (its Xft.dpi), 96 without a display.
    g_dpiX = g_dpiY = platform::gtk::GetScreenDpi();
}

int GetScreenDpiX() {
    return g_dpiX;
}
int GetScreenDpiY() {
    return g_dpiY;
}
