// A scratch file per fuzzing process, for readers that take a path: parallel workers keep apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// The scratch path, made once: $TMPDIR (or /tmp)/fuzz_<stem>_<pid><extension>.
inline const std::string& FuzzScratchPath(const char* stem, const char* extension) {
    static const std::string path = [&] {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder && *folder ? folder : "/tmp") + "/fuzz_" + stem + "_" +
               std::to_string(getpid()) + extension;
    }();
    return path;
}

// Writes the input as the whole scratch file.
inline bool WriteFuzzScratch(const std::string& path, const std::uint8_t* data, std::size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}
