/*
 * Writes new content to a hidden temporary in the target's own folder and renames it over the
 * target; rename cannot cross file systems, hence the same folder. WriteFileAtomically runs the
 * whole chain for bytes in memory. A caller that fills the file itself calls
 * CreateTemporaryBeside, then either ReplaceWithTemporary or DiscardTemporary. Both ends of the
 * chain resolve the path's links for themselves.
 */
#include "platform/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Reason(const std::string& what, int error) {
    return what + " (" + std::strerror(error) + ")";
}

// The mode a new file gets: 0666 less the process's umask (read without changing it).
mode_t DefaultFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    // Without a readable Umask line this is the mode under the common umask 022: 0666 & ~022 =
    // 0644.
    return 0644;
}

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL; // some file systems cannot sync a folder
    ::close(fd);
    return ok;
}

} // namespace

std::string ResolveWriteTarget(const std::string& path) {
    std::string target = path;
    // Follow links one by one (a link to a file that does not exist yet still names where to write).
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), buffer, sizeof buffer - 1);
        if (n <= 0)
            return target;
        // readlink writes no terminating NUL, so the length has to come from n.
        std::string next(buffer, static_cast<std::size_t>(n));
        // A relative link counts from the link's own folder: /a/b linking to c leads to /a/c.
        target = next[0] == '/' ? next : FolderOf(target) + "/" + next;
    }
    return target;
}

std::string CreateTemporaryBeside(const std::string& path) {
    const std::string target = ResolveWriteTarget(path);
    const std::size_t slash = target.find_last_of('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = FolderOf(target) + "/." + name + ".XXXXXX";
    // mkstemp opens with O_CREAT | O_EXCL (never through an existing name or link) and mode 0600.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return std::string();
    ::close(fd);
    // mkostemp has replaced the X's in place, so pattern now holds the real name.
    return pattern;
}

void DiscardTemporary(const std::string& temporary) {
    if (!temporary.empty())
        ::unlink(temporary.c_str());
}

bool ReplaceWithTemporary(const std::string& temporary, const std::string& path, std::string* error) {
    const std::string target = ResolveWriteTarget(path);
    // Callers build the message before this runs, so the unlink cannot disturb the errno it
    // reports.
    auto fail = [&](const std::string& why) {
        DiscardTemporary(temporary);
        if (error)
            *error = why;
        return false;
    };
    struct stat st;
    // The mask 07777 carries over the set-id and sticky bits as well as the permissions.
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : DefaultFileMode();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail(Reason("cannot open the new content of " + path, errno));
    // The content must be on disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        // close may overwrite errno, so the cause is saved first.
        const int e = errno;
        ::close(fd);
        return fail(Reason("cannot write " + path, e));
    }
    if (::close(fd) != 0)
        return fail(Reason("cannot write " + path, errno));
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(Reason("cannot replace " + path, errno));
    SyncFolder(FolderOf(target));
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
    const std::string temporary = CreateTemporaryBeside(path);
    if (temporary.empty()) {
        if (error)
            *error = Reason("cannot create a file beside " + path, errno);
        return false;
    }
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    bool ok = fd >= 0;
    int e = ok ? 0 : errno;
    // write may take only part of the bytes; the loop goes on from done and repeats an interrupted
    // call.
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so it is reported as a full disk.
            e = n < 0 ? errno : ENOSPC;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Some write errors surface only at close; an earlier error keeps precedence.
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        e = errno;
        ok = false;
    }
    if (!ok) {
        DiscardTemporary(temporary);
        if (error)
            *error = Reason("cannot write " + path, e);
        return false;
    }
    return ReplaceWithTemporary(temporary, path, error);
}

} // namespace platform
