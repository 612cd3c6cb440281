/*
 * Text streamed into cdbg gathers in one DebugLogBuf until a flush such as std::endl calls its
 * sync, which may copy the line to stderr and then passes it through WriteLog into the program's
 * LogRing. ReadLog takes the text back out under the same lock. That lock must be re-entrant: a
 * writer holds it for its whole line, and WriteLog takes it again when the flush runs inside that
 * line.
 */
#include "core/Log.h"

#include "platform/Text.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#include <time.h>

namespace core {

LogRing::~LogRing() {
    delete[] m_buffer;
}

void LogRing::Write(std::string_view text) {
    if (text.empty())
        return;
    if (!m_buffer) {
        m_buffer = new (std::nothrow) char[kSize];
        if (!m_buffer)
            return; // the text is lost; the next write tries again
        std::memset(m_buffer, 0, kSize);
        m_writePos = 0;
    }
    if (text.size() > kSize)
        return;
    // At most one wrap is needed because the text is no longer than the ring. With the write
    // position at 65530 and 10 bytes of text, first is 6, the position returns to 0, and the
    // remaining 4 bytes go to the start, leaving the position at 4.
    std::size_t first = std::min(text.size(), kSize - m_writePos);
    std::memcpy(m_buffer + m_writePos, text.data(), first);
    m_writePos += first;
    if (m_writePos == kSize)
        m_writePos = 0;
    std::size_t rest = text.size() - first;
    if (rest > 0) {
        std::memcpy(m_buffer + m_writePos, text.data() + first, rest);
        m_writePos += rest;
        if (m_writePos == kSize)
            m_writePos = 0;
    }
}

std::string LogRing::Read() const {
    std::string result;
    if (!m_buffer)
        return result;
    // The ring starts zero-filled and the log never stores zero bytes, so any byte after the write position
    // means it has wrapped.
    bool wrapped = false;
    // A write that ends exactly at the ring's end leaves the position at 0; the scan then finds
    // text at once and the first append returns the whole ring.
    for (std::size_t i = m_writePos; i < kSize && !wrapped; ++i)
        wrapped = m_buffer[i] != 0;
    if (wrapped)
        result.append(m_buffer + m_writePos, kSize - m_writePos);
    if (m_writePos != 0)
        result.append(m_buffer, m_writePos);
    return result;
}

namespace {

LogRing& GetProgramLogRing() {
    static LogRing* ring = new LogRing; // lives to process exit
    return *ring;
}

bool EchoToStderr() {
    static const bool echo = [] {
        const char* value = std::getenv("VYN_LOG_STDERR");
        return value && std::strcmp(value, "1") == 0;
    }();
    return echo;
}

// The source tree's root as the build gives it, else as this file's own path records it.
std::string_view SourceRoot() {
#ifdef VYN_SOURCE_ROOT
    return VYN_SOURCE_ROOT;
#else
    std::string_view self = __FILE__;
    constexpr std::string_view suffix = "vyncore/core/Log.cpp";
    if (self.size() >= suffix.size() && self.substr(self.size() - suffix.size()) == suffix)
        return self.substr(0, self.size() - suffix.size());
    return {};
#endif
}

} // namespace

DebugLogBuf::DebugLogBuf() {
    Grow(256);
}

DebugLogBuf::~DebugLogBuf() {
    // Hands on text that was written but never flushed.
    DebugLogBuf::sync();
}

// Resizing may move the storage and setp puts the write pointer back to the start, so the used
// length is measured first and restored with pbump. Empty storage counts as nothing used, whatever
// the old pointers say. Sizes double: asking for 257 bytes with 256 in hand gives 512.
void DebugLogBuf::Grow(std::size_t atLeast) {
    std::size_t used = m_storage.empty() ? 0 : static_cast<std::size_t>(pptr() - pbase());
    std::size_t size = std::max<std::size_t>(m_storage.size(), 64);
    while (size < atLeast)
        size *= 2;
    m_storage.resize(size);
    setp(m_storage.data(), m_storage.data() + m_storage.size());
    pbump(static_cast<int>(used));
}

DebugLogBuf::int_type DebugLogBuf::overflow(int_type ch) {
    // An eof call carries no character; not_eof reports success without storing anything.
    if (traits_type::eq_int_type(ch, traits_type::eof()))
        return traits_type::not_eof(ch);
    Grow(m_storage.size() + 1);
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

std::streamsize DebugLogBuf::xsputn(const char* text, std::streamsize count) {
    if (count <= 0)
        return 0;
    // Makes room for the whole text in one step, so a single copy is enough: with 200 of 256 bytes
    // used and 100 coming, Grow(300) gives 512.
    std::size_t used = static_cast<std::size_t>(pptr() - pbase());
    if (static_cast<std::size_t>(epptr() - pptr()) < static_cast<std::size_t>(count))
        Grow(used + static_cast<std::size_t>(count));
    std::memcpy(pptr(), text, static_cast<std::size_t>(count));
    pbump(static_cast<int>(count));
    return count;
}

int DebugLogBuf::sync() {
    std::string_view text(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    if (text.empty())
        return 0;
    if (IsDebuggerPresentCached() || EchoToStderr()) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
    WriteLog(text);
    // Storage doubles from 256, so the first size above this limit of 131072 is 262144. The view
    // in text points into the storage, so it may be released only after WriteLog.
    if (m_storage.size() > 2 * LogRing::kSize) { // a line the ring could not hold; keep no such storage
        m_storage.clear();
        m_storage.shrink_to_fit();
        Grow(256);
    }
    // Empties the put area but keeps the storage for the next line.
    setp(m_storage.data(), m_storage.data() + m_storage.size());
    return 0;
}

std::recursive_mutex& GetLogLock() {
    static std::recursive_mutex* lock = new std::recursive_mutex; // lives to process exit
    return *lock;
}

LogLineLock::LogLineLock() {
    std::recursive_mutex& lock = GetLogLock();
    for (int attempt = 0; attempt < 4000; ++attempt) {
        // A thread that already owns the lock gets it here at the first try; each success is
        // paired with the unlock in the destructor.
        if (lock.try_lock())
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    lock.lock();
}

std::ostream& GetDebugLogStream() {
    static std::ostream* stream = new std::ostream(new DebugLogBuf); // lives to process exit
    return *stream;
}

void WriteLog(std::string_view text) {
    std::lock_guard<std::recursive_mutex> lock(GetLogLock());
    GetProgramLogRing().Write(text);
}

std::string ReadLog() {
    std::lock_guard<std::recursive_mutex> lock(GetLogLock());
    return GetProgramLogRing().Read();
}

void LogCharBuffer(const char* text) {
    if (!text)
        return;
    std::lock_guard<std::recursive_mutex> lock(GetLogLock());
    cdbg << text << std::endl;
}

void LogWideCharBuffer(const char16_t* text) {
    if (!text)
        return;
    // Converted before the lock is taken, so other writers don't wait for it.
    std::string narrow = platform::ToUtf8(platform::WStringView(text));
    std::lock_guard<std::recursive_mutex> lock(GetLogLock());
    cdbg << narrow << std::endl;
}

bool IsDebuggerPresent() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The label is 10 characters long, so the number is read from just behind it; 0 means no
        // tracer. If the file can't be opened, the loop never runs and the answer is false.
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atoi(line.c_str() + 10) != 0;
    }
    return false;
}

bool IsDebuggerPresentCached() {
    // The coarse clock is read without a system call; its tick (a few milliseconds) is plenty here.
    static std::atomic<long long> nextCheck{0};
    static std::atomic<bool> present{false};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    long long nowNs = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    long long due = nextCheck.load(std::memory_order_relaxed);
    // The exchange lets one thread claim each check, and the others go on with the stored answer.
    // Since nextCheck starts at 0, the first call already reads the system.
    if (nowNs >= due &&
        nextCheck.compare_exchange_strong(due, nowNs + 1000000000LL, std::memory_order_relaxed))
        present.store(IsDebuggerPresent(), std::memory_order_relaxed);
    return present.load(std::memory_order_relaxed);
}

std::string LogSourcePath(const char* file) {
    if (!file)
        return std::string();
    std::string_view path = file;
    std::string_view root = SourceRoot();
    if (!root.empty() && path.substr(0, root.size()) == root)
        return "./" + std::string(path.substr(root.size()));
    // A path relative to a build folder inside the tree (a compiler cache records such paths).
    if (!path.empty() && path[0] == '.') {
        // The second character tells "./" (2 to remove) from "../" (3): "../../vyncore/core/Log.h"
        // becomes "./vyncore/core/Log.h".
        while (path.substr(0, 3) == "../" || path.substr(0, 2) == "./")
            path.remove_prefix(path[1] == '/' ? 2 : 3);
        return "./" + std::string(path);
    }
    return std::string(path);
}

} // namespace core
