// Pixels per logical inch of the screen, read once at start-up.
#pragma once

// Reads the screen's horizontal and vertical pixels per logical inch (96 without a display).
void ReadScreenDpi();
int GetScreenDpiX();
int GetScreenDpiY();
