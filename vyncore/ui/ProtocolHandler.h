// The program's own URL scheme, "vyn://": vyn://ui/NAME names a file of the UI folder, vyn://commands/NAME
// one of the commands folder. Every page served this way is trusted (it gets the program's objects), so
// the mapping is strict: the prefix is matched exactly, the query is dropped, the rest is percent-decoded
// once, and only a file whose real path lies inside the folder is served. "..", encoded slashes, NUL,
// absolute paths and links leading out fail the request with a log line.
#pragma once

#include "platform/Text.h"
#include "platform/html/HtmlHost.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

inline constexpr const char* kVynProtocolScheme = "vyn";

// Installs the scheme's handler in the HTML host (when there is a display) and removes it again; the
// handler serves files through the UiFileCache.
void RegisterProtocolHandler();
void UnregisterProtocolHandler();
bool IsProtocolHandlerRegistered();

// The real path of the file a vyn:// URL names, given the two folders (each ending with a separator);
// false when the URL is not one of ours, is refused, or names no existing file.
bool MapUiUrlToPath(std::string_view url, const platform::WString& uiDir,
                    const platform::WString& commandsDir, platform::WString& path);
// With the program's UI and commands folders.
bool MapUiUrlToPath(std::string_view url, platform::WString& path);

// The MIME type by the text after the path's last "." (without regard to case); empty when unknown.
std::string MimeTypeForPath(platform::WStringView path);

// Each file's bytes, read once and kept for the run (the map is locked: the engine may ask from any
// thread). An empty or unreadable file gives null and is asked for again next time.
class UiFileCache {
public:
    using Reader = std::function<bool(const platform::WString& path, std::string& bytes)>;
    explicit UiFileCache(Reader reader = {});
    std::shared_ptr<const std::string> GetFile(const platform::WString& path);

private:
    Reader m_reader;
    std::mutex m_lock;
    std::map<platform::WString, std::shared_ptr<const std::string>> m_files;
};
UiFileCache& GetUiFileCache();

// The reply to a request for a vyn:// URL: the file MapUiUrlToPath finds in the two folders, from the
// UiFileCache, with its MIME type; a failed reply when there is none.
platform::html::SchemeReply ServeUiUrl(std::string_view url, const platform::WString& uiDir,
                                       const platform::WString& commandsDir);
