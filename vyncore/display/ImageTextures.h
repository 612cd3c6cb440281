// Image textures: 32-bit bitmaps uploaded as power-of-two textures (edges repeated into the padding),
// limited by the device and the "View"/"MaxTextureSize" setting, cached per device under a key. The
// renderer's texture members are defined with these.
#pragma once

#include "display/Direct3D.h"

#include <functional>

// Where icons and images come from: the icon cache and the image cache of the interface. Until those
// install their own, icons are the PNG files of the UI folder named by the key and images the PNG files
// at the key's path.
using DisplayImageProvider = std::function<bool(const platform::WString& key, TextureBitmap& bitmap)>;
void SetIconImageProvider(DisplayImageProvider provider);
void SetImageFileProvider(DisplayImageProvider provider);

// The maximum texture size, read once from the settings file; a missing, non-numeric or zero value is
// 2048, written back.
std::uint32_t GetMaxTextureSize();
// Forgets the value read, so the next call reads the settings file again.
void ResetMaxTextureSize();

// Makes an A8R8G8B8 texture in the managed pool and locks its level 0; each failure is logged
// ("CreateTexture failed hr = ", "Texture is NULL", "LockRect failed hr = ") and leaves no texture.
HRESULT CreateLockedTexture(DeviceRecord& record, std::uint32_t width, std::uint32_t height, bool mipMaps,
                            std::shared_ptr<DeviceTexture>& texture, std::int32_t& pitch,
                            std::uint8_t*& bits);

// The bitmap without its top row and left column.
TextureBitmap DropFirstRowAndColumn(const TextureBitmap& bitmap);
// The bitmap scaled to width × height by averaging the source pixels each target pixel covers.
TextureBitmap CreateScaledBitmap(const TextureBitmap& bitmap, std::uint32_t width, std::uint32_t height);
