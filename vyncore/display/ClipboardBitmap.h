// Rendered pictures on the clipboard, as packed DIBs under the DIB format.
#pragma once

#include <string>

#include "display/Direct3D.h"

// The packed DIB of a top-down bitmap (bottom-up rows, the unused byte 0); empty for an empty bitmap.
std::string MakePackedDib(const TextureBitmap& bitmap);
// A top-down bitmap from a packed DIB of 32 bits a pixel; false for any other block.
bool ReadPackedDib(const std::string& dib, TextureBitmap& bitmap);
// Empties the process's clipboard and puts the bitmap on it; an empty bitmap leaves it alone.
void CopyBitmapToClipboard(const TextureBitmap& bitmap);
