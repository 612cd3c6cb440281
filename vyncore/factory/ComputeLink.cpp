/*
 * Sends a chunk notice under a fresh serial and pumps the link until that serial comes back as
 * taken, so a late answer to an earlier chunk does not end the wait.
 */
#include "factory/ComputeLink.h"

#include "platform/Thread.h"

bool ChunkNotices::Notify(std::uint32_t timeoutMs) {
    std::uint64_t serial = m_connection->NextSerial();
    {
        std::lock_guard lock(m_mutex);
        // Stored before the frame goes out, so an answer handled on another thread already knows
        // whom to wake. When the waiting thread handles it itself, OnChunkTaken skips the wake.
        m_waiter = platform::GetCurrentThreadId();
    }
    FrameWriter frame(ComputeFrame_ChunkReady, serial);
    if (!m_connection->Send(frame))
        return false;
    return m_connection->PumpUntil(
        [&] {
            std::lock_guard lock(m_mutex);
            return m_taken == serial;
        },
        timeoutMs);
}

void ChunkNotices::OnChunkTaken(std::uint64_t serial) {
    platform::ThreadId waiter;
    {
        std::lock_guard lock(m_mutex);
        m_taken = serial;
        waiter = m_waiter;
    }
    if (waiter != platform::GetCurrentThreadId())
        m_connection->Wake(waiter);
}

bool ChunkNotices::SendTaken(RpcConnection& connection, std::uint64_t serial) {
    FrameWriter frame(ComputeFrame_ChunkTaken, serial);
    return connection.Send(frame);
}

CrashFrame MakeCrashFrame(std::uint32_t pid) {
    CrashFrame frame{};
    frame.header.kind = ComputeFrame_Crash;
    frame.header.length = sizeof(std::uint32_t);
    frame.pid = pid;
    return frame;
}
