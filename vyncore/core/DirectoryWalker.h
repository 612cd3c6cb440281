// Walks the files of a folder (and, when asked, of its sub-folders) whose names match any of a list of
// patterns.
#pragma once

#include "platform/Text.h"

#include <deque>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace core {

class DirectoryWalkerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when the whole name matches the pattern: "*" stands for any run of characters (also none), "?" for
// any one character; other characters compare without regard to case.
bool MatchesNamePattern(platform::WStringView pattern, platform::WStringView name);

class DirectoryWalker {
public:
    // folder: a trailing separator is removed; patterns: separated by ";". Throws DirectoryWalkerError
    // when the folder cannot be read.
    DirectoryWalker(const platform::WString& folder, const platform::WString& patterns, bool recursive);

    // True while there is a current result.
    bool HasResult() const { return m_hasResult; }
    const platform::WString& GetPath() const { return m_path; }
    const platform::WString& GetFileName() const { return m_name; }

    // Moves to the next matching file; throws DirectoryWalkerError when a folder cannot be read.
    void Advance();

private:
    bool OpenNextFolder();

    std::vector<platform::WString> m_patterns;
    bool m_recursive;
    std::deque<std::filesystem::path> m_queue;
    std::filesystem::path m_folder;
    std::filesystem::directory_iterator m_it;
    bool m_open = false;
    bool m_hasResult = false;
    platform::WString m_path;
    platform::WString m_name;
};

} // namespace core
