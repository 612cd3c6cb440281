// The interface's bitmaps and the device layer's (TextureBitmap: B, G, R, A bytes, rows top first), both
// ways. The byte order of the two is the same; only the row layout and the alpha flags differ.
#pragma once

#include "display/Direct3D.h"
#include "ui/DibBitmap.h"

// Premultiplied pixels, as the bitmap holds them; false for an empty bitmap.
bool CopyToTextureBitmap(const DibBitmap& source, TextureBitmap& target);
// The target holds the texture's pixels (premultiplied first when they are straight); without alpha every
// pixel is made opaque. False for an empty texture or when memory runs out.
bool CopyFromTextureBitmap(const TextureBitmap& source, DibBitmap& target, bool hasAlpha);
