// Icons of the interface, loaded once and kept until shutdown. An icon name "res://N" is the file
// icons/N.png of the UI folder when that exists, else the library's PNG resource N; the choice is kept
// under the resolved key. Any other name is a file of the UI folder. The page behaviours and the device
// layer (through SetIconImageProvider) use this same lookup.
#pragma once

#include "ui/DibBitmap.h"

#include <memory>
#include <unordered_map>

struct IconEntry {
    DibBitmap image;
    DibBitmap scaled; // the last scaled copy (DrawIconImage)
    bool hasAlpha = false;
};

class IconCache {
public:
    static IconCache& Get();
    // The icon by name; null when it cannot be loaded.
    IconEntry* GetImage(platform::WStringView name);
    // An image file at a full path (any format the codecs read), kept under that path; null when it
    // cannot be loaded.
    IconEntry* GetImageFile(platform::WStringView path);
    // The key a name resolves to: a full path of the UI folder, or the "res://" name itself.
    platform::WString ResolveKey(platform::WStringView name) const;

private:
    IconEntry* Load(platform::WString key);

    std::unordered_map<platform::WString, std::unique_ptr<IconEntry>> m_icons;
};

// Horizontal alignment 0 puts the icon's left edge at x, 1 its centre, 2 its right edge; vertical alike
// with y. Drawn at its own size, clipped to the clip rectangle; nothing when the icon is missing.
void DrawIconAt(cairo_t* target, platform::WStringView name, const platform::Rect& clip, int x, int y,
                int horizontal, int vertical);
// The anchor is the rectangle's left, centre or right (0, 1, 2) and top, centre or bottom; alignments
// outside 0–2 draw nothing.
void DrawIconAligned(cairo_t* target, platform::WStringView name, const platform::Rect& clip,
                     const platform::Rect& rect, int horizontal, int vertical);
// The icon scaled to the rectangle (its scaled copy remade when the size changes), clipped.
void DrawIconImage(cairo_t* target, platform::WStringView name, const platform::Rect& rect,
                   const platform::Rect& clip);
// False when the icon is missing.
bool GetIconSize(platform::WStringView name, int& width, int& height);

// Makes the device layer take its icons (SetIconImageProvider) and image files (SetImageFileProvider)
// from this cache. Called once by the UI services at start.
void InstallDisplayImageProviders();
