// Decoding the picture of a background image (PNG, JPEG, GIF, BMP, TIFF through the bitmap codecs) into
// 32-bit pixels (B, G, R, A bytes, straight alpha, rows top first), from its file or from the bytes a model
// embeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "display/Direct3D.h"

// False, with the reason, when the picture cannot be read or decoded; the pixels are then empty.
bool DecodeBackgroundImageFile(const std::string& path, TextureBitmap& pixels, std::string& reason);
bool DecodeBackgroundImageBytes(const std::uint8_t* bytes, std::size_t size, TextureBitmap& pixels,
                                std::string& reason);
