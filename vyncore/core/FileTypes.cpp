/*
 * Maps a path's extension to a file type number and tells which types can be opened.
 */
#include "core/FileTypes.h"

#include "core/FileUtilities.h"

namespace core {

namespace {

struct FileTypeRow {
    const char16_t* extension;
    int fileType;
};

// Extensions include the dot, and several may share one type number.
constexpr FileTypeRow kFileTypes[] = {
    {u".3dm", 1},  {u".igs", 2},  {u".iges", 2}, {u".sat", 3},  {u".stp", 4},
    {u".step", 4}, {u".obj", 5},  {u".stl", 6},  {u".3ds", 7},  {u".lwo", 8},
    {u".fbx", 9},  {u".skp", 10}, {u".ai", 11},  {u".eps", 11}, {u".pdf", 11},
};

} // namespace

int GetFileTypeFromExtension(platform::WStringView path) {
    WString extension = GetFileExtension(path);
    if (extension.empty())
        return 0;
    for (const FileTypeRow& row : kFileTypes) {
        if (platform::EqualsNoCase(extension, row.extension))
            return row.fileType;
    }
    return 0;
}

// Types 5 to 10 are recognised by the table yet refused here, as is 0 for an unknown extension.
bool IsOpenableFileType(int fileType) {
    return fileType == 1 || fileType == 2 || fileType == 3 || fileType == 4 || fileType == 11;
}

bool IsOpenableFile(platform::WStringView path) {
    return IsOpenableFileType(GetFileTypeFromExtension(path));
}

} // namespace core
