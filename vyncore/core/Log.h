// The program's diagnostic log: one narrow text stream, `cdbg`, guarded by one lock, whose finished lines
// go into a 64 KB ring in memory (and to stderr when a debugger is attached).
//
// Write a prefixed line with VYN_LOG:
//     VYN_LOG("Vyn starting up");
//     VYN_LOG("FAILED(m_hr), hr = " << hr);
// which holds the lock for the whole line and writes "<source path> <line>: <text>\n".
#pragma once

#include <cstddef>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace core {

// The fixed-size ring of log text. The program has one (behind WriteLog/ReadLog); tests make their own.
class LogRing {
public:
    static constexpr std::size_t kSize = 65536;

    LogRing() = default;
    ~LogRing();
    LogRing(const LogRing&) = delete;
    LogRing& operator=(const LogRing&) = delete;

    // Appends the bytes as they are. An empty text does nothing; a text longer than the ring is dropped.
    void Write(std::string_view text);
    // The ring's contents, oldest first.
    std::string Read() const;

private:
    char* m_buffer = nullptr; // allocated and zero-filled on the first non-empty write
    std::size_t m_writePos = 0;
};

// String buffer whose sync hands the buffered text to the debugger output and to the ring.
class DebugLogBuf : public std::stringbuf {
public:
    ~DebugLogBuf() override;

protected:
    int sync() override;
};

// The lock that guards `cdbg` and the ring (re-entrant for its owner). Every writer holds it for a whole
// line.
std::recursive_mutex& GetLogLock();

// The stream behind `cdbg`; exists from the first use to process exit (never destroyed, so globals may log
// in their destructors).
std::ostream& GetDebugLogStream();

// `cdbg << ...` writes to the log stream. The handle is a constant, so it is usable before any dynamic
// initialisation has run.
struct DebugLogStreamHandle {
    template <class T> std::ostream& operator<<(const T& value) const { return GetDebugLogStream() << value; }
    std::ostream& operator<<(std::ostream& (*manipulator)(std::ostream&)) const {
        return GetDebugLogStream() << manipulator;
    }
    operator std::ostream&() const { return GetDebugLogStream(); }
};
inline constexpr DebugLogStreamHandle cdbg{};

// Appends the text to the ring unchanged (no prefix, no newline, no debugger output).
void WriteLog(std::string_view text);
// The ring's contents, oldest first; empty before the first write.
std::string ReadLog();
// Writes the text and a line end to `cdbg` under the lock (no prefix).
void LogCharBuffer(const char* text);
// The same for a wide text, converted to UTF-8 (this platform's narrow encoding).
void LogWideCharBuffer(const char16_t* text);

// True when a debugger traces this process (TracerPid in /proc/self/status).
bool IsDebuggerPresent();

// The source path as the log prints it: relative to the source tree, beginning with "./"; a path outside
// the tree is printed as it is.
std::string LogSourcePath(const char* file);

} // namespace core

#define VYN_LOG(text)                                                                                        \
    do {                                                                                                     \
        std::lock_guard<std::recursive_mutex> vynLogLineLock_(::core::GetLogLock());                         \
        ::core::cdbg << ::core::LogSourcePath(__FILE__) << ' ' << __LINE__ << ": " << text << std::endl;     \
    } while (false)
