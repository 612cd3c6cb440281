/*
 * Adds files from disk to a zip archive as compressed entries, copying each in small blocks. Open
 * fixes the root folder, which AddFile uses in two directions: to find the source of a relative
 * path and to shorten an absolute one to its entry name. Close finishes the archive and resets the
 * counters and the root, so one object can write several archives in turn.
 */
#include "core/ZipArchiveWriter.h"

#include <minizip/zip.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

// Splits at both kinds of separator and looks for a component that is exactly "..": "a/../b"
// matches, while "a..b" and ".../b" do not.
bool HasParentComponent(const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

bool GetFileLastWriteTime(const std::string& path, FileTimeParts& time, bool local) {
    // Zeroed first, so every failure below leaves zeros.
    time = FileTimeParts{};
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return false;
    std::tm parts{};
    const std::time_t seconds = info.st_mtime;
    if (!(local ? localtime_r(&seconds, &parts) : gmtime_r(&seconds, &parts)))
        return false;
    time.year = parts.tm_year + 1900;
    time.month = parts.tm_mon + 1;
    time.day = parts.tm_mday;
    time.hour = parts.tm_hour;
    time.minute = parts.tm_min;
    time.second = parts.tm_sec;
    return true;
}

ZipArchiveWriter::ZipArchiveWriter(const std::string& path, const char* rootFolder, bool append) {
    Open(path, rootFolder, append);
}

ZipArchiveWriter::~ZipArchiveWriter() {
    Close();
}

bool ZipArchiveWriter::Open(const std::string& path, const char* rootFolder, bool append) {
    Close();
    if (path.empty())
        return false;
    std::error_code ec;
    // Made absolute so that the default root folder is absolute too and can match absolute paths
    // in AddFile.
    const std::filesystem::path full = std::filesystem::absolute(path, ec).lexically_normal();
    if (ec)
        return false;
    if (append && !std::filesystem::exists(full, ec))
        append = false;
    m_archive = zipOpen(full.c_str(), append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
    if (m_archive) {
        // For an archive /a/b/out.zip the default root is "/a/b/". The closing slash matters for
        // the prefix test in AddFile: without it, "/a/bc/x" would pass as lying below "/a/b".
        if (!rootFolder) {
            m_rootFolder = full.parent_path().string();
            if (m_rootFolder.empty() || m_rootFolder.back() != '/')
                m_rootFolder += '/';
        } else if (*rootFolder) {
            m_rootFolder = rootFolder;
            if (m_rootFolder.back() != '/')
                m_rootFolder += '/';
        }
    }
    return m_archive != nullptr;
}

// True when nothing was open. The destructor and Open drop this result, so call Close directly to
// learn whether the archive was finished properly.
bool ZipArchiveWriter::Close() {
    bool ok = true;
    if (m_archive)
        ok = zipClose(static_cast<zipFile>(m_archive), nullptr) == ZIP_OK;
    m_archive = nullptr;
    m_rootFolder.clear();
    m_fileCount = 0;
    m_byteTotal = 0;
    return ok;
}

void ZipArchiveWriter::MakeAbsolute(std::string& path) const {
    if (!path.empty() && path.front() == '/')
        return;
    path = m_rootFolder + path;
}

bool ZipArchiveWriter::AddFile(const std::string& path, bool flatten) {
    if (!m_archive || path.empty())
        return false;
    // An entry name with ".." would write outside the folder it is unpacked into.
    if (!flatten && HasParentComponent(path))
        return false;
    std::string source = path;
    MakeAbsolute(source);

    std::string entry;
    if (flatten) {
        entry = std::filesystem::path(source).filename().string();
    } else if (path.front() == '/') {
        // With the root "/a/b/", the path "/a/b/c/d.txt" becomes the entry "c/d.txt". With an
        // empty root, absolute paths are refused unless flattened.
        if (m_rootFolder.empty() || path.compare(0, m_rootFolder.size(), m_rootFolder) != 0)
            return false;
        entry = path.substr(m_rootFolder.size());
    } else {
        entry = path;
        // Removes repeated prefixes too: "././x" becomes "x".
        while (entry.size() > 2 && entry[0] == '.' && (entry[1] == '/' || entry[1] == '\\'))
            entry.erase(0, 2);
    }
    // An entry name beginning with a separator would unpack at the root of the disk.
    while (!entry.empty() && (entry.front() == '/' || entry.front() == '\\'))
        entry.erase(0, 1);
    if (entry.empty())
        return false;

    zip_fileinfo info{};
    FileTimeParts time;
    // Zip entries conventionally carry local time. The result is not tested: a file that cannot be
    // found leaves zeros here and is refused when it is opened below.
    GetFileLastWriteTime(source, time, true);
    info.tmz_date.tm_sec = time.second;
    info.tmz_date.tm_min = time.minute;
    info.tmz_date.tm_hour = time.hour;
    info.tmz_date.tm_mday = time.day;
    // minizip counts months from 0, FileTimeParts from 1; the test keeps an unset month from
    // becoming -1.
    info.tmz_date.tm_mon = time.month > 0 ? time.month - 1 : 0;
    info.tmz_date.tm_year = time.year;
    struct stat st;
    if (::stat(source.c_str(), &st) == 0)
        info.external_fa = (access(source.c_str(), W_OK) == 0) ? 0x20 : 0x01; // archive or read-only

    // Opened before the entry is begun, so an unreadable file leaves no empty entry in the
    // archive.
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in)
        return false;
    zipFile archive = static_cast<zipFile>(m_archive);
    const bool opened = zipOpenNewFileInZip(archive, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                            Z_DEFLATED, Z_DEFAULT_COMPRESSION) == ZIP_OK;
    bool writeFailed = false;
    if (opened) {
        // Counts entries begun, so one whose copying fails later is included. The byte total is
        // likewise of uncompressed bytes read.
        ++m_fileCount;
        char buffer[2048];
        for (;;) {
            const size_t read = std::fread(buffer, 1, sizeof buffer, in);
            if (read == 0)
                break;
            m_byteTotal += static_cast<std::uint32_t>(read);
            if (zipWriteInFileInZip(archive, buffer, static_cast<unsigned>(read)) != ZIP_OK) {
                writeFailed = true;
                break;
            }
        }
        // A read of 0 bytes means either the end of the file or an error; this tells them apart.
        if (std::ferror(in))
            writeFailed = true;
        // Runs after a failed write as well, so the entry is ended before another one is begun.
        if (zipCloseFileInZip(archive) != ZIP_OK)
            writeFailed = true;
    }
    std::fclose(in);
    return opened && !writeFailed;
}

} // namespace core
