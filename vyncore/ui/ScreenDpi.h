// Pixels per logical inch of the screen, read at start-up and when the displays change.
#pragma once

// Reads the display's pixels per logical inch (96 without a display).
void ReadScreenDpi();
int GetScreenDpiX();
int GetScreenDpiY();
