// The vyn:// mapping: exact prefixes, the query dropped, one decoding, and nothing outside the folders.
#include "ui/ProtocolHandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class UiFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs at the same time out of each other's folder; remove_all
        // clears what an earlier run with the same id may have left.
        root = fs::temp_directory_path() / ("vyn-protocol-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "ui" / "sub");
        fs::create_directories(root / "commands");
        fs::create_directories(root / "outside");
        Write(root / "ui" / "SidePane.htm", "<p>side</p>");
        Write(root / "ui" / "A.HTM", "<p>A</p>");
        Write(root / "ui" / "sub" / "page.css", "p{}");
        Write(root / "ui" / "with space.png", "png");
        Write(root / "ui" / "empty.htm", "");
        Write(root / "commands" / "line.js", "// line");
        Write(root / "outside" / "secret.htm", "secret");
        // Both links lie inside ui but lead to outside, so a check of the path's text alone would
        // let them through.
        fs::create_symlink(root / "outside" / "secret.htm", root / "ui" / "link.htm");
        fs::create_directory_symlink(root / "outside", root / "ui" / "linkdir");
        ui = platform::FromUtf8((root / "ui").string() + "/");
        commands = platform::FromUtf8((root / "commands").string() + "/");
    }
    void TearDown() override { fs::remove_all(root); }
    static void Write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    // The file name the URL maps to, relative to the temporary root; empty when it fails.
    std::string Map(const std::string& url) {
        platform::WString path;
        if (!MapUiUrlToPath(url, ui, commands, path))
            return {};
        // relative() resolves symbolic links, so a link followed by mistake would show up as
        // "outside/secret.htm" and fail its row.
        return fs::relative(platform::ToUtf8(path), root).string();
    }

    fs::path root;
    platform::WString ui, commands;
};

TEST_F(UiFolders, MapsOnlyRealFilesInsideTheirFolder) {
    struct Case {
        const char* url;
        const char* expected; // relative to the root; "" fails
    };
    const Case cases[] = {
        {"vyn://ui/SidePane.htm", "ui/SidePane.htm"},
        {"vyn://ui/SidePane.htm?x=1", "ui/SidePane.htm"},
        {"vyn://ui/SidePane.htm?a?b", ""}, // cut at the last "?": "SidePane.htm?a" is no file
        {"vyn://ui/A.HTM", "ui/A.HTM"},
        {"vyn://ui/sub/page.css", "ui/sub/page.css"},
        {"vyn://ui/with%20space.png", "ui/with space.png"},
        {"vyn://commands/line.js", "commands/line.js"},
        {"VYN://ui/SidePane.htm", ""},
        {"vyn://UI/SidePane.htm", ""},
        {"vyn://other/x.htm", ""},
        {"vyn://ui/missing.htm", ""},
        {"vyn://", ""},
        {"", ""},
        {"vyn://ui/", ""},
        // Ways out of the folder.
        {"vyn://ui/../outside/secret.htm", ""},
        {"vyn://ui/sub/../../outside/secret.htm", ""},
        {"vyn://ui/%2e%2e/outside/secret.htm", ""},
        {"vyn://ui/%2E%2E/outside/secret.htm", ""},
        {"vyn://ui/..%2foutside%2fsecret.htm", ""},
        {"vyn://ui/sub%2fpage.css", ""},
        {"vyn://ui/%252e%252e/outside/secret.htm", ""}, // decoded once: "%2e%2e" is no folder
        {"vyn://ui//etc/passwd", ""},
        {"vyn://ui/%2Fetc%2Fpasswd", ""},
        {"vyn://ui/SidePane.htm%00.png", ""},
        {"vyn://ui/%zz.htm", ""},
        {"vyn://ui/bad%2", ""},
        {"vyn://ui/link.htm", ""},
        {"vyn://ui/linkdir/secret.htm", ""},
        {"vyn://commands/../ui/SidePane.htm", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Map(c.url), c.expected) << c.url;
}

TEST(MimeTypes, FollowTheExtensionWithoutCase) {
    struct Case {
        const char16_t* path;
        const char* type;
    };
    // Only a dot in the last part of the path counts: in "/ui.d/file" it belongs to the folder, so
    // the type is empty, as it is for an extension that is not known.
    const Case cases[] = {
        {u"/ui/a.htm", "text/html"},
        {u"/ui/A.HTM", "text/html"},
        {u"/ui/a.html", "text/html"},
        {u"/ui/a.css", "text/css"},
        {u"/ui/a.js", "text/jscript"},
        {u"/ui/a.xml", "text/xml"},
        {u"/ui/a.PNG", "image/png"},
        {u"/ui/a.gif", "image/gif"},
        {u"/ui/a.jpg", "image/jpeg"},
        {u"/ui/a.jpeg", "image/jpeg"},
        {u"/ui/a.txt", ""},
        {u"/ui/noextension", ""},
        {u"/ui.d/file", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MimeTypeForPath(c.path), c.type) << platform::ToUtf8(c.path);
}

TEST(UiFileCacheTest, ReadsEachFileOnceAndRefusesEmptyOnes) {
    int reads = 0;
    // The reader counts its calls and can disappoint in two ways: "/empty" succeeds with no bytes,
    // "/missing" returns false. The cache must give null for both.
    UiFileCache cache([&reads](const platform::WString& path, std::string& bytes) {
        ++reads;
        bytes = path == u"/empty" ? "" : "bytes of " + platform::ToUtf8(path);
        return path != u"/missing";
    });
    auto first = cache.GetFile(u"/a.htm");
    auto second = cache.GetFile(u"/a.htm");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "bytes of /a.htm");
    EXPECT_EQ(first.get(), second.get()); // served from memory, not copied
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(cache.GetFile(u"/empty"));
    EXPECT_FALSE(cache.GetFile(u"/missing"));
    EXPECT_FALSE(cache.GetFile(u"/missing"));
    // One read for /a.htm, one for /empty and two for /missing, which is tried afresh on each
    // request.
    EXPECT_EQ(reads, 4); // failures are not kept
}

} // namespace
