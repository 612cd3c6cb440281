#include "ui/IconCache.h"

#include "core/FileUtilities.h"
#include "core/Log.h"
#include "core/Singletons.h"
#include "display/ImageTextures.h"
#include "ui/DeviceBitmaps.h"
#include "ui/ImageCodecs.h"

#include <cairo.h>

namespace {

constexpr platform::WStringView kResourcePrefix = u"res://";

IconCache* g_iconCache = nullptr;

void DestroyIconCache() {
    delete g_iconCache;
    // Cleared so that a later Get() makes and registers a new cache instead of returning the freed
    // one.
    g_iconCache = nullptr;
}

bool IsResourceName(platform::WStringView name) {
    return name.size() > kResourcePrefix.size() && name.substr(0, kResourcePrefix.size()) == kResourcePrefix;
}

// A name that stays inside the folder it is looked up in.
bool IsPlainName(platform::WStringView name) {
    // Any ".." is refused, even inside a file name such as "a..b.png", and so is a leading slash.
    return !name.empty() && name.find(u"..") == platform::WStringView::npos && name[0] != u'/';
}

bool ToTextureBitmap(const IconEntry* entry, TextureBitmap& bitmap) {
    return entry && CopyToTextureBitmap(entry->image, bitmap);
}

} // namespace

void InstallDisplayImageProviders() {
    SetIconImageProvider([](const platform::WString& key, TextureBitmap& bitmap) {
        // Get() is called at each request, so the provider holds no pointer to a cache that may
        // not exist yet or was freed.
        return ToTextureBitmap(IconCache::Get().GetImage(key), bitmap);
    });
    SetImageFileProvider([](const platform::WString& key, TextureBitmap& bitmap) {
        return ToTextureBitmap(IconCache::Get().GetImageFile(key), bitmap);
    });
}

IconCache& IconCache::Get() {
    if (!g_iconCache) {
        g_iconCache = new IconCache;
        core::SingletonObjectRegistry::RegisterObject(DestroyIconCache);
    }
    return *g_iconCache;
}

platform::WString IconCache::ResolveKey(platform::WStringView name) const {
    if (!IsPlainName(name))
        return {};
    const platform::WString folder = core::GetUIDir();
    if (IsResourceName(name)) {
        const platform::WStringView rest = name.substr(kResourcePrefix.size());
        if (!folder.empty() && IsPlainName(rest)) {
            platform::WString file = folder + u"icons/" + platform::WString(rest) + u".png";
            // An icon already loaded from the file answers without touching the disk, and keeps
            // its key even if the file has gone since.
            if (m_icons.count(file) || core::FileExists(file))
                return file;
        }
        return platform::WString(name);
    }
    return folder.empty() ? platform::WString() : folder + platform::WString(name);
}

IconEntry* IconCache::GetImage(platform::WStringView name) {
    return Load(ResolveKey(name));
}

IconEntry* IconCache::GetImageFile(platform::WStringView path) {
    if (path.empty() || path[0] != u'/')
        return nullptr;
    // Shares the map with GetImage, so a UI folder file asked for by name and by full path is one
    // entry.
    return Load(platform::WString(path));
}

IconEntry* IconCache::Load(platform::WString key) {
    if (key.empty())
        return nullptr;
    if (auto found = m_icons.find(key); found != m_icons.end())
        return found->second.get();
    auto entry = std::make_unique<IconEntry>();
    ImageLoadResult result;
    if (!LoadImageResource(entry->image, key, {}, &result)) {
        VYN_LOG("Icon not loaded: " << result.error);
        // A failure is not stored, so the next request tries the load, and logs, again.
        return nullptr;
    }
    entry->hasAlpha = result.hasAlpha;
    // The entry lives on the heap behind a unique_ptr, so the returned pointer stays valid when
    // the map grows.
    return m_icons.emplace(std::move(key), std::move(entry)).first->second.get();
}

void DrawIconAt(cairo_t* target, platform::WStringView name, const platform::Rect& clip, int x, int y,
                int horizontal, int vertical) {
    IconEntry* icon = IconCache::Get().GetImage(name);
    if (!target || !icon || clip.IsEmpty())
        return;
    const int width = icon->image.GetWidth(), height = icon->image.GetHeight();
    // An icon 16 wide with x = 100 starts at 100, 92 or 84 for alignment 0, 1 or 2; any other
    // value acts as 0.
    const int left = horizontal == 1 ? x - width / 2 : horizontal == 2 ? x - width : x;
    const int top = vertical == 1 ? y - height / 2 : vertical == 2 ? y - height : y;
    cairo_save(target);
    cairo_rectangle(target, clip.left, clip.top, clip.Width(), clip.Height());
    cairo_clip(target);
    icon->image.DrawAt(target, left, top);
    cairo_restore(target);
}

void DrawIconAligned(cairo_t* target, platform::WStringView name, const platform::Rect& clip,
                     const platform::Rect& rect, int horizontal, int vertical) {
    if (horizontal < 0 || horizontal > 2 || vertical < 0 || vertical > 2)
        return;
    // Anchor and alignment go together: in a rectangle from 10 to 50 the centre is 30, and
    // DrawIconAt puts a 16 wide icon at 22.
    const int x = horizontal == 0 ? rect.left : horizontal == 1 ? rect.left + rect.Width() / 2 : rect.right;
    const int y = vertical == 0 ? rect.top : vertical == 1 ? rect.top + rect.Height() / 2 : rect.bottom;
    DrawIconAt(target, name, clip, x, y, horizontal, vertical);
}

void DrawIconImage(cairo_t* target, platform::WStringView name, const platform::Rect& rect,
                   const platform::Rect& clip) {
    IconEntry* icon = IconCache::Get().GetImage(name);
    if (!target || !icon || rect.IsEmpty())
        return;
    // Each icon keeps a single scaled copy, so drawing it in turn at two sizes scales it anew each
    // time.
    if (icon->scaled.IsEmpty() || icon->scaled.GetWidth() != rect.Width() ||
        icon->scaled.GetHeight() != rect.Height())
        CreateScaledBitmap(icon->image, rect.Width(), rect.Height(), icon->scaled, icon->image.HasAlpha());
    // The scaling result is judged by the copy itself: if that is empty, nothing is drawn.
    if (icon->scaled.IsEmpty())
        return;
    cairo_save(target);
    cairo_rectangle(target, clip.left, clip.top, clip.Width(), clip.Height());
    cairo_clip(target);
    icon->scaled.DrawAt(target, rect.left, rect.top);
    cairo_restore(target);
}

bool GetIconSize(platform::WStringView name, int& width, int& height) {
    IconEntry* icon = IconCache::Get().GetImage(name);
    // On failure width and height keep the caller's values.
    if (!icon || icon->image.IsEmpty())
        return false;
    width = icon->image.GetWidth();
    height = icon->image.GetHeight();
    return true;
}
