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

// Output buffer of one line at a time whose sync hands the buffered text to the debugger output and to the
// ring, then starts the next line in the same storage (a line allocates only when it is longer than every
// line before it).
class DebugLogBuf : public std::streambuf {
public:
    DebugLogBuf();
    ~DebugLogBuf() override;

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    void Grow(std::size_t atLeast);
    std::string m_storage;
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

// True when a debugger traces this process (TracerPid in /proc/self/status); reads the system every time.
bool IsDebuggerPresent();
// IsDebuggerPresent as the log uses it per line: the answer is read again at most once a second, so
// attaching a debugger shows in the output within a second and a line costs no system read.
bool IsDebuggerPresentCached();

// The source path as the log prints it: relative to the source tree, beginning with "./"; a path outside
// the tree is printed as it is.
std::string LogSourcePath(const char* file);

} // namespace core

namespace core {

// The log lock held for one line. A line holds it for well under a microsecond, so a writer that finds it
// taken tries again for a while before it sleeps: sleeping and being woken cost several times a line.
class LogLineLock {
public:
    LogLineLock();
    ~LogLineLock() { GetLogLock().unlock(); }
    LogLineLock(const LogLineLock&) = delete;
    LogLineLock& operator=(const LogLineLock&) = delete;
};

} // namespace core

// The source path of each logging place is worked out once, on its first line.
#define VYN_LOG(text)                                                                                        \
    do {                                                                                                     \
        static const std::string vynLogSourcePath_ = ::core::LogSourcePath(__FILE__);                        \
        ::core::LogLineLock vynLogLineLock_;                                                                 \
        ::core::cdbg << vynLogSourcePath_ << ' ' << __LINE__ << ": " << text << std::endl;                   \
    } while (false)
