// PNG files as 32-bit images (B, G, R, A bytes, straight alpha, rows top first).
#pragma once

#include "display/Direct3D.h"

#include <string>

// False, with the reason logged, when the file cannot be read or is not a PNG.
bool ReadPngFile(const std::string& path, TextureBitmap& bitmap);
// Writes the image as an RGBA PNG; false when the file cannot be written.
bool WritePngFile(const std::string& path, const TextureBitmap& bitmap);
