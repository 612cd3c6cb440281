// The owner of a run-time library file stream opened by a wide path. In write mode closing flushes the
// stream and commits it to disk.
#pragma once

#include <cstdio>

#include "platform/Text.h"

class StdioFile {
public:
    StdioFile() = default;
    StdioFile(const StdioFile&) = delete;
    StdioFile& operator=(const StdioFile&) = delete;
    ~StdioFile() { Close(); }

    // False for an empty path (the file system is not touched) and when opening fails. A mode beginning
    // with "w" is remembered as write mode. An open file is closed first.
    bool Open(platform::WStringView path, const char* mode);
    // When open: in write mode flushes and commits to disk, then closes. Nothing when closed.
    void Close();

    bool IsOpen() const { return m_file != nullptr; }
    bool IsWriteMode() const { return m_write; }
    std::FILE* Get() const { return m_file; }

private:
    std::FILE* m_file = nullptr;
    bool m_write = false;
};
