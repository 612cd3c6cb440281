// What a program page may load or open: the program's own vyn:// URLs, the empty page, and blob URLs of
// the program's own pages (content one of them made itself, as it may write into an empty frame; such a
// page reaches nothing more than its maker). The UI process holds navigations to it and the extension in
// the web process every request, so both ask here.
#pragma once

#include <string_view>

namespace platform::html {

inline bool IsAllowedPageUri(const char* uri) {
    if (!uri)
        return false;
    const std::string_view text(uri);
    return text.starts_with("vyn://") || text == "about:blank" || text.starts_with("blob:vyn://");
}

// What a page may load besides its pages: also the pictures the behaviours paint (data URLs of images,
// which the page made itself and which reach nothing outside).
inline bool IsAllowedResourceUri(const char* uri) {
    return IsAllowedPageUri(uri) || (uri && std::string_view(uri).starts_with("data:image/"));
}

} // namespace platform::html
