#include "ui/ProtocolHandler.h"

#include "core/FileUtilities.h"
#include "core/Log.h"
#include "core/Singletons.h"
#include "platform/Files.h"

#include <climits>
#include <cstdlib>

using platform::WString;

namespace {

bool g_registered = false;

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes %XX once; fails on a broken escape, an encoded slash or backslash, or a NUL.
bool DecodeOnce(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size())
                return false;
            const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            c = char(high * 16 + low);
            if (c == '/' || c == '\\')
                return false;
            i += 2;
        }
        if (c == '\0')
            return false;
        out.push_back(c);
    }
    return true;
}

bool HasDotDotSegment(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

bool RealPath(const std::string& path, std::string& real) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        return false;
    real = buffer;
    return true;
}

bool Refuse(std::string_view url, const char* why) {
    VYN_LOG("Refused " << url << ": " << why);
    return false;
}

UiFileCache* g_cache = nullptr;

} // namespace

bool MapUiUrlToPath(std::string_view url, const WString& uiDir, const WString& commandsDir, WString& path) {
    static constexpr std::string_view kUi = "vyn://ui/", kCommands = "vyn://commands/";
    WString base;
    std::string_view rest;
    if (url.substr(0, kUi.size()) == kUi) {
        base = uiDir;
        rest = url.substr(kUi.size());
    } else if (url.substr(0, kCommands.size()) == kCommands) {
        base = commandsDir;
        rest = url.substr(kCommands.size());
    } else {
        return false;
    }
    if (base.empty())
        return false;
    if (std::size_t query = rest.rfind('?'); query != std::string_view::npos)
        rest = rest.substr(0, query);
    std::string relative;
    if (!DecodeOnce(rest, relative))
        return Refuse(url, "bad escape, encoded separator or NUL");
    if (relative.empty() || relative.front() == '/')
        return Refuse(url, "no file or an absolute path");
    if (HasDotDotSegment(relative))
        return Refuse(url, "a \"..\" segment");
    std::string realBase, realFile;
    if (!RealPath(platform::ToUtf8(base), realBase) || !RealPath(platform::ToUtf8(base) + relative, realFile))
        return false;
    if (realFile.compare(0, realBase.size() + 1, realBase + "/") != 0)
        return Refuse(url, "a link leading out of its folder");
    path = platform::FromUtf8(realFile);
    return true;
}

bool MapUiUrlToPath(std::string_view url, WString& path) {
    return MapUiUrlToPath(url, core::GetUIDir(), core::GetCommandsDir(), path);
}

std::string MimeTypeForPath(platform::WStringView path) {
    static const std::pair<const char16_t*, const char*> kTypes[] = {
        {u"htm", "text/html"},   {u"html", "text/html"}, {u"css", "text/css"},
        {u"js", "text/jscript"}, {u"xml", "text/xml"},   {u"png", "image/png"},
        {u"gif", "image/gif"},   {u"jpg", "image/jpeg"}, {u"jpeg", "image/jpeg"},
    };
    const std::size_t dot = path.rfind(u'.');
    if (dot == platform::WStringView::npos)
        return {};
    const WString extension = platform::ToLower(path.substr(dot + 1));
    for (const auto& [name, type] : kTypes)
        if (extension == name)
            return type;
    return {};
}

UiFileCache::UiFileCache(Reader reader)
    : m_reader(reader ? std::move(reader) : Reader(platform::ReadFileBytes)) {}

std::shared_ptr<const std::string> UiFileCache::GetFile(const WString& path) {
    std::lock_guard lock(m_lock);
    auto found = m_files.find(path);
    if (found != m_files.end())
        return found->second;
    std::string bytes;
    if (!m_reader(path, bytes) || bytes.empty())
        return nullptr;
    auto entry = std::make_shared<const std::string>(std::move(bytes));
    m_files.emplace(path, entry);
    return entry;
}

UiFileCache& GetUiFileCache() {
    if (!g_cache) {
        g_cache = new UiFileCache;
        core::SingletonObjectRegistry::RegisterObject([] {
            delete g_cache;
            g_cache = nullptr;
        });
    }
    return *g_cache;
}

platform::html::SchemeReply ServeUiUrl(std::string_view url, const WString& uiDir,
                                       const WString& commandsDir) {
    platform::html::SchemeReply reply;
    WString path;
    if (!MapUiUrlToPath(url, uiDir, commandsDir, path))
        return reply;
    reply.data = GetUiFileCache().GetFile(path);
    reply.ok = reply.data != nullptr;
    reply.mime = MimeTypeForPath(path);
    return reply;
}

void RegisterProtocolHandler() {
    if (platform::html::HtmlHost* host = platform::html::GetHtmlHost())
        host->SetSchemeHandler(
            [](const std::string& url) { return ServeUiUrl(url, core::GetUIDir(), core::GetCommandsDir()); });
    g_registered = true;
}

void UnregisterProtocolHandler() {
    if (!g_registered)
        return;
    if (platform::html::HtmlHost* host = platform::html::GetHtmlHost())
        host->SetSchemeHandler({});
    g_registered = false;
}

bool IsProtocolHandlerRegistered() {
    return g_registered;
}
