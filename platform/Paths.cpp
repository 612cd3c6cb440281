/*
 * Finds the program's and the user's folders from the environment, /proc, the loader and the
 * password database, and takes paths apart and together. Lookups fall back step by step, and the
 * folder getters finish with WithTrailingSeparator or SplitPath, so callers can append a file name
 * directly.
 */
#include "platform/Paths.h"

#include "platform/Files.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

namespace {

// A variable set to an empty string counts as unset.
WString EnvPath(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? FromUtf8(value) : WString();
}

WString HomeDir() {
    WString home = EnvPath("HOME");
    if (!home.empty())
        return home;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir)
        return FromUtf8(entry->pw_dir);
    return WString();
}

WString ResolvedLink(const char* link) {
    std::vector<char> buffer(4096);
    ssize_t length = ::readlink(link, buffer.data(), buffer.size());
    // readlink cuts a long target without an error, so a result that fills the buffer is treated
    // as incomplete and dropped.
    if (length <= 0 || std::size_t(length) >= buffer.size())
        return WString();
    return FromUtf8(std::string_view(buffer.data(), std::size_t(length)));
}

} // namespace

WString GetExecutablePath() {
    return ResolvedLink("/proc/self/exe");
}

WString GetExecutableDir() {
    return SplitPath(GetExecutablePath()).dir;
}

WString GetModulePathOf(const void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return WString();
    // With a null buffer realpath allocates the result, which has to be freed here. If it fails,
    // the loader's own name for the module is returned.
    char* real = ::realpath(info.dli_fname, nullptr);
    if (!real)
        return FromUtf8(info.dli_fname);
    WString path = FromUtf8(real);
    std::free(real);
    return path;
}

WString GetUserDataDir() {
    WString dir = EnvPath("XDG_DATA_HOME");
    // A relative value is ignored just like a missing one.
    if (dir.empty() || dir.front() != kPathSeparator) {
        WString home = HomeDir();
        if (home.empty())
            return WString();
        dir = WithTrailingSeparator(home) + u".local/share";
    }
    return WithTrailingSeparator(dir);
}

WString GetSharedDataDir() {
    WString dirs = EnvPath("XDG_DATA_DIRS");
    // "/a:/b" gives "/a"; without a colon find returns npos and the whole value is taken.
    WString first = dirs.substr(0, dirs.find(u':'));
    if (first.empty() || first.front() != kPathSeparator)
        first = u"/usr/local/share";
    return WithTrailingSeparator(first);
}

WString GetTempDir() {
    WString dir = EnvPath("TMPDIR");
    if (dir.empty() || !DirExists(dir))
        dir = u"/tmp";
    return WithTrailingSeparator(dir);
}

// "/usr/a.tar.gz" splits into "/usr/", "a.tar" and ".gz"; ".profile" is all name, and a path
// ending in "/" is all folder.
PathParts SplitPath(WStringView path) {
    PathParts parts;
    std::size_t slash = path.rfind(kPathSeparator);
    std::size_t nameStart = slash == WStringView::npos ? 0 : slash + 1;
    parts.dir = WString(path.substr(0, nameStart));
    WStringView file = path.substr(nameStart);
    std::size_t dot = file.rfind(u'.');
    if (dot == WStringView::npos || dot == 0) {
        parts.name = WString(file);
    } else {
        parts.name = WString(file.substr(0, dot));
        parts.ext = WString(file.substr(dot));
    }
    return parts;
}

// Supplies a missing separator or dot: "/tmp", "a" and "txt" give "/tmp/a.txt". The parts from
// SplitPath join back into the same path.
WString MakePath(const PathParts& parts) {
    WString path = parts.drive;
    path += parts.dir;
    if (!path.empty() && path.back() != kPathSeparator && (!parts.name.empty() || !parts.ext.empty()))
        path.push_back(kPathSeparator);
    path += parts.name;
    if (!parts.ext.empty() && parts.ext.front() != u'.')
        path.push_back(u'.');
    path += parts.ext;
    return path;
}

// An empty path stays empty; adding a separator would turn it into the root folder.
WString WithTrailingSeparator(WStringView path) {
    WString result(path);
    if (!result.empty() && result.back() != kPathSeparator)
        result.push_back(kPathSeparator);
    return result;
}

} // namespace platform
