/*
 * Starts a child on one end of a socketpair, moves frames over the link and ends the child from
 * the thread's loop. SpawnLinkedChild fills a LinkedChild with the pid, the link and a pidfd;
 * frames then pass through SendFrame and ReceiveFrame, with WaitForReadable to wait on several
 * descriptors. FinishChildInBackground takes over the pid and pidfd and sets an exit watch against
 * a kill timer; whichever fires first reaps the child and frees their shared state.
 */
#include "platform/ChildProcess.h"

#include "platform/EventLoop.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// Answers -1 both when the system headers lack the call and when the kernel refuses it.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
#else
    (void)pid;
    return -1;
#endif
}

void RaiseBuffers(int fd) {
    // Asks for 2 * 1 MiB = 2 MiB, since a SOCK_SEQPACKET frame must fit the send buffer whole.
    int size = static_cast<int>(kMaxFrameSize) * 2;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

} // namespace

bool SpawnLinkedChild(const std::string& program, LinkedChild& child) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
        return false;
    // The child's end must not already sit at the target, or dup2 would keep its close-on-exec flag.
    if (sv[1] == kLinkDescriptor) {
        int moved = fcntl(sv[1], F_DUPFD_CLOEXEC, kLinkDescriptor + 1);
        close(sv[1]);
        sv[1] = moved;
    }
    RaiseBuffers(sv[0]);
    RaiseBuffers(sv[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 loses close-on-exec and so survives into the program. It must come
    // before the closefrom, which closes descriptors 4 and up, sv[1] among them.
    posix_spawn_file_actions_adddup2(&actions, sv[1], kLinkDescriptor);
    posix_spawn_file_actions_addclosefrom_np(&actions, kLinkDescriptor + 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the child's end, or it would never see a hang-up when the
    // child goes.
    close(sv[1]);
    if (rc != 0) {
        close(sv[0]);
        // posix_spawn returns its error instead of setting errno; it is stored after the closes,
        // which could change errno.
        errno = rc;
        return false;
    }
    fcntl(sv[0], F_SETFL, fcntl(sv[0], F_GETFL) | O_NONBLOCK);
    child.pid = pid;
    child.link = sv[0];
    child.pidFd = OpenPidFd(pid);
    return true;
}

bool HasParentLink() {
    struct stat st;
    if (fstat(kLinkDescriptor, &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    int type = 0;
    socklen_t length = sizeof type;
    return getsockopt(kLinkDescriptor, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_SEQPACKET;
}

bool TryReapChild(pid_t pid, int* status) {
    // waitpid reads 0 and negative values as groups of children or any child, so they are answered
    // as gone without a call.
    if (pid <= 0)
        return true;
    int s = 0;
    pid_t r = waitpid(pid, &s, WNOHANG);
    if (r == 0)
        return false;
    if (status)
        *status = s;
    return true; // reaped now, or not our child any more (ECHILD)
}

namespace {

// Shared by the two sources: owns pidFd and one reference to each source, and lives until one of
// them calls Done.
struct BackgroundFinish {
    pid_t pid;
    int pidFd;
    GSource* exitWatch = nullptr;
    GSource* killTimer = nullptr;

    // Destroying both sources keeps the one that did not fire from reaching the freed object.
    // pidFd is closed only after its watch is gone. The object must not be used after this call.
    void Done() {
        if (exitWatch) {
            g_source_destroy(exitWatch);
            g_source_unref(exitWatch);
        }
        if (killTimer) {
            g_source_destroy(killTimer);
            g_source_unref(killTimer);
        }
        if (pidFd >= 0)
            close(pidFd);
        delete this;
    }
};

gboolean OnChildExited(gint, GIOCondition, gpointer data) {
    auto* finish = static_cast<BackgroundFinish*>(data);
    // The pidfd is readable only once the child has ended, so this wait does not hold up the loop.
    waitpid(finish->pid, nullptr, 0);
    finish->Done();
    return G_SOURCE_REMOVE;
}

gboolean OnGraceOver(gpointer data) {
    auto* finish = static_cast<BackgroundFinish*>(data);
    // Without a pidfd there is no exit watch, and a child that ended during the grace time is
    // first reaped here. A false answer means it is still unreaped, so its pid cannot have passed
    // to another process before the kill.
    if (!TryReapChild(finish->pid)) {
        kill(finish->pid, SIGKILL);
        waitpid(finish->pid, nullptr, 0);
    }
    finish->Done();
    return G_SOURCE_REMOVE;
}

} // namespace

void FinishChildInBackground(pid_t pid, int pidFd, std::uint32_t graceMs) {
    if (pid <= 0) {
        if (pidFd >= 0)
            close(pidFd);
        return;
    }
    if (TryReapChild(pid)) {
        if (pidFd >= 0)
            close(pidFd);
        return;
    }
    // Both sources fire only while the calling thread runs this context.
    GMainContext* context = g_main_context_ref_thread_default();
    auto* finish = new BackgroundFinish{pid, pidFd};
    if (pidFd >= 0) {
        finish->exitWatch = g_unix_fd_source_new(pidFd, G_IO_IN);
        g_source_set_callback(finish->exitWatch, G_SOURCE_FUNC(OnChildExited), finish, nullptr);
        g_source_attach(finish->exitWatch, context);
    }
    finish->killTimer = g_timeout_source_new(graceMs);
    g_source_set_callback(finish->killTimer, OnGraceOver, finish, nullptr);
    g_source_attach(finish->killTimer, context);
    g_main_context_unref(context);
}

int WaitForReadable(const int* fds, int count, std::uint32_t timeoutMs) {
    std::vector<pollfd> polls;
    // Maps poll entries back to the caller's positions: fds {-1, 7} gives one entry with index[0]
    // = 1, so the answer is 1.
    std::vector<int> index;
    for (int i = 0; i < count; ++i) {
        if (fds[i] >= 0) {
            polls.push_back(pollfd{fds[i], POLLIN, 0});
            index.push_back(i);
        }
    }
    // The deadline is fixed once, so restarts after a signal do not lengthen the wait.
    const std::uint64_t deadline = g_get_monotonic_time() / 1000 + timeoutMs;
    for (;;) {
        std::uint64_t now = g_get_monotonic_time() / 1000;
        int wait = now >= deadline ? 0 : static_cast<int>(deadline - now);
        int r = poll(polls.data(), polls.size(), wait);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return -1;
        // revents also reports hang-ups and errors, which were not asked for in events; the lowest
        // ready position wins.
        for (std::size_t i = 0; i < polls.size(); ++i)
            if (polls[i].revents)
                return index[i];
    }
}

bool SendFrame(int fd, const void* bytes, std::size_t size) {
    if (fd < 0 || size > kMaxFrameSize)
        return false;
    for (;;) {
        // MSG_NOSIGNAL makes a vanished peer an EPIPE error instead of a SIGPIPE that would end
        // the process.
        ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(size))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            // Waits without a time limit for room in the buffer. After a signal revents is still
            // 0, so the loop simply tries to send again.
            if (poll(&p, 1, -1) < 0 && errno != EINTR)
                return false;
            if (p.revents & (POLLHUP | POLLERR))
                return false;
            continue;
        }
        return false;
    }
}

int ReceiveFrame(int fd, void* buffer, std::size_t capacity, std::size_t& size, bool& truncated) {
    size = 0;
    truncated = false;
    for (;;) {
        // MSG_TRUNC makes recv answer the frame's full length: a 100-byte frame read into 64 bytes
        // gives n = 100, so truncated is set and size is 64. The rest of the frame is lost.
        ssize_t n = recv(fd, buffer, capacity, MSG_DONTWAIT | MSG_TRUNC);
        if (n > 0) {
            truncated = static_cast<std::size_t>(n) > capacity;
            size = truncated ? capacity : static_cast<std::size_t>(n);
            return 1;
        }
        if (n == 0)
            return -1; // orderly hang-up (SOCK_SEQPACKET has no empty frames from us)
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
}

} // namespace platform
