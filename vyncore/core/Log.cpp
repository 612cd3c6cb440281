#include "core/Log.h"

#include "platform/Text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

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

// The source tree's root as this file's own path records it.
std::string_view SourceRoot() {
    std::string_view self = __FILE__;
    constexpr std::string_view suffix = "vyncore/core/Log.cpp";
    if (self.size() >= suffix.size() && self.substr(self.size() - suffix.size()) == suffix)
        return self.substr(0, self.size() - suffix.size());
    return {};
}

} // namespace

DebugLogBuf::~DebugLogBuf() {
    DebugLogBuf::sync();
}

int DebugLogBuf::sync() {
    std::string text = str();
    if (text.empty())
        return 0;
    if (IsDebuggerPresent() || EchoToStderr()) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
    WriteLog(text);
    str(std::string());
    return 0;
}

std::recursive_mutex& GetLogLock() {
    static std::recursive_mutex* lock = new std::recursive_mutex; // lives to process exit
    return *lock;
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
    std::string narrow = platform::ToUtf8(platform::WStringView(text));
    std::lock_guard<std::recursive_mutex> lock(GetLogLock());
    cdbg << narrow << std::endl;
}

bool IsDebuggerPresent() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atoi(line.c_str() + 10) != 0;
    }
    return false;
}

std::string LogSourcePath(const char* file) {
    if (!file)
        return std::string();
    std::string_view path = file;
    std::string_view root = SourceRoot();
    if (!root.empty() && path.substr(0, root.size()) == root)
        return "./" + std::string(path.substr(root.size()));
    return std::string(path);
}

} // namespace core
