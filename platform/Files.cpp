/*
 * Answers questions about files and folders and changes them through POSIX calls, with wide-string
 * paths turned into UTF-8 on the way. Failure comes back as false or an empty string, and so does
 * an empty path. StatOf carries the existence tests, which other functions use to check a folder
 * before or after acting on it. No state is kept between calls, and descriptors opened here are
 * closed before the function returns.
 */
#include "platform/Files.h"

#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

std::string Native(WStringView path) {
    return ToUtf8(path);
}

// Follows symbolic links, so a link to a folder counts as a folder. The contents of info are
// meaningful only when the answer is true.
bool StatOf(WStringView path, struct stat& info) {
    return !path.empty() && ::stat(Native(path).c_str(), &info) == 0;
}

// A write may take fewer bytes than asked: if 60 of 100 are accepted, the loop goes on with the
// remaining 40.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            // A signal that arrives before any byte was written is no failure, so the same bytes
            // are offered again.
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

} // namespace

bool FileExists(WStringView path) {
    struct stat info;
    return StatOf(path, info) && !S_ISDIR(info.st_mode);
}

bool DirExists(WStringView path) {
    struct stat info;
    return StatOf(path, info) && S_ISDIR(info.st_mode);
}

bool HaveWriteAccess(WStringView path) {
    if (path.empty())
        return false;
    std::string native = Native(path);
    struct stat info;
    if (::stat(native.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return false;
        // There is no O_TRUNC, so the content survives the test. O_NONBLOCK keeps the open from
        // waiting on a FIFO without a reader.
        int fd = ::open(native.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }
    WString dir = SplitPath(path).dir;
    // A bare file name has no folder part and is created in the current folder. Creating an entry
    // needs both write and search permission there.
    std::string nativeDir = dir.empty() ? std::string(".") : Native(dir);
    return DirExists(FromUtf8(nativeDir)) && ::access(nativeDir.c_str(), W_OK | X_OK) == 0;
}

bool CopyFile(WStringView from, WStringView to, bool failIfExists) {
    if (from.empty() || to.empty())
        return false;
    int in = ::open(Native(from).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info;
    // Opening a folder for reading succeeds on Linux, so folders must be turned away here, before
    // the target is created.
    if (::fstat(in, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(in);
        return false;
    }
    std::string target = Native(to);
    // O_EXCL makes the existence test and the creation one step. If it refuses, the function
    // returns before the unlink below, so the existing target stays.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    int out = ::open(target.c_str(), flags, 0666);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> buffer(65536);
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!WriteAll(out, buffer.data(), std::size_t(got))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    // The close comes first in the expression so that it runs even after a failed copy; its own
    // error also counts, as delayed write errors can surface there.
    ok = ::close(out) == 0 && ok;
    if (!ok)
        ::unlink(target.c_str());
    return ok;
}

bool DeleteFile(WStringView path) {
    return !path.empty() && ::unlink(Native(path).c_str()) == 0;
}

bool CreateDirectories(WStringView path) {
    if (path.empty())
        return false;
    if (DirExists(path))
        return true;
    std::string native = Native(path);
    // Creates one level per separator: "/a/b" gives "/a", then "/a/b". Starting at 1 skips the
    // leading slash.
    for (std::size_t pos = 1; pos <= native.size(); ++pos) {
        if (pos != native.size() && native[pos] != '/')
            continue;
        std::string prefix = native.substr(0, pos);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also reported when a plain file has the name, so the last level is checked to be a
    // folder.
    return DirExists(path);
}

WString CreateTempFile(WStringView dir, WStringView prefix) {
    if (dir.empty() || !DirExists(dir))
        return WString();
    // mkstemp needs the six X at the very end and overwrites them in place, so pattern holds the
    // real name afterwards. The file stays on disk for the caller to delete.
    std::string pattern = Native(WithTrailingSeparator(dir)) + Native(prefix) + "XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return WString();
    ::close(fd);
    return FromUtf8(pattern);
}

bool ReadFileBytes(WStringView path, std::string& bytes) {
    if (path.empty())
        return false;
    int fd = ::open(Native(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return false;
    }
    // Collected apart and swapped in at the end, so the caller's bytes are unchanged on failure.
    // An empty file succeeds with empty bytes.
    std::string result;
    std::vector<char> buffer(65536);
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        result.append(buffer.data(), std::size_t(got));
    }
    ::close(fd);
    if (ok)
        bytes.swap(result);
    return ok;
}

bool IsNetworkPath(WStringView path) {
    if (path.size() > 2 && path[0] == kPathSeparator && path[1] == kPathSeparator)
        return true;
    // The nearest existing folder decides for paths that do not exist yet.
    WString probe(path);
    struct statfs info;
    // Climbs one level per failure: "/mnt/share/new.txt" becomes "/mnt/share/", then "/mnt/".
    // Trailing separators go first, or the search would find the same slash again. A relative path
    // may run out and become empty, which answers false.
    while (!probe.empty() && ::statfs(Native(probe).c_str(), &info) != 0) {
        while (!probe.empty() && probe.back() == kPathSeparator)
            probe.pop_back();
        std::size_t slash = probe.rfind(kPathSeparator);
        probe.resize(slash == WString::npos ? 0 : slash + 1);
        if (probe == u"/")
            break;
    }
    if (probe.empty() || ::statfs(Native(probe).c_str(), &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969ul:     // NFS
    case 0x517Bul:     // SMB
    case 0xFF534D42ul: // CIFS
    case 0xFE534D42ul: // SMB2
    case 0x564C:       // NCP
    case 0x61756673ul: // AFS
    case 0x5346414Ful: // OpenAFS
        return true;
    default:
        return false;
    }
}

} // namespace platform
