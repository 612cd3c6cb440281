// Archives over a memory block (reading, e.g. a clipboard block) and over a growing byte buffer (writing).
#pragma once

#include <vector>

#include "file3dm/ON_BinaryArchive.h"

class ON_MemoryArchive : public ON_BinaryArchive {
public:
    // Reads the block (not copied; it must outlive the archive). A non-zero version presets the archive
    // version for reading bare chunks without a start section.
    ON_MemoryArchive(const void* data, size_t size, int archive_version = 0);
    // Writes into Buffer().
    ON_MemoryArchive();

    size_t CurrentPosition() const override { return m_pos; }
    bool SeekFromCurrentPosition(int64_t offset) override;
    bool SeekFromStart(uint64_t offset) override;
    bool AtEnd() const override { return m_pos >= Size(); }
    size_t Size() const { return m_read_data ? m_read_size : m_buffer.size(); }
    const std::vector<uint8_t>& Buffer() const { return m_buffer; }

protected:
    bool KnownSize(uint64_t* size) const override {
        *size = Size();
        return ReadMode();
    }
    size_t Read(size_t count, void* buffer) override;
    size_t Write(size_t count, const void* buffer) override;
    bool Flush() override { return true; }

private:
    const uint8_t* m_read_data = nullptr;
    size_t m_read_size = 0;
    std::vector<uint8_t> m_buffer;
    size_t m_pos = 0;
};
