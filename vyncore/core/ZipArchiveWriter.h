// Writes zip archives through minizip: deflate at zlib's default level, one entry per added file.
#pragma once

#include <cstdint>
#include <string>

namespace core {

// The broken-down last-write time of a file.
struct FileTimeParts {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The last-write time of the file, in local time when asked (else UTC); zeroed and false when the path
// does not exist.
bool GetFileLastWriteTime(const std::string& path, FileTimeParts& time, bool local);

class ZipArchiveWriter {
public:
    ZipArchiveWriter() = default;
    // Opens the archive at once when a path is given (see Open).
    explicit ZipArchiveWriter(const std::string& path, const char* rootFolder = nullptr, bool append = false);
    ~ZipArchiveWriter();
    ZipArchiveWriter(const ZipArchiveWriter&) = delete;
    ZipArchiveWriter& operator=(const ZipArchiveWriter&) = delete;

    // Creates the archive (replacing a file of that name), or adds to an existing one when append is set
    // and the file exists. The root folder makes relative paths absolute and is stripped from absolute
    // ones: none given means the archive's own folder, an empty one means none.
    bool Open(const std::string& path, const char* rootFolder = nullptr, bool append = false);
    // Closes the archive; false when minizip reports an error.
    bool Close();

    // Adds the file. Flattened, the entry is the file name alone. Otherwise the entry is the path below
    // the root folder; a path that climbs out of it ("..") or lies outside it is refused.
    bool AddFile(const std::string& path, bool flatten);

    // A relative path becomes the root folder followed by the path; an absolute one stays.
    void MakeAbsolute(std::string& path) const;

    bool IsOpen() const { return m_archive != nullptr; }
    const std::string& GetRootFolder() const { return m_rootFolder; }
    int GetFileCount() const { return m_fileCount; }
    std::uint32_t GetByteTotal() const { return m_byteTotal; }

private:
    void* m_archive = nullptr; // zipFile
    std::string m_rootFolder;
    int m_fileCount = 0;
    std::uint32_t m_byteTotal = 0;
};

} // namespace core
