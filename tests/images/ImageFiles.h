// Small helpers of the image tests: pictures made in memory, a private folder inside the UI folder
// (removed at the end), and files written there.
#pragma once

#include "core/FileUtilities.h"
#include "ui/DibBitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace imagetest {

// A bitmap whose pixel (x, y) is the given word (0xAARRGGBB, premultiplied).
inline DibBitmap MakeBitmap(int width, int height, bool alpha,
                            const std::function<std::uint32_t(int, int)>& pixel) {
    DibBitmap bitmap;
    EXPECT_TRUE(bitmap.CreateDib(width, height, alpha));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.Row(y)[x] = pixel(x, y);
    bitmap.MarkDirty();
    return bitmap;
}

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A folder of its own below a base folder, removed with the object.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::filesystem::path& base)
        : m_path(base / ("imagetest-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }
    // The path's name relative to the base folder ("imagetest-123/name").
    std::u16string Relative(const std::string& name) const {
        return platform::FromUtf8(m_path.filename().string() + "/" + name);
    }

private:
    std::filesystem::path m_path;
};

inline std::filesystem::path UIFolder() {
    return std::filesystem::path(platform::ToUtf8(core::GetUIDir()));
}

} // namespace imagetest
