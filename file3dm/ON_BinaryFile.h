// An archive on a file.
#pragma once

#include <cstdio>
#include <string>

#include "file3dm/ON_BinaryArchive.h"

class ON_BinaryFile : public ON_BinaryArchive {
public:
    // Takes an open stream ("rb" for reading, "wb" for writing); the caller closes it.
    ON_BinaryFile(ON_ArchiveMode_Type mode, std::FILE* file);
    ~ON_BinaryFile() override;

    // Opens a file by its UTF-8 path; null when it cannot be opened.
    static std::FILE* Open(const std::string& path, ON_ArchiveMode_Type mode);

    size_t CurrentPosition() const override { return m_pos; }
    bool SeekFromCurrentPosition(int64_t offset) override;
    bool SeekFromStart(uint64_t offset) override;
    bool AtEnd() const override { return m_pos >= m_size; }

protected:
    bool KnownSize(uint64_t* size) const override {
        *size = m_size;
        return ReadMode();
    }
    size_t Read(size_t count, void* buffer) override;
    size_t Write(size_t count, const void* buffer) override;
    bool Flush() override;

private:
    std::FILE* m_file = nullptr;
    uint64_t m_pos = 0;
    uint64_t m_size = 0;
};
