/*
 * Opens a stdio stream from a wide path converted to UTF-8 and commits written data to disk on
 * closing.
 */
#include "core/StdioFile.h"

#include <unistd.h>

bool StdioFile::Open(platform::WStringView path, const char* mode) {
    if (path.empty() || !mode)
        return false;
    Close();
    std::string narrow = platform::ToUtf8(path);
    m_file = std::fopen(narrow.c_str(), mode);
    if (!m_file)
        return false;
    m_write = mode[0] == 'w';
    return true;
}

void StdioFile::Close() {
    if (!m_file)
        return;
    if (m_write) {
        // fsync does not see the stdio buffer, so fflush comes first.
        std::fflush(m_file);
        ::fsync(::fileno(m_file));
    }
    std::fclose(m_file);
    m_file = nullptr;
    m_write = false;
}
