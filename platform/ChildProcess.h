// Child programs linked to their parent by a socket: the child is started with posix_spawn and inherits
// one end of a SOCK_SEQPACKET socketpair at a fixed descriptor, beside its standard streams and nothing
// else (no command line). Both ends exchange whole frames; a hang-up on either end means the other side
// has gone.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace platform {

// The descriptor at which a linked child finds its end of the link.
inline constexpr int kLinkDescriptor = 3;

struct LinkedChild {
    pid_t pid = 0;
    int link = -1;  // the parent's end (close-on-exec, non-blocking)
    int pidFd = -1; // readable once the child has ended (pidfd_open); -1 when the system has none
};

// Starts the program with only argv[0]. False (errno set) when the socket or the process cannot be made;
// nothing is left open then.
bool SpawnLinkedChild(const std::string& program, LinkedChild& child);

// True when descriptor kLinkDescriptor of this process is a SOCK_SEQPACKET socket (a linked child).
bool HasParentLink();

// Reaps the child when it has ended: true (and its status) once it is gone, false while it runs.
bool TryReapChild(pid_t pid, int* status = nullptr);

// Ends a child in the background on the calling thread's loop: when it has not exited after graceMs it is
// killed with SIGKILL; either way it is reaped. Takes over pidFd (closed afterwards). The caller does not
// wait.
void FinishChildInBackground(pid_t pid, int pidFd, std::uint32_t graceMs);

// Waits up to timeoutMs for one of the descriptors to become readable or hang up (poll, without sleeping
// in steps); the index of the first ready one, or -1 on time-out. Negative descriptors are skipped.
int WaitForReadable(const int* fds, int count, std::uint32_t timeoutMs);

// Sends one frame; false when the peer has gone or the frame is too large for the link.
bool SendFrame(int fd, const void* bytes, std::size_t size);
// Reads one frame without waiting: 1 with a frame, 0 when none is there, -1 when the peer has gone or the
// link failed. A frame longer than capacity is cut and reported with truncated set.
int ReceiveFrame(int fd, void* buffer, std::size_t capacity, std::size_t& size, bool& truncated);

// The largest frame a link carries (the socket buffers are raised to hold it).
inline constexpr std::size_t kMaxFrameSize = 1 << 20;

} // namespace platform
