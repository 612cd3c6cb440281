// Test helper: the entries of a zip file and their contents, read back through minizip.
#pragma once

#include <minizip/unzip.h>

#include <filesystem>
#include <map>
#include <string>

// Unpacks the whole archive into memory as a map from entry name to contents, walking the entries
// from first to last. A file that cannot be opened gives an empty map, the same answer as an
// archive without entries, and a repeated name keeps its last contents.
inline std::map<std::string, std::string> ReadZip(const std::filesystem::path& path) {
    std::map<std::string, std::string> entries;
    unzFile zip = unzOpen(path.c_str());
    if (!zip)
        return entries;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info info;
        unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        std::string content(info.uncompressed_size, '\0');
        unzOpenCurrentFile(zip);
        if (!content.empty())
            unzReadCurrentFile(zip, content.data(), static_cast<unsigned>(content.size()));
        unzCloseCurrentFile(zip);
        entries[name] = content;
    }
    unzClose(zip);
    return entries;
}
