/*
 * Walks a folder, and its subfolders if asked, and stops at each file whose name matches one of
 * the patterns separated by semicolons. The constructor splits the patterns, opens the first
 * folder and already advances to the first match; each further Advance goes to the next one or
 * leaves m_hasResult false at the end. Subfolders wait in a queue and are read after the current
 * folder is finished. A folder that cannot be read raises DirectoryWalkerError.
 */
#include "core/DirectoryWalker.h"

namespace core {

namespace fs = std::filesystem;

namespace {

// platform::FoldCase, inlined for the matcher's inner loop.
inline char16_t FoldForMatch(char16_t c) {
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    return platform::FoldCase(c);
}

} // namespace

// For "*ab" and "aab" the "*" first takes nothing, "b" then fails against the second "a", and the
// retry lets "*" take one character, after which "ab" matches. Only the last "*" needs a retry
// point, since it can absorb whatever an earlier one would have taken.
bool MatchesNamePattern(platform::WStringView pattern, platform::WStringView name) {
    // Greedy matching with one back-track point for the last "*".
    const char16_t* const pat = pattern.data();
    const char16_t* const str = name.data();
    const size_t patLength = pattern.size(), strLength = name.size();
    size_t p = 0, n = 0, starP = platform::WStringView::npos, starN = 0;
    while (n < strLength) {
        if (p < patLength) {
            const char16_t c = pat[p];
            if (c == u'*') {
                starP = p++;
                starN = n;
                continue;
            }
            if (c == u'?' || FoldForMatch(c) == FoldForMatch(str[n])) {
                ++p;
                ++n;
                continue;
            }
        }
        if (starP == platform::WStringView::npos)
            return false;
        p = starP + 1;
        n = ++starN;
    }
    // Stars left over match nothing, so "a*" accepts "a".
    while (p < patLength && pat[p] == u'*')
        ++p;
    return p == patLength;
}

DirectoryWalker::DirectoryWalker(const platform::WString& folder, const platform::WString& patterns,
                                 bool recursive)
    : m_recursive(recursive) {
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(u';', start);
        if (end == platform::WString::npos)
            end = patterns.size();
        // Empty pieces are skipped. With no pattern at all, no file matches.
        if (end > start)
            m_patterns.push_back(patterns.substr(start, end - start));
        start = end + 1;
    }
    platform::WString root = folder;
    // Trailing separators go, but a lone "/" stays as the root folder.
    while (root.size() > 1 && (root.back() == u'/' || root.back() == u'\\'))
        root.pop_back();
    m_queue.push_back(fs::path(platform::ToUtf8(root)));
    if (!OpenNextFolder())
        throw DirectoryWalkerError("cannot read folder " + platform::ToUtf8(root));
    Advance();
}

bool DirectoryWalker::OpenNextFolder() {
    m_open = false;
    if (m_queue.empty())
        return false;
    // Set before the folder is opened, so that the error text in Advance names the folder that
    // failed.
    m_folder = m_queue.front();
    m_queue.pop_front();
    std::error_code ec;
    m_it = fs::directory_iterator(m_folder, ec);
    if (ec)
        return false;
    m_open = true;
    return true;
}

void DirectoryWalker::Advance() {
    m_hasResult = false;
    for (;;) {
        if (!m_open || m_it == fs::directory_iterator()) {
            if (m_queue.empty())
                return;
            if (!OpenNextFolder())
                throw DirectoryWalkerError("cannot read folder " + m_folder.string());
            continue;
        }
        // A copy is taken because the increment below changes what the iterator refers to.
        const fs::directory_entry entry = *m_it;
        std::error_code ec;
        m_it.increment(ec);
        if (ec)
            throw DirectoryWalkerError("cannot read folder " + m_folder.string());
        std::error_code typeError;
        if (entry.is_directory(typeError)) {
            // is_directory follows links, so the link test is what keeps a link back to a parent
            // folder from causing an endless walk.
            if (m_recursive && !entry.is_symlink(typeError))
                m_queue.push_back(entry.path());
            continue;
        }
        const platform::WString name = platform::FromUtf8(entry.path().filename().string());
        // The first matching pattern returns, so a file that fits two patterns is reported once.
        for (const platform::WString& pattern : m_patterns) {
            if (MatchesNamePattern(pattern, name)) {
                m_name = name;
                m_path = platform::FromUtf8(entry.path().string());
                m_hasResult = true;
                return;
            }
        }
    }
}

} // namespace core
